/*
 * Checks how cached avatar files get a fresh last access time in small portions while the host is
 * idle. Paths and user numbers go into queues; an armed idle pass touches up to ten files or
 * expands one user into the paths of his files, and the idle call is withdrawn when no work is
 * left. The tests see this from outside, through the log lines, the performance marks of the idle
 * call and the files' times. Fake services stand in for the file manager and the loader, and must
 * be registered before a user is expanded.
 */
#include "Cache/VezzoFileAccessTimeModify.h"

#include "Core/Log.h"
#include "Core/VezzoHelper.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IVezzoFileMgr.h"
#include "Services/IYKBaseImageUpdateMgr.h"
#include "SharedFileFixture.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Has to match the name under which the idle call marks its performance, or idleCalls stays at 0.
constexpr wchar_t kIdleCall[] = L"CYKIdleCallback<class CVezzoFileAccessTimeModify>::OnIdle";
// Beginnings of log lines only: the path and a closing text follow, so these are compared with
// starts_with.
constexpr wchar_t kQueued[] = L"[CVezzoFileAccessTimeModify]:将Vezzo文件(path=";
constexpr wchar_t kTouched[] = L"[CVezzoFileAccessTimeModify]----InternalModifyAccessTime---修改了Vezzo文件(path=";

// A time long before any test runs.
constexpr FILETIME kLongAgo{0x00000000, 0x01C00000};

// What the file manager and the loader tell of two users: one complete, one whose avatar is not yet in the cache.
constexpr DWORD kComplete = 2001;
// Larger than kComplete, which the test of the order in which users are expanded relies on.
constexpr DWORD kIncomplete = 2002;

class FileManager final : public Com::Object<IVezzoFileMgr> {
public:
    STDMETHODIMP UpdateVezzo(DWORD, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetGifFile(DWORD, BSTR*, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetGifOrDefault(DWORD, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP ShowFlashVersionOldTip(IYKMsgPack**) override { return E_NOTIMPL; }
    STDMETHODIMP CheckFlashVersion(BOOL*) override { return E_NOTIMPL; }
    // For the incomplete user only the first path is written, with S_FALSE; the second path and
    // the flag stay as the caller set them.
    STDMETHODIMP GetVezzo2XmlFiles(DWORD uin, BSTR* avatarXml, BSTR* functionXml, BOOL* complete) override
    {
        asked.push_back(uin);
        HandOutText(L"GlobalDataMisc:Vezzo\\xml1\\" + std::to_wstring(uin) + L".xml", avatarXml);
        if (uin != kComplete)
            return S_FALSE;
        HandOutText(L"GlobalDataMisc:Vezzo\\xml2\\" + std::to_wstring(uin) + L".xml", functionXml);
        *complete = TRUE;
        return S_OK;
    }
    STDMETHODIMP GetUserStyle(DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetXmlInfo(DWORD, DWORD*, DWORD*) override { return E_NOTIMPL; }

    // The users in the order in which they were asked about.
    std::vector<DWORD> asked;
};

class Loader final : public Com::Object<IVezzo2FileLoader> {
public:
    STDMETHODIMP GetFile(DWORD, BOOL, ICallback*) override { return E_NOTIMPL; }
    STDMETHODIMP GetXmlFiles(DWORD, BSTR*, BSTR*, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP ExtractCab(BSTR, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetXmlInfo(DWORD, DWORD*, DWORD*) override { return E_NOTIMPL; }
    // The flag picks the list: one function item or two avatar items, so that the order of the two
    // questions shows in the queued paths.
    STDMETHODIMP GetItemFileList(DWORD, BOOL function, std::vector<CYKStringW>* files) override
    {
        if (function) {
            files->push_back(L"GlobalDataMisc:Vezzo\\item\\9001-1.swf");
        } else {
            files->push_back(L"GlobalDataMisc:Vezzo\\item\\101-1.swf");
            files->push_back(L"GlobalDataMisc:Vezzo\\item\\102-1.swf");
        }
        return S_OK;
    }
};

class AccessTimeTest : public SharedFileTesting::SharedFileTest {
protected:
    void SetUp() override
    {
        SharedFileTest::SetUp();
        Listen();
    }

    // To this run of the host.
    void Listen()
    {
        // On an older system the refresher does nothing, so the tests run as Vista or later unless
        // one says otherwise.
        host().client.vistaOrLater = true;
        host().journal.onLog = [this](const Host::LogLine& line) {
            if (line.module == LogKey::AccessTime)
                logs.push_back(line.text);
        };
        host().journal.onPerfMark = [this](const Host::PerfMark& mark) {
            // Each call leaves more than one mark; counting the beginnings alone gives one for
            // each idle call.
            if (mark.function == kIdleCall && mark.name.ends_with(L".Begin"))
                ++idleCalls;
        };
    }

    void TearDown() override
    {
        // The refresher goes first, while the host it may have an idle call with still exists. The
        // hooks hold this fixture's address and are taken off before the host is torn down.
        refresher.reset();
        host().journal.onLog = nullptr;
        host().journal.onPerfMark = nullptr;
        SharedFileTest::TearDown();
    }

    // A file in the data folder that was last read long ago.
    std::wstring OldFile(const std::wstring& name)
    {
        const std::wstring path = L"GlobalDataMisc:Vezzo\\" + name;
        Write(path, "cached");
        // Opened after the content is written, since writing could move the times again; the right
        // to write attributes is all that SetFileTime needs.
        const Com::UniqueHandle file(::CreateFileW(host().files.Resolve(path).c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                                   nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(SetFileTime(file.get(), nullptr, &kLongAgo, nullptr));
        return path;
    }

    // Asks for the attributes without reading the content, so that the check does not itself count
    // as an access.
    bool WasTouched(const std::wstring& path)
    {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        EXPECT_TRUE(GetFileAttributesExW(host().files.Resolve(path).c_str(), GetFileExInfoStandard, &data));
        return CompareFileTime(&data.ftLastAccessTime, &kLongAgo) > 0;
    }

    // One idle pass.
    void Pass() { host().loop.Advance(Host::Timers::kIdlePaceMs); }

    size_t Count(std::wstring_view start) const
    {
        return std::ranges::count_if(logs, [&](const std::wstring& text) { return text.starts_with(start); });
    }

    // An instance of the test's own and not the plug-in's shared one; being optional, it can be
    // destroyed before the host is.
    std::optional<CVezzoFileAccessTimeModify> refresher{std::in_place};
    std::vector<std::wstring> logs;
    int idleCalls = 0;
};

// With 25 files the passes touch 10, 10 and 5. The third empties the queue and withdraws the call,
// so the fourth pass and the further second add nothing to the three idle calls.
TEST_F(AccessTimeTest, TouchesTenFilesAnIdlePassAndThenWithdrawsItsIdleCall)
{
    std::vector<std::wstring> files;
    for (int i = 0; i < 25; ++i)
        files.push_back(OldFile(L"item" + std::to_wstring(i) + L".swf"));
    for (const std::wstring& file : files)
        refresher->AddFile(file, TRUE);
    EXPECT_EQ(Count(kQueued), 25u);
    EXPECT_EQ(logs.front(), kQueued + host().files.Resolve(files.front()) + L")加入修改最后访问时间队列");

    std::vector<size_t> touched;
    for (int pass = 0; pass < 4; ++pass) {
        const size_t before = Count(kTouched);
        Pass();
        touched.push_back(Count(kTouched) - before);
    }
    host().loop.Advance(1000);

    EXPECT_THAT(touched, ElementsAre(10u, 10u, 5u, 0u));
    EXPECT_EQ(idleCalls, 3);
    EXPECT_TRUE(std::ranges::all_of(files, [&](const std::wstring& file) { return WasTouched(file); }));
}

// A path is remembered after it has been handled, so the third call for it is ignored as well. The
// comparison is by the text given: the resolved path of the same file is new, which makes two of
// each log line.
TEST_F(AccessTimeTest, HandlesEachPathAsGivenOncePerRun)
{
    const std::wstring file = OldFile(L"default_av_boy.swf");
    refresher->AddFile(file, TRUE);
    refresher->AddFile(file, TRUE);
    Pass();
    refresher->AddFile(file, TRUE);
    // The same file by another name is another path.
    refresher->AddFile(host().files.Resolve(file), TRUE);
    Pass();

    EXPECT_EQ(Count(kQueued), 2u);
    EXPECT_EQ(Count(kTouched), 2u);
}

// FALSE only queues the file. No idle call is asked for until another file arrives with TRUE, and
// that pass then takes both.
TEST_F(AccessTimeTest, AFileQueuedWithoutArmingWaitsForTheNextArmedPass)
{
    const std::wstring waiting = OldFile(L"waiting.swf");
    refresher->AddFile(waiting, FALSE);
    host().loop.Advance(1000);
    EXPECT_FALSE(WasTouched(waiting));
    EXPECT_EQ(idleCalls, 0);

    refresher->AddFile(OldFile(L"armed.swf"), TRUE);
    Pass();

    EXPECT_TRUE(WasTouched(waiting));
}

// One idle call for both paths: what fails is taken off the queue like the rest and not tried
// again.
TEST_F(AccessTimeTest, AFileThatCannotBeTouchedIsDroppedWithoutAWord)
{
    refresher->AddFile(L"GlobalDataMisc:Vezzo\\missing.swf", TRUE);
    refresher->AddFile(L"", TRUE);
    Pass();
    Pass();

    EXPECT_EQ(Count(kTouched), 0u);
    EXPECT_EQ(idleCalls, 1);
}

TEST_F(AccessTimeTest, DoesNothingBeforeVista)
{
    host().client.vistaOrLater = false;
    const std::wstring file = OldFile(L"old.swf");

    refresher->AddFile(file, TRUE);
    // The cast picks the overload for a user's number instead of the one for a path.
    refresher->AddFile(DWORD(42), TRUE);
    host().loop.Advance(1000);

    EXPECT_THAT(logs, IsEmpty());
    EXPECT_EQ(idleCalls, 0);
    EXPECT_FALSE(WasTouched(file));
}

// A run of the host may end while passes are armed; the refresher keeps nothing of it, and works on in the next run.
TEST_F(AccessTimeTest, OutlivesTheHostWhileWorkIsArmed)
{
    EXPECT_EQ(&CVezzoFileAccessTimeModify::GetInstance(), &CVezzoFileAccessTimeModify::GetInstance());
    const std::wstring first = OldFile(L"first.swf");
    refresher->AddFile(first, TRUE);

    // Ends the run in which the first file was armed. The hooks belonged to that run, so Listen is
    // called again for the new one.
    RestartPlugin();
    Listen();
    const std::wstring second = OldFile(L"second.swf");
    // Arms a pass in the new run, and the file still queued from the old one is touched with it.
    refresher->AddFile(second, TRUE);
    Pass();

    EXPECT_TRUE(WasTouched(first));
    EXPECT_TRUE(WasTouched(second));
}

class UserFilesTest : public AccessTimeTest {
protected:
    void SetUp() override
    {
        AccessTimeTest::SetUp();
        // Both fakes are in place before the default avatars' manager is started, as that starts
        // work in the plug-in.
        fileManager = Com::Make<FileManager>();
        loader = Com::Make<Loader>();
        host().core.SetService(__uuidof(IVezzoFileMgr), fileManager.Get());
        host().core.SetService(__uuidof(IVezzo2FileLoader), loader.Get());
        // The default avatars' manager hands its own files to the plug-in's refresher when it starts.
        ASSERT_TRUE(Util::Core::GetService<IYKBaseImageUpdateMgr>());
        // Drops what was logged during the start, so that Queued gives only the paths of the test
        // itself.
        logs.clear();
    }

    void TearDown() override
    {
        // The refresher and the plug-in let go of the fakes before the fixture does. The base
        // class resets the refresher once more, which does nothing by then.
        refresher.reset();
        host().core.StopPlugin();
        fileManager.Reset();
        loader.Reset();
        AccessTimeTest::TearDown();
    }

    // The paths queued so far, as they were logged.
    std::vector<std::wstring> Queued() const
    {
        std::vector<std::wstring> paths;
        for (const std::wstring& text : logs) {
            // Cuts the known beginning and end off the log line, which leaves the resolved path,
            // or an empty text for an empty path.
            if (text.starts_with(kQueued))
                paths.push_back(text.substr(std::wstring_view(kQueued).size(),
                                            text.size() - std::wstring_view(kQueued).size() -
                                                std::wstring_view(L")加入修改最后访问时间队列").size()));
        }
        return paths;
    }

    std::wstring Pure(const std::wstring& path) { return host().files.Resolve(path); }

    ComPtr<FileManager> fileManager;
    ComPtr<Loader> loader;
};

// 2002 is added first, yet 2001 is expanded first, and each pass asks about one user only. Adding
// 2001 again after its pass has no effect, so two users are logged for three calls.
TEST_F(UserFilesTest, ExpandsOneUserAPassTheSmallestNumberFirstAndEachOnce)
{
    refresher->AddFile(kIncomplete, TRUE);
    refresher->AddFile(kComplete, TRUE);
    Pass();
    EXPECT_THAT(fileManager->asked, ElementsAre(kComplete));
    Pass();
    refresher->AddFile(kComplete, TRUE);
    host().loop.Advance(1000);

    EXPECT_THAT(fileManager->asked, ElementsAre(kComplete, kIncomplete));
    EXPECT_EQ(Count(L"[CVezzoFileAccessTimeModify]将(ToviUin="), 2u);
}

TEST_F(UserFilesTest, CollectsACompleteUsersXmlAndItemsAndOtherwiseTheDefaultMovie)
{
    // The gender decides which default movie stands in for the missing avatar: here the girl's.
    host().contacts.Add(kIncomplete).gender = Gender::Female;
    refresher->AddFile(kComplete, TRUE);
    Pass();
    const std::vector<std::wstring> complete = Queued();
    refresher->AddFile(kIncomplete, TRUE);
    Pass();
    std::vector<std::wstring> incomplete = Queued();
    // Queued gives everything since the start of the test, so the complete user's paths are cut
    // off the front.
    incomplete.erase(incomplete.begin(), incomplete.begin() + static_cast<long>(complete.size()));

    // The order is fixed: both XML files, the function items, the avatar items, and last the still
    // image. The incomplete user's items are not asked for; the default movie takes their place.
    EXPECT_THAT(complete, ElementsAre(Pure(L"GlobalDataMisc:Vezzo\\xml1\\2001.xml"),
                                      Pure(L"GlobalDataMisc:Vezzo\\xml2\\2001.xml"),
                                      Pure(L"GlobalDataMisc:Vezzo\\item\\9001-1.swf"),
                                      Pure(L"GlobalDataMisc:Vezzo\\item\\101-1.swf"),
                                      Pure(L"GlobalDataMisc:Vezzo\\item\\102-1.swf"),
                                      Pure(VezzoHelper::GetStillImagePath(kComplete).Text())));
    // The function XML path that is not given is queued once, as an empty path.
    EXPECT_THAT(incomplete, ElementsAre(Pure(L"GlobalDataMisc:Vezzo\\xml1\\2002.xml"), L"",
                                        Pure(L"Vezzomisc:default_av_girl_friend.swf"),
                                        Pure(VezzoHelper::GetStillImagePath(kIncomplete).Text())));
}

// The user counts as handled although nothing could be collected for him: his list is read once,
// adding him again does not queue him, and the idle call is withdrawn after one pass.
TEST_F(UserFilesTest, WithoutTheFileManagerAUserIsExpandedIntoNothing)
{
    host().core.SetService(__uuidof(IVezzoFileMgr), nullptr);
    refresher->AddFile(kComplete, TRUE);
    Pass();
    Pass();
    refresher->AddFile(kComplete, TRUE);

    EXPECT_EQ(Count(L"[CVezzoFileAccessTimeModify]----CheckUinMap---读取(ToviUin=2001)的素材列表"), 1u);
    EXPECT_THAT(Queued(), IsEmpty());
    EXPECT_EQ(idleCalls, 1);
}

} // namespace
