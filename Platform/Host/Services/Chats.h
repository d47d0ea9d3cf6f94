#pragma once

#include "Host/Base/Core.h"
#include "Host/Base/Loop.h"
#include "Sdk/Chat.h"

namespace Host {

struct ChatMessage {
    // 0 for what a plug-in wrote.
    DWORD sender;
    MsgKind kind;
    ComPtr<IYKMsgPack> pack;
};

struct ChatTip {
    std::wstring text;
    int iconIndex;
    // Each link's text is also part of the tip's text.
    std::vector<MsgText> links;
    // As it was written.
    ComPtr<IYKData> record;
    Loop::Timer lifetime;
};

struct ChatSession {
    int type;
    // The frame's identity, which is only compared.
    const IUnknown* frame;
    std::vector<ChatMessage> messages;
    // By id, so the oldest first. A tip goes when its lifetime ends.
    std::map<int, ChatTip> tips;
};

// The open chat sessions by partner, with what has been written into them, and their frames' events. It shows nothing
// itself. User-interface thread.
class YKHOST_API Chats : public Facility<Chats> {
public:
    Chats(Core& core, Loop& loop) : m_core(core), m_loop(loop) {}

    // Comes before the frame's slots are filled, since what fills them asks for the session.
    ChatSession& Open(DWORD uin, IUnknown* frame = nullptr, int type = ChatType::Contact);
    // Comes after they are filled.
    void AnnounceFrame(DWORD uin);
    void Close(DWORD uin);

    // Null while the session is not open.
    ChatSession* Find(DWORD uin);
    // The partner of the session that the frame shows, or 0.
    DWORD PartnerOf(IUnknown* frame) const;

    // A message of the partner or of the own user: written, then announced.
    void Say(DWORD uin, DWORD sender, IYKMsgPack* message);
    void SetEditHasText(DWORD uin, bool hasText);
    // The messages that plug-ins offer for the partner's window, by content mode: 0 is one line, 1 is two.
    std::map<int, ComPtr<IYKMsgPack>> QueryUpdateContent(DWORD uin);

    bool Write(DWORD uin, const ChatMessage& message);
    int WriteTip(DWORD uin, IYKData* record);
    bool DeleteTip(DWORD uin, int id);

    // A session's messages or tips have changed.
    std::function<void(DWORD uin)> onChanged;

private:
    ComPtr<IYKData> Raise(DWORD uin, DWORD actor, DWORD event, ComPtr<IYKData> data);
    void Changed(DWORD uin) const;

    Core& m_core;
    Loop& m_loop;
    std::map<DWORD, ChatSession> m_sessions;
    int m_lastTipId = 0;
};

// The texts of a message, joined.
YKHOST_API std::wstring PlainText(IYKMsgPack* message);

} // namespace Host
