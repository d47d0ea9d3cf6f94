// The messenger's side of the news: the node flag on a contact's line, read again when the plug-in asks, the news line
// of a chat window, and the news offered for the window written into it. Scripted extensions stand in for the plug-in.
#include "Messenger/News.h"
#include "Messenger/ChatWindow.h"
#include "Platform/Host/Ui/UiTest.h"

namespace {

using Sandbox::Service;

// The node flag and a line slot in one: a flag while there is news, and a line for the window that asks first.
class NewsExtension final : public Com::Object<IGFElementExt, IAFChatFrameExt> {
public:
    explicit NewsExtension(std::wstring picture) : m_picture(std::move(picture)) {}

    STDMETHODIMP GetProperties(REFGUID element, LPCWSTR key, IYKData* occurrence, IYKData** properties) override
    {
        // Noted before the request is judged, so requests that are refused appear in the list too.
        asked.push_back(key);
        // Only Ben has news. For anyone else, or once hasNews is false, the failure tells the host
        // that there is no flag to show.
        if (element != kNodeFlagElement || !hasNews || Bag::Get<DWORD>(occurrence, L"dwUin") != Service::kBen)
            return E_INVALIDARG;
        // This key is answered with the stamp alone; any other key gets the icons and texts.
        if (std::wstring(key) == L"timestamp")
            return Com::HandOut(Util::Data::CreateYKData({{L"dwTimeStamp", DWORD{77}}}), properties);
        return Com::HandOut(Util::Data::CreateYKData({{L"arIcons", Util::Data::CreateYKArray({m_picture, m_picture})},
                                                      {L"toolTip", CYKStringW(L"Has news")},
                                                      {L"text", CYKStringW(L"Ben:New look")},
                                                      {L"textToolTip", CYKStringW(L"Ben:New look")}}),
                            properties);
    }
    // Gives the news line to the first window of Ben's that asks. lineTaken is never reset, so
    // every later request fails and the host's place for the line stays empty.
    STDMETHODIMP GetControl(IYKData* occurrence, IGFElement* parent, IGFElement** control) override
    {
        if (lineTaken || Bag::Get<DWORD>(occurrence, L"dwUin") != Service::kBen)
            return E_FAIL;
        lineTaken = true;
        auto line = UiTests::Make<IGFStatic>();
        line->SetText(L"Ben has a new look");
        // The line is created inside the host's parent element, and Detach hands the reference
        // held here to the caller.
        line->Create(parent);
        *control = line.Detach();
        return S_OK;
    }
    STDMETHODIMP OnEvent(REFGUID element, DWORD event, IYKData* data) override
    {
        // Clicks on other elements and other events are accepted without being noted.
        if (element == kNodeFlagElement && event == kSlotEventClick)
            clicks.push_back(Bag::Get<DWORD>(data, L"dwUin"));
        return S_OK;
    }
    // The chat window's offer, for a partner whose line was not placed.
    STDMETHODIMP OnEvent(DWORD uin, DWORD event, IYKData* data) override
    {
        // Returns S_OK without an offer as well, so the host can see an offer only by what was put
        // into the data.
        if (event != ChatFrameEvent::QueryUpdateContent || uin != Service::kCleo)
            return S_OK;
        const auto pack = Util::Msg::CreateMsgPack({MsgText{L"Cleo has new hats\r\n", std::nullopt, nullptr}});
        // The offer travels back in the event's own data, as an array with one entry that holds
        // the message pack.
        data->Set(L"arUpdateContent", Util::Data::CreateYKArray({Util::Data::CreateYKData(
                                          {{L"nContentMode", 0}, {L"iMsgPack", ComPtr<IUnknown>(pack)}})}));
        return S_OK;
    }
    STDMETHODIMP OnComfirmCanCloseCF(DWORD, BOOL*) override { return S_OK; }

    // The tests switch this to let the news vanish and return; the host learns of it only when it
    // asks again.
    bool hasNews = true;
    bool lineTaken = false;
    std::vector<std::wstring> asked;
    std::vector<DWORD> clicks;

private:
    std::wstring m_picture;
};

class MessengerNewsTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        const std::wstring picture = dataFolder() + L"flag.png";
        // A picture of 4 * 4 = 16 equal pixels. The extra parentheses keep the commas inside the
        // braces from splitting the macro's argument.
        ASSERT_TRUE((Host::Screenshot{{4, 4}, std::vector<DWORD>(16, 0xFF0A7CCA)}.SavePng(picture)));
        news = Com::Make<NewsExtension>(picture);
        // Registered before the contact list is shown, so that the first reading of the flags
        // already finds the extension. The same object serves all three points.
        for (const GUID& point : {ExtPtContactNodeFlag, ExtPtChatMsgChannelLine[0], __uuidof(IAFChatFrameExt)})
            host().core.Advise(point, Com::Query<IUnknown>(news).Get());
        service = std::make_unique<Service>();
        windows = std::make_unique<Messenger::Windows>(host(), *service);
        ASSERT_TRUE(windows->ShowContactList());
        host().loop.Pump();
    }
    void TearDown() override
    {
        // The windows were built on a reference to the service, so they have to go before it. The
        // loop then runs what is still queued while the extension is registered.
        windows.reset();
        service.reset();
        host().loop.Pump();
        // Takes back each registration made in SetUp, under the same points, before the extension
        // itself is let go.
        for (const GUID& point : {ExtPtContactNodeFlag, ExtPtChatMsgChannelLine[0], __uuidof(IAFChatFrameExt)})
            host().core.Unadvise(point, Com::Query<IUnknown>(news).Get());
        news.Reset();
        UiTest::TearDown();
    }

    // The contact must have a line in the list, because the row is used without a check.
    ComPtr<IGFElement> Part(DWORD uin, LPCWSTR name) { return windows->ContactRow(uin)->FindChild(name); }

    ComPtr<NewsExtension> news;
    std::unique_ptr<Service> service;
    std::unique_ptr<Messenger::Windows> windows;
};

TEST_F(MessengerNewsTest, TheFlagOnAContactsLineFollowsWhatThePluginGivesAndPassesItsClickOn)
{
    const auto flag = Com::Query<IGFPictureItem>(Part(Service::kBen, L"NodeFlag"));
    ASSERT_TRUE(flag);
    EXPECT_TRUE(Host::Automation::IsShown(flag.Get()));
    EXPECT_EQ(flag->GetToolTip(), L"Has news");
    EXPECT_EQ(Com::Query<IGFStatic>(Part(Service::kBen, L"NodeNews"))->GetText(), L"Ben:New look");
    // The extension refuses Dan's request, and his line then shows neither flag nor text.
    EXPECT_FALSE(Host::Automation::IsShown(Part(Service::kDan, L"NodeFlag").Get()));
    EXPECT_FALSE(Host::Automation::IsShown(Part(Service::kDan, L"NodeNews").Get()));
    // The icons play through once, and the last stays.
    host().loop.Advance(Messenger::NodeFlags::kFrameMs * 3);
    // Three frame times outlast the two icons that the extension gives.
    EXPECT_TRUE(Host::Automation::IsShown(flag.Get()));

    ASSERT_TRUE(automation().Click(flag.Get()));
    // The click reaches the extension through OnEvent, with the contact's number in the event
    // data.
    EXPECT_EQ(news->clicks, std::vector<DWORD>{Service::kBen});

    // The plug-in has the host read the flag again, all of it and then its time stamp.
    news->hasNews = false;
    // Showing the list has already asked for flags; only the requests that follow the
    // notifications should count.
    news->asked.clear();
    const auto ben = Util::Data::CreateYKData({{L"dwUin", Service::kBen}});
    for (LPCWSTR key : {L"default", L"timestamp"})
        host().core.Interface()->NotifyExtension(ExtPtContactNodeFlag, kNodeFlagElement, key, ben.Get());
    host().loop.Pump();
    // Each notification leads to one request with its own key, in the order sent. Both are refused
    // now, which hides the flag and the text.
    EXPECT_EQ(news->asked, (std::vector<std::wstring>{L"default", L"timestamp"}));
    EXPECT_FALSE(Host::Automation::IsShown(flag.Get()));
    EXPECT_FALSE(Host::Automation::IsShown(Part(Service::kBen, L"NodeNews").Get()));

    // The news is back, but only the time stamp is announced. The host stores the 77 and leaves
    // the flag hidden, since the default key was not asked for again.
    news->hasNews = true;
    host().core.Interface()->NotifyExtension(ExtPtContactNodeFlag, kNodeFlagElement, L"timestamp", ben.Get());
    host().loop.Pump();
    EXPECT_EQ(windows->Nodes().TimeStamp(Service::kBen), 77u);
    EXPECT_FALSE(Host::Automation::IsShown(flag.Get()));
}

TEST_F(MessengerNewsTest, AnOpeningChatWindowPlacesTheNewsLineOrWritesTheOfferedNews)
{
    Messenger::ChatWindow* ben = windows->OpenChat(Service::kBen);
    ASSERT_TRUE(ben);
    const ComPtr<IGFElement> place = ben->Frame()->FindChild(L"NewsLine");
    EXPECT_TRUE(Host::Automation::IsShown(place.Get()));
    EXPECT_EQ(Host::Automation::Texts(place.Get()), std::vector<std::wstring>{L"Ben has a new look"});
    // The news went into the line, so nothing is written into the chat as a message.
    EXPECT_TRUE(host().chats.Find(Service::kBen)->messages.empty());

    // The line goes once; the next window of his has none.
    windows->CloseChat(Service::kBen);
    host().loop.Pump();
    ben = windows->OpenChat(Service::kBen);
    // The extension has given its line away and now fails the request, so the place is hidden.
    EXPECT_FALSE(Host::Automation::IsShown(ben->Frame()->FindChild(L"NewsLine").Get()));

    Messenger::ChatWindow* cleo = windows->OpenChat(Service::kCleo);
    ASSERT_TRUE(cleo);
    // GetControl refuses Cleo, so her news can come only through the offer that the window asks
    // for when it opens.
    EXPECT_FALSE(Host::Automation::IsShown(cleo->Frame()->FindChild(L"NewsLine").Get()));
    const Host::ChatSession* session = host().chats.Find(Service::kCleo);
    ASSERT_EQ(session->messages.size(), 1u);
    // The offer itself names no message kind; the messenger writes it as a notice, with its text
    // unchanged down to the line end.
    EXPECT_EQ(session->messages[0].kind, MsgKind::Notice);
    EXPECT_EQ(Host::PlainText(session->messages[0].pack.Get()), L"Cleo has new hats\r\n");
}

} // namespace
