// The chat window's side bar for a friend who shows his avatar, with each player that the user may have: the plug-in as
// the host starts it, with its own file manager, and the sandbox's player registered as version 9, 8 or 7, or not at
// all. Below 9 the chat says that the player is too old; from 8 on the avatar builds its movie, below 8 it keeps its
// still picture.
#include "Avatar/VezzoUIWrapper.h"
#include "Contact/BCFPanelProvider.h"
#include "ContactSlotFixture.h"
#include "Host/Services/Chats.h"
#include "Player/PlayerSetup.h"
#include "Sdk/Slots.h"

using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

class SideBarPlayersTest : public ContactSlots::ContactSlotTest {
protected:
    void SetUp() override
    {
        scriptFileManager = false;
        ContactSlotTest::SetUp();
    }

    void TearDown() override
    {
        ContactSlotTest::TearDown();
        EXPECT_TRUE(Sandbox::Player::Use(0));
    }

    // The partner's side bar, as the host fills it for a chat window.
    static ComPtr<IGFElement> PeerSideBar(DWORD partner, IGFElement* parent)
    {
        const auto provider = Com::Make<CBCFPanelProvider>();
        ComPtr<IUnknown> extension;
        provider->GetExtension(ExtPtChatSideBarPeer[0], 0, 0, &extension);
        const auto slot = Com::Query<IGFElementExt>(extension);
        ComPtr<IGFElement> control;
        EXPECT_TRUE(slot);
        if (slot && FAILED(slot->GetControl(Util::Data::CreateYKData({{L"dwUin", partner}}).Get(), parent, &control)))
            ADD_FAILURE() << "no side bar";
        return control;
    }
};

TEST_F(SideBarPlayersTest, BelowNineTheChatIsWarnedAndBelowEightOnlyTheStillPictureShows)
{
    const struct {
        int player;
        bool tooOld;
        bool movie;
    } cases[] = {{9, false, true}, {8, true, true}, {7, true, false}, {0, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player);
        ASSERT_TRUE(Sandbox::Player::Use(c.player));
        // A friend of the main client who cannot be asked for his picture: he shows his avatar.
        const DWORD partner = kFriend + c.player;
        host().contacts.Add(partner).version = 2012;
        host().chats.Open(partner);

        const ComPtr<IGFElement> place = AddSlot({164, 300});
        const ComPtr<IGFElement> sideBar = PeerSideBar(partner, place.Get());
        ASSERT_TRUE(sideBar);

        const auto& said = host().chats.Find(partner)->messages;
        if (c.tooOld) {
            ASSERT_THAT(said, SizeIs(1));
            EXPECT_EQ(said[0].kind, MsgKind::Notice);
            EXPECT_THAT(Host::PlainText(said[0].pack.Get()), HasSubstr(L"too old"));
        } else {
            EXPECT_THAT(said, IsEmpty());
        }

        const ComPtr<IGFElement> child = ChildOf(sideBar.Get());
        const ComPtr<IGFImage> still = Util::GF::GetChildElement<IGFImage>(child.Get(), L"SnapShot");
        ASSERT_TRUE(still) << "the avatar control";
        auto* const avatar = static_cast<CVezzoUIWrapper*>(Com::Query<IVezzoUIWrapper>(child).Get());
        host().loop.Advance(CFlashAvatarControl::kDelayLoadMs);
        CFlashAvatar* movie = nullptr;
        avatar->GetAvatar(&movie);
        EXPECT_EQ(movie != nullptr, c.movie);
        EXPECT_FALSE(still->IsHidden());

        place->Destroy();
        host().loop.Pump();
        DrainDelayedRelease();
    }
}

} // namespace
