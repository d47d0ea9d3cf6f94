/*
 * Exercises the right-button menu of the avatar control: which items it shows, how they are
 * worded, and what a choice sets off. A test places a control for the user or a friend, opens the
 * menu by a right click, and picks an item either as a user would or by raising the menu's command
 * event itself. The outcome is read from lists that the simulated host fills: reports, opened
 * addresses and requests to the movie. Reading a list empties it, so tests read once beforehand to
 * discard what placing or building has added.
 */
#include "Plugin/Vezzo/Avatar/WrapperToolbarFixture.h"

#include "Host/Ui/Frame.h"
#include "Host/Ui/Ui.h"

using namespace WrapperTesting;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class AvatarMenuTest : public AvatarToolbarTest {
protected:
    // Gives the menu that is open now, or null; despite its name it opens nothing, and the tests
    // use the null to see that a menu has closed.
    ComPtr<IGFElement> OpenMenu()
    {
        Host::Frame* menu = host().ui.OpenMenu();
        return menu ? ComPtr<IGFElement>(menu->Outer()) : nullptr;
    }

    // Opens the menu over the avatar, and gives the item of that name in it.
    ComPtr<IGFMenuItem> Item(CVezzoUIWrapper* wrapper, LPCWSTR name)
    {
        automation->RightClick(wrapper);
        // The menu stays open, so the caller either chooses from it or closes it, as Look does.
        return Util::GF::GetChildElement<IGFMenuItem>(OpenMenu().Get(), name);
    }

    // The item's text and whether it can be chosen, in a menu that then closes.
    std::pair<std::wstring, bool> Look(CVezzoUIWrapper* wrapper, LPCWSTR name)
    {
        const ComPtr<IGFMenuItem> item = Item(wrapper, name);
        EXPECT_TRUE(item) << name;
        // A missing item has already failed the expectation above; empty text and false keep the
        // test running instead of reading through null.
        std::pair<std::wstring, bool> look =
            item ? std::pair(item->GetText(), item->IsEnabled()) : std::pair(L"", false);
        if (const ComPtr<IGFElement> menu = OpenMenu())
            menu->Destroy();
        host().loop.Pump();
        return look;
    }

    static std::wstring Text(LPCWSTR key) { return TextOf(LoadPluginString(key)); }

    // What the menu raises when an item is chosen, also one that it does not hold or that is switched off.
    void Choose(CVezzoUIWrapper* wrapper, const std::wstring& item)
    {
        automation->RightClick(wrapper);
        const ComPtr<IGFElement> menu = OpenMenu();
        ASSERT_TRUE(menu);
        // Raised on the menu directly, past the item itself, so that the handler has to judge
        // names which no click could deliver.
        Com::Query<IGFEventSource>(menu)->RaiseEvent(GFEvent::MenuCommand,
                                                     Util::Data::CreateYKData({{L"name", CYKStringW(item)}}).Get());
        menu->Destroy();
        host().loop.Pump();
    }

    std::vector<std::wstring> TakeOpened()
    {
        std::vector<std::wstring> urls;
        // Swaps in an empty list, so each call gives just what was opened since the last one, in
        // order.
        for (const Host::OpenedUrl& opened : std::exchange(host().urls.opened, {})) {
            EXPECT_EQ(opened.level, UrlModifyLevel::None);
            EXPECT_EQ(opened.tag, L"vezzo");
            urls.push_back(opened.url);
        }
        return urls;
    }

    // Builds the expected address from the plug-in's own string, with the usual signing values and
    // CUIN set to the contact whose avatar is shown.
    std::wstring Signed(LPCWSTR key, DWORD shown) const
    {
        CFmtString format = Util::URL::GetSignFmt();
        format.PropertyDWord(L"CUIN", shown);
        return format.DoFormat(TextOf(LoadPluginString(key)));
    }
};

} // namespace

TEST_F(AvatarMenuTest, OpensNothingUnlessTheCreatorAllowsIt)
{
    CVezzoUIWrapper* wrapper = Place({.rightButtonMenu = FALSE});
    automation->RightClick(wrapper);
    EXPECT_FALSE(OpenMenu());
}

TEST_F(AvatarMenuTest, OpensTheServicesPagesAndReportsByWhoseAvatarItIs)
{
    struct Case {
        DWORD uin;
        LPCWSTR item;
        int report;
        LPCWSTR url;
    };
    // The address depends on the item alone, apart from the number put into it, while the report
    // also depends on the owner: RMenu_GotoMarket opens the same string for both, but reports 17
    // for the user and 22 for a friend.
    const Case cases[] = {
        {kSelf, L"RMenu_GotoMarket", 17, L"IDS_VEZZO_GOT0_MARKET"},
        {kFriend, L"RMenu_GotoMarket", 22, L"IDS_VEZZO_GOT0_MARKET"},
        {kSelf, L"RMenu_Photo", 24, L"IDS_VEZZO_PHOTO"},
        {kFriend, L"RMenu_ViewVezzoInfo", 23, L"IDS_VEZZO_VIEW_VEZZO_INFO"},
        {kSelf, L"RMenu_GotoHouse", 19, L"IDS_VEZZO_HOUSE"},
        {kFriend, L"RMenu_GotoHouse", 26, L"IDS_VEZZO_HOUSE"},
        {kSelf, L"RMenu_ViewMyVezzoInfo", 21, L"IDS_VEZZO_VEZZO_DATA"},
        {kFriend, L"RMenu_ViewMyVezzoInfo", 28, L"IDS_VEZZO_VEZZO_DATA"},
        {kFriend, L"RMenu_ViewRavellePri", 52, L"IDS_VEZZO_RavellePriv"},
    };
    for (const Case& test : cases) {
        CVezzoUIWrapper* wrapper = Place({.uin = test.uin});
        // Drops what placing the control reported, so that exactly one click is left to compare.
        TakeReports();
        ASSERT_TRUE(Item(wrapper, test.item)) << test.item;
        EXPECT_TRUE(automation->ChooseMenuItem(test.item));
        EXPECT_FALSE(OpenMenu());
        EXPECT_THAT(TakeReports(), ElementsAre(Click(test.report))) << test.item;
        EXPECT_THAT(TakeOpened(), ElementsAre(Signed(test.url, test.uin))) << test.item;
        Remove(wrapper);
    }
}

TEST_F(AvatarMenuTest, NamesThePrivilegesByWhetherTheUserHasThem)
{
    host().contacts.Add(kFriend).vasFlags = {VasFlag::Vip};
    CVezzoUIWrapper* own = Place({});
    EXPECT_EQ(Look(own, L"RMenu_ViewRavellePri").first, Text(L"IDS_Learn_RavellePrivil"));
    // Changed while the control exists: the next menu has the new wording, so the privilege is
    // looked up when the menu opens and not kept from creation.
    host().contacts.Self().vasFlags = {VasFlag::Vip};
    EXPECT_EQ(Item(own, L"RMenu_ViewRavellePri")->GetText(), Text(L"IDS_View_RavellePrivil"));
    TakeReports();
    automation->ChooseMenuItem(L"RMenu_ViewRavellePri");
    EXPECT_THAT(TakeReports(), ElementsAre(Click(51)));

    // A friend's menu keeps its own text, and reports by the friend's privileges.
    CVezzoUIWrapper* other = Place({.uin = kFriend, .position = {170, 20}});
    EXPECT_EQ(Item(other, L"RMenu_ViewRavellePri")->GetText(), Text(L"IDS_VEZZO_RMENU_RAVELLE"));
    automation->ChooseMenuItem(L"RMenu_ViewRavellePri");
    EXPECT_THAT(TakeReports(), ElementsAre(Click(51)));
    // Not read since the start, so both choices are here, first the user's and then the friend's.
    EXPECT_THAT(TakeOpened(),
                ElementsAre(Signed(L"IDS_VEZZO_RavellePriv", kSelf), Signed(L"IDS_VEZZO_RavellePriv", kFriend)));
}

TEST_F(AvatarMenuTest, ComparesTheReportItemWithoutRegardToCaseAndEveryOtherExactly)
{
    CVezzoUIWrapper* wrapper = Place({.uin = kFriend});
    TakeReports();
    // Opens its address although the case differs. The empty report list at the end covers this
    // choice too, so this item opens a page without reporting a click.
    Choose(wrapper, L"rmenu_impeach");
    EXPECT_THAT(TakeOpened(), ElementsAre(Signed(L"IDS_VEZZO_ImpeachUrl", kFriend)));
    // Differs from RMenu_Photo just in case, and that is enough for it to be ignored like an
    // unknown or empty name.
    Choose(wrapper, L"rmenu_photo");
    Choose(wrapper, L"RMenu_Unknown");
    Choose(wrapper, L"");
    EXPECT_THAT(TakeOpened(), IsEmpty());
    EXPECT_THAT(TakeReports(), IsEmpty());
}

TEST_F(AvatarMenuTest, SwitchesTheDynamicShowOnlyWhereTheServerOffersIt)
{
    host().client.SetBit(ControlBit::DynamicShow, false);
    CVezzoUIWrapper* plain = Place({});
    // With a movie in place, a missing movie cannot be the reason why nothing is sent below.
    BuildMovie();
    EXPECT_FALSE(Look(plain, L"RMenu_DynaShow").second);
    TakeReports();
    Requests();
    // The item is switched off, but the event is raised all the same: the handler must check the
    // server's bit itself and neither report nor notify.
    Choose(plain, L"RMenu_DynaShow");
    EXPECT_THAT(TakeReports(), IsEmpty());
    EXPECT_THAT(Find(Requests(), L"notify"), IsEmpty());
    Remove(plain);

    // The state starts as the server's bit when the control is made.
    host().client.SetBit(ControlBit::DynamicShow, true);
    // Placed after the bit is set, because a control made earlier would have started with the old
    // value.
    CVezzoUIWrapper* wrapper = Place({.uin = kFriend});
    const auto itemText = [&] { return Look(wrapper, L"RMenu_DynaShow").first; };
    EXPECT_EQ(itemText(), Text(L"IDS_VEZZO_RIGHTBUTTON_MENU_DYNA_SHOW"));
    // Without a movie yet: the report, and nothing else.
    TakeReports();
    Choose(wrapper, L"RMenu_DynaShow");
    EXPECT_THAT(TakeReports(), ElementsAre(Click(27)));
    EXPECT_EQ(itemText(), Text(L"IDS_VEZZO_RIGHTBUTTON_MENU_DYNA_SHOW"));

    BuildMovie();
    Requests();
    Choose(wrapper, L"RMenu_DynaShow");
    // Each choice flips the state and tells the movie: 1001 on the first, 1002 on the second, with
    // the item's text changing to SHOW1 and back.
    EXPECT_THAT(Find(Requests(), L"notify"), ElementsAre(L"1001"));
    EXPECT_EQ(itemText(), Text(L"IDS_VEZZO_RIGHTBUTTON_MENU_DYNA_SHOW1"));
    Choose(wrapper, L"RMenu_DynaShow");
    EXPECT_THAT(Find(Requests(), L"notify"), ElementsAre(L"1002"));
    EXPECT_EQ(itemText(), Text(L"IDS_VEZZO_RIGHTBUTTON_MENU_DYNA_SHOW"));
}

TEST_F(AvatarMenuTest, ClosingTheWindowWithTheMenuOpenLeavesNothingBehind)
{
    CVezzoUIWrapper* wrapper = Place({.uin = kFriend});
    automation->RightClick(wrapper);
    ASSERT_TRUE(OpenMenu());
    // The window goes while its menu is still up; the loop then runs so that anything still queued
    // for the menu or control meets the closed window.
    frame->Destroy();
    frame.Reset();
    wrappers.clear();
    host().loop.Pump();
    EXPECT_FALSE(OpenMenu());
    EXPECT_THAT(TakeOpened(), IsEmpty());
}
