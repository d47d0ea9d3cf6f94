/*
 * Plays the messenger's scenes by itself with simulated mouse and keys, and saves a picture of
 * each. Run fixes the order, and later scenes build on earlier ones: they use the chat window, the
 * cached avatar and the contact card that those left behind. Steps check their results through
 * Require or WaitFor, which throw NotReached; Scene catches it, takes the picture all the same and
 * counts the failure, so that the next scene still runs. Where the plug-in does not fill a slot, a
 * scene mostly leaves a note and passes.
 */
#include "Tour.h"

#include "ChatWindow.h"
#include "Host/Ui/FlashElement.h"
#include "Player/SandboxPlayer.h"
#include "Sdk/Files.h"
#include "Sdk/Flash.h"

namespace Messenger {

namespace {

constexpr DWORD kPartner = Sandbox::Service::kBen;
// The partner whose window is closed at once.
constexpr DWORD kClosedPartner = Sandbox::Service::kDan;
// The partner of the chats with an older player.
constexpr DWORD kOlderPlayerPartner = Sandbox::Service::kCleo;
// A user of the older service, whose picture is a GIF.
constexpr DWORD kGifPartner = Sandbox::GifUsers::kEve;

// How long a step may take at most: a tip shows after less than a second, a movie after its downloads, the
// 1400 ms delay and the second after it completes.
constexpr DWORD kTipLimitMs = 3000;
constexpr DWORD kMovieLimitMs = 25000;
// The side bar's picture of the partner, tall and short.
constexpr LONG kTallSlotHeight = 230;
constexpr LONG kShortSlotHeight = 144;
// How far a page beside a window may lie over the window's border.
constexpr LONG kBesideMargin = 8;
// The magic item of the own outfit, in the movies' folder.
constexpr wchar_t kMagicMovie[] = L"0/900-1.swf";
// Long enough for a movie that would come to have come.
constexpr DWORD kNoMovieWaitMs = 4000;

// A partner without a session gives false, the same as one without a matching message.
bool HasMessage(Host::Runtime& host, DWORD partner, const std::function<bool(const Host::ChatMessage&)>& test)
{
    const Host::ChatSession* session = host.chats.Find(partner);
    return session && std::any_of(session->messages.begin(), session->messages.end(), test);
}

bool TextContains(const std::vector<std::wstring>& texts, const std::wstring& part)
{
    return std::any_of(texts.begin(), texts.end(),
                       [&](const std::wstring& text) { return text.find(part) != std::wstring::npos; });
}

// A picture that shows something: not empty, and not a single colour.
bool ShowsSomething(const Host::Screenshot& picture)
{
    // Compares with the first pixel, so a single one that differs is enough. An empty picture
    // gives false, which Scene counts as a failure.
    return !picture.pixels.empty() &&
           std::any_of(picture.pixels.begin(), picture.pixels.end(), [&](DWORD p) { return p != picture.pixels[0]; });
}

} // namespace

// Searches depth first, an element before its children, and ends at the first match on show. The
// test runs before IsShown, so it is called for hidden elements too, and the children of an
// element that does not match are still searched.
bool AnyShown(IGFElement* root, const std::function<bool(IGFElement*)>& test)
{
    if (!root)
        return false;
    if (test(root) && Host::Automation::IsShown(root))
        return true;
    for (const ComPtr<IGFElement>& child : root->GetChildren()) {
        if (AnyShown(child.Get(), test))
            return true;
    }
    return false;
}

bool StillPictureShown(IGFElement* root)
{
    return AnyShown(root, [](IGFElement* element) { return element->GetName() == L"SnapShot"; });
}

// Either kind of element counts here, with no look at what it plays, so this also fits a player
// that cannot be asked for its outfit.
bool MovieShown(IGFElement* root)
{
    return AnyShown(root, [](IGFElement* element) {
        return Com::Query<IGFFlashElement>(element) || Com::Query<IGFActiveXContainer>(element);
    });
}

// Needs both signs: the player names the items of an outfit, and the still picture is gone. A
// movie that is loading while the still picture shows does not count yet.
bool AvatarMovieShown(IGFElement* root)
{
    return !ShownOutfit(root).empty() && !StillPictureShown(root);
}

ComPtr<ISandboxPlayer> ShownPlayer(IGFElement* root)
{
    ComPtr<ISandboxPlayer> player;
    AnyShown(root, [&](IGFElement* element) {
        ComPtr<IUnknown> control;
        // An ActiveX container hands out its control itself. A Flash element keeps it in the
        // host's node, and the cast to FlashElement rests on the query for IGFFlashElement before
        // it.
        if (const auto container = Com::Query<IGFActiveXContainer>(element))
            container->GetControl(&control);
        else if (const auto node = Com::Query<IGFHostNode>(element); node && Com::Query<IGFFlashElement>(element))
            control = static_cast<Host::FlashElement*>(node->GetNode())->Control();
        player = Com::Query<ISandboxPlayer>(control);
        return player != nullptr;
    });
    return player;
}

// Empty stands alike for no player, a failed call and an outfit without items, so a caller that
// compares outfits must rule out the empty one first, as PushedOutfit does.
std::wstring ShownOutfit(IGFElement* root)
{
    const ComPtr<ISandboxPlayer> player = ShownPlayer(root);
    CYKBSTR items;
    if (!player || FAILED(player->GetValue(MakeYKBSTR(L"items"), items.Put())))
        return {};
    return items.Text();
}

Tour::Tour(Windows& windows, std::wstring folder, int player, Printer print)
    : m_windows(windows), m_automation(windows.host.loop, windows.host.ui), m_folder(std::move(folder)),
      m_player(player), m_print(print)
{}

bool Tour::Run()
{
    // A folder that exists already is fine. One that cannot be made shows later, when the scenes'
    // pictures fail to save.
    CreateDirectoryW(m_folder.c_str(), nullptr);
    m_automation.TakeOver();
    if (m_player >= 9) {
        Scene(L"contact-list", [&] { ContactList(); });
        // Stays null when OpenChat throws, and the scenes that need the window are then left out
        // without being counted. A failure later in the same scene, in ChatPictures, leaves it
        // set, and they run.
        ChatWindow* chat = nullptr;
        Scene(L"chat-still-picture", [&] { ChatPictures(*(chat = &OpenChat(kPartner))); });
        if (chat) {
            Scene(L"chat-movie", [&] {
                if (!SideBarOffered())
                    return Note(L"the plug-in fills no side-bar slot yet");
                WaitFor([&] { return AvatarMovieShown(chat->PeerSlot().Get()); }, kMovieLimitMs,
                        L"the partner's avatar movie");
                WaitFor([&] { return AvatarMovieShown(chat->SelfSlot().Get()); }, kMovieLimitMs,
                        L"the own avatar movie");
            });
            // These scenes work on the avatar in the side bar, so without one they are left out
            // altogether, with no picture and no note.
            if (SideBarOffered()) {
                Scene(L"avatar-toolbar", [&] { Toolbar(*chat); });
                Scene(L"avatar-shrunk", [&] { Stretch(*chat, false); });
                Scene(L"avatar-stretched", [&] { Stretch(*chat, true); });
                Scene(L"avatar-refresh-tips", [&] { RefreshTips(*chat); });
                Scene(L"avatar-menu-partner", [&] { Menu(chat->PeerControl(), L"VezzoRightButtonMenu"); });
                Scene(L"avatar-menu-own", [&] { Menu(chat->SelfControl(), L"VezzoSelfRightButtonMenu"); });
                Scene(L"quick-change-page", [&] { QuickChangePage(*chat); });
                Scene(L"magic-movie", [&] { MagicMovie(*chat); });
            }
            Scene(L"chat-partner-events", [&] { PartnerEvents(*chat); });
            Scene(L"chat-pushed-outfit", [&] { PushedOutfit(*chat); });
            if (SideBarOffered()) {
                Scene(L"face-picker", [&] { PickFace(*chat); });
                Scene(L"face-action", [&] { FaceAction(*chat); });
                Scene(L"face-action-switch", [&] { SwitchFaceActions(*chat); });
            }
        }
        // The partner's avatar is in the cache now, which is what tips and cards show.
        Scene(L"contact-tip", [&] { ContactTip(); });
        Scene(L"contact-card", [&] { ContactCard(); });
        Scene(L"contact-card-avatar-tab", [&] { ContactCardTab(); });
        Scene(L"head-from-avatar", [&] { HeadFromAvatar(); });
        Scene(L"head-of-his-own", [&] { HeadOfHisOwn(); });
        // Closes the window that chat points to, so this must stay the last scene to use the
        // pointer.
        if (chat && SideBarOffered())
            Scene(L"chat-closed-with-page-open", [&] { CloseWithPageOpen(*chat); });
        Scene(L"chat-closed-at-once", [&] { CloseAtOnce(); });
        Scene(L"second-client-system-picture", [&] { SecondClientSystemPicture(); });
        Scene(L"second-client-custom-picture", [&] { SecondClientCustomPicture(); });
        BackToTheMainClient();
        // The news comes a minute after the log-in, and a chat window that opens now shows it.
        Scene(L"news-node-flag", [&] { NewsNodeFlag(); });
        Scene(L"news-chat-line", [&] { NewsChatLine(); });
        Scene(L"tip-flags", [&] { TipFlags(); });
        // The user runs the second client from here on, which lets him show a picture of his own.
        Scene(L"personal-image-chooser", [&] { OpenChooser(); });
        Scene(L"personal-image-crop", [&] { CropPicture(); });
        Scene(L"personal-image-added", [&] { ChooserAdded(); });
        Scene(L"personal-image-in-chat", [&] { PictureInChat(); });
    } else {
        // Below version 9 the tour is short: player 8 or 7 gives this one scene, and 0, which is
        // no player, gives the GIF scene as well.
        Scene(L"player-" + std::to_wstring(m_player) + L"-chat", [&] { OlderPlayer(OpenChat(kOlderPlayerPartner)); });
        if (m_player == 0)
            Scene(L"player-0-gif-avatar", [&] { GifAvatar(OpenChat(kGifPartner)); });
    }
    m_automation.MoveAway();
    if (m_failed)
        m_print(std::to_wstring(m_failed) + L" scenes of the tour were not reached");
    return m_failed == 0;
}

void Tour::Scene(const std::wstring& name, const std::function<void()>& play)
{
    std::optional<std::wstring> failure;
    try {
        play();
    } catch (const NotReached& notReached) {
        failure = notReached.why;
    }
    // A scene that is not reached is pictured all the same, to show how far it came.
    m_windows.host.loop.Pump();
    // A scene whose subject is gone at its end, such as a menu, has taken its picture itself. The
    // exchange also clears it, or the next scene would be saved with this one's picture.
    const Host::Screenshot picture =
        m_pendingPicture ? *std::exchange(m_pendingPicture, std::nullopt) : m_automation.CaptureDesktop();
    const std::wstring path = m_folder + L"\\" + name + L".png";
    const bool saved = ShowsSomething(picture) && picture.SavePng(path);
    // A scene can fail without a reason of its own, when it played through but its picture is
    // empty, of one colour or could not be saved; the default text then says so. A scene that
    // fails both ways is counted once.
    if (failure || !saved) {
        ++m_failed;
        m_print(L"scene " + name + L": not reached: " + failure.value_or(L"a picture that shows something"));
        return;
    }
    m_print(L"scene " + name + L": " + path);
}

// Leaves the scene by an exception, so the lines after a call may rely on what it checked, such as
// a pointer that is not null.
void Tour::Require(bool reached, const std::wstring& why) const
{
    if (!reached)
        throw NotReached{why};
}

// Moves the host's loop forward until the condition holds, so the condition is tested repeatedly
// and should look up afresh what may appear late. With "the tip" and 3000 a failure reads "the tip
// within 3000 ms".
void Tour::WaitFor(const std::function<bool()>& condition, DWORD limitMs, const std::wstring& why)
{
    Require(m_windows.host.loop.AdvanceUntil(condition, limitMs),
            why + L" within " + std::to_wstring(limitMs) + L" ms");
}

// Looks at the partner's slot alone; ChatPictures asks about the two sides separately.
bool Tour::SideBarOffered() const
{
    return IsSlotOffered(m_windows.host.core, ExtPtChatSideBarPeer[0]);
}

// A remark and not a failure: scenes return with it early and still count as reached.
void Tour::Note(const std::wstring& text) const
{
    m_print(L"    (" + text + L")");
}

void Tour::ContactList()
{
    Require(m_windows.ContactList() && Host::Automation::IsShown(m_windows.ContactList()), L"the contact list");
    for (const DWORD uin : m_windows.host.contacts.List())
        Require(m_windows.ContactRow(uin) != nullptr, L"the line of " + std::to_wstring(uin));
}

void Tour::ContactTip()
{
    const ComPtr<IGFElement> row = m_windows.ContactRow(kPartner);
    Require(row && m_automation.Hover(row.Get(), POINT{40, 20}), L"the partner's line under the cursor");
    WaitFor([&] { return m_automation.ToolTip().find(L"Ben") != std::wstring::npos; }, kTipLimitMs, L"the tip");
    if (!IsSlotOffered(m_windows.host.core, ExtPtContactTipImage))
        return Note(L"the plug-in fills no tip slot yet");
    // The still picture has to be awaited first, since the wait for the movie ends only when the
    // still picture is gone. TipSlot is searched for in each test, so it may also appear late.
    WaitFor([&] { return StillPictureShown(m_automation.Find(L"TipSlot").Get()); }, kTipLimitMs,
            L"the still picture in the tip");
    WaitFor([&] { return AvatarMovieShown(m_automation.Find(L"TipSlot").Get()); }, kMovieLimitMs,
            L"the partner's avatar movie in the tip");
}

void Tour::ContactCard()
{
    // Takes the cursor off the line where ContactTip left it.
    m_automation.MoveAway();
    const ComPtr<IGFElement> row = m_windows.ContactRow(kPartner);
    Require(row && m_automation.Click(row->FindChild(L"CardButton").Get()), L"a click on the card button");
    const ComPtr<IGFFrame> card = m_windows.FindCard(kPartner);
    // The card stays open when the scene ends, because ContactCardTab goes on with it.
    Require(card && Host::Automation::IsShown(card.Get()), L"the contact card");
    if (!IsSlotOffered(m_windows.host.core, ExtPtContactCardPanel))
        return Note(L"the plug-in fills no card slot yet");
    const ComPtr<IGFElement> slot = card->FindChild(L"CardSlot");
    WaitFor([&] { return AvatarMovieShown(slot.Get()); }, kMovieLimitMs, L"the partner's avatar movie on the card");
}

void Tour::ContactCardTab()
{
    const ComPtr<IGFFrame> card = m_windows.FindCard(kPartner);
    Require(card && Host::Automation::IsShown(card.Get()), L"the contact card");
    const ComPtr<IGFElement> tab = card->FindChild(L"CardTabButton");
    if (!tab)
        return Note(L"the plug-in adds no tab to the card yet");
    Require(m_automation.Click(tab.Get()), L"a click on the card's avatar tab");
    // Looked up once, so the click must have made the browser already; only its showing and its
    // address are waited for.
    const auto browser = Windows::Child<IGFBrowser>(card->FindChild(L"CardPages").Get(), L"VezzoContractCtrlIE");
    WaitFor([&] { return browser && Host::Automation::IsShown(browser.Get()) && !browser->GetAddress().empty(); },
            kTipLimitMs, L"the avatar page on the card's tab");
    Require(!Host::Automation::IsShown(card->FindChild(L"CardSlot").Get()), L"the card's own page hidden");
}

ChatWindow& Tour::OpenChat(DWORD partner)
{
    // Closes the card of kPartner whichever partner is asked for, since that is the card that the
    // card scenes leave open.
    if (const ComPtr<IGFFrame> card = m_windows.FindCard(kPartner))
        card->Close();
    const ComPtr<IGFElement> row = m_windows.ContactRow(partner);
    Require(row && m_automation.Click(row->FindChild(L"ChatButton").Get()), L"a click on the partner's name");
    ChatWindow* chat = m_windows.FindChat(partner);
    // The reference returned is good only as long as the window is open; scenes that close it must
    // fetch what they need first.
    Require(chat && Host::Automation::IsShown(chat->Frame()), L"the chat window");
    return *chat;
}

// The still pictures come at once, before the movie is even made.
void Tour::ChatPictures(ChatWindow& chat)
{
    const bool peerOffered = IsSlotOffered(m_windows.host.core, ExtPtChatSideBarPeer[0]);
    const bool selfOffered = IsSlotOffered(m_windows.host.core, ExtPtChatSideBarSelf[0]);
    // Each check passes when its slot is not offered, so a plug-in that fills one side is held to
    // that side only.
    Require(!peerOffered || chat.PeerControl(), L"the partner's side-bar element");
    Require(!selfOffered || chat.SelfControl(), L"the own side-bar element");
    if (!peerOffered && !selfOffered)
        return Note(L"the plug-in fills no side-bar slot yet");
    // Require and not WaitFor: the loop gets no further time here, so the picture must be there
    // once the window is open.
    Require(!peerOffered || StillPictureShown(chat.PeerSlot().Get()), L"the partner's still picture at once");
    Require(!selfOffered || StillPictureShown(chat.SelfSlot().Get()), L"the own still picture at once");
}

// The toolbar shows while the mouse is over the avatar.
ComPtr<IGFElement> Tour::ShowToolbar(IGFElement* avatar)
{
    Require(avatar && m_automation.Hover(avatar, POINT{70, 120}), L"the mouse over the avatar");
    ComPtr<IGFElement> toolbar;
    WaitFor(
        [&] {
            // Searched for in each test, as the toolbar may be made only after the mouse has come.
            // The last one found is what the caller gets, and it is not null once the wait has
            // succeeded.
            toolbar = avatar->FindChild(L"VezzoFunc");
            return toolbar && Host::Automation::IsShown(toolbar.Get());
        },
        kTipLimitMs, L"the avatar's toolbar");
    return toolbar;
}

void Tour::Toolbar(ChatWindow& chat)
{
    // The element is not needed: the mouse stays over the avatar, so the toolbar is still up when
    // Scene takes its picture.
    ShowToolbar(chat.PeerControl());
}

// The side bar's picture goes from its tall form to its short one and back, and the movie goes with it.
void Tour::Stretch(ChatWindow& chat, bool tall)
{
    const ComPtr<IGFElement> toolbar = ShowToolbar(chat.PeerControl());
    // One button serves both directions, so tall only says which height to expect. Run asks for
    // short first and tall second, 144 and then 230, which rests on a window that opens in its
    // tall form.
    Require(m_automation.Click(toolbar->FindChild(L"Stretch").Get()), L"a click on the stretch button");
    const LONG height = tall ? kTallSlotHeight : kShortSlotHeight;
    WaitFor([&] { return chat.PeerControl()->GetSize().cy == height; }, kTipLimitMs,
            L"the partner's picture " + std::to_wstring(height) + L" high");
    WaitFor([&] { return AvatarMovieShown(chat.PeerSlot().Get()); }, kMovieLimitMs, L"the movie in its new form");
}

// A refresh says how it ended, with a link to the avatar's page.
void Tour::RefreshTips(ChatWindow& chat)
{
    const ComPtr<IGFElement> toolbar = ShowToolbar(chat.PeerControl());
    Require(m_automation.Click(toolbar->FindChild(L"Refresh").Get()), L"a click on the refresh button");
    // A refresh that finds its files current ends at once, and its tip replaces the one that it is under way.
    const auto endShown = [&] {
        const Host::ChatSession* session = m_windows.host.chats.Find(chat.Partner());
        // Only a tip with a link counts, which tells the end of the refresh from the tip shown
        // while it is under way.
        return session && std::any_of(session->tips.begin(), session->tips.end(),
                                      [&](const auto& tip) { return !tip.second.links.empty(); });
    };
    WaitFor(endShown, kMovieLimitMs, L"the tip of the refresh's end");
    // The session holding the tip does not prove that the window shows it, so the window's texts
    // are checked as well.
    Require(!Host::Automation::Texts(chat.Frame()->FindChild(L"Tips").Get()).empty(), L"the tips in the chat window");
    m_automation.MoveAway();
}

void Tour::Menu(IGFElement* avatar, const std::wstring& name)
{
    Require(avatar && m_automation.RightClick(avatar), L"a right click on the avatar");
    const ComPtr<IGFFrame> menu = m_automation.FindFrame(name);
    const bool shown = menu && Host::Automation::IsShown(menu.Get());
    // Taken before the menu goes, which a press elsewhere does, whichever menu opened.
    m_windows.host.loop.Pump();
    m_pendingPicture = m_automation.CaptureDesktop();
    Require(m_automation.Click(avatar->GetFrame()->FindChild(L"History").Get()), L"a click beside the menu");
    // Checked only after the click that closes the menu, so that a menu of the wrong name does not
    // stay open into the next scene.
    Require(shown, L"the menu " + name);
    Require(!m_automation.FindFrame(name), L"the menu gone");
}

// The page opens beside the chat window, and a second click closes it.
void Tour::QuickChangePage(ChatWindow& chat)
{
    ComPtr<IGFElement> toolbar = ShowToolbar(chat.PeerControl());
    Require(m_automation.Click(toolbar->FindChild(L"QuickChange").Get()), L"a click on the quick-change button");
    const ComPtr<IGFFrame> page = m_automation.FindFrame(L"VezzoQuickChangePage");
    Require(page && Host::Automation::IsShown(page.Get()), L"the quick-change page");
    const RECT pageBounds = page->GetScreenBounds();
    const RECT chatBounds = chat.Frame()->GetScreenBounds();
    // Beside means to the right or to the left, with an overlap of 8 allowed: for a window from
    // 100 to 500, the page's left edge must be at 492 or more, or its right edge at 108 or less.
    Require(pageBounds.left >= chatBounds.right - kBesideMargin || pageBounds.right <= chatBounds.left + kBesideMargin,
            L"the page beside the window");
    // The scene's picture is taken here, while the page is open, because the second click closes
    // it.
    m_windows.host.loop.Pump();
    m_pendingPicture = m_automation.CaptureDesktop();
    // The mouse goes over the avatar again, since the toolbar shows only while it is there.
    toolbar = ShowToolbar(chat.PeerControl());
    Require(m_automation.Click(toolbar->FindChild(L"QuickChange").Get()), L"a second click on the button");
    // The counted pointer keeps the page's object alive after it has closed, so it can still be
    // asked.
    Require(!Host::Automation::IsShown(page.Get()), L"the page closed");
    m_automation.MoveAway();
}

// The own movie asks for the magic movie of its outfit, which plays over the avatar and then closes.
void Tour::MagicMovie(ChatWindow& chat)
{
    const ComPtr<ISandboxPlayer> player = ShownPlayer(chat.SelfSlot().Get());
    Require(player != nullptr, L"the own movie");
    // The XML form in which a Flash movie calls its container: the function's name, then its
    // arguments in order, here the movie's path and four numbers.
    const std::wstring request = L"<invoke name=\"openMagicMovie\" returntype=\"xml\"><arguments><string>" +
                                 std::wstring(kMagicMovie) +
                                 L"</string><number>140</number><number>226</number><number>0</number>"
                                 L"<number>0</number></arguments></invoke>";
    player->SendCall(MakeYKBSTR(request));
    const auto shown = [&] {
        const ComPtr<IGFFrame> magic = m_automation.FindFrame(L"FlashPlay");
        return magic && Host::Automation::IsShown(magic.Get());
    };
    // Waits for the movie to show before waiting for it to go; the second wait alone would pass at
    // once, before anything had opened.
    WaitFor(shown, kTipLimitMs, L"the magic movie");
    m_windows.host.loop.Pump();
    m_pendingPicture = m_automation.CaptureDesktop();
    WaitFor([&] { return !shown(); }, kMovieLimitMs, L"the magic movie closed when it has played");
}

void Tour::PartnerEvents(ChatWindow& chat)
{
    Host::Runtime& host = m_windows.host;
    IGFFrame* frame = chat.Frame();
    Require(m_automation.Click(frame->FindChild(L"PartnerTypes").Get()), L"a click on Types");
    Require(Host::Automation::IsShown(frame->FindChild(L"PartnerTyping").Get()), L"the partner typing");

    Require(m_automation.Click(frame->FindChild(L"PartnerWrites").Get()), L"a click on Writes");
    Require(HasMessage(host, kPartner, [](const Host::ChatMessage& m) { return m.sender == kPartner; }),
            L"the partner's message");

    // Puts the input in place for the typing and the return key that follow.
    Require(m_automation.Click(frame->FindChild(L"Input").Get()), L"a click in the input");
    const std::wstring answer = L"See you at seven!";
    m_automation.Type(frame, answer);
    m_automation.PressKey(frame, VK_RETURN);
    // Looks for the message in the session, by sender and exact text, and afterwards in the
    // window's history, since either could have it without the other.
    Require(HasMessage(host, kPartner,
                       [&](const Host::ChatMessage& m) {
                           return m.sender == host.contacts.SelfUin() && Host::PlainText(m.pack.Get()) == answer;
                       }),
            L"the own message");
    Require(TextContains(Host::Automation::Texts(frame->FindChild(L"History").Get()), answer),
            L"the own message in the history");

    Require(m_automation.Click(frame->FindChild(L"PartnerStatusButton").Get()), L"a click on Away");
    // The status is checked twice in the same way, as the host knows it and as the window words
    // it.
    Require(Util::Contact::GetStatus(kPartner) == ContactStatus::Away, L"the partner away");
    Require(TextContains(Host::Automation::Texts(frame->FindChild(L"PartnerStatus").Get()), L"Away"),
            L"the partner's status in the window");
}

// The service pushes the new time stamp; the plug-in fetches the outfit and the movie shows it.
void Tour::PushedOutfit(ChatWindow& chat)
{
    IGFFrame* frame = chat.Frame();
    const ComPtr<IGFElement> peer = chat.PeerControl();
    // Without a side bar the element may be missing, and the scene goes on to check the new outfit
    // at the service before it leaves its note.
    Require(peer || !SideBarOffered(), L"the partner's side-bar element");
    // The stamp and the shown outfit are both read before the click, as they are what the later
    // values are compared with.
    const DWORD before = m_windows.service.FindUser(kPartner)->avatar.stamp;
    const std::wstring old = ShownOutfit(chat.PeerSlot().Get());
    Require(m_automation.Click(frame->FindChild(L"PartnerOutfit").Get()), L"a click on New outfit");
    Require(m_windows.service.FindUser(kPartner)->avatar.stamp != before, L"a new outfit at the service");
    if (!peer)
        return Note(L"the plug-in fills no side-bar slot yet");
    // A different outfit alone would not do: while the movie is being replaced ShownOutfit may be
    // empty, which also differs from the old one. AvatarMovieShown rules that out.
    WaitFor([&] { return AvatarMovieShown(chat.PeerSlot().Get()) && ShownOutfit(chat.PeerSlot().Get()) != old; },
            kMovieLimitMs, L"the new outfit in the partner's movie");
}

// The window's quick-change page goes with it.
void Tour::CloseWithPageOpen(ChatWindow& chat)
{
    // Copied now, because chat must not be read once the click on close has taken the window away.
    const DWORD partner = chat.Partner();
    const ComPtr<IGFFrame> card = m_windows.FindCard(partner);
    if (card)
        card->Close();
    const ComPtr<IGFElement> toolbar = ShowToolbar(chat.PeerControl());
    Require(m_automation.Click(toolbar->FindChild(L"QuickChange").Get()), L"a click on the quick-change button");
    Require(m_automation.FindFrame(L"VezzoQuickChangePage") != nullptr, L"the quick-change page");
    const RECT bounds = chat.Frame()->GetBounds();
    // The point counts from the frame's own corner, 17 in from the right edge and 16 down: a
    // window 600 wide is clicked at 583, 16.
    Require(m_automation.Click(chat.Frame(), POINT{bounds.right - bounds.left - 17, 16}), L"a click on close");
    Require(!m_windows.FindChat(partner) && !m_windows.host.chats.Find(partner), L"the window and its session gone");
    Require(!m_automation.FindFrame(L"VezzoQuickChangePage"), L"the page gone with the window");
}

// A window closed before its movie is made, while the partner's refresh is still under way: the timers and answers
// that come later find nothing, and the run ends without objects left.
void Tour::CloseAtOnce()
{
    ChatWindow& chat = OpenChat(kClosedPartner);
    const RECT bounds = chat.Frame()->GetBounds();
    Require(m_automation.Click(chat.Frame(), POINT{bounds.right - bounds.left - 17, 16}), L"a click on close");
    Require(!m_windows.FindChat(kClosedPartner) && !m_windows.host.chats.Find(kClosedPartner),
            L"the window and its session gone");
    // The 4000 ms are longer than the 1400 ms delay before a movie, so one still due for the
    // closed window would come up within this scene.
    m_windows.host.loop.Advance(kNoMovieWaitMs);
}

// What an older player, or none, gives: the notice in the chat, and the still picture or a movie made without
// snapshots.
void Tour::OlderPlayer(ChatWindow& chat)
{
    if (!SideBarOffered())
        return Note(L"the plug-in fills no side-bar slot yet");
    Require(chat.PeerControl() != nullptr, L"the partner's side-bar element");
    // The notice is known by its kind and its sender 0, not by its wording.
    Require(HasMessage(m_windows.host, chat.Partner(),
                       [](const Host::ChatMessage& m) { return m.sender == 0 && m.kind == MsgKind::Notice; }),
            L"the notice that the player is too old");
    Require(StillPictureShown(chat.PeerSlot().Get()), L"the partner's still picture at once");
    // Player 8 only has to show some movie, so MovieShown is enough and no outfit is asked for.
    if (m_player >= 8) {
        WaitFor([&] { return MovieShown(chat.PeerSlot().Get()); }, kMovieLimitMs, L"the partner's movie");
        return;
    }
    // That no movie comes can only be seen by letting the time pass in which it would have come;
    // afterwards the still picture must be there as before.
    m_windows.host.loop.Advance(kNoMovieWaitMs);
    Require(!MovieShown(chat.PeerSlot().Get()), L"no movie without a player of version 8");
    Require(StillPictureShown(chat.PeerSlot().Get()), L"the still picture that stays");
}

// Without a player the partner's GIF is fetched from the older service; once it is in the cache, his chat window shows
// it from the start.
void Tour::GifAvatar(ChatWindow& chat)
{
    if (!SideBarOffered())
        return Note(L"the plug-in fills no side-bar slot yet");
    // The cache folder ends in the last digit of the user's number: 10023 would give
    // vezzo3\vezzo_10023.gif.
    const std::wstring gif = L"vezzo_" + std::to_wstring(kGifPartner) + L".gif";
    const std::wstring cached = FS::ConvertToPureFile(L"GlobalDataMisc:" + m_windows.host.core.PluginName() +
                                                      L"\\vezzo" + std::to_wstring(kGifPartner % 10) + L"\\" + gif);
    WaitFor([&] { return GetFileAttributesW(cached.c_str()) != INVALID_FILE_ATTRIBUTES; }, kMovieLimitMs,
            L"the partner's GIF in the cache");
    // The window is closed and opened again, so that the new one finds the file in the cache from
    // its start. From here on only again may be used, not chat.
    m_windows.CloseChat(chat.Partner());
    ChatWindow& again = OpenChat(kGifPartner);
    WaitFor(
        [&] {
            return AnyShown(again.PeerSlot().Get(), [&](IGFElement* element) {
                const auto image = Com::Query<IGFImage>(element);
                // Compares the end of the path only, so the form of the folder before the file's
                // name does not matter.
                return image && std::wstring(image->GetPicture()).ends_with(gif);
            });
        },
        kTipLimitMs, L"the partner's GIF in his chat window");
}

} // namespace Messenger
