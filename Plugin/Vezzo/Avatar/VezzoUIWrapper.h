// The avatar control as the host places it wherever a contact's picture is the dressed-up avatar. Beside what the
// avatar control does, it carries the toolbar (a refresh button and a function panel that stretches or shrinks the
// control, opens the quick-change page and refreshes the avatar), the right-button menus, the quick-change page beside
// the window, and the refresh tips in the chat window.
//
// The contact-image control creates it with a business object, links the two, sets it up through IVezzoUIWrapper and
// then creates it in its slot. The business object calls the tips, the refresh flag, the quick-change page and the
// stretch toggle directly. The body lies in VezzoUIWrapper*.cpp, one file to a concern. User-interface thread.
#pragma once

#include "Avatar/FlashAvatarControl.h"
#include "Core/GFEventListenerHelper.h"

class CVezzoUIWrapper final : public Com::Extends<CFlashAvatarControl, IVezzoUIWrapper> {
public:
    // The toolbar's hiding after it was shown at creation.
    static constexpr DWORD kToolbarShowMs = 8000;
    static constexpr UINT kToolbarTimerId = 2;

    CVezzoUIWrapper();
    ~CVezzoUIWrapper() override;

    // IVezzoUIWrapper
    STDMETHODIMP SetUin(DWORD uin) override;
    STDMETHODIMP SetChatFrameId(GUID frameId) override;
    STDMETHODIMP SetSizeState(int layoutMode, BOOL smallSize) override;
    STDMETHODIMP EnableRefreshButton(BOOL enable) override;
    STDMETHODIMP EnableFuncPanel(BOOL enable) override;
    STDMETHODIMP EnableRightButtonMenu(BOOL enable) override;
    STDMETHODIMP SetScene(int scene) override;

    // IGFElement. Create answers the avatar control's failure.
    STDMETHODIMP Create(IGFElement* parent) override;
    STDMETHODIMP Uninit() override;

    // IGFElementHandler
    STDMETHODIMP OnEvent(IGFElement* source, GFMessage& message) override;
    STDMETHODIMP OnMessage(IGFElement* source, GFMessage& message) override;

    // For the business object.
    BOOL IsRefreshPending() const { return m_bRefreshPending; }
    void SetRefreshPending(BOOL pending) { m_bRefreshPending = pending; }
    // 0 under way, 1 succeeded, 2 failed, 3 nothing new; any other state shows nothing.
    void ShowUpdateTip(int state);
    // Opens the page at the address, or at the default one for null; closes it when it is open.
    void ShowQuickChangePage(LPCWSTR url);
    void ToggleStretch();

protected:
    HRESULT OnRelayout(IGFElement* source, GFMessage& message) override;

private:
    HRESULT OnTimer(UINT id);

    // Toolbar and function panel (VezzoUIWrapperToolbar.cpp).
    BOOL BuildToolbar();
    BOOL IsFirstTimeEveryDay();
    // Both end by handing the message to the avatar control, unless the cursor went onto the toolbar.
    HRESULT OnMouseEnter(IGFElement* source, GFMessage& message);
    HRESULT OnMouseLeave(IGFElement* source, GFMessage& message);
    void OnStretchEnter();
    void OnStretchLeave();
    void OnQuickChangeEnter();
    void OnQuickChangeLeave();
    void OnRefreshEnter();
    void OnRefreshLeave();
    void PressButton(IGFElement* button);
    void ReleaseButton(IGFElement* button);
    void GrowButton(IGFElement* button);
    void ShrinkButton(IGFElement* button);
    void ResetButtons();

    // Quick-change page (VezzoUIWrapperQuickChange.cpp).
    CYKStringW BuildQuickChangeUrl();
    // 0 no page, 1 left of the frame, 2 right of it.
    int GetQuickChangePageSide();
    BOOL GetQuickChangePageRect(RECT* rect);
    HRESULT OnBeforeNavigate2(LPCWSTR url, VARIANT_BOOL* cancel);
    HRESULT OnNavigateComplete2(LPCWSTR url);
    // After the frame moved: the page follows it, hides while it is minimised and closes when it is maximised.
    void KeepQuickChangePageWithFrame();
    // At tear-down: the page closes and the frame's entry of the pages shown goes.
    void CloseQuickChangePage();

    // Right-button menus (VezzoUIWrapperMenu.cpp).
    HRESULT ShowRightButtonMenu();
    HRESULT OnMenuCommand(UINT event, IGFElement* source, IYKData* data);

    // Refresh and tips (VezzoUIWrapperTips.cpp).
    void RefreshAvatar();
    void OnRefreshButtonClick();
    void OnPanelRefreshClick();
    void OnMenuRefresh();
    void ReportClickRefresh();
    void ShowChatTip(int iconIndex, const CYKStringW& text, int lifetime, const CYKStringW& link);

    BOOL m_bRefreshButton = FALSE;
    BOOL m_bFuncPanel = FALSE;
    BOOL m_bRightButtonMenu = FALSE;
    BOOL m_bDynaShow = FALSE;
    BOOL m_bRefreshPending = FALSE;
    int m_nChatTipId = -1;
    BOOL m_bStretchHover = FALSE;
    GUID m_guidChatFrame{};
    ComPtr<IGFButton> m_spRefreshButton;
    ComPtr<IGFElement> m_spFuncPanel;
    ComPtr<IGFPictureItem> m_spStretchButton;
    ComPtr<IGFPictureItem> m_spQuickChangeButton;
    ComPtr<IGFPictureItem> m_spPanelRefreshButton;
    ComPtr<IGFPopupFrame> m_spQuickChangePage;
    ComPtr<IGFBrowser> m_spQuickChangeWeb;
    CYKWebBrowserEvents<CVezzoUIWrapper> m_browserEvents{this, &CVezzoUIWrapper::OnBeforeNavigate2,
                                                         &CVezzoUIWrapper::OnNavigateComplete2};
    BOOL m_bPageShown = FALSE;
    CGFEventListener<CVezzoUIWrapper> m_menuEvents{this, &CVezzoUIWrapper::OnMenuCommand};
    // The buttons' events and messages; the message helper listens to the control's own element.
    CGFEventListenerHelper<CVezzoUIWrapper> m_buttonEvents{this};
    CGFMessageListenerHelper<CVezzoUIWrapper> m_buttonMessages{this};
    CYKTimerCallback<CVezzoUIWrapper> m_timer{this, &CVezzoUIWrapper::OnTimer};
};
