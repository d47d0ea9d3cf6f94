/*
 * Builds the messenger's windows from one layout file and keeps them in step with the host's
 * contacts and chats. ShowContactList enters the people into the host's contacts and makes a row
 * for each listed contact it knows; clicks and cursor moves on a row lead to OpenChat, OpenCard
 * and ShowTip. Plug-in extensions get their places through FillSlot, and their notices come back
 * through Redraw. Open chats and cards are kept in maps by contact number, so each contact has at
 * most one of either. Changes go into the host first, and the windows then read them from there.
 */
#include "Windows.h"

#include "CardTabs.h"
#include "ChatWindow.h"
#include "HeadPicture.h"
#include "News.h"
#include "Sdk/Layout.h"
#include "Server/PelmoPeers.h"

namespace Messenger {

namespace {

// Ends with the separator, so that an element's or a style's name can be put right behind it, as
// in Messengerxtml:Messenger.xml|ContactRow.
constexpr wchar_t kLayoutFile[] = L"Messengerxtml:Messenger.xml|";
constexpr POINT kContactListPlace{40, 40};
constexpr POINT kFirstChatPlace{360, 40};
// Each further chat window opens this much lower and to the right, so that none hides another's title.
constexpr LONG kChatCascade = 28;
constexpr POINT kCardPlace{1080, 60};

// Lets a plain function serve as a listener. It is given only the event's data, so whatever else
// it needs, such as the contact's number, has to be captured.
class EventListener final : public Com::Object<IGFEventListener> {
public:
    explicit EventListener(std::function<void(IYKData*)> call) : m_call(std::move(call)) {}
    STDMETHODIMP OnGFEvent(UINT, IGFElement*, IYKData* data) override
    try {
        m_call(data);
        return S_OK;
    }
    COM_CATCH_RETURN()

private:
    std::function<void(IYKData*)> m_call;
};

// Runs the call when the cursor comes into the element itself, not when it only moves between its parts.
class EnterListener final : public Com::Object<IGFMessageListener> {
public:
    EnterListener(IGFElement* element, std::function<void()> call) : m_element(element), m_call(std::move(call)) {}
    STDMETHODIMP OnMessage(IGFElement* source, GFMessage& message) override
    try {
        if (message.id == GFMsg::MouseEnter && source == m_element)
            m_call();
        return S_OK;
    }
    COM_CATCH_RETURN()

private:
    // The element holds the listener, so it outlives it.
    IGFElement* m_element;
    std::function<void()> m_call;
};

// A status without a case of its own reads as Online.
std::wstring StatusText(WORD status)
{
    switch (status) {
    case ContactStatus::Online:
        return L"Online";
    case ContactStatus::Away:
        return L"Away";
    case ContactStatus::Busy:
        return L"Busy";
    case ContactStatus::Invisible:
        return L"Invisible";
    case ContactStatus::Offline:
        return L"Offline";
    default:
        return L"Online";
    }
}

// Gives the name of a style in the layout file, to be put behind kLayoutFile. Several statuses
// share a dot: Invisible looks like Offline, and a status without a case gets the online dot.
const wchar_t* StatusStyle(WORD status)
{
    switch (status) {
    case ContactStatus::Away:
    case ContactStatus::Zumi:
        return L"DotAway";
    case ContactStatus::Busy:
    case ContactStatus::Muted:
        return L"DotBusy";
    case ContactStatus::Offline:
    case ContactStatus::Invisible:
        return L"DotOffline";
    default:
        return L"DotOnline";
    }
}

} // namespace

// Built at the first call and never changed afterwards, so pointers and references into it stay
// valid until the program ends. A person without outfits gets no avatar flag in ShowContactList,
// and ChangeOutfit returns 0 for him.
const std::vector<Person>& People()
{
    static const std::vector<Person> people{
        {Sandbox::Service::kAmy, L"Amy", Gender::Female, {L"amy.xml", L"amy_party.xml"}},
        {Sandbox::Service::kBen, L"Ben", Gender::Male, {L"ben.xml", L"ben_sport.xml"}},
        {Sandbox::Service::kCleo, L"Cleo", Gender::Female, {L"cleo.xml"}},
        {Sandbox::Service::kDan, L"Dan", Gender::Male, {L"dan.xml"}},
        {Sandbox::PelmoPeers::kGus, L"Gus", Gender::Male, {}},
        {Sandbox::PelmoPeers::kHal, L"Hal", Gender::Female, {}},
        // A user of the older service only: his picture is a GIF.
        {Sandbox::GifUsers::kEve, L"Eve", Gender::Female, {}},
    };
    return people;
}

const Person* FindPerson(DWORD uin)
{
    for (const Person& person : People()) {
        if (person.uin == uin)
            return &person;
    }
    return nullptr;
}

// The first extension that really delivers a control wins. Withdrawn ones and objects that are no
// IGFElementExt are passed over, and one that fails or succeeds without a control lets the next
// one try. Null means that the slot stayed empty.
ComPtr<IGFElement> FillSlot(Host::Core& core, REFGUID slot, IYKData* occurrence, IGFElement* parent)
{
    for (const auto& extension : core.Extensions(slot)) {
        const auto provider = Com::Query<IGFElementExt>(extension->object);
        if (!provider || extension->withdrawn)
            continue;
        ComPtr<IGFElement> control;
        if (SUCCEEDED(provider->GetControl(occurrence, parent, &control)) && control)
            return control;
    }
    return nullptr;
}

// Tells only that an extension which could fill the slot is registered and not withdrawn. None is
// asked for a control, so FillSlot may still come back with null.
bool IsSlotOffered(Host::Core& core, REFGUID slot)
{
    for (const auto& extension : core.Extensions(slot)) {
        if (Com::Query<IGFElementExt>(extension->object) && !extension->withdrawn)
            return true;
    }
    return false;
}

Windows::Windows(Host::Runtime& host, Sandbox::Service& service)
    : host(host), service(service), m_nodeFlags(std::make_unique<NodeFlags>(*this))
{
    host.files.SetRoot(kLayoutKey, Host::ProgramFolder() + L"Sandbox\\Messenger\\");
    // Both hooks capture this, so the object must stay where it is until the destructor has taken
    // them off.
    host.chats.onChanged = [this](DWORD uin) { SessionChanged(uin); };
    host.core.onNotifyExtension = [this](REFGUID point, REFGUID element, const std::wstring& key, IYKData* data) {
        Redraw(point, element, key, data);
    };
}

Windows::~Windows()
{
    // The hooks go first, so that nothing which happens while the windows close calls back into a
    // half-destroyed object.
    host.core.onNotifyExtension = nullptr;
    host.chats.onChanged = nullptr;
    m_tipFlags = nullptr;
    // The member is emptied before the frame is destroyed, so a listener that runs during Destroy
    // no longer finds it. The contact list below is treated the same way.
    if (const ComPtr<IGFFrame> settings = std::exchange(m_settings, nullptr))
        settings->Destroy();
    // A card's Closing listener erases its entry from m_cards. The loop runs over a map taken out
    // of the member, so such an erase cannot disturb it.
    for (auto& [uin, card] : std::exchange(m_cards, {}))
        card->Destroy();
    // CloseChat removes the entry, so the loop takes the first one anew each time instead of
    // holding an iterator.
    while (!m_chats.empty())
        CloseChat(m_chats.begin()->first);
    if (const ComPtr<IGFFrame> list = std::exchange(m_contactList, nullptr))
        list->Destroy();
}

ComPtr<IGFElement> Windows::Build(const std::wstring& name, IGFElement* parent) const
{
    ComPtr<IGFElement> element;
    if (FAILED(Util::GF::RawCreateGFElementByXtml(kLayoutFile + name, &element, parent, host.core.PluginName())))
        return nullptr;
    return element;
}

// The listener is made here and handed over at once; from then on the element keeps it. A call
// that captured a counted pointer to its own element would therefore keep both alive for good,
// which is why callers capture raw pointers or contact numbers.
void Windows::OnEvent(IGFElement* element, UINT event, std::function<void(IYKData*)> call)
{
    if (const auto source = Com::Query<IGFEventSource>(element))
        source->AddEventListener(event, Com::Make<EventListener>(std::move(call)).Get());
}

// The contacts are filled in before any window is built, because the rows, the own name and the
// status are read from them. Returns false when the layout gives no frame, and the contacts stay
// filled in then.
bool Windows::ShowContactList()
{
    const DWORD self = host.contacts.SelfUin();
    for (const Person& person : People()) {
        // The own user has a contact record of his own and is not added to the others.
        Host::Contact& contact = person.uin == self ? host.contacts.Self() : host.contacts.Add(person.uin);
        contact.name = person.name;
        contact.accountName = person.name;
        contact.gender = person.gender;
        if (!person.outfits.empty())
            contact.vasFlags.insert(VasFlag::Avatar);
        contact.flags |= ContactFlag::Registered;
    }
    // Cleo is a VIP of the avatar service and has the co-branded service, so that her tip shows both flags lit.
    if (Host::Contact* cleo = host.contacts.Find(Sandbox::Service::kCleo)) {
        cleo->vasFlags.insert(VasFlag::Vip);
        cleo->vipLevel = 3;
        cleo->maskFlags.insert(MaskFlag::Dunko);
    }

    m_contactList = Com::Query<IGFFrame>(Build(L"ContactList", nullptr));
    if (!m_contactList)
        return false;
    m_contactList->SetPosition(kContactListPlace);
    const Host::Contact& me = host.contacts.Self();
    if (const auto name = Child<IGFStatic>(m_contactList.Get(), L"SelfName"))
        name->SetText(me.name + L"  (" + std::to_wstring(self) + L")");
    if (const auto status = Child<IGFStatic>(m_contactList.Get(), L"SelfStatus"))
        status->SetText(StatusText(me.status));
    const ComPtr<IGFElement> list = m_contactList->FindChild(L"Contacts");
    // The host may list contacts that are not among the people here; they get no row.
    for (const DWORD uin : host.contacts.List()) {
        if (const Person* person = FindPerson(uin))
            AddRow(*person, list.Get());
    }
    OnEvent(m_contactList->FindChild(L"PictureButton").Get(), GFEvent::Click, [this](IYKData*) { OpenHeadImage(); });
    ShowSelfHead(host, m_contactList.Get());
    const ComPtr<IGFElement> menuButton = m_contactList->FindChild(L"MainMenuButton");
    // The button holds this listener, so the raw pointer is valid whenever the call runs. The menu
    // is placed at the button's lower left corner.
    OnEvent(menuButton.Get(), GFEvent::Click, [this, button = menuButton.Get()](IYKData*) {
        const RECT bounds = button->GetScreenBounds();
        ShowMainMenu({bounds.left, bounds.bottom});
    });
    OnEvent(m_contactList->FindChild(L"SettingsButton").Get(), GFEvent::Click, [this](IYKData*) { OpenSettings(); });
    OnEvent(m_contactList.Get(), GFEvent::Closing, [this](IYKData*) {
        // Set before the call, so that onClosed already finds the window marked as closed.
        m_closed = true;
        if (onClosed)
            onClosed();
    });
    m_contactList->Show(SW_SHOW);
    return true;
}

void Windows::AddRow(const Person& person, IGFElement* list)
{
    const ComPtr<IGFElement> row = Build(L"ContactRow", list);
    if (!row)
        return;
    // Rows are all built from the same layout element, so the number in the name tells them apart.
    // ContactRow searches for exactly this name, as UpdateStatus does at the end of this method.
    row->SetName(L"Contact" + std::to_wstring(person.uin));
    const DWORD uin = person.uin;
    if (const auto chat = Child<IGFStatic>(row.Get(), L"ChatButton"))
        chat->SetText(person.name);
    OnEvent(row->FindChild(L"ChatButton").Get(), GFEvent::Click, [this, uin](IYKData*) { OpenChat(uin); });
    OnEvent(row->FindChild(L"CardButton").Get(), GFEvent::Click, [this, uin](IYKData*) { OpenCard(uin); });
    m_nodeFlags->Attach(uin, row.Get());
    if (const auto messages = Com::Query<IGFMessageSource>(row)) {
        IGFElement* const rowElement = row.Get();
        messages->AddMessageListener(
            Com::Make<EnterListener>(rowElement, [this, uin, rowElement] { ShowTip(uin, rowElement); }).Get());
    }
    // Fills in the status text and the dot. It finds the row through m_contactList, which
    // therefore has to be set before rows are added.
    UpdateStatus(uin);
}

// Null while there is no contact list, and for a contact without a row.
ComPtr<IGFElement> Windows::ContactRow(DWORD uin) const
{
    return m_contactList ? m_contactList->FindChild((L"Contact" + std::to_wstring(uin)).c_str()) : nullptr;
}

// Each tip is built anew when the cursor comes to the contact, as the plug-in expects of a tip that opens.
void Windows::ShowTip(DWORD uin, IGFElement* row)
{
    const Host::Contact* contact = host.contacts.Find(uin);
    const auto tip = Util::GF::CreateObject<IGFTipWindow>();
    if (!contact || !tip || FAILED(tip->Create(nullptr)))
        return;
    const ComPtr<IGFElement> content = Build(L"ContactTip", tip.Get());
    if (!content) {
        // The tip's window exists by now, so it is taken down again when its content cannot be
        // built.
        tip->Destroy();
        return;
    }
    if (const auto name = Child<IGFStatic>(content.Get(), L"TipName"))
        name->SetText(contact->name + L"  (" + std::to_wstring(uin) + L")");
    if (const auto status = Child<IGFStatic>(content.Get(), L"TipStatus"))
        status->SetText(StatusText(contact->status));
    const ComPtr<IGFElement> slot = content->FindChild(L"TipSlot");
    const auto occurrence = Util::Data::CreateYKData({{L"dwUin", uin}, {L"nContainType", ContainType::HoverTip}});
    // With no picture from an extension the slot is hidden, so that the tip shows no empty place.
    if (!FillSlot(host.core, ExtPtContactTipImage, occurrence.Get(), slot.Get()))
        slot->SetHidden(true);
    // Replaces the flags of the tip before, so Redraw reaches only the latest tip. They are null
    // if the layout has no such element.
    m_tipFlags = Child<IGFFlagContainer>(content.Get(), L"TipFlags");
    m_tipUin = uin;
    if (m_tipFlags) {
        m_tipFlags->SetFlagSize({20, 20});
        m_tipFlags->SetContact(uin, GFFlagPlace::Tip);
    }
    // Comes last, when the content is complete.
    tip->AttachTo(row);
}

void Windows::Redraw(REFGUID point, REFGUID element, const std::wstring& key, IYKData* data)
{
    // A notice without a number counts as contact 0. The tip's branch does not use the number at
    // all: it refreshes the tip for the contact it was opened for.
    const DWORD uin = Bag::Get<DWORD>(data, L"dwUin", 0);
    if (point == ExtPtContactNodeFlag && element == kNodeFlagElement)
        m_nodeFlags->Refresh(uin, key);
    // A tip that is still up shows its flags anew.
    else if (point == ExtPtContactTipsVASFlag && m_tipFlags && m_tipFlags->GetParent())
        m_tipFlags->SetContact(m_tipUin, GFFlagPlace::Tip);
}

// Takes the status from the host, so it must be stored there before this is called. The row and an
// open chat window are updated independently, and either may be missing.
void Windows::UpdateStatus(DWORD uin)
{
    const Host::Contact* contact = host.contacts.Find(uin);
    if (!contact)
        return;
    if (const ComPtr<IGFElement> row = ContactRow(uin)) {
        if (const auto status = Child<IGFStatic>(row.Get(), L"RowStatus"))
            status->SetText(StatusText(contact->status));
        if (const ComPtr<IGFElement> dot = row->FindChild(L"StatusDot"))
            dot->ApplyStyle((kLayoutFile + std::wstring(StatusStyle(contact->status))).c_str());
    }
    if (ChatWindow* chat = FindChat(uin))
        chat->ShowStatus();
}

void Windows::SessionChanged(DWORD uin)
{
    if (ChatWindow* chat = FindChat(uin))
        chat->ShowSession();
}

// Brings up the window that is already open, or makes a new one. Null comes back for someone who
// is not among the people, for the own user, and when the window cannot be opened.
ChatWindow* Windows::OpenChat(DWORD uin)
{
    if (ChatWindow* open = FindChat(uin)) {
        open->Frame()->Show(SW_SHOW);
        open->Frame()->Activate();
        return open;
    }
    if (!FindPerson(uin) || uin == host.contacts.SelfUin())
        return nullptr;
    auto chat = std::make_unique<ChatWindow>(*this, uin);
    // Counts the windows open now: with two of them the third is moved by 56 and opens at (416,
    // 96). After one has closed, a place can be used again.
    const LONG cascade = kChatCascade * static_cast<LONG>(m_chats.size());
    ChatWindow* const window = chat.get();
    // Entered before Open, so that FindChat already finds the window while it is opening. If Open
    // fails, CloseChat takes the entry out again.
    m_chats[uin] = std::move(chat);
    if (!window->Open({kFirstChatPlace.x + cascade, kFirstChatPlace.y + cascade})) {
        CloseChat(uin);
        return nullptr;
    }
    return window;
}

ChatWindow* Windows::FindChat(DWORD uin) const
{
    const auto found = m_chats.find(uin);
    return found == m_chats.end() ? nullptr : found->second.get();
}

// The number is taken by value, as the destructor passes the key of the very entry that is erased
// here. Pointers from FindChat or OpenChat must not be used once the loop has moved on.
void Windows::CloseChat(DWORD uin)
{
    const auto found = m_chats.find(uin);
    if (found == m_chats.end())
        return;
    // The window may be closing from inside one of its own listeners, which it must outlive.
    std::shared_ptr<ChatWindow> closing(std::move(found->second));
    // The entry goes before Close runs, so a second CloseChat from inside it finds nothing and
    // returns.
    m_chats.erase(found);
    closing->Close();
    // The empty call does its work by holding the window: the last reference is dropped only when
    // the loop has run it, after the current listener has returned.
    host.loop.Post([closing] {});
}

ComPtr<IGFFrame> Windows::OpenCard(DWORD uin)
{
    if (const ComPtr<IGFFrame> open = FindCard(uin)) {
        open->Show(SW_SHOW);
        open->Activate();
        return open;
    }
    const Host::Contact* contact = host.contacts.Find(uin);
    // An unknown contact gives no card, so past the check below contact is not null either.
    const auto card = Com::Query<IGFFrame>(contact ? Build(L"ContactCard", nullptr) : nullptr);
    if (!card)
        return nullptr;
    card->SetTitle(contact->name + L"'s card");
    card->SetPosition(kCardPlace);
    if (const auto name = Child<IGFStatic>(card.Get(), L"CardName"))
        name->SetText(contact->name);
    if (const auto number = Child<IGFStatic>(card.Get(), L"CardNumber"))
        number->SetText(L"Number " + std::to_wstring(uin));
    if (const auto status = Child<IGFStatic>(card.Get(), L"CardStatus"))
        status->SetText(StatusText(contact->status));
    const auto occurrence = Util::Data::CreateYKData({{L"dwUin", uin}});
    // The result is not needed: the card opens with or without a panel from an extension. The same
    // data then goes to the tabs.
    FillSlot(host.core, ExtPtContactCardPanel, occurrence.Get(), card->FindChild(L"CardSlot").Get());
    AddCardTabs(*this, card.Get(), occurrence.Get());
    m_cards[uin] = card;
    // Once the entry is gone, the next OpenCard builds a new card with fresh values instead of
    // showing the closed one.
    OnEvent(card.Get(), GFEvent::Closing, [this, uin](IYKData*) { m_cards.erase(uin); });
    card->Show(SW_SHOW);
    return card;
}

ComPtr<IGFFrame> Windows::FindCard(DWORD uin) const
{
    const auto found = m_cards.find(uin);
    return found == m_cards.end() ? nullptr : found->second;
}

void Windows::SetStatus(DWORD uin, WORD status)
{
    host.contacts.SetStatus(uin, status);
    UpdateStatus(uin);
}

// The host is told even if no chat window is open; only the display depends on one.
void Windows::SetTyping(DWORD uin, bool typing)
{
    host.contacts.SetTyping(uin, typing);
    if (ChatWindow* chat = FindChat(uin))
        chat->ShowTyping(typing);
}

// The first number names the chat and the second the writer, so here both are the partner's, while
// SelfWrites gives its own number as the second. Neither touches a window itself.
void Windows::PartnerWrites(DWORD uin, const std::wstring& text)
{
    host.chats.Say(uin, uin, Util::Msg::CreateMsgPack({MsgText{text, std::nullopt, nullptr}}).Get());
}

void Windows::SelfWrites(DWORD uin, const std::wstring& text)
{
    host.chats.Say(uin, host.contacts.SelfUin(),
                   Util::Msg::CreateMsgPack({MsgText{text, std::nullopt, nullptr}}).Get());
}

DWORD Windows::ChangeOutfit(DWORD uin)
{
    const Person* person = FindPerson(uin);
    if (!person || person->outfits.empty())
        return 0;
    // A contact's index starts at 0 when it is first used, so the first change picks the second
    // outfit: Amy goes to amy_party.xml, then back to amy.xml. With a single outfit, as Cleo has,
    // the index stays 0 and the same file is sent again. The check above keeps the division from
    // meeting an empty list.
    size_t& index = m_outfitIndex[uin];
    index = (index + 1) % person->outfits.size();
    return service.ChangeOutfit(uin, person->outfits[index]);
}

} // namespace Messenger
