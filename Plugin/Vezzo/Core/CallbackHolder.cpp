#include "Core/CallbackHolder.h"

namespace Holders {

CYKStringW TypeNameFromSignature(const char* signature)
{
    const std::string_view text = signature ? signature : "";
    constexpr std::string_view kWith = "[with T = ";
    const size_t start = text.find(kWith);
    if (start == std::string_view::npos)
        return {};
    // The type ends at the first ";" or "]" outside its own template arguments.
    size_t end = start + kWith.size();
    for (int depth = 0; end < text.size(); ++end) {
        const char c = text[end];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (depth == 0 && (c == ';' || c == ']'))
            break;
    }
    const std::string_view name = text.substr(start + kWith.size(), end - start - kWith.size());
    return CYKStringW(name.begin(), name.end());
}

CYKStringW SinkTraceName(LPCWSTR operation, const void* handlerAddress)
{
    constexpr wchar_t kDigits[] = L"0123456789abcdef";
    auto address = reinterpret_cast<uintptr_t>(handlerAddress);
    CYKStringW hex;
    do {
        hex.insert(hex.begin(), kDigits[address % 16]);
        address /= 16;
    } while (address != 0);
    return CYKStringW(L"*.COMSINK-") + operation + MakeTraceName(L"Addr-0x" + hex);
}

} // namespace Holders
