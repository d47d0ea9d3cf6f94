// The ExternalInterface form of the calls between a movie and its host:
//
//     <invoke name="notify" returntype="xml"><arguments><number>2004</number></arguments></invoke>
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Sandbox::Player {

struct Argument {
    // The tag: "string", "number", "true", "false", ...
    std::wstring kind;
    std::wstring text;
};

struct Request {
    std::wstring name;
    std::vector<Argument> arguments;

    // Nothing when it is no invoke XML.
    static std::optional<Request> Parse(std::wstring_view xml);

    // A missing argument reads as an empty text, a number that does not convert as 0.
    std::wstring Text(size_t index) const
    {
        if (index < arguments.size())
            return arguments[index].text;
        return {};
    }
    long long Number(size_t index) const;
    bool Flag(size_t index) const { return index < arguments.size() && arguments[index].kind == L"true"; }
};

// Builds a call that the movie sends.
class Call {
public:
    explicit Call(std::wstring_view name);

    Call& String(std::wstring_view text);
    Call& Number(long long number);
    Call& Flag(bool value);

    std::wstring Xml() const { return m_xml + L"</arguments></invoke>"; }

private:
    std::wstring m_xml;
};

} // namespace Sandbox::Player
