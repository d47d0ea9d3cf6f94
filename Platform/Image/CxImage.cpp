/*
 * Holds a picture as one vector of 32-bit pixels in top-down rows, the layout that GDI can read
 * and fill directly. Crop and Resample build their result in a separate image from Derived and
 * move it into place only when it is complete, so a failure changes nothing and the target may be
 * the source itself. Running out of memory while pixels are allocated ends in an empty image or
 * false, not in an exception. IsValid goes by the pixels alone, so size and pixels have to change
 * together.
 */
#include "Image/CxImage.h"

#include "Com/Unique.h"
#include "Image/PictureHeader.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

namespace {

constexpr BYTE kOpaque = 255;

// A device-independent bitmap header for rows of blue, green, red and alpha, top-down.
BITMAPINFO TopDownInfo(DWORD width, DWORD height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    // A negative height tells GDI that the first row in memory is the top one. A positive one
    // would turn the picture upside down.
    info.bmiHeader.biHeight = -static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// Where a fractional source position falls between two pixels.
struct Tap {
    DWORD low;
    DWORD high;
    // The share of high, from 0 to 1: at 0.25 the result is three quarters low and one quarter
    // high.
    double weight;
};

// Pixel centres map to pixel centres, and the edges repeat.
std::vector<Tap> BilinearTaps(DWORD from, DWORD to)
{
    std::vector<Tap> taps(to);
    for (DWORD i = 0; i < to; ++i) {
        // Going from 2 pixels to 4 gives -0.25, 0.25, 0.75 and 1.25, which the clamp turns into 0,
        // 0.25, 0.75 and 1. from must be at least 1, or from - 1 wraps.
        double position = (i + 0.5) * from / to - 0.5;
        position = std::clamp(position, 0.0, static_cast<double>(from - 1));
        const auto low = static_cast<DWORD>(position);
        // At the last pixel low and high are the same, so no read goes past the edge.
        taps[i] = {low, std::min(low + 1, from - 1), position - low};
    }
    return taps;
}

BYTE Mix(BYTE a, BYTE b, double weight)
{
    // The bytes are widened to int, so the difference may be negative: 200 and 100 at 0.25 give
    // 175. A weight within 0 to 1 keeps the result within a byte.
    return static_cast<BYTE>(std::lround(a + (b - a) * weight));
}

RGBQUAD Mix(RGBQUAD a, RGBQUAD b, double weight)
{
    return {Mix(a.rgbBlue, b.rgbBlue, weight), Mix(a.rgbGreen, b.rgbGreen, weight), Mix(a.rgbRed, b.rgbRed, weight),
            Mix(a.rgbReserved, b.rgbReserved, weight)};
}

} // namespace

CxImage::CxImage(const CxImage& source, bool copyPixels, bool /*copySelection*/, bool copyAlpha)
    : m_transIndex(source.m_transIndex), m_transColor(source.m_transColor)
{
    try {
        std::vector<RGBQUAD> pixels =
            copyPixels ? source.m_pixels : std::vector<RGBQUAD>(source.m_pixels.size(), RGBQUAD{0, 0, 0, kOpaque});
        const bool alphaValid = copyAlpha && source.m_alphaValid;
        // Dropping a valid alpha means resetting it to 255, the value that pixels carry wherever
        // the alpha is not valid.
        if (source.m_alphaValid && !alphaValid) {
            for (RGBQUAD& pixel : pixels)
                pixel.rgbReserved = kOpaque;
        }
        Assign(source.m_width, source.m_height, std::move(pixels), alphaValid);
    } catch (const std::bad_alloc&) {
        // Left empty, like a picture that could not be decoded.
        Destroy();
    }
}

CxImage& CxImage::operator=(const CxImage& source)
{
    if (this != &source)
        *this = CxImage(source);
    return *this;
}

CxImage::CxImage(CxImage&& source) noexcept
    : m_width(std::exchange(source.m_width, 0)), m_height(std::exchange(source.m_height, 0)),
      m_pixels(std::move(source.m_pixels)), m_alphaValid(std::exchange(source.m_alphaValid, false)),
      m_transIndex(std::exchange(source.m_transIndex, -1)), m_transColor(std::exchange(source.m_transColor, {}))
{
    source.m_pixels.clear();
}

CxImage& CxImage::operator=(CxImage&& source) noexcept
{
    if (this != &source) {
        m_width = std::exchange(source.m_width, 0);
        m_height = std::exchange(source.m_height, 0);
        m_pixels = std::move(source.m_pixels);
        // Move assignment promises only some valid state for the source's vector. IsValid goes by
        // that vector, so it is cleared to match the zero size.
        source.m_pixels.clear();
        m_alphaValid = std::exchange(source.m_alphaValid, false);
        m_transIndex = std::exchange(source.m_transIndex, -1);
        m_transColor = std::exchange(source.m_transColor, {});
    }
    return *this;
}

// Moves a default image in, which resets the alpha flag and the transparent entry as well as the
// pixels.
bool CxImage::Destroy()
{
    *this = CxImage();
    return true;
}

// The caller must pass exactly width * height pixels, as nothing is checked here. Without pixels
// the size becomes 0 x 0 and the alpha invalid, whatever was passed.
void CxImage::Assign(DWORD width, DWORD height, std::vector<RGBQUAD> pixels, bool alphaValid)
{
    const bool empty = pixels.empty();
    m_width = empty ? 0 : width;
    m_height = empty ? 0 : height;
    m_pixels = std::move(pixels);
    m_alphaValid = !empty && alphaValid;
}

CxImage CxImage::Derived(DWORD width, DWORD height) const
{
    CxImage image;
    try {
        // The pixels start as zeros, alpha included, so a caller has to fill every one of them.
        image.Assign(width, height, std::vector<RGBQUAD>(size_t{width} * height), m_alphaValid);
        image.m_transIndex = m_transIndex;
        image.m_transColor = m_transColor;
    } catch (const std::bad_alloc&) {
        image.Destroy();
    }
    return image;
}

RGBQUAD CxImage::GetPixelColor(long x, long y, bool withAlpha) const
{
    if (!IsValid() || x < 0 || y < 0 || static_cast<DWORD>(x) >= m_width || static_cast<DWORD>(y) >= m_height)
        return {};
    // Turns the bottom-up row number into a top-down one: in a picture 10 rows high, y = 0 reads
    // stored row 9 and y = 9 reads row 0.
    RGBQUAD pixel = m_pixels[size_t{m_height - 1 - static_cast<DWORD>(y)} * m_width + x];
    if (!withAlpha || !m_alphaValid)
        pixel.rgbReserved = 0;
    return pixel;
}

bool CxImage::Crop(const RECT& rect, CxImage* target)
{
    if (!IsValid())
        return false;
    // Comparing as long long keeps negative coordinates negative beside the unsigned size. In a
    // picture 100 wide, a rect from -20 to 50 becomes columns 0 to 50.
    const auto clampX = [this](LONG x) { return static_cast<DWORD>(std::clamp<long long>(x, 0, m_width)); };
    const auto clampY = [this](LONG y) { return static_cast<DWORD>(std::clamp<long long>(y, 0, m_height)); };
    const DWORD left = clampX(rect.left);
    const DWORD right = clampX(rect.right);
    const DWORD top = clampY(rect.top);
    const DWORD bottom = clampY(rect.bottom);
    // Catches an inverted or empty rect as well as one wholly outside, whose two edges clamp to
    // the same value.
    if (right <= left || bottom <= top)
        return false;

    CxImage cropped = Derived(right - left, bottom - top);
    if (!cropped.IsValid())
        return false;
    for (DWORD row = top; row < bottom; ++row) {
        const auto from = m_pixels.begin() + static_cast<ptrdiff_t>(size_t{row} * m_width + left);
        // Each row is copied as one run. The offsets differ because the source steps by its own
        // width and the result by the narrower one.
        std::copy(from, from + (right - left), cropped.m_pixels.begin() + size_t{row - top} * cropped.m_width);
    }
    (target ? *target : *this) = std::move(cropped);
    return true;
}

bool CxImage::Resample(long width, long height, int mode, CxImage* target)
{
    if (!IsValid() || width <= 0 || height <= 0 || !CxImageDetail::FitsInMemory(width, height))
        return false;
    if (mode != CxResampleMode::Nearest && mode != CxResampleMode::Bilinear)
        return false;
    CxImage resampled = Derived(static_cast<DWORD>(width), static_cast<DWORD>(height));
    if (!resampled.IsValid())
        return false;

    const DWORD toWidth = resampled.m_width;
    const DWORD toHeight = resampled.m_height;
    const auto source = [this](DWORD x, DWORD y) { return m_pixels[size_t{y} * m_width + x]; };
    RGBQUAD* out = resampled.m_pixels.data();
    if (mode == CxResampleMode::Nearest) {
        for (DWORD y = 0; y < toHeight; ++y) {
            // Rounds down: from 4 rows to 2 it takes rows 0 and 2. The product is formed in 64
            // bits, and since y is below toHeight, the result stays below m_height.
            const auto sourceY = static_cast<DWORD>(static_cast<unsigned long long>(y) * m_height / toHeight);
            for (DWORD x = 0; x < toWidth; ++x)
                *out++ = source(static_cast<DWORD>(static_cast<unsigned long long>(x) * m_width / toWidth), sourceY);
        }
    } else {
        // The taps depend only on the column or the row, so they are worked out once for each
        // instead of for every pixel.
        std::vector<Tap> columns;
        std::vector<Tap> rows;
        try {
            columns = BilinearTaps(m_width, toWidth);
            rows = BilinearTaps(m_height, toHeight);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (const Tap& row : rows) {
            for (const Tap& column : columns) {
                // Blends across in the two neighbouring rows, then down between the two results.
                // The alpha is blended like the colours.
                const RGBQUAD upper = Mix(source(column.low, row.low), source(column.high, row.low), column.weight);
                const RGBQUAD lower = Mix(source(column.low, row.high), source(column.high, row.high), column.weight);
                *out++ = Mix(upper, lower, row.weight);
            }
        }
    }
    (target ? *target : *this) = std::move(resampled);
    return true;
}

bool CxImage::Draw(HDC dc, long x, long y, long width, long height, const RECT* clip, bool smooth) const
{
    if (!IsValid() || !dc)
        return false;
    // Negative sizes select the picture's own, while 0 is refused below.
    width = width < 0 ? static_cast<long>(m_width) : width;
    height = height < 0 ? static_cast<long>(m_height) : height;
    if (width == 0 || height == 0)
        return false;

    // The clip region, stretch mode and brush origin changed below belong to the caller's context.
    // The guard puts them back on every way out.
    const int state = SaveDC(dc);
    const Com::ScopeExit restore([dc, state] { RestoreDC(dc, state); });
    if (clip)
        IntersectClipRect(dc, clip->left, clip->top, clip->right, clip->bottom);
    const BITMAPINFO info = TopDownInfo(m_width, m_height);
    const int sourceWidth = static_cast<int>(m_width);
    const int sourceHeight = static_cast<int>(m_height);

    SetStretchBltMode(dc, smooth ? HALFTONE : COLORONCOLOR);
    // Windows asks for the brush origin to be set again after HALFTONE is chosen, or brushes may
    // be misaligned.
    if (smooth)
        SetBrushOrgEx(dc, 0, 0, nullptr);
    return StretchDIBits(dc, x, y, width, height, 0, 0, sourceWidth, sourceHeight, m_pixels.data(), &info,
                         DIB_RGB_COLORS, SRCCOPY) != 0;
}

bool CxImage::CreateFromHBITMAP(HBITMAP bitmap, HPALETTE palette)
{
    // Emptying the image first means that each early return below leaves it empty.
    Destroy();
    BITMAP description{};
    if (!bitmap || GetObjectW(bitmap, sizeof(description), &description) == 0)
        return false;
    const auto width = static_cast<DWORD>(description.bmWidth);
    const auto height = static_cast<DWORD>(std::abs(description.bmHeight));
    if (description.bmWidth <= 0 || !CxImageDetail::FitsInMemory(width, height))
        return false;

    std::vector<RGBQUAD> pixels;
    try {
        pixels.resize(size_t{width} * height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const HDC screen = GetDC(nullptr);
    if (!screen)
        return false;
    const int state = SaveDC(screen);
    // The saved state goes back before the context is released, so the palette is no longer
    // selected into it by then.
    const Com::ScopeExit release([screen, state] {
        RestoreDC(screen, state);
        ReleaseDC(nullptr, screen);
    });
    if (palette) {
        SelectPalette(screen, palette, FALSE);
        RealizePalette(screen);
    }
    BITMAPINFO info = TopDownInfo(width, height);
    // Fewer rows than asked for counts as failure, and the partly filled pixels are dropped.
    if (GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS) != static_cast<int>(height))
        return false;
    // The fourth byte that GDI delivers is not relied on as alpha. It is set to opaque, and the
    // image is marked as having no valid alpha.
    for (RGBQUAD& pixel : pixels)
        pixel.rgbReserved = kOpaque;
    Assign(width, height, std::move(pixels), false);
    return true;
}
