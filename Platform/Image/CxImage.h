// A picture in memory: decoded from a CxFile (BMP, GIF or JPG, through GDI+), encoded to one (BMP, or JPG through
// GDI+), cropped, resampled, drawn on a device context and taken from a bitmap. A plain value owned by its holder;
// one thread at a time.
//
// Rows are numbered from the bottom, as in a device-independent bitmap: GetPixelColor (x, 0) is on the last row.
// Rectangles (Crop) are measured from the top-left corner, as on screen.
//
// A picture that is damaged, cut off, or larger than kMaxPixels fails to decode and leaves the image empty;
// the limits are checked on the file's own headers before any decoder allocates what they claim.
#pragma once

#include "Image/CxFile.h"
#include "Image/CxImageHelper.h"

#include <windows.h>

#include <vector>

namespace CxResampleMode {
constexpr int Bilinear = 0;
// Fast: every pixel takes the nearest source pixel.
constexpr int Nearest = 1;
} // namespace CxResampleMode

class CxImage {
public:
    // 64 MB of pixels: what a 32-bit process can still be expected to find room for, twice over.
    static constexpr DWORD kMaxPixels = 1u << 24;
    // The most that Decode reads of a file.
    static constexpr size_t kMaxFileBytes = size_t{64} << 20;

    CxImage() = default;
    // The library keeps no selection, so copySelection has nothing to copy. A copy without pixels has the size
    // of the source and is black; one without alpha is opaque.
    CxImage(const CxImage& source, bool copyPixels = true, bool copySelection = true, bool copyAlpha = true);
    CxImage& operator=(const CxImage& source);
    CxImage(CxImage&& source) noexcept;
    CxImage& operator=(CxImage&& source) noexcept;
    ~CxImage() = default;

    // Reads the rest of the file from its position. format is CxImageFormat::Unknown to take whatever the content
    // is, or the one format that is accepted. On failure the image is empty.
    bool Decode(CxFile* file, int format);
    // BMP (24 bits) and JPG. GIF is not written: no caller stores one.
    bool Encode(CxFile* file, int format) const;
    // The bitmap must not be selected into a device context. On failure the image is empty.
    bool CreateFromHBITMAP(HBITMAP bitmap, HPALETTE palette = nullptr);
    bool Destroy();

    bool IsValid() const { return !m_pixels.empty(); }
    DWORD GetWidth() const { return m_width; }
    DWORD GetHeight() const { return m_height; }

    // The part of rect that lies within the picture, into target, or into this image when target is null.
    // False, changing nothing, when no pixel of the picture lies in rect.
    bool Crop(const RECT& rect, CxImage* target = nullptr);
    // To width x height, into target, or into this image when target is null. False, changing nothing, for an
    // empty or oversized result or an unknown mode.
    bool Resample(long width, long height, int mode = CxResampleMode::Bilinear, CxImage* target = nullptr);
    // Stretches the picture to width x height at (x, y); -1 keeps the picture's own width or height. Pixels
    // outside clip, when it is given, stay as they are. The colours are drawn as they are, alpha and transparent
    // entry included; smooth averages source pixels where the picture shrinks.
    bool Draw(HDC dc, long x, long y, long width = -1, long height = -1, const RECT* clip = nullptr,
              bool smooth = false) const;

    bool AlphaIsValid() const { return m_alphaValid; }
    // A GIF's transparent palette entry, -1 for none, and its colour.
    long GetTransIndex() const { return m_transIndex; }
    RGBQUAD GetTransColor() const { return m_transColor; }
    // Black outside the picture. The alpha (rgbReserved) is given when asked for and valid, otherwise 0.
    RGBQUAD GetPixelColor(long x, long y, bool withAlpha = true) const;

private:
    // Top-down rows of blue, green, red and alpha; the alpha is 255 where it is not valid.
    void Assign(DWORD width, DWORD height, std::vector<RGBQUAD> pixels, bool alphaValid);
    // An image of that size with this one's alpha and transparency, or an empty one when memory is short.
    CxImage Derived(DWORD width, DWORD height) const;

    DWORD m_width = 0;
    DWORD m_height = 0;
    std::vector<RGBQUAD> m_pixels;
    bool m_alphaValid = false;
    long m_transIndex = -1;
    RGBQUAD m_transColor{};
};
