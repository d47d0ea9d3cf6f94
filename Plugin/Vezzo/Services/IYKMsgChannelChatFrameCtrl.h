// The line of a chat window that shows the partner's message-channel news. Made through the host core with this
// interface's identifier as the creation key, told its contact and line mode, then created in the slot's parent.
// User-interface thread.
#pragma once

#include "Sdk/Element.h"

// How much of the news the line shows.
namespace MsgChannelLineMode {
// The title, and beside it the text.
constexpr DWORD TwoTexts = 0;
// The title alone.
constexpr DWORD OneText = 1;
} // namespace MsgChannelLineMode

struct IYKMsgChannelChatFrameCtrl : IGFElement {
    // Before Create, which fills the line.
    STDMETHOD(SetContact)(DWORD uin, DWORD lineMode) = 0;
};
COM_INTERFACE(IYKMsgChannelChatFrameCtrl, IGFElement, "{A5CA7939-898F-4AF0-8F68-634F3B728211}");
