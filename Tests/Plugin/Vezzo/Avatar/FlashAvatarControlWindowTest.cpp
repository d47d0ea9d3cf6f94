// The avatar control with the sandbox's real player on both hosting paths: what the window shows before the movie,
// while it loads, and once the movie has drawn the default avatar.
#include "Plugin/Vezzo/Avatar/AvatarControlFixture.h"

#include "Host/Ui/FlashHosting.h"

using namespace AvatarTesting;

namespace {

class AvatarControlWindowTest : public AvatarControlTest {
protected:
    void SetUp() override
    {
        AvatarControlTest::SetUp();
        host().core.SetClass(__uuidof(IGFFlashElement), Host::MakeFlashElement);
        host().core.SetClass(__uuidof(IGFActiveXContainer), Host::MakeActiveXContainer);
        // As the business object does a second after the movie's notice.
        business->during = [this] {
            if (business->calls.back() == L"OnAvatarComplete")
                completed = true;
        };
    }

    // How many of the control's pixels differ from the frame's background.
    size_t Drawn()
    {
        const Host::Screenshot shot = automation->Capture(control.Get());
        const COLORREF background = shot.At(0, 0);
        return std::ranges::count_if(shot.pixels, [&](DWORD pixel) {
            return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF) != background;
        });
    }

    bool completed = false;
};

TEST_F(AvatarControlWindowTest, ShowsTheStillPictureAndThenTheMovieOnBothHostingPaths)
{
    for (const bool windowlessPath : {true, false}) {
        SCOPED_TRACE(windowlessPath);
        UseWindowless(windowlessPath);
        completed = false;
        ASSERT_EQ(Place(kFriend, AvatarScene::ChatWindow), S_OK);
        host().loop.Pump();
        EXPECT_GT(Drawn(), 1000u) << "the still picture shows at once";

        BuildMovie();
        ASSERT_TRUE(Avatar());
        const ComPtr<IFlashEngine> engine = Engine();
        ASSERT_TRUE(engine);
        EXPECT_TRUE(engine->IsHidden());
        EXPECT_FALSE(Still()->IsHidden());

        ASSERT_TRUE(host().loop.RunUntil([&] { return completed; }));
        control->OnAvatarComplete();
        host().loop.Pump();
        EXPECT_FALSE(engine->IsHidden());
        EXPECT_TRUE(Still()->IsHidden());
        EXPECT_TRUE(Host::Automation::IsShown(engine.Get()));
        EXPECT_GT(Drawn(), 1000u) << "the movie draws the avatar";

        control->Destroy();
        control.Reset();
        DrainDelayedRelease();
        host().loop.Pump();
    }
}

} // namespace
