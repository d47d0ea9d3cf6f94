/*
 * Takes apart the request text that a movie sends in an event. A caller gets the text with
 * RequestOf, has Parse build a document from it, and reads the elements with Arguments, TextOf and
 * NumberOf. RawString and DecodePayload need no document and work on plain text. Nothing here
 * keeps state between calls, and the element pointers stay valid only as long as the caller's
 * document.
 */
#include "Flash/MovieCall.h"

namespace MovieCall {

namespace {

// TinyXML reads and frees nested elements by recursion, one level a call: a request nested far deeper than any
// movie's would run the thread out of stack.
constexpr int kMaxNesting = 64;

bool NestsTooDeep(std::string_view text)
{
    int depth = 0;
    // Counts open elements without parsing: in "<a><b/></a>" the depth goes to 1, stays there for
    // the self-closed b, and returns to 0.
    for (size_t at = text.find('<'); at != std::string_view::npos && at + 1 < text.size();
         at = text.find('<', at + 1)) {
        const char next = text[at + 1];
        if (next == '/') {
            --depth;
            continue;
        }
        if (next == '?' || next == '!')
            continue;
        const size_t end = text.find('>', at);
        if (end != std::string_view::npos && text[end - 1] == '/')
            continue;
        if (++depth > kMaxNesting)
            return true;
    }
    return false;
}

} // namespace

bool Parse(TiXmlDocument& document, const CYKStringW& request)
{
    const CYKStringA text = Util::Convert::UnicodeToUtf8(request);
    // The nesting is checked before the parser sees the text, because the recursion happens in the
    // parse itself.
    if (NestsTooDeep(text))
        return false;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    return !document.Error();
}

CYKStringW RequestOf(const DISPPARAMS* params)
{
    if (!params || params->cArgs < 1 || !params->rgvarg)
        return {};
    const VARIANT& argument = params->rgvarg[0];
    if (argument.vt != VT_BSTR || !argument.bstrVal)
        return {};
    // The length comes from the BSTR itself, so the text is not cut at an embedded null.
    return CYKStringW(argument.bstrVal, SysStringLen(argument.bstrVal));
}

CYKStringW TextOf(const TiXmlElement* element)
{
    const char* text = element ? element->GetText() : nullptr;
    return text ? Util::Convert::Utf8ToUnicode(text) : CYKStringW();
}

int NumberOf(const TiXmlElement* element)
{
    return Util::Convert::StringToInt(TextOf(element));
}

std::vector<const TiXmlElement*> Arguments(const TiXmlElement* arguments)
{
    std::vector<const TiXmlElement*> children;
    for (const TiXmlElement* child = arguments ? arguments->FirstChildElement() : nullptr; child;
         child = child->NextSiblingElement())
        children.push_back(child);
    return children;
}

std::optional<CYKStringW> RawString(const CYKStringW& request)
{
    constexpr std::wstring_view kOpen = L"<string>";
    constexpr std::wstring_view kClose = L"</string>";
    const size_t open = request.find(kOpen);
    if (open == CYKStringW::npos)
        return std::nullopt;
    const size_t start = open + kOpen.size();
    // In "<string>ab</string>" start is 8 and close is 10, so two characters come back.
    const size_t close = request.find(kClose, start);
    if (close == CYKStringW::npos)
        return std::nullopt;
    return request.substr(start, close - start);
}

std::vector<BYTE> DecodePayload(const CYKStringW& payload)
{
    std::vector<BYTE> bytes;
    bytes.reserve(payload.size());
    // The sum wraps within a byte: 0x41 gives 0x81, and 0xC1 gives 0x101, which is kept as 0x01.
    for (const wchar_t character : payload)
        bytes.push_back(static_cast<BYTE>((character + 0x40) & 0xFF));
    return bytes;
}

bool StaysInFolder(const CYKStringW& name)
{
    if (name.empty())
        return true;
    if (name.front() == L'\\' || name.front() == L'/' || name.find(L':') != CYKStringW::npos)
        return false;
    size_t start = 0;
    while (start <= name.size()) {
        // "a\..\b" is refused at its second part, while "a..b" passes because that part holds more
        // than dots and spaces.
        const size_t end = name.find_first_of(L"\\/", start);
        const std::wstring_view part =
            std::wstring_view(name).substr(start, (end == CYKStringW::npos ? name.size() : end) - start);
        // Windows drops the dots and spaces that end a part, so "..." and ".. " lead up as ".." does.
        if (part.find(L"..") != std::wstring_view::npos && part.find_first_not_of(L". ") == std::wstring_view::npos)
            return false;
        if (end == CYKStringW::npos)
            break;
        start = end + 1;
    }
    return true;
}

} // namespace MovieCall
