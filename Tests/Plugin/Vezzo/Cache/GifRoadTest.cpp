// The refresh that the user asks of a friend's older GIF avatar in a chat window, on a machine without the Flash
// player, with nothing scripted but the far side: the avatar service on loopback answers the GIF queries and serves
// the picture, and the avatar control shows it as its still picture.
#include "Plugin/Vezzo/Avatar/ChatAvatar.h"
#include "Server/Service.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include "Cache/VezzoFileLoader.h"
#include "Core/HostAccess.h"
#include "Host/Ui/Automation.h"
#include "Player/PlayerSetup.h"

#include <gmock/gmock.h>

namespace {

using Sandbox::GifUsers;

constexpr DWORD kEve = GifUsers::kEve;
constexpr DWORD kRoadLimitMs = 60000;

class GifRoadTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(Sandbox::Player::Use(0));
        service = std::make_unique<Sandbox::Service>();
        ASSERT_TRUE(service->Serve(host()));
        Host::Contact& eve = host().contacts.Add(kEve);
        eve.flags |= ContactFlag::Registered;
        eve.gender = Gender::Female;
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);

        automation = std::make_unique<Host::Automation>(host().loop, host().ui);
        automation->MoveAway();
        frame = AvatarTesting::OpenChatWindow(host(), kEve);
        ASSERT_HRESULT_SUCCEEDED(AvatarTesting::PlaceChatAvatar(
            frame.Get(), {.uin = kEve, .scene = AvatarScene::ChatWindow, .refreshButton = TRUE}, wrapper, business));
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
    }

    std::vector<std::wstring> Tips() { return AvatarTesting::ChatTips(host(), kEve); }

    CYKStringW StillPicture()
    {
        const auto still = Util::GF::GetChildElement<IGFImage>(wrapper.Get(), L"SnapShot");
        return still && !still->IsHidden() ? still->GetPicture() : CYKStringW();
    }

    // As the user does it: the refresh button that shows over the avatar; then until the refresh has ended.
    void Refresh()
    {
        ASSERT_TRUE(automation->Hover(wrapper.Get()));
        ASSERT_TRUE(automation->Click(Util::GF::GetChildElement(wrapper.Get(), L"VezzoRefreshButtonNoWnd").Get()));
        automation->MoveAway();
        EXPECT_TRUE(host().loop.AdvanceUntil([&] { return !wrapper->IsRefreshPending(); }, kRoadLimitMs));
    }

    std::unique_ptr<Sandbox::Service> service;
    std::unique_ptr<Host::Automation> automation;
    ComPtr<IGFFrame> frame;
    ComPtr<CVezzoUIWrapper> wrapper;
    ComPtr<CVezzoBusiness> business;
};

} // namespace

TEST_F(GifRoadTest, ARefreshBringsTheGifAndTheStillPictureShowsIt)
{
    const CYKStringW cached = CYKVezzoFileLoader::GetGifCachePath(kEve);
    EXPECT_EQ(StillPicture(), GetPluginMiscKey() + L"default_av_girl.gif");

    Refresh();
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"Updated. See outfit"});
    const auto content = Util::FS::ReadWholeFile(cached);
    ASSERT_TRUE(content);
    EXPECT_EQ(std::string(content->begin(), content->end()), service->Gifs().Find(kEve)->content);
    EXPECT_TRUE(host().loop.AdvanceUntil([&] { return StillPicture() == cached; }, kRoadLimitMs));

    // The second refresh finds the picture current and downloads nothing.
    Refresh();
    EXPECT_EQ(Tips(), std::vector<std::wstring>{L"Nothing new. See outfit"});
    EXPECT_EQ(service->Http().RequestCount(GifUsers::Path(kEve)), 1u);
    EXPECT_EQ(StillPicture(), cached);
}
