// A CxFile over bytes in memory for the tests. It answers as the plug-in's adapter over the host's files does:
// Write counts bytes rather than items and Eof never says yes; a read hands out at most `piece` bytes.
#pragma once

#include "Image/CxFile.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

namespace ImageTest {

class MemoryFile final : public CxFile {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::span<const BYTE> bytes) : bytes(bytes.begin(), bytes.end()) {}

    std::vector<BYTE> bytes;
    size_t piece = std::numeric_limits<size_t>::max();
    bool failWrites = false;

    bool Close() override { return true; }

    size_t Read(void* buffer, size_t size, size_t count) override
    {
        const size_t read = std::min({size * count, piece, bytes.size() - m_position});
        std::memcpy(buffer, bytes.data() + m_position, read);
        m_position += read;
        return size && read % size == 0 ? read / size : 0;
    }

    size_t Write(const void* buffer, size_t size, size_t count) override
    {
        if (failWrites)
            return 0;
        const size_t length = size * count;
        bytes.resize(std::max(bytes.size(), m_position + length));
        std::memcpy(bytes.data() + m_position, buffer, length);
        m_position += length;
        return length;
    }

    bool Seek(long offset, int origin) override
    {
        const long long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? m_position : bytes.size();
        if (base + offset < 0)
            return false;
        m_position = std::min(static_cast<size_t>(base + offset), bytes.size());
        return true;
    }

    long Tell() override { return static_cast<long>(m_position); }
    long Size() override { return static_cast<long>(bytes.size()); }
    bool Flush() override { return false; }
    bool Eof() override { return false; }
    long Error() override { return 0; }

    long GetC() override
    {
        BYTE c = 0;
        return Read(&c, 1, 1) == 1 ? c : -1;
    }

private:
    size_t m_position = 0;
};

} // namespace ImageTest
