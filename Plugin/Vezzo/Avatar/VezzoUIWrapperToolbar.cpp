// The wrapper's toolbar: a refresh button of its own, and the function panel over the avatar with its stretch,
// quick-change (a friend's: interact) and refresh buttons. Both show while the mouse is over the control, and the
// panel by itself for eight seconds at the first avatar of the day. A hovered button grows, and sinks while pressed.
#include "Avatar/VezzoUIWrapper.h"

#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Core/ReportHelper.h"
#include "Sdk/Stores.h"
#include "Sdk/Timer.h"

#include <ctime>

namespace {

constexpr wchar_t kRefreshButtonLayout[] = L"VezzoPanel.xml|VezzoRefreshButtonNoWnd";
constexpr wchar_t kFuncPanelLayout[] = L"VezzoPanel.xml|VezzoFunc";

// The buttons at rest, and hovered; they grow and shrink about their bottom-left corner.
constexpr SIZE kButtonSize{30, 32};
constexpr SIZE kHoveredButtonSize{40, 45};
constexpr int kSlideSteps = 6;
// How far a pressed button moves.
constexpr POINT kPressOffset{2, -2};

// When the toolbar was last shown by itself, by the kind of avatar: seconds of the server's clock.
constexpr wchar_t kDaySection[] = L"AutoVezzoToolBar";
// The own avatar and friends' avatars count their days apart, but all friends share one key: after
// the first friend of the day, another friend's avatar is no longer the first.
constexpr wchar_t kOwnDayKey[] = L"MyVezzoTime";
constexpr wchar_t kFriendDayKey[] = L"FrdVezzoTime";

namespace ClickReport {
constexpr int FriendStretch = 11;
constexpr int FriendShrink = 12;
constexpr int OwnStretch = 13;
constexpr int OwnShrink = 14;
} // namespace ClickReport

// What a panel button sends with each click, for the own avatar and for a friend's.
struct ButtonReports {
    LPCWSTR own;
    LPCWSTR friendly;
};
constexpr ButtonReports kStretchReports{L"3713B26E-FEBE-41E8-AC72-154C1B6F2256",
                                        L"9C90CA2F-A5FB-4313-86AB-0D1A7D6EADF8"};
constexpr ButtonReports kQuickChangeReports{L"447CA009-B196-4CAD-915B-785D44B36687",
                                            L"1A2E10D4-C249-408B-980B-667C2ACA9C59"};
constexpr ButtonReports kRefreshReports{L"DE751250-7299-4EF8-B888-596758CB9165",
                                        L"6CFB0287-CE49-4A58-8485-1969ED5CF6F5"};

CYKStringW Picture(LPCWSTR file)
{
    return GetPluginResKey() + file;
}

CYKStringW Text(LPCWSTR key)
{
    return TextOf(LoadPluginString(key));
}

// The stretch button shows what a click does: the whole avatar while it is short, the short form while it is whole.
LPCWSTR StretchPicture(BOOL small, BOOL hovered)
{
    if (small)
        return hovered ? L"ZoonmOut_40.PNG" : L"ZoonmOut_30.PNG";
    return hovered ? L"ZoonmIn_40.PNG" : L"ZoonmIn_30.PNG";
}

LPCWSTR StretchTip(BOOL small)
{
    return small ? L"IDS_VEZZO_TIP_STRETCH" : L"IDS_VEZZO_TIP_SHRINK";
}

LPCWSTR QuickChangePicture(BOOL own, BOOL hovered)
{
    if (own)
        return hovered ? L"QuickChange_40.PNG" : L"QuickChange_30.PNG";
    return hovered ? L"Interact_40.PNG" : L"Interact_30.PNG";
}

// The calendar day in local time; a time that cannot be converted has every field 0.
std::tm LocalDay(DWORD seconds)
{
    std::tm day{};
    const __time64_t time = seconds;
    if (_localtime64_s(&day, &time) != 0)
        day = std::tm{};
    return day;
}

// Compares calendar days, not a span of 24 hours. On a machine set to UTC, 86399 and 86400 are one
// second apart but fall on 1 and 2 January 1970, so they differ.
bool IsSameDay(DWORD a, DWORD b)
{
    const std::tm first = LocalDay(a);
    const std::tm second = LocalDay(b);
    return first.tm_mday == second.tm_mday && first.tm_mon == second.tm_mon && first.tm_year == second.tm_year;
}

// Tests the cursor's present place against the element's screen rectangle. PtInRect leaves out the
// right and bottom edges: with a left of 100 and a right of 130, x = 129 is inside and 130 is not.
// A missing element or an unreadable cursor counts as not over.
bool IsCursorOver(IGFElement* element)
{
    POINT cursor{};
    if (!element || !GetCursorPos(&cursor))
        return false;
    const RECT bounds = element->GetScreenBounds();
    return PtInRect(&bounds, cursor);
}

// Calls SetHidden only when the state really changes: a hidden element asked to show has
// IsHidden() equal to shown, while one already visible is left alone.
void SetShown(IGFElement* element, bool shown)
{
    if (element && element->IsHidden() == shown)
        element->SetHidden(!shown);
}

} // namespace

// Builds what is wanted and not yet there, so the mouse handlers can call it each time. A refresh
// button that cannot be created does not stop the panel. TRUE also means that no panel is wanted
// or that one already exists.
BOOL CVezzoUIWrapper::BuildToolbar()
{
    IGFElement* const self = GetElement();
    if (m_bRefreshButton && !m_spRefreshButton) {
        m_spRefreshButton =
            Util::GF::CreateGFElementByXtml<IGFButton>(Util::GF::PluginLayout(kRefreshButtonLayout), self);
        if (m_spRefreshButton)
            m_buttonEvents.Attach(m_spRefreshButton.Get(), GFEvent::Click, &CVezzoUIWrapper::OnRefreshButtonClick);
    }
    // Nothing below runs twice for one panel; otherwise each click would reach its handlers more
    // than once.
    if (!m_bFuncPanel || m_spFuncPanel)
        return TRUE;

    m_spFuncPanel = Util::GF::CreateGFElementByXtml<IGFElement>(Util::GF::PluginLayout(kFuncPanelLayout), self);
    if (!m_spFuncPanel)
        return FALSE;
    m_buttonMessages.Attach(self);

    const BOOL own = IsOwnAvatar();
    // Wires one panel button: clicks and presses go through m_buttonEvents, entering and leaving
    // through m_buttonMessages. The press handlers capture the plain element pointer and use it
    // without a test, so bind may only be called after the button has been found.
    const auto bind = [this](IGFPictureItem* button, auto onClick, auto onEnter, auto onLeave) {
        IGFElement* const element = button;
        m_buttonEvents.Attach(element, GFEvent::Click, onClick);
        m_buttonEvents.Attach(element, GFEvent::Pressed,
                              [element](CVezzoUIWrapper* self) { self->PressButton(element); });
        m_buttonEvents.Attach(element, GFEvent::Released,
                              [element](CVezzoUIWrapper* self) { self->ReleaseButton(element); });
        m_buttonMessages.AddHandler(element, GFMsg::MouseEnter, onEnter);
        m_buttonMessages.AddHandler(element, GFMsg::MouseLeave, onLeave);
    };

    m_spStretchButton = Util::GF::GetChildElement<IGFPictureItem>(m_spFuncPanel.Get(), L"Stretch");
    if (!m_spStretchButton)
        return FALSE;
    // The first picture and tip follow the present m_winState, since the panel may be built when
    // the avatar is already in its short form. ToggleStretch keeps them in step afterwards.
    m_spStretchButton->SetPicture(Picture(StretchPicture(m_winState, FALSE)));
    m_spStretchButton->SetToolTip(Text(StretchTip(m_winState)));
    bind(m_spStretchButton.Get(), &CVezzoUIWrapper::ToggleStretch, &CVezzoUIWrapper::OnStretchEnter,
         &CVezzoUIWrapper::OnStretchLeave);

    m_spQuickChangeButton = Util::GF::GetChildElement<IGFPictureItem>(m_spFuncPanel.Get(), L"QuickChange");
    if (!m_spQuickChangeButton)
        return FALSE;
    m_spQuickChangeButton->SetPicture(Picture(QuickChangePicture(own, FALSE)));
    m_spQuickChangeButton->SetToolTip(Text(own ? L"IDS_VEZZO_QuickChange" : L"IDS_VEZZO_Friend_Vezzo"));
    bind(
        m_spQuickChangeButton.Get(), [](CVezzoUIWrapper* self) { self->ShowQuickChangePage(nullptr); },
        &CVezzoUIWrapper::OnQuickChangeEnter, &CVezzoUIWrapper::OnQuickChangeLeave);

    m_spPanelRefreshButton = Util::GF::GetChildElement<IGFPictureItem>(m_spFuncPanel.Get(), L"Refresh");
    if (!m_spPanelRefreshButton)
        return FALSE;
    // Unlike the two buttons above, this one gets only a tip: its picture depends neither on the
    // size nor on whose avatar it is.
    m_spPanelRefreshButton->SetToolTip(Text(L"IDS_VEZZO_RIGHTBUTTON_MENU_REFRESH"));
    bind(m_spPanelRefreshButton.Get(), &CVezzoUIWrapper::OnPanelRefreshClick, &CVezzoUIWrapper::OnRefreshEnter,
         &CVezzoUIWrapper::OnRefreshLeave);

    // The report ids are set only once all three buttons have been found, as each missing button
    // returns earlier.
    m_spStretchButton->SetReportId(own ? kStretchReports.own : kStretchReports.friendly);
    m_spQuickChangeButton->SetReportId(own ? kQuickChangeReports.own : kQuickChangeReports.friendly);
    m_spPanelRefreshButton->SetReportId(own ? kRefreshReports.own : kRefreshReports.friendly);
    return TRUE;
}

// Answers and records in one step: the first call of a day stores the time and returns TRUE, and a
// second call for the same kind of avatar that day returns FALSE. Asking therefore uses up the
// day's showing.
BOOL CVezzoUIWrapper::IsFirstTimeEveryDay()
{
    const auto store = Util::Core::GetService<IHostConfigStore>();
    ComPtr<IYKData> section;
    // The tests stand in this order because each needs the one before it. Without a section no day
    // can be remembered, and each call counts as the first.
    if (!store || FAILED(store->OpenSection(kDaySection, StoreScope::User, &section)) || !section) {
        VEZZO_LOG(LogKey::AutoVezzoToolBar, L"GetDomain失败");
        return TRUE;
    }
    const LPCWSTR key = IsOwnAvatar() ? kOwnDayKey : kFriendDayKey;
    const DWORD last = Bag::Get<DWORD>(section, key);
    VEZZO_LOG(LogKey::AutoVezzoToolBar, L"Query oldTime为%lu", last);

    const DWORD now = GetRegulatedTime32();
    // A last time of 0 falls at the turn of 1969 to 1970, so it never matches a present-day clock
    // and the toolbar counts as not yet shown.
    if (IsSameDay(last, now))
        return FALSE;
    section->Set(key, now);
    store->Flush();
    VEZZO_LOG(LogKey::AutoVezzoToolBar, L"Flush ,Now Time is %lu", now);
    return TRUE;
}

HRESULT CVezzoUIWrapper::OnMouseEnter(IGFElement* source, GFMessage& message)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    // The panel shown at creation stays now until the mouse leaves.
    YKTimer::EraseTimerCallback(m_timer, kToolbarTimerId);
    // The toolbar is built on first need, before the two pointers below are used; SetShown ignores
    // one that is still null.
    BuildToolbar();
    if (m_bRefreshButton)
        SetShown(m_spRefreshButton.Get(), true);
    if (m_bFuncPanel)
        SetShown(m_spFuncPanel.Get(), true);
    return CFlashAvatarControl::OnEvent(source, message);
}

// Hides the toolbar and passes the message to the base class only if the cursor is on neither part
// of it. Over the refresh button it returns at once, so the panel stays up as well.
HRESULT CVezzoUIWrapper::OnMouseLeave(IGFElement* source, GFMessage& message)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    BuildToolbar();
    // The mouse went onto the toolbar: the control counts as still hovered.
    if (m_bRefreshButton && m_spRefreshButton) {
        if (IsCursorOver(m_spRefreshButton.Get()))
            return S_OK;
        SetShown(m_spRefreshButton.Get(), false);
    }
    if (m_bFuncPanel && m_spFuncPanel) {
        if (IsCursorOver(m_spFuncPanel.Get()))
            return S_OK;
        SetShown(m_spFuncPanel.Get(), false);
    }
    return CFlashAvatarControl::OnEvent(source, message);
}

// The hover flag makes a repeated enter harmless: ToggleStretch sends one after each click that
// leaves the cursor on the button, and without the test the button would drop to its rest size and
// grow again.
void CVezzoUIWrapper::OnStretchEnter()
{
    if (!m_spStretchButton || m_bStretchHover)
        return;
    m_bStretchHover = TRUE;
    // Puts the buttons back to rest size before this one grows, so that two never stand enlarged
    // together, even when the leave of a neighbour did not arrive.
    ResetButtons();
    m_spStretchButton->SetPicture(Picture(StretchPicture(m_winState, TRUE)));
    m_spStretchButton->Invalidate();
    GrowButton(m_spStretchButton.Get());
}

// Clears the flag first, so that the next enter is accepted again.
void CVezzoUIWrapper::OnStretchLeave()
{
    if (!m_spStretchButton)
        return;
    m_bStretchHover = FALSE;
    ShrinkButton(m_spStretchButton.Get());
    m_spStretchButton->SetPicture(Picture(StretchPicture(m_winState, FALSE)));
    m_spStretchButton->Invalidate();
}

void CVezzoUIWrapper::OnQuickChangeEnter()
{
    if (!m_spQuickChangeButton)
        return;
    // The cursor is now on another button, so the stretch button cannot be hovered. Clearing the
    // flag here lets its next enter work even if its leave was missed.
    m_bStretchHover = FALSE;
    ResetButtons();
    m_spQuickChangeButton->SetPicture(Picture(QuickChangePicture(IsOwnAvatar(), TRUE)));
    m_spQuickChangeButton->Invalidate();
    GrowButton(m_spQuickChangeButton.Get());
}

void CVezzoUIWrapper::OnQuickChangeLeave()
{
    if (!m_spQuickChangeButton)
        return;
    ShrinkButton(m_spQuickChangeButton.Get());
    m_spQuickChangeButton->SetPicture(Picture(QuickChangePicture(IsOwnAvatar(), FALSE)));
    m_spQuickChangeButton->Invalidate();
}

void CVezzoUIWrapper::OnRefreshEnter()
{
    if (!m_spPanelRefreshButton)
        return;
    m_bStretchHover = FALSE;
    ResetButtons();
    m_spPanelRefreshButton->SetPicture(Picture(L"Refresh_40.PNG"));
    m_spPanelRefreshButton->Invalidate();
    GrowButton(m_spPanelRefreshButton.Get());
}

void CVezzoUIWrapper::OnRefreshLeave()
{
    if (!m_spPanelRefreshButton)
        return;
    ShrinkButton(m_spPanelRefreshButton.Get());
    m_spPanelRefreshButton->SetPicture(Picture(L"Refresh_30.PNG"));
    m_spPanelRefreshButton->Invalidate();
}

// Shifts the button without changing its size; ReleaseButton takes back the same offset. Bounds of
// {0, 0, 40, 45} become {2, -2, 42, 43} and return to {0, 0, 40, 45}.
void CVezzoUIWrapper::PressButton(IGFElement* button)
{
    RECT bounds = button->GetBounds();
    OffsetRect(&bounds, kPressOffset.x, kPressOffset.y);
    button->SetBounds(bounds);
}

void CVezzoUIWrapper::ReleaseButton(IGFElement* button)
{
    RECT bounds = button->GetBounds();
    OffsetRect(&bounds, -kPressOffset.x, -kPressOffset.y);
    button->SetBounds(bounds);
}

// Slides from the present bounds to the hovered size with the left and bottom edges fixed. A
// button at {0, 0, 30, 32} ends at {0, -13, 40, 32}, as 32 - 45 = -13: it grows up and to the
// right.
void CVezzoUIWrapper::GrowButton(IGFElement* button)
{
    const RECT from = button->GetBounds();
    // A slide still running is stopped first, so that two slides do not pull the same button
    // towards different sizes.
    Util::GF::StopSlideFrame(button);
    Util::GF::SlideFrame(
        button, from, {from.left, from.bottom - kHoveredButtonSize.cy, from.left + kHoveredButtonSize.cx, from.bottom},
        kSlideSteps);
}

// The way back: from {0, -13, 40, 32} the top becomes 32 - 32 = 0 and the right edge 0 + 30, which
// gives {0, 0, 30, 32}. Starting from the present bounds, it also works when the growing was cut
// short.
void CVezzoUIWrapper::ShrinkButton(IGFElement* button)
{
    const RECT from = button->GetBounds();
    Util::GF::StopSlideFrame(button);
    Util::GF::SlideFrame(
        button, from, {from.left, from.bottom - kButtonSize.cy, from.left + kButtonSize.cx, from.bottom}, kSlideSteps);
}

// Sets the rest size at once, without a slide. The pictures are not touched; each leave handler
// changes back its own.
void CVezzoUIWrapper::ResetButtons()
{
    for (IGFPictureItem* button :
         {m_spStretchButton.Get(), m_spQuickChangeButton.Get(), m_spPanelRefreshButton.Get()}) {
        if (!button)
            continue;
        Util::GF::StopSlideFrame(button);
        button->SetSize(kButtonSize);
    }
}

// Swaps the short and the whole form, tells the creator, and brings the button in line with the
// result. When m_winState was TRUE, small becomes FALSE: the event reports not small,
// ApplyStretchSize gets TRUE, the button then offers to shrink, and the click is counted as a
// stretch, 13 for the own avatar or 11 for a friend's.
void CVezzoUIWrapper::ToggleStretch()
{
    // The creator may lay itself out anew, and drop the control, on the size event.
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    m_winState = !m_winState;
    // The state is copied before the event goes out, so the steps below all speak of this click
    // even if a receiver changes the member.
    const BOOL small = m_winState;

    SetMinSize(GetSize());
    Raise(kAvatarSizeEvent, {{kAvatarSmallSize, small != FALSE}});
    ApplyStretchSize(!small);

    const CYKStringW tip = Text(StretchTip(small));
    const CYKStringW picture = Picture(StretchPicture(small, m_bStretchHover));
    // UpdateWindow has waiting painting done at once instead of when the message queue is next
    // idle.
    if (const HWND window = GetWindowHandle())
        UpdateWindow(window);

    const BOOL own = IsOwnAvatar();
    if (m_spStretchButton) {
        m_spStretchButton->SetToolTip(tip);
        m_spStretchButton->SetPicture(picture);
        m_spStretchButton->Invalidate();
        // The control has changed its size under the cursor: the button grows or shrinks by where the cursor is now.
        GFMessage hover{.id = IsCursorOver(m_spStretchButton.Get()) ? GFMsg::MouseEnter : GFMsg::MouseLeave};
        GetCursorPos(&hover.screenPoint);
        Util::GF::DispatchFrameMsg(m_spStretchButton.Get(), hover);
        // For a friend's avatar the control itself also gets an enter if the cursor is over it
        // after the change of size.
        if (!own && IsCursorOver(GetElement())) {
            GFMessage enter{.id = GFMsg::MouseEnter};
            GetCursorPos(&enter.screenPoint);
            Util::GF::DispatchFrameMsg(GetElement(), enter);
        }
    }

    if (own)
        CReportHelper::ReportClickData(small ? ClickReport::OwnShrink : ClickReport::OwnStretch);
    else
        CReportHelper::ReportClickData(small ? ClickReport::FriendShrink : ClickReport::FriendStretch);
    SendWinState();
}
