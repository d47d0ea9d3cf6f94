#include "Player/Request.h"

#include "Com/Text.h"

#include <tinyxml.h>

#include <cwchar>

namespace Sandbox::Player {

namespace {

std::wstring Escaped(std::wstring_view text)
{
    std::wstring escaped;
    escaped.reserve(text.size());
    for (const wchar_t character : text) {
        switch (character) {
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
        default:
            escaped += character;
        }
    }
    return escaped;
}

} // namespace

std::optional<Request> Request::Parse(std::wstring_view xml)
{
    TiXmlDocument document;
    document.Parse(Com::ToUtf8(xml).c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.RootElement();
    if (document.Error() || !root || root->ValueStr() != "invoke" || !root->Attribute("name"))
        return std::nullopt;

    Request request{Com::FromUtf8(root->Attribute("name")), {}};
    if (const TiXmlElement* arguments = root->FirstChildElement("arguments")) {
        for (const TiXmlElement* argument = arguments->FirstChildElement(); argument;
             argument = argument->NextSiblingElement()) {
            request.arguments.push_back(
                {Com::FromUtf8(argument->ValueStr()), Com::FromUtf8(argument->GetText() ? argument->GetText() : "")});
        }
    }
    return request;
}

long long Request::Number(size_t index) const
{
    const std::wstring text = Text(index);
    wchar_t* end = nullptr;
    const double value = std::wcstod(text.c_str(), &end);
    return end && end != text.c_str() ? static_cast<long long>(value) : 0;
}

Call::Call(std::wstring_view name) : m_xml(L"<invoke name=\"" + Escaped(name) + L"\" returntype=\"xml\"><arguments>") {}

Call& Call::String(std::wstring_view text)
{
    m_xml += L"<string>" + Escaped(text) + L"</string>";
    return *this;
}

Call& Call::Number(long long number)
{
    m_xml += L"<number>" + std::to_wstring(number) + L"</number>";
    return *this;
}

Call& Call::Flag(bool value)
{
    m_xml += value ? L"<true/>" : L"<false/>";
    return *this;
}

} // namespace Sandbox::Player
