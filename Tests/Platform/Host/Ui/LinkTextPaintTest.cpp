/*
 * Draws the same word as plain text and as a link, and compares how far to the right each one's
 * ink reaches, so a link whose last letter is cut off fails.
 */
#include "Platform/Host/Ui/UiTest.h"

using namespace UiTests;

namespace {

// The rightmost column in which the picture is darker than the window's white, or -1.
LONG LastInkedColumn(const Host::Screenshot& shot)
{
    // Goes from the right edge inwards, so the first hit is the answer. Blue is not looked at: a
    // blue link still counts through its low red, while faint smoothing of 200 and above doesn't.
    for (LONG x = shot.size.cx - 1; x >= 0; --x) {
        for (LONG y = 0; y < shot.size.cy; ++y) {
            const COLORREF pixel = shot.At(x, y);
            if (GetRValue(pixel) < 200 || GetGValue(pixel) < 200)
                return x;
        }
    }
    return -1;
}

TEST_F(UiTest, ALinksLastLetterIsDrawnWholeAsATextsIs)
{
    const auto frame = ShowFrame({100, 100, 500, 300});
    const auto at = [&](LONG top, const std::function<void(GFProperties&)>& more = {}) {
        return [top, more](GFProperties& props) {
            props.position = {10, top};
            props.size = {200, 24};
            if (more)
                more(props);
        };
    };
    const auto text = Add<IGFStatic>(frame.Get(), at(10));
    text->SetText(L"market");
    const auto link = Add<IGFLinkText>(frame.Get(), at(50));
    link->SetText(L"market");
    const auto item = Make<IGFLinkItem>();
    item->SetRange(0, 5);
    link->AddLink(item.Get());
    host().loop.Pump();

    const LONG plain = LastInkedColumn(automation().Capture(text.Get()));
    // Without ink in the plain text the result would be -1, and the comparison below would hold
    // for any link.
    ASSERT_GT(plain, 0);
    EXPECT_GE(LastInkedColumn(automation().Capture(link.Get())), plain);
}

} // namespace
