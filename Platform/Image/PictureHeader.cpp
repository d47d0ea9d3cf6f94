/*
 * Checks the structure of BMP, GIF and JPG bytes without decoding any pixels. InspectPicture picks
 * the inspector by the signature that SniffFormat finds, and each inspector returns either a full
 * PictureLayout or nothing. The GIF and JPG inspectors walk their blocks with a Reader, whose
 * position only moves forward, while the BMP one reads fixed offsets after checking the length.
 * The sizes returned are those the headers claim; holding them against the library's pixel limit
 * is left to the caller.
 */
#include "Image/PictureHeader.h"

#include "Image/CxImageHelper.h"

#include <algorithm>
#include <cstring>

namespace CxImageDetail {
namespace {

// A cursor over the bytes that never reads past them: every read says whether the bytes were there.
class Reader {
public:
    explicit Reader(std::span<const BYTE> bytes) : m_bytes(bytes) {}

    size_t Position() const { return m_position; }
    // Cannot wrap, because the position never passes the end. Has compares against this remainder
    // instead of adding to the position, so a huge count cannot overflow.
    size_t Left() const { return m_bytes.size() - m_position; }
    bool Has(size_t count) const { return count <= Left(); }
    // Here and At do no checking of their own: call Has for the bytes wanted before reading
    // through them.
    const BYTE* Here() const { return m_bytes.data() + m_position; }

    bool Skip(size_t count)
    {
        if (!Has(count))
            return false;
        m_position += count;
        return true;
    }

    bool Byte(BYTE* value)
    {
        if (!Has(1))
            return false;
        *value = m_bytes[m_position++];
        return true;
    }

    // Little-endian.
    bool Word(WORD* value)
    {
        if (!Has(2))
            return false;
        *value = static_cast<WORD>(Here()[0] | Here()[1] << 8);
        m_position += 2;
        return true;
    }

    BYTE At(size_t offset) const { return m_bytes[m_position + offset]; }

private:
    std::span<const BYTE> m_bytes;
    size_t m_position = 0;
};

DWORD LittleEndian32(const BYTE* p)
{
    // The top byte is widened first, since shifting it as an int could reach the sign bit. The
    // bytes 36 00 00 00 give 54.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
}

WORD LittleEndian16(const BYTE* p)
{
    return static_cast<WORD>(p[0] | p[1] << 8);
}

WORD BigEndian16(const BYTE* p)
{
    return static_cast<WORD>(p[0] << 8 | p[1]);
}

std::optional<PictureLayout> InspectBmp(std::span<const BYTE> bytes)
{
    constexpr size_t kFileHeader = 14;
    constexpr DWORD kCoreHeader = 12;
    constexpr DWORD kInfoHeader = 40;
    if (bytes.size() < kFileHeader + kCoreHeader)
        return std::nullopt;
    const BYTE* p = bytes.data();
    const DWORD pixelOffset = LittleEndian32(p + 10);
    const DWORD headerSize = LittleEndian32(p + 14);

    // Wider than the fields, so that negating the smallest LONG height below does not overflow.
    long long width = 0;
    long long height = 0;
    WORD bits = 0;
    DWORD compression = BI_RGB;
    if (headerSize == kCoreHeader) {
        width = LittleEndian16(p + 18);
        height = LittleEndian16(p + 20);
        bits = LittleEndian16(p + 24);
    } else {
        // This also guarantees the 54 bytes that the fields below are read from.
        if (headerSize < kInfoHeader || headerSize > bytes.size() - kFileHeader)
            return std::nullopt;
        width = static_cast<LONG>(LittleEndian32(p + 18));
        // A negative height stores the rows top-down.
        height = static_cast<LONG>(LittleEndian32(p + 22));
        bits = LittleEndian16(p + 28);
        compression = LittleEndian32(p + 30);
    }
    if (height < 0)
        height = -height;
    if (width <= 0 || height <= 0)
        return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return std::nullopt;
    // Pixels may not overlap the headers: with a 40-byte header they start at 54 at the earliest.
    // The second test leaves at least one byte of pixel data and keeps the subtraction below from
    // wrapping.
    if (pixelOffset < kFileHeader + headerSize || pixelOffset >= bytes.size())
        return std::nullopt;

    const size_t pixelBytes = bytes.size() - pixelOffset;
    switch (compression) {
    case BI_RGB:
    case BI_BITFIELDS: {
        // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, giving (120 + 31) / 32
        // * 4 = 16 bytes. Dividing the available bytes by the stride avoids an overflowing
        // product: 10 such rows with 159 bytes left are refused, as 159 / 16 is 9. The stride is
        // never 0, since width and bits are positive here.
        const unsigned long long stride = (static_cast<unsigned long long>(width) * bits + 31) / 32 * 4;
        if (stride > pixelBytes || static_cast<unsigned long long>(height) > pixelBytes / stride)
            return std::nullopt;
        break;
    }
    case BI_RLE8:
    case BI_RLE4:
        // Run-length rows end where their codes say; the decoder stops at the end of the bytes.
        break;
    default:
        return std::nullopt;
    }

    PictureLayout layout;
    layout.format = CxImageFormat::Bmp;
    layout.width = layout.frameWidth = static_cast<DWORD>(width);
    layout.height = layout.frameHeight = static_cast<DWORD>(height);
    return layout;
}

// Data sub-blocks up to and including their empty terminator.
bool SkipGifSubBlocks(Reader& reader)
{
    // Ends on any input, since each round consumes at least the length byte. The bytes 02 AA BB 00
    // are passed in two rounds.
    for (;;) {
        BYTE length = 0;
        if (!reader.Byte(&length))
            return false;
        if (length == 0)
            return true;
        if (!reader.Skip(length))
            return false;
    }
}

size_t GifColorTableBytes(BYTE packed)
{
    // The high bit says that a table is present, the low three bits its size: 0x80 gives 2 entries
    // or 6 bytes, 0xF7 gives 256 entries or 768 bytes.
    return (packed & 0x80) ? size_t{3} << ((packed & 7) + 1) : 0;
}

// Walks the extensions up to the first frame and returns once that frame's data have ended; what
// follows is not looked at. A file that ends, or has another kind of block, before a frame is
// refused.
std::optional<PictureLayout> InspectGif(std::span<const BYTE> bytes)
{
    Reader reader(bytes);
    WORD screenWidth = 0;
    WORD screenHeight = 0;
    BYTE screenPacked = 0;
    if (!reader.Skip(6) || !reader.Word(&screenWidth) || !reader.Word(&screenHeight) || !reader.Byte(&screenPacked) ||
        !reader.Skip(2))
        return std::nullopt;
    // Noted before the skip, which proves that the table's bytes are there. Without a global table
    // this points at the first block, and its byte count of 0 keeps it from being read.
    const BYTE* globalTable = reader.Here();
    const size_t globalTableBytes = GifColorTableBytes(screenPacked);
    if (!reader.Skip(globalTableBytes))
        return std::nullopt;

    long transIndex = -1;
    for (;;) {
        BYTE block = 0;
        if (!reader.Byte(&block))
            return std::nullopt;
        if (block == 0x21) {
            BYTE label = 0;
            if (!reader.Byte(&label))
                return std::nullopt;
            // The graphic control extension: flags, delay and the transparent entry of the next frame.
            constexpr BYTE kGraphicControl = 0xF9;
            // Only peeks, so that SkipGifSubBlocks still starts at the length byte. In 04 01 0A 00
            // 05 00 the flag bit is set and the transparent entry is 5. A later control extension
            // replaces an earlier one.
            if (label == kGraphicControl && reader.Has(5) && reader.At(0) >= 4)
                transIndex = (reader.At(1) & 1) ? reader.At(4) : -1;
            if (!SkipGifSubBlocks(reader))
                return std::nullopt;
            continue;
        }
        if (block != 0x2C)
            return std::nullopt;

        WORD frameWidth = 0;
        WORD frameHeight = 0;
        BYTE framePacked = 0;
        if (!reader.Skip(4) || !reader.Word(&frameWidth) || !reader.Word(&frameHeight) || !reader.Byte(&framePacked))
            return std::nullopt;
        const BYTE* localTable = reader.Here();
        const size_t localTableBytes = GifColorTableBytes(framePacked);
        BYTE codeSize = 0;
        if (!reader.Skip(localTableBytes) || !reader.Byte(&codeSize) || codeSize < 1 || codeSize > 11 ||
            !SkipGifSubBlocks(reader))
            return std::nullopt;
        if (screenWidth == 0 || screenHeight == 0 || frameWidth == 0 || frameHeight == 0)
            return std::nullopt;

        PictureLayout layout;
        layout.format = CxImageFormat::Gif;
        layout.width = screenWidth;
        layout.height = screenHeight;
        layout.frameWidth = frameWidth;
        layout.frameHeight = frameHeight;
        layout.transIndex = transIndex;
        // A frame's own table takes precedence over the global one.
        const BYTE* table = localTableBytes ? localTable : globalTable;
        const size_t tableBytes = localTableBytes ? localTableBytes : globalTableBytes;
        // Entry 5 needs 18 bytes of table. If the table is shorter, transIndex is still reported
        // but transColor stays black. The table stores red, green, blue, hence the reversed order
        // for RGBQUAD.
        if (transIndex >= 0 && static_cast<size_t>(transIndex) * 3 + 3 <= tableBytes) {
            const BYTE* entry = table + transIndex * 3;
            layout.transColor = RGBQUAD{entry[2], entry[1], entry[0], 0};
        }
        return layout;
    }
}

bool IsStartOfFrame(BYTE marker)
{
    // The three values left out lie in the same range but mark Huffman tables, a reserved
    // extension and arithmetic coding conditions.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool IsRestart(BYTE marker)
{
    return marker >= 0xD0 && marker <= 0xD7;
}

// Moves past a scan's entropy-coded data, to the marker that follows it. False when the bytes end first.
bool SkipJpgScan(Reader& reader)
{
    for (;;) {
        const BYTE* next = static_cast<const BYTE*>(std::memchr(reader.Here(), 0xFF, reader.Left()));
        if (!next)
            return false;
        reader.Skip(static_cast<size_t>(next - reader.Here()));
        if (!reader.Has(2))
            return false;
        // A stuffed zero and a restart belong to the data; further 0xFF bytes fill before a marker.
        const BYTE following = reader.At(1);
        if (following != 0x00 && following != 0xFF && !IsRestart(following))
            return true;
        // After two 0xFF bytes only one is passed, since the second may itself begin the marker.
        reader.Skip(following == 0xFF ? 1 : 2);
    }
}

// Steps from marker to marker and succeeds only at the end marker, after a frame header and at
// least one scan. Going on after a scan admits progressive files, which have several.
std::optional<PictureLayout> InspectJpg(std::span<const BYTE> bytes)
{
    Reader reader(bytes);
    if (!reader.Skip(2))
        return std::nullopt;
    std::optional<PictureLayout> layout;
    bool scanned = false;
    for (;;) {
        // Stray bytes before a marker are passed over, as decoders do.
        const void* next = std::memchr(reader.Here(), 0xFF, reader.Left());
        if (!next)
            return std::nullopt;
        reader.Skip(static_cast<size_t>(static_cast<const BYTE*>(next) - reader.Here()));
        // Passes the marker's 0xFF together with any fill bytes, leaving the reader on the
        // marker's code.
        while (reader.Has(1) && reader.At(0) == 0xFF)
            reader.Skip(1);
        BYTE marker = 0;
        if (!reader.Byte(&marker))
            return std::nullopt;
        if (marker == 0x00)
            continue;
        if (marker == 0xD9)
            return scanned ? layout : std::nullopt;
        // These markers stand alone, with no length field to read.
        if (marker == 0x01 || IsRestart(marker))
            continue;

        if (!reader.Has(2))
            return std::nullopt;
        // The length counts its own two bytes, so anything below 2 is invalid. The reader stays on
        // the length field; the offsets 3 and 5 below are counted from there.
        const WORD length = BigEndian16(reader.Here());
        if (length < 2 || !reader.Has(length))
            return std::nullopt;
        if (IsStartOfFrame(marker) && !layout) {
            // Precision, height, width, components.
            if (length < 8)
                return std::nullopt;
            const WORD height = BigEndian16(reader.Here() + 3);
            const WORD width = BigEndian16(reader.Here() + 5);
            // A height of 0 would be given only after the scan, which no decoder here reads.
            if (width == 0 || height == 0)
                return std::nullopt;
            layout.emplace();
            layout->format = CxImageFormat::Jpg;
            layout->width = layout->frameWidth = width;
            layout->height = layout->frameHeight = height;
        }
        // Jumping by the length keeps markers inside a segment, such as those of an embedded
        // thumbnail, from being taken for the picture's own.
        reader.Skip(length);
        if (marker == 0xDA) {
            if (!layout || !SkipJpgScan(reader))
                return std::nullopt;
            scanned = true;
        }
    }
}

} // namespace

int SniffFormat(std::span<const BYTE> head)
{
    // Bytes fewer than the signature do not match, so an empty or very short head ends as Unknown.
    const auto startsWith = [head](std::initializer_list<BYTE> signature) {
        return head.size() >= signature.size() && std::equal(signature.begin(), signature.end(), head.begin());
    };
    if (startsWith({'B', 'M'}))
        return CxImageFormat::Bmp;
    if (startsWith({'G', 'I', 'F', '8', '7', 'a'}) || startsWith({'G', 'I', 'F', '8', '9', 'a'}))
        return CxImageFormat::Gif;
    if (startsWith({0xFF, 0xD8, 0xFF}))
        return CxImageFormat::Jpg;
    return CxImageFormat::Unknown;
}

std::optional<PictureLayout> InspectPicture(std::span<const BYTE> bytes)
{
    switch (SniffFormat(bytes)) {
    case CxImageFormat::Bmp:
        return InspectBmp(bytes);
    case CxImageFormat::Gif:
        return InspectGif(bytes);
    case CxImageFormat::Jpg:
        return InspectJpg(bytes);
    default:
        return std::nullopt;
    }
}

} // namespace CxImageDetail
