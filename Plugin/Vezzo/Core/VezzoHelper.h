// Helpers of the avatar components.
#pragma once

#include "Sdk/Strings.h"

#include <variant>

namespace VezzoHelper {

// One argument of a movie call, as the builder takes it.
using FlashArgument = std::variant<std::monostate, LONGLONG, double, CYKStringW>;

// The request "<invoke name="f" returntype="xml"><arguments>...</arguments></invoke>" for the movie function f, one
// element per letter of the types, each taking the next argument:
//   b  a number: <true/> when it is not 0, else <false/>
//   d  <number> of it as a 32-bit signed number      u  the same, unsigned
//   f  <number> with six decimals                    s  <string> of a text, not escaped
// A "%" is skipped, so that the types may read "%d%s". Any other letter, or an argument missing or of the wrong kind,
// is logged under "Assert" and gives an empty request, which callers take as nothing to send.
CYKStringW GenerateCallFunctionCmdV(const CYKStringW& function, LPCWSTR types,
                                    std::span<const FlashArgument> arguments);

template <class T>
FlashArgument ToFlashArgument(const T& value)
{
    if constexpr (std::is_same_v<T, bool>)
        return static_cast<LONGLONG>(value);
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<double>(value);
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return static_cast<LONGLONG>(value);
    else if constexpr (std::is_convertible_v<const T&, LPCWSTR>)
        return TextOf(static_cast<LPCWSTR>(value));
    else if constexpr (std::is_convertible_v<const T&, CYKStringW>)
        return CYKStringW(value);
    else
        return value.Text();
}

template <class... Args>
CYKStringW GenerateCallFunctionCmd(CYKStringW* out, const CYKStringW& function, LPCWSTR types, const Args&... args)
{
    const FlashArgument arguments[] = {ToFlashArgument(args)..., std::monostate()};
    CYKStringW request = GenerateCallFunctionCmdV(function, types, std::span(arguments, sizeof...(Args)));
    if (out)
        *out = request;
    return request;
}

} // namespace VezzoHelper
