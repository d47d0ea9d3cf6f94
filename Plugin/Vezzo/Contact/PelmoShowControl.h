// The element that shows a contact's picture when it is not the avatar: one of the twelve system pictures, or the
// custom picture that the second client's picture service keeps for him. The contact-image control creates it as its
// child and sets it up through IVezzoUIWrapper. While the cursor is over it, it shows a refresh button and a toolbar
// (stretch or shrink, refresh, change the own picture), polling on idle until the cursor leaves; a user who does not
// run the second client gets a tip over an online contact's picture, and is sent to that client's web site by a click.
// It follows the contact's image type, system picture and custom picture until its element is torn down.
// User-interface thread.
#pragma once

#include "Contact/ContactImageHolders.h"
#include "Contact/PelmoShowHolders.h"
#include "Core/GFElementImpl.h"
#include "Core/GFEventListenerHelper.h"
#include "Core/Holders.h"
#include "Sdk/Controls.h"
#include "Services/IContactImageControl.h"
#include "Services/IVezzoUIWrapper.h"

// The control's main interface: the host element, with nothing of its own. Its identifier is the creation key.
struct IPelmoShowControl : IGFElement {};
COM_INTERFACE(IPelmoShowControl, IGFElement, "{6060FDA6-13D3-4BB5-897A-91DD1694EE8C}");

// The folder key of the plug-in's data folder, which holds the system pictures.
CYKStringW GetPluginDataKey();

// The file of a system picture; an index past the last picture stands for the first.
CYKStringW GetSysPersonalImagePath(BYTE index);
inline constexpr BYTE kSysPersonalImageCount = 12;

class CPelmoShowControl final : public CGFElementImpl<IPelmoShowControl, IVezzoUIWrapper> {
public:
    // The fixed size of the picture in a layout other than 0.
    static constexpr SIZE kPictureSize{140, 226};
    // A control narrower than this centres the fixed-size picture.
    static constexpr LONG kNarrowControl = 130;

    CPelmoShowControl() = default;
    ~CPelmoShowControl() override;

    // IVezzoUIWrapper. The refresh button is never offered on the user's own picture.
    STDMETHODIMP SetUin(DWORD uin) override;
    STDMETHODIMP SetChatFrameId(GUID frameId) override;
    STDMETHODIMP SetSizeState(int layoutMode, BOOL smallSize) override;
    STDMETHODIMP EnableRefreshButton(BOOL enable) override;
    STDMETHODIMP EnableFuncPanel(BOOL enable) override;
    STDMETHODIMP EnableRightButtonMenu(BOOL enable) override;
    STDMETHODIMP SetScene(int scene) override;

    // IGFElement. Create fails without a contact, and when the picture cannot be made.
    STDMETHODIMP Create(IGFElement* parent) override;
    STDMETHODIMP Uninit() override;

    // IGFElementHandler
    STDMETHODIMP OnEvent(IGFElement* source, GFMessage& message) override;

private:
    bool IsSelf() const;
    void ApplyPictureGeometry();
    void BuildToolbar();
    void ShowImage(BYTE type);
    void AttachTip();
    void DropTip();
    void PlaceRefreshButton();
    void ShowChangeSizeState();

    HRESULT OnImageTypeUpdate(DWORD uin, BYTE type);
    HRESULT OnSystemIndexUpdate(DWORD uin, BYTE index);
    HRESULT OnCustomFileUpdate(DWORD uin, BSTR path);
    HRESULT OnIdle(UINT id);
    void OnRefreshClick();
    void OnChangeImageClick();
    void OnPictureClick();
    void OnChangeSizeClick();

    DWORD m_uin = 0;
    int m_layoutMode = 0;
    BOOL m_refreshButton = FALSE;
    BOOL m_funcPanel = FALSE;
    BOOL m_smallSize = FALSE;
    ComPtr<IGFImage> m_picture;
    ComPtr<IGFElement> m_refreshButtonElement;
    ComPtr<IGFButton> m_changeSize;
    ComPtr<IGFElement> m_toolbar;
    // Where the avatar's refresh button would lie; kept for its place alone.
    ComPtr<IGFElement> m_refreshSpot;
    CGFEventListenerHelper<CPelmoShowControl> m_events{this};
    CContactImageEvtExt<CPelmoShowControl> m_imageEvents{this, &CPelmoShowControl::OnImageTypeUpdate};
    CPelmoShowEvtExt<CPelmoShowControl> m_pelmoEvents{this, &CPelmoShowControl::OnSystemIndexUpdate,
                                                      &CPelmoShowControl::OnCustomFileUpdate};
    CYKIdleCallback<CPelmoShowControl> m_idle{this, &CPelmoShowControl::OnIdle};
    ComPtr<IGFTipWindow> m_tip;
};
