#include "Contact/ContactImageControl.h"

#include "Avatar/VezzoBusiness.h"
#include "Avatar/VezzoUIWrapper.h"
#include "Core/HostAccess.h"
#include "Include/IContactImageMgr.h"
#include "Services/IVezzoUIWrapper.h"

namespace {

constexpr wchar_t kSideBarCtrlStyle[] = L"ChatFrame_SideBarCtrl";

// The child's sizes in the side bar, and the control's round them.
constexpr SIZE kShortAvatar{140, 140};
constexpr SIZE kTallAvatar{140, 226};

SIZE Around(SIZE child)
{
    return {child.cx + 2 * CContactImageControl::kSideBarMargin, child.cy + 2 * CContactImageControl::kSideBarMargin};
}

// A flag that came as a BOOL or as a bool.
BOOL ReadFlag(IYKData* data, LPCWSTR key)
{
    const YKValue* value = data ? data->Find(key) : nullptr;
    if (const bool* flag = value ? std::get_if<bool>(value) : nullptr)
        return *flag;
    if (const int* number = value ? std::get_if<int>(value) : nullptr)
        return *number != 0;
    return FALSE;
}

} // namespace

CContactImageControl::CContactImageControl() : m_displayImageType(ImageType::Unknown) {}

// An element that was let go of without being destroyed never ran Uninit: the host must not keep its sinks.
CContactImageControl::~CContactImageControl()
{
    Util::Core::Unadvise(__uuidof(IContactImageEvt), m_imageEvents);
    Util::Core::Unadvise(__uuidof(IAFChatFrameExt), m_chatFrameEvents);
    m_imageEvents.Unbind();
    m_chatFrameEvents.Unbind();
    m_childEvents.DetachAll();
}

// Setters

STDMETHODIMP CContactImageControl::SetUin(DWORD uin)
{
    m_setup.uin = uin;
    return S_OK;
}

STDMETHODIMP CContactImageControl::SetChatFrameId(GUID frameId)
{
    m_setup.chatFrame = frameId;
    return S_OK;
}

STDMETHODIMP CContactImageControl::SetLayout(DWORD mode, BOOL smallSize)
{
    m_layout = mode;
    m_smallSize = smallSize;
    return S_OK;
}

STDMETHODIMP CContactImageControl::SetRefreshButton(BOOL enable)
{
    m_setup.refreshButton = enable;
    if (const auto wrapper = Com::Query<IVezzoUIWrapper>(m_child))
        wrapper->EnableRefreshButton(enable);
    return S_OK;
}

STDMETHODIMP CContactImageControl::SetFuncPanel(BOOL enable)
{
    m_setup.funcPanel = enable;
    return S_OK;
}

STDMETHODIMP CContactImageControl::SetRightButtonMenu(BOOL enable)
{
    m_setup.rightButtonMenu = enable;
    return S_OK;
}

STDMETHODIMP CContactImageControl::SetScene(int scene)
{
    m_setup.scene = scene;
    return S_OK;
}

// Element

STDMETHODIMP CContactImageControl::Create(IGFElement* parent)
try {
    if (m_setup.uin == 0)
        return E_INVALIDARG;
    CGFElementImpl::Create(parent);
    m_displayImageType = GetContactDisplayImageType(m_setup.uin);
    RebuildImageChild();
    Util::Core::Advise(__uuidof(IAFChatFrameExt), GUID_NULL, nullptr, m_chatFrameEvents);
    Util::Core::Advise(__uuidof(IContactImageEvt), GUID_NULL, nullptr, m_imageEvents);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CContactImageControl::Uninit()
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    m_child.Reset();
    Util::Core::Unadvise(__uuidof(IContactImageEvt), m_imageEvents);
    Util::Core::Unadvise(__uuidof(IAFChatFrameExt), m_chatFrameEvents);
    m_chatFrameEvents.Unbind();
    // Unlinked both ways, so that neither reaches the other once it is gone.
    if (m_business)
        m_business->SetControl(nullptr);
    m_business.Reset();
    if (m_avatar)
        m_avatar->SetBusiness(nullptr);
    m_avatar.Reset();
    CGFElementImpl::Uninit();
    return S_OK;
}

STDMETHODIMP CContactImageControl::OnEvent(IGFElement* source, GFMessage& message)
{
    if (message.id != GFMsg::KeyDown || source != GetElement())
        return CGFElementImpl::OnEvent(source, message);
    // Space and enter work the picture; other keys stop here.
    if ((message.key == VK_SPACE || message.key == VK_RETURN) && m_child) {
        const ComPtr<IGFElement> child = m_child;
        return Util::GF::DispatchFrameMsg(child.Get(), message);
    }
    return S_OK;
}

// The child

void CContactImageControl::RebuildImageChild()
{
    if (const ComPtr<IGFElement> old = std::move(m_child))
        old->Destroy();

    const bool avatar = m_displayImageType == ImageType::Avatar;
    if (avatar) {
        if (!m_avatar)
            m_avatar = Com::Make<CVezzoUIWrapper>();
        if (!m_business)
            m_business = Com::Make<CVezzoBusiness>();
        m_avatar->SetBusiness(m_business.Get());
        m_child = m_avatar.Get();
    } else {
        m_child = Util::Core::CreateInstance<IGFElement>(kPelmoShowControl);
        if (!m_child)
            return;
    }

    const auto wrapper = Com::Query<IVezzoUIWrapper>(m_child);
    if (!wrapper)
        return;
    m_setup.ApplyTo(wrapper.Get());
    Relayout();
    m_childEvents.Attach(m_child.Get(), kAvatarSizeEvent, &CContactImageControl::OnChildSizeEvent);
    m_child->Create(GetElement());
    if (avatar)
        m_business->SetControl(m_avatar.Get());
}

void CContactImageControl::Relayout()
{
    const auto wrapper = Com::Query<IVezzoUIWrapper>(m_child);
    if (!wrapper)
        return;
    IGFElement* const self = GetElement();
    if (m_layout == ImageLayout::SideBar) {
        const SIZE child = m_smallSize ? kShortAvatar : kTallAvatar;
        m_child->SetPosition({kSideBarMargin, kSideBarMargin});
        self->SetSize(Around(child));
        wrapper->SetSizeState(m_smallSize ? 1 : 0, m_smallSize);
        m_child->SetSize(child);
        return;
    }
    const ComPtr<IGFElement> parent = GetParent();
    if (!parent)
        return;
    const SIZE room = parent->GetSize();
    if (room.cx >= kNarrowParent) {
        self->SetFill(true);
        wrapper->SetSizeState(1, m_smallSize);
        m_child->SetSize(room.cy == kShortAvatar.cy ? kShortAvatar : room);
    } else {
        wrapper->SetSizeState(0, m_smallSize);
        self->SetFill(true);
        m_child->SetFill(true);
    }
}

HRESULT CContactImageControl::OnImageTypeUpdate(DWORD uin, BYTE type)
{
    if (uin != m_setup.uin)
        return S_OK;
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const bool wasAvatar = m_displayImageType == ImageType::Avatar;
    m_displayImageType = type;
    // Between the two pictures of the second client its own control follows.
    if ((type == ImageType::Avatar) != wasAvatar)
        RebuildImageChild();
    return S_OK;
}

HRESULT CContactImageControl::OnChatFrameEvent(DWORD, DWORD event, IYKData* data)
{
    if (event != ChatFrameEvent::Created || !data)
        return E_FAIL;
    if (ChatType::IsOneToOne(Bag::Get<int>(data, L"nChatFrameType", ChatType::None)))
        GetElement()->ApplyStyle(kSideBarCtrlStyle);
    return S_OK;
}

void CContactImageControl::OnChildSizeEvent(IYKData* data)
{
    if (!data)
        return;
    const BOOL smallSize = ReadFlag(data, kAvatarSmallSize);
    if (smallSize == m_smallSize)
        return;
    m_smallSize = smallSize;
    Relayout();
}
