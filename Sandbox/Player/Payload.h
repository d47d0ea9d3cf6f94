// How a movie hands its host a file's bytes: as the text of a <string>, one character to a byte, where byte b travels
// as a character whose low eight bits are (b - 0x40) mod 256. Those that would come out below 0x40 (controls, "<", "&",
// ">" and the null character among them) travel 0x100 higher, so that the text stays whole inside the request XML; the
// host takes only the low eight bits.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace Sandbox::Player {

inline std::wstring EncodePayload(const std::vector<BYTE>& bytes)
{
    std::wstring text(bytes.size(), L'\0');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto low = static_cast<BYTE>(bytes[i] - 0x40);
        text[i] = static_cast<wchar_t>(low < 0x40 ? low + 0x100 : low);
    }
    return text;
}

} // namespace Sandbox::Player
