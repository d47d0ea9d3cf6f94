/*
 * Checks the control that shows a contact's picture in a slot and swaps its child when the
 * contact's image type changes. A typical test gives the contact a type, makes and sets up the
 * control, and only then creates it, because creation builds the child from the settings gathered
 * so far. Later changes go through the image service and reach the control at once. The fixture's
 * pelmoControls list tells how many of the second client's controls were built and what each was
 * told, while an avatar child is recognised by its IVezzoUIWrapper interface.
 */
#include "Contact/ContactImageControl.h"

#include "Avatar/VezzoUIWrapper.h"
#include "ContactSlotFixture.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IVezzoFileMgr.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using namespace ContactSlots;

using ContactImageControlTest = ContactSlotTest;

TEST_F(ContactImageControlTest, TheChildFollowsTheShownTypeAndTheAvatarIsKeptForItsReturn)
{
    ShowsPelmoPicture(kFriend);
    const auto slot = AddSlot({140, 226});
    const auto control = MakeControl(kFriend);
    const GUID frameId = Com::Guid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
    control->SetChatFrameId(frameId);
    control->SetScene(AvatarScene::FriendTip);
    control->SetRefreshButton(TRUE);
    ASSERT_EQ(control->Create(slot.Get()), S_OK);

    // Set up before it is created, in this order.
    ASSERT_EQ(pelmoControls.size(), 1u);
    EXPECT_THAT(pelmoControls[0]->calls, ElementsAre(L"SetUin 20001", L"SetChatFrameId " + Com::ToString(frameId),
                                                     L"SetScene 5", L"EnableRefreshButton 1", L"EnableFuncPanel 0",
                                                     L"EnableRightButtonMenu 0", L"SetSizeState 1 0"));
    EXPECT_EQ(ChildOf(control.Get()).Get(), pelmoControls[0]->GetElement());

    // Between the second client's pictures its own control stays.
    ASSERT_EQ(images->SetImageType(kFriend, ImageType::Custom), S_OK);
    // Custom and System are both drawn by the second client's control, so neither change builds a
    // new one; the count stays at 1.
    ASSERT_EQ(images->SetImageType(kFriend, ImageType::System), S_OK);
    EXPECT_EQ(pelmoControls.size(), 1u);

    ASSERT_EQ(images->SetImageType(kFriend, ImageType::Avatar), S_OK);
    const ComPtr<IGFElement> avatar = ChildOf(control.Get());
    const auto wrapper = Com::Query<IVezzoUIWrapper>(avatar);
    ASSERT_TRUE(wrapper);
    EXPECT_NE(avatar.Get(), pelmoControls[0]->GetElement());
    EXPECT_EQ(static_cast<CVezzoUIWrapper*>(wrapper.Get())->GetUin(), kFriend);
    EXPECT_EQ(static_cast<CVezzoUIWrapper*>(wrapper.Get())->GetScene(), AvatarScene::FriendTip);

    ASSERT_EQ(images->SetImageType(kFriend, ImageType::System), S_OK);
    // The second client's control isn't kept like the avatar: coming back to its pictures builds a
    // new one, so the count goes to 2.
    ASSERT_EQ(pelmoControls.size(), 2u);
    EXPECT_EQ(ChildOf(control.Get()).Get(), pelmoControls[1]->GetElement());
    // The avatar that waits for its return hears its refresh, and shows nothing meanwhile.
    const ComPtr<IYKData> refreshed =
        Util::Data::CreateYKData({{LoaderAnswer::kDownloadResult, DownloadResult::Updated}});
    host().core.Fire<IVezzoUpdateExt>(
        [&](IVezzoUpdateExt* sink) { sink->OnVezzoUpdateEvent(kFriend, refreshed.Get()); });
    // The avatar loads with a delay. Only after that time does the absence of a second child prove
    // that the refresh stayed hidden.
    host().loop.Advance(CFlashAvatarControl::kDelayLoadMs);
    EXPECT_THAT(control->GetChildren(), ElementsAre(pelmoControls[1]->GetElement()));
    EXPECT_FALSE(avatar->GetParent());
    ASSERT_EQ(images->SetImageType(kFriend, ImageType::Avatar), S_OK);
    EXPECT_EQ(ChildOf(control.Get()).Get(), avatar.Get());
    // The returning avatar already has its picture element, without a further wait.
    EXPECT_TRUE(Util::GF::GetChildElement(avatar.Get(), L"SnapShot"));

    // Another contact's change is not this control's.
    ShowsPelmoPicture(kFriend + 1, ImageType::Avatar);
    // This contact goes from avatar to system picture, a change that would swap the child if the
    // control didn't compare the contact's number with its own.
    ASSERT_EQ(images->SetImageType(kFriend + 1, ImageType::System), S_OK);
    EXPECT_EQ(ChildOf(control.Get()).Get(), avatar.Get());
    EXPECT_EQ(pelmoControls.size(), 2u);
}

TEST_F(ContactImageControlTest, TheChildIsLaidOutByModeAndByTheRoomItHas)
{
    // In the side bar the control takes a fixed size, 4 more than its child each way: 144 by 230
    // around 140 by 226. With FromParent it fills the room, and the child does too, except in the
    // room of 300 by 140, where it stays 140 wide. The second figure of sizeState equals smallSize
    // in each row.
    const struct {
        const char* name;
        DWORD layout;
        BOOL smallSize;
        SIZE room;
        std::pair<LONG, LONG> control, child;
        std::wstring sizeState;
    } cases[] = {
        {"in the side bar, short", ImageLayout::SideBar, TRUE, {164, 300}, {144, 144}, {140, 140}, L"1 1"},
        {"in the side bar, whole", ImageLayout::SideBar, FALSE, {164, 300}, {144, 230}, {140, 226}, L"0 0"},
        {"in a room as high as the short form",
         ImageLayout::FromParent,
         FALSE,
         {300, 140},
         {300, 140},
         {140, 140},
         L"1 0"},
        {"in a room of its own", ImageLayout::FromParent, FALSE, {150, 226}, {150, 226}, {150, 226}, L"1 0"},
        {"in a narrow room", ImageLayout::FromParent, TRUE, {99, 200}, {99, 200}, {99, 200}, L"0 1"},
    };
    ShowsPelmoPicture(kFriend);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const auto slot = AddSlot(test.room);
        const auto control = MakeControl(kFriend);
        control->SetLayout(test.layout, test.smallSize);
        ASSERT_EQ(control->Create(slot.Get()), S_OK);
        EXPECT_EQ(SizeOf(control.Get()), test.control);
        EXPECT_EQ(SizeOf(ChildOf(control.Get()).Get()), test.child);
        // The list keeps the controls of earlier rows, so the last entry is this row's child.
        EXPECT_THAT(pelmoControls.back()->Of(L"SetSizeState"), ElementsAre(test.sizeState));
        slot->Destroy();
    }

    // The child's stretch and shrink lay the side bar out again, but only as a change.
    const auto slot = AddSlot({164, 300});
    const auto control = MakeControl(kFriend);
    control->SetLayout(ImageLayout::SideBar, FALSE);
    ASSERT_EQ(control->Create(slot.Get()), S_OK);
    const ComPtr<FakePelmoShowControl> child = pelmoControls.back();
    // The side bar is already in its whole form, so this reports no change and the child is told
    // nothing new.
    child->RaiseSize(FALSE);
    EXPECT_EQ(child->Of(L"SetSizeState").size(), 1u);
    // This is a real change: the whole form of 144 by 230 becomes the short one of 144 by 144, and
    // the child hears its new state once.
    child->RaiseSize(TRUE);
    EXPECT_THAT(child->Of(L"SetSizeState"), ElementsAre(L"0 0", L"1 1"));
    EXPECT_EQ(SizeOf(control.Get()), std::pair(144L, 144L));
    EXPECT_EQ(SizeOf(child->GetElement()), std::pair(140L, 140L));
    EXPECT_EQ(child->GetBounds().left, CContactImageControl::kSideBarMargin);
}

TEST_F(ContactImageControlTest, SettingsAfterCreateWaitForTheNextChildButTheRefreshButtonAndKeysGoAtOnce)
{
    ShowsPelmoPicture(kFriend);
    const auto slot = AddSlot({140, 226});
    const auto control = MakeControl(kFriend);
    ASSERT_EQ(control->Create(slot.Get()), S_OK);
    const ComPtr<FakePelmoShowControl> child = pelmoControls.back();
    // The count is taken after creation, so that any setting passed on to the living child would
    // raise it.
    const size_t settings = child->calls.size();
    control->SetScene(AvatarScene::MyTip);
    control->SetFuncPanel(TRUE);
    control->SetRightButtonMenu(TRUE);
    control->SetChatFrameId(Com::Guid("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"));
    EXPECT_EQ(child->calls.size(), settings);
    control->SetRefreshButton(TRUE);
    // The "0" was given at creation, the "1" comes from the call just made.
    EXPECT_THAT(child->Of(L"EnableRefreshButton"), ElementsAre(L"0", L"1"));

    // Space and enter work the picture; another key goes nowhere.
    for (const UINT key : {UINT{VK_SPACE}, UINT{VK_RETURN}, UINT{VK_LEFT}}) {
        GFMessage message{.id = GFMsg::KeyDown, .key = key};
        Util::GF::DispatchFrameMsg(control.Get(), message);
    }
    EXPECT_THAT(child->keys, ElementsAre(UINT{VK_SPACE}, UINT{VK_RETURN}));

    // Without a contact nothing is built.
    const auto nobody = MakeControl(0);
    // The refusal comes before any child is made, so the count still stands at the first control's
    // 1.
    EXPECT_EQ(nobody->Create(slot.Get()), E_INVALIDARG);
    EXPECT_EQ(pelmoControls.size(), 1u);
}

TEST_F(ContactImageControlTest, WithoutTheServiceOrTheChildsClassTheControlStaysEmpty)
{
    // The type cannot be read: the second client's control, which is missing here too.
    host().core.SetClass(kPelmoShowControl, nullptr);
    // Both are removed before the control is made, so it never gets to see either.
    host().core.SetService(__uuidof(IContactImageMgr), nullptr);
    const auto slot = AddSlot({140, 226});
    const auto control = MakeControl(kFriend);
    // Creation succeeds all the same; a missing child isn't an error for the caller.
    ASSERT_EQ(control->Create(slot.Get()), S_OK);
    EXPECT_FALSE(ChildOf(control.Get()));
}

TEST_F(ContactImageControlTest, GoingAwayWithTheAvatarShownLeavesNothingAlive)
{
    ShowsPelmoPicture(kFriend, ImageType::Avatar);
    const auto slot = AddSlot({164, 300});
    const auto control = MakeControl(kFriend);
    control->SetLayout(ImageLayout::SideBar, FALSE);
    ASSERT_EQ(control->Create(slot.Get()), S_OK);
    const auto wrapper = Com::Query<IVezzoUIWrapper>(ChildOf(control.Get()));
    ASSERT_TRUE(wrapper);
    // The avatar gets the same room in the side bar as the second client's picture in its whole
    // form.
    EXPECT_EQ(SizeOf(ChildOf(control.Get()).Get()), std::pair(140L, 226L));
    // The test still holds the control and the wrapper, so both outlive the slot and must stop
    // listening because of its destruction, not because their last reference went.
    slot->Destroy();
    // A later change of the type finds nobody listening.
    ASSERT_EQ(images->SetImageType(kFriend, ImageType::System), S_OK);
    // Lets delayed work run, so that a timer left behind by the avatar would fire within the test.
    host().loop.Advance(2000);
    // A control that still listened would have answered the change to the system picture by
    // building the second client's control.
    EXPECT_THAT(pelmoControls, IsEmpty());
    EXPECT_FALSE(ChildOf(control.Get()));
}

} // namespace
