#include "Avatar/VezzoUIWrapper.h"

#include "Sdk/Client.h"

CVezzoUIWrapper::CVezzoUIWrapper() : m_bDynaShow(Util::Misc::IsServerControlBitOn(ControlBit::DynamicShow)) {}

CVezzoUIWrapper::~CVezzoUIWrapper()
{
    YKTimer::EraseTimerCallback(m_timer, YKTimer::kAllIds);
    m_timer.Unbind();
    m_menuEvents.Unbind();
    m_browserEvents.Unbind();
    m_buttonEvents.DetachAll();
    m_buttonMessages.Detach();
}

STDMETHODIMP CVezzoUIWrapper::SetUin(DWORD uin)
{
    m_uin = uin;
    return S_OK;
}

STDMETHODIMP CVezzoUIWrapper::SetChatFrameId(GUID frameId)
{
    m_guidChatFrame = frameId;
    return S_OK;
}

STDMETHODIMP CVezzoUIWrapper::SetSizeState(int layoutMode, BOOL smallSize)
{
    m_sizeState = layoutMode;
    m_winState = smallSize;
    return S_OK;
}

STDMETHODIMP CVezzoUIWrapper::EnableRefreshButton(BOOL enable)
{
    m_bRefreshButton = enable;
    return S_OK;
}

STDMETHODIMP CVezzoUIWrapper::EnableFuncPanel(BOOL enable)
{
    m_bFuncPanel = enable;
    if (m_spFuncPanel)
        m_spFuncPanel->SetHidden(!enable);
    return S_OK;
}

STDMETHODIMP CVezzoUIWrapper::EnableRightButtonMenu(BOOL enable)
{
    m_bRightButtonMenu = enable;
    return S_OK;
}

STDMETHODIMP CVezzoUIWrapper::SetScene(int scene)
{
    m_scene = scene;
    return S_OK;
}

STDMETHODIMP CVezzoUIWrapper::Create(IGFElement* parent)
try {
    RETURN_IF_FAILED(CFlashAvatarControl::Create(parent));
    // The panel shows by itself once a day, for the own avatar and for the others' apart, where the server wants it.
    if (!m_bFuncPanel || !IsFirstTimeEveryDay())
        return S_OK;
    if (!Util::Misc::IsServerControlBitOn(IsOwnAvatar() ? ControlBit::OwnAutoToolbar : ControlBit::FriendAutoToolbar))
        return S_OK;
    BuildToolbar();
    if (m_spFuncPanel)
        m_spFuncPanel->SetHidden(false);
    YKTimer::SetTimeout(kToolbarShowMs, m_timer, kToolbarTimerId);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoUIWrapper::Uninit()
{
    CloseQuickChangePage();
    YKTimer::EraseTimerCallback(m_timer, YKTimer::kAllIds);
    // The message helper listens to this element itself, and would keep it.
    m_buttonMessages.Detach();
    m_buttonEvents.DetachAll();
    // The toolbar went with the control's children; a control created again builds it anew.
    m_spRefreshButton.Reset();
    m_spFuncPanel.Reset();
    m_spStretchButton.Reset();
    m_spQuickChangeButton.Reset();
    m_spPanelRefreshButton.Reset();
    m_bStretchHover = FALSE;
    return CFlashAvatarControl::Uninit();
}

HRESULT CVezzoUIWrapper::OnTimer(UINT id)
{
    if (id == kToolbarTimerId && m_spFuncPanel)
        m_spFuncPanel->SetHidden(true);
    return S_OK;
}

STDMETHODIMP CVezzoUIWrapper::OnEvent(IGFElement* source, GFMessage& message)
try {
    if (source == GetElement()) {
        if (message.id == GFMsg::MouseEnter)
            return OnMouseEnter(source, message);
        if (message.id == GFMsg::MouseLeave)
            return OnMouseLeave(source, message);
    }
    return CFlashAvatarControl::OnEvent(source, message);
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoUIWrapper::OnMessage(IGFElement* source, GFMessage& message)
try {
    if (message.id != GFMsg::RButtonUp)
        return CFlashAvatarControl::OnMessage(source, message);
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    ShowRightButtonMenu();
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT CVezzoUIWrapper::OnRelayout(IGFElement* source, GFMessage& message)
{
    CFlashAvatarControl::OnRelayout(source, message);
    KeepQuickChangePageWithFrame();
    return S_OK;
}
