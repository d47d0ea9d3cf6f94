/*
 * Draws rectangles, text and pictures into a 32-bit surface whose pixels carry premultiplied
 * alpha. A PaintContext call first cuts its rectangle to the clip and the surface, so the loops
 * after it index the buffer without further checks, and then blends pixel by pixel. Measuring and
 * drawing share one font cache, and MeasureText renders the text as it will look so that its box
 * takes in all the ink. Pictures are premultiplied as they are decoded from files or copied from
 * textures, which lets them go to the blend unchanged. The rest parses attribute texts into values
 * and keeps the textures, plain heap objects that are counted while they live.
 */
#include "Host/Ui/Canvas.h"

#include "Sdk/Files.h"

#include <gdiplus.h>
#include <shlwapi.h>

#include <cwctype>
#include <tuple>

// The object behind an HGFTEXTURE. A pixel takes four bytes in the order blue, green, red, alpha,
// and rows follow each other without padding.
struct GFTexture {
    int width;
    int height;
    std::vector<BYTE> pixels;
    // The low 24 bits double as the colour key that PictureOfTexture compares with a pixel's RGB
    // when the ColorKey flag is set.
    DWORD filter = 0;
    // Set between LockTextureBits and UnlockTextureBits; a second lock in that time is refused.
    bool locked = false;
};

namespace Host {

namespace {

// Premultiplied source over premultiplied destination.
inline void Blend(DWORD& destination, DWORD source)
{
    const DWORD alpha = source >> 24;
    if (alpha == 255) {
        destination = source;
        return;
    }
    // Nothing is added even if the colour bits are not zero, as they may be in a source that was
    // not premultiplied.
    if (alpha == 0)
        return;
    // The share of the destination that shows through. Source 0x80800000 over opaque white keeps
    // 127 of each channel, which gives 0xFFFF7F7F: red 128 + 127, green and blue 0 + 127.
    const DWORD keep = 255 - alpha;
    const auto channel = [&](int shift) {
        // The limit of 255 keeps a channel from carrying into its neighbour when a source colour
        // is larger than its alpha allows.
        return std::min<DWORD>(255, ((source >> shift) & 0xFF) + ((destination >> shift) & 0xFF) * keep / 255) << shift;
    };
    destination = channel(24) | channel(16) | channel(8) | channel(0);
}

// Gives the part of the rectangle that lies in both the clip and the surface, so that its
// coordinates are valid pixel indices. {-5, 0, 10, 10} on a 50 by 50 surface with a clip of the
// same size becomes {0, 0, 10, 10}. On false nothing is visible and the area must not be used.
bool Cut(const RECT& rect, const RECT& clip, int width, int height, RECT& area)
{
    const RECT surface{0, 0, width, height};
    RECT visible;
    return IntersectRect(&visible, &rect, &clip) && IntersectRect(&area, &visible, &surface);
}

// Covers ideographs, kana, Hangul and the full-width forms, so full-width punctuation alone is
// enough to give a text the Chinese face.
bool IsCjk(wchar_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

// How far the ink of the text's first letter reaches left of where the text starts, as an italic or a "j" can.
LONG ReachBefore(HDC dc, const std::wstring& text)
{
    ABC widths{};
    if (text.empty() || !GetCharABCWidthsW(dc, text.front(), text.front(), &widths))
        return 0;
    // abcA is negative when the glyph starts left of the pen: -2 gives a reach of 2, while 1 gives
    // 0.
    return std::max(0, -widths.abcA);
}

constexpr wchar_t kLatinFace[] = L"Tahoma";
// Tahoma has no Chinese glyphs, and Windows does not fall back for a face that is named.
constexpr wchar_t kCjkFace[] = L"WenQuanYi Micro Hei";

} // namespace

// Takes a colour that is not premultiplied yet; an alpha below 255 lets the surface show through.
void PaintContext::Fill(const RECT& rect, const RECT& clip, DWORD argb)
{
    RECT area;
    if (!Cut(rect, clip, width, height, area))
        return;
    // GDI batches its calls. What is still pending for the surface must land before the pixels are
    // changed by hand, or it would be drawn over them later.
    GdiFlush();
    const DWORD source = Premultiply(argb);
    auto* pixels = reinterpret_cast<DWORD*>(bits);
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x)
            Blend(pixels[static_cast<size_t>(y) * width + x], source);
    }
}

// Draws the border inside the rectangle. Top and bottom take the full width and the sides run
// between them, so a translucent colour is not blended twice in the corners, provided that the
// rectangle is at least two lines high. {0, 0, 10, 10} with a line of 1 gets sides from 1 to 9.
void PaintContext::Frame(const RECT& rect, const RECT& clip, DWORD argb, int lineWidth)
{
    Fill({rect.left, rect.top, rect.right, rect.top + lineWidth}, clip, argb);
    Fill({rect.left, rect.bottom - lineWidth, rect.right, rect.bottom}, clip, argb);
    Fill({rect.left, rect.top + lineWidth, rect.left + lineWidth, rect.bottom - lineWidth}, clip, argb);
    Fill({rect.right - lineWidth, rect.top + lineWidth, rect.right, rect.bottom - lineWidth}, clip, argb);
}

// GDI does not keep the alpha byte of a 32-bit surface, so text never goes to the surface
// directly. Only the visible part gets a mask, and DT_NOPREFIX makes an ampersand appear as it is
// written.
void PaintContext::Text(const RECT& rect, const RECT& clip, const std::wstring& text, HFONT font, DWORD argb,
                        UINT format)
{
    RECT area;
    if (text.empty() || !Cut(rect, clip, width, height, area))
        return;
    // GDI draws the glyphs white on black into a mask, whose grey levels then blend the colour in.
    const int maskWidth = area.right - area.left;
    const int maskHeight = area.bottom - area.top;
    BITMAPINFO info{};
    // The negative height orders the rows from the top, as on the surface, so both are indexed in
    // the same way.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), maskWidth, -maskHeight, 1, 32, BI_RGB};
    void* maskBits = nullptr;
    Com::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    Com::UniqueGdi<HBITMAP> mask(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &maskBits, nullptr, 0));
    if (!dc || !mask)
        return;
    const auto selectedMask = Com::SelectInto(dc.get(), mask.get());
    const auto selectedFont = Com::SelectInto(dc.get(), font);
    SetTextColor(dc.get(), RGB(255, 255, 255));
    SetBkMode(dc.get(), TRANSPARENT);
    // The whole rectangle is moved into the mask's coordinates, not the cut one: alignment and
    // line breaks must not depend on how much is visible. With the rectangle at 10 and the visible
    // part at 30, the target starts at -20.
    RECT target = rect;
    OffsetRect(&target, -area.left, -area.top);
    // The measured size leaves room for the ink that reaches past the advance; the text starts inside it.
    const LONG before = ReachBefore(dc.get(), text);
    // DT_LEFT is 0, so left alignment shows only as the absence of the other two flags. Left text
    // moves by the whole reach and centred text by half of it; right-aligned text stays, as its
    // end is what is fixed.
    if (!(format & (DT_RIGHT | DT_CENTER)))
        target.left += before;
    else if (format & DT_CENTER)
        OffsetRect(&target, before / 2, 0);
    DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &target, format | DT_NOPREFIX);
    // The glyphs must be in the mask before its memory is read.
    GdiFlush();

    const auto* coverage = static_cast<const DWORD*>(maskBits);
    auto* pixels = reinterpret_cast<DWORD*>(bits);
    const DWORD alpha = argb >> 24;
    for (int y = 0; y < maskHeight; ++y) {
        for (int x = 0; x < maskWidth; ++x) {
            const DWORD sample = coverage[static_cast<size_t>(y) * maskWidth + x];
            // The strongest channel counts as coverage. The alpha byte of the sample is left out,
            // since GDI does not set it.
            const DWORD level = std::max({(sample >> 16) & 0xFF, (sample >> 8) & 0xFF, sample & 0xFF});
            if (level == 0)
                continue;
            // Coverage scales the alpha of the colour: level 128 with alpha 128 gives 64. The
            // result is premultiplied only afterwards.
            const DWORD shade = ((level * alpha / 255) << 24) | (argb & 0xFFFFFF);
            Blend(pixels[static_cast<size_t>(y + area.top) * width + x + area.left], Premultiply(shade));
        }
    }
}

// Draws the picture stretched to the rectangle. Its pixels must be premultiplied: they go to Blend
// as they are, and interpolating them so keeps the colour of transparent pixels from bleeding into
// the edges.
void PaintContext::Image(const Bitmap32& picture, const RECT& rect, const RECT& clip)
{
    RECT area;
    const LONG targetWidth = rect.right - rect.left;
    const LONG targetHeight = rect.bottom - rect.top;
    // An empty target or picture draws nothing, which also keeps the divisions below from a zero.
    if (picture.width <= 0 || picture.height <= 0 || targetWidth <= 0 || targetHeight <= 0 ||
        !Cut(rect, clip, width, height, area))
        return;
    GdiFlush();
    auto* pixels = reinterpret_cast<DWORD*>(bits);
    const bool exact = targetWidth == picture.width && targetHeight == picture.height;
    for (LONG y = area.top; y < area.bottom; ++y) {
        for (LONG x = area.left; x < area.right; ++x) {
            DWORD sample;
            if (exact) {
                // Offsets count from the rectangle, not from the visible area, so a clipped
                // picture shows the part that belongs there.
                sample = picture.pixels[static_cast<size_t>(y - rect.top) * picture.width + (x - rect.left)];
            } else {
                // Bilinear, between the centres of the source pixels.
                const double sx =
                    std::clamp((x - rect.left + 0.5) * picture.width / targetWidth - 0.5, 0.0, picture.width - 1.0);
                // Adding and taking off half a pixel maps centre to centre, and the clamp holds
                // the edges. Two rows drawn four high are sampled at 0 (from -0.25), 0.25, 0.75
                // and 1 (from 1.25).
                const double sy =
                    std::clamp((y - rect.top + 0.5) * picture.height / targetHeight - 0.5, 0.0, picture.height - 1.0);
                const int x0 = static_cast<int>(sx);
                const int y0 = static_cast<int>(sy);
                // In the last column the neighbour is the pixel itself, with a weight of 0, so no
                // read goes past the row.
                const int x1 = std::min(x0 + 1, picture.width - 1);
                const int y1 = std::min(y0 + 1, picture.height - 1);
                const double fx = sx - x0;
                const double fy = sy - y0;
                const auto at = [&](int px, int py) {
                    return picture.pixels[static_cast<size_t>(py) * picture.width + px];
                };
                sample = 0;
                // Alpha is interpolated like the colours. The weights add up to 1, so a channel
                // stays within 0 to 255.
                for (int shift = 0; shift < 32; shift += 8) {
                    const auto c = [&](DWORD p) { return static_cast<double>((p >> shift) & 0xFF); };
                    const double top = c(at(x0, y0)) * (1 - fx) + c(at(x1, y0)) * fx;
                    const double bottom = c(at(x0, y1)) * (1 - fx) + c(at(x1, y1)) * fx;
                    sample |= static_cast<DWORD>(std::lround(top * (1 - fy) + bottom * fy)) << shift;
                }
            }
            Blend(pixels[static_cast<size_t>(y) * width + x], sample);
        }
    }
}

// The cache owns the font; a caller must not delete it. One face serves the whole text, so a
// single Chinese character switches all of it, and measuring and drawing agree only if both pass
// the same text. The map has no lock, so calls must stay on one thread.
HFONT FontFor(const TextLook& look, std::wstring_view text)
{
    const bool cjk = std::any_of(text.begin(), text.end(), IsCjk);
    using Key = std::tuple<int, bool, bool, bool>;
    static std::map<Key, Com::UniqueGdi<HFONT>> fonts;
    // Colour, alignment and wrapping are left out of the key because the font does not depend on
    // them.
    const Key key{look.fontSize, look.bold, look.underline, cjk};
    auto& font = fonts[key];
    // A font that could not be made leaves a null entry, and the next call tries again.
    if (!font) {
        // A negative height asks for the size of the characters without the cell's internal
        // leading. Grey smoothing suits the single coverage level that Text takes from its mask.
        font.reset(CreateFontW(-look.fontSize, 0, 0, 0, look.bold ? FW_BOLD : FW_NORMAL, FALSE, look.underline, FALSE,
                               DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                               DEFAULT_PITCH, cjk ? kCjkFace : kLatinFace));
    }
    return font.get();
}

// The width limits only a text that wraps; otherwise one line is measured. An empty text has no
// width but the height of a line.
SIZE MeasureText(const TextLook& look, const std::wstring& text, LONG width)
{
    Com::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    const auto selected = Com::SelectInto(dc.get(), FontFor(look, text));
    const std::wstring measured = text.empty() ? L" " : text;
    RECT rect{0, 0, width == kGFAuto || !look.wrap ? 0 : width, 0};
    const UINT lines = look.wrap && width != kGFAuto ? DT_WORDBREAK : DT_SINGLELINE;
    DrawTextW(dc.get(), measured.c_str(), static_cast<int>(measured.size()), &rect, DT_CALCRECT | DT_NOPREFIX | lines);
    if (text.empty())
        return {0, rect.bottom - rect.top};
    const LONG before = ReachBefore(dc.get(), text);

    // The smoothed glyphs can reach further right than the advance that the measure gives, so the text is drawn as it
    // will be, on a surface with room to spare, and its box takes in the last column that it inks.
    const LONG advance = rect.right - rect.left;
    // Room for the overhang: the measured height, at least 8. A text with advance 50, height 14
    // and a reach of 2 gets a surface 66 wide.
    const LONG spare = std::max<LONG>(8, rect.bottom - rect.top);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), advance + before + spare, -(rect.bottom - rect.top), 1, 32, BI_RGB};
    void* bits = nullptr;
    Com::UniqueGdi<HBITMAP> surface(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    // One past the rightmost column with ink. It stays 0 when there is no surface, and the advance
    // alone then decides.
    LONG inked = 0;
    if (surface) {
        const auto selectedSurface = Com::SelectInto(dc.get(), surface.get());
        SetTextColor(dc.get(), RGB(255, 255, 255));
        SetBkMode(dc.get(), TRANSPARENT);
        // The target keeps the measured advance as its width, so lines break where they did in the
        // measure, and DT_NOCLIP lets the ink run past it.
        RECT target{before, 0, before + advance, rect.bottom - rect.top};
        DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &target, DT_NOPREFIX | DT_NOCLIP | lines);
        GdiFlush();
        const LONG surfaceWidth = info.bmiHeader.biWidth;
        const auto* pixels = static_cast<const DWORD*>(bits);
        for (LONG y = 0; y < rect.bottom - rect.top; ++y) {
            // Each row is searched from the right and only down to the best column so far, as
            // nothing further left could widen the result.
            for (LONG x = surfaceWidth - 1; x >= inked; --x) {
                if (pixels[static_cast<size_t>(y) * surfaceWidth + x] & 0xFFFFFF) {
                    inked = x + 1;
                    break;
                }
            }
        }
    }
    LONG extent = std::max(advance + before, inked);
    // A text that wraps keeps within the width that it was given, which its lines were broken for.
    if (lines == DT_WORDBREAK)
        extent = std::min(extent, std::max(advance, width));
    // With a limit of 100, an advance of 96 and ink up to 103, a wrapped text answers 100. A
    // single word with an advance of 130 cannot be broken and stays 130 wide.
    return {extent, rect.bottom - rect.top};
}

Picture DecodePicture(std::span<const BYTE> bytes)
{
    if (bytes.empty())
        return nullptr;
    ComPtr<IStream> stream;
    *stream.GetAddressOf() = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
    if (!stream)
        return nullptr;
    // Declared after the stream and so destroyed before it: GDI+ may read from the stream for as
    // long as the bitmap lives.
    Gdiplus::Bitmap decoded(stream.Get());
    if (decoded.GetLastStatus() != Gdiplus::Ok)
        return nullptr;
    const int width = static_cast<int>(decoded.GetWidth());
    const int height = static_cast<int>(decoded.GetHeight());
    if (width <= 0 || height <= 0)
        return nullptr;
    Gdiplus::Rect all(0, 0, width, height);
    Gdiplus::BitmapData data{};
    // Locking in this format makes GDI+ convert any source format into the premultiplied layout
    // that Blend expects.
    if (decoded.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) != Gdiplus::Ok)
        return nullptr;
    auto picture = std::make_shared<Bitmap32>();
    picture->width = width;
    picture->height = height;
    picture->pixels.resize(static_cast<size_t>(width) * height);
    // Rows are copied one at a time because the stride can hold padding, or be negative for a
    // picture stored from the bottom.
    for (int y = 0; y < height; ++y) {
        const auto* row = static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride;
        std::memcpy(&picture->pixels[static_cast<size_t>(y) * width], row, static_cast<size_t>(width) * 4);
    }
    decoded.UnlockBits(&data);
    return picture;
}

// A file that cannot be read and one that does not decode both give null.
Picture LoadPicture(const std::wstring& path)
{
    const auto bytes = Util::FS::ReadWholeFile(path);
    return bytes ? DecodePicture(*bytes) : nullptr;
}

// A snapshot: later changes to the texture do not reach the picture.
Picture PictureOfTexture(HGFTEXTURE texture)
{
    if (!texture || texture->width <= 0 || texture->height <= 0)
        return nullptr;
    auto picture = std::make_shared<Bitmap32>();
    picture->width = texture->width;
    picture->height = texture->height;
    picture->pixels.resize(static_cast<size_t>(texture->width) * texture->height);
    const DWORD filter = texture->filter;
    const DWORD key = filter & 0xFFFFFF;
    for (int y = 0; y < texture->height; ++y) {
        for (int x = 0; x < texture->width; ++x) {
            const BYTE* p = &texture->pixels[(static_cast<size_t>(y) * texture->width + x) * 4];
            const DWORD rgb = (DWORD{p[2]} << 16) | (DWORD{p[1]} << 8) | p[0];
            // The Alpha flag goes before ColorKey; without either the pixel is opaque and its
            // fourth byte is ignored. With key 0xFF00FF a pixel of that colour gets alpha 0, and
            // premultiplying then clears it to 0.
            DWORD alpha = 255;
            if (filter & TextureFilter::Alpha)
                alpha = p[3];
            else if ((filter & TextureFilter::ColorKey) && rgb == key)
                alpha = 0;
            picture->pixels[static_cast<size_t>(y) * texture->width + x] = Premultiply((alpha << 24) | rgb);
        }
    }
    return picture;
}

namespace Values {

// Only these exact words count. Anything else is no value, which lets a caller tell a bad text
// from false.
std::optional<bool> Flag(const std::wstring& text)
{
    if (text == L"true")
        return true;
    if (text == L"false")
        return false;
    return std::nullopt;
}

// Takes an optional minus and one to nine digits, so the int cannot overflow: 999999999 passes and
// a tenth digit is refused. A lone minus, a plus sign, blanks and an empty text are refused too.
std::optional<int> Number(const std::wstring& text)
{
    size_t start = !text.empty() && text[0] == L'-' ? 1 : 0;
    if (start == text.size() || text.size() > 9 + start)
        return std::nullopt;
    int value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (!std::iswdigit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - L'0');
    }
    return start ? -value : value;
}

// The outer optional tells whether the text is valid, the inner one whether there is a colour.
// "none" is valid without a colour, "#1A8AD8" gives 0xFF1A8AD8, and "red" gives nothing at all.
std::optional<std::optional<DWORD>> Color(const std::wstring& text)
{
    if (text == L"none")
        return std::optional<DWORD>();
    if (text.size() != 7 || text[0] != L'#' || !std::all_of(text.begin() + 1, text.end(), iswxdigit))
        return std::nullopt;
    return std::optional<DWORD>(0xFF000000 | std::stoul(text.substr(1), nullptr, 16));
}

namespace {

// There is at least one part, and empty parts are kept: "1,,2" has three, and the empty one then
// fails as a number. The result is never nullopt, so callers read it unchecked.
std::optional<std::vector<std::wstring>> Split(const std::wstring& text)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(L',', start);
        // Without a further comma the count is huge, and substr stops at the end of the text.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    return parts;
}

} // namespace

// One number serves all four sides; four are left, top, right and bottom. "4" gives {4, 4, 4, 4},
// and two or three numbers are refused.
std::optional<RECT> Edges(const std::wstring& text)
{
    const auto parts = Split(text);
    std::vector<LONG> numbers;
    for (const auto& part : *parts) {
        const auto number = Number(part);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    if (numbers.size() == 1)
        return RECT{numbers[0], numbers[0], numbers[0], numbers[0]};
    if (numbers.size() == 4)
        return RECT{numbers[0], numbers[1], numbers[2], numbers[3]};
    return std::nullopt;
}

// With allowAuto either half may be "auto" and a negative number is refused; without it negative
// numbers pass. "auto,20" gives kGFAuto and 20, while "-3,5" is valid only without allowAuto.
std::optional<std::pair<LONG, LONG>> Pair(const std::wstring& text, bool allowAuto)
{
    if (allowAuto && text == L"auto")
        return std::pair<LONG, LONG>{kGFAuto, kGFAuto};
    const auto parts = Split(text);
    if (parts->size() != 2)
        return std::nullopt;
    LONG values[2];
    for (int i = 0; i < 2; ++i) {
        if (allowAuto && (*parts)[i] == L"auto") {
            values[i] = kGFAuto;
            continue;
        }
        const auto number = Number((*parts)[i]);
        if (!number || (allowAuto && *number < 0))
            return std::nullopt;
        values[i] = *number;
    }
    return std::pair<LONG, LONG>{values[0], values[1]};
}

} // namespace Values

namespace {

// Owns the texture that it is given: it deletes the old one when another is set and the last one
// at its end, so the giver must not delete it.
class ImageObject final : public Com::Object<IGFImageObject> {
public:
    ~ImageObject() override { DeleteTexture(m_texture); }

    STDMETHODIMP SetTexture(HGFTEXTURE texture) override
    {
        // Setting the same texture again must not delete it.
        if (texture != m_texture)
            DeleteTexture(std::exchange(m_texture, texture));
        return S_OK;
    }
    STDMETHODIMP_(HGFTEXTURE) GetTexture() override { return m_texture; }

private:
    HGFTEXTURE m_texture = nullptr;
};

} // namespace

ComPtr<IUnknown> MakeImageObject()
{
    return Com::Make<ImageObject>();
}

namespace {
// Changed without a lock, so textures must be made and deleted on one thread.
size_t g_liveTextures = 0;
} // namespace

size_t LiveTextureCount()
{
    return g_liveTextures;
}

} // namespace Host

HDC GetCanvasHandle(HGFCANVAS canvas)
{
    return canvas ? canvas->dc : nullptr;
}

// Null for a side out of range or when memory runs out. The pixels start as zeros. At the largest
// size they take 16384 * 16384 * 4 bytes, 1 GiB, which is why the product is formed in size_t.
HGFTEXTURE CreateTexture(int width, int height)
{
    // A side beyond this is no picture that anybody draws.
    constexpr int kMaxSide = 16384;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return nullptr;
    try {
        const auto texture = new GFTexture{width, height, std::vector<BYTE>(static_cast<size_t>(width) * height * 4)};
        // Counted only once the allocation has succeeded; DeleteTexture takes it off again and
        // leaves the count alone for null.
        ++Host::g_liveTextures;
        return texture;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void DeleteTexture(HGFTEXTURE texture)
{
    if (texture)
        --Host::g_liveTextures;
    delete texture;
}

// Only pictures copied after this see the new filter.
void SetTextureFilter(HGFTEXTURE texture, DWORD filter)
{
    if (texture)
        texture->filter = filter;
}

DWORD GetTextureFilter(HGFTEXTURE texture)
{
    return texture ? texture->filter : 0;
}

// Hands out the texture's own memory, not a copy: the pointer must not be used after
// DeleteTexture.
bool LockTextureBits(HGFTEXTURE texture, GFTextureBits* bits)
{
    if (!texture || !bits || texture->locked)
        return false;
    texture->locked = true;
    *bits = {texture->width, texture->height, texture->width * 4, texture->pixels.data()};
    return true;
}

void UnlockTextureBits(HGFTEXTURE texture)
{
    if (texture)
        texture->locked = false;
}
