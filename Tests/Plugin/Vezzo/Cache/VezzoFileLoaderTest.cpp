// The GIF loader inside the host, against the sandbox's avatar service on loopback: the two datagram queries, the
// download, and what every sink hears when any of them goes wrong.
#include "Server/Service.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include "Cache/VezzoFileLoader.h"
#include "Core/HostAccess.h"
#include "Sdk/Files.h"
#include "Sdk/Stores.h"
#include "Services/IVezzoFileMgr.h"
#include "Services/IYKBaseImageUpdateMgr.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using Sandbox::GifUsers;
using Sandbox::Service;

constexpr DWORD kEve = GifUsers::kEve;
constexpr DWORD kFinn = GifUsers::kFinn;

// One answer as a sink heard it. Equality compares all three members, so a test that expects an
// answer also checks the path.
struct Answer {
    long type = -1;
    DWORD uin = 0;
    std::wstring path;

    bool operator==(const Answer&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. The path is left
// out, so two answers that differ in the path alone print the same.
void PrintTo(const Answer& answer, std::ostream* out)
{
    *out << "{" << answer.type << ", " << answer.uin << "}";
}

// Hears the loader's answers, and the image-change events that the file manager makes of them.
class Answers final : public Com::Object<IYKVezzoFileLoaderEvt, IVezzoEvtExt> {
public:
    STDMETHODIMP OnVezzoFileReady(long type, DWORD uin, BSTR path) override
    {
        // The answer is recorded before the callback runs, so that onAnswer already counts it in
        // heard and may call the loader again from there.
        heard.push_back({type, uin, TextOf(path)});
        if (onAnswer)
            onAnswer(uin);
        return S_OK;
    }
    STDMETHODIMP OnImageChangeEvent(DWORD uin, long type, BSTR file) override
    {
        // The event passes the user before the type; Answer holds them the other way round.
        imageChanges.push_back({type, uin, TextOf(file)});
        return S_OK;
    }

    std::vector<Answer> heard;
    std::vector<Answer> imageChanges;
    std::function<void(DWORD)> onAnswer;
};

// Starts the real plugin against the sandbox service for each test, with two contacts that have a
// GIF, and offers helpers that ask, wait and count what reached the service.
class VezzoFileLoaderTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        service = std::make_unique<Service>();
        // The service must be up before the plugin starts, so that the loader finds it from its
        // first query on.
        ASSERT_TRUE(service->Serve(host()));
        for (const DWORD uin : {kEve, kFinn}) {
            // Registered is what makes an unforced request go out at all. Add is called repeatedly
            // for one user, here and in the tests, and is relied on to return the contact already
            // there.
            host().contacts.Add(uin).flags |= ContactFlag::Registered;
            host().contacts.Add(uin).gender = uin == kEve ? Gender::Female : Gender::Male;
        }
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        loader = Util::Core::GetService<IYKVezzoFileLoader>();
        ASSERT_TRUE(loader);
        answers = Com::Make<Answers>();
    }

    // The server goes first, so that the answers it holds back let the transfers end.
    void TearDown() override
    {
        service.reset();
        // The test's own reference goes before the plugin is stopped, and the sink is let go after
        // that, once the loader has no more answers to give.
        loader.Reset();
        host().core.StopPlugin();
        answers.Reset();
        HostTest::TearDown();
    }

    // Asks for the user, and waits until the sink has its next answer, or the requests' time-out has passed.
    std::optional<Answer> Fetch(DWORD uin, BOOL force = FALSE, Answers* sink = nullptr)
    {
        sink = sink ? sink : answers.Get();
        // A sink may have heard answers already, so the wait is for one more than before and not
        // for a list that is no longer empty.
        const size_t before = sink->heard.size();
        EXPECT_EQ(loader->GetFile(uin, sink, force), S_OK);
        // Two time-outs are allowed because a fetch can wait for two queries in turn, the time
        // stamps and then the address.
        host().loop.AdvanceUntil([&] { return sink->heard.size() > before; }, 2 * kUdpTimeoutMs);
        if (sink->heard.size() <= before)
            return std::nullopt;
        // Takes the first new answer and not the last, since a sink that asks again from inside
        // its answer could have more than one by now.
        return sink->heard[before];
    }

    // Lets the time pass with every answer that falls due on the way.
    void Pass(DWORD milliseconds)
    {
        // The condition is never met, so the whole span runs out. Tests use this to show that
        // nothing more is heard.
        host().loop.AdvanceUntil([] { return false; }, milliseconds);
    }

    size_t Queries(WORD command) const
    {
        return static_cast<size_t>(
            std::ranges::count_if(service->Udp().Requests(), [command](const Sandbox::UdpRequest& request) {
                return request.fetch && request.command == command;
            }));
    }

    size_t Downloads(DWORD uin) const { return service->Http().RequestCount(GifUsers::Path(uin)); }

    static CYKStringW Cached(DWORD uin) { return CYKVezzoFileLoader::GetGifCachePath(uin); }

    // Reads the cached GIF as a string. A missing file and an empty one both give an empty string.
    std::string CachedContent(DWORD uin) const
    {
        const auto content = Util::FS::ReadWholeFile(Cached(uin));
        return content ? std::string(content->begin(), content->end()) : std::string();
    }

    DWORD StoredStamp(DWORD uin) const
    {
        // The preset differs from 0, so a test that expects 0 also shows that the loader wrote the
        // value.
        DWORD stamp = 0xDEAD;
        loader->GetLocalTimeStamp(uin, &stamp);
        return stamp;
    }

    // Builds the failure answer expected for the user. Its path is whatever GetGifFile names at
    // the moment of the call, which without a cached GIF is the default picture, so the state of
    // the cache matters when this is called.
    Answer Failed(DWORD uin) const
    {
        CYKBSTR path;
        loader->GetGifFile(uin, path.Put(), nullptr);
        return {VezzoFileLoaderEvt::FAILED, uin, path.Text()};
    }

    std::unique_ptr<Service> service;
    ComPtr<IYKVezzoFileLoader> loader;
    ComPtr<Answers> answers;
};

} // namespace

TEST_F(VezzoFileLoaderTest, AGifIsFetchedOnceAndThenFoundCurrent)
{
    const auto gif = service->Gifs().Find(kEve);
    ASSERT_TRUE(gif);

    EXPECT_EQ(Fetch(kEve), (Answer{VezzoFileLoaderEvt::SUCCEEDED, kEve, Cached(kEve)}));
    EXPECT_EQ(CachedContent(kEve), gif->content);
    EXPECT_EQ(StoredStamp(kEve), gif->stamp);
    // For user 10005 the folder ends in 5, the last digit of the number.
    EXPECT_EQ(Cached(kEve), L"GlobalDataMisc:Vezzo\\vezzo5\\vezzo_10005.gif");
    EXPECT_EQ(Queries(GifUsers::kServerCommand), 1u);
    EXPECT_EQ(Downloads(kEve), 1u);

    // The second request costs one more time-stamp query, but no address query and no download:
    // the counts go to 2, 1 and 1.
    EXPECT_EQ(Fetch(kEve), (Answer{VezzoFileLoaderEvt::UNCHANGED, kEve, Cached(kEve)}));
    EXPECT_EQ(Queries(GifUsers::kStampCommand), 2u);
    EXPECT_EQ(Queries(GifUsers::kServerCommand), 1u);
    EXPECT_EQ(Downloads(kEve), 1u);

    // A new picture at the service, and a cached file spoilt here, are each fetched again.
    const DWORD newer = service->Gifs().Publish(kEve, service->Gifs().Find(kFinn)->content);
    EXPECT_EQ(Fetch(kEve)->type, VezzoFileLoaderEvt::SUCCEEDED);
    EXPECT_EQ(StoredStamp(kEve), newer);
    EXPECT_EQ(CachedContent(kEve), service->Gifs().Find(kFinn)->content);
    // The stored time stamp still equals the service's, so the stamp alone cannot show that the
    // file is spoilt. The answer must still be SUCCEEDED and not UNCHANGED.
    ASSERT_TRUE(Util::FS::WriteWholeFile(Cached(kEve), std::vector<BYTE>{'G', 'I', 'F'}));
    EXPECT_EQ(Fetch(kEve)->type, VezzoFileLoaderEvt::SUCCEEDED);
    EXPECT_EQ(CachedContent(kEve), service->Gifs().Find(kFinn)->content);
    // One download for the first fetch, one for the new picture and one for the spoilt file.
    EXPECT_EQ(Downloads(kEve), 3u);
}

TEST_F(VezzoFileLoaderTest, EverySinkWaitingForTheUserHearsOnceAndIsDropped)
{
    const auto second = Com::Make<Answers>();
    ASSERT_EQ(loader->GetFile(kEve, answers.Get(), FALSE), S_OK);
    // A sink that is already waiting for this user is refused, even when the request is forced; a
    // different sink is accepted.
    EXPECT_EQ(loader->GetFile(kEve, answers.Get(), TRUE), E_FAIL);
    ASSERT_EQ(loader->GetFile(kEve, second.Get(), FALSE), S_OK);
    ASSERT_TRUE(host().loop.AdvanceUntil([&] { return !second->heard.empty(); }, kUdpTimeoutMs));
    // The extra time would bring out a second answer to either sink, which the exact lists below
    // would catch.
    Pass(kUdpTimeoutMs);

    // Both queries were for the one download.
    EXPECT_THAT(answers->heard, ElementsAre(Answer{VezzoFileLoaderEvt::SUCCEEDED, kEve, Cached(kEve)}));
    EXPECT_THAT(second->heard, ElementsAre(Answer{VezzoFileLoaderEvt::SUCCEEDED, kEve, Cached(kEve)}));
    EXPECT_EQ(Downloads(kEve), 1u);
    EXPECT_EQ(loader->GetFile(kEve, nullptr, TRUE), E_INVALIDARG);

    // A sink that asks again from inside its answer hears the next one.
    answers->onAnswer = [this](DWORD uin) {
        // heard holds one answer from above, so the fetch below brings the second, and that one
        // asks again. Without the test on the size, the third answer would ask once more, and so
        // on. S_OK here means that the sink was dropped before it was called, as a waiting sink is
        // refused.
        if (answers->heard.size() == 2) {
            EXPECT_EQ(loader->GetFile(uin, answers.Get(), TRUE), S_OK);
        }
    };
    EXPECT_EQ(Fetch(kEve)->type, VezzoFileLoaderEvt::UNCHANGED);
    ASSERT_TRUE(host().loop.AdvanceUntil([&] { return answers->heard.size() == 3; }, kUdpTimeoutMs));
    EXPECT_EQ(answers->heard.back().type, VezzoFileLoaderEvt::UNCHANGED);
}

TEST_F(VezzoFileLoaderTest, AUserWithoutAGifIsNotAskedForUnlessForced)
{
    constexpr DWORD kPlain = 10007;
    host().contacts.Add(kPlain);
    // The GIF flag from SetUp is still set, but a stale record is not relied on: the request is
    // accepted and no query is sent yet.
    host().contacts.Add(kEve).vasRecordStale = true;

    EXPECT_EQ(loader->GetFile(kPlain, answers.Get(), FALSE), S_OK);
    EXPECT_EQ(loader->GetFile(kEve, answers.Get(), FALSE), S_OK);
    Pass(2 * kUdpTimeoutMs);
    EXPECT_EQ(Queries(GifUsers::kStampCommand), 0u);
    EXPECT_THAT(answers->heard, IsEmpty());
    // The first request sent nothing, yet its sink is still waiting, so the same sink is refused.
    EXPECT_EQ(loader->GetFile(kPlain, answers.Get(), FALSE), E_FAIL);

    // The record was asked for again, and now shows the GIF.
    const auto other = Com::Make<Answers>();
    EXPECT_EQ(Fetch(kEve, FALSE, other.Get())->type, VezzoFileLoaderEvt::SUCCEEDED);
    // The first sink has waited since its own request and is served by the fetch that the other
    // sink started.
    EXPECT_THAT(answers->heard, ElementsAre(Answer{VezzoFileLoaderEvt::SUCCEEDED, kEve, Cached(kEve)}));

    // Forced, a user whom the service does not list fails at once rather than waiting for ever.
    const auto forced = Com::Make<Answers>();
    EXPECT_EQ(Fetch(kPlain, TRUE, forced.Get()), Failed(kPlain));
    // The sink left waiting by the unforced request hears the forced one's failure too.
    EXPECT_THAT(answers->heard.back(), Failed(kPlain));
}

// Each spoilt query or download ends in the failure answer, nothing is stored, and the next refresh works.
TEST_F(VezzoFileLoaderTest, ASpoiltQueryOrDownloadFailsAndTheNextRefreshWorks)
{
    // A time-stamp reply is a head of 4 bytes and records of 24, so a cut after 2 falls inside the
    // head, and one after 10 leaves 6 bytes of the record. An address reply has 19 bytes, of which
    // 12 end before the address.
    const struct {
        const char* name;
        WORD command;
        Sandbox::UdpFault fault;
    } datagramCases[] = {
        {"time stamps lost", GifUsers::kStampCommand, {.drop = true}},
        {"time stamps held past the time-out", GifUsers::kStampCommand, {.delay = Sandbox::UdpFault::kForever}},
        {"time stamps cut inside the head", GifUsers::kStampCommand, {.cutAfter = 2}},
        {"time stamps cut inside the record", GifUsers::kStampCommand, {.cutAfter = 10}},
        {"address lost", GifUsers::kServerCommand, {.drop = true}},
        {"address empty", GifUsers::kServerCommand, {.cutAfter = 0}},
        {"address cut short", GifUsers::kServerCommand, {.cutAfter = 12}},
    };
    for (const auto& test : datagramCases) {
        SCOPED_TRACE(test.name);
        // Each case must start without the picture. The fetch that ended the case before has
        // cached it, and a current file would be answered as UNCHANGED without asking for the
        // address.
        FS::DeleteFileW(Cached(kFinn));
        Sandbox::UdpFault once = test.fault;
        // One datagram is spoilt and no more, so the second fetch of the same case gets a whole
        // reply.
        once.count = 1;
        service->Udp().Inject(test.command, once);
        const size_t downloads = Downloads(kFinn);
        EXPECT_EQ(Fetch(kFinn), Failed(kFinn));
        // The reply held back by kForever is let go after the failure has been heard, and the
        // fetch below must succeed all the same.
        service->Udp().Release();
        EXPECT_EQ(Downloads(kFinn), downloads);
        EXPECT_FALSE(FS::IsFileExist(Cached(kFinn)));

        EXPECT_EQ(Fetch(kFinn), (Answer{VezzoFileLoaderEvt::SUCCEEDED, kFinn, Cached(kFinn)}));
    }

    const struct {
        const char* name;
        Sandbox::HttpFault fault;
    } downloadCases[] = {
        {"not found", {.status = 404}},
        {"dropped", {.drop = true}},
        {"cut short", {.cutAfter = 10}},
    };
    for (const auto& test : downloadCases) {
        SCOPED_TRACE(test.name);
        FS::DeleteFileW(Cached(kEve));
        service->Http().Inject(GifUsers::Path(kEve), test.fault);
        // Both are read before the fetch: the stamp to show that a failed download leaves it as it
        // was, whether 0 or the one from the case before, and the failure answer because it
        // depends on the cache as it stands now.
        const DWORD stored = StoredStamp(kEve);
        const Answer failed = Failed(kEve);
        EXPECT_EQ(Fetch(kEve), failed);
        EXPECT_EQ(StoredStamp(kEve), stored);
        // No count limits the fault here, so it is lifted before the retry.
        service->Http().ClearFaults();
        EXPECT_EQ(Fetch(kEve)->type, VezzoFileLoaderEvt::SUCCEEDED);
    }
}

TEST_F(VezzoFileLoaderTest, AGifThatCannotBeMovedIntoTheCacheFailsAndStoresNoTimeStamp)
{
    // A directory takes the name of the cached file, so the download itself works and the last
    // step, putting the file in place, cannot. The single download counted below shows that the
    // failure came that late.
    ASSERT_TRUE(FS::CreateDirectoryW(Cached(kEve)));
    EXPECT_EQ(Fetch(kEve)->type, VezzoFileLoaderEvt::FAILED);
    EXPECT_EQ(StoredStamp(kEve), 0u);
    EXPECT_EQ(Downloads(kEve), 1u);
}

// Replies that name someone else, or come for a user who is no longer pending, start no download.
TEST_F(VezzoFileLoaderTest, AnAddressReplyForAUserWhoIsNotPendingIsIgnored)
{
    service->Udp().Handle(GifUsers::kServerCommand, [this](const Sandbox::UdpRequest&) {
        // A well-formed reply of 19 bytes, but for user 10001 (0x2711) instead of the one asked
        // for. It names the sandbox's own web server, so that a download started by mistake would
        // show among its requests.
        std::vector<BYTE> reply = {0xFF, 0, 0, 0x27, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1};
        // The port follows high byte first: 8080, or 0x1F90, would go out as 0x1F, 0x90.
        reply.push_back(static_cast<BYTE>(service->Http().Port() >> 8));
        reply.push_back(static_cast<BYTE>(service->Http().Port()));
        return std::optional(reply);
    });
    EXPECT_EQ(loader->GetFile(kFinn, answers.Get(), FALSE), S_OK);
    Pass(2 * kUdpTimeoutMs);
    EXPECT_EQ(Queries(GifUsers::kServerCommand), 1u);
    EXPECT_EQ(service->Http().Requests().size(), 0u);
    // The sink hears nothing at all, not even a failure, although both time-outs have passed.
    EXPECT_THAT(answers->heard, IsEmpty());
    EXPECT_EQ(StoredStamp(kSelfUin), 0u);
}

TEST_F(VezzoFileLoaderTest, TwoStaleUsersOfOneReplyAreDownloadedOneAfterTheOther)
{
    const auto eve = service->Gifs().Find(kEve);
    const auto finn = service->Gifs().Find(kFinn);
    // Whoever is asked for, the reply lists both users. The handler holds copies of the two GIF
    // entries, so it does not depend on the locals of the test.
    service->Udp().Handle(GifUsers::kStampCommand, [eve = *eve, finn = *finn](const Sandbox::UdpRequest&) {
        std::vector<BYTE> reply = {0, 0, 0, 2};
        for (const auto& [uin, gif] : {std::pair(kEve, eve), std::pair(kFinn, finn)}) {
            // Shifts by 24, 16, 8 and 0 write the high byte first: 10005 becomes 0, 0, 0x27, 0x15.
            for (int shift = 24; shift >= 0; shift -= 8)
                reply.push_back(static_cast<BYTE>(uin >> shift));
            for (int shift = 24; shift >= 0; shift -= 8)
                reply.push_back(static_cast<BYTE>(gif.stamp >> shift));
            reply.insert(reply.end(), gif.digest.begin(), gif.digest.end());
        }
        return std::optional(reply);
    });
    // Each user has a sink of its own, so the answers cannot be mixed up whichever download ends
    // first.
    const auto finnAnswers = Com::Make<Answers>();
    ASSERT_EQ(loader->GetFile(kFinn, finnAnswers.Get(), FALSE), S_OK);
    EXPECT_EQ(Fetch(kEve)->type, VezzoFileLoaderEvt::SUCCEEDED);
    ASSERT_TRUE(host().loop.AdvanceUntil([&] { return !finnAnswers->heard.empty(); }, kUdpTimeoutMs));
    EXPECT_EQ(finnAnswers->heard.front().type, VezzoFileLoaderEvt::SUCCEEDED);
    EXPECT_EQ(CachedContent(kEve), eve->content);
    EXPECT_EQ(CachedContent(kFinn), finn->content);
    EXPECT_EQ(StoredStamp(kFinn), finn->stamp);
}

TEST_F(VezzoFileLoaderTest, PathsNameTheCachedGifOrADefault)
{
    constexpr DWORD kDressed = 10008;
    host().contacts.Add(kDressed).vasFlags.insert(VasFlag::Avatar);
    host().contacts.Add(kDressed).gender = Gender::Female;
    // The default depends on the gender, and for a user with the avatar flag it is a different
    // picture. S_FALSE tells the caller that the path is a default and not the user's own GIF.
    const struct {
        DWORD uin;
        const wchar_t* file;
    } defaults[] = {{kEve, L"default_av_girl.gif"}, {kFinn, L"default_av_boy.gif"}, {kDressed, L"vezzo2_girl.gif"}};
    for (const auto& test : defaults) {
        CYKBSTR path;
        EXPECT_EQ(loader->GetGifOrDefault(test.uin, path.Put()), S_FALSE);
        EXPECT_EQ(path.Text(), GetPluginMiscKey() + test.file);
    }

    CYKBSTR movie;
    BOOL isDefault = FALSE;
    EXPECT_EQ(loader->GetGifFile(kEve, movie.Put(), &isDefault), S_FALSE);
    EXPECT_TRUE(isDefault);
    CYKBSTR expected;
    // GetGifFile takes its default from the image manager, where GetGifOrDefault above names a GIF
    // from the plugin's own folder.
    Util::Core::GetService<IYKBaseImageUpdateMgr>()->GetDefaultAvatarPath(kEve, expected.Put());
    EXPECT_EQ(movie.Text(), expected.Text());

    ASSERT_EQ(Fetch(kEve)->type, VezzoFileLoaderEvt::SUCCEEDED);
    CYKBSTR gif;
    EXPECT_EQ(loader->GetGifOrDefault(kEve, gif.Put()), S_OK);
    EXPECT_EQ(gif.Text(), Cached(kEve));
    EXPECT_EQ(loader->GetGifFile(kEve, gif.Put(), &isDefault), S_OK);
    EXPECT_FALSE(isDefault);
}

TEST_F(VezzoFileLoaderTest, AfterUnInitARequestFailsAtOnce)
{
    ASSERT_EQ(loader->GetFile(kEve, answers.Get(), FALSE), S_OK);
    // The component is shut down while the request is pending. Its sink is dropped unheard, with
    // no failure answer.
    ASSERT_EQ(Com::Query<IPluginComponent>(loader)->OnUnInit(), S_OK);
    Pass(2 * kUdpTimeoutMs);
    EXPECT_THAT(answers->heard, IsEmpty());
    // The call still returns S_OK, and the failure is told from inside it: the loop does not run
    // before the check below.
    EXPECT_EQ(loader->GetFile(kEve, answers.Get(), TRUE), S_OK);
    EXPECT_THAT(answers->heard, ElementsAre(Failed(kEve)));
    EXPECT_EQ(Downloads(kEve), 0u);
}

// The whole road for a user who has a GIF and no dressed-up avatar: the file manager takes the GIF path, and the
// image-change event names the file.
TEST_F(VezzoFileLoaderTest, TheFileManagerBringsTheGifAndSaysSo)
{
    // The sink listens here for the manager's event instead of being handed to the loader. It has
    // to be unadvised at the end, with the same interface, before the fixture lets it go.
    host().core.Advise(__uuidof(IVezzoEvtExt), Com::Query<IUnknown>(answers.Get()).Get());
    const auto files = Util::Core::GetService<IVezzoFileMgr>();
    ASSERT_TRUE(files);
    ASSERT_EQ(files->UpdateVezzo(kEve, FALSE), S_OK);
    ASSERT_TRUE(host().loop.AdvanceUntil([&] { return !answers->imageChanges.empty(); }, kUdpTimeoutMs));
    EXPECT_THAT(answers->imageChanges, ElementsAre(Answer{VezzoFileLoaderEvt::SUCCEEDED, kEve, Cached(kEve)}));
    EXPECT_EQ(CachedContent(kEve), service->Gifs().Find(kEve)->content);

    ASSERT_EQ(files->UpdateVezzo(kEve, FALSE), S_OK);
    // The first event is still in the list, so the second is awaited by count.
    ASSERT_TRUE(host().loop.AdvanceUntil([&] { return answers->imageChanges.size() == 2; }, kUdpTimeoutMs));
    EXPECT_EQ(answers->imageChanges.back(), (Answer{VezzoFileLoaderEvt::UNCHANGED, kEve, Cached(kEve)}));
    EXPECT_EQ(Downloads(kEve), 1u);
    host().core.Unadvise(__uuidof(IVezzoEvtExt), Com::Query<IUnknown>(answers.Get()).Get());
}

TEST_F(VezzoFileLoaderTest, ATimeStampQueryAnsweredWithAFailureFailsAtOnceAndCanBeAskedAgain)
{
    service->Udp().Handle(GifUsers::kStampCommand, [](const Sandbox::UdpRequest&) {
        // A first byte of 1 is a failure result, whatever follows it.
        return std::optional(std::vector<BYTE>{1, 0, 0, 0});
    });
    // Without waiting for the time-out.
    ASSERT_EQ(loader->GetFile(kEve, answers.Get(), FALSE), S_OK);
    ASSERT_TRUE(host().loop.RunUntil([&] { return !answers->heard.empty(); }));
    EXPECT_THAT(answers->heard, ElementsAre(Failed(kEve)));
    // The failed request leaves nothing pending: the same sink is accepted again and a second
    // query goes out, which the count below confirms.
    EXPECT_EQ(Fetch(kEve), Failed(kEve));
    EXPECT_EQ(Queries(GifUsers::kStampCommand), 2u);
    EXPECT_EQ(Queries(GifUsers::kServerCommand), 0u);
}
