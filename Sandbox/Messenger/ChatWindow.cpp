/*
 * Runs one conversation window from building its frame to ending the host's session. Open builds
 * the frame, opens the session, has the slots filled, attaches the listeners and then draws what
 * the session holds. Messages and tips take the same path: TextsOf turns them into a list of
 * texts, Lines cuts that at line breaks, and ShowLinked puts each line into an element of its own
 * with its links. A null m_frame means the window is not open, and closing empties it before the
 * session ends.
 */
#include "ChatWindow.h"

#include "FaceActions.h"
#include "News.h"

namespace Messenger {

namespace {

// Shows the parts' texts one after the other, those with a link as links, whose clicks go to the host's link routing.
void ShowLinked(Windows& windows, DWORD partner, IGFElement* element, const std::vector<MsgText>& parts)
{
    const auto view = Com::Query<IGFLinkText>(element);
    if (!view)
        return;
    std::wstring text;
    struct Link {
        size_t first;
        size_t length;
        MsgLink link;
    };
    std::vector<Link> links;
    for (const MsgText& part : parts) {
        // The link's start is the length of the text so far, so it must be noted before the part
        // is appended. A link with empty text would have no range and is left out.
        if (part.link && !part.text.empty())
            links.push_back({text.size(), part.text.size(), *part.link});
        text += part.text;
    }
    view->SetText(text);
    for (size_t index = 0; index < links.size(); ++index) {
        const auto item = Util::GF::CreateObject<IGFLinkItem>();
        if (!item)
            continue;
        // Both ends of the range are inclusive, hence the minus one: after "Click ", the link
        // "here" starts at 6, has length 4 and covers 6 to 9.
        item->SetRange(static_cast<int>(links[index].first),
                       static_cast<int>(links[index].first + links[index].length - 1));
        // The value is the link's place in the list, and the click listener reads it back as the
        // label. It comes from the list and not from a count of the items added, so an item that
        // could not be created does not shift the others.
        item->SetValue(std::to_wstring(index));
        view->AddLink(item.Get());
    }
    if (links.empty())
        return;
    // The listener takes its own copy of the links, since it runs long after this call has
    // returned. It keeps only a reference to windows, which must outlive the element.
    Windows::OnEvent(element, GFEvent::LinkClick, [&windows, partner, links](IYKData* data) {
        const size_t index = static_cast<size_t>(_wtoi(Bag::GetString(data, L"strLabel").c_str()));
        if (index < links.size())
            windows.host.links.Click(partner, links[index].link);
    });
}

// The texts of a message, with their links.
std::vector<MsgText> TextsOf(IYKMsgPack* message)
{
    // Faces become their bracketed names. Pictures yield no text here and are drawn by
    // ShowPictures. A null message gives an empty list.
    std::vector<MsgText> texts;
    if (message) {
        for (const MsgElement& element : message->GetElements()) {
            if (const auto* text = std::get_if<MsgText>(&element))
                texts.push_back(*text);
            else if (const auto* face = std::get_if<MsgFace>(&element))
                texts.push_back({FaceText(face->index), std::nullopt, nullptr});
        }
    }
    return texts;
}

// A tip's text with its links, each of which is also part of the text.
std::vector<MsgText> TextsOf(const Host::ChatTip& tip)
{
    std::vector<MsgText> texts;
    size_t done = 0;
    for (const MsgText& link : tip.links) {
        // The search starts after the previous link, so equal link texts match successive places.
        // In "Open A or A" with two links "A", the first is found at 5 and the second, searched
        // from 6, at 10; the pieces are "Open ", "A", " or ", "A" and an empty rest. A link that
        // is not found from there on is skipped, and its words stay plain text.
        const size_t at = link.text.empty() ? std::wstring::npos : tip.text.find(link.text, done);
        if (at == std::wstring::npos)
            continue;
        texts.push_back({tip.text.substr(done, at - done), std::nullopt, nullptr});
        texts.push_back(link);
        done = at + link.text.size();
    }
    texts.push_back({tip.text.substr(done), std::nullopt, nullptr});
    return texts;
}

// The texts cut at their line breaks, each line with its part of the links.
std::vector<std::vector<MsgText>> Lines(const std::vector<MsgText>& parts)
{
    // One line exists from the start, so back() is valid, and a part without a break continues the
    // line that the part before it began. The parts "one\ntw" and a link "o\nthree" give three
    // lines: "one", then "tw" with the linked "o", then "three", which is linked too.
    std::vector<std::vector<MsgText>> lines(1);
    for (const MsgText& part : parts) {
        size_t start = 0;
        for (;;) {
            const size_t end = part.text.find(L'\n', start);
            std::wstring piece = part.text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
            // With the carriage return gone, "\r\n" counts as a single break and leaves no stray
            // character.
            std::erase(piece, L'\r');
            if (!piece.empty())
                lines.back().push_back({piece, part.link, part.properties});
            if (end == std::wstring::npos)
                break;
            lines.emplace_back();
            start = end + 1;
        }
    }
    // Blank lines are dropped, so double or trailing breaks leave no gap, and a text of breaks
    // alone gives no lines at all.
    std::erase_if(lines, [](const std::vector<MsgText>& line) { return line.empty(); });
    return lines;
}

// The face picker opens over the window's lower right corner, above its input.
constexpr LONG kFacePickerWidth = 340;
constexpr LONG kFacePickerHeight = 300;

// What the partner says, one after the other, when he is made to write.
constexpr const wchar_t* kPartnerLines[] = {
    L"Hi! Have you seen my new look?",
    L"I am down at the harbour this afternoon.",
    L"Shall we meet for dinner later?",
};

} // namespace

ChatWindow::ChatWindow(Windows& windows, DWORD partner)
    : m_windows(windows), m_partner(partner), m_facePicker(std::make_unique<FacePicker>(windows, partner))
{
    // The identifier is made once for each window object, so the data for both slots carries the
    // same one.
    CoCreateGuid(&m_frameId);
}

// Defined here because the header only declares FacePicker, and the unique_ptr needs the complete
// type to delete it.
ChatWindow::~ChatWindow() = default;

bool ChatWindow::Open(POINT place)
{
    Host::Runtime& host = m_windows.host;
    const Host::Contact* partner = host.contacts.Find(m_partner);
    // Without a contact nothing is built. Both failures return before the session is opened, so
    // there is none to end.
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
    Windows::OnEvent(frame->FindChild(L"FacesButton").Get(), GFEvent::Click, [this](IYKData*) {
        // The corner is read at each click, so the picker follows a window that has been moved.
        // With the right edge at 1000 and the bottom at 700 it opens at 660, 400.
        const RECT bounds = m_frame->GetScreenBounds();
        m_facePicker->Open({bounds.right - kFacePickerWidth, bounds.bottom - kFacePickerHeight});
    });
    // A raw pointer is enough, as the listener belongs to the input itself. A ComPtr here would
    // make the element hold a reference to itself.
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
        // The counter is static, so all chat windows share it and step through the lines together.
        // The fourth click anywhere starts again at the first line.
        static size_t next = 0;
        m_windows.PartnerWrites(m_partner, kPartnerLines[next++ % std::size(kPartnerLines)]);
    });
    Windows::OnEvent(frame->FindChild(L"PartnerStatusButton").Get(), GFEvent::Click, [this](IYKData*) {
        // Only a partner who is away comes back online; from any other status, offline included,
        // the click sets him to away. ShowStatus labels the button by the same test.
        const WORD status = Util::Contact::GetStatus(m_partner);
        m_windows.SetStatus(m_partner, status == ContactStatus::Away ? ContactStatus::Online : ContactStatus::Away);
    });
    Windows::OnEvent(frame->FindChild(L"PartnerOutfit").Get(), GFEvent::Click,
                     [this](IYKData*) { m_windows.ChangeOutfit(m_partner); });
    // The title bar's close button, or anything else that destroys the frame, ends the session.
    Windows::OnEvent(frame, GFEvent::Closing, [this](IYKData*) {
        // It is being destroyed already.
        const ComPtr<IGFFrame> closing = std::exchange(m_frame, nullptr);
        // m_frame is already null here, so a Close() that follows does not destroy the frame a
        // second time. The local reference keeps the frame alive until this listener returns.
        m_windows.CloseChat(m_partner);
    });

    // This needs the session opened above, as it returns at once when none is found.
    ShowSession();
    m_frame->Show(SW_SHOW);
    m_frame->Activate();
    host.chats.AnnounceFrame(m_partner);
    // Once the frame is built, the news of the partner that it may show.
    ShowChatNews(m_windows, m_partner, m_frame->FindChild(L"NewsLine").Get());
    return true;
}

void ChatWindow::Close()
{
    m_facePicker->Close();
    // The member is emptied before Destroy, because destroying the frame raises Closing, whose
    // listener must find nothing left to take.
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
    // The count is kept between calls, so only new messages are built: with 3 shown and 5 in the
    // session, those at 3 and 4 are added. This holds only while messages are appended at the end.
    // A message whose line cannot be built is counted too and is not tried again.
    for (; m_shownMessages < session->messages.size(); ++m_shownMessages) {
        const Host::ChatMessage& message = session->messages[m_shownMessages];
        const ComPtr<IGFElement> line = m_windows.Build(L"HistoryLine", history.Get());
        if (!line)
            continue;
        // A message with no sender, or with one who is not among the contacts, is headed "Notice"
        // and styled as one below, whatever its kind.
        const Host::Contact* sender = message.sender ? m_windows.host.contacts.Find(message.sender) : nullptr;
        if (const auto senderText = Windows::Child<IGFStatic>(line.Get(), L"LineSender"))
            senderText->SetText(sender ? sender->name : L"Notice");
        ShowPictures(line->FindChild(L"LinePictures").Get(), message.pack.Get());
        ShowLines(line->FindChild(L"LineBody").Get(), L"LineText", TextsOf(message.pack.Get()),
                  message.kind == MsgKind::Notice || !sender);
        last = line;
    }
    // The view scrolls only when a message was added, so a change of the tips alone does not move
    // what the user is reading.
    if (last) {
        if (const auto scroll = Windows::Child<IGFScrollView>(m_frame.Get(), L"HistoryScroll"))
            scroll->ScrollIntoView(last.Get());
    }

    for (const ComPtr<IGFElement>& shown : tips->GetChildren())
        shown->Destroy();
    // The tips are built anew on each call, as the loop above has just removed those shown before.
    for (const auto& [id, tip] : session->tips) {
        const ComPtr<IGFElement> line = m_windows.Build(L"TipLine", tips.Get());
        if (!line)
            continue;
        if (const auto icon = Windows::Child<IGFImage>(line.Get(), L"TipIcon"))
            icon->SetPicture(Util::Misc::GetTipIconFile(
                tip.iconIndex == static_cast<int>(TipIcon::Warning) ? TipIcon::Warning : TipIcon::Information));
        ShowLines(line->FindChild(L"TipBody").Get(), L"TipText", TextsOf(tip), false);
    }
}

void ChatWindow::ShowPictures(IGFElement* row, IYKMsgPack* message)
{
    if (!row || !message)
        return;
    for (const MsgElement& element : message->GetElements()) {
        const auto* image = std::get_if<MsgImage>(&element);
        const ComPtr<IGFElement> picture = image ? m_windows.Build(L"LinePicture", row) : nullptr;
        // The row is revealed only once a picture element exists, so a message without pictures
        // leaves it as the layout made it.
        if (const auto shown = Com::Query<IGFImage>(picture)) {
            shown->SetPicture(image->file);
            row->SetHidden(false);
        }
    }
}

void ChatWindow::ShowLines(IGFElement* body, const wchar_t* layout, const std::vector<MsgText>& parts, bool notice)
{
    for (const std::vector<MsgText>& line : Lines(parts)) {
        const ComPtr<IGFElement> text = body ? m_windows.Build(layout, body) : nullptr;
        if (!text)
            continue;
        ShowLinked(m_windows, m_partner, text.Get(), line);
        if (notice)
            text->ApplyStyle(L"Messengerxtml:Messenger.xml|NoticeText");
    }
}

void ChatWindow::ShowStatus()
{
    if (const auto status = Windows::Child<IGFStatic>(m_frame.Get(), L"PartnerStatus")) {
        const WORD now = Util::Contact::GetStatus(m_partner);
        // Any status other than away and offline reads as online.
        status->SetText(now == ContactStatus::Away ? L"Away" : now == ContactStatus::Offline ? L"Offline" : L"Online");
    }
    // The button names what a click will do, not the present status.
    if (const auto button = Windows::Child<IGFStatic>(m_frame.Get(), L"PartnerStatusButton"))
        button->SetText(Util::Contact::GetStatus(m_partner) == ContactStatus::Away ? L"Back online" : L"Away");
}

void ChatWindow::ShowTyping(bool typing)
{
    // Once the window is closed there is no label, and the call does nothing.
    if (const ComPtr<IGFElement> label = m_frame ? m_frame->FindChild(L"PartnerTyping") : nullptr)
        label->SetHidden(!typing);
}

void ChatWindow::Send()
{
    const auto input = Windows::Child<IGFStatic>(m_frame.Get(), L"Input");
    // The button and the input's own event both lead here. Empty input sends nothing, but spaces
    // alone count as text and are sent.
    if (!input || input->GetText().empty())
        return;
    // The text is copied before the input is cleared, and the input is already empty when the
    // message goes out.
    const std::wstring text = input->GetText();
    input->SetText({});
    m_windows.host.chats.SetEditHasText(m_partner, false);
    m_windows.SelfWrites(m_partner, text);
}

} // namespace Messenger
