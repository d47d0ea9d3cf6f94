/*
 * Keeps the open chat sessions in a map by partner, stores the messages and tips written into
 * them, and raises the frame events that plug-ins hear through IAFChatFrameExt. Open has to come
 * first: writing, announcing and querying do nothing for a partner without a session. Whatever
 * alters the sessions or their contents ends in Changed, which calls onChanged if it is set. The
 * Util functions at the end reach the same object through Chats::Current and answer false or
 * kNoTip when there is none.
 */
#include "Host/Services/Chats.h"

#include "Sdk/Contacts.h"

namespace Host {

namespace {

class TextElement final : public Com::Object<IYKMsgTextElement> {
public:
    explicit TextElement(CYKStringW text) : m_text(std::move(text)) {}
    STDMETHODIMP GetText(BSTR* text) override
    try {
        if (!text)
            return E_POINTER;
        *text = MakeYKBSTR(m_text).Detach();
        return S_OK;
    }
    COM_CATCH_RETURN()

private:
    const CYKStringW m_text;
};

class SysFaceElement final : public Com::Object<IYKMsgSysFaceElement> {
public:
    explicit SysFaceElement(BYTE index) : m_index(index) {}
    STDMETHODIMP GetFaceIndex(BYTE* index) override
    {
        if (!index)
            return E_POINTER;
        *index = m_index;
        return S_OK;
    }

private:
    const BYTE m_index;
};

class MsgPack final : public Com::Object<IYKMsgPack> {
public:
    STDMETHODIMP_(const std::vector<MsgElement>&) GetElements() override { return m_elements; }

    STDMETHODIMP GetElementCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = static_cast<UINT>(m_elements.size());
        return S_OK;
    }

    STDMETHODIMP GetElementKind(UINT index, int* kind) override
    {
        if (!kind)
            return E_POINTER;
        if (index >= m_elements.size())
            return E_INVALIDARG;
        // Indexed by the position of the alternative that the element holds, so the order here
        // must follow that of MsgElement: an element whose index() is 1 reports SysFace.
        constexpr int kinds[] = {MsgElementKind::Text, MsgElementKind::SysFace, MsgElementKind::Image};
        *kind = kinds[m_elements[index].index()];
        return S_OK;
    }

    STDMETHODIMP GetElement(UINT index, REFIID iid, void** element) override
    try {
        if (!element)
            return E_POINTER;
        *element = nullptr;
        if (index >= m_elements.size())
            return E_INVALIDARG;
        // A new object is made at each call with its own copy of the text or index, so it stays as
        // it is when the pack grows or goes.
        ComPtr<IUnknown> object;
        if (const auto* text = std::get_if<MsgText>(&m_elements[index]))
            object = ComPtr<IYKMsgTextElement>(Com::Make<TextElement>(text->text));
        else if (const auto* face = std::get_if<MsgFace>(&m_elements[index]))
            object = ComPtr<IYKMsgSysFaceElement>(Com::Make<SysFaceElement>(face->index));
        // An element that is neither text nor a face has no object and ends in E_NOINTERFACE.
        // QueryInterface takes the caller's reference, so the local one may go.
        return object ? object->QueryInterface(iid, element) : E_NOINTERFACE;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP Add(const MsgElement& element) override
    try {
        m_elements.push_back(element);
        return S_OK;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP_(IYKData*) GetFormat() override { return m_format.Get(); }

private:
    std::vector<MsgElement> m_elements;
    // GetFormat hands this out without adding a reference, so a caller that keeps it beyond the
    // pack's life must take its own.
    const ComPtr<IYKData> m_format = Util::Data::CreateYKData();
};

// A frame is known by its identity, whichever of its interfaces is at hand.
const IUnknown* Identity(IUnknown* frame)
{
    // COM guarantees that one object gives the same pointer whenever it is asked for IUnknown, so
    // two different interfaces of a frame compare equal here. The reference is dropped on return.
    return Com::Query<IUnknown>(frame).Get();
}

std::vector<MsgText> TipLinks(IYKData* record)
{
    std::vector<MsgText> links;
    for (const ComPtr<IYKData>& link : Bag::Children(record, L"arLinkData")) {
        links.push_back({Bag::GetString(link, L"strLinkText"),
                         MsgLink{Bag::Get<GUID>(link, L"guidLink"), Bag::GetString(link, L"strCoreName"), link},
                         nullptr});
    }
    return links;
}

} // namespace

ChatSession& Chats::Open(DWORD uin, IUnknown* frame, int type)
{
    // Makes the session at the first call and finds it again at later ones: a second Open renews
    // the type and the frame but keeps the messages and tips. The reference holds until Close, as
    // map entries do not move when others come or go.
    ChatSession& session = m_sessions[uin];
    session.type = type;
    session.frame = Identity(frame);
    Changed(uin);
    return session;
}

void Chats::AnnounceFrame(DWORD uin)
{
    if (const ChatSession* session = Find(uin))
        Raise(uin, uin, ChatFrameEvent::Created, Util::Data::CreateYKData({{L"nChatFrameType", session->type}}));
}

void Chats::Close(DWORD uin)
{
    // The session's tips end with it; their timers must not outlive the map entry that they name.
    const auto found = m_sessions.find(uin);
    if (found == m_sessions.end())
        return;
    // Once onChanged runs, Find no longer sees the session, while its messages, tips and timers
    // live on in this local until the function returns.
    const ChatSession closed = std::move(found->second);
    m_sessions.erase(found);
    Changed(uin);
}

ChatSession* Chats::Find(DWORD uin)
{
    const auto found = m_sessions.find(uin);
    return found == m_sessions.end() ? nullptr : &found->second;
}

DWORD Chats::PartnerOf(IUnknown* frame) const
{
    const IUnknown* identity = Identity(frame);
    // A null identity must not reach the loop, where it would match a session that was opened
    // without a frame.
    if (!identity)
        return 0;
    for (const auto& [uin, session] : m_sessions) {
        if (session.frame == identity)
            return uin;
    }
    return 0;
}

void Chats::Say(DWORD uin, DWORD sender, IYKMsgPack* message)
{
    // Write refuses a session that is not open, so no event goes out for a message that was not
    // stored.
    if (!message || !Write(uin, {sender, MsgKind::Chat, message}))
        return;
    // The frame goes by the partner and the actor by the sender: when the own user 10001 writes to
    // 10002, dwChatFrameID is 10002, the actor is 10001 and bSelfMsg is true.
    Raise(uin, sender, ChatFrameEvent::Message,
          Util::Data::CreateYKData(
              {{L"iMsgPack", ComPtr<IUnknown>(message)}, {L"bSelfMsg", sender == Util::Contact::GetSelfUin()}}));
}

void Chats::SetEditHasText(DWORD uin, bool hasText)
{
    if (Find(uin))
        Raise(uin, uin, ChatFrameEvent::EditChanged, Util::Data::CreateYKData({{L"bHasTextInEdit", hasText}}));
}

std::map<int, ComPtr<IYKMsgPack>> Chats::QueryUpdateContent(DWORD uin)
{
    std::map<int, ComPtr<IYKMsgPack>> content;
    if (!Find(uin))
        return content;
    // Raise returns the very object that the sinks were given, so what they put into it can be
    // read here.
    const ComPtr<IYKData> answer = Raise(uin, uin, ChatFrameEvent::QueryUpdateContent, Util::Data::CreateYKData());
    for (const ComPtr<IYKData>& item : Bag::Children(answer, L"arUpdateContent")) {
        const std::optional<int> mode = Bag::Find<int>(item, L"nContentMode");
        // An item without a mode or a message is passed over; of two with the same mode the later
        // one wins.
        if (const ComPtr<IYKMsgPack> message = Util::Msg::GetMsgPack(item); mode && message)
            content[*mode] = message;
    }
    return content;
}

bool Chats::Write(DWORD uin, const ChatMessage& message)
{
    ChatSession* session = Find(uin);
    if (!session || !message.pack)
        return false;
    session->messages.push_back(message);
    Changed(uin);
    return true;
}

int Chats::WriteTip(DWORD uin, IYKData* record)
{
    ChatSession* session = Find(uin);
    if (!session || !record)
        return Util::ChatSession::kNoTip;
    // Counted from 1 across all sessions, and not given again when a tip goes, so an old id held
    // by a timer or a plug-in does not hit a newer tip.
    const int id = ++m_lastTipId;
    ChatTip& tip = session->tips[id];
    tip.text = Bag::GetString(record, L"strText");
    tip.iconIndex = Bag::Get<int>(record, L"nIconIndex");
    tip.links = TipLinks(record);
    tip.record = record;
    // A lifetime of zero or less starts no timer, and the tip then stays until DeleteTip or Close.
    // The timer names the tip by partner and id, not by reference.
    if (const int lifetime = Bag::Get<int>(record, L"nLifetime"); lifetime > 0)
        tip.lifetime = m_loop.After(static_cast<DWORD>(lifetime), [this, uin, id] { DeleteTip(uin, id); });
    Changed(uin);
    return id;
}

bool Chats::DeleteTip(DWORD uin, int id)
{
    ChatSession* session = Find(uin);
    if (!session)
        return false;
    const auto found = session->tips.find(id);
    if (found == session->tips.end())
        return false;
    // Its timer may be the one that runs this.
    const ChatTip removed = std::move(found->second);
    session->tips.erase(found);
    Changed(uin);
    return true;
}

// Adds the partner's number to the data, then passes the same object to each sink in turn, so a
// later sink sees what an earlier one wrote. The data must not be null.
ComPtr<IYKData> Chats::Raise(DWORD uin, DWORD actor, DWORD event, ComPtr<IYKData> data)
{
    data->Set(L"dwChatFrameID", uin);
    m_core.Fire<IAFChatFrameExt>([&](IAFChatFrameExt* sink) { sink->OnEvent(actor, event, data.Get()); });
    return data;
}

void Chats::Changed(DWORD uin) const
{
    if (onChanged)
        onChanged(uin);
}

std::wstring PlainText(IYKMsgPack* message)
{
    std::wstring text;
    if (!message)
        return text;
    // Only texts count: "Hi", a face and " there" give "Hi there".
    for (const MsgElement& element : message->GetElements()) {
        if (const auto* part = std::get_if<MsgText>(&element))
            text += part->text;
    }
    return text;
}

} // namespace Host

namespace Util::Msg {

ComPtr<IYKMsgPack> CreateMsgPack(std::initializer_list<MsgElement> elements)
{
    const ComPtr<IYKMsgPack> pack = Com::Make<Host::MsgPack>();
    for (const MsgElement& element : elements)
        pack->Add(element);
    return pack;
}

BYTE GetSysFaceCodeFromIndex(BYTE index)
{
    return static_cast<BYTE>(kFirstSysFaceCode + index);
}

} // namespace Util::Msg

namespace Util::Misc {

CYKStringW GetTipIconFile(TipIcon icon)
{
    return icon == TipIcon::Warning ? L"platformres:TipWarning.png" : L"platformres:TipInformation.png";
}

} // namespace Util::Misc

namespace Util::ChatSession {

bool QueryYKChatSession(DWORD uin, int type)
{
    Host::Chats* chats = Host::Chats::Current();
    const Host::ChatSession* session = chats ? chats->Find(uin) : nullptr;
    // A session that is open under another type counts as none.
    return session && session->type == type;
}

bool GetIDAndTypeInFromChatWnd(IUnknown* frame, DWORD* id, int* type)
{
    Host::Chats* chats = Host::Chats::Current();
    if (!chats || !id || !type)
        return false;
    // PartnerOf gives 0 for a frame without a session, and id and type are then left untouched.
    // Any other answer names an entry in the map, so the Find below cannot give null.
    const DWORD partner = chats->PartnerOf(frame);
    if (!partner)
        return false;
    *id = partner;
    *type = chats->Find(partner)->type;
    return true;
}

bool WriteMsgInContactChatSession(DWORD uin, IYKMsgPack* message, MsgKind kind)
{
    Host::Chats* chats = Host::Chats::Current();
    // Unlike Say, this raises no event for the plug-ins; only onChanged hears of the message.
    return chats && chats->Write(uin, {0, kind, message});
}

int WriteTipInContactChatSession(DWORD uin, IYKData* tip)
{
    Host::Chats* chats = Host::Chats::Current();
    return chats ? chats->WriteTip(uin, tip) : kNoTip;
}

bool DeleteTipInContactChatSession(DWORD uin, IYKData* removal)
{
    Host::Chats* chats = Host::Chats::Current();
    // The id is the one that WriteTipInContactChatSession returned; a removal that lacks it
    // deletes nothing.
    const std::optional<int> id = Bag::Find<int>(removal, L"nBlueBarID");
    return chats && id && chats->DeleteTip(uin, *id);
}

} // namespace Util::ChatSession
