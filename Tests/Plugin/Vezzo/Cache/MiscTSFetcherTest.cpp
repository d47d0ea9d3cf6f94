/*
 * Checks how the fetcher asks the server for seven time stamps in one UDP request and hands the
 * answers to the components that own the files. Start only arms a delay of three seconds; the
 * request then goes to ScriptedUdp, where a test replies, lets it time out or refuses it. The
 * Owners fake supplies the local stamps and digests for the request and notes each handover as
 * text. Types 9, 2 and 4 are handed over one by one, types 5 to 8 only as a complete set.
 */
#include "Cache/MiscTSFetcher.h"

#include "Core/HostAccess.h"
#include "ScriptedUdp.h"
#include "Sdk/Packets.h"
#include "Services/IMainFilmMgr.h"
#include "Services/IVezzoSnapShotMgr.h"
#include "Services/IYKBaseImageUpdateMgr.h"
#include "Services/IYKVezzoActionMgr.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"
#include "TimeStampFakes.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using namespace TimeStampFakes;

// The fixture's user.
constexpr DWORD kOwnUin = 10001;

// The digest is a single byte that Digest() turns into the full value, so that expectations can
// name it briefly.
struct Answer {
    BYTE type;
    DWORD timeStamp;
    BYTE digest;
};

// A reply body as the server writes it.
std::vector<BYTE> ReplyBody(std::initializer_list<Answer> answers, DWORD uin = kOwnUin, BYTE subCommand = 2,
                            BYTE result = 0)
{
    // Header first: sub-command, result, user and the number of answers in one byte. Then each
    // answer follows as type, time stamp and digest, so kAllSeven gives a count of 7 and seven
    // such records.
    CYKCommPack pack;
    pack.AddByte(subCommand).AddByte(result).AddDWord(uin).AddByte(static_cast<BYTE>(answers.size()));
    for (const Answer& answer : answers)
        pack.AddByte(answer.type).AddDWord(answer.timeStamp).AddBuf(Digest(answer.digest));
    return {pack.Bytes().begin(), pack.Bytes().end()};
}

// In the order in which the request lists the types. The array behind the list lives as long as
// this constant, so tests can pass it on freely.
const std::initializer_list<Answer> kAllSeven = {
    {9, 90, 0x09}, {2, 20, 0x02}, {4, 40, 0x04}, {5, 50, 0x05}, {6, 60, 0x06}, {7, 70, 0x07}, {8, 80, 0x08},
};

class MiscTSFetcherTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // Most tests make the fetcher directly and start no plug-in, so the core has to be set by
        // hand.
        Util::Core::SetCore(host().core.Interface());
        udp = Com::Make<ScriptedUdp>();
        owners = Com::Make<Owners>();
        host().core.SetService(__uuidof(IHostUdpSender), udp.Get());
        // One object plays all four owners, so handedOver keeps the order of handovers across
        // them.
        for (const IID& iid : {__uuidof(IMainFilmMgr), __uuidof(IVezzoSnapShotMgr), __uuidof(IYKVezzoActionMgr),
                               __uuidof(IYKBaseImageUpdateMgr)})
            host().core.SetService(iid, static_cast<IMainFilmMgr*>(owners.Get()));
        fetcher = Com::Make<CMiscTSFetcher>();
    }

    void TearDown() override
    {
        // The fetcher goes first, while the core and the services it uses are still there.
        fetcher.Reset();
        udp.Reset();
        owners.Reset();
        Util::Core::SetCore(nullptr);
        HostTest::TearDown();
    }

    // Expects exactly one request in the list, so a test that fetches again must clear
    // udp->requests before. A failed ASSERT here leaves only this helper, not the test that called
    // it.
    void Fetch()
    {
        EXPECT_EQ(fetcher->Start(), S_OK);
        host().loop.Advance(3000);
        ASSERT_EQ(udp->requests.size(), 1u);
    }

    // Made once the fixture has checked that nothing is left alive.
    ComPtr<ScriptedUdp> udp;
    ComPtr<Owners> owners;
    ComPtr<CMiscTSFetcher> fetcher;
};

TEST_F(MiscTSFetcherTest, AsksThreeSecondsAfterTheStartWithWhatIsHeldLocally)
{
    owners->local[9] = {11, Util::Data::CreateYKBuffer(Digest(0xA9))};
    // No digest, and an empty one, are sent as placeholders.
    owners->local[2] = {22, nullptr};
    owners->local[4] = {44, Util::Data::CreateYKBuffer()};
    for (BYTE type = 5; type <= 8; ++type)
        owners->local[type] = {DWORD{type} * 10u, Util::Data::CreateYKBuffer(Digest(type))};
    std::vector<std::wstring> logged;
    host().journal.onLog = [&](const Host::LogLine& line) { logged.push_back(line.text); };

    EXPECT_EQ(fetcher->Start(), S_OK);
    // One millisecond short of the delay, so that the next step pins it to exactly 3000.
    host().loop.Advance(2999);
    EXPECT_THAT(udp->requests, IsEmpty());
    host().loop.Advance(1);

    ASSERT_EQ(udp->requests.size(), 1u);
    const ComPtr<IYKData>& request = udp->requests[0].request;
    EXPECT_EQ(Bag::Get<WORD>(request, L"wCsCmdNo:"), 0x14D);
    CYKCommPack expected;
    // Sub-command 2, the user and a count of 7, then the types in fixed order. Digest(0) fills the
    // place of a missing or empty digest, while the local time stamp, 22 or 44, is still sent.
    expected.AddByte(2).AddDWord(kSelfUin).AddByte(7);
    expected.AddByte(9).AddDWord(11).AddBuf(Digest(0xA9));
    expected.AddByte(2).AddDWord(22).AddBuf(Digest(0));
    expected.AddByte(4).AddDWord(44).AddBuf(Digest(0));
    for (BYTE type = 5; type <= 8; ++type)
        expected.AddByte(type).AddDWord(type * 10u).AddBuf(Digest(type));
    EXPECT_THAT(udp->requests[0].body, testing::ElementsAreArray(expected.Bytes()));
    EXPECT_THAT(logged, testing::Contains(L"\tStep1 拉取主影片时间戳(cType:9), (dwLocalTS:11), (MD5:" +
                                          Util::Encode::Encode16(Digest(0xA9)) + L")"));
    EXPECT_THAT(logged, testing::Contains(L"miscTS:Send data succeeded"));

    // One fetch for each start.
    host().loop.Advance(10000);
    EXPECT_EQ(udp->requests.size(), 1u);
    // A request that gets no reply hands nothing over.
    udp->TimeOut(0);
    EXPECT_THAT(owners->handedOver, IsEmpty());
}

TEST_F(MiscTSFetcherTest, HandsEachAnswerToItsOwnerAndTheDefaultAvatarsTogether)
{
    Fetch();
    // Out of order on purpose, with types 3 and 10, which have no owner, and type 9 twice.
    udp->Reply(0, ReplyBody({{8, 80, 0x08},
                             {9, 90, 0x09},
                             {5, 50, 0x05},
                             {3, 30, 0x03},
                             {2, 20, 0x02},
                             {6, 60, 0x06},
                             {10, 100, 0x10},
                             {4, 40, 0x04},
                             {7, 70, 0x07},
                             {9, 91, 0x19}}));

    const std::wstring base = L"BaseImage 50:" + Util::Encode::Encode16(Digest(5)) + L" 60:" +
                              Util::Encode::Encode16(Digest(6)) + L" 70:" + Util::Encode::Encode16(Digest(7)) +
                              L" 80:" + Util::Encode::Encode16(Digest(8));
    // Answers are handed over as they are read. 8, 5 and 6 are held until 7 completes the four, so
    // the set comes after type 4 and before the second 9. Inside the set the order is by type, not
    // by arrival: 8 came first but stands last.
    EXPECT_THAT(owners->handedOver, ElementsAre(L"MainFilm 90:" + Util::Encode::Encode16(Digest(9)),
                                                L"SnapShot 20:" + Util::Encode::Encode16(Digest(2)),
                                                L"CharFace 40:" + Util::Encode::Encode16(Digest(4)), base,
                                                L"MainFilm 91:" + Util::Encode::Encode16(Digest(0x19))));
}

TEST_F(MiscTSFetcherTest, HandsOverNothingOfAWrongReply)
{
    struct Case {
        const char* name;
        std::vector<BYTE> body;
    };
    // Each body carries seven good answers and differs from an accepted reply in one header field,
    // so that field alone must stop the handover.
    const Case cases[] = {
        {"for another user", ReplyBody(kAllSeven, kSelfUin + 1)},
        {"with a result", ReplyBody(kAllSeven, kSelfUin, 2, 1)},
        {"of another sub-command", ReplyBody(kAllSeven, kSelfUin, 1)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        udp->requests.clear();
        Fetch();
        udp->Reply(0, test.body);
        EXPECT_THAT(owners->handedOver, IsEmpty());
    }
    // The server may answer with sub-command 0.
    udp->requests.clear();
    Fetch();
    udp->Reply(0, ReplyBody({{9, 1, 1}}, kSelfUin, 0));
    EXPECT_EQ(owners->handedOver.size(), 1u);
}

TEST_F(MiscTSFetcherTest, ADefaultAvatarWithoutTimeStampKeepsAllFourBack)
{
    Fetch();
    // Type 7 has time stamp 0, which counts as no answer, so the good stamps of 5, 6 and 8 are
    // held back with it.
    udp->Reply(0, ReplyBody({{5, 50, 5}, {6, 60, 6}, {7, 0, 7}, {8, 80, 8}}));
    EXPECT_THAT(owners->handedOver, IsEmpty());

    // A new fetch starts the four afresh.
    udp->requests.clear();
    Fetch();
    // Had 5, 6 and 8 been kept from the first reply, this 7 would complete the set and be handed
    // over.
    udp->Reply(0, ReplyBody({{7, 70, 7}}));
    EXPECT_THAT(owners->handedOver, IsEmpty());
}

TEST_F(MiscTSFetcherTest, WithoutTheOwnersAsksWithPlaceholdersAndDropsTheAnswers)
{
    for (const IID& iid : {__uuidof(IMainFilmMgr), __uuidof(IVezzoSnapShotMgr), __uuidof(IYKVezzoActionMgr),
                           __uuidof(IYKBaseImageUpdateMgr)})
        host().core.SetService(iid, nullptr);

    Fetch();
    CYKCommPack expected;
    expected.AddByte(2).AddDWord(kSelfUin).AddByte(7);
    // An owner that is not there gives time stamp 0 and the placeholder digest; the entry is still
    // sent, so the count stays 7.
    for (const BYTE type : {9, 2, 4, 5, 6, 7, 8})
        expected.AddByte(type).AddDWord(0).AddBuf(Digest(0));
    EXPECT_THAT(udp->requests[0].body, testing::ElementsAreArray(expected.Bytes()));
    udp->Reply(0, ReplyBody(kAllSeven));
    EXPECT_THAT(owners->handedOver, IsEmpty());
}

TEST_F(MiscTSFetcherTest, ARefusedSendIsNotRetried)
{
    udp->refuse = true;
    EXPECT_EQ(fetcher->Start(), S_OK);
    // A minute covers many times the delay, so a retry would raise the count of refusals above 1.
    host().loop.Advance(60000);
    EXPECT_EQ(udp->refused, 1);

    // The next log-in asks again.
    udp->refuse = false;
    Fetch();
}

TEST_F(MiscTSFetcherTest, TheEntryStartsTheFetchOfTheHostsComponent)
{
    // The fixture's own fetcher goes, so that the request below can only come from the plug-in's
    // component.
    fetcher.Reset();
    ASSERT_EQ(StartInstalledPlugin(host(), true), S_OK);
    host().loop.Advance(3000);
    EXPECT_EQ(udp->requests.size(), 1u);
    udp->Reply(0, ReplyBody(kAllSeven));
    // Seven answers make four handovers: 9, 2 and 4 singly, and 5 to 8 as one.
    EXPECT_EQ(owners->handedOver.size(), 4u);
    // No other test here starts the plug-in, so this one stops it itself, before TearDown takes
    // the core away.
    host().core.StopPlugin();
}

} // namespace
