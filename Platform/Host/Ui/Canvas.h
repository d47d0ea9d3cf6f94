// Pictures from files and textures, and the host's texture object. User-interface thread.
#pragma once

#include "Host/Ui/Node.h"

namespace Host {

// Null for bytes that are no picture that GDI+ decodes.
Picture DecodePicture(std::span<const BYTE> bytes);
// A copy of the texture as its filter makes it; null for none.
Picture PictureOfTexture(HGFTEXTURE texture);

ComPtr<IUnknown> MakeImageObject();

// The textures made and not yet deleted, so that tests see one that nobody deletes.
YKHOST_API size_t LiveTextureCount();

// 0xAARRGGBB with the colour channels scaled by alpha.
inline DWORD Premultiply(DWORD argb)
{
    const DWORD alpha = argb >> 24;
    const auto scale = [alpha](DWORD channel) { return channel * alpha / 255; };
    return (alpha << 24) | (scale((argb >> 16) & 0xFF) << 16) | (scale((argb >> 8) & 0xFF) << 8) | scale(argb & 0xFF);
}

} // namespace Host
