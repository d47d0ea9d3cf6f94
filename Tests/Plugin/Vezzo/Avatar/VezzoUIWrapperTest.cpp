// The avatar control's wrapper as its creator sets it up and the host makes it: its setters, the failure of its
// creation, the toolbar shown by itself on the first day, and its tear-down.
#include "Plugin/Vezzo/Avatar/AvatarControlFixture.h"

#include "Avatar/VezzoUIWrapper.h"
#include "Host/Ui/FlashHosting.h"
#include "Sdk/Client.h"

using namespace AvatarTesting;
using testing::Contains;

namespace {

const CLSID kWrapperClass = Com::Guid("{E0B094D2-C8B9-4ADE-B16B-E788F44B35DF}");

class VezzoUIWrapperTest : public AvatarControlTest {
protected:
    void TearDown() override
    {
        if (wrapper)
            wrapper->Destroy();
        wrapper.Reset();
        AvatarControlTest::TearDown();
    }

    // Made by the host by its class, and set up in the order of its creator.
    HRESULT PlaceWrapper(DWORD uin, int scene, BOOL funcPanel = FALSE, int layoutMode = 0, BOOL smallSize = FALSE,
                         bool withBusiness = true)
    {
        const ComPtr<IVezzoUIWrapper> setter = Util::Core::CreateInstance<IVezzoUIWrapper>(kWrapperClass);
        if (!setter)
            return E_NOINTERFACE;
        wrapper = Com::Query<IGFElement>(setter);
        if (withBusiness)
            static_cast<CVezzoUIWrapper*>(setter.Get())->SetBusiness(business.Get());
        setter->SetUin(uin);
        setter->SetChatFrameId(Com::Guid("{11111111-2222-3333-4444-555555555555}"));
        setter->SetScene(scene);
        setter->EnableRefreshButton(FALSE);
        setter->EnableFuncPanel(funcPanel);
        setter->EnableRightButtonMenu(TRUE);
        setter->SetSizeState(layoutMode, smallSize);
        wrapper->SetSize({140, 180});
        return wrapper->Create(frame.Get());
    }

    ComPtr<IGFElement> wrapper;
};

TEST_F(VezzoUIWrapperTest, AnswersTheAvatarControlsFailureToCreate)
{
    EXPECT_EQ(PlaceWrapper(kFriend, AvatarScene::ChatWindow, FALSE, 0, FALSE, false), E_FAIL);
    EXPECT_FALSE(wrapper->GetParent());
    wrapper.Reset();
    EXPECT_EQ(PlaceWrapper(0, AvatarScene::ChatWindow), E_FAIL);
    wrapper.Reset();
    EXPECT_EQ(PlaceWrapper(kFriend, AvatarScene::ChatWindow), S_OK);
    EXPECT_TRUE(wrapper->GetParent());
}

TEST_F(VezzoUIWrapperTest, GivesTheMovieTheSizeStateThatItsCreatorSet)
{
    ASSERT_EQ(PlaceWrapper(kFriend, AvatarScene::ChatWindow, FALSE, 1, TRUE), S_OK);
    BuildMovie();
    ASSERT_TRUE(windowless);
    const Calls requests = Requests();
    const std::vector<std::wstring> init = Find(requests, L"initFlash");
    ASSERT_EQ(init.size(), 17u);
    EXPECT_EQ(init[10], L"140");
    EXPECT_EQ(init[11], L"226") << "the full height whatever the element's";
    EXPECT_THAT(Variables(requests), Contains(L"winState=1"));
    EXPECT_THAT(Variables(requests), Contains(L"isAIO=Y"));
}

TEST_F(VezzoUIWrapperTest, ShowsTheFunctionPanelByItselfWhereTheServerWantsItAndHidesItAfterEightSeconds)
{
    // The own avatar's day is used up even where the server does not want the panel.
    struct Case {
        DWORD uin;
        bool ownBit;
        bool shown;
    };
    const Case cases[] = {
        {kSelfUin, false, false}, {kSelfUin, true, false}, {kFriend, false, true}, {kFriend, false, false}};
    host().client.SetBit(ControlBit::FriendAutoToolbar, true);
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.uin << " " << test.ownBit);
        host().client.SetBit(ControlBit::OwnAutoToolbar, test.ownBit);
        ASSERT_EQ(PlaceWrapper(test.uin, AvatarScene::ChatWindow, TRUE), S_OK);
        const auto panel = Util::GF::GetChildElement<IGFElement>(wrapper.Get(), L"VezzoFunc");
        if (!test.shown) {
            EXPECT_TRUE(!panel || panel->IsHidden());
        } else {
            ASSERT_TRUE(panel);
            EXPECT_FALSE(panel->IsHidden());
            host().loop.Advance(CVezzoUIWrapper::kToolbarShowMs - 1);
            EXPECT_FALSE(panel->IsHidden());
            host().loop.Advance(1);
            EXPECT_TRUE(panel->IsHidden());
            // Showing and hiding it is the creator's call too.
            const auto setter = Com::Query<IVezzoUIWrapper>(wrapper);
            setter->EnableFuncPanel(TRUE);
            EXPECT_FALSE(panel->IsHidden());
            setter->EnableFuncPanel(FALSE);
            EXPECT_TRUE(panel->IsHidden());
        }
        wrapper->Destroy();
        wrapper.Reset();
    }
}

TEST_F(VezzoUIWrapperTest, ClosingTheWindowLeavesNoWrapperBehind)
{
    host().client.SetBit(ControlBit::FriendAutoToolbar, true);
    ASSERT_EQ(PlaceWrapper(kFriend, AvatarScene::ChatWindow, TRUE), S_OK);
    BuildMovie();
    automation->Hover(wrapper.Get());
    frame->Destroy();
    frame.Reset();
    wrapper.Reset();
    host().loop.Advance(CVezzoUIWrapper::kToolbarShowMs);
    DrainDelayedRelease();
    // The fixture fails the test when the wrapper, or anything that it held, is still alive.
}

} // namespace
namespace {

TEST_F(VezzoUIWrapperTest, IsWholeAgainWhenItIsCreatedAgainAfterItWasDestroyed)
{
    host().client.SetBit(ControlBit::FriendAutoToolbar, true);
    ASSERT_EQ(PlaceWrapper(kFriend, AvatarScene::ChatWindow, TRUE), S_OK);
    BuildMovie();
    wrapper->Destroy();
    DrainDelayedRelease();

    ASSERT_EQ(wrapper->Create(frame.Get()), S_OK);
    const auto still = Util::GF::GetChildElement<IGFImage>(wrapper.Get(), L"SnapShot");
    ASSERT_TRUE(still);
    EXPECT_TRUE(Host::Automation::IsShown(still.Get()));
    EXPECT_FALSE(still->GetPicture().empty());
    BuildMovie();
    CFlashAvatar* avatar = nullptr;
    static_cast<CVezzoUIWrapper*>(wrapper.Get())->GetAvatar(&avatar);
    ASSERT_TRUE(avatar);
    ComPtr<IFlashEngine> engine;
    ASSERT_EQ(avatar->GetEngine(&engine), S_OK);
    EXPECT_EQ(engine->GetParent().Get(), wrapper.Get());
    // The toolbar is built anew on the next hover.
    ASSERT_TRUE(automation->Hover(wrapper.Get()));
    const auto panel = Util::GF::GetChildElement(wrapper.Get(), L"VezzoFunc");
    ASSERT_TRUE(panel);
    EXPECT_TRUE(Host::Automation::IsShown(panel.Get()));
}

TEST_F(VezzoUIWrapperTest, OpensItsMenuAtARightClickOnThePlayersMovieOnBothHostingPaths)
{
    host().core.SetClass(__uuidof(IGFFlashElement), Host::MakeFlashElement);
    host().core.SetClass(__uuidof(IGFActiveXContainer), Host::MakeActiveXContainer);
    for (const bool windowlessPath : {true, false}) {
        SCOPED_TRACE(windowlessPath);
        UseWindowless(windowlessPath);
        ASSERT_EQ(PlaceWrapper(kFriend, AvatarScene::ChatWindow), S_OK);
        BuildMovie();
        const auto avatar = static_cast<CVezzoUIWrapper*>(wrapper.Get());
        avatar->OnAvatarComplete();
        host().loop.Pump();
        ASSERT_TRUE(automation->RightClick(wrapper.Get()));
        const ComPtr<IGFFrame> menu = automation->FindFrame(L"VezzoRightButtonMenu");
        ASSERT_TRUE(menu);
        EXPECT_TRUE(Host::Automation::IsShown(menu.Get()));
        menu->Close();
        wrapper->Destroy();
        wrapper.Reset();
        DrainDelayedRelease();
    }
}

} // namespace
