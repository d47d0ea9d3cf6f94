// The sandbox messenger's windows in a real host, with real windows and the avatar service on loopback. The slots are
// served by recorders in place of the plug-in, which see what a provider would: the occurrence, the parent and the
// session that the parent's frame shows.
#include "Messenger/ChatWindow.h"
#include "Messenger/Tour.h"
#include "Platform/Host/Ui/UiTest.h"

namespace {

using Messenger::ChatWindow;
using Sandbox::Service;

// A slot's provider: each request gets a new picture element of the avatar's size in the parent.
class SlotRecorder final : public Com::Object<IGFElementExt> {
public:
    struct Request {
        ComPtr<IYKData> occurrence;
        ComPtr<IGFElement> parent;
        // The partner of the session that the parent's frame shows, when the request came; 0 for none.
        DWORD sessionPartner;
    };

    STDMETHODIMP GetProperties(REFGUID, LPCWSTR, IYKData*, IYKData**) override { return E_NOTIMPL; }
    STDMETHODIMP GetControl(IYKData* occurrence, IGFElement* parent, IGFElement** control) override
    {
        DWORD partner = 0;
        int type = ChatType::None;
        Util::ChatSession::GetIDAndTypeInFromChatWnd(parent->GetFrame().Get(), &partner, &type);
        requests.push_back({occurrence, parent, partner});
        auto picture = UiTests::Make<IGFImage>();
        picture->SetSize({140, 226});
        picture->Create(parent);
        *control = picture.Detach();
        return S_OK;
    }
    STDMETHODIMP OnEvent(REFGUID, DWORD, IYKData*) override { return S_OK; }

    std::vector<Request> requests;
};

// What the plug-in hears from the host, as lines of text.
class EventRecorder final : public Com::Object<IAFChatFrameExt, IInputStatusExt, IYKContactIMStatusEvt> {
public:
    STDMETHODIMP OnEvent(DWORD uin, DWORD event, IYKData* data) override
    {
        std::wstring line = L"chat " + std::to_wstring(uin) + L" " + std::to_wstring(event);
        if (event == ChatFrameEvent::Created)
            line += L" type " + std::to_wstring(Bag::Get<int>(data, L"nChatFrameType"));
        if (event == ChatFrameEvent::Message)
            line += L" " + Host::PlainText(Util::Msg::GetMsgPack(data).Get());
        events.push_back(line);
        return S_OK;
    }
    STDMETHODIMP OnComfirmCanCloseCF(DWORD, BOOL*) override { return S_OK; }
    STDMETHODIMP OnBuddyInputing(DWORD uin, DWORD state) override
    {
        events.push_back(L"typing " + std::to_wstring(uin) + L" " + std::to_wstring(state));
        return S_OK;
    }
    STDMETHODIMP OnContactIMStatusEvt(DWORD, DWORD uin, IYKData* status) override
    {
        events.push_back(L"status " + std::to_wstring(uin) + L" " +
                         std::to_wstring(Bag::Get<WORD>(status, L"wStatus")));
        return S_OK;
    }
    STDMETHODIMP OnContactIMStatusListEvt(DWORD, IYKArray*) override { return S_OK; }

    std::vector<std::wstring> events;
};

} // namespace

class MessengerWindowsTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        events = Com::Make<EventRecorder>();
        for (const auto& [slot, recorder] : Slots()) {
            *recorder = Com::Make<SlotRecorder>();
            host().core.Advise(*slot, recorder->Get());
        }
        for (const GUID& point :
             {__uuidof(IAFChatFrameExt), __uuidof(IInputStatusExt), __uuidof(IYKContactIMStatusEvt)})
            host().core.Advise(point, Com::Query<IUnknown>(events).Get());
        service = std::make_unique<Service>();
        windows = std::make_unique<Messenger::Windows>(host(), *service);
        ASSERT_TRUE(windows->ShowContactList());
        host().loop.Pump();
    }
    void TearDown() override
    {
        windows.reset();
        service.reset();
        host().loop.Pump();
        peer.Reset();
        self.Reset();
        tip.Reset();
        card.Reset();
        events.Reset();
        UiTest::TearDown();
    }

    std::vector<std::pair<const GUID*, ComPtr<SlotRecorder>*>> Slots()
    {
        return {{&ExtPtChatSideBarPeer[0], &peer},
                {&ExtPtChatSideBarSelf[0], &self},
                {&ExtPtContactTipImage, &tip},
                {&ExtPtContactCardPanel, &card}};
    }

    ChatWindow* ClickChat(DWORD uin)
    {
        const ComPtr<IGFElement> row = windows->ContactRow(uin);
        EXPECT_TRUE(row && automation().Click(row->FindChild(L"ChatButton").Get()));
        return windows->FindChat(uin);
    }

    void Click(ChatWindow& chat, const wchar_t* button)
    {
        EXPECT_TRUE(automation().Click(chat.Frame()->FindChild(button).Get())) << button;
    }

    ComPtr<SlotRecorder> peer;
    ComPtr<SlotRecorder> self;
    ComPtr<SlotRecorder> tip;
    ComPtr<SlotRecorder> card;
    ComPtr<EventRecorder> events;
    std::unique_ptr<Service> service;
    std::unique_ptr<Messenger::Windows> windows;
};

TEST_F(MessengerWindowsTest, AChatWindowFillsBothSideBarSlotsInsideItsSessionAndClosingItEndsTheSession)
{
    ChatWindow* chat = ClickChat(Service::kBen);
    ASSERT_TRUE(chat);

    ASSERT_EQ(peer->requests.size(), 1u);
    ASSERT_EQ(self->requests.size(), 1u);
    const GUID frameId = Bag::Get<GUID>(peer->requests[0].occurrence, L"uidWCFid");
    EXPECT_NE(frameId, GUID_NULL);
    EXPECT_EQ(Bag::Get<GUID>(self->requests[0].occurrence, L"uidWCFid"), frameId);
    EXPECT_EQ(Bag::Get<DWORD>(peer->requests[0].occurrence, L"dwUin"), Service::kBen);
    EXPECT_EQ(Bag::Get<DWORD>(self->requests[0].occurrence, L"dwUin"), kSelfUin);
    // A provider finds the partner through the frame that it is placed in.
    EXPECT_EQ(peer->requests[0].sessionPartner, Service::kBen);
    EXPECT_EQ(self->requests[0].sessionPartner, Service::kBen);
    EXPECT_TRUE(Com::IsSameObject(peer->requests[0].parent.Get(), chat->PeerSlot().Get()));
    EXPECT_TRUE(Com::IsSameObject(self->requests[0].parent.Get(), chat->SelfSlot().Get()));
    EXPECT_TRUE(Host::Automation::IsShown(chat->PeerControl()));
    EXPECT_TRUE(Host::Automation::IsShown(chat->SelfControl()));
    // The frame is announced once its slots are filled, and then asked what news it may show.
    EXPECT_EQ(events->events, (std::vector<std::wstring>{L"chat 10002 1 type 0", L"chat 10002 10"}));

    // A second click brings the same window forward.
    EXPECT_EQ(ClickChat(Service::kBen), chat);
    EXPECT_EQ(peer->requests.size(), 1u);

    const RECT bounds = chat->Frame()->GetBounds();
    const POINT closeButton{bounds.right - bounds.left - 17, 16};
    ASSERT_TRUE(automation().Click(chat->Frame(), closeButton));
    host().loop.Pump();
    EXPECT_EQ(windows->FindChat(Service::kBen), nullptr);
    EXPECT_EQ(host().chats.Find(Service::kBen), nullptr);
    EXPECT_FALSE(peer->requests[0].parent->GetFrame());
}

TEST_F(MessengerWindowsTest, ThePartnersButtonsRaiseWhatThePluginHearsAndTheWindowShowsIt)
{
    ChatWindow* chat = ClickChat(Service::kBen);
    ASSERT_TRUE(chat);
    events->events.clear();

    Click(*chat, L"PartnerTypes");
    EXPECT_TRUE(Host::Automation::IsShown(chat->Frame()->FindChild(L"PartnerTyping").Get()));
    Click(*chat, L"PartnerTypes");
    EXPECT_FALSE(Host::Automation::IsShown(chat->Frame()->FindChild(L"PartnerTyping").Get()));
    Click(*chat, L"PartnerWrites");
    Click(*chat, L"PartnerStatusButton");
    Click(*chat, L"PartnerStatusButton");
    ASSERT_TRUE(automation().Click(chat->Frame()->FindChild(L"Input").Get()));
    automation().Type(chat->Frame(), L"Hello Ben");
    automation().PressKey(chat->Frame(), VK_RETURN);

    const std::wstring away = std::to_wstring(ContactStatus::Away);
    const std::wstring online = std::to_wstring(ContactStatus::Online);
    const std::vector<std::wstring> heard{
        L"typing 10002 1",       L"typing 10002 0",         L"chat 10002 14 Hi! Have you seen my new look?",
        L"status 10002 " + away, L"status 10002 " + online, L"chat 10001 14 Hello Ben"};
    EXPECT_THAT(events->events, testing::IsSupersetOf(heard));
    const std::vector<std::wstring> history = Host::Automation::Texts(chat->Frame()->FindChild(L"History").Get());
    EXPECT_EQ(history, (std::vector<std::wstring>{L"Ben", L"Hi! Have you seen my new look?", L"Amy", L"Hello Ben"}));

    // The service pushes the partner's next outfit, with a new time stamp, and then his first one again.
    const DWORD before = service->FindUser(Service::kBen)->avatar.stamp;
    Click(*chat, L"PartnerOutfit");
    const Service::User changed = *service->FindUser(Service::kBen);
    EXPECT_NE(changed.avatar.stamp, before);
    EXPECT_EQ(changed.avatar.source, L"ben_sport.xml");
    Click(*chat, L"PartnerOutfit");
    EXPECT_EQ(service->FindUser(Service::kBen)->avatar.source, L"ben.xml");
}

// The plug-in's notices, such as the one about an old player, and its tips show in the window of their session, and
// their links are followed.
TEST_F(MessengerWindowsTest, NoticesAndTipsThatThePluginWritesShowInTheChatWindowWithTheirLinks)
{
    using namespace Util::Data;
    ChatWindow* chat = ClickChat(Service::kCleo);
    ASSERT_TRUE(chat);
    const auto WebLink = [](const wchar_t* address) {
        return MsgLink{kWebLink, {}, CreateYKData({{L"strLinkHttp", CYKStringW(address)}})};
    };
    const auto notice = Util::Msg::CreateMsgPack({MsgText{L"Your player is too old.\r\n", std::nullopt, nullptr},
                                                  MsgText{L"Update it", WebLink(L"https://player.test/"), nullptr}});
    ASSERT_TRUE(Util::ChatSession::WriteMsgInContactChatSession(Service::kCleo, notice.Get(), MsgKind::Notice));
    const auto link = CreateYKData({{L"guidLink", kWebLink},
                                    {L"strLinkText", CYKStringW(L"see it")},
                                    {L"strLinkHttp", CYKStringW(L"https://outfit.test/")}});
    const int tipId = Util::ChatSession::WriteTipInContactChatSession(
        Service::kCleo,
        CreateYKData({{L"strText", CYKStringW(L"A new outfit, see it")}, {L"arLinkData", CreateYKArray({link})}})
            .Get());

    const ComPtr<IGFElement> history = chat->Frame()->FindChild(L"History");
    const ComPtr<IGFElement> tips = chat->Frame()->FindChild(L"Tips");
    EXPECT_THAT(Host::Automation::Texts(history.Get()),
                testing::ElementsAre(L"Notice", L"Your player is too old.", L"Update it"));
    EXPECT_THAT(Host::Automation::Texts(tips.Get()), testing::ElementsAre(L"A new outfit, see it"));
    // Each line of a text is one element; the second holds the link.
    const auto lines = history->FindChild(L"LineBody")->GetChildren();
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_TRUE(automation().Click(lines[1].Get()));
    ASSERT_TRUE(automation().Click(tips->FindChild(L"TipText").Get()));
    ASSERT_EQ(host().urls.opened.size(), 2u);
    EXPECT_EQ(host().urls.opened[0].url, L"https://player.test/");
    EXPECT_EQ(host().urls.opened[1].url, L"https://outfit.test/");

    ASSERT_TRUE(
        Util::ChatSession::DeleteTipInContactChatSession(Service::kCleo, CreateYKData({{L"nBlueBarID", tipId}}).Get()));
    EXPECT_TRUE(Host::Automation::Texts(tips.Get()).empty());
}

// The client ships its tip icons: a notice shows the pictures of its message before its text, and a tip its icon by
// index, the warning's or else the information's.
TEST_F(MessengerWindowsTest, NoticesAndTipsShowTheClientsTipIconsFromItsOwnFiles)
{
    using namespace Util::Data;
    ChatWindow* chat = ClickChat(Service::kCleo);
    ASSERT_TRUE(chat);
    const CYKStringW warning = Util::Misc::GetTipIconFile(TipIcon::Warning);
    const CYKStringW information = Util::Misc::GetTipIconFile(TipIcon::Information);
    ASSERT_NE(warning, information);
    const auto notice =
        Util::Msg::CreateMsgPack({MsgImage{warning}, MsgText{L"Your player is too old.", std::nullopt, nullptr}});
    ASSERT_TRUE(Util::ChatSession::WriteMsgInContactChatSession(Service::kCleo, notice.Get(), MsgKind::Notice));
    for (const int index : {2, 0, 7})
        Util::ChatSession::WriteTipInContactChatSession(
            Service::kCleo, CreateYKData({{L"strText", CYKStringW(L"A tip")}, {L"nIconIndex", index}}).Get());

    // Setting a picture reads its file again, and fails for one that is missing or no picture.
    const auto ShownFile = [](IGFElement* element) {
        const auto image = Com::Query<IGFImage>(element);
        if (!image || element->IsHidden())
            return CYKStringW(L"(none)");
        return SUCCEEDED(image->SetPicture(image->GetPicture())) ? image->GetPicture() : CYKStringW(L"(unreadable)");
    };
    const ComPtr<IGFElement> pictures = chat->Frame()->FindChild(L"History")->FindChild(L"LinePictures");
    ASSERT_TRUE(pictures);
    EXPECT_FALSE(pictures->IsHidden());
    const auto shown = pictures->GetChildren();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(ShownFile(shown[0].Get()), warning);

    std::vector<CYKStringW> icons;
    for (const ComPtr<IGFElement>& line : chat->Frame()->FindChild(L"Tips")->GetChildren())
        icons.push_back(ShownFile(line->FindChild(L"TipIcon").Get()));
    EXPECT_THAT(icons, testing::ElementsAre(warning, information, information));

    // A message without pictures keeps its row hidden.
    ASSERT_TRUE(Util::ChatSession::WriteMsgInContactChatSession(
        Service::kCleo, Util::Msg::CreateMsgPack({MsgText{L"Plain", std::nullopt, nullptr}}).Get(), MsgKind::Notice));
    const auto lines = chat->Frame()->FindChild(L"History")->GetChildren();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[1]->FindChild(L"LinePictures")->IsHidden());
}

// Each tip that opens asks for a new picture; the card asks once and is brought forward after that.
TEST_F(MessengerWindowsTest, TipsAndCardsAskTheirSlotsForTheContactTheyShow)
{
    const ComPtr<IGFElement> ben = windows->ContactRow(Service::kBen);
    const ComPtr<IGFElement> cleo = windows->ContactRow(Service::kCleo);
    ASSERT_TRUE(automation().Hover(ben.Get()));
    ASSERT_TRUE(
        host().loop.AdvanceUntil([&] { return automation().ToolTip().find(L"Ben") != std::wstring::npos; }, 2000));
    ASSERT_TRUE(automation().Hover(cleo.Get()));
    ASSERT_TRUE(automation().Hover(ben.Get()));
    // The cursor's way may cross other lines, and the tip that is up, and come back into a line.
    std::vector<DWORD> asked;
    for (const SlotRecorder::Request& request : tip->requests) {
        EXPECT_EQ(Bag::Get<int>(request.occurrence, L"nContainType"), ContainType::HoverTip);
        if (const DWORD uin = Bag::Get<DWORD>(request.occurrence, L"dwUin"); asked.empty() || asked.back() != uin)
            asked.push_back(uin);
    }
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(std::vector<DWORD>(asked.end() - 3, asked.end()),
              (std::vector<DWORD>{Service::kBen, Service::kCleo, Service::kBen}));

    automation().MoveAway();
    ASSERT_TRUE(automation().Click(ben->FindChild(L"CardButton").Get()));
    const ComPtr<IGFFrame> shown = windows->FindCard(Service::kBen);
    ASSERT_TRUE(shown && Host::Automation::IsShown(shown.Get()));
    ASSERT_EQ(card->requests.size(), 1u);
    EXPECT_EQ(Bag::Get<DWORD>(card->requests[0].occurrence, L"dwUin"), Service::kBen);
    EXPECT_TRUE(Com::IsSameObject(card->requests[0].parent.Get(), shown->FindChild(L"CardSlot").Get()));
    ASSERT_TRUE(automation().Click(ben->FindChild(L"CardButton").Get()));
    EXPECT_EQ(card->requests.size(), 1u);
    EXPECT_TRUE(Com::IsSameObject(windows->FindCard(Service::kBen).Get(), shown.Get()));
}
