#include "Host/Services/Urls.h"

#include "Host/Base/Journal.h"
#include "Host/Services/Client.h"
#include "Sdk/Contacts.h"

namespace Host {

namespace {

constexpr wchar_t kMask[] = L"********";
constexpr wchar_t kSignatureParameter[] = L"key";
constexpr wchar_t kReportParameter[] = L"adtag";
constexpr DWORD kMaxPort = 65535;

bool IsAsciiAlphanumeric(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

// http or https, a host name or address with an optional port, and then only printable characters without blanks.
bool IsWebAddress(std::wstring_view url)
{
    size_t start = 0;
    for (const std::wstring_view scheme : {L"http://", L"https://"}) {
        if (url.size() > scheme.size() && EqualsNoCase(url.substr(0, scheme.size()), scheme))
            start = scheme.size();
    }
    if (start == 0)
        return false;
    if (std::ranges::any_of(url, [](wchar_t c) { return c <= L' ' || c == 0x7F; }))
        return false;
    const size_t end = std::min(url.find_first_of(L"/?#", start), url.size());
    std::wstring_view authority = url.substr(start, end - start);
    if (const size_t colon = authority.rfind(L':'); colon != std::wstring_view::npos && !authority.ends_with(L']')) {
        const std::wstring_view port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            !std::ranges::all_of(port, [](wchar_t c) { return c >= L'0' && c <= L'9'; }) ||
            Util::Convert::StringToDWord(CYKStringW(port)) > kMaxPort)
            return false;
        authority = authority.substr(0, colon);
    }
    if (authority.size() > 2 && authority.front() == L'[' && authority.back() == L']')
        return std::ranges::all_of(authority.substr(1, authority.size() - 2),
                                   [](wchar_t c) { return IsAsciiAlphanumeric(c) || c == L':' || c == L'.'; });
    return !authority.empty() && authority.front() != L'.' && authority.front() != L'-' &&
           std::ranges::all_of(authority, [](wchar_t c) { return IsAsciiAlphanumeric(c) || c == L'.' || c == L'-'; });
}

// Replaces every occurrence of the text, compared without regard to case.
void MaskText(std::wstring& url, const std::wstring& text)
{
    if (text.empty())
        return;
    const std::wstring lower = ToLower(text);
    for (size_t at = ToLower(url).find(lower); at != std::wstring::npos; at = ToLower(url).find(lower, at + 1))
        url.replace(at, text.size(), kMask);
}

} // namespace

bool Urls::Open(const OpenedUrl& address)
{
    if (!IsWebAddress(address.url)) {
        Journal::Log(L"An address that is not a web address was not opened: " + WithoutSignature(address.url));
        return false;
    }
    opened.push_back(address);
    Journal::Log(L"Opened " + WithoutSignature(address.url));
    if (onOpen)
        onOpen(address);
    return true;
}

std::wstring Urls::WithoutSignature(std::wstring url)
{
    MaskText(url, Util::Misc::Get32ByteValueAddedSign());
    // The value of the signed parameter, wherever the signature came from.
    const size_t query = url.find(L'?');
    for (size_t at = query; at != std::wstring::npos && at < url.size(); at = url.find(L'&', at + 1)) {
        const size_t name = at + 1;
        const size_t equals = url.find(L'=', name);
        const size_t end = std::min(url.find_first_of(L"&#", name), url.size());
        if (equals == std::wstring::npos || equals > end ||
            !EqualsNoCase(url.substr(name, equals - name), kSignatureParameter))
            continue;
        if (end > equals + 1)
            url.replace(equals + 1, end - equals - 1, kMask);
    }
    return url;
}

} // namespace Host

namespace Util::URL {

void OpenUrlInIM(const CYKStringW& url, UrlModifyLevel level, const CYKStringW& tag)
{
    if (Host::Urls* urls = Host::Urls::Current())
        urls->Open({url, level, tag});
}

CYKStringW AddReport(const CYKStringW& url, const CYKStringW& name)
{
    if (url.empty())
        return url;
    const size_t fragment = std::min(url.find(L'#'), url.size());
    const CYKStringW address = url.substr(0, fragment);
    const wchar_t separator =
        address.find(L'?') == CYKStringW::npos ? L'?' : (address.ends_with(L'?') || address.ends_with(L'&') ? 0 : L'&');
    CYKStringW reported = address;
    if (separator)
        reported += separator;
    return reported + Host::kReportParameter + L"=" + Util::Encode::EncodeUrl(name) + url.substr(fragment);
}

CFmtString GetSignFmt()
{
    CFmtString format;
    format.PropertyDWord(L"UIN", Util::Contact::GetSelfUin());
    format.PropertyStr(L"KEY", Util::Misc::Get32ByteValueAddedSign());
    format.PropertyDWord(L"VER", Version::GetClientVersion());
    format.PropertyDWord(L"LANG", YKI18N::GetLCID());
    return format;
}

} // namespace Util::URL
