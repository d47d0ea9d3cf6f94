// The host's strings, its string bundle and formatter, and conversions between texts and numbers.
#pragma once

#include "Sdk/Api.h"

#include <cstdarg>
#include <map>
#include <span>
#include <string>

using CYKStringW = std::wstring;
using CYKStringA = std::string;

// Owns a BSTR, which is null until something is put into it.
class CYKBSTR {
public:
    CYKBSTR() = default;
    explicit CYKBSTR(std::wstring_view text) : m_text(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())))
    {
        if (!m_text)
            throw std::bad_alloc();
    }
    CYKBSTR(CYKBSTR&& other) noexcept : m_text(other.Detach()) {}
    CYKBSTR& operator=(CYKBSTR&& other) noexcept
    {
        std::swap(m_text, other.m_text);
        return *this;
    }
    ~CYKBSTR() { SysFreeString(m_text); }

    operator BSTR() const { return m_text; }
    CYKStringW Text() const { return m_text ? CYKStringW(m_text, SysStringLen(m_text)) : CYKStringW(); }
    bool IsEmpty() const { return SysStringLen(m_text) == 0; }

    // For an out parameter: frees the string held so far.
    BSTR* Put()
    {
        SysFreeString(Detach());
        return &m_text;
    }
    BSTR Detach() { return std::exchange(m_text, nullptr); }

private:
    BSTR m_text = nullptr;
};

inline CYKBSTR MakeYKBSTR(std::wstring_view text)
{
    return CYKBSTR(text);
}

// The text behind a pointer or BSTR that may be null.
inline CYKStringW TextOf(LPCWSTR text)
{
    return text ? text : L"";
}

// Stores a new BSTR in an out parameter.
inline HRESULT HandOutText(std::wstring_view text, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// What a value is passed as to a printf-style function: string objects go as their text.
template <class T>
auto PrintfArgument(const T& value)
{
    if constexpr (std::is_same_v<T, CYKStringW>) {
        return value.c_str();
    } else if constexpr (std::is_convertible_v<const T&, LPCWSTR>) {
        const LPCWSTR text = value;
        return text ? text : L"";
    } else {
        static_assert(std::is_arithmetic_v<T> || std::is_enum_v<T>, "only numbers and wide texts can be formatted");
        return value;
    }
}

YKHOST_API CYKStringW FormatV(LPCWSTR format, va_list arguments);
YKHOST_API CYKStringW FormatArguments(LPCWSTR format, ...);

// printf into a string; %s is a wide text.
template <class... Args>
CYKStringW Format(LPCWSTR format, const Args&... args)
{
    return FormatArguments(format, PrintfArgument(args)...);
}

YKHOST_API bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
YKHOST_API CYKStringW ToLower(CYKStringW text);

// Fills the $NAME$ places of a template. A place without a property stays as it is.
class YKHOST_API CFmtString {
public:
    CFmtString& PropertyStr(LPCWSTR name, const CYKStringW& value);
    CFmtString& PropertyDWord(LPCWSTR name, DWORD value, LPCWSTR format = L"%lu");

    // The values are URL-encoded when the template is an http or https address.
    CYKStringW DoFormat(const CYKStringW& pattern) const;

private:
    std::map<CYKStringW, CYKStringW> m_properties;
};

namespace YKStringBundle {

// The text of "owner:id", empty for an unknown key. It belongs to the bundle.
YKHOST_API LPCWSTR LoadStringW(const CYKStringW& key);

} // namespace YKStringBundle

namespace YKI18N {

YKHOST_API DWORD GetLCID();

} // namespace YKI18N

namespace Util::Convert {

YKHOST_API CYKStringW Utf8ToUnicode(std::string_view text);
YKHOST_API CYKStringA UnicodeToUtf8(std::wstring_view text);

// The decimal number at the start of the text, 0 when there is none. What does not fit wraps around.
YKHOST_API DWORD StringToDWord(const CYKStringW& text);
YKHOST_API int StringToInt(const CYKStringW& text);

// Escapes the five markup characters; replaces entities and character references.
YKHOST_API CYKStringW StringToXml(std::wstring_view text);
YKHOST_API CYKStringW XmlToString(std::wstring_view text);

} // namespace Util::Convert

namespace Util::Encode {

// Upper-case hexadecimal.
YKHOST_API CYKStringW Encode16(std::span<const BYTE> bytes);
YKHOST_API CYKStringW EncodeUrl(std::wstring_view text);

} // namespace Util::Encode
