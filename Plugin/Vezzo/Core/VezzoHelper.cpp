#include "Core/VezzoHelper.h"

#include "Core/Log.h"

namespace VezzoHelper {

namespace {

// The element of one letter, or nothing when the letter or its argument does not fit.
std::optional<CYKStringW> Element(wchar_t type, const FlashArgument& argument)
{
    const LONGLONG* number = std::get_if<LONGLONG>(&argument);
    switch (type) {
    case L'b':
        if (number)
            return *number != 0 ? L"<true/>" : L"<false/>";
        break;
    case L'd':
        if (number)
            return L"<number>" + std::to_wstring(static_cast<int>(*number)) + L"</number>";
        break;
    case L'u':
        if (number)
            return L"<number>" + std::to_wstring(static_cast<DWORD>(*number)) + L"</number>";
        break;
    case L'f':
        if (const double* real = std::get_if<double>(&argument))
            return L"<number>" + std::to_wstring(*real) + L"</number>";
        if (number)
            return L"<number>" + std::to_wstring(static_cast<double>(*number)) + L"</number>";
        break;
    case L's':
        if (const CYKStringW* text = std::get_if<CYKStringW>(&argument))
            return L"<string>" + *text + L"</string>";
        break;
    }
    return std::nullopt;
}

} // namespace

CYKStringW GenerateCallFunctionCmdV(const CYKStringW& function, LPCWSTR types, std::span<const FlashArgument> arguments)
{
    CYKStringW elements;
    size_t next = 0;
    for (LPCWSTR type = types ? types : L""; *type; ++type) {
        if (*type == L'%')
            continue;
        const std::optional<CYKStringW> element =
            Element(*type, next < arguments.size() ? arguments[next] : FlashArgument());
        if (!element) {
            VEZZO_LOG_ASSERT(L"%s", L"GenerateXmlFmtCmd函数格式化参数出现非法参数！！！");
            return {};
        }
        ++next;
        elements += *element;
    }
    return L"<invoke name=\"" + function + L"\" returntype=\"xml\"><arguments>" + elements + L"</arguments></invoke>";
}

} // namespace VezzoHelper
