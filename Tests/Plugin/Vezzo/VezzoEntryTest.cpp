/*
 * Runs CVezzoEntry against a fake core and checks what its start and shutdown make visible from
 * outside. OnStartup announces the plug-in's name to the startup listeners and, when logged in,
 * starts the work of three managers in a fixed order, with a log line for each. It also makes the
 * core available to the free functions of Util::Core, which is process-wide state that OnShutdown
 * or the entry's destruction clears again. The later tests call those functions without an entry,
 * and the last one starts the installed plug-in in a real host.
 */
#include "VezzoEntry.h"

#include "Support/InstalledPlugin.h"

#include "FakeCore.h"
#include "Include/IContactImageMgr.h"
#include "Sdk/Report.h"
#include "Services/IMiscTSFetcher.h"
#include "Services/IVezzo2TSMgr.h"
#include "Services/IVezzoMsgChannelMgr.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The three managers whose work the entry starts, as one object that notes each start.
class Managers final : public Com::Object<IMiscTSFetcher, IVezzo2TSMgr, IVezzoMsgChannelMgr> {
public:
    // Method names in the order of the calls. The tests compare the whole list, so an extra,
    // missing or swapped call fails them.
    std::vector<std::wstring> calls;

    STDMETHODIMP Start() override { return Note(L"Start"); }
    STDMETHODIMP BulkFetchAtLogin() override { return Note(L"BulkFetchAtLogin"); }
    STDMETHODIMP Fetch(std::vector<DWORD>) override { return Note(L"Fetch"); }
    STDMETHODIMP FetchSingle(DWORD, ICallback*) override { return Note(L"FetchSingle"); }
    STDMETHODIMP QueryTimeStamp(DWORD, VezzoTimeStamp*, BOOL*) override { return Note(L"QueryTimeStamp"); }
    STDMETHODIMP UpdateMsgChannelInfo() override { return Note(L"UpdateMsgChannelInfo"); }
    STDMETHODIMP HasNewInfo(DWORD, BOOL*) override { return Note(L"HasNewInfo"); }
    STDMETHODIMP GetMsgChannelInfo(DWORD, IYKData**) override { return Note(L"GetMsgChannelInfo"); }

private:
    // Each method of the three interfaces ends here and fails. The entry must still go on to the
    // next manager and answer S_OK itself.
    HRESULT Note(const wchar_t* call)
    {
        calls.push_back(call);
        // The entry ignores what the managers answer.
        return E_FAIL;
    }
};

// Notes each announced name and then fails, so that a listener's error must not keep the
// announcement from the next listener.
class StartupListener final : public Com::Object<IPluginEventExt> {
public:
    std::vector<std::wstring> names;

    STDMETHODIMP OnPluginStartup(BSTR name) override
    {
        names.push_back(TextOf(name));
        return E_FAIL;
    }
};

class EntryTest : public FakeCoreTest {
protected:
    void SetUp() override
    {
        FakeCoreTest::SetUp();
        entry = Com::Make<CVezzoEntry>();
        managers = Com::Make<Managers>();
        listener = Com::Make<StartupListener>();
        // One object stands behind all three service ids. That puts the calls to different
        // managers into one list, where their order can be checked.
        for (const IID& iid : {__uuidof(IMiscTSFetcher), __uuidof(IVezzo2TSMgr), __uuidof(IVezzoMsgChannelMgr)})
            core->services[iid] = Com::Query<IUnknown>(managers.Get());
        // The same listener is registered twice, so one announcement shows up as two equal names.
        for (int i = 0; i < 2; ++i)
            core->Point<IPluginEventExt>().items.push_back(Com::Query<IUnknown>(listener.Get()));
    }

    // Checks the level, module and function that all the entry's log lines share, and returns the
    // texts alone. Every test that calls it therefore checks these as well.
    std::vector<std::wstring> LogTexts() const
    {
        std::vector<std::wstring> texts;
        for (const Host::LogLine& line : logs) {
            EXPECT_EQ(line.level, 3);
            EXPECT_EQ(line.module, L"Vezzo");
            EXPECT_EQ(line.function, L"CVezzoEntry::OnStartup");
            texts.push_back(line.text);
        }
        return texts;
    }

    // The entry goes first, because its destruction changes the shared core access; the base
    // fixture is torn down only when nothing here holds an object any more.
    void TearDown() override
    {
        entry.Reset();
        managers.Reset();
        listener.Reset();
        FakeCoreTest::TearDown();
    }

    ComPtr<CVezzoEntry> entry;
    ComPtr<Managers> managers;
    ComPtr<StartupListener> listener;
};

TEST_F(EntryTest, AnnouncesTheStartAndStartsTheFetchesInOrderOnceLoggedIn)
{
    EXPECT_EQ(entry->OnStartup(core.Get(), TRUE), S_OK);

    EXPECT_THAT(listener->names, ElementsAre(L"Vezzo", L"Vezzo"));
    EXPECT_THAT(managers->calls, ElementsAre(L"Start", L"BulkFetchAtLogin", L"UpdateMsgChannelInfo"));
    EXPECT_THAT(LogTexts(), ElementsAre(L"Begin to fetch miscTS", L"Begin to bulk fetch vezzo2TS",
                                        L"Begin to UpdateMsgChannelInfo"));
    // The mark carries the text of the call expression itself, not the value of the name. One
    // Begin and End pair encloses both listeners.
    const std::wstring scope = L"*.ExtPt-CallExten<OnPluginStartup(strPluginName.GetBSTR())>";
    EXPECT_THAT(MarkNames(), ElementsAre(scope + L".Begin", scope + L".End"));
    EXPECT_EQ(marks.front().function, L"CVezzoEntry::OnStartup");
    EXPECT_EQ(marks.front().level, 2);
}

TEST_F(EntryTest, LooksUpNoServiceBeforeTheLogIn)
{
    EXPECT_EQ(entry->OnStartup(core.Get(), FALSE), S_OK);

    EXPECT_THAT(listener->names, ElementsAre(L"Vezzo", L"Vezzo"));
    // A service merely looked up would already show here, even if no method of it were called.
    EXPECT_THAT(core->asked, IsEmpty());
    EXPECT_THAT(logs, IsEmpty());
}

TEST_F(EntryTest, WithoutPluginInformationAnnouncesNothingButStillStartsTheFetches)
{
    // Without any information the listeners are not called at all. That differs from information
    // that lacks a name, where they are called with an empty one.
    core->hasInfo = false;

    EXPECT_EQ(entry->OnStartup(core.Get(), TRUE), S_OK);

    EXPECT_THAT(listener->names, IsEmpty());
    EXPECT_THAT(marks, IsEmpty());
    EXPECT_THAT(managers->calls, ElementsAre(L"Start", L"BulkFetchAtLogin", L"UpdateMsgChannelInfo"));
}

TEST_F(EntryTest, AnnouncesAnEmptyNameWhenTheInformationHasNone)
{
    core->infoName.reset();

    entry->OnStartup(core.Get(), FALSE);

    EXPECT_THAT(listener->names, ElementsAre(L"", L""));
}

TEST_F(EntryTest, WithoutCoreOnlyLogs)
{
    EXPECT_EQ(entry->OnStartup(nullptr, TRUE), S_OK);

    // The log lines appear although no manager can be reached, so a line in the log does not prove
    // that the fetch was started.
    EXPECT_THAT(LogTexts(), ElementsAre(L"Begin to fetch miscTS", L"Begin to bulk fetch vezzo2TS",
                                        L"Begin to UpdateMsgChannelInfo"));
    EXPECT_THAT(managers->calls, IsEmpty());
    EXPECT_THAT(listener->names, IsEmpty());
}

TEST_F(EntryTest, SkipsTheManagersThatAreMissing)
{
    core->services.erase(__uuidof(IVezzo2TSMgr));

    entry->OnStartup(core.Get(), TRUE);

    EXPECT_THAT(managers->calls, ElementsAre(L"Start", L"UpdateMsgChannelInfo"));
    // Two managers were called but three lines logged: the missing manager's line is written all
    // the same.
    EXPECT_EQ(logs.size(), 3u);
}

TEST_F(EntryTest, AfterShutdownEveryLookUpFailsAndLeavesTheOutAlone)
{
    entry->OnStartup(core.Get(), FALSE);
    // Shows that the name was there before the shutdown; otherwise the empty name below would
    // prove nothing.
    ASSERT_EQ(Util::Core::GetPluginName(), L"Vezzo");

    EXPECT_EQ(entry->OnShutdown(), S_OK);

    // An arbitrary value that is compared and never dereferenced. It shows that a failed look-up
    // does not even write null to the out pointer.
    auto* const preset = reinterpret_cast<void*>(0x1234);
    void* out = preset;
    EXPECT_FALSE(Util::Core::GetService(__uuidof(IMiscTSFetcher), &out));
    EXPECT_EQ(out, preset);
    EXPECT_EQ(Util::Core::GetPluginName(), L"");
    // The key is still built, with nothing between the prefix and the backslash.
    EXPECT_EQ(GetGlobalDataMiscDir(), L"GlobalDataMisc:\\");
    EXPECT_FALSE(Util::Core::Advise(__uuidof(IPluginEventExt), GUID_NULL, nullptr, listener.Get()));
}

TEST_F(EntryTest, DestroyingTheEntryLetsGoOfTheCore)
{
    entry->OnStartup(core.Get(), FALSE);

    // OnShutdown is not called here, so the destruction alone has to clear the shared core.
    entry.Reset();

    EXPECT_EQ(Util::Core::GetPluginName(), L"");
}

// Host access with a core that names the plug-in.
using HostAccessTest = FakeCoreTest;

TEST_F(HostAccessTest, BuildsTheFolderKeysAndStringKeysFromThePluginName)
{
    Util::Core::SetCore(core.Get());
    core->pluginName = L"Vezzo";

    // Folder keys put the name after the prefix and close with a backslash, string keys put it in
    // front, and the root key does not contain it.
    const std::pair<CYKStringW, const wchar_t*> keys[] = {
        {GetGlobalDataMiscDir(), L"GlobalDataMisc:Vezzo\\"},
        {GetGlobalSysTempDir(), L"GlobalSysTemp:Vezzo\\"},
        {GetUserSysWinTempDir(), L"UserSysWinTemp:Vezzo\\"},
        {GetPluginMiscKey(), L"Vezzomisc:"},
        {GetPluginResKey(), L"Vezzores:"},
        {GetPluginLocaleKey(), L"Vezzolocale:"},
        {GetPluginXtmlKey(), L"Vezzoxtml:"},
        {GetOSRootKey(), L"OSRoot:"},
    };
    for (const auto& [key, expected] : keys)
        EXPECT_EQ(key, expected);
}

TEST_F(HostAccessTest, AsksTheContactImageServiceWhetherAUserRunsTheSecondClient)
{
    class Images final : public Com::Object<IContactImageMgr> {
    public:
        STDMETHODIMP GetDisplayImageType(DWORD, BYTE*) override { return E_NOTIMPL; }
        STDMETHODIMP IsPelmoUser(DWORD uin, BOOL* pelmoUser) override
        {
            // For other users the call fails and leaves the out value unset, so CheckPelmoUser(8)
            // has to answer false from the failure.
            if (uin != 7)
                return E_FAIL;
            *pelmoUser = TRUE;
            return S_OK;
        }
        STDMETHODIMP SetSelfContactImage(BYTE, IYKData*) override { return E_NOTIMPL; }
        STDMETHODIMP UpdateContactImage(DWORD, BOOL) override { return E_NOTIMPL; }
        STDMETHODIMP GetContactData(DWORD, IYKData**) override { return E_NOTIMPL; }
        STDMETHODIMP SetImageType(DWORD, BYTE) override { return E_NOTIMPL; }
        STDMETHODIMP Commit() override { return E_NOTIMPL; }
    };
    Util::Core::SetCore(core.Get());
    // With no such service registered yet, the answer is false even for user 7.
    EXPECT_FALSE(CheckPelmoUser(7));

    core->SetService<IContactImageMgr>(Com::Make<Images>().Get());

    EXPECT_TRUE(CheckPelmoUser(7));
    EXPECT_FALSE(CheckPelmoUser(8));
}

TEST_F(HostAccessTest, TheRegulatedTimeFallsBackOnTheLocalClock)
{
    // The server time is wider than 32 bits. Only the low 32 are kept, so 0x123456789 becomes
    // 0x23456789.
    host().loop.SetServerTime(0x1'2345'6789);
    EXPECT_EQ(GetRegulatedTime32(), 0x2345'6789u);

    host().loop.SetServerTime(std::nullopt);
    // The clock is read twice and may tick in between, hence the tolerance of two seconds. The
    // cast to DWORD cuts the expected value in the same way.
    EXPECT_NEAR(GetRegulatedTime32(), static_cast<double>(static_cast<DWORD>(_time64(nullptr))), 2);
}

using PluginStartTest = HostTest;

TEST_F(PluginStartTest, StartsFromItsManifestUnderItsName)
{
    const auto listener = Com::Make<StartupListener>();
    host().core.Advise(__uuidof(IPluginEventExt), listener.Get());

    ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);

    EXPECT_THAT(listener->names, ElementsAre(L"Vezzo"));
    EXPECT_EQ(Util::Core::GetPluginName(), L"Vezzo");
    // Nothing in this test registers a codec, so the one found comes from starting the plug-in.
    EXPECT_EQ(host().core.Extensions(__uuidof(IYKDataReportCodecExt)).size(), 1u);
    host().core.StopPlugin();
    EXPECT_EQ(Util::Core::GetPluginName(), L"");
}

} // namespace
