// Pictures: the sandbox's movies are PNG files under another suffix, and its stills are JPG and GIF files. GDI+ reads
// and writes them. User-interface thread.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Gdiplus {
class Bitmap;
}

namespace Sandbox::Player {

// Keeps GDI+ running while any holds it.
class GdiPlus {
public:
    GdiPlus();
    GdiPlus(const GdiPlus&) = delete;
    ~GdiPlus();
};

// The bytes of a file, or of an http or https address; nothing when they cannot be had.
std::optional<std::string> ReadResource(const std::wstring& location);

class Picture {
public:
    // Nothing when the bytes are no picture.
    static std::shared_ptr<Picture> Decode(const std::string& bytes);
    ~Picture();

    Gdiplus::Bitmap& Bitmap() { return *m_bitmap; }
    SIZE Size() const;

private:
    explicit Picture(std::unique_ptr<Gdiplus::Bitmap> bitmap);

    GdiPlus m_gdiPlus;
    std::unique_ptr<Gdiplus::Bitmap> m_bitmap;
};

// Rows from the top, 0xAARRGGBB: what a drawing leaves.
class Canvas {
public:
    Canvas(SIZE size, DWORD background);
    Canvas(const Canvas&) = delete;
    ~Canvas();

    HDC Dc() const { return m_dc.get(); }
    SIZE Size() const { return m_size; }
    DWORD At(int x, int y) const { return m_pixels[y * m_size.cx + x]; }
    DWORD& At(int x, int y) { return m_pixels[y * m_size.cx + x]; }
    // The picture as a JPG file's bytes; empty when it cannot be encoded.
    std::vector<BYTE> Jpeg(ULONG quality = 90) const;

private:
    struct DcDeleter {
        void operator()(HDC dc) const { DeleteDC(dc); }
    };
    struct BitmapDeleter {
        void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
    };

    GdiPlus m_gdiPlus;
    SIZE m_size;
    DWORD* m_pixels = nullptr;
    std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter> m_bitmap;
    std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter> m_dc;
    HGDIOBJ m_previous = nullptr;
};

} // namespace Sandbox::Player
