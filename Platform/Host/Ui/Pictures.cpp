/*
 * Turns a BMP file into a JPG file entirely through memory: the source is read whole, decoded,
 * encoded into a second buffer, and written out only once the encoding has succeeded. BytesFile
 * plays the file on both sides, since the image library takes and gives its data only through a
 * CxFile. Failures, thrown exceptions included, come back as false, and the caller's path is
 * assigned only after the JPG is on disk.
 */
#include "Sdk/Pictures.h"
#include "Image/CxImage.h"
#include "Sdk/Files.h"

#include <atomic>

namespace Host {

namespace {

// A whole file in memory, for the image library to read or write.
class BytesFile final : public CxFile {
public:
    BytesFile() = default;
    explicit BytesFile(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}

    const std::vector<BYTE>& Bytes() const { return m_bytes; }

    bool Close() override { return true; }
    size_t Read(void* buffer, size_t size, size_t count) override
    {
        // The size is tested first because the count below divides by it. Stopping at the end also
        // keeps the subtraction there from wrapping.
        if (size == 0 || m_position >= m_bytes.size())
            return 0;
        // Whole items only: with 10 bytes left and a size of 4, two items are read, the position
        // moves by 8 and the last 2 bytes stay unread.
        const size_t items = std::min(count, (m_bytes.size() - m_position) / size);
        std::memcpy(buffer, m_bytes.data() + m_position, items * size);
        m_position += items * size;
        return items;
    }
    size_t Write(const void* buffer, size_t size, size_t count) override
    {
        const auto* bytes = static_cast<const BYTE*>(buffer);
        // The buffer grows only when the write passes its end. Writing 4 bytes at position 2 of 10
        // overwrites them in place and keeps the size at 10.
        m_bytes.resize(std::max(m_bytes.size(), m_position + size * count));
        std::copy(bytes, bytes + size * count, m_bytes.begin() + static_cast<ptrdiff_t>(m_position));
        m_position += size * count;
        return count;
    }
    bool Seek(long offset, int origin) override
    {
        const long long base = origin == SEEK_SET   ? 0
                               : origin == SEEK_CUR ? static_cast<long long>(m_position)
                                                    : static_cast<long long>(m_bytes.size());
        const long long target = base + offset;
        // The end itself is a valid target, where the next write appends. A refused seek leaves
        // the position as it was.
        if (target < 0 || target > static_cast<long long>(m_bytes.size()))
            return false;
        m_position = static_cast<size_t>(target);
        return true;
    }
    long Tell() override { return static_cast<long>(m_position); }
    long Size() override { return static_cast<long>(m_bytes.size()); }
    bool Flush() override { return true; }
    bool Eof() override { return m_position >= m_bytes.size(); }
    long Error() override { return 0; }
    long GetC() override
    {
        BYTE c = 0;
        // BYTE is unsigned, so a byte of 0xFF comes back as 255 and cannot be mistaken for the -1
        // of the end.
        return Read(&c, 1, 1) == 1 ? c : -1;
    }

private:
    std::vector<BYTE> m_bytes;
    size_t m_position = 0;
};

// Each conversion gets a name of its own, so that two that are alive at once never share a file.
std::atomic<unsigned> g_conversions{0};

} // namespace

} // namespace Host

namespace Util::Group {

bool ConvertBmpToJpg(const CYKStringW& bmpPath, CYKStringW* jpgPath)
try {
    if (!jpgPath)
        return false;
    auto bytes = Util::FS::ReadWholeFile(bmpPath);
    if (!bytes || bytes->size() > CxImage::kMaxFileBytes)
        return false;
    Host::BytesFile source(std::move(*bytes));
    CxImage picture;
    if (!picture.Decode(&source, CxImageFormat::Bmp))
        return false;
    Host::BytesFile encoded;
    if (!picture.Encode(&encoded, CxImageFormat::Jpg))
        return false;
    // The process id keeps processes apart and the counter keeps calls within one process apart:
    // the first call in process 1234 writes 1234_1.jpg.
    const CYKStringW path = Format(L"UserSysTemp:Converted\\%lu_%u.jpg", GetCurrentProcessId(), ++Host::g_conversions);
    if (!Util::FS::WriteWholeFile(path, encoded.Bytes()))
        return false;
    *jpgPath = path;
    return true;
} catch (...) {
    return false;
}

} // namespace Util::Group
