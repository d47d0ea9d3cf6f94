#include "Cache/Vezzo2TSMgr.h"

#include "Core/HostAccess.h"
#include "Include/IContactImageMgr.h"
#include "ScriptedUdp.h"
#include "Sdk/Packets.h"
#include "Sdk/Report.h"
#include "Sdk/Stores.h"
#include "Services/IVezzoFileMgr.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"
#include "TimeStampFakes.h"

#include <gmock/gmock.h>

#include <numeric>

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

namespace {

using namespace TimeStampFakes;

constexpr wchar_t kSucceeded[] = L"6D0A7947-1738-4b3c-B064-88927E558898";
constexpr wchar_t kFailed[] = L"B634DC81-067D-48a1-A969-913B970EB197";

struct Record {
    DWORD uin;
    DWORD av;
    DWORD ft;
};

// A reply body as the server writes it.
std::vector<BYTE> ReplyBody(std::initializer_list<Record> records, BYTE subCommand = 1, BYTE result = 0)
{
    CYKCommPack pack;
    pack.AddByte(subCommand).AddByte(result).AddByte(0).AddWord(static_cast<WORD>(records.size()));
    for (const Record& record : records)
        pack.AddDWord(record.uin).AddDWord(record.av).AddDWord(record.ft);
    return {pack.Bytes().begin(), pack.Bytes().end()};
}

std::vector<BYTE> PushBody(DWORD uin, DWORD av, DWORD ft, BYTE subCommand = 0)
{
    CYKCommPack pack;
    pack.AddByte(subCommand).AddByte(0).AddDWord(uin).AddDWord(av).AddDWord(ft);
    return {pack.Bytes().begin(), pack.Bytes().end()};
}

class Vezzo2TSMgrTest : public HostTest {
protected:
    static constexpr DWORD kFriend = 20001;

    void SetUp() override
    {
        HostTest::SetUp();
        udp = Com::Make<ScriptedUdp>();
        images = Com::Make<Images>();
        files = Com::Make<Files>();
        reports = Com::Make<Reports>();
        host().core.SetService(__uuidof(IHostUdpSender), udp.Get());
        host().core.SetService(__uuidof(IContactImageMgr), images.Get());
        host().core.SetService(__uuidof(IVezzoFileMgr), files.Get());
        host().core.Advise(__uuidof(IReportExt), reports.Get());
        host().journal.onPerfMark = [this](const Host::PerfMark& mark) { marks.push_back(mark.name); };
        // Started, for its name, but not logged in: the test makes its own manager.
        ASSERT_EQ(StartPlugin(false), S_OK);
        manager = Com::Make<CVezzo2TSMgr>();
        ASSERT_EQ(manager->OnInit(), S_OK);
    }

    void TearDown() override
    {
        manager.Reset();
        host().core.StopPlugin();
        udp.Reset();
        images.Reset();
        files.Reset();
        reports.Reset();
        HostTest::TearDown();
    }

    HRESULT StartPlugin(bool loggedIn) { return StartInstalledPlugin(host(), loggedIn); }

    void AddAvatarUser(DWORD uin) { host().contacts.Add(uin).vasFlags.insert(VasFlag::Avatar); }

    // The user numbers that a request asks for.
    std::vector<DWORD> Asked(size_t index) const
    {
        return Bag::Items<DWORD>(Bag::GetArray(udp->requests.at(index).request, L"CSVEZZO2TS_arUin"));
    }

    void Reply(size_t index, std::initializer_list<Record> records) { udp->Reply(index, ReplyBody(records)); }

    std::optional<std::pair<DWORD, DWORD>> Cached(DWORD uin)
    {
        VezzoTimeStamp timeStamp{1, 1, 1, 1};
        BOOL found = TRUE;
        EXPECT_EQ(manager->QueryTimeStamp(uin, &timeStamp, &found), S_OK);
        if (!found) {
            EXPECT_EQ(timeStamp.dwUin | timeStamp.dwAVTS | timeStamp.dwFTTS | timeStamp.reserved, 0u);
            return std::nullopt;
        }
        EXPECT_EQ(timeStamp.dwUin, uin);
        return std::pair(timeStamp.dwAVTS, timeStamp.dwFTTS);
    }

    HRESULT Push(std::span<const BYTE> body, WORD type = 0xCA)
    {
        ComPtr<IUnknown> extension;
        EXPECT_EQ(manager->GetExtension(__uuidof(IYKSYSReceiver), 0, 0, &extension), S_OK);
        const auto receiver = Com::Query<IYKSYSReceiver>(extension);
        const auto header = Util::Data::CreateYKData({{L"dwUin", kSelfUin}});
        return receiver->OnSysDataCome(type, header.Get(), Util::Data::CreateYKBuffer(body).Get());
    }

    void StartBulkFetch()
    {
        EXPECT_EQ(manager->BulkFetchAtLogin(), S_OK);
        host().loop.Advance(4000);
    }

    // Made once the fixture has checked that nothing is left alive.
    ComPtr<ScriptedUdp> udp;
    ComPtr<Images> images;
    ComPtr<Files> files;
    ComPtr<Reports> reports;
    ComPtr<CVezzo2TSMgr> manager;
    std::vector<std::wstring> marks;
};

TEST_F(Vezzo2TSMgrTest, TheLogInFetchAsksForTheAvatarUsersInBatchesOfFifty)
{
    AddAvatarUser(kSelfUin);
    host().contacts.Add(30000);
    std::vector<DWORD> expected = {kSelfUin};
    for (DWORD uin = 40000; uin < 40119; ++uin) {
        AddAvatarUser(uin);
        expected.push_back(uin);
    }

    EXPECT_EQ(manager->BulkFetchAtLogin(), S_OK);
    host().loop.Advance(3999);
    EXPECT_THAT(udp->requests, IsEmpty());
    EXPECT_EQ(manager->BulkFetchAtLogin(), S_OK);
    host().loop.Advance(4000);

    ASSERT_EQ(udp->requests.size(), 3u);
    std::vector<DWORD> asked;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Bag::Get<WORD>(udp->requests[i].request, L"wCsCmdNo:"), 0x14D);
        const std::vector<DWORD> batch = Asked(i);
        asked.insert(asked.end(), batch.begin(), batch.end());
    }
    EXPECT_EQ(Asked(0).size(), 50u);
    EXPECT_EQ(Asked(2).size(), 20u);
    EXPECT_EQ(asked, expected);
    // Sub-command, avatar type, reserve, a two-byte count, and the numbers.
    const std::vector<BYTE>& body = udp->requests[2].body;
    ASSERT_EQ(body.size(), 5u + 4 * 20);
    EXPECT_THAT(std::vector<BYTE>(body.begin(), body.begin() + 9),
                ElementsAre(1, 1, 0, 0, 20, 0, 0, HIBYTE(expected[100]), LOBYTE(expected[100])));

    Reply(1, {{40049, 3, 4}});
    Reply(0, {{kSelfUin, 1, 2}});
    EXPECT_THAT(reports->heard, IsEmpty());
    Reply(2, {{40100, 5, 0}, {40101, 0, 6}});

    EXPECT_THAT(reports->heard, ElementsAre(kSucceeded));
    EXPECT_THAT(images->updates, ElementsAre(Pair(kSelfUin, FALSE)));
    EXPECT_EQ(Cached(kSelfUin), std::pair(1ul, 2ul));
    EXPECT_EQ(Cached(40049), std::pair(3ul, 4ul));
    EXPECT_EQ(Cached(40101), std::pair(0ul, 6ul));
    EXPECT_EQ(Cached(40000), std::nullopt);

    // Once per online period.
    StartBulkFetch();
    EXPECT_EQ(udp->requests.size(), 3u);
}

TEST_F(Vezzo2TSMgrTest, ABulkFetchWithAnyFailedRequestIsReportedAsFailed)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedUdp&, size_t)> answer;
        const wchar_t* report;
    };
    const Case cases[] = {
        {"timed out", [](ScriptedUdp& udp, size_t i) { udp.TimeOut(i); }, kFailed},
        {"refused by the server",
         [](ScriptedUdp& udp, size_t i) {
             udp.Reply(i, ReplyBody({{40000, 9, 9}}, 1, 1));
         },
         kFailed},
        {"of another sub-command",
         [](ScriptedUdp& udp, size_t i) {
             udp.Reply(i, ReplyBody({{40000, 9, 9}}, 2));
         },
         kFailed},
        {"answered", [](ScriptedUdp& udp, size_t i) { udp.Reply(i, ReplyBody({})); }, kSucceeded},
    };
    for (DWORD uin = 40000; uin < 40060; ++uin)
        AddAvatarUser(uin);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const size_t first = udp->requests.size();
        reports->heard.clear();
        // Back from offline, the log-in fetch is made again.
        host().contacts.SetStatus(kSelfUin, ContactStatus::Offline);
        host().contacts.SetStatus(kSelfUin, ContactStatus::Online);
        StartBulkFetch();
        ASSERT_EQ(udp->requests.size(), first + 2);

        // The requests may be answered in any order; the fetch ends with the last, and fails with any.
        test.answer(*udp.Get(), first);
        EXPECT_THAT(reports->heard, IsEmpty());
        Reply(first + 1, {{40059, 7, 8}});
        EXPECT_THAT(reports->heard, ElementsAre(test.report));
        EXPECT_EQ(Cached(40059), std::pair(7ul, 8ul));
    }
    // A refused answer stores nothing.
    EXPECT_EQ(Cached(40000), std::nullopt);
    EXPECT_EQ(images->updates.size(), 4u);
}

TEST_F(Vezzo2TSMgrTest, WaitsForTheValueAddedServiceDataBeforeTheLogInFetch)
{
    AddAvatarUser(kFriend);
    host().contacts.SetVasState(VasState::Updating);

    StartBulkFetch();
    EXPECT_THAT(udp->requests, IsEmpty());
    host().contacts.SetVasState(VasState::UpToDate);

    ASSERT_EQ(udp->requests.size(), 1u);
    EXPECT_THAT(Asked(0), ElementsAre(kFriend));
    // Without his own time stamps, the user's picture is refreshed by force.
    udp->TimeOut(0);
    EXPECT_THAT(images->updates, ElementsAre(Pair(kSelfUin, TRUE)));
    EXPECT_THAT(reports->heard, ElementsAre(kFailed));
}

TEST_F(Vezzo2TSMgrTest, AnswersASingleFetchByItsOutcome)
{
    struct Case {
        const char* name;
        std::function<void(ScriptedUdp&, size_t)> answer;
        long result;
        const wchar_t* report;
    };
    const Case cases[] = {
        {"answered",
         [](ScriptedUdp& udp, size_t i) {
             udp.Reply(i, ReplyBody({{kFriend, 11, 12}}));
         },
         CallbackResult::Succeeded, kSucceeded},
        {"refused by the server",
         [](ScriptedUdp& udp, size_t i) {
             udp.Reply(i, ReplyBody({{kFriend, 9, 9}}, 1, 1));
         },
         CallbackResult::Failed, kFailed},
        {"timed out", [](ScriptedUdp& udp, size_t i) { udp.TimeOut(i); }, CallbackResult::Failed, kFailed},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        reports->heard.clear();
        const auto answers = Com::Make<Answers>();
        std::optional<std::pair<DWORD, DWORD>> seen;
        answers->during = [&] { seen = Cached(kFriend); };

        EXPECT_EQ(manager->FetchSingle(kFriend, answers.Get()), S_OK);
        const size_t sent = udp->requests.size() - 1;
        EXPECT_THAT(Asked(sent), ElementsAre(kFriend));
        test.answer(*udp.Get(), sent);

        EXPECT_THAT(answers->heard, ElementsAre(Pair(test.result, kFriend)));
        EXPECT_THAT(reports->heard, ElementsAre(test.report));
        const std::wstring scope = L"*.ExtPt-CallExten<OnReport(L\"" + std::wstring(test.report) + L"\")>";
        EXPECT_THAT(marks, Contains(scope + L".Begin"));
        // What the fetch stored is there for the caller already.
        EXPECT_EQ(seen, std::pair(11ul, 12ul));
    }
    EXPECT_THAT(images->updates, IsEmpty());
}

TEST_F(Vezzo2TSMgrTest, FetchesAskedForMeanwhileWaitInTurn)
{
    AddAvatarUser(kSelfUin);
    StartBulkFetch();
    ASSERT_EQ(udp->requests.size(), 1u);
    const auto first = Com::Make<Answers>();
    const auto second = Com::Make<Answers>();
    // A caller that fetches again from inside its answer waits for the queue before it.
    const auto third = Com::Make<Answers>();
    first->during = [&] { EXPECT_EQ(manager->FetchSingle(kFriend + 2, third.Get()), S_OK); };

    EXPECT_EQ(manager->FetchSingle(kFriend, first.Get()), S_OK);
    EXPECT_EQ(manager->FetchSingle(kFriend + 1, second.Get()), S_OK);
    EXPECT_EQ(udp->requests.size(), 1u);

    Reply(0, {{kSelfUin, 1, 1}});
    ASSERT_EQ(udp->requests.size(), 2u);
    EXPECT_THAT(Asked(1), ElementsAre(kFriend));
    udp->TimeOut(1);
    EXPECT_THAT(first->heard, ElementsAre(Pair(CallbackResult::Failed, kFriend)));
    ASSERT_EQ(udp->requests.size(), 3u);
    EXPECT_THAT(Asked(2), ElementsAre(kFriend + 1));
    EXPECT_THAT(second->heard, IsEmpty());
    Reply(2, {{kFriend + 1, 2, 2}});
    EXPECT_THAT(second->heard, ElementsAre(Pair(CallbackResult::Succeeded, kFriend + 1)));
    ASSERT_EQ(udp->requests.size(), 4u);
    EXPECT_THAT(Asked(3), ElementsAre(kFriend + 2));
    Reply(3, {});
    EXPECT_THAT(third->heard, ElementsAre(Pair(CallbackResult::Succeeded, kFriend + 2)));
    EXPECT_EQ(udp->Unanswered(), 0u);
}

TEST_F(Vezzo2TSMgrTest, ABulkFetchAskedForWhileBusyStartsLaterThroughTheTimer)
{
    AddAvatarUser(kFriend);
    host().contacts.SetVasState(VasState::Updating);
    StartBulkFetch();
    EXPECT_EQ(manager->FetchSingle(kFriend + 1, nullptr), S_OK);
    host().contacts.SetVasState(VasState::UpToDate);
    EXPECT_EQ(udp->requests.size(), 1u);

    udp->TimeOut(0);
    host().loop.Advance(3999);
    EXPECT_EQ(udp->requests.size(), 1u);
    host().loop.Advance(1);
    ASSERT_EQ(udp->requests.size(), 2u);
    EXPECT_THAT(Asked(1), ElementsAre(kFriend));
}

TEST_F(Vezzo2TSMgrTest, ARefusedSendLeavesTheManagerIdleAndTheQueueGoingOn)
{
    udp->refuse = true;
    const auto direct = Com::Make<Answers>();
    EXPECT_EQ(manager->FetchSingle(kFriend, direct.Get()), E_FAIL);
    // The caller learns of it from the result alone.
    EXPECT_THAT(direct->heard, IsEmpty());
    EXPECT_THAT(reports->heard, IsEmpty());

    udp->refuse = false;
    EXPECT_EQ(manager->FetchSingle(kFriend, nullptr), S_OK);
    ASSERT_EQ(udp->requests.size(), 1u);
    const auto refused = Com::Make<Answers>();
    const auto next = Com::Make<Answers>();
    EXPECT_EQ(manager->FetchSingle(kFriend + 1, refused.Get()), S_OK);
    EXPECT_EQ(manager->FetchSingle(kFriend + 2, next.Get()), S_OK);
    udp->refuseAttempts = {udp->attempts};
    Reply(0, {});

    // The queued caller whose send was refused hears of the failure, and the next one is sent.
    EXPECT_THAT(refused->heard, ElementsAre(Pair(CallbackResult::Failed, kFriend + 1)));
    EXPECT_THAT(reports->heard, ElementsAre(kSucceeded, kFailed));
    ASSERT_EQ(udp->requests.size(), 2u);
    EXPECT_THAT(Asked(1), ElementsAre(kFriend + 2));
    Reply(1, {});
    EXPECT_THAT(next->heard, ElementsAre(Pair(CallbackResult::Succeeded, kFriend + 2)));
}

TEST_F(Vezzo2TSMgrTest, ABulkFetchWhoseSendIsRefusedEndsAsFailed)
{
    for (DWORD uin = 40000; uin < 40060; ++uin)
        AddAvatarUser(uin);
    udp->refuse = true;
    StartBulkFetch();
    EXPECT_EQ(udp->refused, 1);
    EXPECT_THAT(reports->heard, ElementsAre(kFailed));
    EXPECT_THAT(images->updates, ElementsAre(Pair(kSelfUin, TRUE)));

    // The manager is idle again; a fetch whose second batch is refused ends with its first.
    udp->refuse = false;
    EXPECT_EQ(manager->FetchSingle(kFriend, nullptr), S_OK);
    Reply(0, {});
    reports->heard.clear();
    std::vector<DWORD> uins(60);
    std::iota(uins.begin(), uins.end(), 40000);
    udp->refuseAttempts = {udp->attempts + 1};
    EXPECT_EQ(manager->Fetch(uins), E_FAIL);
    EXPECT_EQ(manager->Fetch({}), E_INVALIDARG);
    EXPECT_THAT(reports->heard, IsEmpty());
    ASSERT_EQ(udp->requests.size(), 2u);
    EXPECT_EQ(Asked(1).size(), 50u);
    Reply(1, {{40000, 1, 1}});
    EXPECT_THAT(reports->heard, ElementsAre(kFailed));
    EXPECT_EQ(Cached(40000), std::pair(1ul, 1ul));
}

TEST_F(Vezzo2TSMgrTest, APushFillsWhatItLeavesOutFromTheCacheOrElseTheStore)
{
    ComPtr<IHostDataStore> store;
    ASSERT_EQ(Util::Core::GetService<IHostDataStores>()->OpenStore(Util::Core::GetPluginName().c_str(),
                                                                   L"UserTimeStamp", StoreScope::Global, &store),
              S_OK);
    ComPtr<IYKData> record;
    ASSERT_EQ(store->OpenRecord(kFriend + 2, &record), S_OK);
    record->Set(L"dwUserTimeStamp", DWORD{9});
    record->Set(L"dwFuncTimeStamp", DWORD{4});
    EXPECT_EQ(manager->FetchSingle(kFriend, nullptr), S_OK);
    Reply(0, {{kFriend, 7, 3}, {kFriend + 3, 1, 1}});

    struct Case {
        DWORD uin;
        DWORD av;
        DWORD ft;
        std::pair<DWORD, DWORD> cached;
    };
    const Case cases[] = {
        {kFriend, 0, 5, {7, 5}},       // cached
        {kFriend + 1, 0, 0, {0, 0}},   // neither cached nor stored
        {kFriend + 2, 0, 6, {9, 6}},   // stored by the loader
        {kFriend + 3, 8, 2, {8, 2}},   // both sent
        {kFriend + 2, 10, 0, {10, 6}}, // cached by the push before
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.uin);
        EXPECT_EQ(Push(PushBody(test.uin, test.av, test.ft)), S_OK);
        EXPECT_EQ(Cached(test.uin), test.cached);
    }
    EXPECT_THAT(files->updates, IsEmpty());
}

TEST_F(Vezzo2TSMgrTest, APushRefreshesTheAvatarOfAnOpenChatAndTheOwnOne)
{
    host().chats.Open(kFriend);
    host().chats.Open(kFriend + 1, nullptr, ChatType::Temporary);
    host().chats.Open(kFriend + 2, nullptr, ChatType::Group);

    for (const DWORD uin : {kFriend, kFriend + 1, kFriend + 2, kFriend + 3, kSelfUin})
        EXPECT_EQ(Push(PushBody(uin, 1, 1)), S_OK);

    EXPECT_THAT(files->updates, ElementsAre(Pair(kFriend, FALSE), Pair(kFriend + 1, FALSE), Pair(kSelfUin, FALSE)));
    EXPECT_EQ(Cached(kFriend + 3), std::pair(1ul, 1ul));
}

TEST_F(Vezzo2TSMgrTest, RefusesPushesThatAreNotItsOwnOrCannotBeRead)
{
    EXPECT_EQ(Push(PushBody(kFriend, 1, 1), 0x33), E_FAIL);
    EXPECT_EQ(Push(PushBody(kFriend, 1, 1, 1)), E_FAIL);
    const std::vector<BYTE> whole = PushBody(kFriend, 1, 1);
    EXPECT_EQ(Push(std::span(whole).first(whole.size() - 1)), E_FAIL);
    ComPtr<IUnknown> extension;
    ASSERT_EQ(manager->GetExtension(__uuidof(IYKSYSReceiver), 0, 0, &extension), S_OK);
    const auto receiver = Com::Query<IYKSYSReceiver>(extension);
    const auto body = Util::Data::CreateYKBuffer(PushBody(kFriend, 1, 1));
    EXPECT_EQ(receiver->OnSysDataCome(0xCA, nullptr, body.Get()), E_INVALIDARG);
    EXPECT_EQ(receiver->OnSysDataCome(0xCA, Util::Data::CreateYKData().Get(), nullptr), E_INVALIDARG);
    EXPECT_EQ(Cached(kFriend), std::nullopt);

    // The manager offers the receiver only.
    ComPtr<IUnknown> other = extension;
    EXPECT_EQ(manager->GetExtension(__uuidof(IReportExt), 0, 0, other.GetAddressOf()), E_FAIL);
    EXPECT_EQ(other, extension);
}

TEST_F(Vezzo2TSMgrTest, HearsNoPushWithoutItsStore)
{
    host().core.SetService(__uuidof(IHostDataStores), nullptr);
    const auto storeless = Com::Make<CVezzo2TSMgr>();
    EXPECT_EQ(storeless->OnInit(), E_FAIL);
    ComPtr<IUnknown> extension;
    ASSERT_EQ(storeless->GetExtension(__uuidof(IYKSYSReceiver), 0, 0, &extension), S_OK);
    const auto receiver = Com::Query<IYKSYSReceiver>(extension);

    EXPECT_EQ(receiver->OnSysDataCome(0xCA, Util::Data::CreateYKData().Get(),
                                      Util::Data::CreateYKBuffer(PushBody(kSelfUin, 1, 1)).Get()),
              S_OK);

    VezzoTimeStamp timeStamp{};
    BOOL found = TRUE;
    EXPECT_EQ(storeless->QueryTimeStamp(kSelfUin, &timeStamp, &found), S_OK);
    EXPECT_FALSE(found);
    EXPECT_THAT(files->updates, IsEmpty());
    EXPECT_EQ(storeless->QueryTimeStamp(kSelfUin, nullptr, &found), E_INVALIDARG);
    EXPECT_EQ(storeless->QueryTimeStamp(kSelfUin, &timeStamp, nullptr), E_INVALIDARG);
}

TEST_F(Vezzo2TSMgrTest, OnlyTheOwnReturnFromOfflineAllowsAnotherLogInFetch)
{
    AddAvatarUser(kFriend);
    StartBulkFetch();
    Reply(0, {});

    host().contacts.SetStatus(kSelfUin, ContactStatus::Away);
    host().contacts.SetStatus(kFriend, ContactStatus::Offline);
    host().contacts.SetStatus(kFriend, ContactStatus::Online);
    host().contacts.SetStatus(kSelfUin, ContactStatus::Offline);
    StartBulkFetch();
    EXPECT_EQ(udp->requests.size(), 1u);

    host().contacts.SetStatus(kSelfUin, ContactStatus::Online);
    StartBulkFetch();
    EXPECT_EQ(udp->requests.size(), 2u);
}

TEST_F(Vezzo2TSMgrTest, StopsHearingTheHostsEventsWhenShutDown)
{
    AddAvatarUser(kFriend);
    host().contacts.SetVasState(VasState::Updating);
    StartBulkFetch();
    const auto sinks = [this] {
        return host().core.Extensions(__uuidof(IYKContactIMStatusEvt)).size() +
               host().core.Extensions(__uuidof(IYKIMContactInfoEvt)).size();
    };
    const size_t before = sinks();

    EXPECT_EQ(manager->OnUnInit(), S_OK);
    EXPECT_EQ(sinks(), before - 2);
    host().contacts.SetVasState(VasState::UpToDate);
    EXPECT_THAT(udp->requests, IsEmpty());
}

TEST_F(Vezzo2TSMgrTest, TheHostStartsTheLogInFetchAndDeliversThePushes)
{
    manager.Reset();
    host().core.StopPlugin();
    AddAvatarUser(kSelfUin);
    ASSERT_EQ(StartPlugin(true), S_OK);

    host().loop.Advance(4000);
    // Other components of the plug-in ask the server too.
    const auto isOurs = [](const ScriptedUdp::Request& sent) { return Bag::Get<BYTE>(sent.request, L"cSubCmd") == 1; };
    ASSERT_EQ(std::ranges::count_if(udp->requests, isOurs), 1);
    const size_t ours = std::ranges::find_if(udp->requests, isOurs) - udp->requests.begin();
    EXPECT_THAT(Asked(ours), ElementsAre(kSelfUin));
    Reply(ours, {{kSelfUin, 3, 4}});
    EXPECT_THAT(reports->heard, Contains(kSucceeded));
    host().chats.Open(kFriend);
    const auto body = Util::Data::CreateYKBuffer(PushBody(kFriend, 5, 6));
    const auto header = Util::Data::CreateYKData({{L"dwUin", kSelfUin}});
    host().core.Fire<IYKSYSReceiver>(
        [&](IYKSYSReceiver* receiver) { receiver->OnSysDataCome(0xCA, header.Get(), body.Get()); });

    EXPECT_THAT(files->updates, ElementsAre(Pair(kFriend, FALSE)));
    const auto started = Util::Core::GetService<IVezzo2TSMgr>();
    ASSERT_TRUE(started);
    VezzoTimeStamp timeStamp{};
    BOOL found = FALSE;
    EXPECT_EQ(started->QueryTimeStamp(kFriend, &timeStamp, &found), S_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(timeStamp.dwFTTS, 6u);
}

} // namespace
