// The refresh that the user asks of a friend's older GIF avatar in a chat window, on a machine without the Flash
// player, with nothing scripted but the far side: the avatar service on loopback answers the GIF queries and serves
// the picture, and the avatar control shows it as its still picture.
#include "Server/Service.h"
#include "Support/HostTest.h"

#include "Avatar/VezzoBusiness.h"
#include "Avatar/VezzoUIWrapper.h"
#include "Cache/VezzoFileLoader.h"
#include "Core/GFDelayReleaseMgr.h"
#include "Core/HostAccess.h"
#include "Host/Ui/Automation.h"
#include "ObjectMap.h"
#include "Player/PlayerSetup.h"

#include <gmock/gmock.h>

namespace {

using Sandbox::GifUsers;

constexpr DWORD kEve = GifUsers::kEve;
constexpr DWORD kRoadLimitMs = 60000;

HRESULT STDAPICALLTYPE GetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return Com::GetClassObject(Vezzo::ObjectMap(), clsid, iid, out);
}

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
        ASSERT_EQ(host().core.StartPlugin(Host::ProgramFolder() + L"Sandbox\\Vezzo", GetClassObject, false), S_OK);

        automation = std::make_unique<Host::Automation>(host().loop, host().ui);
        automation->MoveAway();
        frame = Util::GF::CreateObject<IGFFrame>();
        frame->SetName(L"Chat");
        frame->SetBounds({300, 100, 700, 500});
        host().chats.Open(kEve, frame.Get());
        ASSERT_HRESULT_SUCCEEDED(frame->Create(nullptr));
        frame->Show(SW_SHOW);

        wrapper = Com::Make<CVezzoUIWrapper>();
        business = Com::Make<CVezzoBusiness>();
        wrapper->SetBusiness(business.Get());
        wrapper->SetUin(kEve);
        wrapper->SetScene(AvatarScene::ChatWindow);
        wrapper->EnableRefreshButton(TRUE);
        wrapper->SetSizeState(1, FALSE);
        wrapper->SetPosition({20, 20});
        wrapper->SetSize(CFlashAvatarControl::kAvatarSize);
        ASSERT_HRESULT_SUCCEEDED(wrapper->Create(frame.Get()));
        business->SetControl(wrapper.Get());
        host().loop.Pump();
    }

    // The server goes first, so that the answers it holds back let the transfers end.
    void TearDown() override
    {
        service.reset();
        if (business)
            business->SetControl(nullptr);
        if (wrapper) {
            wrapper->SetBusiness(nullptr);
            wrapper->Destroy();
        }
        wrapper.Reset();
        business.Reset();
        if (frame)
            frame->Destroy();
        frame.Reset();
        automation.reset();
        host().loop.Pump();
        host().core.StopPlugin();
        CGFDelayReleaseMgr& delayed = CGFDelayReleaseMgr::GetInstance();
        for (int pass = 0; pass < 20 && delayed.IsRunning(); ++pass)
            delayed.OnTimer(GetTickCount() + 10 * CGFDelayReleaseMgr::kDelayMs);
        HostTest::TearDown();
    }

    std::vector<std::wstring> Tips()
    {
        std::vector<std::wstring> texts;
        if (const Host::ChatSession* session = host().chats.Find(kEve)) {
            for (const auto& [id, tip] : session->tips)
                texts.push_back(tip.text);
        }
        return texts;
    }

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
