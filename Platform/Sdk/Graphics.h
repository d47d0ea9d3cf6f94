// The host's canvases and textures.
#pragma once

#include "Sdk/Api.h"

using HGFCANVAS = struct GFCanvas*;
using HGFTEXTURE = struct GFTexture*;

// The device context of a paint message, in the window's coordinates and clipped to the element. Valid for the call.
YKHOST_API HDC GetCanvasHandle(HGFCANVAS canvas);

// What is transparent in a texture. Without a filter, nothing is.
namespace TextureFilter {
constexpr DWORD Alpha = 0x01000000;
// Plus the colour as 0xRRGGBB.
constexpr DWORD ColorKey = 0x02000000;
} // namespace TextureFilter

// Rows from the top; a pixel is blue, green, red and alpha.
struct GFTextureBits {
    int width;
    int height;
    int pitch;
    BYTE* pixels;
};

// Null for a size that is empty or too large.
YKHOST_API HGFTEXTURE CreateTexture(int width, int height);
YKHOST_API void DeleteTexture(HGFTEXTURE texture);
YKHOST_API void SetTextureFilter(HGFTEXTURE texture, DWORD filter);
YKHOST_API DWORD GetTextureFilter(HGFTEXTURE texture);
// False while the texture is locked already.
YKHOST_API bool LockTextureBits(HGFTEXTURE texture, GFTextureBits* bits);
YKHOST_API void UnlockTextureBits(HGFTEXTURE texture);

// A texture as an object, made by IHostCore::CreateInstance.
struct IGFImageObject : IUnknown {
    // The texture now belongs to the object.
    STDMETHOD(SetTexture)(HGFTEXTURE texture) = 0;
    STDMETHOD_(HGFTEXTURE, GetTexture)() = 0;
};
COM_INTERFACE(IGFImageObject, IUnknown, "{40C0A0B4-33E3-4091-AE36-918F9C09E350}");
