/*
 * Checks the contact card tabs that the plug-in adds, mostly along the path a host takes: find the
 * extension at a card's point, ask it for the tab's caption, then for the page to place in the tab
 * area. The card is a small record whose dwUin decides between the user's own page and a friend's.
 * Two tests go below that path: one drives the page control directly, the other takes the
 * extension manager itself through init and un-init. Addresses are compared after the host's loop
 * has been pumped, and the log lines gathered on the way are searched for the signature.
 */
#include "Avatar/VezzoExtMgr.h"
#include "Core/GFUtil.h"
#include "Host/Services/Client.h"
#include "Sdk/Contacts.h"
#include "Sdk/Files.h"
#include "Sdk/Slots.h"
#include "Services/IVezzoContactTabCtrl.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace {

// The plug-in started by the host from its installed manifest, and a card's tab area in a frame.
class VezzoExtMgrTest : public HostTest {
protected:
    static constexpr DWORD kFriend = 20001;

    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        host().contacts.Add(kFriend);
        // The callback captures this fixture, so it must be cleared before the fixture goes away;
        // TearDown does that first.
        host().journal.onLog = [this](const Host::LogLine& line) { logged.push_back(line); };
        frame = Util::GF::CreateObject<IGFFrame>();
        frame->SetBounds({200, 100, 580, 520});
        frame->Create(nullptr);
        tabArea = Util::GF::CreateObject<IGFElement>();
        tabArea->SetSize({360, 360});
        tabArea->Create(frame.Get());
    }

    void TearDown() override
    {
        host().journal.onLog = nullptr;
        if (frame)
            frame->Destroy();
        // The references go before the drain, so that releases they put off are carried out there,
        // and both come before the plug-in stops, so that no element of this fixture outlives it.
        tabArea.Reset();
        frame.Reset();
        DrainDelayedRelease();
        host().core.StopPlugin();
        HostTest::TearDown();
    }

    // The plug-in's extension at that point, as the host finds it.
    template <class I>
    ComPtr<I> Extension(REFGUID point)
    {
        for (const auto& extension : host().core.Extensions(point)) {
            if (const auto found = Com::Query<I>(extension->object))
                return found;
        }
        return nullptr;
    }

    // A card record holding nothing but its owner, which is all that the tabs need to pick a
    // caption or a page.
    static ComPtr<IYKData> Card(DWORD uin) { return Util::Data::CreateYKData({{L"dwUin", uin}}); }

    // The page's browser, and the address that it shows.
    static std::wstring PageAddress(IGFElement* page)
    {
        // A browser that is still hidden counts as no page, so an address that was set but is not
        // on show gives (none), just as a null page does.
        const auto browser = page ? Util::GF::GetChildElement<IGFBrowser>(page, L"VezzoContractCtrlIE") : nullptr;
        return browser && !browser->GetProperties().hidden ? std::wstring(browser->GetAddress()) : L"(none)";
    }

    std::vector<Host::LogLine> logged;
    ComPtr<IGFFrame> frame;
    ComPtr<IGFElement> tabArea;
};

TEST_F(VezzoExtMgrTest, EachFormOfTheCardGetsItsTabCaption)
{
    // The second friend, 20002, carries the Registered flag and 20001 does not, so the new card
    // can be tried on a friend both ways.
    host().contacts.Add(kFriend + 1).flags = ContactFlag::Registered;
    // The old card takes any known owner, whatever the flags. The new card also wants the owner
    // registered and answers E_INVALIDARG otherwise. A missing owner is E_FAIL on both, even in
    // the last row, where the user's own flag is set and so cannot be the cause.
    const struct {
        const char* name;
        GUID point;
        std::optional<DWORD> owner;
        bool selfRegistered;
        HRESULT result;
        bool withReport;
    } cases[] = {
        {"old card of a friend", ContactInfoTabExtension, kFriend, false, S_OK, true},
        {"old card, own", ContactInfoTabExtension, kSlotSelfUin, false, S_OK, true},
        {"old card without its owner", ContactInfoTabExtension, std::nullopt, false, E_FAIL, false},
        {"new card of a friend without the flag", NewContactInfoTabExtension, kFriend, false, E_INVALIDARG, false},
        {"new card of a friend with the flag", NewContactInfoTabExtension, kFriend + 1, false, S_OK, false},
        {"new card, own, without the flag", NewContactInfoTabExtension, kSlotSelfUin, false, E_INVALIDARG, false},
        {"new card, own, with the flag", NewContactInfoTabExtension, kSlotSelfUin, true, S_OK, false},
        {"new card without its owner", NewContactInfoTabExtension, std::nullopt, true, E_FAIL, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set anew for each row, since the contact is shared and a flag left by one row would
        // change the result of the next.
        host().contacts.Self().flags = c.selfRegistered ? ContactFlag::Registered : 0;
        const auto tab = Extension<IGFElementExt>(c.point);
        ASSERT_TRUE(tab);
        // Without an owner the record is still not empty: it holds the number under uin, a key
        // that the tab must not take for dwUin.
        const ComPtr<IYKData> card = c.owner ? Card(*c.owner) : Util::Data::CreateYKData({{L"uin", kFriend}});
        ComPtr<IYKData> properties;
        EXPECT_EQ(tab->GetProperties(GUID_NULL, L"default", card.Get(), &properties), c.result);
        // A refusal must also leave the out pointer empty, not half filled.
        if (FAILED(c.result)) {
            EXPECT_FALSE(properties);
            continue;
        }
        ASSERT_TRUE(properties);
        EXPECT_EQ(Bag::GetString(properties, L"text"), L"Vezzo");
        EXPECT_EQ(Bag::GetString(properties, L"texture"), L"Vezzores:RichInfoTab.png");
        EXPECT_EQ(Bag::GetString(properties, L"reportId"),
                  c.withReport ? L"AF26B092-CE6E-486E-A7F6-1D030421B716" : L"");
        // The same extension that has just succeeded still refuses a null card, so nothing is
        // remembered from the call before.
        ComPtr<IYKData> none;
        EXPECT_EQ(tab->GetProperties(GUID_NULL, L"default", nullptr, &none), E_FAIL);
    }
}

// Compares whole addresses, so parameter order counts too. The user's number, 10001, and the
// signature are in all four; cuin=20001 appears just on the friend's pages, because an own card
// has no second contact to name.
TEST_F(VezzoExtMgrTest, OpeningTheTabShowsTheSignedPageOfThatCard)
{
    const CYKStringW signature = Util::Misc::Get32ByteValueAddedSign();
    ASSERT_FALSE(signature.empty());
    const struct {
        const char* name;
        GUID point;
        DWORD owner;
        std::wstring page;
        LPCWSTR function;
    } cases[] = {
        {"old card of a friend", ContactInfoTabExtension, kFriend,
         L"https://www.vezzo.invalid/card/friend?uin=10001&key=" + signature + L"&cuin=20001&adtag=ContactInfo",
         L"CVezzoExtMgr::GetContactInfoTabControl"},
        {"old card, own", ContactInfoTabExtension, kSlotSelfUin,
         L"https://www.vezzo.invalid/card/own?uin=10001&key=" + signature + L"&adtag=ContactInfo",
         L"CVezzoExtMgr::GetContactInfoTabControl"},
        {"new card of a friend", NewContactInfoTabExtension, kFriend,
         L"https://www.vezzo.invalid/newcard/friend?uin=10001&key=" + signature + L"&cuin=20001&adtag=ContactInfo",
         L"CVezzoExtMgr::GetNewContactInfoTabControl"},
        {"new card, own", NewContactInfoTabExtension, kSlotSelfUin,
         L"https://www.vezzo.invalid/newcard/own?uin=10001&key=" + signature + L"&adtag=ContactInfo",
         L"CVezzoExtMgr::GetNewContactInfoTabControl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, so that the record found below belongs to this page and its
        // function name can be compared.
        logged.clear();
        const auto tab = Extension<IGFElementExt>(c.point);
        ComPtr<IGFElement> page;
        ASSERT_EQ(tab->GetControl(Card(c.owner).Get(), tabArea.Get(), &page), S_OK);
        ASSERT_TRUE(page);
        EXPECT_TRUE(Com::Query<IVezzoContactTabCtrl>(page));
        EXPECT_EQ(page->GetParent(), tabArea);
        // The page is handed back before its load is done; the loop has to run before the browser
        // is on show with its address.
        host().loop.Pump();
        EXPECT_EQ(PageAddress(page.Get()), c.page);

        // The address is logged, without the signature that the page needs.
        const auto record = std::ranges::find(logged, std::wstring(L"VezzoUrl"), &Host::LogLine::module);
        ASSERT_NE(record, logged.end());
        EXPECT_EQ(record->function, c.function);
        EXPECT_THAT(record->text, HasSubstr(L"adtag=ContactInfo"));
        // Searches each gathered line, not just the VezzoUrl record, as the signature must not
        // reach the log through another module either.
        for (const Host::LogLine& line : logged)
            EXPECT_THAT(line.text, Not(HasSubstr(std::wstring(signature)))) << line.function;
        // The tab area is shared by the rows, so this page has to leave before the next one is
        // built in it.
        page->Destroy();
    }
}

TEST_F(VezzoExtMgrTest, ATabThatCannotBeBuiltLeavesNoPage)
{
    const auto tab = Extension<IGFElementExt>(ContactInfoTabExtension);
    ComPtr<IGFElement> page;
    EXPECT_EQ(tab->GetControl(nullptr, tabArea.Get(), &page), E_FAIL);
    // An empty record fails like a null one: there is a card, but no owner to choose a page for.
    EXPECT_EQ(tab->GetControl(Util::Data::CreateYKData().Get(), tabArea.Get(), &page), E_FAIL);
    // Made, shown and let go again: the host gave no place for it.
    EXPECT_EQ(tab->GetControl(Card(kFriend).Get(), tabArea.Get(), nullptr), E_FAIL);
    // Runs whatever the failed calls may have queued, so that a late step would still show up in
    // the check below.
    host().loop.Pump();
    EXPECT_FALSE(page);

    // A layout without the browser: no page.
    const std::wstring layouts = dataFolder() + L"layouts";
    CreateDirectoryW(layouts.c_str(), nullptr);
    // Points the plug-in's layout root at a folder of this test, so the next page is built from
    // the file written below.
    host().files.SetRoot(L"Vezzoxtml", layouts);
    // The outer element is there, but its child VezzoContractCtrlIE is missing, so building gets
    // as far as looking for the browser and must then give up the whole page.
    const std::string layout = R"(<Layouts><Element name="VezzoContractCtrl" align="fill"/></Layouts>)";
    Util::FS::WriteWholeFile(L"Vezzoxtml:ContactInfoPanel.xml",
                             std::span(reinterpret_cast<const BYTE*>(layout.data()), layout.size()));
    EXPECT_EQ(tab->GetControl(Card(kFriend).Get(), tabArea.Get(), &page), E_FAIL);
    EXPECT_FALSE(page);
}

TEST_F(VezzoExtMgrTest, TheSamePageLoadsOnceAndAPageThatFailedIsTriedAgain)
{
    // Made straight from the host, without an extension or a card, so that the test alone decides
    // which addresses the page is given.
    const auto page = Com::Query<IVezzoContactTabCtrl>(host().core.Create(__uuidof(IVezzoContactTabCtrl)));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->Navigate(CYKBSTR(L"https://www.vezzo.invalid/a")), E_FAIL) << "before Create";
    ASSERT_EQ(page->Create(tabArea.Get()), S_OK);
    const auto browser = Util::GF::GetChildElement<IGFBrowser>(page.Get(), L"VezzoContractCtrlIE");
    ASSERT_TRUE(browser);
    std::vector<std::wstring> loads;
    class Sink final : public Com::Object<IYKWebBrowserEvents> {
    public:
        // Keeps a reference to the test's own list, which is declared before the sink and so
        // outlives it within the test.
        explicit Sink(std::vector<std::wstring>& loads) : m_loads(loads) {}
        STDMETHODIMP BeforeNavigate2(LPCWSTR url, VARIANT_BOOL*) override
        {
            // Leaves the cancel argument alone, so the sink counts loads without stopping them.
            m_loads.push_back(url);
            return S_OK;
        }
        STDMETHODIMP NavigateComplete2(LPCWSTR) override { return S_OK; }

    private:
        std::vector<std::wstring>& m_loads;
    };
    browser->Advise(Com::Make<Sink>(loads).Get());

    EXPECT_EQ(page->Navigate(nullptr), E_FAIL);
    EXPECT_EQ(page->Navigate(CYKBSTR(L"https://www.vezzo.invalid/a")), S_OK);
    host().loop.Pump();
    // The same address again succeeds without a second load: the list below still holds one entry
    // after two calls.
    EXPECT_EQ(page->Navigate(CYKBSTR(L"https://www.vezzo.invalid/a")), S_OK);
    host().loop.Pump();
    EXPECT_THAT(loads, ElementsAre(L"https://www.vezzo.invalid/a"));
    EXPECT_FALSE(browser->GetProperties().hidden);

    // The browser refuses what is not a web page; asked again, the page tries again rather than claim it.
    EXPECT_EQ(page->Navigate(CYKBSTR(L"file:///C:/boot.ini")), E_FAIL);
    EXPECT_EQ(page->Navigate(CYKBSTR(L"file:///C:/boot.ini")), E_FAIL);

    EXPECT_EQ(page->Navigate(CYKBSTR(L"https://www.vezzo.invalid/b")), S_OK);
    host().loop.Pump();
    // The refused address is absent from the list, so it never got as far as a load, and it does
    // not keep the page from going on to a new address.
    EXPECT_THAT(loads, ElementsAre(L"https://www.vezzo.invalid/a", L"https://www.vezzo.invalid/b"));
    page->Destroy();
}

TEST_F(VezzoExtMgrTest, TheExtensionsAnswerByPointAndGoQuietAfterUnInit)
{
    // Made directly instead of taken from the running plug-in, so that OnInit and OnUnInit can be
    // called here at chosen moments.
    const ComPtr<IPluginComponentExt> component = Com::Make<CVezzoExtMgr>();
    const struct {
        GUID point;
        bool handedOut;
    } cases[] = {{ContactInfoTabExtension, true},
                 {NewContactInfoTabExtension, true},
                 {__uuidof(IYKClearTempFileEvent), true},
                 {ExtPtContactCardPanel, false}};
    for (const auto& c : cases) {
        // Starts out non-null, so that the null expected for ExtPtContactCardPanel is not merely
        // the pointer's first value. An unknown point is still S_OK; the empty pointer is the
        // answer.
        ComPtr<IUnknown> extension = Com::Make<Com::Object<IUnknown>>();
        EXPECT_EQ(component->GetExtension(c.point, 0, 0, &extension), S_OK);
        EXPECT_EQ(extension != nullptr, c.handedOut) << Com::ToString(c.point);
    }
    EXPECT_EQ(component->GetExtension(ContactInfoTabExtension, 0, 0, nullptr), E_INVALIDARG);

    // The data folder is handed to the host's collection of temporary files.
    EXPECT_THAT(host().client.CollectTempPaths(), ElementsAre(dataFolder() + L"Global\\Misc\\Vezzo\\"));

    ComPtr<IUnknown> extension;
    // Taken before init and kept past un-init, as a host may hold an extension longer than the
    // component is active.
    component->GetExtension(ContactInfoTabExtension, 0, 0, &extension);
    const auto tab = Com::Query<IGFElementExt>(extension);
    ASSERT_EQ(component->OnInit(), S_OK);
    ASSERT_EQ(component->OnUnInit(), S_OK);
    ComPtr<IYKData> properties;
    ComPtr<IGFElement> page;
    // After un-init the calls still report success but hand out nothing, so a caller has to look
    // at the pointer and not only at the result.
    EXPECT_EQ(tab->GetProperties(GUID_NULL, L"default", Card(kFriend).Get(), &properties), S_OK);
    EXPECT_EQ(tab->GetControl(Card(kFriend).Get(), tabArea.Get(), &page), S_OK);
    EXPECT_FALSE(properties);
    EXPECT_FALSE(page);
    // Nothing was built and then left behind in the tab area either.
    EXPECT_TRUE(tabArea->GetChildren().empty());
}

} // namespace
