#include "Contact/ContactInfoPanel.h"

#include "Contact/ContactImagePlacement.h"
#include "Core/HostAccess.h"
#include "Services/ISelfImageMgr.h"
#include "Services/IVezzoUIWrapper.h"

namespace {

constexpr wchar_t kLayout[] = L"ContactInfoPanel.xml|ContactInfoPanel";
constexpr wchar_t kImageContainer[] = L"ContactImageContainer";
constexpr wchar_t kMainDock[] = L"MainDock";
constexpr wchar_t kChangeButton[] = L"ChangePersonalImage";
constexpr wchar_t kFlagPlace[] = L"ToviVASFlagContainer";
// The client's own text, not the plug-in's.
constexpr wchar_t kFlagPrompt[] = L"platform:VASFlag_VasPrompt";

} // namespace

STDMETHODIMP CContactInfoPanel::SetUin(DWORD uin)
{
    m_uin = uin;
    return S_OK;
}

STDMETHODIMP CContactInfoPanel::Create(IGFElement* parent)
try {
    // A panel that is not there has nothing to build.
    RETURN_IF_FAILED(CreateFromLayout(kLayout, parent));
    YKTimer::SetIdleCallback(m_idle, kBuildTimerId);
    YKTimer::SetTimeout(kBuildDelayMs, m_timeout, kBuildTimerId);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CContactInfoPanel::Uninit()
{
    m_mainDock.Reset();
    m_changeButton.Reset();
    m_flags.Reset();
    YKTimer::EraseIdleCallback(m_idle, YKTimer::kAllIds);
    YKTimer::EraseTimerCallback(m_timeout, YKTimer::kAllIds);
    return CGFElementImpl::Uninit();
}

// Whichever of the two comes first builds; the other is erased.
HRESULT CContactInfoPanel::OnBuildTrigger(UINT id)
try {
    if (id != kBuildTimerId)
        return S_OK;
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    YKTimer::EraseIdleCallback(m_idle, YKTimer::kAllIds);
    YKTimer::EraseTimerCallback(m_timeout, YKTimer::kAllIds);
    return Build();
}
COM_CATCH_RETURN()

HRESULT CContactInfoPanel::Build()
{
    const DWORD self = Util::Contact::GetSelfUin();
    // The container holds the picture from now on.
    if (const ComPtr<IGFElement> container = Child(kImageContainer)) {
        ComPtr<IGFElement> image;
        RETURN_IF_FAILED(PlaceContactImage({.uin = m_uin,
                                            .layout = ImageLayout::FromParent,
                                            .smallSize = FALSE,
                                            .refreshButton = TRUE,
                                            .funcPanel = FALSE,
                                            .rightButtonMenu = FALSE,
                                            .scene = m_uin == self ? AvatarScene::MyInfo : AvatarScene::FriendInfo},
                                           container.Get(), &image));
    }

    m_mainDock = Child(kMainDock);
    m_changeButton = Child<IGFButton>(kChangeButton);
    if (m_changeButton) {
        if (const auto events = Com::Query<IGFEventSource>(m_changeButton))
            events->AddEventListener(GFEvent::Click, m_changeClick);
        // Only the second client lets its user choose his picture here.
        m_changeButton->SetHidden(!(m_uin == self && CheckPelmoUser(self)));
    }

    if (const ComPtr<IGFElement> place = Child(kFlagPlace)) {
        if (const auto flags = Util::Core::CreateInstance<IGFFlagContainer>();
            flags && SUCCEEDED(flags->Create(place.Get()))) {
            flags->SetFlagSize(kFlagSize);
            flags->SetPrompt(TextOf(YKStringBundle::LoadStringW(kFlagPrompt)));
            flags->SetContact(m_uin, GFFlagPlace::Card);
            m_flags = flags;
        }
    }
    return S_OK;
}

HRESULT CContactInfoPanel::OnChangeClick(UINT, IGFElement* source, IYKData*)
{
    if (!m_changeButton || !Com::IsSameObject(source, m_changeButton))
        return E_FAIL;
    if (const auto selfImages = Util::Core::GetService<ISelfImageMgr>())
        selfImages->ShowPersonalImageWnd(0, nullptr, 0);
    return S_OK;
}
