// The element that shows a contact's picture in a host slot: the avatar control with its business object when he shows
// the avatar, the second client's image control otherwise. It follows changes of the shown type and swaps the child
// when the type moves between the avatar and anything else, keeping the avatar control and business object for a later
// return. It draws nothing itself: it lays the child out, passes it space and enter, and lays out again when the child
// is stretched or shrunk. The providers and the card panel create it by its creation key. User-interface thread.
#pragma once

#include "Contact/ContactImageHolders.h"
#include "Core/GFElementImpl.h"
#include "Core/GFEventListenerHelper.h"
#include "Core/Holders.h"
#include "Services/IContactImageControl.h"
#include "Services/IVezzoUIWrapper.h"

class CVezzoUIWrapper;
class CVezzoBusiness;

class CContactImageControl final : public CGFElementImpl<IContactImageControl> {
public:
    // The side bar's frame round the avatar.
    static constexpr LONG kSideBarMargin = 2;
    // A parent narrower than this gets the short layout, filled.
    static constexpr LONG kNarrowParent = 100;

    CContactImageControl();
    ~CContactImageControl() override;

    // IContactImageControl
    STDMETHODIMP SetUin(DWORD uin) override;
    STDMETHODIMP SetChatFrameId(GUID frameId) override;
    STDMETHODIMP SetLayout(DWORD mode, BOOL smallSize) override;
    STDMETHODIMP SetRefreshButton(BOOL enable) override;
    STDMETHODIMP SetFuncPanel(BOOL enable) override;
    STDMETHODIMP SetRightButtonMenu(BOOL enable) override;
    STDMETHODIMP SetScene(int scene) override;

    // IGFElement. Create fails without a contact, building nothing.
    STDMETHODIMP Create(IGFElement* parent) override;
    STDMETHODIMP Uninit() override;

    // IGFElementHandler
    STDMETHODIMP OnEvent(IGFElement* source, GFMessage& message) override;

private:
    void RebuildImageChild();
    void Relayout();
    HRESULT OnImageTypeUpdate(DWORD uin, BYTE type);
    HRESULT OnChatFrameEvent(DWORD uin, DWORD event, IYKData* data);
    void OnChildSizeEvent(IYKData* data);

    BYTE m_displayImageType;
    // The contact, the scene, the chat frame and the switches, as each child gets them.
    ImageChildSetup m_setup;
    DWORD m_layout = ImageLayout::FromParent;
    BOOL m_smallSize = FALSE;
    ComPtr<IGFElement> m_child;
    CGFEventListenerHelper<CContactImageControl> m_childEvents{this};
    CContactImageEvtExt<CContactImageControl> m_imageEvents{this, &CContactImageControl::OnImageTypeUpdate};
    CAFChatFrameExt<CContactImageControl> m_chatFrameEvents{this, &CContactImageControl::OnChatFrameEvent};
    ComPtr<CVezzoUIWrapper> m_avatar;
    ComPtr<CVezzoBusiness> m_business;
};
