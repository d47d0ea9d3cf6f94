/*
 * Follows the quick-change page, a separate frame with a browser that opens beside the window
 * holding the avatar. Tests open it through ShowQuickChangePage or the toolbar button and then
 * look for it among the shown frames by name. One page serves the whole window: a call for another
 * avatar redirects it, and a repeated call for the same one closes it. The page moves, hides and
 * closes with its window, and also goes when its control is removed or its browser reaches the
 * close address. Opening is reported as 16 for the user's avatar and 15 for a friend's.
 */
#include "Plugin/Vezzo/Avatar/WrapperToolbarFixture.h"

using namespace WrapperTesting;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

constexpr wchar_t kPageName[] = L"VezzoQuickChangePage";
constexpr wchar_t kMovieUrl[] = L"https://www.vezzo.invalid/quick/movie";

RECT WorkArea()
{
    // Read at run time, so that the window positions computed from it hold for different screen
    // sizes.
    return Util::GF::GetWorkArea();
}

class QuickChangePageTest : public AvatarToolbarTest {
protected:
    // The pages that are shown, each by the address of its browser.
    std::vector<std::wstring> ShownPages() const
    {
        std::vector<std::wstring> addresses;
        for (const ComPtr<IGFFrame>& shown : automation->Frames()) {
            if (shown->GetName() == kPageName)
                addresses.push_back(Browser(shown.Get())->GetAddress());
        }
        return addresses;
    }

    ComPtr<IGFFrame> ShownPage() const { return automation->FindFrame(kPageName); }

    static ComPtr<IGFBrowser> Browser(IGFElement* page)
    {
        return Util::GF::GetChildElement<IGFBrowser>(page, L"VezzoQuickChangePageIE");
    }

    std::vector<std::wstring> QuickChangeReports()
    {
        std::vector<std::wstring> found;
        // Takes all waiting reports but keeps just the two for this page, so clicks and other
        // reports in between do not disturb the comparison; the rest are lost.
        for (const std::wstring& report : TakeReports()) {
            if (report == Click(15) || report == Click(16))
                found.push_back(report);
        }
        return found;
    }
};

} // namespace

TEST_F(QuickChangePageTest, OpensBesideTheWindowOnTheSideThatHasRoom)
{
    const RECT work = WorkArea();
    struct Case {
        LONG left;
        LONG right;
        bool onLeft;
    };
    // The room on each side is counted from the window's edges less 5 pixels.
    const Case cases[] = {
        {work.right - 520, work.right - 20, true},  // 25 on the right
        {work.left + 100, work.right - 220, false}, // 105 and 225: neither has room, the left has less
        {work.left + 50, work.left + 450, false},   // room on the right
        {work.left + 200, work.right - 100, true},  // 205 and 105: the left has more, and over 150
        {work.left + 140, work.right - 120, false}, // 145 and 125: more on the left, but not over 150
    };
    for (const Case& test : cases) {
        // The page goes to the left when the left has more room than the right and over 150
        // pixels; otherwise it goes to the right.
        frame->SetBounds({test.left, 100, test.right, 500});
        host().loop.Pump();
        CVezzoUIWrapper* wrapper = Place({});
        wrapper->ShowQuickChangePage(nullptr);
        const ComPtr<IGFFrame> page = ShownPage();
        ASSERT_TRUE(page) << test.left;
        const RECT bounds = page->GetScreenBounds();
        EXPECT_EQ(bounds.top, 105);
        EXPECT_EQ(bounds.bottom - bounds.top, 480);
        EXPECT_EQ(bounds.right - bounds.left, 350);
        // The page overlaps the window by 5 pixels on either side. In the fourth case its right
        // edge is at work.left + 205, and with a width of 350 it starts at work.left - 145, so it
        // need not fit the work area.
        if (test.onLeft)
            EXPECT_EQ(bounds.right, test.left + 5) << test.left;
        else
            EXPECT_EQ(bounds.left, test.right - 5) << test.left;
        // Takes the page along, so the next case opens a new one instead of toggling this one
        // shut.
        Remove(wrapper);
        EXPECT_THAT(ShownPages(), IsEmpty());
    }
}

TEST_F(QuickChangePageTest, TogglesWithTheButtonAndGoesBackToItsOwnAddressEachTime)
{
    Host::Contact& self = host().contacts.Self();
    // These four values come back in the address: the account name with its @ as %40, the
    // privilege as vip=1, the flags as reg=1 and the gender as sex=1.
    self.accountName = L"me@vezzo.invalid";
    self.vasFlags = {VasFlag::Vip};
    self.flags = 512;
    self.gender = Gender::Female;
    CVezzoUIWrapper* wrapper = Place({.position = {20, 20}});
    const ComPtr<IGFPictureItem> button = Button(wrapper, L"QuickChange");

    // The movie asks for a page of its own.
    wrapper->ShowQuickChangePage(kMovieUrl);
    EXPECT_THAT(ShownPages(), ElementsAre(kMovieUrl));
    EXPECT_THAT(QuickChangeReports(), ElementsAre(Click(16)));

    // Each call goes to the address first, so the page that closes is at the own address when it opens again.
    automation->Hover(wrapper);
    // The page is still up from the call above, so this first click closes it and the second opens
    // it again.
    automation->Click(button.Get());
    EXPECT_THAT(ShownPages(), IsEmpty());
    automation->Click(button.Get());
    const std::vector<std::wstring> shown = ShownPages();
    ASSERT_EQ(shown.size(), 1u);
    // Two clicks but one report: closing the page is not counted.
    EXPECT_THAT(QuickChangeReports(), ElementsAre(Click(16)));
    const std::wstring& address = shown[0];
    EXPECT_THAT(address, testing::StartsWith(L"https://www.vezzo.invalid/quick/own?uin=10001&key="));
    for (const wchar_t* part : {L"&cuin=10001&", L"&email=me%40vezzo.invalid&", L"&ver=125&", L"&vip=1&", L"&style=0&",
                                L"&reg=1&", L"&sex=1"})
        EXPECT_THAT(address, HasSubstr(part));
    EXPECT_THAT(address, HasSubstr(Util::Misc::Get32ByteValueAddedSign()));
}

TEST_F(QuickChangePageTest, ShowsOnePageAWindowWhicheverAvatarOpenedIt)
{
    CVezzoUIWrapper* own = Place({});
    CVezzoUIWrapper* other = Place({.uin = kFriend, .position = {170, 20}});

    own->ShowQuickChangePage(nullptr);
    // The page is already up, but for the other avatar, so it changes address instead of closing,
    // and that counts as an opening with report 15.
    other->ShowQuickChangePage(nullptr);
    std::vector<std::wstring> shown = ShownPages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0], HasSubstr(L"/quick/friend?"));
    EXPECT_THAT(shown[0], HasSubstr(L"&cuin=20002&"));
    EXPECT_THAT(QuickChangeReports(), ElementsAre(Click(16), Click(15)));

    own->ShowQuickChangePage(nullptr);
    shown = ShownPages();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_THAT(shown[0], HasSubstr(L"/quick/own?"));
    // Now the same avatar asks twice in a row, and that closes the page.
    own->ShowQuickChangePage(nullptr);
    EXPECT_THAT(ShownPages(), IsEmpty());
}

TEST_F(QuickChangePageTest, FollowsTheWindowHidesWhileItIsMinimisedAndClosesWhenItIsMaximised)
{
    CVezzoUIWrapper* wrapper = Place({});
    wrapper->ShowQuickChangePage(nullptr);
    ASSERT_TRUE(ShownPage());

    frame->SetBounds({330, 120, 730, 520});
    host().loop.Pump();
    ASSERT_TRUE(ShownPage());
    // From the window's new edges: left 730 - 5 = 725, top 120 + 5 = 125, then the fixed size of
    // 350 by 480 gives 1075 and 605.
    EXPECT_EQ(Edges(ShownPage()->GetScreenBounds()), Edges({725, 125, 1075, 605}));

    frame->Show(SW_MINIMIZE);
    host().loop.Pump();
    EXPECT_FALSE(ShownPage());
    frame->Show(SW_RESTORE);
    host().loop.Pump();
    // Minimising merely hides the page, so it is back at its place without a new call; after
    // maximising, further down, restoring does not bring it back.
    ASSERT_TRUE(ShownPage());
    EXPECT_EQ(ShownPage()->GetScreenBounds().left, 725);

    frame->Show(SW_MAXIMIZE);
    host().loop.Pump();
    EXPECT_FALSE(ShownPage());
    frame->Show(SW_RESTORE);
    host().loop.Pump();
    EXPECT_FALSE(ShownPage());

    // Opened while the window is maximised, the page first gives it back its size.
    frame->Show(SW_MAXIMIZE);
    host().loop.Pump();
    wrapper->ShowQuickChangePage(nullptr);
    host().loop.Pump();
    EXPECT_FALSE(IsZoomed(frame->GetWindowHandle()));
    ASSERT_TRUE(ShownPage());
    // The window is back at its earlier bounds, with the right edge at 730, so the page lands
    // where it was before.
    EXPECT_EQ(ShownPage()->GetScreenBounds().left, 725);
}

TEST_F(QuickChangePageTest, ClosesWhenThePageGoesToTheCloseAddress)
{
    CVezzoUIWrapper* wrapper = Place({});
    wrapper->ShowQuickChangePage(kMovieUrl);
    host().loop.Pump();
    const ComPtr<IGFFrame> page = ShownPage();
    ASSERT_TRUE(page);

    const std::wstring close = TextOf(LoadPluginString(L"IDS_VEZZO_WEBCLOSE_URL"));
    // The close address has to match as a whole; with something added to it, the page stays.
    Browser(page.Get())->Navigate(close + L"?later");
    host().loop.Pump();
    EXPECT_TRUE(ShownPage());
    Browser(page.Get())->Navigate(close);
    host().loop.Pump();
    EXPECT_FALSE(ShownPage());
    // The frame is held by the test, so its browser can still be read after closing; it has gone
    // back to the user's own address, ready for the next opening.
    EXPECT_THAT(Browser(page.Get())->GetAddress(), HasSubstr(L"/quick/own?"));

    // An address that the page cannot show opens nothing.
    TakeReports();
    // The browser refuses the address, so the page stays closed and no opening is reported.
    wrapper->ShowQuickChangePage(L"file:///C:/windows/win.ini");
    EXPECT_FALSE(ShownPage());
    EXPECT_THAT(QuickChangeReports(), IsEmpty());
}

TEST_F(QuickChangePageTest, GoesWithItsControlAndFreesTheWindowForAnother)
{
    CVezzoUIWrapper* own = Place({});
    own->ShowQuickChangePage(nullptr);
    ASSERT_TRUE(ShownPage());
    Remove(own);
    EXPECT_FALSE(ShownPage());

    CVezzoUIWrapper* other = Place({.uin = kFriend});
    // The window must have let go of the removed control's page, or this second avatar could not
    // open one.
    other->ShowQuickChangePage(nullptr);
    EXPECT_TRUE(ShownPage());

    // The window closes with the page open.
    frame->Destroy();
    frame.Reset();
    wrappers.clear();
    host().loop.Pump();
    // Looks at all frames and not just at pages by name, so neither the window nor its page may
    // remain.
    EXPECT_TRUE(automation->Frames().empty());
}
