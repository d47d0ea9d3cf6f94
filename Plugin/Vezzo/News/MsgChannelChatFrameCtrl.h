// The chat window's line of the partner's message-channel news: a fixed prefix, the title and text, and a picture. A
// click on any of them opens the news link, marks the news clicked, reports the click and has the host redraw the
// partner's node in the contact list, whose flag then goes. The line itself stays as it is.
//
// Made by the contact-node provider for a line slot, which sets the contact and mode before Create; held by the slot's
// parent. User-interface thread.
#pragma once

#include "Core/GFElementImpl.h"
#include "Core/GFEventListenerHelper.h"
#include "Services/IYKMsgChannelChatFrameCtrl.h"

class CYKMsgChannelChatFrameCtrl final : public CGFElementImpl<IYKMsgChannelChatFrameCtrl, IGFSizeQuery> {
public:
    // IYKMsgChannelChatFrameCtrl
    STDMETHODIMP SetContact(DWORD uin, DWORD lineMode) override;

    // IGFElement. Builds the layout inside the parent and fills the line; S_OK whatever the outcome.
    STDMETHODIMP Create(IGFElement* parent) override;

    // IGFSizeQuery: the panel's wish, with its top and bottom margins.
    STDMETHODIMP MeasureDesiredSize(LONG width, LONG height, SIZE* size) override;

private:
    using ClickHandler = void (CYKMsgChannelChatFrameCtrl::*)();

    HRESULT FillLine();
    HRESULT AttachHandler(IGFElement* element, UINT event, ClickHandler handler);
    void OnSimpleInfoClick();
    void OnRichInfoClick();
    void OnInfoImageClick();
    void OnClick(bool titleLink, int report);
    void RefreshContactNode() const;

    DWORD m_uin = 0;
    DWORD m_lineMode = MsgChannelLineMode::TwoTexts;
    CGFEventListenerHelper<CYKMsgChannelChatFrameCtrl> m_events{this};
};

// Has the host read the contact's node flag again: all of it, then its time stamp.
void RefreshContactNodeFlag(DWORD uin);
