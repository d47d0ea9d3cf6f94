// The snapshot service inside the host, its renderer's movie played by a scripted player element: the queues and their
// order, what an answer is counted, stored and announced as, the pause before the next task, a renderer that never
// answers, and the renderer's lifetime.
#include "Plugin/Vezzo/Flash/FlashFixture.h"

#include "Cache/VezzoSnapShotMgr.h"
#include "Core/ReportHelper.h"
#include "Player/PlayerSetup.h"
#include "Sdk/Files.h"
#include "Sdk/Stores.h"
#include "Services/IMainFilmMgr.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IVezzoSnapShotMgr.h"
#include "Services/IYKBaseImageUpdateMgr.h"

using namespace FlashTesting;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The two numbers end in different digits, and a snapshot's folder is chosen by the last digit, so
// the files of these users lie in different folders as well as under different names.
constexpr DWORD kFriend = 20002;
constexpr DWORD kOther = 30003;

// Gives each user's avatar XML time stamp as the loader stores it.
class FakeLoader final : public Com::Object<IVezzo2FileLoader> {
public:
    STDMETHODIMP GetFile(DWORD, BOOL, ICallback*) override { return E_NOTIMPL; }
    STDMETHODIMP GetXmlFiles(DWORD, BSTR*, BSTR*, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP ExtractCab(BSTR, BSTR) override { return E_NOTIMPL; }
    // The stamp is derived from the user's number, 20002 + 100 = 20102, so a stamp stored under
    // the wrong user shows up in a comparison. Raising timeStampOffset in the middle of a test
    // plays an avatar XML that has changed since.
    STDMETHODIMP GetXmlInfo(DWORD uin, DWORD* avatarTimeStamp, DWORD* functionTimeStamp) override
    {
        *avatarTimeStamp = uin + timeStampOffset;
        *functionTimeStamp = 1;
        return S_OK;
    }
    STDMETHODIMP GetItemFileList(DWORD, BOOL, std::vector<CYKStringW>*) override { return E_NOTIMPL; }

    DWORD timeStampOffset = 100;
};

// Both kinds of answer go into one list, so a test can check their order relative to each other as
// well as their results. An entry reads like "xml 20002 0": the kind, the user or key, the result.
class SnapShotListener final : public Com::Object<IVezzoSnapShotExt> {
public:
    STDMETHODIMP OnVezzoSnapShotComplete(DWORD uin, int result) override
    {
        events.push_back(L"xml " + std::to_wstring(uin) + L" " + std::to_wstring(result));
        return S_OK;
    }
    STDMETHODIMP OnSnapshotFromSWFCompleted(DWORD key, int result) override
    {
        events.push_back(L"swf " + std::to_wstring(key) + L" " + std::to_wstring(result));
        return S_OK;
    }

    std::vector<std::wstring> events;
};

// Builds the movie's answer with three arguments: the result, the payload's length in characters
// and the payload. The length is computed here, so kPicture is sent with 3 and a failure's empty
// payload with 0. The payload goes into the XML unescaped and so must hold no markup characters.
std::wstring Reply(LPCWSTR name, int result, const std::wstring& payload)
{
    return Invoke(name, L"<number>" + std::to_wstring(result) + L"</number><number>" + std::to_wstring(payload.size()) +
                            L"</number><string>" + payload + L"</string>");
}

// Three bytes 0x7F 0x00 0xFF as the movie writes them.
const std::wstring kPicture = {wchar_t(0x013F), wchar_t(0x00C0), wchar_t(0x01BF)};

class VezzoSnapShotMgrTest : public FlashTest {
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        // Tests need a player that the service accepts; with version 8 each task would fail
        // without the movie being asked.
        ASSERT_TRUE(Sandbox::Player::Use(9));
        UseFakeWindowless();
        UseWindowless(true);
        // The factory runs each time a renderer is created and points windowless at the newest
        // one. A test that still needs an earlier renderer must hold its own reference before the
        // next is made.
        host().core.SetClass(__uuidof(IGFFlashElement), [this] {
            windowless = Com::Make<FakeFlashElement>();
            ++renderers;
            return ComPtr<IUnknown>(Com::Query<IUnknown>(windowless.Get()));
        });
        loader = Com::Make<FakeLoader>();
        host().core.SetService(ComPtr<IVezzo2FileLoader>(loader));
        listener = Com::Make<SnapShotListener>();
        host().core.Advise(__uuidof(IVezzoSnapShotExt), listener.Get());
        // The service is fetched last, when the player, the renderer class, the loader and the
        // listener are already in place for it.
        manager = Util::Core::GetService<IVezzoSnapShotMgr>();
        ASSERT_TRUE(manager);
    }

    void TearDown() override
    {
        // The test's own reference must go first, or it would keep the service alive past the
        // stopping of the plugin and the renderer's engine would miss the drain below.
        manager.Reset();
        // The renderer's engine goes to the delayed release when the service goes.
        host().core.StopPlugin();
        DrainDelayedRelease();
        host().core.Unadvise(__uuidof(IVezzoSnapShotExt), listener.Get());
        listener.Reset();
        loader.Reset();
        FlashTest::TearDown();
        EXPECT_TRUE(Sandbox::Player::Use(0));
    }

    static std::wstring XmlOf(DWORD uin) { return L"GlobalDataMisc:Vezzo\\xml2\\" + std::to_wstring(uin) + L".xml"; }
    // The folder carries the last digit of the user's number: 20002 gives vezzo2\vezzo_20002.jpg.
    static std::wstring SnapshotOf(DWORD uin)
    {
        return GetGlobalDataMiscDir() + L"vezzo" + std::to_wstring(uin % 10) + L"\\vezzo_" + std::to_wstring(uin) +
               L".jpg";
    }

    HRESULT Request(DWORD uin, const std::wstring& xml) { return manager->GetSnapShot(uin, CYKBSTR(xml)); }
    HRESULT Request(DWORD uin) { return Request(uin, XmlOf(uin)); }

    // The avatar XML of the snapshot that the movie was asked for last, as a path of the system; empty for none.
    std::wstring Asked()
    {
        // Taking the requests also clears them, so a second call without a new request in between
        // gives an empty text. Tests rely on this to show that nothing further was asked. Before
        // the first renderer exists windowless is null, which counts as no request.
        const Calls requests = windowless ? windowless->TakeRequests() : Calls();
        if (requests.empty())
            return {};
        const std::wstring& request = requests.back();
        // The path is the request's first string argument; 8 is the length of the opening tag that
        // is skipped.
        const size_t start = request.find(L"<string>") + 8;
        return request.substr(start, request.find(L"</string>", start) - start);
    }
    static std::wstring Pure(const std::wstring& path) { return FS::ConvertToPureFile(path); }
    static void Write(const std::wstring& path, std::string_view content)
    {
        ASSERT_TRUE(
            Util::FS::WriteWholeFile(path, std::span(reinterpret_cast<const BYTE*>(content.data()), content.size())));
    }
    // A missing file gives a marker text and not an empty one, so it can't be mistaken for an
    // empty file and is readable in a failed comparison.
    static std::string Read(const std::wstring& path)
    {
        const auto bytes = Util::FS::ReadWholeFile(path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<missing>";
    }

    DWORD Counter(DWORD report, LPCWSTR key) { return host().dataReports.Value(report, key); }

    DWORD StoredTimeStamp(DWORD uin)
    {
        // It starts at 99 so that a returned 0 proves that the service wrote the value, even for a
        // user without a record.
        DWORD timeStamp = 99;
        CYKBSTR path;
        EXPECT_EQ(manager->GetUserSnapShot(uin, path.Put(), &timeStamp), S_OK);
        EXPECT_EQ(path.Text(), SnapshotOf(uin));
        return timeStamp;
    }

    ComPtr<FakeLoader> loader;
    ComPtr<SnapShotListener> listener;
    ComPtr<IVezzoSnapShotMgr> manager;
    int renderers = 0;
};

TEST_F(VezzoSnapShotMgrTest, ASuccessIsCountedStoredAnnouncedAndTheNextTaskWaitsAMoment)
{
    Write(SnapshotOf(kFriend), "an older snapshot");
    ASSERT_EQ(Request(kFriend), S_OK);
    EXPECT_FALSE(FS::IsFileExist(SnapshotOf(kFriend))) << "no stale picture stays while the new one is made";
    EXPECT_EQ(Asked(), Pure(XmlOf(kFriend)));
    // The first task is still unanswered, so this one is accepted but only queued.
    ASSERT_EQ(Request(kOther), S_OK);
    EXPECT_EQ(Asked(), L"") << "one at a time";

    // The answer is handled within this call: the event, the file, the stored stamp and the
    // counters are all checked without moving the clock.
    windowless->SendCall(Reply(L"onSnapshotData", 0, kPicture));
    EXPECT_THAT(listener->events, ElementsAre(L"xml 20002 0"));
    // Each character of the answer is 0xC0 above its byte: 0x013F gives 0x7F, 0x00C0 gives 0x00
    // and 0x01BF gives 0xFF. The length 3 is passed because the zero byte would otherwise end the
    // expected text after one character.
    EXPECT_EQ(Read(SnapshotOf(kFriend)), std::string("\x7F\x00\xFF", 3));
    EXPECT_EQ(StoredTimeStamp(kFriend), kFriend + 100);
    EXPECT_EQ(Counter(ReportId::Snapshots, L"wCountSnapShot"), 1u);
    EXPECT_EQ(Counter(ReportId::Snapshots, L"wCountSnapShotFailed"), 0u);
    EXPECT_EQ(Counter(ReportId::SnapshotResults, L"wCountSnapShotResultSucceed"), 1u);

    // Stopping one millisecond short and then adding it pins the length of the pause from both
    // sides.
    host().loop.Advance(CYKVezzoSnapShotMgr::kNextTaskDelayMs - 1);
    EXPECT_EQ(Asked(), L"");
    host().loop.Advance(1);
    EXPECT_EQ(Asked(), Pure(XmlOf(kOther)));
    EXPECT_EQ(renderers, 1) << "one renderer serves the tasks in a row";

    // A later success for the same user updates his one record.
    windowless->SendCall(Reply(L"onSnapshotData", 3, L""));
    // The pause has to run out even though nothing is waiting, because a request made during it
    // would only be queued and the answer below would come too early.
    host().loop.Advance(CYKVezzoSnapShotMgr::kNextTaskDelayMs);
    loader->timeStampOffset = 200;
    ASSERT_EQ(Request(kFriend), S_OK);
    windowless->SendCall(Reply(L"onSnapshotData", 0, kPicture));
    EXPECT_EQ(StoredTimeStamp(kFriend), kFriend + 200);
    EXPECT_EQ(StoredTimeStamp(kOther), 0u) << "a failed snapshot stores nothing";
    ComPtr<IYKArray> records;
    ASSERT_HRESULT_SUCCEEDED(Util::Core::GetService<IHostConfigStore>()->OpenArray(L"Vezzo", StoreScope::Global,
                                                                                   L"arySnapShotTimeStamp", &records));
    // Three tasks have ended, but kFriend's two successes share a record and kOther's failure adds
    // none.
    EXPECT_EQ(records->GetCount(), 1u);
    EXPECT_THAT(listener->events, ElementsAre(L"xml 20002 0", L"xml 30003 3", L"xml 20002 0"));
}

TEST_F(VezzoSnapShotMgrTest, EachFailureIsCountedByItsCode)
{
    const struct {
        int result;
        LPCWSTR counter;
    } cases[] = {
        {1, L"wCountSnpaShotResultLoadxmlFailed"},
        {2, L"wCountSnpaShotResultParsexmlFailed"},
        {3, L"wCountSnpaShotResultLoaditemFailed"},
        {4, L"wCountSnpaShotResultOutputjpgFailed"},
        {5, L"wCountSnpaShotResultSavefileFailed"},
        {6, L"wCountSnpaShotResultUnknown_Error"},
        {-1, nullptr},
    };
    // The total runs on over the rows, because the failure counter is never reset between them: 1
    // after the first row, 7 after the last.
    DWORD failed = 0;
    for (const auto& [result, counter] : cases) {
        SCOPED_TRACE(result);
        listener->events.clear();
        ASSERT_EQ(Request(kFriend), S_OK);
        ASSERT_NE(Asked(), L"");
        // The row with -1 sends a cut-off answer, a result of 0 without length or picture.
        // Although its number means success, it is counted as a failure and announced as -1.
        if (result == -1)
            windowless->SendCall(Invoke(L"onSnapshotData", L"<number>0</number>"));
        else
            windowless->SendCall(Reply(L"onSnapshotData", result, L""));
        EXPECT_THAT(listener->events, ElementsAre(L"xml 20002 " + std::to_wstring(result)));
        EXPECT_EQ(Counter(ReportId::Snapshots, L"wCountSnapShotFailed"), ++failed);
        // Each code occurs in one row, so its own counter stands at 1 when that row is checked.
        // The cut-off answer has no counter named here and is checked by the total alone.
        if (counter) {
            EXPECT_EQ(Counter(ReportId::SnapshotResults, counter), 1u);
        }
        // Without this the next row's request would stay in the queue and the check that the movie
        // was asked would fail.
        host().loop.Advance(CYKVezzoSnapShotMgr::kNextTaskDelayMs);
    }
    EXPECT_EQ(Counter(ReportId::SnapshotResults, L"wCountSnapShotResultSucceed"), 0u);
    EXPECT_FALSE(FS::IsFileExist(SnapshotOf(kFriend)));
}

TEST_F(VezzoSnapShotMgrTest, AWaitingUserIsQueuedOnceAndAvatarsGoBeforeMovies)
{
    ASSERT_EQ(Request(kFriend), S_OK);
    ASSERT_EQ(Asked(), Pure(XmlOf(kFriend)));
    // The user whose snapshot is being made is queued again, once, with the first file given.
    ASSERT_EQ(manager->GetSnapShotFromSwf(0, CYKBSTR(L"GlobalDataMisc:Vezzo\\default_av_boy.swf")), S_OK);
    // It is queued after the movie and still goes before it. The request for second.xml finds the
    // user already waiting and changes nothing, though it too returns S_OK.
    ASSERT_EQ(Request(kFriend, L"GlobalDataMisc:Vezzo\\first.xml"), S_OK);
    ASSERT_EQ(Request(kFriend, L"GlobalDataMisc:Vezzo\\second.xml"), S_OK);
    // Zero is refused as a user, while the movie queue accepts it as a key, as the call with
    // default_av_boy.swf shows.
    EXPECT_EQ(manager->GetSnapShot(0, CYKBSTR(XmlOf(0))), E_FAIL);

    windowless->SendCall(Reply(L"onSnapshotData", 0, kPicture));
    host().loop.Advance(CYKVezzoSnapShotMgr::kNextTaskDelayMs);
    EXPECT_EQ(Asked(), Pure(L"GlobalDataMisc:Vezzo\\first.xml"));
    windowless->SendCall(Reply(L"onSnapshotData", 0, kPicture));
    host().loop.Advance(CYKVezzoSnapShotMgr::kNextTaskDelayMs);
    EXPECT_EQ(Asked(), Pure(L"GlobalDataMisc:Vezzo\\default_av_boy.swf"));
    // A movie's picture comes back under a call name of its own and is announced through the other
    // event, with the key in place of the user.
    windowless->SendCall(Reply(L"onSnapshotDataFromSWF", 0, kPicture));
    EXPECT_THAT(listener->events, ElementsAre(L"xml 20002 0", L"xml 20002 0", L"swf 0 0"));
    EXPECT_EQ(Counter(ReportId::Snapshots, L"wCountSnapShot"), 2u) << "movies are not counted";

    // The movie's still goes where the default avatars name it.
    CYKBSTR still;
    ASSERT_HRESULT_SUCCEEDED(
        Util::Core::GetService<IYKBaseImageUpdateMgr>()->GetDefaultSnapShotPath(0, still.Put(), FALSE, TRUE));
    EXPECT_EQ(Read(still.Text()), std::string("\x7F\x00\xFF", 3));
}

TEST_F(VezzoSnapShotMgrTest, APlayerThatIsTooOldFailsEveryTaskAtOnce)
{
    ASSERT_TRUE(Sandbox::Player::Use(8));
    // The failure is announced before this call returns, so the caller must be ready for the event
    // inside its own request.
    ASSERT_EQ(Request(kFriend), S_OK);
    ASSERT_EQ(Request(kOther), S_OK);
    EXPECT_THAT(listener->events, ElementsAre(L"xml 20002 10"));
    // A task that fails at once is followed by the same pause as an answered one, which is why
    // kOther's failure comes only now.
    host().loop.Advance(CYKVezzoSnapShotMgr::kNextTaskDelayMs);
    EXPECT_THAT(listener->events, ElementsAre(L"xml 20002 10", L"xml 30003 10"));
    EXPECT_EQ(Counter(ReportId::Snapshots, L"wCountSnapShot"), 2u);
    EXPECT_EQ(Counter(ReportId::Snapshots, L"wCountSnapShotFailed"), 2u);
    // The result 10 raises the general failure count but isn't put under the unknown errors.
    EXPECT_EQ(Counter(ReportId::SnapshotResults, L"wCountSnpaShotResultUnknown_Error"), 0u);
}

// The renderer that kept silent is discarded, so that its late picture cannot be written for the next user.
TEST_F(VezzoSnapShotMgrTest, ARendererThatNeverAnswersIsDiscardedAndTheNextTaskGoesOn)
{
    ASSERT_EQ(Request(kFriend), S_OK);
    ASSERT_EQ(Request(kOther), S_OK);
    // Creating the second renderer overwrites windowless, so the first is held here to let it
    // answer late.
    const ComPtr<FakeFlashElement> silent = windowless;
    ASSERT_EQ(Asked(), Pure(XmlOf(kFriend)));
    host().loop.Advance(CYKVezzoSnapShotMgr::kNoAnswerMs - 1);
    EXPECT_EQ(Asked(), L"");
    host().loop.Advance(1);
    // At the time limit the next task starts in the same step, on a new renderer and without the
    // usual pause.
    EXPECT_EQ(renderers, 2);
    EXPECT_EQ(Asked(), Pure(XmlOf(kOther)));

    // By now kOther's task is running. Had the old renderer still been heard, its picture would
    // have been saved as kOther's and announced for him.
    silent->SendCall(Reply(L"onSnapshotData", 0, kPicture));
    EXPECT_THAT(listener->events, IsEmpty());
    EXPECT_FALSE(FS::IsFileExist(SnapshotOf(kOther)));
    EXPECT_EQ(Counter(ReportId::Snapshots, L"wCountSnapShotFailed"), 0u) << "the silent task is not reported";

    windowless->SendCall(Reply(L"onSnapshotData", 0, kPicture));
    EXPECT_THAT(listener->events, ElementsAre(L"xml 30003 0"));
    EXPECT_EQ(Read(SnapshotOf(kOther)), std::string("\x7F\x00\xFF", 3));
}

TEST_F(VezzoSnapShotMgrTest, TheRendererGoesWhenTheQueuesRunEmptyAndATaskThatCannotStartIsDropped)
{
    ASSERT_EQ(Request(kFriend), S_OK);
    windowless->SendCall(Reply(L"onSnapshotData", 0, kPicture));
    // The pause ends with nothing queued and the renderer is let go, so the next request has to
    // create a second one.
    host().loop.Advance(CYKVezzoSnapShotMgr::kNextTaskDelayMs);
    ASSERT_EQ(Request(kOther), S_OK);
    EXPECT_EQ(renderers, 2);
    EXPECT_EQ(Asked(), Pure(XmlOf(kOther)));
    windowless->SendCall(Reply(L"onSnapshotData", 0, kPicture));
    host().loop.Advance(CYKVezzoSnapShotMgr::kNextTaskDelayMs);

    // Without the client movie's folder the task is dropped unanswered, and the service stays free.
    const auto mainFilm = Util::Core::GetService<IMainFilmMgr>();
    ASSERT_TRUE(mainFilm);
    // The service is taken out only for kFriend's request and put back afterwards, so that
    // kOther's can start.
    host().core.SetService(__uuidof(IMainFilmMgr), nullptr);
    listener->events.clear();
    ASSERT_EQ(Request(kFriend), S_OK);
    EXPECT_EQ(renderers, 2) << "no renderer was asked";
    host().core.SetService(mainFilm);
    // This starts without any move of the clock: a dropped task leaves neither a running task nor
    // a pause behind.
    ASSERT_EQ(Request(kOther), S_OK);
    EXPECT_EQ(Asked(), Pure(XmlOf(kOther)));
    // The last task is left to run into its time limit. The list was cleared before the dropped
    // task, so its being empty covers both: neither the dropped nor the silent task is announced.
    host().loop.Advance(CYKVezzoSnapShotMgr::kNoAnswerMs);
    EXPECT_THAT(listener->events, IsEmpty());
}

TEST_F(VezzoSnapShotMgrTest, AUserWithoutASnapshotHasItsPathAndNoTimeStamp)
{
    EXPECT_EQ(StoredTimeStamp(kFriend), 0u);
    CYKBSTR path;
    EXPECT_EQ(manager->GetUserSnapShot(kFriend, path.Put(), nullptr), S_OK);
    // The time stamp may be left out, as the line above shows, but the path may not.
    EXPECT_EQ(manager->GetUserSnapShot(kFriend, nullptr, nullptr), E_FAIL);
    CYKBSTR movie;
    EXPECT_EQ(manager->GetSnapShotMoviePath(movie.Put()), S_OK);
    EXPECT_THAT(movie.Text(), testing::EndsWith(L"vezzo2.0_snapshot.swf"));
}

} // namespace
