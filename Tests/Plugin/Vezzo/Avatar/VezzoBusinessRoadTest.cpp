// The refresh that the user asks of a friend's avatar in a chat window, with nothing scripted but the far side: the
// plug-in as the host starts it at log-in, the avatar service and the friend's client played by the sandbox on
// loopback, and the sandbox's player drawing the movie. The tips tell how each refresh went, and the avatar is built
// anew; an outfit that the friend changes comes by itself.
#include "Plugin/Vezzo/Avatar/ChatAvatar.h"
#include "Server/Service.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include "Core/HostAccess.h"
#include "Flash/FlashAvatar.h"
#include "Host/Ui/Automation.h"
#include "Player/PlayerSetup.h"
#include "Services/IVezzo2TSMgr.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace {

using Sandbox::Service;

constexpr DWORD kBen = Service::kBen;
constexpr DWORD kRoadLimitMs = 120000;

class BusinessRoadTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(Sandbox::Player::Use(9));
        service = std::make_unique<Service>();
        ASSERT_TRUE(service->Serve(host()));
        for (Host::Contact* user : {&host().contacts.Self(), &host().contacts.Add(kBen)}) {
            user->vasFlags.insert(VasFlag::Avatar);
            user->flags |= ContactFlag::Registered;
        }
        ASSERT_EQ(StartInstalledPlugin(host(), true), S_OK);
        // The fetches that the log-in starts: the shared files' time stamps, then the contacts'.
        host().loop.Advance(3000);
        ASSERT_TRUE(host().loop.Settle());
        host().loop.Advance(1000);
        ASSERT_TRUE(host().loop.Settle());

        automation = std::make_unique<Host::Automation>(host().loop, host().ui);
        automation->MoveAway();
        frame = AvatarTesting::OpenChatWindow(host(), kBen);
        ASSERT_HRESULT_SUCCEEDED(AvatarTesting::PlaceChatAvatar(
            frame.Get(), {.uin = kBen, .scene = AvatarScene::ChatWindow, .refreshButton = TRUE}, wrapper, business));
        host().loop.Pump();
    }

    // The server goes first, so that the answers it holds back let the transfers end.
    void TearDown() override
    {
        service.reset();
        AvatarTesting::DropChatAvatar(wrapper, business);
        if (frame)
            frame->Destroy();
        frame.Reset();
        automation.reset();
        host().loop.Pump();
        host().core.StopPlugin();
        DrainDelayedRelease();
        HostTest::TearDown();
        EXPECT_TRUE(Sandbox::Player::Use(0));
    }

    std::vector<std::wstring> Tips() { return AvatarTesting::ChatTips(host(), kBen); }

    ComPtr<IFlashEngine> Engine()
    {
        CFlashAvatar* avatar = nullptr;
        wrapper->GetAvatar(&avatar);
        ComPtr<IFlashEngine> engine;
        if (avatar)
            avatar->GetEngine(&engine);
        return engine;
    }

    // Until a movie other than the one given has drawn the avatar and shows in place of the still picture.
    bool NewMovieShows(const ComPtr<IFlashEngine>& previous = nullptr)
    {
        return host().loop.AdvanceUntil(
            [&] {
                const ComPtr<IFlashEngine> engine = Engine();
                return engine && engine.Get() != previous.Get() && !engine->IsHidden() && Still() &&
                       Still()->IsHidden();
            },
            kRoadLimitMs);
    }

    ComPtr<IGFImage> Still() { return Util::GF::GetChildElement<IGFImage>(wrapper.Get(), L"SnapShot"); }

    // As the user does it: the refresh button that shows over the avatar; then until the outcome is told.
    void Refresh(const std::wstring& outcome)
    {
        ASSERT_TRUE(automation->Hover(wrapper.Get()));
        ASSERT_TRUE(automation->Click(Util::GF::GetChildElement(wrapper.Get(), L"VezzoRefreshButtonNoWnd").Get()));
        automation->MoveAway();
        EXPECT_TRUE(
            host().loop.AdvanceUntil([&] { return Tips() == std::vector<std::wstring>{outcome}; }, kRoadLimitMs));
        EXPECT_FALSE(wrapper->IsRefreshPending());
    }

    std::unique_ptr<Service> service;
    std::unique_ptr<Host::Automation> automation;
    ComPtr<IGFFrame> frame;
    ComPtr<CVezzoUIWrapper> wrapper;
    ComPtr<CVezzoBusiness> business;
};

TEST_F(BusinessRoadTest, TheFriendsRefreshIsToldInTheChatAndTheAvatarIsBuiltAnew)
{
    ASSERT_TRUE(NewMovieShows());
    ComPtr<IFlashEngine> shown = Engine();

    Refresh(L"Updated. See outfit");
    ASSERT_TRUE(NewMovieShows(shown));
    shown = Engine();

    Refresh(L"Nothing new. See outfit");
    ASSERT_TRUE(NewMovieShows(shown));
    shown = Engine();

    // The friend dresses anew: his avatar follows without a tip.
    host().loop.Advance(5000);
    const DWORD stamp = service->ChangeOutfit(kBen, L"ben_sport.xml");
    ASSERT_NE(stamp, 0u);
    const auto stamps = Util::Core::GetService<IVezzo2TSMgr>();
    ASSERT_TRUE(stamps);
    ASSERT_TRUE(host().loop.RunUntil([&] {
        VezzoTimeStamp record{};
        BOOL found = FALSE;
        stamps->QueryTimeStamp(kBen, &record, &found);
        return found && record.dwAVTS == stamp;
    }));
    EXPECT_TRUE(NewMovieShows(shown));
    EXPECT_TRUE(Tips().empty());
}

// Hears the outcome of each refresh, as the avatar's business object does.
class UpdateListener final : public Com::Object<IVezzoUpdateExt> {
public:
    STDMETHODIMP OnVezzoUpdateEvent(DWORD uin, IYKData*) override
    {
        heard.push_back(uin);
        return S_OK;
    }

    std::vector<DWORD> heard;
};

TEST_F(BusinessRoadTest, AWindowClosedWhileTheNewOutfitDownloadsLeavesNothingBehind)
{
    ASSERT_TRUE(NewMovieShows());
    const auto listener = Com::Make<UpdateListener>();
    host().core.Advise(__uuidof(IVezzoUpdateExt), listener.Get());

    // The friend dresses anew; his new avatar XML is held back at the server.
    const std::string xml = Service::XmlPath(kBen, Service::XmlKind::Avatar);
    service->Http().Inject(xml, {.delay = Sandbox::HttpFault::kForever});
    host().loop.Advance(5000);
    ASSERT_NE(service->ChangeOutfit(kBen, L"ben_sport.xml"), 0u);
    ASSERT_TRUE(host().loop.RunUntil([&] { return service->Http().RequestCount(xml) > 0; }));

    // The window closes, and the contact's picture drops the avatar and its business object.
    frame->Destroy();
    frame.Reset();
    AvatarTesting::DropChatAvatar(wrapper, business);
    host().loop.Pump();

    service->Http().Release();
    EXPECT_TRUE(host().loop.AdvanceUntil([&] { return !listener->heard.empty(); }, kRoadLimitMs));
    EXPECT_THAT(listener->heard, ElementsAre(kBen));
    host().loop.Advance(CFlashAvatarControl::kDelayLoadMs + CVezzoBusiness::kShowDelayMs);
    host().core.Unadvise(__uuidof(IVezzoUpdateExt), listener.Get());
}

} // namespace
