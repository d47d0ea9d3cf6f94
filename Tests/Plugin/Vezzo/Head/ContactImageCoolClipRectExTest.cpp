// The crop editor's frame: where it is centred, which presses start a drag, how a drag stops at the element's edges,
// what it tells when a drag ends, and where it offers the move cursor.
#include "Plugin/Vezzo/Head/HeadFixture.h"

#include "Services/IContactImageClipRect.h"

using namespace HeadTesting;

namespace {

// Moves the crop frame about with simulated mouse input on a 364 by 288 element and reads it back
// through GetClipRect. SetDefaultRect puts the frame at a known start, Drag presses and moves
// through the automation, and the listener counts the events that report a finished move. The
// frame's right and bottom are its last pixels, so a frame 140 wide from 0 ends at 139.
class EventCounter final : public Com::Object<IGFEventListener> {
public:
    STDMETHODIMP OnGFEvent(UINT, IGFElement*, IYKData*) override
    {
        ++heard;
        return S_OK;
    }
    int heard = 0;
};

class ClipFrameTest : public HeadTest {
protected:
    void SetUp() override
    {
        HeadTest::SetUp();
        clip = Util::Core::CreateInstance<IContactImageClipRect>();
        ASSERT_TRUE(clip);
        clip->SetBounds({0, 0, 364, 288});
        ASSERT_HRESULT_SUCCEEDED(clip->Create(frame.Get()));
        moved = Com::Make<EventCounter>();
        Com::Query<IGFEventSource>(clip)->AddEventListener(ClipRect::kClipMovedEvent, moved.Get());
        host().loop.Pump();
    }
    // The clip goes before HeadTest destroys the frame it was created in. It is null when SetUp
    // stopped early.
    void TearDown() override
    {
        if (clip)
            clip->Destroy();
        clip.Reset();
        moved.Reset();
        HeadTest::TearDown();
    }

    RECT Clip() const
    {
        RECT rect{};
        EXPECT_EQ(clip->GetClipRect(&rect.left, &rect.top, &rect.right, &rect.bottom), S_OK);
        return rect;
    }
    // Presses at the point, moves by the offset, and lets go.
    void Drag(POINT from, POINT by) { automation->Drag(clip.Get(), from, {from.x + by.x, from.y + by.y}); }

    ComPtr<IContactImageClipRect> clip;
    ComPtr<EventCounter> moved;
};

TEST_F(ClipFrameTest, CentresAFrameOfTheStoredPicturesSize)
{
    using FlashTesting::Edges;
    EXPECT_EQ(Edges(Clip()), Edges({0, 0, 0, 0}));
    clip->SetDefaultRect(364, 288);
    // The arguments are the area to centre in, not the frame's size, which stays 140 by 226: (364
    // - 140) / 2 = 112 and (288 - 226) / 2 = 31, ending at 112 + 139 and 31 + 225.
    EXPECT_EQ(Edges(Clip()), Edges({112, 31, 251, 256}));
    clip->SetDefaultRect(140, 226);
    EXPECT_EQ(Edges(Clip()), Edges({0, 0, 139, 225}));
    long value = 0;
    // One null pointer is enough for a refusal, though the other three are valid.
    EXPECT_EQ(clip->GetClipRect(&value, &value, &value, nullptr), E_INVALIDARG);
}

TEST_F(ClipFrameTest, StartsADragOnlyInsideTheFrame)
{
    using FlashTesting::Edges;
    clip->SetDefaultRect(364, 288);
    // The top-left corner drags although the top and left borders beside it do not; a press on the
    // right or bottom coordinate does not drag either.
    const struct {
        const char* name;
        POINT press;
        bool drags;
    } cases[] = {
        {"the top border", {150, 31}, false},           {"the left border", {112, 100}, false},
        {"the right edge", {251, 100}, false},          {"the bottom edge", {150, 256}, false},
        {"the bottom-right corner", {251, 256}, false}, {"outside", {20, 20}, false},
        {"the top-left corner", {112, 31}, true},       {"inside", {150, 100}, true},
    };
    for (const auto& [name, press, drags] : cases) {
        SCOPED_TRACE(name);
        // Puts the frame back, so a case does not start where the last drag ended.
        clip->SetDefaultRect(364, 288);
        moved->heard = 0;
        Drag(press, {10, 5});
        EXPECT_EQ(Edges(Clip()), drags ? Edges({122, 36, 261, 261}) : Edges({112, 31, 251, 256}));
        EXPECT_EQ(moved->heard, drags ? 1 : 0);
    }
}

TEST_F(ClipFrameTest, StopsAtTheEdgesWithoutChangingItsSize)
{
    using FlashTesting::Edges;
    clip->SetDefaultRect(364, 288);
    // The move would lead to 112 - 200 = -88 and 31 - 80 = -49; both stop at 0 and the size stays.
    Drag({150, 100}, {-200, -80});
    EXPECT_EQ(Edges(Clip()), Edges({0, 0, 139, 225}));
    // The next drag moves it from where it stopped.
    Drag({50, 50}, {20, 10});
    EXPECT_EQ(Edges(Clip()), Edges({20, 10, 159, 235}));
    Drag({50, 50}, {400, 300});
    // From {20, 10} the move would reach 420 and 310. It stops at 364 - 140 = 224 and 288 - 226 =
    // 62, so the last pixels are 363 and 287.
    EXPECT_EQ(Edges(Clip()), Edges({224, 62, 363, 287}));
}

TEST_F(ClipFrameTest, DrawsItselfAndOffersTheMoveCursorOnlyInsideTheFrame)
{
    clip->SetDefaultRect(364, 288);
    automation->Hover(clip.Get(), POINT{151, 101});
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW)) << "a frame not yet drawn offers no move";
    // The cursor depends on the frame having been drawn, so a paint is forced and pumped before
    // the same point is hovered again.
    clip->Invalidate();
    host().loop.Pump();
    const Host::Screenshot picture = automation->Capture(clip.Get());
    EXPECT_EQ(picture.At(150, 31), RGB(0x0A, 0x7C, 0xCA)) << "the frame's line";
    EXPECT_NE(picture.At(150, 100), RGB(0x0A, 0x7C, 0xCA));

    automation->Hover(clip.Get(), POINT{151, 101});
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_SIZEALL));
    // The second point lies on the top border, where a press starts no drag either.
    for (const POINT outside : {POINT{20, 20}, POINT{150, 31}}) {
        automation->Hover(clip.Get(), outside);
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
    }
}

} // namespace
