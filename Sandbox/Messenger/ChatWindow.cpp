#include "ChatWindow.h"

namespace Messenger {

namespace {

// What the partner says, one after the other, when he is made to write.
constexpr const wchar_t* kPartnerLines[] = {
    L"Hi! Have you seen my new look?",
    L"I am down at the harbour this afternoon.",
    L"Shall we meet for dinner later?",
};

} // namespace

ChatWindow::ChatWindow(Windows& windows, DWORD partner) : m_windows(windows), m_partner(partner)
{
    CoCreateGuid(&m_frameId);
}

bool ChatWindow::Open(POINT place)
{
    Host::Runtime& host = m_windows.host;
    const Host::Contact* partner = host.contacts.Find(m_partner);
    m_frame = Com::Query<IGFFrame>(partner ? m_windows.Build(L"ChatWindow", nullptr) : nullptr);
    if (!m_frame)
        return false;
    m_frame->SetTitle(L"Chat with " + partner->name);
    m_frame->SetPosition(place);
    if (const auto name = Windows::Child<IGFStatic>(m_frame.Get(), L"PartnerName"))
        name->SetText(partner->name);
    if (const auto label = Windows::Child<IGFStatic>(m_frame.Get(), L"ActionsLabel"))
        label->SetText(partner->name + L":");
    ShowStatus();

    // What fills the slots asks which session the frame shows.
    host.chats.Open(m_partner, m_frame.Get(), ChatType::Contact);
    const auto peer = Util::Data::CreateYKData({{L"dwUin", m_partner}, {L"uidWCFid", m_frameId}});
    m_peerControl = FillSlot(host.core, ExtPtChatSideBarPeer[0], peer.Get(), PeerSlot().Get());
    const auto self = Util::Data::CreateYKData({{L"dwUin", host.contacts.SelfUin()}, {L"uidWCFid", m_frameId}});
    m_selfControl = FillSlot(host.core, ExtPtChatSideBarSelf[0], self.Get(), SelfSlot().Get());

    IGFFrame* const frame = m_frame.Get();
    Windows::OnEvent(frame->FindChild(L"Send").Get(), GFEvent::Click, [this](IYKData*) { Send(); });
    const ComPtr<IGFElement> input = frame->FindChild(L"Input");
    Windows::OnEvent(input.Get(), GFEvent::TextEntered, [this](IYKData*) { Send(); });
    Windows::OnEvent(input.Get(), GFEvent::TextChanged, [this, input = input.Get()](IYKData*) {
        const auto edit = Com::Query<IGFStatic>(input);
        m_windows.host.chats.SetEditHasText(m_partner, edit && !edit->GetText().empty());
    });
    const ComPtr<IGFElement> types = frame->FindChild(L"PartnerTypes");
    Windows::OnEvent(types.Get(), GFEvent::CheckChanged, [this, types = types.Get()](IYKData*) {
        const auto button = Com::Query<IGFButton>(types);
        m_windows.SetTyping(m_partner, button && button->IsChecked());
    });
    Windows::OnEvent(frame->FindChild(L"PartnerWrites").Get(), GFEvent::Click, [this](IYKData*) {
        static size_t next = 0;
        m_windows.PartnerWrites(m_partner, kPartnerLines[next++ % std::size(kPartnerLines)]);
    });
    Windows::OnEvent(frame->FindChild(L"PartnerStatusButton").Get(), GFEvent::Click, [this](IYKData*) {
        const WORD status = Util::Contact::GetStatus(m_partner);
        m_windows.SetStatus(m_partner, status == ContactStatus::Away ? ContactStatus::Online : ContactStatus::Away);
    });
    Windows::OnEvent(frame->FindChild(L"PartnerOutfit").Get(), GFEvent::Click,
                     [this](IYKData*) { m_windows.ChangeOutfit(m_partner); });
    // The title bar's close button, or anything else that destroys the frame, ends the session.
    Windows::OnEvent(frame, GFEvent::Closing, [this](IYKData*) {
        // It is being destroyed already.
        const ComPtr<IGFFrame> closing = std::exchange(m_frame, nullptr);
        m_windows.CloseChat(m_partner);
    });

    ShowSession();
    m_frame->Show(SW_SHOW);
    m_frame->Activate();
    host.chats.AnnounceFrame(m_partner);
    return true;
}

void ChatWindow::Close()
{
    const ComPtr<IGFFrame> frame = std::exchange(m_frame, nullptr);
    m_peerControl = nullptr;
    m_selfControl = nullptr;
    if (frame)
        frame->Destroy();
    m_windows.host.chats.Close(m_partner);
}

ComPtr<IGFElement> ChatWindow::PeerSlot() const
{
    return m_frame ? m_frame->FindChild(L"PeerSlot") : nullptr;
}

ComPtr<IGFElement> ChatWindow::SelfSlot() const
{
    return m_frame ? m_frame->FindChild(L"SelfSlot") : nullptr;
}

void ChatWindow::ShowSession()
{
    const Host::ChatSession* session = m_windows.host.chats.Find(m_partner);
    const ComPtr<IGFElement> history = m_frame ? m_frame->FindChild(L"History") : nullptr;
    const ComPtr<IGFElement> tips = m_frame ? m_frame->FindChild(L"Tips") : nullptr;
    if (!session || !history || !tips)
        return;

    // The history only grows; the tips come and go.
    ComPtr<IGFElement> last;
    for (; m_shownMessages < session->messages.size(); ++m_shownMessages) {
        const Host::ChatMessage& message = session->messages[m_shownMessages];
        const ComPtr<IGFElement> line = m_windows.Build(L"HistoryLine", history.Get());
        if (!line)
            continue;
        const Host::Contact* sender = message.sender ? m_windows.host.contacts.Find(message.sender) : nullptr;
        const auto senderText = Windows::Child<IGFStatic>(line.Get(), L"LineSender");
        const auto text = Windows::Child<IGFStatic>(line.Get(), L"LineText");
        if (senderText)
            senderText->SetText(sender ? sender->name : L"Notice");
        if (text) {
            text->SetText(Host::PlainText(message.pack.Get()));
            if (message.kind == MsgKind::Notice || !sender)
                text->ApplyStyle(L"Messengerxtml:Messenger.xml|NoticeText");
        }
        last = line;
    }
    if (last) {
        if (const auto scroll = Windows::Child<IGFScrollView>(m_frame.Get(), L"HistoryScroll"))
            scroll->ScrollIntoView(last.Get());
    }

    for (const ComPtr<IGFElement>& shown : tips->GetChildren())
        shown->Destroy();
    for (const auto& [id, tip] : session->tips) {
        const ComPtr<IGFElement> line = m_windows.Build(L"TipLine", tips.Get());
        if (const auto text = Windows::Child<IGFStatic>(line.Get(), L"TipText"))
            text->SetText(tip.text);
    }
}

void ChatWindow::ShowStatus()
{
    if (const auto status = Windows::Child<IGFStatic>(m_frame.Get(), L"PartnerStatus")) {
        const WORD now = Util::Contact::GetStatus(m_partner);
        status->SetText(now == ContactStatus::Away ? L"Away" : now == ContactStatus::Offline ? L"Offline" : L"Online");
    }
    if (const auto button = Windows::Child<IGFStatic>(m_frame.Get(), L"PartnerStatusButton"))
        button->SetText(Util::Contact::GetStatus(m_partner) == ContactStatus::Away ? L"Back online" : L"Away");
}

void ChatWindow::ShowTyping(bool typing)
{
    if (const ComPtr<IGFElement> label = m_frame ? m_frame->FindChild(L"PartnerTyping") : nullptr)
        label->SetHidden(!typing);
}

void ChatWindow::Send()
{
    const auto input = Windows::Child<IGFStatic>(m_frame.Get(), L"Input");
    if (!input || input->GetText().empty())
        return;
    const std::wstring text = input->GetText();
    input->SetText({});
    m_windows.host.chats.SetEditHasText(m_partner, false);
    m_windows.SelfWrites(m_partner, text);
}

} // namespace Messenger
