/*
 * Checks by pixels what the host draws: stacking and clipping, picture formats and scales, texture
 * filters, text, a popup with see-through parts and a button's states. Each test puts elements in
 * a frame, captures one of them or the desktop, and compares single points with colours worked out
 * from the layout. The helpers at the top make small pictures of one colour in memory, which the
 * tests write to the data folder and load through an image element. Points are counted from the
 * captured area's top left corner.
 */
#include "Platform/Host/Ui/UiTest.h"

#include <gdiplus.h>

using namespace UiTests;

namespace {

// Compares channel by channel, limits included: with a tolerance of 12, a red of 40 matches 28 to
// 52. Zero asks for the exact colour.
bool Near(COLORREF actual, COLORREF expected, int tolerance = 0)
{
    const auto within = [tolerance](int a, int b) { return std::abs(a - b) <= tolerance; };
    return within(GetRValue(actual), GetRValue(expected)) && within(GetGValue(actual), GetGValue(expected)) &&
           within(GetBValue(actual), GetBValue(expected));
}

// Writes red first, as the layouts do, so RGB(255, 0, 0) gives FF0000 although the COLORREF's
// value is 0x0000FF. Failures can then be read against the XML.
std::string Hex(COLORREF color)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%02X%02X%02X", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}

void WriteFile(const std::wstring& path, const std::vector<BYTE>& bytes)
{
    // A failed ASSERT leaves only this helper, so the test goes on and fails again when it loads
    // the picture.
    ASSERT_TRUE(Util::FS::WriteWholeFile(path, bytes));
}

// A 2 x 2 picture of one colour, 24 bits a pixel, rows from the bottom.
std::vector<BYTE> Bmp(COLORREF color)
{
    // The headers take 14 + 40 bytes. A row of two pixels is 6 bytes, padded to 8 because BMP rows
    // end on a multiple of four, which makes 16 for both rows. The bytes not set below stay zero.
    std::vector<BYTE> bytes(54 + 16);
    // Writes the low byte first, as the format wants: 54 in four bytes becomes 36 00 00 00 in hex.
    const auto put = [&bytes](size_t at, DWORD value, int size) {
        for (int i = 0; i < size; ++i)
            bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, static_cast<DWORD>(bytes.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, 2, 4);
    put(22, 2, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int row = 0; row < 2; ++row) {
        for (int x = 0; x < 2; ++x) {
            // The second pixel of the second row starts at 54 + 8 + 3 = 65. Its bytes are blue,
            // green, red.
            const size_t at = 54 + row * 8 + x * 3;
            bytes[at] = GetBValue(color);
            bytes[at + 1] = GetGValue(color);
            bytes[at + 2] = GetRValue(color);
        }
    }
    return bytes;
}

// One pixel of the first of two palette colours.
std::vector<BYTE> Gif(COLORREF color)
{
    // The colour stands in the palette as it is, so it must come back exactly and needs no
    // tolerance.
    return {'G',
            'I',
            'F',
            '8',
            '9',
            'a',
            1,
            0,
            1,
            0,
            0x80,
            0,
            0,
            GetRValue(color),
            GetGValue(color),
            GetBValue(color),
            0,
            0,
            0,
            0x2C,
            0,
            0,
            0,
            0,
            1,
            0,
            1,
            0,
            0,
            2,
            2,
            0x44,
            0x01,
            0,
            0x3B};
}

// Lets GDI+ encode an 8 x 8 picture, so GDI+ must have been started before the call. If no encoder
// has the MIME type, nothing is saved and the result is empty.
std::vector<BYTE> Encoded(COLORREF color, const wchar_t* mimeType)
{
    UINT count = 0, size = 0;
    Gdiplus::GetImageEncodersSize(&count, &size);
    // The size is in bytes and covers more than the array: the strings that the entries point to,
    // MimeType among them, lie in the same buffer. It has to live as long as the encoders are
    // used.
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    Gdiplus::GetImageEncoders(count, size, encoders);
    Gdiplus::Bitmap bitmap(8, 8, PixelFormat24bppRGB);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x)
            bitmap.SetPixel(x, y, Gdiplus::Color(GetRValue(color), GetGValue(color), GetBValue(color)));
    }
    ComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring_view(encoders[i].MimeType) == mimeType)
            bitmap.Save(stream.Get(), &encoders[i].Clsid, nullptr);
    }
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    // Saving has moved the stream's position, so it goes back to the start before the read.
    stream->Seek({}, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
    return bytes;
}

// Green covers 10 to 60 and Blue 40 to 90 both ways. They overlap from 40 to 60, where Green's z
// puts it on top though it comes first. Gone would blacken the whole board if hidden elements were
// drawn.
const char kBoard[] = R"(<Layouts>
  <Style name="Red" background="#FF0000"/>
  <Element name="Board" size="100,100" style="Red">
    <Element name="Green" pos="10,10" size="50,50" background="#00FF00" z="1"/>
    <Element name="Blue" pos="40,40" size="50,50" background="#0000FF"/>
    <Element name="Gone" size="100,100" background="#000000" hidden="true"/>
  </Element>
  <Popup name="Glass" transparent="true" pos="350,350" size="100,100">
    <Element name="Pane" size="50,50" background="#FF0000"/>
  </Popup>
</Layouts>)";

} // namespace

TEST_F(UiTest, ChildrenAreDrawnOverTheirParentsByZOrderAndAPaintHandlerDrawsOverThemWithinItsElement)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto board = Build(WriteLayout(L"Board.xml", kBoard) + L"|Board", frame.Get());
    ASSERT_TRUE(board);
    const auto blue = board->FindChild(L"Blue");
    HDC canvas = nullptr;
    const auto painter = Com::Make<MessageSink>([&](IGFElement*, GFMessage& message) {
        if (message.id != GFMsg::Paint)
            return;
        canvas = GetCanvasHandle(message.canvas);
        // Far larger than the element, so only clipping keeps the yellow within Blue.
        const RECT everywhere{-1000, -1000, 1000, 1000};
        Com::UniqueGdi<HBRUSH> yellow(CreateSolidBrush(RGB(255, 255, 0)));
        FillRect(canvas, &everywhere, yellow.get());
    });
    Com::Query<IGFMessageSource>(blue)->AddMessageListener(painter.Get());

    const Host::Screenshot shot = automation().Capture(board.Get());
    ASSERT_EQ(shot.size.cx, 100);
    EXPECT_NE(canvas, nullptr);
    // In turn: the bare board, Green alone, the overlap where Green wins even over the painter's
    // yellow, Blue under the painter, and a point past Blue's end at 90 that shows the board
    // again.
    const struct {
        POINT at;
        COLORREF color;
    } expected[] = {
        {{5, 5}, RGB(255, 0, 0)},     {{20, 20}, RGB(0, 255, 0)}, {{50, 50}, RGB(0, 255, 0)},
        {{80, 80}, RGB(255, 255, 0)}, {{95, 95}, RGB(255, 0, 0)},
    };
    for (const auto& [at, color] : expected)
        EXPECT_EQ(Hex(shot.At(at.x, at.y)), Hex(color)) << at.x << "," << at.y;
    // Columns run from 0 to 99, so 100 is the first one outside.
    EXPECT_EQ(shot.At(100, 0), CLR_INVALID);
    frame->Destroy();
}

TEST_F(UiTest, PicturesOfEachFormatAreDecodedAndAMissingOneShowsNothing)
{
    const COLORREF color = RGB(40, 160, 220);
    // JPEG loses some accuracy, so only it is given a tolerance.
    const struct {
        const wchar_t* name;
        std::vector<BYTE> bytes;
        int tolerance;
    } files[] = {
        {L"a.bmp", Bmp(color), 0},
        {L"a.gif", Gif(color), 0},
        {L"a.png", Encoded(color, L"image/png"), 0},
        {L"a.jpg", Encoded(color, L"image/jpeg"), 12},
    };
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto image = Add<IGFImage>(frame.Get(), [](GFProperties& p) { p.size = {20, 20}; });
    for (const auto& file : files) {
        const std::wstring path = dataFolder() + file.name;
        WriteFile(path, file.bytes);
        // Every name here has five characters, which the message copies into a narrow string.
        ASSERT_EQ(image->SetPicture(path), S_OK) << std::string(file.name, file.name + 5);
        const COLORREF shown = automation().Capture(image.Get()).At(10, 10);
        EXPECT_TRUE(Near(shown, color, file.tolerance)) << Hex(shown);
    }

    const std::wstring missing = dataFolder() + L"missing.png";
    EXPECT_EQ(image->SetPicture(missing), E_FAIL);
    // The path is kept although loading failed, but the picture shown before is gone and the
    // frame's white appears.
    EXPECT_EQ(image->GetPicture(), missing);
    EXPECT_EQ(Hex(automation().Capture(image.Get()).At(10, 10)), "FFFFFF");
    frame->Destroy();
}

TEST_F(UiTest, ATextureShowsAsItsFilterSays)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto image = Add<IGFImage>(frame.Get(), [](GFProperties& p) { p.size = {2, 1}; });
    const auto object = Com::Query<IGFImageObject>(Util::GF::CreateObject(__uuidof(IGFImageObject)));
    ASSERT_TRUE(object);
    HGFTEXTURE texture = CreateTexture(2, 1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(CreateTexture(0, 5), nullptr);
    GFTextureBits bits{};
    ASSERT_TRUE(LockTextureBits(texture, &bits));
    // A texture that is already locked can't be locked again until UnlockTextureBits.
    EXPECT_FALSE(LockTextureBits(texture, &bits));
    // Four bytes a pixel: blue, green, red, alpha.
    const BYTE pixels[] = {0, 0, 255, 255, /* red, opaque */ 0, 255, 0, 0 /* green, transparent */};
    std::memcpy(bits.pixels, pixels, sizeof(pixels));
    UnlockTextureBits(texture);
    object->SetTexture(texture);

    // Without a filter alpha is ignored and the green shows in full. Alpha lets the frame's white
    // through in its place. The colour key drops the red instead, again without regard to alpha;
    // the key is written as 0xRRGGBB, not as a COLORREF.
    const struct {
        DWORD filter;
        COLORREF left, right;
    } cases[] = {
        {0, RGB(255, 0, 0), RGB(0, 255, 0)},
        {TextureFilter::Alpha, RGB(255, 0, 0), RGB(255, 255, 255)},
        {TextureFilter::ColorKey | 0xFF0000, RGB(255, 255, 255), RGB(0, 255, 0)},
    };
    for (const auto& c : cases) {
        SetTextureFilter(texture, c.filter);
        image->SetImage(object.Get());
        const auto shot = automation().Capture(image.Get());
        EXPECT_EQ(Hex(shot.At(0, 0)), Hex(c.left)) << c.filter;
        EXPECT_EQ(Hex(shot.At(1, 0)), Hex(c.right)) << c.filter;
    }
    frame->Destroy();
}

TEST_F(UiTest, ChineseTextIsDrawnWithItsGlyphsAndNotAsBoxes)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    // The label is destroyed after its capture, so both characters are drawn under the same
    // conditions.
    const auto capture = [&](const wchar_t* text) {
        const auto label = Add<IGFStatic>(frame.Get());
        label->SetText(text);
        const auto shot = automation().Capture(label.Get());
        label->Destroy();
        return shot;
    };
    const auto first = capture(L"中");
    const auto second = capture(L"国");
    ASSERT_GT(first.size.cx, 8);
    // The text is dark on white, so one channel, the low byte, is enough to tell ink from
    // background.
    const auto dark =
        std::count_if(first.pixels.begin(), first.pixels.end(), [](DWORD pixel) { return (pixel & 0xFF) < 0x80; });
    EXPECT_GT(dark, 10);
    // Missing glyphs would all be the same box.
    EXPECT_NE(first.pixels, second.pixels);
    frame->Destroy();
}

TEST_F(UiTest, ATransparentPopupShowsAndLetsThroughWhatLiesBehindWhereNothingIsDrawn)
{
    const auto frame = ShowFrame({300, 300, 600, 500});
    const auto behind = Add(frame.Get(), [](GFProperties& p) { p.alignX = p.alignY = GFAlign::Fill; });
    const auto glass = Build<IGFPopupFrame>(WriteLayout(L"Board.xml", kBoard) + L"|Glass", nullptr);
    ASSERT_TRUE(glass);
    glass->Show(SW_SHOW);

    // The picture starts at the frame's corner, 300,300 on the screen. Point 60,60 is therefore
    // 360,360, inside the pane's 350 to 400, and 120,120 is 420,420, in the popup but beside its
    // pane.
    const auto desktop = automation().CaptureDesktop();
    EXPECT_EQ(desktop.size.cx, 300);
    // The popup's pane, and the frame's window through the rest of it.
    EXPECT_EQ(Hex(desktop.At(60, 60)), "FF0000");
    EXPECT_EQ(Hex(desktop.At(120, 120)), "FFFFFF");

    // The mouse goes through where the popup draws nothing, and not where it draws.
    int presses = 0;
    const auto sink =
        Com::Make<MessageSink>([&](IGFElement*, GFMessage& message) { presses += message.id == GFMsg::LButtonDown; });
    Com::Query<IGFMessageSource>(behind)->AddMessageListener(sink.Get());
    // The same two spots in screen coordinates. The first press goes through to the element
    // behind, the second stops at the pane, which leaves a count of 1.
    for (const POINT at : {POINT{420, 420}, POINT{360, 360}}) {
        automation().MoveTo(at);
        automation().PressButton();
        automation().ReleaseButton();
    }
    EXPECT_EQ(presses, 1);
    glass->Destroy();
    frame->Destroy();
}

TEST_F(UiTest, AButtonLooksHoveredAndPressedInTheHostsColours)
{
    const auto frame = ShowFrame({100, 100, 400, 300});
    const auto button = Add<IGFButton>(frame.Get(), [](GFProperties& p) { p.size = {80, 30}; });
    button->SetText(L"OK");
    // Close to the corner, but inside the border and away from the label, so the button's
    // background is read.
    const auto corner = [&] { return Hex(automation().Capture(button.Get()).At(3, 3)); };
    EXPECT_EQ(corner(), "FFFFFF");
    ASSERT_TRUE(automation().Hover(button.Get()));
    EXPECT_EQ(corner(), "E3F1FB");
    // Pressed where the mouse already is, so the hover has to come first.
    automation().PressButton();
    EXPECT_EQ(corner(), "D5DAE1");
    automation().ReleaseButton();
    automation().MoveAway();
    EXPECT_EQ(corner(), "FFFFFF");
    frame->Destroy();
}

TEST_F(UiTest, APictureIsStretchedFittedOrCentredAsItsScaleSays)
{
    const std::wstring picture = dataFolder() + L"square.bmp";
    WriteFile(picture, Bmp(RGB(200, 0, 0)));
    const auto file = WriteLayout(L"Scales.xml", R"(<Layouts>
      <Image name="stretch" size="40,20" scale="stretch"/>
      <Image name="fit" size="40,20" scale="fit"/>
      <Image name="none" size="40,20" scale="none"/>
    </Layouts>)");
    // The picture is 2 x 2 in an element of 40 x 20. Fitted, it grows to 20 x 20 and covers
    // columns 10 to 29, so 11 and 28 are painted, 5 and 34 not. Unscaled, it covers columns 19 and
    // 20 and rows 9 and 10.
    const struct {
        const wchar_t* name;
        std::vector<std::pair<POINT, bool>> painted;
    } cases[] = {
        {L"stretch", {{{1, 1}, true}, {{38, 18}, true}}},
        {L"fit", {{{5, 10}, false}, {{11, 1}, true}, {{28, 18}, true}, {{34, 10}, false}}},
        {L"none", {{{19, 9}, true}, {{20, 10}, true}, {{17, 10}, false}, {{22, 10}, false}}},
    };
    const auto frame = ShowFrame({100, 100, 400, 300});
    for (const auto& c : cases) {
        // The layout names each image after its scale, so the case's name picks the element.
        const auto image = Build<IGFImage>(file + L"|" + c.name, frame.Get());
        ASSERT_TRUE(image);
        image->SetPicture(picture);
        const auto shot = automation().Capture(image.Get());
        for (const auto& [at, painted] : c.painted)
            EXPECT_EQ(shot.At(at.x, at.y) == RGB(200, 0, 0), painted) << at.x << "," << at.y;
        image->Destroy();
    }
    frame->Destroy();
}
