// Decorates the host's contact list and chat windows: the flag on a contact's node that says his avatar has news in
// the message channel, the avatar-VIP and co-branded flags of a contact's tip and card, the news messages that a chat
// window offers when it opens, and the news line in a chat window's line slots. It keeps nothing of its own: each
// answer is read from the contact's message-channel record and the host's flags. When a record changes, the message
// channel tells it, and it has the host read the node again.
//
// Created by the host as a component, which asks it for one extension object per slot or event. User-interface thread.
#pragma once

#include "Core/Holders.h"

class CContactNodeProvider final : public Com::CoClass<IPluginComponentExt> {
public:
    // News for the chat window stops being offered after this many whole days.
    static constexpr DWORD kFreshDays = 21;

    // IPluginComponent. OnInit binds the extensions and listens to the host's co-branded flags.
    STDMETHODIMP OnInit() override;
    STDMETHODIMP OnUnInit() override { return S_OK; }

    // IPluginComponentExt
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

    // Whether the contact's news is fresh and meant for the chat window: new, neither shown there nor clicked, at most
    // kFreshDays old, with a title and a text.
    static BOOL ShouldShowMsgChannelLine(DWORD uin);
    // One announcement of the contact's news for the chat window, in grey: the picture, the prefix and the news as a
    // link. Line mode 1 runs the title and text together; mode 0 keeps their line breaks.
    static HRESULT BuildMsgChannelMsgPack(DWORD uin, IYKMsgPack* pack, int lineMode);

private:
    HRESULT ContactNodeFlagExt_GetProperties(REFGUID element, LPCWSTR key, IYKData* in, IYKData** out);
    HRESULT ContactNodeFlagExt_OnEvent(REFGUID element, DWORD event, IYKData* data);
    HRESULT ContactTipsVASFlagExt_GetProperties(REFGUID element, LPCWSTR key, IYKData* in, IYKData** out);
    HRESULT ContactTipsVASFlagExt_OnEvent(REFGUID element, DWORD event, IYKData* data);
    HRESULT OnFriendMsgChannelUpdate(DWORD uin, DWORD reserved);
    HRESULT OnIMContactFlagChange(BYTE flagType, IYKData* change, DWORD code);

    // The chat window's side.
    HRESULT OnChatFrameEvent(DWORD uin, DWORD event, IYKData* data);
    HRESULT MsgChannelLine_GetControl(IYKData* props, IGFElement* parent, IGFElement** out, DWORD lineMode);
    HRESULT FirstLine_GetControl(IYKData* props, IGFElement* parent, IGFElement** out);
    HRESULT SecondLine_GetControl(IYKData* props, IGFElement* parent, IGFElement** out);
    HRESULT MsgChannelLine_OnEvent(REFGUID element, DWORD event, IYKData* data);

    HRESULT VipFlagProperties(DWORD uin, DWORD place, IYKData** out);
    HRESULT DunkoFlagProperties(DWORD uin, IYKData** out);
    void OnVipFlagClick(DWORD uin, DWORD place, const CYKStringW& adtag);
    void OnDunkoFlagClick(const CYKStringW& adtag);

    CYKVezzoMsgChannelEvt<CContactNodeProvider> m_msgChannelSink{this};
    CGFElementExt<CContactNodeProvider> m_nodeFlag{this};
    CGFElementExt<CContactNodeProvider> m_tipFlags{this};
    CGFElementExt<CContactNodeProvider> m_firstLine{this};
    CGFElementExt<CContactNodeProvider> m_secondLine{this};
    CAFChatFrameExt<CContactNodeProvider> m_chatFrame{this};
    CYKIMContactFlagEvent<CContactNodeProvider> m_contactFlags{this};
};
