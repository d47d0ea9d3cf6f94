// Numbers as the service's datagrams carry them, the most significant byte first. Stateless; any thread.
#pragma once

#include <windows.h>

#include <vector>

namespace Sandbox {

inline void PutWord(std::vector<BYTE>& bytes, WORD value)
{
    bytes.push_back(static_cast<BYTE>(value >> 8));
    bytes.push_back(static_cast<BYTE>(value));
}

inline void PutDWord(std::vector<BYTE>& bytes, DWORD value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<BYTE>(value >> shift));
}

// The four bytes from the offset on, which the caller has checked are there.
inline DWORD GetDWord(const std::vector<BYTE>& bytes, size_t offset)
{
    return static_cast<DWORD>(bytes[offset]) << 24 | static_cast<DWORD>(bytes[offset + 1]) << 16 |
           static_cast<DWORD>(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

} // namespace Sandbox
