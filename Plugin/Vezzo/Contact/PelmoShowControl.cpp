#include "Contact/PelmoShowControl.h"

#include "Core/HostAccess.h"
#include "Include/IContactImageMgr.h"
#include "Include/IPelmoShow.h"
#include "Sdk/Contacts.h"
#include "Sdk/Url.h"
#include "Services/ISelfImageMgr.h"

namespace {

constexpr wchar_t kRefreshButtonLayout[] = L"VezzoPanel.xml|PelmoShowRefreshButton";
constexpr wchar_t kToolbarLayout[] = L"VezzoPanel.xml|PelmoShowToolbar";
constexpr wchar_t kTipLayout[] = L"VezzoPanel.xml|PelmoShowTip";
// The avatar's refresh button, whose place the tip keeps clear of.
constexpr wchar_t kRefreshSpotLayout[] = L"VezzoPanel.xml|VezzoRefreshButtonNoWnd";

constexpr wchar_t kChangeSizeButton[] = L"ChangeSize";
constexpr wchar_t kRefreshButton[] = L"Refresh";
constexpr wchar_t kChangeImageButton[] = L"ChangeImage";

constexpr wchar_t kWebSiteTag[] = L"PelmoShow";
constexpr UINT kIdleId = 0;

bool IsPelmoUserSelf()
{
    return CheckPelmoUser(Util::Contact::GetSelfUin()) != FALSE;
}

bool CursorIn(IGFElement* element, POINT cursor)
{
    if (!element)
        return false;
    const RECT bounds = element->GetScreenBounds();
    return PtInRect(&bounds, cursor) != FALSE;
}

// The toolbar and the refresh button come and go with the cursor, never taking the activation.
// Called at every look while the cursor rests: what is already so is left alone, since each change costs the window
// system a round.
void ShowWithoutActivating(IGFElement* element, bool shown)
{
    if (!element)
        return;
    if (const auto frame = Com::Query<IGFFrame>(element)) {
        const HWND window = frame->GetWindowHandle();
        if (!window || (IsWindowVisible(window) != FALSE) != shown)
            frame->Show(shown ? SW_SHOWNA : SW_HIDE);
        return;
    }
    if (element->GetProperties().hidden == shown)
        element->SetHidden(!shown);
}

} // namespace

CYKStringW GetPluginDataKey()
{
    return Util::Core::GetPluginName() + L"data:";
}

CYKStringW GetSysPersonalImagePath(BYTE index)
{
    if (index >= kSysPersonalImageCount)
        index = 0;
    const CYKStringW folder = GetPluginDataKey() + L"SysPersonalImage\\";
    return Format(L"%sdefault_PelmoShow_%d.bmp", folder, static_cast<int>(index));
}

CPelmoShowControl::~CPelmoShowControl()
{
    DropTip();
    m_imageEvents.Unbind();
    m_pelmoEvents.Unbind();
    m_idle.Unbind();
    m_events.DetachAll();
}

bool CPelmoShowControl::IsSelf() const
{
    return m_uin != 0 && m_uin == Util::Contact::GetSelfUin();
}

// Setters

STDMETHODIMP CPelmoShowControl::SetUin(DWORD uin)
{
    m_uin = uin;
    if (IsSelf())
        m_refreshButton = FALSE;
    return S_OK;
}

STDMETHODIMP CPelmoShowControl::SetChatFrameId(GUID)
{
    return S_OK;
}

STDMETHODIMP CPelmoShowControl::SetSizeState(int layoutMode, BOOL smallSize)
{
    m_layoutMode = layoutMode;
    m_smallSize = smallSize;
    ApplyPictureGeometry();
    return S_OK;
}

STDMETHODIMP CPelmoShowControl::EnableRefreshButton(BOOL enable)
{
    m_refreshButton = IsSelf() ? FALSE : enable;
    return S_OK;
}

STDMETHODIMP CPelmoShowControl::EnableFuncPanel(BOOL enable)
{
    m_funcPanel = enable;
    return S_OK;
}

STDMETHODIMP CPelmoShowControl::EnableRightButtonMenu(BOOL)
{
    return S_OK;
}

STDMETHODIMP CPelmoShowControl::SetScene(int)
{
    return S_OK;
}

// Element

STDMETHODIMP CPelmoShowControl::Create(IGFElement* parent)
try {
    CGFElementImpl::Create(parent);
    if (m_uin == 0)
        return E_FAIL;
    // Everything the control shows is this picture.
    m_picture = Util::Core::CreateInstance<IGFImage>();
    if (!m_picture || FAILED(m_picture->Create(GetElement()))) {
        m_picture.Reset();
        return E_FAIL;
    }
    ApplyPictureGeometry();

    if (m_refreshButton) {
        m_refreshButtonElement =
            Util::GF::CreateGFElementByXtml<IGFElement>(Util::GF::PluginLayout(kRefreshButtonLayout), GetElement());
        m_events.Attach(m_refreshButtonElement.Get(), GFEvent::Click, &CPelmoShowControl::OnRefreshClick);
    }
    if (m_funcPanel)
        BuildToolbar();
    m_refreshSpot =
        Util::GF::CreateGFElementByXtml<IGFElement>(Util::GF::PluginLayout(kRefreshSpotLayout), GetElement());

    ShowImage(GetContactDisplayImageType(m_uin));
    // Bound again for an element that is created once more after it was torn down.
    m_idle.Bind(&CPelmoShowControl::OnIdle);
    Util::Core::Advise(__uuidof(IContactImageEvt), GUID_NULL, nullptr, m_imageEvents);
    Util::Core::Advise(__uuidof(IPelmoShowEvt), GUID_NULL, nullptr, m_pelmoEvents);
    PlaceRefreshButton();
    return S_OK;
}
COM_CATCH_RETURN()

void CPelmoShowControl::BuildToolbar()
{
    m_toolbar = Util::GF::CreateGFElementByXtml<IGFElement>(Util::GF::PluginLayout(kToolbarLayout), GetElement());
    if (!m_toolbar)
        return;
    m_changeSize = Child<IGFButton>(kChangeSizeButton);
    if (m_changeSize) {
        m_events.Attach(m_changeSize.Get(), GFEvent::CheckChanged, &CPelmoShowControl::OnChangeSizeClick);
        ShowChangeSizeState();
    }
    if (const auto refresh = Child(kRefreshButton))
        m_events.Attach(refresh.Get(), GFEvent::Click, &CPelmoShowControl::OnRefreshClick);
    if (const auto changeImage = Child(kChangeImageButton)) {
        m_events.Attach(changeImage.Get(), GFEvent::Click, &CPelmoShowControl::OnChangeImageClick);
        changeImage->SetHidden(!IsSelf());
    }
}

STDMETHODIMP CPelmoShowControl::Uninit()
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    m_picture.Reset();
    m_refreshButtonElement.Reset();
    m_toolbar.Reset();
    m_changeSize.Reset();
    m_refreshSpot.Reset();
    DropTip();
    Util::Core::Unadvise(__uuidof(IContactImageEvt), m_imageEvents);
    Util::Core::Unadvise(__uuidof(IPelmoShowEvt), m_pelmoEvents);
    YKTimer::EraseIdleCallback(m_idle, kIdleId);
    m_idle.Unbind();
    return CGFElementImpl::Uninit();
}

STDMETHODIMP CPelmoShowControl::OnEvent(IGFElement* source, GFMessage& message)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    switch (message.id) {
    case GFMsg::Resized:
        if (source == GetElement())
            PlaceRefreshButton();
        break;
    case GFMsg::MouseEnter:
        YKTimer::SetIdleCallback(m_idle, kIdleId);
        break;
    case GFMsg::LButtonClick:
        if (m_picture && source == m_picture.Get())
            OnPictureClick();
        break;
    default:
        break;
    }
    return CGFElementImpl::OnEvent(source, message);
}

// The picture

// Layout 0 fills the control; any other keeps the picture at its full size, centred in a narrow control with the head
// in sight.
void CPelmoShowControl::ApplyPictureGeometry()
{
    if (!m_picture)
        return;
    if (m_layoutMode == 0) {
        m_picture->SetFill(true);
        return;
    }
    m_picture->SetFill(false);
    m_picture->SetSize(kPictureSize);
    const SIZE own = GetElement()->GetSize();
    POINT place{};
    if (own.cx < kNarrowControl)
        place = {(own.cx - kPictureSize.cx) / 2, (2 * own.cy - 2 * kPictureSize.cy) / 7};
    m_picture->SetPosition(place);
}

void CPelmoShowControl::ShowImage(BYTE type)
{
    const auto pelmoShow = Util::Core::GetService<IPelmoShow>();
    ComPtr<IYKData> info;
    if (!pelmoShow || FAILED(pelmoShow->GetPelmoShowInfo(m_uin, &info)) || !info || !m_picture)
        return;
    const CYKStringW path = type == ImageType::Custom
                                ? Bag::GetString(info, PelmoShowInfo::CustomFile)
                                : GetSysPersonalImagePath(Bag::Get<BYTE>(info, PelmoShowInfo::SystemIndex, 0));
    m_picture->SetPicture(path);

    if (IsSelf()) {
        m_picture->SetToolTip(LoadPluginString(L"IDS_PERSON_IMAGE_CHANGE"));
        m_picture->SetCursorShape(IDC_HAND);
        return;
    }
    if (IsPelmoUserSelf())
        return;
    if (Util::Contact::IsOnline(m_uin)) {
        if (!m_tip)
            AttachTip();
    } else {
        DropTip();
    }
    m_picture->SetCursorShape(IDC_HAND);
}

// The tip tells a user who does not run the second client where the picture comes from.
void CPelmoShowControl::AttachTip()
{
    if (!m_picture)
        return;
    const auto tip = Util::Core::CreateInstance<IGFTipWindow>();
    if (!tip || FAILED(tip->Create(nullptr)))
        return;
    // A stack with the text inside it, the text's margins being room that the tip's size counts.
    if (!Util::GF::CreateGFElementByXtml<IGFStackPanel>(Util::GF::PluginLayout(kTipLayout), tip.Get())) {
        tip->Destroy();
        return;
    }
    m_picture->SetToolTip({});
    tip->AttachTo(m_picture.Get());
    m_tip = tip;
}

void CPelmoShowControl::DropTip()
{
    if (const ComPtr<IGFTipWindow> tip = std::move(m_tip))
        tip->Destroy();
}

void CPelmoShowControl::PlaceRefreshButton()
{
    if (!m_refreshButtonElement)
        return;
    // A size that the layout fixes comes before what the content would want.
    SIZE wanted = m_refreshButtonElement->GetProperties().size;
    SIZE measured{};
    if (const auto sizing = Com::Query<IGFSizeQuery>(m_refreshButtonElement);
        sizing && SUCCEEDED(sizing->MeasureDesiredSize(kGFAuto, kGFAuto, &measured))) {
        if (wanted.cx == kGFAuto)
            wanted.cx = measured.cx;
        if (wanted.cy == kGFAuto)
            wanted.cy = measured.cy;
    }
    const SIZE own = GetElement()->GetSize();
    m_refreshButtonElement->SetPosition({own.cx - wanted.cx, own.cy - wanted.cy});
}

void CPelmoShowControl::ShowChangeSizeState()
{
    if (!m_changeSize)
        return;
    m_changeSize->SetChecked(!m_smallSize);
    m_changeSize->SetToolTip(
        TextOf(LoadPluginString(m_smallSize ? L"IDS_VEZZO_TIP_STRETCH" : L"IDS_VEZZO_TIP_SHRINK")));
}

// Events

HRESULT CPelmoShowControl::OnImageTypeUpdate(DWORD uin, BYTE type)
{
    if (uin == m_uin && (type == ImageType::System || type == ImageType::Custom))
        ShowImage(type);
    return S_OK;
}

HRESULT CPelmoShowControl::OnSystemIndexUpdate(DWORD uin, BYTE index)
{
    if (uin == m_uin && m_picture && GetContactDisplayImageType(m_uin) == ImageType::System)
        m_picture->SetPicture(GetSysPersonalImagePath(index));
    return S_OK;
}

HRESULT CPelmoShowControl::OnCustomFileUpdate(DWORD uin, BSTR path)
{
    if (uin == m_uin && m_picture && GetContactDisplayImageType(m_uin) == ImageType::Custom)
        m_picture->SetPicture(path ? CYKStringW(path, SysStringLen(path)) : CYKStringW());
    return S_OK;
}

// Polls while the cursor is over the control, at the host's idle pace, and stops once it has left.
HRESULT CPelmoShowControl::OnIdle(UINT)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    POINT cursor{};
    GetCursorPos(&cursor);
    const bool inside = CursorIn(GetElement(), cursor);
    if (m_funcPanel)
        ShowWithoutActivating(m_toolbar.Get(), inside);
    if (m_refreshButton)
        ShowWithoutActivating(m_refreshButtonElement.Get(), inside);

    // The tip is only ever for the pictures that ShowImage gives one, and keeps clear of the buttons.
    if (!IsSelf() && !IsPelmoUserSelf()) {
        const bool onButton = CursorIn(m_refreshSpot.Get(), cursor) || CursorIn(m_changeSize.Get(), cursor);
        if (onButton || !Util::Contact::IsOnline(m_uin))
            DropTip();
        else if (!m_tip)
            AttachTip();
    }

    if (inside)
        YKTimer::SetIdleCallback(m_idle, kIdleId);
    return S_OK;
}

void CPelmoShowControl::OnRefreshClick()
{
    if (const auto images = Util::Core::GetService<IContactImageMgr>())
        images->UpdateContactImage(m_uin, TRUE);
}

void CPelmoShowControl::OnChangeImageClick()
{
    if (!IsPelmoUserSelf() || !IsSelf())
        return;
    if (const auto selfImages = Util::Core::GetService<ISelfImageMgr>())
        selfImages->ShowPersonalImageWnd(0, nullptr, 0);
}

void CPelmoShowControl::OnPictureClick()
{
    if (IsPelmoUserSelf()) {
        OnChangeImageClick();
        return;
    }
    Util::URL::OpenUrlInIM(TextOf(LoadPluginString(L"IDS_VEZZO_PELMOWEBSITE")), UrlModifyLevel::Full, kWebSiteTag);
}

void CPelmoShowControl::OnChangeSizeClick()
{
    if (!m_changeSize)
        return;
    m_smallSize = !m_smallSize;
    ShowChangeSizeState();
    Raise(kAvatarSizeEvent, {{kAvatarSmallSize, static_cast<int>(m_smallSize)}});
}
