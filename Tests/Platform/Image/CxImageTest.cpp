/*
 * Exercises CxImage and its format detection on small pictures held as byte arrays and read
 * through an in-memory file. Pictures are decoded, then cropped, resampled, drawn or encoded, and
 * single pixels are compared with known colours. Two motifs recur: a 4 x 3 picture with distinct
 * corners, matched exactly, and four quadrants for JPG, matched within a tolerance. Pixel rows of
 * a CxImage count from the bottom, whereas crop rectangles, FromRows and the drawing canvas count
 * from the top, so y has to be turned over when moving between them.
 */
#include "Image/CxImage.h"

#include "Com/Unique.h"

#include "Platform/Image/Data/Pictures.h"
#include "Platform/Image/MemoryFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using ImageTest::MemoryFile;

// Channels in the order red, green, blue. RGBQUAD stores blue first, so the two are matched by
// field name and not by layout.
struct Color {
    BYTE red;
    BYTE green;
    BYTE blue;
};

constexpr Color kRed{255, 0, 0};
constexpr Color kGreen{0, 255, 0};
constexpr Color kBlue{0, 0, 255};
constexpr Color kWhite{255, 255, 255};
constexpr Color kGrey{128, 128, 128};
constexpr Color kBlack{0, 0, 0};

std::vector<BYTE> Bytes(std::span<const BYTE> bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Whether a pixel is the colour, each channel within the tolerance.
testing::AssertionResult IsColor(RGBQUAD pixel, Color expected, int tolerance = 0)
{
    // The bytes are promoted to int before the subtraction, so a difference may be negative and
    // abs works on it. The fourth byte of the pixel is not compared.
    const bool matches = std::abs(pixel.rgbRed - expected.red) <= tolerance &&
                         std::abs(pixel.rgbGreen - expected.green) <= tolerance &&
                         std::abs(pixel.rgbBlue - expected.blue) <= tolerance;
    if (matches)
        return testing::AssertionSuccess();
    // A BYTE would be printed as a character, hence the conversions to int.
    return testing::AssertionFailure() << "pixel is (" << int{pixel.rgbRed} << ", " << int{pixel.rgbGreen} << ", "
                                       << int{pixel.rgbBlue} << "), expected (" << int{expected.red} << ", "
                                       << int{expected.green} << ", " << int{expected.blue} << ")";
}

// The result of Decode is dropped: a refused picture comes back as an image that is not valid,
// which callers check. The image outlives the file it was read from.
CxImage Decoded(std::span<const BYTE> bytes)
{
    MemoryFile file(bytes);
    CxImage image;
    image.Decode(&file, CxImageFormat::Unknown);
    return image;
}

// A picture made by GDI, rows given from the top.
CxImage FromRows(DWORD width, DWORD height, const std::vector<Color>& rows)
{
    BITMAPINFO info{};
    // A negative height makes the bitmap top-down, so the first colour given is the top left
    // pixel. At 32 bits a row needs no padding, and one pointer can run through all of them.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), static_cast<LONG>(width), -static_cast<LONG>(height), 1, 32, BI_RGB};
    void* bits = nullptr;
    const Com::UniqueGdi<HBITMAP> bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    auto* pixels = static_cast<RGBQUAD*>(bits);
    // The caller must pass no more than width x height colours, as the pointer is not checked
    // against the end.
    for (const Color& color : rows)
        *pixels++ = {color.blue, color.green, color.red, 0};
    CxImage image;
    EXPECT_TRUE(image.CreateFromHBITMAP(bitmap.get()));
    return image;
}

// The four corners of the 4 x 3 test picture; rows count from the bottom.
void ExpectCorners(const CxImage& image)
{
    // A fatal assertion leaves this helper only: no pixel is read from an image of the wrong size,
    // but the calling test goes on.
    ASSERT_EQ(image.GetWidth(), 4u);
    ASSERT_EQ(image.GetHeight(), 3u);
    EXPECT_TRUE(IsColor(image.GetPixelColor(0, 2), kRed));
    EXPECT_TRUE(IsColor(image.GetPixelColor(3, 2), kGreen));
    EXPECT_TRUE(IsColor(image.GetPixelColor(0, 0), kBlue));
    EXPECT_TRUE(IsColor(image.GetPixelColor(3, 0), kWhite));
    EXPECT_TRUE(IsColor(image.GetPixelColor(1, 1), kGrey));
}

// The four quadrants of the test picture, 16 x 16 or enlarged, which JPG blurs at their edges.
void ExpectQuadrants(const CxImage& image, long size)
{
    ASSERT_EQ(image.GetWidth(), static_cast<DWORD>(size));
    ASSERT_EQ(image.GetHeight(), static_cast<DWORD>(size));
    // Picks a point well inside each quadrant, away from the blurred edges. For 16 these are 4 and
    // 11, with the border between 7 and 8; for 64 they are 16 and 47.
    const long low = size / 4;
    const long high = size - 1 - size / 4;
    EXPECT_TRUE(IsColor(image.GetPixelColor(low, high), kRed, 24));
    EXPECT_TRUE(IsColor(image.GetPixelColor(high, high), kGreen, 24));
    EXPECT_TRUE(IsColor(image.GetPixelColor(low, low), kBlue, 24));
    EXPECT_TRUE(IsColor(image.GetPixelColor(high, low), kWhite, 24));
}

// A function pointer cannot carry a default argument, so this overload gives the test cases an
// expectation of the same type as ExpectCorners.
void ExpectQuadrants(const CxImage& image)
{
    ExpectQuadrants(image, 16);
}

struct PictureCase {
    // Becomes the last part of the test's name, where GoogleTest takes letters, digits and
    // underscores.
    const char* name;
    std::span<const BYTE> bytes;
    int format;
    void (*expect)(const CxImage&);
};

class DecodeTest : public testing::TestWithParam<PictureCase> {};

// Detecting first and then decoding the same file is how the plug-in reads; short reads show that the whole file
// is taken in.
TEST_P(DecodeTest, DetectsAndDecodesThePicture)
{
    MemoryFile file(GetParam().bytes);
    file.piece = 7;
    // Starts at a value that is none of the expected formats, so the check shows that FindFormat
    // wrote its result here too.
    int format = -1;
    EXPECT_EQ(CxImageHelper::FindFormat(&file, &format), GetParam().format);
    EXPECT_EQ(format, GetParam().format);
    // Detection puts the position back, which is why Decode can follow without a seek.
    EXPECT_EQ(file.Tell(), 0);

    CxImage image;
    ASSERT_TRUE(image.Decode(&file, GetParam().format));
    EXPECT_TRUE(image.IsValid());
    EXPECT_FALSE(image.AlphaIsValid());
    GetParam().expect(image);

    // A format that the content does not have is refused; format 0 takes any.
    for (const int other : {CxImageFormat::Bmp, CxImageFormat::Gif, CxImageFormat::Jpg}) {
        // Each try has to begin at the first byte of the picture, whatever the one before it
        // consumed.
        file.Seek(0, SEEK_SET);
        EXPECT_EQ(image.Decode(&file, other), other == GetParam().format) << other;
    }
    file.Seek(0, SEEK_SET);
    EXPECT_TRUE(image.Decode(&file, CxImageFormat::Unknown));
}

// The lambda names the tests by case, as in CxImage/DecodeTest.DetectsAndDecodesThePicture/Gif,
// instead of by index.
INSTANTIATE_TEST_SUITE_P(
    CxImage, DecodeTest,
    testing::Values(PictureCase{"Bmp24", kCornersBmp, CxImageFormat::Bmp, ExpectCorners},
                    PictureCase{"BmpPalette", kCornersPaletteBmp, CxImageFormat::Bmp, ExpectCorners},
                    PictureCase{"Gif", kCornersGif, CxImageFormat::Gif, ExpectCorners},
                    PictureCase{"BaselineJpg", kBaselineJpg, CxImageFormat::Jpg, ExpectQuadrants},
                    PictureCase{"ProgressiveJpg", kProgressiveJpg, CxImageFormat::Jpg, ExpectQuadrants}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CxImage, KeepsAGifsTransparentEntryWithItsColour)
{
    const CxImage transparent = Decoded(kTransparentGif);
    ASSERT_EQ(transparent.GetWidth(), 2u);
    // An index of 0 or more names the palette entry that is transparent; -1, as in the last check,
    // means that there is none.
    EXPECT_GE(transparent.GetTransIndex(), 0);
    EXPECT_FALSE(transparent.AlphaIsValid());
    EXPECT_TRUE(IsColor(transparent.GetPixelColor(0, 0), kRed));
    const RGBQUAD key = transparent.GetTransColor();
    // The transparent pixel reads as the colour of its palette entry and brings no alpha channel.
    // The next check makes sure that this colour is not simply that of the neighbouring pixel.
    EXPECT_TRUE(IsColor(transparent.GetPixelColor(1, 0), {key.rgbRed, key.rgbGreen, key.rgbBlue}));
    EXPECT_FALSE(IsColor(key, kRed));

    EXPECT_EQ(Decoded(kCornersGif).GetTransIndex(), -1);
}

// Overwrites bytes in place and keeps the length, so offset and patch together must stay within
// the picture.
std::vector<BYTE> Patched(std::span<const BYTE> bytes, size_t offset, std::initializer_list<BYTE> patch)
{
    std::vector<BYTE> patched = Bytes(bytes);
    std::copy(patch.begin(), patch.end(), patched.begin() + static_cast<ptrdiff_t>(offset));
    return patched;
}

// Keeps the first length bytes. The length must not exceed the size of the picture.
std::vector<BYTE> Cut(std::span<const BYTE> bytes, size_t length)
{
    return {bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(length)};
}

// Where a JPG's frame header starts: its height and width follow 5 and 7 bytes on.
size_t StartOfFrame(std::span<const BYTE> jpg)
{
    // Begins behind the two bytes of the start-of-image marker. FF C0 opens a baseline frame, FF
    // C2 a progressive one. As the search starts at 2, a result of 0 can stand for not found.
    for (size_t i = 2; i + 1 < jpg.size(); ++i) {
        if (jpg[i] == 0xFF && (jpg[i + 1] == 0xC0 || jpg[i + 1] == 0xC2))
            return i;
    }
    return 0;
}

// Where a JPG's first scan begins.
size_t StartOfScan(std::span<const BYTE> jpg)
{
    for (size_t i = 2; i + 1 < jpg.size(); ++i) {
        // FF DA opens a scan. A progressive JPG has several, and the first one counts here.
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA)
            return i;
    }
    return 0;
}

TEST(CxImage, RefusesDamagedAndOversizedPicturesCleanly)
{
    const std::string text = "This is a text file, named as a picture.\r\n";
    const size_t frame = StartOfFrame(kBaselineJpg);
    const size_t scan = StartOfScan(kBaselineJpg);
    // With an offset of 0 the patches below would hit the start of the file and test something
    // else.
    ASSERT_NE(frame, 0u);
    ASSERT_NE(scan, 0u);
    // 60000 is 0xEA60; 4097 x 4096 is one row more than the most pixels held.
    const struct {
        const char* name;
        // JPG stores sizes with the high byte first and the height before the width: 10 01 10 00
        // is 4097 rows of 4096. GIF and BMP store the low byte first, so 60000 is 60 EA there. In
        // the GIF without a frame, 13 + 24 + 8 = 45 bytes are kept and byte 45 becomes the trailer
        // 3B. The BMP loses one row of 4 x 3 = 12 bytes.
        std::vector<BYTE> bytes;
    } cases[] = {
        {"text", {text.begin(), text.end()}},
        {"empty", {}},
        {"jpg cut in its scan", Cut(kBaselineJpg, scan + (sizeof(kBaselineJpg) - scan) / 2)},
        {"progressive jpg cut between scans", Cut(kProgressiveJpg, sizeof(kProgressiveJpg) * 2 / 3)},
        {"jpg cut before its scan", Cut(kBaselineJpg, scan)},
        {"jpg claiming 60000 x 60000", Patched(kBaselineJpg, frame + 5, {0xEA, 0x60, 0xEA, 0x60})},
        {"jpg claiming 4096 x 4097", Patched(kBaselineJpg, frame + 5, {0x10, 0x01, 0x10, 0x00})},
        {"jpg claiming no width", Patched(kBaselineJpg, frame + 7, {0x00, 0x00})},
        {"gif claiming 60000 x 60000", Patched(kCornersGif, 6, {0x60, 0xEA, 0x60, 0xEA})},
        {"gif cut in its frame", Cut(kCornersGif, sizeof(kCornersGif) - 3)},
        // Header, 8 colours and the graphic control extension, then the trailer.
        {"gif without a frame", Patched(Cut(kCornersGif, 13 + 3 * 8 + 8 + 1), 13 + 3 * 8 + 8, {0x3B})},
        {"bmp claiming 60000 x 60000", Patched(kCornersBmp, 18, {0x60, 0xEA, 0, 0, 0x60, 0xEA, 0, 0})},
        {"bmp without its last row", Cut(kCornersBmp, sizeof(kCornersBmp) - 12)},
        {"bmp claiming 0 bits a pixel", Patched(kCornersBmp, 28, {0, 0})},
        {"bmp with a header longer than the file", Patched(kCornersBmp, 14, {0xFF, 0xFF, 0, 0})},
    };
    for (const auto& [name, bytes] : cases) {
        MemoryFile file(bytes);
        // The image holds a good picture beforehand, so the checks also show that a failed Decode
        // drops the old one instead of keeping it.
        CxImage image = Decoded(kCornersBmp);
        EXPECT_FALSE(image.Decode(&file, CxImageFormat::Unknown)) << name;
        EXPECT_FALSE(image.IsValid()) << name;
        EXPECT_EQ(image.GetWidth(), 0u) << name;
        EXPECT_FALSE(image.Encode(&file, CxImageFormat::Bmp)) << name;
    }
}

// Whatever the damage, a picture either decodes to a size that is held or fails; nothing crashes.
TEST(CxImage, SurvivesEveryCutAndRandomDamage)
{
    const std::span<const BYTE> pictures[] = {kCornersBmp,     kCornersPaletteBmp, kCornersGif,
                                              kTransparentGif, kProgressiveJpg,    kTallJpg};
    // The fixed seed makes the damage the same on each run. The generator's sequence is set by the
    // C++ standard, while that of the library's distributions is not, hence the plain remainders
    // below.
    std::mt19937 random(7);
    for (const std::span<const BYTE> picture : pictures) {
        std::vector<std::vector<BYTE>> damaged;
        // Takes every proper beginning of the picture, from no bytes at all to one byte short.
        for (size_t length = 0; length < picture.size(); ++length)
            damaged.push_back(Cut(picture, length));
        for (int round = 0; round < 100; ++round) {
            std::vector<BYTE> bytes = Bytes(picture);
            // Overwrites one to four bytes. They may coincide or get the value they had, so some
            // copies can still be whole.
            for (unsigned flips = 1 + random() % 4; flips > 0; --flips)
                bytes[random() % bytes.size()] = static_cast<BYTE>(random());
            damaged.push_back(std::move(bytes));
        }
        for (const std::vector<BYTE>& bytes : damaged) {
            CxImage image = Decoded(bytes);
            // A refusal is as good as a picture here, so nothing is expected of an image that is
            // not valid.
            if (image.IsValid()) {
                EXPECT_LE(image.GetWidth() * image.GetHeight(), CxImage::kMaxPixels);
                // Resampling reads the pixels, which shows that the claimed size is backed by
                // data.
                EXPECT_TRUE(image.Resample(7, 5));
            }
        }
    }
}

TEST(CxImage, PassesOverStrayBytesBetweenTheSegmentsOfAJpg)
{
    // Some writers leave bytes between segments, which decoders skip.
    std::vector<BYTE> jpg = Bytes(kBaselineJpg);
    const size_t frame = StartOfFrame(jpg);
    // The bytes go right before the frame header. FF 00 among them begins like a marker but is
    // none, so a reader that stops at any FF would go wrong here.
    jpg.insert(jpg.begin() + static_cast<ptrdiff_t>(frame), {0x00, 0x12, 0xFF, 0x00});
    ExpectQuadrants(Decoded(jpg));
}

TEST(CxImage, TakesLargeFilesUpToItsLimit)
{
    // Past its end marker a JPG may carry anything; 3 MB and one byte is more than a personal picture may be.
    std::vector<BYTE> padded = Bytes(kBaselineJpg);
    // The added bytes are zeros behind the end marker, so the picture itself stays whole.
    padded.resize(0x300001);
    ExpectQuadrants(Decoded(padded));

    // The picture is still the same and only the length differs, by one byte past the limit, so
    // the refusal can only come from the size.
    padded.resize(CxImage::kMaxFileBytes + 1);
    EXPECT_FALSE(Decoded(padded).IsValid());
}

TEST(CxImage, HoldsAPictureOfOnePixelByFiveThousand)
{
    CxImage tall = Decoded(kTallJpg);
    ASSERT_EQ(tall.GetWidth(), 1u);
    ASSERT_EQ(tall.GetHeight(), 5000u);
    // Fitted into 364 x 288 it would be 0 pixels wide, which is refused.
    EXPECT_FALSE(tall.Resample(0, 288, CxResampleMode::Nearest));
    // The refused call left the picture as it was: 5000 rows, not 288.
    EXPECT_EQ(tall.GetHeight(), 5000u);
    ASSERT_TRUE(tall.Resample(1, 288, CxResampleMode::Bilinear));
    EXPECT_EQ(tall.GetHeight(), 288u);
    // The gradient runs from white at the top to black at the bottom.
    EXPECT_GT(tall.GetPixelColor(0, 287).rgbRed, 240);
    EXPECT_LT(tall.GetPixelColor(0, 0).rgbRed, 15);
}

TEST(CxImage, CropsToTheRectangleWithinThePicture)
{
    CxImage corners = Decoded(kCornersBmp);
    CxImage part;
    // Rectangles are measured from the top.
    ASSERT_TRUE(corners.Crop(RECT{3, 0, 4, 1}, &part));
    // Right and bottom are exclusive, so columns 3 to 4 and rows 0 to 1 are one pixel, the top
    // right one.
    ASSERT_EQ(part.GetWidth(), 1u);
    ASSERT_EQ(part.GetHeight(), 1u);
    EXPECT_TRUE(IsColor(part.GetPixelColor(0, 0), kGreen));

    ASSERT_TRUE(corners.Crop(RECT{0, 1, 4, 3}, &part));
    EXPECT_EQ(part.GetHeight(), 2u);
    // The part holds the middle and bottom rows. Its row 0 is the bottom of the picture, with the
    // blue corner, and its row 1 is the grey middle.
    EXPECT_TRUE(IsColor(part.GetPixelColor(0, 0), kBlue));
    EXPECT_TRUE(IsColor(part.GetPixelColor(3, 1), kGrey));

    // The rectangle is cut to what lies within the picture, here the single pixel at the top left.
    ASSERT_TRUE(corners.Crop(RECT{-5, -5, 1, 1}, &part));
    EXPECT_EQ(part.GetWidth(), 1u);
    EXPECT_TRUE(IsColor(part.GetPixelColor(0, 0), kRed));

    // An empty rectangle, one with left beyond right, and one wholly outside.
    for (const RECT outside : {RECT{0, 0, 0, 0}, RECT{2, 1, 1, 2}, RECT{10, 10, 20, 20}})
        EXPECT_FALSE(corners.Crop(outside, &part));
    // A refused crop leaves the target with its former content, and the source is untouched by all
    // the crops so far.
    EXPECT_EQ(part.GetWidth(), 1u);
    ExpectCorners(corners);

    // Without a target the picture itself is cropped. Columns 2 and 3 remain, so the white corner
    // moves from x 3 to x 1.
    ASSERT_TRUE(corners.Crop(RECT{2, 0, 4, 3}));
    EXPECT_EQ(corners.GetWidth(), 2u);
    EXPECT_TRUE(IsColor(corners.GetPixelColor(1, 0), kWhite));
}

TEST(CxImage, ResamplesByNearestPixelAndBilinearly)
{
    const CxImage corners = Decoded(kCornersBmp);
    CxImage doubled;
    // Each pixel becomes a block of 2 x 2. Thus (0, 5) and (1, 4) are both the red corner, and (2,
    // 4) already belongs to its grey neighbour. The copy is needed because corners is const.
    ASSERT_TRUE(CxImage(corners).Resample(8, 6, CxResampleMode::Nearest, &doubled));
    ASSERT_EQ(doubled.GetWidth(), 8u);
    for (const auto& [x, y, color] : {std::tuple{0, 5, kRed},
                                      {1, 4, kRed},
                                      {2, 4, kGrey},
                                      {7, 5, kGreen},
                                      {6, 4, kGreen},
                                      {0, 0, kBlue},
                                      {1, 1, kBlue},
                                      {7, 0, kWhite}})
        EXPECT_TRUE(IsColor(doubled.GetPixelColor(x, y), color)) << x << ", " << y;

    CxImage halved = corners;
    ASSERT_TRUE(halved.Resample(2, 1, CxResampleMode::Nearest));
    // Of three rows the one kept is the top one, and its first pixel is the red corner.
    EXPECT_TRUE(IsColor(halved.GetPixelColor(0, 0), kRed));

    CxImage ramp = FromRows(2, 1, {kBlack, kWhite});
    ASSERT_TRUE(ramp.Resample(4, 1, CxResampleMode::Bilinear));
    // Pixel centres are mapped, so the four targets lie at -0.25, 0.25, 0.75 and 1.25 between the
    // two sources. The outer ones are held at the ends, and the inner ones give 255 x 0.25 = 63.75
    // and 255 x 0.75 = 191.25, rounded to 64 and 191.
    const BYTE expected[] = {0, 64, 191, 255};
    for (int x = 0; x < 4; ++x)
        EXPECT_TRUE(IsColor(ramp.GetPixelColor(x, 0), {expected[x], expected[x], expected[x]})) << x;

    CxImage unchanged = corners;
    // 4 x 3 is the picture's own size, so this call can only fail for its mode. The others fail
    // for a negative width, too many pixels and an empty image, and the picture has to come
    // through unchanged.
    EXPECT_FALSE(unchanged.Resample(4, 3, 2));
    EXPECT_FALSE(unchanged.Resample(-1, 3));
    EXPECT_FALSE(unchanged.Resample(4097, 4096));
    EXPECT_FALSE(CxImage().Resample(4, 3));
    ExpectCorners(unchanged);
}

// A white bitmap selected into a memory device context, read back from the top.
class Canvas {
public:
    Canvas(int width, int height) : m_width(width), m_dc(CreateCompatibleDC(nullptr))
    {
        BITMAPINFO info{};
        // Top-down and 32 bits a pixel, so At can index rows from the top without padding.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
        void* bits = nullptr;
        m_bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        m_pixels = static_cast<RGBQUAD*>(bits);
        // A new DIB section is black. White lets the tests tell untouched pixels from drawn ones.
        std::fill_n(m_pixels, width * height, RGBQUAD{255, 255, 255, 0});
        m_previous = SelectObject(m_dc.get(), m_bitmap.get());
    }
    // GDI does not delete a bitmap that is selected into a device context, so the previous one is
    // put back before the members release theirs.
    ~Canvas() { SelectObject(m_dc.get(), m_previous); }

    HDC dc() const { return m_dc.get(); }
    RGBQUAD At(int x, int y) const
    {
        // GDI may batch its drawing calls. The flush completes them before the pixels are read
        // straight from memory.
        GdiFlush();
        return m_pixels[y * m_width + x];
    }

private:
    int m_width;
    Com::UniqueMemoryDc m_dc;
    Com::UniqueGdi<HBITMAP> m_bitmap;
    HGDIOBJ m_previous = nullptr;
    RGBQUAD* m_pixels = nullptr;
};

TEST(CxImage, DrawsStretchedAndClipped)
{
    const CxImage corners = Decoded(kCornersBmp);
    {
        const Canvas canvas(6, 5);
        // A size of -1 draws the picture at its own size, here over columns 1 to 4 and rows 1 to
        // 3. The last two pixels checked lie outside and keep the background.
        ASSERT_TRUE(corners.Draw(canvas.dc(), 1, 1, -1, -1, nullptr, false));
        EXPECT_TRUE(IsColor(canvas.At(1, 1), kRed));
        EXPECT_TRUE(IsColor(canvas.At(4, 1), kGreen));
        EXPECT_TRUE(IsColor(canvas.At(1, 3), kBlue));
        EXPECT_TRUE(IsColor(canvas.At(4, 3), kWhite));
        EXPECT_TRUE(IsColor(canvas.At(0, 0), kWhite));
        EXPECT_TRUE(IsColor(canvas.At(5, 4), kWhite));
    }
    {
        const Canvas canvas(8, 6);
        // Lets through the left half of a picture drawn at double size. The pixel (6, 0) would be
        // green without the clip, so its white shows that the clip holds.
        const RECT clip{0, 0, 4, 6};
        ASSERT_TRUE(corners.Draw(canvas.dc(), 0, 0, 8, 6, &clip, false));
        EXPECT_TRUE(IsColor(canvas.At(1, 1), kRed));
        EXPECT_TRUE(IsColor(canvas.At(1, 5), kBlue));
        EXPECT_TRUE(IsColor(canvas.At(2, 2), kGrey));
        EXPECT_TRUE(IsColor(canvas.At(6, 5), kWhite));
        EXPECT_TRUE(IsColor(canvas.At(6, 0), kWhite));
    }
    const Canvas canvas(2, 2);
    EXPECT_FALSE(CxImage().Draw(canvas.dc(), 0, 0));
    EXPECT_FALSE(corners.Draw(nullptr, 0, 0));
}

TEST(CxImage, WritesABitmapThatReadsBackExactly)
{
    // As the crop editor renders: drawn into a bitmap, taken from it and written.
    const Canvas canvas(5, 4);
    ASSERT_TRUE(Decoded(kCornersBmp).Draw(canvas.dc(), 1, 0));
    const Com::UniqueGdi<HBITMAP> bitmap(CreateCompatibleBitmap(canvas.dc(), 5, 4));
    {
        // The block ends the selection and the context before the bitmap is read below: GDI takes
        // a bitmap into one context at a time, and GetDIBits wants it selected into none.
        const Com::UniqueMemoryDc dc(CreateCompatibleDC(canvas.dc()));
        const auto selected = Com::SelectInto(dc.get(), bitmap.get());
        BitBlt(dc.get(), 0, 0, 5, 4, canvas.dc(), 0, 0, SRCCOPY);
    }
    CxImage rendered;
    ASSERT_TRUE(rendered.CreateFromHBITMAP(bitmap.get(), nullptr));
    EXPECT_FALSE(rendered.AlphaIsValid());

    MemoryFile file;
    ASSERT_TRUE(rendered.Encode(&file, CxImageFormat::Bmp));
    // 54 bytes of headers and four rows of 5 x 3 bytes, padded to 16.
    EXPECT_EQ(file.bytes.size(), 54u + 4 * 16);
    file.Seek(0, SEEK_SET);
    EXPECT_EQ(CxImageHelper::FindFormat(&file), CxImageFormat::Bmp);
    CxImage read;
    ASSERT_TRUE(read.Decode(&file, CxImageFormat::Bmp));
    ASSERT_EQ(read.GetWidth(), 5u);
    ASSERT_EQ(read.GetHeight(), 4u);
    // The picture was drawn one column in from the left and at the top, so row 0 from the bottom
    // is background. A canvas row y is row 3 - y here: the red corner at the top is (1, 3), and
    // the blue one, two rows down, is (1, 1).
    EXPECT_TRUE(IsColor(read.GetPixelColor(0, 0), kWhite));
    EXPECT_TRUE(IsColor(read.GetPixelColor(1, 3), kRed));
    EXPECT_TRUE(IsColor(read.GetPixelColor(4, 1), kWhite));
    EXPECT_TRUE(IsColor(read.GetPixelColor(1, 1), kBlue));
    EXPECT_TRUE(IsColor(read.GetPixelColor(3, 2), kGrey));
}

TEST(CxImage, WritesAJpgThatReadsBack)
{
    // Large enough that the colours of the quadrants keep apart in the encoder's blocks.
    CxImage quadrants = Decoded(kProgressiveJpg);
    // Nearest repeats each pixel 4 x 4 without blending, so a quadrant is 32 pixels wide, a
    // multiple of the 8-pixel blocks of JPG.
    ASSERT_TRUE(quadrants.Resample(64, 64, CxResampleMode::Nearest));
    MemoryFile file;
    ASSERT_TRUE(quadrants.Encode(&file, CxImageFormat::Jpg));
    file.Seek(0, SEEK_SET);
    EXPECT_EQ(CxImageHelper::FindFormat(&file), CxImageFormat::Jpg);
    CxImage read;
    ASSERT_TRUE(read.Decode(&file, CxImageFormat::Jpg));
    ExpectQuadrants(read, 64);
}

TEST(CxImage, ReportsWhatItCannotWrite)
{
    const CxImage corners = Decoded(kCornersBmp);
    MemoryFile file;
    // GIF can be read but not written, and Unknown, which lets Decode take any format, names
    // nothing to write.
    EXPECT_FALSE(corners.Encode(&file, CxImageFormat::Gif));
    EXPECT_FALSE(corners.Encode(&file, CxImageFormat::Unknown));
    EXPECT_FALSE(CxImage().Encode(&file, CxImageFormat::Bmp));
    EXPECT_FALSE(corners.Encode(nullptr, CxImageFormat::Bmp));
    // The refusals come before any output, so the file is still empty.
    EXPECT_TRUE(file.bytes.empty());

    // Now format and image are fine and only the file fails, which Encode has to report instead of
    // dropping.
    file.failWrites = true;
    EXPECT_FALSE(corners.Encode(&file, CxImageFormat::Bmp));
    EXPECT_FALSE(corners.Encode(&file, CxImageFormat::Jpg));
}

TEST(CxImage, CopiesWithOrWithoutPixels)
{
    const CxImage corners = Decoded(kCornersBmp);
    ExpectCorners(CxImage(corners, true, true, true));
    // Without the pixels the copy keeps the size, and its pixels read as black, even where the
    // source has its red corner.
    const CxImage blank(corners, false, true, true);
    ASSERT_EQ(blank.GetWidth(), 4u);
    EXPECT_TRUE(IsColor(blank.GetPixelColor(0, 2), kBlack));

    CxImage moved = Decoded(kCornersBmp);
    const CxImage taken(std::move(moved));
    ExpectCorners(taken);
    EXPECT_FALSE(moved.IsValid()); // NOLINT(bugprone-use-after-move): what a move leaves is checked here.
    // Destroys a temporary copy and checks that this reports success.
    EXPECT_TRUE(CxImage(taken).Destroy());
}

TEST(CxImageHelper, FindsTheFormatByContentAndKeepsThePosition)
{
    // Begins with the first four letters of a GIF signature but lacks the version after them, and
    // has BM away from the start.
    const std::string text = "GIF8 and BM are not enough";
    const struct {
        std::vector<BYTE> bytes;
        int format;
    } cases[] = {
        {Bytes(kCornersBmp), CxImageFormat::Bmp}, {Bytes(kTransparentGif), CxImageFormat::Gif},
        {Bytes(kTallJpg), CxImageFormat::Jpg},    {{text.begin(), text.end()}, CxImageFormat::Unknown},
        {{'B'}, CxImageFormat::Unknown},          {{}, CxImageFormat::Unknown},
    };
    for (const auto& [bytes, format] : cases) {
        std::vector<BYTE> shifted = {'x', 'y'};
        // The two bytes in front show that detection begins at the current position, not at the
        // start of the file, and comes back to 2 afterwards.
        shifted.insert(shifted.end(), bytes.begin(), bytes.end());
        MemoryFile file(shifted);
        file.Seek(2, SEEK_SET);
        EXPECT_EQ(CxImageHelper::FindFormat(&file), format);
        EXPECT_EQ(file.Tell(), 2);
    }
    int format = -1;
    // Without a file the output is still written: the -1 has to be replaced by Unknown.
    EXPECT_EQ(CxImageHelper::FindFormat(nullptr, &format), CxImageFormat::Unknown);
    EXPECT_EQ(format, CxImageFormat::Unknown);
}

} // namespace
