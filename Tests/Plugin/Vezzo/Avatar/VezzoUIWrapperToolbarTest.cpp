#include "Plugin/Vezzo/Avatar/WrapperToolbarFixture.h"

#include <ctime>

using namespace WrapperTesting;
using testing::ElementsAre;

namespace {

constexpr DWORD kShownMs = 8000;

// Seconds of the local time that day.
__time64_t LocalTime(int year, int month, int day, int hour, int minute)
{
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_isdst = -1;
    return _mktime64(&time);
}

SIZE SizeOf(const RECT& rect)
{
    return {rect.right - rect.left, rect.bottom - rect.top};
}

} // namespace

TEST_F(AvatarToolbarTest, ShowsThePanelByItselfAtTheFirstOwnAndTheFirstFriendsAvatarOfTheDay)
{
    CVezzoUIWrapper* own = Place({});
    CVezzoUIWrapper* ownAgain = Place({.position = {170, 20}});
    CVezzoUIWrapper* other = Place({.uin = kFriend, .position = {20, 260}});
    CVezzoUIWrapper* otherAgain = Place({.uin = kFriend, .position = {170, 260}});

    EXPECT_TRUE(IsShown(Panel(own)));
    EXPECT_FALSE(IsShown(Panel(ownAgain)));
    EXPECT_TRUE(IsShown(Panel(other)));
    EXPECT_FALSE(IsShown(Panel(otherAgain)));
    const ComPtr<IYKData> days = DaySection();
    EXPECT_NE(Bag::Get<DWORD>(days, L"MyVezzoTime"), 0u);
    EXPECT_NE(Bag::Get<DWORD>(days, L"FrdVezzoTime"), 0u);

    host().loop.Advance(kShownMs - 1);
    EXPECT_TRUE(IsShown(Panel(own)));
    host().loop.Advance(1);
    EXPECT_FALSE(IsShown(Panel(own)));
    EXPECT_FALSE(IsShown(Panel(other)));
}

TEST_F(AvatarToolbarTest, CountsTheDayByTheLocalCalendar)
{
    struct Case {
        __time64_t stored;
        __time64_t now;
        bool shown;
    };
    const Case cases[] = {
        {LocalTime(2026, 3, 9, 23, 59), LocalTime(2026, 3, 10, 0, 1), true},
        {LocalTime(2026, 3, 10, 0, 1), LocalTime(2026, 3, 10, 23, 59), false},
        {LocalTime(2025, 3, 10, 12, 0), LocalTime(2026, 3, 10, 12, 0), true},
        {LocalTime(2026, 2, 10, 12, 0), LocalTime(2026, 3, 10, 12, 0), true},
    };
    for (const Case& test : cases) {
        DaySection()->Set(L"MyVezzoTime", static_cast<DWORD>(test.stored));
        host().loop.SetServerTime(test.now);
        CVezzoUIWrapper* wrapper = Place({});
        EXPECT_EQ(IsShown(Panel(wrapper)), test.shown) << test.stored << " " << test.now;
        EXPECT_EQ(Bag::Get<DWORD>(DaySection(), L"MyVezzoTime"),
                  static_cast<DWORD>(test.shown ? test.now : test.stored));
        Remove(wrapper);
    }
}

TEST_F(AvatarToolbarTest, ConsumesTheDayBeforeTheServerIsAskedAndOnlyWithThePanelAllowed)
{
    host().client.SetBit(ControlBit::OwnAutoToolbar, false);
    Place({.funcPanel = FALSE});
    EXPECT_EQ(Bag::Find<DWORD>(DaySection(), L"MyVezzoTime"), std::nullopt);

    CVezzoUIWrapper* barred = Place({.position = {170, 20}});
    EXPECT_FALSE(IsShown(Panel(barred)));
    EXPECT_NE(Bag::Get<DWORD>(DaySection(), L"MyVezzoTime"), 0u);

    host().client.SetBit(ControlBit::OwnAutoToolbar, true);
    EXPECT_FALSE(IsShown(Panel(Place({.position = {20, 260}}))));
    // A friend's avatar asks its own bit.
    host().client.SetBit(ControlBit::FriendAutoToolbar, false);
    EXPECT_FALSE(IsShown(Panel(Place({.uin = kFriend, .position = {170, 260}}))));
    EXPECT_NE(Bag::Get<DWORD>(DaySection(), L"FrdVezzoTime"), 0u);
}

TEST_F(AvatarToolbarTest, ShowsThePanelEveryTimeWithoutTheConfigurationStore)
{
    const ComPtr<IUnknown> store = host().core.FindService(__uuidof(IHostConfigStore));
    host().core.SetService(__uuidof(IHostConfigStore), nullptr);
    EXPECT_TRUE(IsShown(Panel(Place({}))));
    EXPECT_TRUE(IsShown(Panel(Place({.position = {170, 20}}))));
    host().core.SetService(__uuidof(IHostConfigStore), store.Get());

    size_t failures = 0;
    for (const Host::LogLine& line : logs)
        failures += line.module == L"AutoVezzoToolBar" && line.text == L"GetDomain失败" && line.level == 3;
    EXPECT_EQ(failures, 2u);
}

TEST_F(AvatarToolbarTest, ShowsTheToolbarWhileTheMouseIsOverTheControl)
{
    CVezzoUIWrapper* wrapper = Place({.uin = kFriend, .refreshButton = TRUE});
    const ComPtr<IGFElement> refresh = Util::GF::GetChildElement(wrapper, L"VezzoRefreshButtonNoWnd");
    ASSERT_TRUE(refresh);
    EXPECT_FALSE(IsShown(refresh));

    // Hovering within the eight seconds keeps the panel up past them; leaving hides it at once.
    host().loop.Advance(1000);
    automation->Hover(wrapper);
    EXPECT_TRUE(IsShown(Panel(wrapper)));
    EXPECT_TRUE(IsShown(refresh));
    host().loop.Advance(kShownMs);
    EXPECT_TRUE(IsShown(Panel(wrapper)));
    automation->MoveAway();
    EXPECT_FALSE(IsShown(Panel(wrapper)));
    EXPECT_FALSE(IsShown(refresh));

    // A panel that is no longer allowed goes at once, and stays away.
    automation->Hover(wrapper);
    wrapper->EnableFuncPanel(FALSE);
    EXPECT_FALSE(IsShown(Panel(wrapper)));
    automation->MoveAway();
    automation->Hover(wrapper);
    EXPECT_FALSE(IsShown(Panel(wrapper)));
    EXPECT_TRUE(IsShown(refresh));

    // The refresh button that is built keeps its state until the mouse moves.
    wrapper->EnableRefreshButton(FALSE);
    EXPECT_TRUE(IsShown(refresh));
}

TEST_F(AvatarToolbarTest, BuildsTheToolbarAtTheFirstHoverAndNotWhenItIsNotAllowed)
{
    host().client.SetBit(ControlBit::FriendAutoToolbar, false);
    CVezzoUIWrapper* plain = Place({.uin = kFriend, .funcPanel = FALSE});
    CVezzoUIWrapper* barred = Place({.uin = kFriend, .position = {170, 20}});
    EXPECT_FALSE(Panel(barred));

    automation->Hover(plain);
    EXPECT_FALSE(Panel(plain));
    EXPECT_FALSE(Util::GF::GetChildElement(plain, L"VezzoRefreshButtonNoWnd"));
    automation->Hover(barred);
    EXPECT_TRUE(IsShown(Panel(barred)));
    // A friend's panel: the interact button, and the friend's reports.
    EXPECT_EQ(Button(barred, L"QuickChange")->GetPicture(), L"Vezzores:Interact_30.PNG");
    EXPECT_EQ(Button(barred, L"QuickChange")->GetToolTip(), TextOf(LoadPluginString(L"IDS_VEZZO_Friend_Vezzo")));
    automation->Click(Button(barred, L"Stretch").Get());
    EXPECT_THAT(reports->heard, testing::Contains(L"9C90CA2F-A5FB-4313-86AB-0D1A7D6EADF8"));
}

TEST_F(AvatarToolbarTest, LeavingOntoTheRefreshButtonKeepsTheToolbar)
{
    CVezzoUIWrapper* wrapper = Place({.refreshButton = TRUE});
    automation->Hover(wrapper);
    const ComPtr<IGFElement> refresh = Util::GF::GetChildElement(wrapper, L"VezzoRefreshButtonNoWnd");
    const RECT bounds = refresh->GetScreenBounds();
    SetCursorPos((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);

    GFMessage leave{.id = GFMsg::MouseLeave};
    EXPECT_EQ(wrapper->OnEvent(wrapper, leave), S_OK);
    EXPECT_TRUE(IsShown(refresh));
    EXPECT_TRUE(IsShown(Panel(wrapper)));
}

TEST_F(AvatarToolbarTest, GrowsTheHoveredButtonAboutItsFootAndSinksAPressedOne)
{
    CVezzoUIWrapper* wrapper = Place({});
    const ComPtr<IGFPictureItem> stretch = Button(wrapper, L"Stretch");
    const ComPtr<IGFPictureItem> quick = Button(wrapper, L"QuickChange");
    const RECT rest = stretch->GetBounds();
    EXPECT_EQ(SizeOf(rest).cx, 30);
    EXPECT_EQ(SizeOf(rest).cy, 32);
    EXPECT_EQ(stretch->GetPicture(), L"Vezzores:ZoonmIn_30.PNG");
    EXPECT_EQ(stretch->GetToolTip(), TextOf(LoadPluginString(L"IDS_VEZZO_TIP_SHRINK")));

    automation->Hover(stretch.Get());
    host().loop.Advance(6 * Util::GF::kSlideStepMs);
    EXPECT_EQ(Edges(stretch->GetBounds()), Edges({rest.left, rest.bottom - 45, rest.left + 40, rest.bottom}));
    EXPECT_EQ(stretch->GetPicture(), L"Vezzores:ZoonmIn_40.PNG");

    // The next button that is hovered sets every button back at once.
    automation->Hover(stretch.Get());
    host().loop.Advance(2 * Util::GF::kSlideStepMs);
    automation->Hover(quick.Get());
    EXPECT_EQ(Edges(stretch->GetBounds()), Edges(rest));
    EXPECT_EQ(stretch->GetPicture(), L"Vezzores:ZoonmIn_30.PNG");
    EXPECT_EQ(quick->GetPicture(), L"Vezzores:QuickChange_40.PNG");
    host().loop.Advance(6 * Util::GF::kSlideStepMs);
    EXPECT_EQ(SizeOf(quick->GetBounds()).cx, 40);
    EXPECT_EQ(SizeOf(quick->GetBounds()).cy, 45);

    automation->MoveAway();
    host().loop.Advance(6 * Util::GF::kSlideStepMs);
    EXPECT_EQ(SizeOf(quick->GetBounds()).cx, 30);
    EXPECT_EQ(quick->GetPicture(), L"Vezzores:QuickChange_30.PNG");

    automation->Hover(wrapper);
    ASSERT_TRUE(automation->Hover(stretch.Get()));
    host().loop.Advance(6 * Util::GF::kSlideStepMs);
    automation->PressButton();
    EXPECT_EQ(Edges(stretch->GetBounds()), Edges({rest.left + 2, rest.bottom - 47, rest.left + 42, rest.bottom - 2}));
    automation->ReleaseButton();
    EXPECT_EQ(Edges(stretch->GetBounds()), Edges({rest.left, rest.bottom - 45, rest.left + 40, rest.bottom}));
    // That was a click, which shrank the avatar below the button.
    EXPECT_EQ(SizeOf(wrapper->GetBounds()).cy, 140);
    EXPECT_EQ(stretch->GetPicture(), L"Vezzores:ZoonmOut_40.PNG");
}

TEST_F(AvatarToolbarTest, StretchesAndShrinksTheControlAndTellsTheCreatorAndTheMovie)
{
    struct Case {
        DWORD uin;
        BOOL small;
        int report;
    };
    const Case cases[] = {
        {kSelf, FALSE, 14},
        {kSelf, TRUE, 13},
        {kFriend, FALSE, 12},
        {kFriend, TRUE, 11},
    };
    for (const Case& test : cases) {
        CVezzoUIWrapper* wrapper = Place({.uin = test.uin, .small = test.small});
        automation->Hover(wrapper);
        automation->MoveAway();
        BuildMovie();
        Requests();
        std::vector<bool> sizeEvents;
        const auto sink = Com::Make<UiTests::EventSink>(
            [&](UINT, IGFElement*, IYKData* data) { sizeEvents.push_back(Bag::Get<bool>(data, kAvatarSmallSize)); });
        wrapper->AddEventListener(kAvatarSizeEvent, sink.Get());
        TakeReports();

        wrapper->ToggleStretch();
        const bool small = !test.small;
        EXPECT_EQ(SizeOf(wrapper->GetBounds()).cy, small ? 140 : 226);
        EXPECT_THAT(sizeEvents, ElementsAre(small));
        EXPECT_THAT(TakeReports(), ElementsAre(Click(test.report)));
        EXPECT_THAT(Variables(Requests()), ElementsAre(small ? L"winState=1" : L"winState=0"));
        EXPECT_EQ(Button(wrapper, L"Stretch")->GetToolTip(),
                  TextOf(LoadPluginString(small ? L"IDS_VEZZO_TIP_STRETCH" : L"IDS_VEZZO_TIP_SHRINK")));
        Remove(wrapper);
    }
}

TEST_F(AvatarToolbarTest, PicksTheStretchPictureByWhereTheCursorIsAfterTheToggle)
{
    CVezzoUIWrapper* wrapper = Place({});
    const ComPtr<IGFPictureItem> stretch = Button(wrapper, L"Stretch");

    // From the movie's request, with the cursor elsewhere.
    wrapper->ToggleStretch();
    EXPECT_EQ(stretch->GetPicture(), L"Vezzores:ZoonmOut_30.PNG");

    // A click on the button, which stays under the cursor as the control grows below it.
    automation->Click(stretch.Get());
    EXPECT_EQ(SizeOf(wrapper->GetBounds()).cy, 226);
    EXPECT_EQ(stretch->GetPicture(), L"Vezzores:ZoonmIn_40.PNG");
    // Entering another button ends the stretch button's hover, so the next toggle shows the plain picture.
    automation->Hover(Button(wrapper, L"Refresh").Get());
    wrapper->ToggleStretch();
    EXPECT_EQ(stretch->GetPicture(), L"Vezzores:ZoonmOut_30.PNG");
    EXPECT_THAT(reports->heard, testing::Contains(L"3713B26E-FEBE-41E8-AC72-154C1B6F2256"));
}

TEST_F(AvatarToolbarTest, ClosingTheWindowWithTheToolbarUpOrItsTimerArmedLeavesNothingBehind)
{
    Place({.refreshButton = TRUE});
    CVezzoUIWrapper* hovered = Place({.uin = kFriend, .refreshButton = TRUE, .position = {170, 20}});
    automation->Hover(Button(hovered, L"Stretch").Get());
    host().loop.Advance(Util::GF::kSlideStepMs);
    frame->Destroy();
    frame.Reset();
    wrappers.clear();
    host().loop.Advance(kShownMs);
}
