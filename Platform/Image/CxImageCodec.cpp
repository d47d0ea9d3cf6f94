// Decoding and encoding: the file's bytes go to GDI+ through a stream of memory, once the library's own reading
// of their headers has found them whole and of a size that fits.
#include "Image/CxImage.h"

#include "Com/Unique.h"
#include "Image/PictureHeader.h"

#include <ole2.h>
#include <wrl/client.h>

#include <gdiplus.h>

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

using Microsoft::WRL::ComPtr;

namespace {

namespace Gdip = Gdiplus::DllExports;

constexpr BYTE kOpaque = 255;
// Good enough for a face, and what a picture shown at its own size is saved with.
constexpr ULONG kJpgQuality = 90;
// The encoder parameter that sets a JPG's quality, 0 to 100.
constexpr GUID kEncoderQuality = {0x1d5be4b5, 0xfa4a, 0x452d, {0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb}};

// GDI+ is started for the length of one operation, so that a library unloaded at any time leaves nothing behind,
// and without its background thread: the plug-in runs on the host's thread alone.
class GdiPlusSession {
public:
    GdiPlusSession()
    {
        // With the background thread suppressed, GDI+ hands back a hook and an unhook function in
        // m_output, and the hook has to be called before any drawing or decoding.
        const Gdiplus::GdiplusStartupInput input(nullptr, TRUE);
        if (Gdiplus::GdiplusStartup(&m_token, &input, &m_output) != Gdiplus::Ok)
            return;
        m_started = true;
        m_hooked = m_output.NotificationHook && m_output.NotificationHook(&m_hookToken) == Gdiplus::Ok;
    }
    ~GdiPlusSession()
    {
        // Undone in the reverse order of the constructor: the hook goes while GDI+ still runs,
        // then GDI+ itself. Each flag is set only once its step has worked, so a failed start
        // undoes nothing.
        if (m_hooked)
            m_output.NotificationUnhook(m_hookToken);
        if (m_started)
            Gdiplus::GdiplusShutdown(m_token);
    }
    // A copy would unhook and shut down with the same tokens a second time.
    GdiPlusSession(const GdiPlusSession&) = delete;
    GdiPlusSession& operator=(const GdiPlusSession&) = delete;

    // m_started is tested first, since m_output is filled only by a successful start. A start
    // whose hook failed counts as a failure here, yet the destructor still shuts GDI+ down.
    explicit operator bool() const { return m_started && (m_hooked || !m_output.NotificationHook); }

private:
    ULONG_PTR m_token = 0;
    Gdiplus::GdiplusStartupOutput m_output;
    ULONG_PTR m_hookToken = 0;
    bool m_started = false;
    bool m_hooked = false;
};

using UniqueGpBitmap = Com::Unique<Gdiplus::GpBitmap*, Gdip::GdipDisposeImage>;

// The bytes behind a stream of memory, for as long as this lives.
class StreamBytes {
public:
    // The length comes from the caller because the memory block can be larger than the stream's
    // content. The handle stays the stream's property, so the stream must outlive this object.
    // When the lock fails, the span keeps a null data pointer; callers test for that, and the
    // destructor then has nothing to unlock.
    StreamBytes(IStream* stream, size_t length)
    {
        if (SUCCEEDED(GetHGlobalFromStream(stream, &m_memory)) && m_memory) {
            if (auto* data = static_cast<const BYTE*>(GlobalLock(m_memory)))
                m_bytes = {data, length};
        }
    }
    ~StreamBytes()
    {
        if (m_bytes.data())
            GlobalUnlock(m_memory);
    }
    StreamBytes(const StreamBytes&) = delete;
    StreamBytes& operator=(const StreamBytes&) = delete;

    std::span<const BYTE> Get() const { return m_bytes; }

private:
    HGLOBAL m_memory = nullptr;
    std::span<const BYTE> m_bytes;
};

struct ReadResult {
    ComPtr<IStream> stream;
    size_t length = 0;
};

// The rest of the file in a stream of memory; nothing when it is longer than any picture may be. The stream grows
// by doubling, since a stream of memory would otherwise move its bytes at every write.
std::optional<ReadResult> ReadRest(CxFile& file)
{
    ReadResult result;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &result.stream)))
        return std::nullopt;
    std::vector<BYTE> chunk(size_t{64} << 10);
    size_t capacity = 0;
    for (;;) {
        // The count is cut to the chunk's size because Write below takes that many bytes from the
        // chunk, whatever Read reports.
        const size_t read = std::min(file.Read(chunk.data(), 1, chunk.size()), chunk.size());
        if (read == 0)
            break;
        if (result.length + read > CxImage::kMaxFileBytes)
            return std::nullopt;
        if (result.length + read > capacity) {
            // With full chunks of 65536 bytes the capacity goes 65536, 131072, 262144, so the
            // fourth chunk fits without a new SetSize. The limit checked just above keeps the cut
            // to kMaxFileBytes from falling below what this write needs.
            capacity = std::min(std::max(capacity * 2, result.length + read), CxImage::kMaxFileBytes);
            if (FAILED(result.stream->SetSize({.QuadPart = capacity})))
                return std::nullopt;
        }
        ULONG written = 0;
        if (FAILED(result.stream->Write(chunk.data(), static_cast<ULONG>(read), &written)) || written != read)
            return std::nullopt;
        result.length += read;
    }
    // Doubling leaves unused bytes at the end, which a decoder would take for content, and the
    // writes leave the position behind the last byte. Hence the trim to the true length and the
    // return to the start.
    if (FAILED(result.stream->SetSize({.QuadPart = result.length})) ||
        FAILED(result.stream->Seek({}, STREAM_SEEK_SET, nullptr)))
        return std::nullopt;
    return result;
}

struct DecodedPixels {
    DWORD width = 0;
    DWORD height = 0;
    std::vector<RGBQUAD> pixels;
    bool alpha = false;
};

// The bitmap is declared after the session, so it is disposed of before GDI+ shuts down, on every
// way out. The stream must stay alive during the call, since GDI+ may read from it as late as the
// lock.
std::optional<DecodedPixels> DecodeWithGdiPlus(IStream* stream)
{
    const GdiPlusSession session;
    Gdiplus::GpBitmap* created = nullptr;
    if (!session || Gdip::GdipCreateBitmapFromStream(stream, &created) != Gdiplus::Ok)
        return std::nullopt;
    const UniqueGpBitmap bitmap(created);

    UINT width = 0;
    UINT height = 0;
    Gdiplus::PixelFormat format = 0;
    // The size is checked again on what GDI+ itself reports, because the buffer and the INT casts
    // below depend on these numbers and not on the headers read earlier.
    if (Gdip::GdipGetImageWidth(bitmap.get(), &width) != Gdiplus::Ok ||
        Gdip::GdipGetImageHeight(bitmap.get(), &height) != Gdiplus::Ok ||
        Gdip::GdipGetImagePixelFormat(bitmap.get(), &format) != Gdiplus::Ok ||
        !CxImageDetail::FitsInMemory(width, height))
        return std::nullopt;

    DecodedPixels decoded;
    decoded.width = width;
    decoded.height = height;
    // Taken from the bitmap's own format: the lock below asks for ARGB in any case, so the pixels
    // alone would not tell whether the source had an alpha channel.
    decoded.alpha = (format & PixelFormatAlpha) != 0;
    // Allocated before the lock, so that a std::bad_alloc cannot leave the bits locked; nothing
    // between lock and unlock throws.
    decoded.pixels.resize(size_t{width} * height);

    const Gdiplus::GpRect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    Gdiplus::BitmapData locked{};
    // GDI+ converts to 32 bits here, whatever the source format. In memory that is blue, green,
    // red, alpha, the order of RGBQUAD, so whole rows can be copied and the alpha lands in
    // rgbReserved.
    if (Gdip::GdipBitmapLockBits(bitmap.get(), &all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &locked) !=
        Gdiplus::Ok)
        return std::nullopt;
    const auto* row = static_cast<const BYTE*>(locked.Scan0);
    // The source advances by Stride, which need not equal the row's width in bytes, while the
    // target is packed without gaps.
    for (UINT y = 0; y < height; ++y, row += locked.Stride)
        std::memcpy(&decoded.pixels[size_t{y} * width], row, size_t{width} * sizeof(RGBQUAD));
    Gdip::GdipBitmapUnlockBits(bitmap.get(), &locked);
    return decoded;
}

// Works only while a GdiPlusSession is alive. Nothing is returned when no encoder has exactly this
// MIME type.
std::optional<CLSID> FindEncoder(std::wstring_view mimeType)
{
    UINT count = 0;
    UINT bytes = 0;
    if (Gdip::GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0)
        return std::nullopt;
    // The size in bytes exceeds count records, because the strings they point to lie in the same
    // block. The storage therefore has to live through the comparison; the CLSID is returned by
    // value.
    std::vector<BYTE> storage(bytes);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(storage.data());
    if (Gdip::GdipGetImageEncoders(count, bytes, codecs) != Gdiplus::Ok)
        return std::nullopt;
    for (UINT i = 0; i < count; ++i) {
        if (codecs[i].MimeType && mimeType == codecs[i].MimeType)
            return codecs[i].Clsid;
    }
    return std::nullopt;
}

// Rounds three bytes per pixel up to a multiple of four: a width of 5 gives 15 + 3 = 18, cut down
// to 16.
DWORD Stride24(DWORD width)
{
    return (width * 3 + 3) & ~DWORD{3};
}

// Rows of blue, green and red, each padded to four bytes, top-down or bottom-up.
std::vector<BYTE> Rows24(DWORD width, DWORD height, const std::vector<RGBQUAD>& pixels, bool bottomUp)
{
    const DWORD stride = Stride24(width);
    std::vector<BYTE> rows(size_t{stride} * height);
    for (DWORD y = 0; y < height; ++y) {
        // Bottom-up, source row 0 of a picture three rows high goes to row 2. The padding is never
        // written and stays at the zeros the vector began with.
        BYTE* out = &rows[size_t{bottomUp ? height - 1 - y : y} * stride];
        for (DWORD x = 0; x < width; ++x) {
            const RGBQUAD& pixel = pixels[size_t{y} * width + x];
            *out++ = pixel.rgbBlue;
            *out++ = pixel.rgbGreen;
            *out++ = pixel.rgbRed;
        }
    }
    return rows;
}

// Copied bytewise because the offset need not suit T's alignment: the info header goes to offset
// 14. The vector must already be long enough.
template <class T>
void Put(std::vector<BYTE>& bytes, size_t offset, const T& value)
{
    std::memcpy(&bytes[offset], &value, sizeof(value));
}

// Writes 24 bits per pixel without alpha. The positive biHeight declares the rows bottom-up, which
// is why Rows24 is asked for that order. A picture of 2 by 2 has rows of 8 bytes, so the file
// takes 54 + 16 = 70 bytes.
std::vector<BYTE> EncodeBmp(DWORD width, DWORD height, const std::vector<RGBQUAD>& pixels)
{
    const std::vector<BYTE> rows = Rows24(width, height, pixels, true);
    const DWORD headers = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    std::vector<BYTE> bytes(headers + rows.size());

    BITMAPFILEHEADER file{};
    file.bfType = 'B' | 'M' << 8;
    file.bfSize = static_cast<DWORD>(bytes.size());
    file.bfOffBits = headers;
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = static_cast<LONG>(width);
    info.biHeight = static_cast<LONG>(height);
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    info.biSizeImage = static_cast<DWORD>(rows.size());
    Put(bytes, 0, file);
    Put(bytes, sizeof(file), info);
    std::copy(rows.begin(), rows.end(), bytes.begin() + headers);
    return bytes;
}

// The order of the locals matters. The bitmap made from rows uses that memory in place, so rows
// must outlive it, and the session must outlive the bitmap. Alpha is dropped, as in EncodeBmp.
std::optional<std::vector<BYTE>> EncodeJpg(DWORD width, DWORD height, const std::vector<RGBQUAD>& pixels)
{
    std::vector<BYTE> rows = Rows24(width, height, pixels, false);
    const GdiPlusSession session;
    if (!session)
        return std::nullopt;
    const std::optional<CLSID> encoder = FindEncoder(L"image/jpeg");
    Gdiplus::GpBitmap* created = nullptr;
    if (!encoder || Gdip::GdipCreateBitmapFromScan0(static_cast<INT>(width), static_cast<INT>(height),
                                                    static_cast<INT>(Stride24(width)), PixelFormat24bppRGB, rows.data(),
                                                    &created) != Gdiplus::Ok)
        return std::nullopt;
    const UniqueGpBitmap bitmap(created);

    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return std::nullopt;
    ULONG quality = kJpgQuality;
    Gdiplus::EncoderParameters parameters{};
    parameters.Count = 1;
    parameters.Parameter[0].Guid = kEncoderQuality;
    parameters.Parameter[0].NumberOfValues = 1;
    parameters.Parameter[0].Type = Gdiplus::EncoderParameterValueTypeLong;
    parameters.Parameter[0].Value = &quality;
    if (Gdip::GdipSaveImageToStream(bitmap.get(), stream.Get(), &*encoder, &parameters) != Gdiplus::Ok)
        return std::nullopt;

    // The stream's own size is asked for, since its memory block may be larger than what the
    // encoder wrote. STATFLAG_NONAME spares a name string that would have to be freed.
    STATSTG status{};
    if (FAILED(stream->Stat(&status, STATFLAG_NONAME)) || status.cbSize.QuadPart == 0 ||
        status.cbSize.QuadPart > CxImage::kMaxFileBytes)
        return std::nullopt;
    const StreamBytes saved(stream.Get(), static_cast<size_t>(status.cbSize.QuadPart));
    if (!saved.Get().data())
        return std::nullopt;
    // Copied out because the bytes belong to the stream, which frees them on its release.
    return std::vector<BYTE>(saved.Get().begin(), saved.Get().end());
}

} // namespace

// Reads from the file's current position to its end. The members are filled only after every check
// and the decoding have succeeded, so a false return never leaves a half-read picture.
bool CxImage::Decode(CxFile* file, int format)
{
    Destroy();
    if (!file)
        return false;
    try {
        const std::optional<ReadResult> read = ReadRest(*file);
        if (!read)
            return false;
        // The inner scope unlocks the memory before GDI+ reads the same stream. The layout can
        // outlive the lock, as it holds values and no pointers into the bytes.
        std::optional<CxImageDetail::PictureLayout> layout;
        {
            const StreamBytes bytes(read->stream.Get(), read->length);
            layout = CxImageDetail::InspectPicture(bytes.Get());
        }
        // A caller that names a format gets only that one: asking for Jpg with GIF content fails.
        // The frame's size is checked apart from the picture's, since either alone could be too
        // large.
        if (!layout || (format != CxImageFormat::Unknown && format != layout->format) ||
            !CxImageDetail::FitsInMemory(layout->width, layout->height) ||
            !CxImageDetail::FitsInMemory(layout->frameWidth, layout->frameHeight))
            return false;

        std::optional<DecodedPixels> decoded = DecodeWithGdiPlus(read->stream.Get());
        if (!decoded)
            return false;
        if (layout->format == CxImageFormat::Gif) {
            // A GIF's transparency is its palette entry: transparent pixels keep that entry's colour, so that
            // whoever draws with a colour key finds them.
            for (RGBQUAD& pixel : decoded->pixels) {
                if (layout->transIndex >= 0 && pixel.rgbReserved == 0) {
                    pixel = layout->transColor;
                    pixel.rgbReserved = 0;
                }
            }
            // Clearing the flag sends the GIF through the next loop, which makes every pixel
            // opaque. From then on a transparent pixel is told only by its colour: with a red
            // transparent entry it ends as solid red.
            decoded->alpha = false;
        }
        if (!decoded->alpha) {
            for (RGBQUAD& pixel : decoded->pixels)
                pixel.rgbReserved = kOpaque;
        }
        Assign(decoded->width, decoded->height, std::move(decoded->pixels), decoded->alpha);
        m_transIndex = layout->transIndex;
        m_transColor = layout->transColor;
        return true;
    } catch (const std::bad_alloc&) {
        Destroy();
        return false;
    }
}

// Only Bmp and Jpg can be written; Gif and Unknown return false before the file is touched.
bool CxImage::Encode(CxFile* file, int format) const
{
    if (!file || !IsValid())
        return false;
    try {
        std::vector<BYTE> bytes;
        if (format == CxImageFormat::Bmp) {
            bytes = EncodeBmp(m_width, m_height, m_pixels);
        } else if (format == CxImageFormat::Jpg) {
            std::optional<std::vector<BYTE>> encoded = EncodeJpg(m_width, m_height, m_pixels);
            if (!encoded)
                return false;
            bytes = std::move(*encoded);
        } else {
            return false;
        }
        // A short write counts as a failure, but the bytes already written stay in the file.
        return file->Write(bytes.data(), 1, bytes.size()) == bytes.size();
    } catch (const std::bad_alloc&) {
        return false;
    }
}
