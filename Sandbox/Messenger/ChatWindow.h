// One chat window: the conversation with a partner, and the side bar whose two slots the plug-in fills with the
// partner's picture and the user's own. The host's chat session is open while the window is.
//
// Owned by Windows, which closes it and may destroy it later, when the window's own listeners are through; it then no
// longer uses Windows. User-interface thread.
#pragma once

#include "Windows.h"

namespace Messenger {

class FacePicker;

class ChatWindow {
public:
    ChatWindow(Windows& windows, DWORD partner);
    ~ChatWindow();
    ChatWindow(const ChatWindow&) = delete;
    ChatWindow& operator=(const ChatWindow&) = delete;

    // Opens the session, builds the frame, fills the slots and announces the frame.
    bool Open(POINT place);
    // Destroys the frame, when it is not going already, and ends the session.
    void Close();

    DWORD Partner() const { return m_partner; }
    IGFFrame* Frame() const { return m_frame.Get(); }
    // The side bar's places, and what the plug-in put there; null where it put nothing.
    ComPtr<IGFElement> PeerSlot() const;
    ComPtr<IGFElement> SelfSlot() const;
    IGFElement* PeerControl() const { return m_peerControl.Get(); }
    IGFElement* SelfControl() const { return m_selfControl.Get(); }
    // The window's face picker, which its Faces button opens.
    FacePicker& Faces() const { return *m_facePicker; }

    // The session's messages and tips as the window shows them.
    void ShowSession();
    void ShowStatus();
    void ShowTyping(bool typing);

private:
    // One text element for each line of the parts, in the body.
    void ShowLines(IGFElement* body, const wchar_t* layout, const std::vector<MsgText>& parts, bool notice);
    // The message's pictures in a row, which shows only when there is one.
    void ShowPictures(IGFElement* row, IYKMsgPack* message);
    void Send();

    Windows& m_windows;
    const DWORD m_partner;
    GUID m_frameId{};
    ComPtr<IGFFrame> m_frame;
    ComPtr<IGFElement> m_peerControl;
    ComPtr<IGFElement> m_selfControl;
    size_t m_shownMessages = 0;
    std::unique_ptr<FacePicker> m_facePicker;
};

} // namespace Messenger
