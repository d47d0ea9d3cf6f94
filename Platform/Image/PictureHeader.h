// The library's own reading of a picture's headers, done before any decoder allocates what they claim, so that a
// damaged, cut-off or oversized picture is refused on its bytes alone. Stateless; any thread.
#pragma once

#include "Image/CxImage.h"

#include <windows.h>

#include <optional>
#include <span>

namespace CxImageDetail {

// Whether a picture of that size is one that the library holds.
inline bool FitsInMemory(unsigned long long width, unsigned long long height)
{
    return width > 0 && height > 0 && width * height <= CxImage::kMaxPixels;
}

// The format that the first bytes announce, CxImageFormat::Unknown for anything else.
int SniffFormat(std::span<const BYTE> head);

struct PictureLayout {
    int format = 0;
    // The size of the picture as a whole.
    DWORD width = 0;
    DWORD height = 0;
    // A GIF's first frame may claim a size of its own, which its decoder allocates too.
    DWORD frameWidth = 0;
    DWORD frameHeight = 0;
    // A GIF's transparent palette entry, -1 for none, and its colour.
    long transIndex = -1;
    RGBQUAD transColor{};
};

// What the headers say, when the picture is whole as far as they reach: a BMP holds all its rows, a GIF's first
// frame ends, a JPG's scans reach their end marker. Nothing for anything else.
std::optional<PictureLayout> InspectPicture(std::span<const BYTE> bytes);

} // namespace CxImageDetail
