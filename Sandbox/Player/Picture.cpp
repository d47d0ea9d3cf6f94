/*
 * Fetches bytes from files or the web, decodes them into GDI+ bitmaps and offers an off-screen
 * surface that can be saved as a JPG. ReadResource picks download or file by the location's
 * prefix, and Picture::Decode makes a bitmap that no longer needs the bytes. Picture and Canvas
 * each hold a GdiPlus declared ahead of their bitmaps, so that GDI+ outlives them. Failures come
 * back as an empty optional, pointer or vector, except that Canvas throws when it cannot be built.
 */
#include "Player/Picture.h"

#include "Com/Unique.h"

#include <gdiplus.h>
#include <shlwapi.h>
#include <wincodec.h>
#include <wininet.h>

#include <cwctype>

namespace Sandbox::Player {

namespace {

// A plain count, not an interlocked one, so GdiPlus objects have to be made and dropped on one
// thread.
long s_gdiPlusUsers = 0;
ULONG_PTR s_gdiPlusToken = 0;

using UniqueInternet = Com::Unique<HINTERNET, InternetCloseHandle>;

bool StartsWith(const std::wstring& text, std::wstring_view prefix)
{
    // The length is compared first because std::equal would otherwise read past the end of a
    // shorter text.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
}

std::optional<std::string> Download(const std::wstring& url)
{
    const UniqueInternet session(InternetOpenW(L"VezzoSandboxPlayer", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    if (!session)
        return std::nullopt;
    // The flags bypass the cache both ways, so a file changed behind the same address is seen at
    // the next load.
    const UniqueInternet request(
        InternetOpenUrlW(session.get(), url.c_str(), nullptr, 0,
                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI, 0));
    if (!request)
        return std::nullopt;
    DWORD status = 0;
    DWORD size = sizeof(status);
    // An error page also arrives as a readable body; without this check a 404 would pass for the
    // file's content.
    if (!HttpQueryInfoW(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
        status < 200 || status >= 300)
        return std::nullopt;

    std::string bytes;
    char chunk[16 * 1024];
    DWORD read = 0;
    while (InternetReadFile(request.get(), chunk, sizeof(chunk), &read) && read > 0)
        bytes.append(chunk, read);
    return bytes;
}

std::optional<std::string> ReadFile(const std::wstring& path)
{
    const Com::UniqueHandle file =
        Com::FileHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    // The limit of 64 MB also keeps the size within the DWORD that a single read takes. An empty
    // file is no failure: it gives an empty string.
    if (!file || !GetFileSizeEx(file.get(), &size) || size.QuadPart > 64 * 1024 * 1024)
        return std::nullopt;
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())
        return std::nullopt;
    return bytes;
}

std::optional<CLSID> JpegEncoder()
{
    UINT count = 0;
    UINT size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return std::nullopt;
    // The size exceeds count structures, because the strings that they point to, MimeType among
    // them, lie in the same buffer.
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok)
        return std::nullopt;
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring_view(encoders[i].MimeType) == L"image/jpeg")
            return encoders[i].Clsid;
    }
    return std::nullopt;
}

} // namespace

GdiPlus::GdiPlus()
{
    if (s_gdiPlusUsers++ == 0) {
        const Gdiplus::GdiplusStartupInput input;
        Gdiplus::GdiplusStartup(&s_gdiPlusToken, &input, nullptr);
    }
}

GdiPlus::~GdiPlus()
{
    if (--s_gdiPlusUsers == 0)
        Gdiplus::GdiplusShutdown(s_gdiPlusToken);
}

std::optional<std::string> ReadResource(const std::wstring& location)
{
    if (StartsWith(location, L"http://") || StartsWith(location, L"https://"))
        return Download(location);
    // The conversion also undoes escapes, such as %20 for a space.
    if (StartsWith(location, L"file:")) {
        wchar_t path[MAX_PATH * 4];
        DWORD length = ARRAYSIZE(path);
        if (FAILED(PathCreateFromUrlW(location.c_str(), path, &length, 0)))
            return std::nullopt;
        return ReadFile(path);
    }
    return ReadFile(location);
}

// Decoded by the imaging component itself rather than by GDI+, whose decoder under Wine keeps a reference to its
// stream, so that each picture would leave its bytes behind.
std::shared_ptr<Picture> Picture::Decode(const std::string& bytes)
{
    // Holds GDI+ while the bitmap is built. The Picture has its own hold by the time this one
    // goes, and on an early return the bitmap, declared later, is destroyed first.
    GdiPlus gdiPlus;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICBitmapSource> pixels;
    // The stream reads from the caller's bytes without copying them. That holds because the pixels
    // are copied out below, before any of these objects is released. COM must be initialised on
    // the thread.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                            static_cast<DWORD>(bytes.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnLoad, &decoder)) ||
        FAILED(decoder->GetFrame(0, &frame)) ||
        FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.Get(), &pixels)))
        return nullptr;
    UINT width = 0, height = 0;
    if (FAILED(pixels->GetSize(&width, &height)) || width == 0 || height == 0)
        return nullptr;
    auto copy =
        std::make_unique<Gdiplus::Bitmap>(static_cast<INT>(width), static_cast<INT>(height), PixelFormat32bppARGB);
    Gdiplus::Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData data{};
    if (copy->GetLastStatus() != Gdiplus::Ok ||
        copy->LockBits(&whole, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return nullptr;
    // WIC's BGRA byte order is GDI+'s 0xAARRGGBB in memory, so the rows are copied without
    // conversion, at the stride of the locked bitmap.
    const HRESULT copied = pixels->CopyPixels(nullptr, static_cast<UINT>(data.Stride),
                                              static_cast<UINT>(data.Stride) * height, static_cast<BYTE*>(data.Scan0));
    // Unlocked before the result is looked at, so that a failed copy does not leave the bitmap
    // locked.
    copy->UnlockBits(&data);
    if (FAILED(copied))
        return nullptr;
    return std::shared_ptr<Picture>(new Picture(std::move(copy)));
}

Picture::Picture(std::unique_ptr<Gdiplus::Bitmap> bitmap) : m_bitmap(std::move(bitmap)) {}

Picture::~Picture() = default;

SIZE Picture::Size() const
{
    return {static_cast<LONG>(m_bitmap->GetWidth()), static_cast<LONG>(m_bitmap->GetHeight())};
}

// An empty size becomes 1 by 1, as a DIB section cannot be empty; Size() then differs from what
// was asked for.
Canvas::Canvas(SIZE size, DWORD background) : m_size{std::max(size.cx, 1L), std::max(size.cy, 1L)}
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = m_size.cx;
    // A negative height puts the top row first in memory, which At counts on.
    info.bmiHeader.biHeight = -m_size.cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    m_dc.reset(CreateCompatibleDC(nullptr));
    if (!m_bitmap || !m_dc || !bits)
        throw std::bad_alloc();
    m_pixels = static_cast<DWORD*>(bits);
    m_previous = SelectObject(m_dc.get(), m_bitmap.get());
    std::fill(m_pixels, m_pixels + m_size.cx * m_size.cy, background | 0xFF000000);
}

Canvas::~Canvas()
{
    // The DC gets its first bitmap back, so that the canvas's own is no longer selected when the
    // members free both.
    SelectObject(m_dc.get(), m_previous);
}

std::vector<BYTE> Canvas::Jpeg(ULONG quality) const
{
    // GDI may batch its drawing; the pixels are complete only after the flush.
    GdiFlush();
    const std::optional<CLSID> encoder = JpegEncoder();
    if (!encoder)
        return {};
    // Borrows the canvas's pixels without a copy. The RGB format ignores the top byte, which GDI
    // drawing may have set to 0.
    Gdiplus::Bitmap bitmap(m_size.cx, m_size.cy, m_size.cx * 4, PixelFormat32bppRGB, reinterpret_cast<BYTE*>(m_pixels));
    Gdiplus::EncoderParameters parameters{};
    parameters.Count = 1;
    parameters.Parameter[0].Guid = Gdiplus::EncoderQuality;
    parameters.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    parameters.Parameter[0].NumberOfValues = 1;
    parameters.Parameter[0].Value = &quality;

    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) ||
        bitmap.Save(stream.Get(), &*encoder, &parameters) != Gdiplus::Ok)
        return {};
    STATSTG stat{};
    if (FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart == 0)
        return {};
    std::vector<BYTE> bytes(static_cast<size_t>(stat.cbSize.QuadPart));
    ULONG read = 0;
    const LARGE_INTEGER start{};
    // Writing has moved the stream's position, so the read has to start again from the beginning.
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) || read != bytes.size())
        return {};
    return bytes;
}

} // namespace Sandbox::Player
