// The news of the sandbox's avatar service, from the message channel to the contact list and the chat window.
#include "News/MsgChannelChatFrameCtrl.h"

#include "Host/Services/Chats.h"
#include "NewsFixture.h"
#include "Server/Service.h"

using testing::IsEmpty;

namespace {

using namespace News;
using Sandbox::Service;

class NewsRoadTest : public NewsTest {
protected:
    static constexpr DWORD kRefreshLimitMs = 120'000;

    void BeforeStart() override
    {
        // The service stamps its news with the time of day.
        host().loop.SetServerTime(_time64(nullptr));
        for (const DWORD uin : {Service::kBen, Service::kCleo, Service::kDan})
            host().contacts.Add(uin).vasFlags.insert(VasFlag::Avatar);
        if (!service)
            service = std::make_unique<Service>();
        ASSERT_TRUE(service->Serve(host()));
    }

    void TearDown() override
    {
        Stop();
        service.reset();
        // Not NewsTest's, which would stop again: the service goes between the stop and the host's own checks.
        HostTest::TearDown(); // NOLINT(bugprone-parent-virtual-call)
    }

    HRESULT Node(DWORD uin)
    {
        ComPtr<IYKData> properties;
        return Extension(ExtPtContactNodeFlag)
            ->GetProperties(kNodeFlagElement, L"default", Util::Data::CreateYKData({{L"dwUin", uin}}).Get(),
                            &properties);
    }

    std::unique_ptr<Service> service;
};

TEST_F(NewsRoadTest, NewsShowsOnTheNodeAndOnceInTheChatAndAClickClearsItForGood)
{
    // As the entry starts the channel at log-in.
    ASSERT_EQ(Util::Core::GetService<IVezzoMsgChannelMgr>()->UpdateMsgChannelInfo(), S_OK);
    const auto ben = NodeRedraws(Service::kBen);
    ASSERT_TRUE(host().loop.AdvanceUntil(
        [&] { return std::search(redraws.begin(), redraws.end(), ben.begin(), ben.end()) != redraws.end(); },
        kRefreshLimitMs));
    EXPECT_EQ(Node(Service::kBen), S_OK);
    EXPECT_EQ(Node(Service::kDan), S_OK);
    EXPECT_EQ(Node(Service::kCleo), E_INVALIDARG);

    // The chat window with Cleo is offered her news while it is fresh.
    host().chats.Open(Service::kCleo, frame.Get());
    EXPECT_EQ(host().chats.QueryUpdateContent(Service::kCleo).size(), 2u);

    // Ben's window places his line, once.
    ComPtr<IGFElement> line;
    ASSERT_EQ(Extension(ExtPtChatMsgChannelLine[0])
                  ->GetControl(Util::Data::CreateYKData({{L"dwUin", Service::kBen}}).Get(), frame.Get(), &line),
              S_OK);
    host().loop.Pump();
    const auto title = Com::Query<IGFStatic>(line->FindChild(L"AIOSimpleInfoStatic"));
    EXPECT_EQ(title->GetText(), L"Ben has a new look");
    ComPtr<IGFElement> again;
    EXPECT_EQ(Extension(ExtPtChatMsgChannelLine[1])
                  ->GetControl(Util::Data::CreateYKData({{L"dwUin", Service::kBen}}).Get(), frame.Get(), &again),
              E_FAIL);

    // A click opens the news and takes the flag off his node, in this run and the next.
    ASSERT_TRUE(automation->Click(title.Get()));
    ASSERT_EQ(OpenedUrls().size(), 1u);
    EXPECT_TRUE(OpenedUrls()[0].ends_with(L"/news/ben"));
    EXPECT_EQ(Node(Service::kBen), E_INVALIDARG);
    RestartHost();
    EXPECT_EQ(Node(Service::kBen), E_INVALIDARG);
    EXPECT_EQ(Node(Service::kDan), S_OK);
    host().chats.Open(Service::kBen, frame.Get());
    EXPECT_THAT(host().chats.QueryUpdateContent(Service::kBen), IsEmpty());
}

} // namespace
