// The host's text functions: formatting, templates, the string bundle's lookup, conversions and encodings.
#include "Sdk/Strings.h"
#include "Com/Text.h"
#include "Host/Base/StringBundle.h"

#include <cwchar>
#include <cwctype>
#include <optional>

CYKStringW FormatV(LPCWSTR format, va_list arguments)
{
    if (!format)
        return {};
    // The run-time library's own printf reads %s as a wide text, as our formats mean it.
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = _vscwprintf(format, measuring);
    va_end(measuring);
    if (length <= 0)
        return {};
    CYKStringW text(static_cast<size_t>(length) + 1, L'\0');
    const int written = _vsnwprintf(text.data(), text.size(), format, arguments);
    text.resize(written < 0 ? 0 : static_cast<size_t>(written));
    return text;
}

CYKStringW FormatArguments(LPCWSTR format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    CYKStringW text = FormatV(format, arguments);
    va_end(arguments);
    return text;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    if (a.empty())
        return true;
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

CYKStringW ToLower(CYKStringW text)
{
    if (!text.empty())
        CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

CFmtString& CFmtString::PropertyStr(LPCWSTR name, const CYKStringW& value)
{
    if (name)
        m_properties[name] = value;
    return *this;
}

CFmtString& CFmtString::PropertyDWord(LPCWSTR name, DWORD value, LPCWSTR format)
{
    return PropertyStr(name, Format(format ? format : L"%lu", value));
}

CYKStringW CFmtString::DoFormat(const CYKStringW& pattern) const
{
    const std::wstring_view view(pattern);
    const bool isAddress = EqualsNoCase(view.substr(0, 7), L"http://") || EqualsNoCase(view.substr(0, 8), L"https://");

    CYKStringW result;
    size_t position = 0;
    while (position < view.size()) {
        const size_t open = view.find(L'$', position);
        const size_t close = open == view.npos ? view.npos : view.find(L'$', open + 1);
        if (close == view.npos) {
            result.append(view.substr(position));
            break;
        }
        result.append(view.substr(position, open - position));
        const auto property = m_properties.find(CYKStringW(view.substr(open + 1, close - open - 1)));
        if (property == m_properties.end()) {
            // Not a place: the closing sign may open the next one.
            result.append(view.substr(open, close - open));
            position = close;
            continue;
        }
        result.append(isAddress ? Util::Encode::EncodeUrl(property->second) : property->second);
        position = close + 1;
    }
    return result;
}

namespace YKStringBundle {

LPCWSTR LoadStringW(const CYKStringW& key)
{
    const Host::StringBundle* bundle = Host::StringBundle::Current();
    return bundle ? bundle->Get(key) : L"";
}

} // namespace YKStringBundle

namespace YKI18N {

DWORD GetLCID()
{
    return GetUserDefaultLCID();
}

} // namespace YKI18N

namespace Util::Convert {

CYKStringW Utf8ToUnicode(std::string_view text)
{
    return Com::FromUtf8(text);
}

CYKStringA UnicodeToUtf8(std::wstring_view text)
{
    return Com::ToUtf8(text);
}

// As the C library reads a number: blanks, then a sign, then digits. Unsigned arithmetic wraps around.
DWORD StringToDWord(const CYKStringW& text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    const bool negative = i < text.size() && text[i] == L'-';
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        ++i;
    DWORD value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = value * 10 + static_cast<DWORD>(text[i] - L'0');
    return negative ? 0 - value : value;
}

int StringToInt(const CYKStringW& text)
{
    return static_cast<int>(StringToDWord(text));
}

CYKStringW StringToXml(std::wstring_view text)
{
    CYKStringW escaped;
    escaped.reserve(text.size());
    for (const wchar_t c : text) {
        switch (c) {
        case L'&':
            escaped += L"&amp;";
            break;
        case L'<':
            escaped += L"&lt;";
            break;
        case L'>':
            escaped += L"&gt;";
            break;
        case L'"':
            escaped += L"&quot;";
            break;
        case L'\'':
            escaped += L"&apos;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

namespace {

// The character of "#65" or "#x41"; nothing for a reference that names no character.
std::optional<char32_t> CharacterReference(std::wstring_view name)
{
    if (name.size() < 2 || name[0] != L'#')
        return std::nullopt;
    const bool hex = name[1] == L'x' || name[1] == L'X';
    const std::wstring_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    char32_t value = 0;
    for (const wchar_t digit : digits) {
        const size_t found = std::wstring_view(L"0123456789abcdef").find(static_cast<wchar_t>(std::towlower(digit)));
        if (found >= (hex ? 16u : 10u))
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<char32_t>(found);
    }
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return value;
}

} // namespace

// One pass: what a replacement gives is not read again.
CYKStringW XmlToString(std::wstring_view text)
{
    static constexpr std::pair<std::wstring_view, wchar_t> kEntities[] = {
        {L"amp", L'&'}, {L"lt", L'<'}, {L"gt", L'>'}, {L"quot", L'"'}, {L"apos", L'\''}};

    CYKStringW plain;
    plain.reserve(text.size());
    size_t position = 0;
    while (position < text.size()) {
        const size_t amp = text.find(L'&', position);
        const size_t semicolon = amp == text.npos ? text.npos : text.find(L';', amp + 1);
        if (semicolon == text.npos) {
            plain.append(text.substr(position));
            break;
        }
        plain.append(text.substr(position, amp - position));
        const std::wstring_view name = text.substr(amp + 1, semicolon - amp - 1);
        bool replaced = false;
        for (const auto& [entity, character] : kEntities) {
            if (name == entity) {
                plain += character;
                replaced = true;
            }
        }
        if (const auto code = CharacterReference(name)) {
            if (*code > 0xFFFF) {
                plain += static_cast<wchar_t>(0xD800 + ((*code - 0x10000) >> 10));
                plain += static_cast<wchar_t>(0xDC00 + ((*code - 0x10000) & 0x3FF));
            } else {
                plain += static_cast<wchar_t>(*code);
            }
            replaced = true;
        }
        if (!replaced) {
            // Not a reference: the text stays, and a later ampersand may begin one.
            plain += L'&';
            position = amp + 1;
            continue;
        }
        position = semicolon + 1;
    }
    return plain;
}

} // namespace Util::Convert

namespace Util::Encode {

CYKStringW Encode16(std::span<const BYTE> bytes)
{
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    CYKStringW text;
    text.reserve(bytes.size() * 2);
    for (const BYTE byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

// Percent-encodes the UTF-8 bytes of everything but the unreserved characters of an address.
CYKStringW EncodeUrl(std::wstring_view text)
{
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    CYKStringW encoded;
    for (const char c : Util::Convert::UnicodeToUtf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '_' || byte == '.' || byte == '~') {
            encoded += static_cast<wchar_t>(byte);
        } else {
            encoded += L'%';
            encoded += kDigits[byte >> 4];
            encoded += kDigits[byte & 0x0F];
        }
    }
    return encoded;
}

} // namespace Util::Encode
