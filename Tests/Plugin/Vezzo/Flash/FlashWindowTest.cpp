// The movie clients in a real window with the sandbox's player, on both hosting paths: the avatar drawn from its XML
// and its layers, an owner that lets go of the avatar from inside the movie's call, and the magic movie's window.
#include "Plugin/Vezzo/Flash/FlashFixture.h"

#include "Flash/FlashAvatar.h"
#include "Flash/FlashPlayWnd.h"
#include "Host/Ui/Automation.h"
#include "Host/Ui/FlashElement.h"
#include "Sandbox/Player/PlayerFixture.h"

using namespace FlashTesting;

namespace {

// Builds the movie clients in a shown frame and follows them from creation to release. The fixture
// sets up the host classes, a fake business that records the calls it gets, and the frame;
// ShowAvatar then loads an avatar into that frame. After it a test runs the host loop until
// OnAvatarComplete is recorded, or until its hook has dropped the avatar, and then looks at
// screenshots, bounds and logs. Apart from the last test, which needs the container path, the
// tests make one pass per hosting path, and a pass ends with its clients gone and the delayed
// releases drained.
const RECT kAvatarRect{0, 0, 140, 226};
const POINT kAvatarOffset{10, 10};

// The items of the outfit "amy", from the bottom up.
const wchar_t* const kAmyLayers[] = {L"101-1", L"705-2", L"201-1", L"301-1", L"401-1",
                                     L"501-1", L"601-1", L"705-1", L"801-1"};

class FlashWindowTest : public FlashTest {
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        ASSERT_TRUE(Sandbox::Player::Use(9));
        // Both classes must be in place before a client makes its engine: PlayerOf relies on the
        // elements made here, and Play fails in the last test once the container's class is taken
        // away.
        host().core.SetClass(__uuidof(IGFFlashElement), Host::MakeFlashElement);
        host().core.SetClass(__uuidof(IGFActiveXContainer), Host::MakeActiveXContainer);
        automation = std::make_unique<Host::Automation>(host().loop, host().ui);
        business = Com::Make<FakeBusiness>();
        frame = Util::GF::CreateObject<IGFFrame>();
        frame->SetName(L"Chat");
        frame->SetBounds({200, 100, 600, 500});
        frame->Create(nullptr);
        frame->Show(SW_SHOW);
        host().loop.Pump();
    }
    // The clients go before the frame that hosts them, and the base fixture goes after both. This
    // also runs when a test or SetUp stopped at a failed ASSERT, so the frame may still be null
    // and a client may still be alive.
    void TearDown() override
    {
        playWnd.reset();
        avatar.reset();
        if (frame)
            frame->Destroy();
        frame.Reset();
        business.Reset();
        host().loop.Pump();
        automation.reset();
        FlashTest::TearDown();
        EXPECT_TRUE(Sandbox::Player::Use(0));
    }

    // The avatar of "amy" in the frame, with the function XML that holds her magic item.
    void ShowAvatar()
    {
        avatar = std::make_unique<CFlashAvatar>();
        const std::wstring movie = PlayerTesting::SandboxFile(L"Vezzo\\misc\\vezzo2.0_clientV2.swf");
        ASSERT_EQ(avatar->LoadFlash(frame.Get(), movie.c_str(), L"", &kAvatarRect, &kAvatarOffset, 0, business.Get()),
                  S_OK);
        // The strings are named locals so that they outlive the InitFlash call, whether or not
        // params copies them.
        const CYKBSTR xml(PlayerTesting::SandboxFile(L"Service\\outfits\\amy.xml"));
        const CYKBSTR functions(PlayerTesting::SandboxFile(L"Service\\outfits\\functions.xml"));
        const CYKBSTR self(L"10001");
        const CYKBSTR base(cache.Folder());
        FlashInitParams params;
        params.avatarXml = xml;
        params.functionXml = functions;
        params.selfUin = self;
        params.baseFolder = base;
        ASSERT_EQ(avatar->InitFlash(params), S_OK);
    }

    // The avatar must exist, as it is used unchecked. The engine comes back with a reference of
    // its own, so a test can hold it apart from the avatar.
    ComPtr<IFlashEngine> AvatarEngine() const
    {
        ComPtr<IFlashEngine> engine;
        avatar->GetEngine(&engine);
        return engine;
    }

    // The sandbox's player inside an engine, on either path.
    static ComPtr<ISandboxPlayer> PlayerOf(IFlashEngine* engine)
    {
        ComPtr<IUnknown> element;
        engine->GetControl(&element);
        // A container answers on the path of UseWindowless(false) and holds the player as its
        // control. Otherwise the element is asked for its host node.
        if (const auto container = Com::Query<IGFActiveXContainer>(element)) {
            ComPtr<IUnknown> control;
            container->GetControl(&control);
            return Com::Query<ISandboxPlayer>(control);
        }
        const auto node = Com::Query<IGFHostNode>(element);
        // The cast is unchecked: it holds because SetUp registers MakeFlashElement for this class.
        // Another element class there would need another way to the player.
        return node ? Com::Query<ISandboxPlayer>(static_cast<Host::FlashElement*>(node->GetNode())->Control())
                    : nullptr;
    }

    // The calls pile up until a test clears them, so a second pass that did not clear them would
    // find the first pass's completion and not wait at all.
    bool HeardComplete() const { return std::ranges::count(business->calls, std::wstring(L"OnAvatarComplete")) > 0; }

    std::unique_ptr<Host::Automation> automation;
    ComPtr<FakeBusiness> business;
    ComPtr<IGFFrame> frame;
    std::unique_ptr<CFlashAvatar> avatar;
    std::unique_ptr<CFlashPlayWnd> playWnd;
    // Its folder is the base folder that ShowAvatar hands to the avatar. Both passes of a test
    // share it, so the second may meet what the first left there.
    PlayerTesting::ItemCache cache;
};

TEST_F(FlashWindowTest, DrawsTheAvatarFromItsXmlAndLayersOnBothPaths)
{
    // Kept in the order of kAmyLayers, so a higher index lies further up in the figure.
    std::vector<PlayerTesting::Pixels> layers;
    for (const wchar_t* layer : kAmyLayers)
        layers.push_back(PlayerTesting::ReadPng(PlayerTesting::SandboxFile(L"Service\\items\\") + layer + L".png"));

    for (const bool windowlessPath : {true, false}) {
        SCOPED_TRACE(windowlessPath);
        UseWindowless(windowlessPath);
        business->calls.clear();
        ShowAvatar();
        ASSERT_TRUE(host().loop.RunUntil([&] { return HeardComplete(); }));

        const ComPtr<IFlashEngine> engine = AvatarEngine();
        // The avatar's rectangle moved by its offset: 0 + 10, 0 + 10, 140 + 10 and 226 + 10.
        EXPECT_EQ(Edges(engine->GetBounds()), Edges({10, 10, 150, 236}));
        const Host::Screenshot shot = automation->Capture(engine.Get());
        ASSERT_EQ(shot.size.cx, 140);
        ASSERT_EQ(shot.size.cy, 226);

        // Where the topmost layer that shows is opaque, its colour is the avatar's.
        std::set<size_t> seen;
        int compared = 0;
        // Every fifth pixel from 1 gives 45 rows of 28 columns, 1260 samples, of which more than
        // 500 must turn out comparable below.
        for (int y = 1; y < 226; y += 5) {
            for (int x = 1; x < 140; x += 5) {
                size_t top = layers.size();
                // Walks down from the topmost layer past the fully transparent ones. With nine
                // layers index 8 is looked at first; when none shows, the last decrement takes top
                // from 0 to the largest size_t, which the range check below catches before it is
                // used as an index.
                while (top-- > 0 && (layers[top].At(x, y) >> 24) == 0) {
                }
                // A half-transparent pixel is left out, since its colour on screen is mixed with
                // the layers under it.
                if (top >= layers.size() || (layers[top].At(x, y) >> 24) != 0xFF)
                    continue;
                const DWORD expected = layers[top].Rgb(x, y);
                const COLORREF actual = shot.At(x, y);
                // Rgb gives 0xRRGGBB while a COLORREF keeps red in its low byte, so the channels
                // are taken apart before they are compared. The limit of 12 is for the three
                // differences together.
                const int difference = std::abs(int(GetRValue(actual)) - int((expected >> 16) & 0xFF)) +
                                       std::abs(int(GetGValue(actual)) - int((expected >> 8) & 0xFF)) +
                                       std::abs(int(GetBValue(actual)) - int(expected & 0xFF));
                EXPECT_LE(difference, 12) << "at " << x << "," << y << " of layer " << top;
                seen.insert(top);
                ++compared;
            }
        }
        EXPECT_GT(compared, 500);
        EXPECT_GE(seen.size(), 5u) << "the figure's layers show, not only the background";

        // The owner is released first, then the engine closed, then the client destroyed. The
        // drain after it keeps pending releases of this pass out of the next one, which uses the
        // other path.
        avatar->ReleaseOwner();
        avatar->CloseEngine();
        avatar.reset();
        DrainDelayedRelease();
    }
}

TEST_F(FlashWindowTest, AnOwnerThatLetsGoOfTheAvatarInsideTheMoviesCallLeavesNothingBehind)
{
    for (const bool windowlessPath : {true, false}) {
        SCOPED_TRACE(windowlessPath);
        UseWindowless(windowlessPath);
        business->calls.clear();
        ShowAvatar();
        // As the control does on its element's closing: the owner goes, then the engine, then the client.
        business->during = [&] {
            // The fake records a call before it runs this hook, so back() is the call in progress.
            // The reset destroys the avatar while the movie's call into it is still on the stack,
            // which is the case under test.
            if (business->calls.back() == L"OnAvatarComplete") {
                avatar->ReleaseOwner();
                avatar.reset();
            }
        };
        ASSERT_TRUE(host().loop.RunUntil([&] { return !avatar; }));
        // Cleared before the next pass, whose ShowAvatar would otherwise run with the old hook in
        // place.
        business->during = nullptr;
        host().loop.Pump();
        DrainDelayedRelease();
        host().loop.Pump();
    }
}

TEST_F(FlashWindowTest, TheMagicMovieShowsItsItemInTheAvatarWhenDoneAndClosesItsWindow)
{
    for (const bool windowlessPath : {true, false}) {
        SCOPED_TRACE(windowlessPath);
        UseWindowless(windowlessPath);
        business->calls.clear();
        ShowAvatar();
        ASSERT_TRUE(host().loop.RunUntil([&] { return HeardComplete(); }));

        const RECT place{0, 0, 120, 80};
        playWnd = std::make_unique<CFlashPlayWnd>();
        ASSERT_EQ(playWnd->Create(frame.Get(), {210, 110, 330, 190}, 0), S_OK);
        // A second Create is refused while the window exists, and the first window stays usable
        // for what follows.
        EXPECT_EQ(playWnd->Create(frame.Get(), {210, 110, 330, 190}, 0), E_FAIL);
        playWnd->SetMainEngine(AvatarEngine().Get(), &place);
        ASSERT_EQ(playWnd->Play(PlayerTesting::SandboxFile(L"Service\\items\\900-1.png"), &place), S_OK);
        // A lambda that returns a value cannot use ASSERT, so it expects, answers null, and leaves
        // the stop to the ASSERT after it. The engine is the first child of the window's frame.
        const ComPtr<IFlashEngine> magic = [&] {
            const auto window = automation->FindFrame(L"FlashPlay");
            EXPECT_TRUE(window);
            return window ? Com::Query<IFlashEngine>(window->GetChildren().front()) : nullptr;
        }();
        ASSERT_TRUE(magic);

        // Any other call of the movie leaves the window be; a right click shows no player menu. The click goes where
        // the movie draws: elsewhere the window lets the mouse through to what lies behind. At its first frame the
        // picture shows at half its size about its centre.
        EXPECT_EQ(CallSink(*playWnd, Invoke(L"onReady")), E_NOTIMPL);
        ComPtr<IUnknown> control;
        magic->GetControl(&control);
        const PlayerTesting::Pixels item =
            PlayerTesting::ReadPng(PlayerTesting::SandboxFile(L"Service\\items\\900-1.png"));
        const auto drawn = [&]() -> std::optional<POINT> {
            // The top-left corner of the half-size picture. For an item 40 wide it is (40 - 20) /
            // 2 = 10, and the item's pixel 20 lands at 10 + 20 / 2 = 20, the centre in both sizes.
            const POINT corner{(item.size.cx - item.size.cx / 2) / 2, (item.size.cy - item.size.cy / 2) / 2};
            for (int y = 0; y < item.size.cy; y += 2) {
                for (int x = 0; x < item.size.cx; x += 2) {
                    const POINT spot{corner.x + x / 2, corner.y + y / 2};
                    // Takes the first opaque pixel whose spot also lies inside the 120 by 80
                    // window, short of its last column and row.
                    if ((item.At(x, y) >> 24) == 0xFF && spot.x < place.right - 1 && spot.y < place.bottom - 1)
                        return spot;
                }
            }
            return std::nullopt;
        }();
        ASSERT_TRUE(drawn);
        ASSERT_TRUE(automation->RightClick(Com::Query<IGFElement>(control).Get(), drawn));
        EXPECT_FALSE(automation->FindFrame(Host::kPlayerMenuName));

        const POINT offset{100, 50};
        playWnd->SetPosition(&offset);
        const auto window = automation->FindFrame(L"FlashPlay");
        ASSERT_TRUE(window);
        // The window moves to the offset and keeps its 120 by 80 size, while the engine's bounds,
        // which count from the window, stay as they were.
        EXPECT_EQ(Edges(window->GetScreenBounds()), Edges({100, 50, 220, 130}));
        EXPECT_EQ(Edges(magic->GetBounds()), Edges({0, 0, 120, 80}));

        // The movie plays its frames and says that it is done.
        const ComPtr<ISandboxPlayer> magicPlayer = PlayerOf(magic.Get());
        ASSERT_TRUE(magicPlayer);
        // Brings the movie to its end by hand, so the test does not depend on real time. The
        // window then closes from the movie's own call while playWnd itself lives on until its
        // reset below.
        magicPlayer->Advance(Sandbox::Player::kPlayFrames);
        ASSERT_TRUE(host().loop.RunUntil([&] { return !automation->FindFrame(L"FlashPlay"); }));
        host().loop.Pump();
        EXPECT_THAT(LogTexts(L"CFlashEngine::CallFunction"),
                    testing::Contains(L"调用Vezzo主影片CallFunction(bsRequest:" + Invoke(L"showMagicItem") + L")\r\n"));
        // The magic item lies on the avatar now.
        const Host::Screenshot after = automation->Capture(AvatarEngine().Get());
        int covered = 0;
        for (int y = 0; y < item.size.cy && y < after.size.cy; y += 3) {
            for (int x = 0; x < item.size.cx && x < after.size.cx; x += 3) {
                if ((item.At(x, y) >> 24) != 0xFF)
                    continue;
                const DWORD expected = item.Rgb(x, y);
                // The item is expected at full size from the avatar's top-left corner, so the same
                // x and y serve both pictures, and the colours must match exactly.
                EXPECT_EQ(after.At(x, y), RGB((expected >> 16) & 0xFF, (expected >> 8) & 0xFF, expected & 0xFF))
                    << x << "," << y;
                ++covered;
            }
        }
        EXPECT_GT(covered, 20);

        // The player window was given the avatar's engine through SetMainEngine, so it goes before
        // that engine is closed.
        playWnd.reset();
        avatar->CloseEngine();
        avatar.reset();
        DrainDelayedRelease();
    }
}

// The magic movie's window lies over the avatar, which shows wherever the movie draws nothing; where it draws, the
// movie is seen, and nowhere does the player's stage cover the avatar.
TEST_F(FlashWindowTest, TheAvatarShowsThroughTheMagicMovieWhereTheMovieDrawsNothing)
{
    for (const bool windowlessPath : {true, false}) {
        SCOPED_TRACE(windowlessPath);
        UseWindowless(windowlessPath);
        business->calls.clear();
        ShowAvatar();
        ASSERT_TRUE(host().loop.RunUntil([&] { return HeardComplete(); }));
        const RECT avatarOnScreen = AvatarEngine()->GetScreenBounds();
        const Host::Screenshot before = automation->CaptureDesktop();

        // The same size as the avatar on screen but starting at zero, since the movie is placed
        // within its own window, which Create has already put over the avatar.
        const RECT place{0, 0, avatarOnScreen.right - avatarOnScreen.left, avatarOnScreen.bottom - avatarOnScreen.top};
        playWnd = std::make_unique<CFlashPlayWnd>();
        ASSERT_EQ(playWnd->Create(frame.Get(), avatarOnScreen, 0), S_OK);
        playWnd->SetMainEngine(AvatarEngine().Get(), &place);
        ASSERT_EQ(playWnd->Play(PlayerTesting::SandboxFile(L"Service\\items\\900-1.png"), &place), S_OK);
        ASSERT_TRUE(automation->FindFrame(L"FlashPlay"));
        const Host::Screenshot during = automation->CaptureDesktop();
        ASSERT_EQ(during.size.cx, before.size.cx);
        ASSERT_EQ(during.size.cy, before.size.cy);

        // The desktop's picture starts at the frame, which holds the avatar.
        const RECT frameOnScreen = frame->GetScreenBounds();
        int unchanged = 0;
        int changed = 0;
        int pixels = 0;
        for (LONG y = avatarOnScreen.top; y < avatarOnScreen.bottom; y += 2) {
            for (LONG x = avatarOnScreen.left; x < avatarOnScreen.right; x += 2) {
                // Screen coordinates less the frame's corner give the place in the picture.
                const int atX = x - frameOnScreen.left;
                const int atY = y - frameOnScreen.top;
                ++pixels;
                (before.At(atX, atY) == during.At(atX, atY) ? unchanged : changed)++;
            }
        }
        // The two limits guard opposite failures: a stage that covers the avatar would leave too
        // few pixels unchanged, and a movie that draws nothing would change too few.
        EXPECT_GT(unchanged, pixels / 2);
        EXPECT_GT(changed, 20);

        playWnd.reset();
        avatar->CloseEngine();
        avatar.reset();
        DrainDelayedRelease();
    }
}

TEST_F(FlashWindowTest, PlayAnswersTheFailureWhenNoEngineCanBeCreated)
{
    UseWindowless(false);
    // Taken away after SetUp registered it, so Create still makes the window and the failure comes
    // from Play. The window then stays, without children, until Close.
    host().core.SetClass(__uuidof(IGFActiveXContainer), nullptr);
    playWnd = std::make_unique<CFlashPlayWnd>();
    ASSERT_EQ(playWnd->Create(frame.Get(), {210, 110, 330, 190}, 0), S_OK);
    const RECT place{0, 0, 120, 80};
    EXPECT_EQ(playWnd->Play(L"magic.swf", &place), E_FAIL);
    const auto window = automation->FindFrame(L"FlashPlay");
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->GetChildren().empty());
    playWnd->Close();
    EXPECT_FALSE(automation->FindFrame(L"FlashPlay"));
}

} // namespace
