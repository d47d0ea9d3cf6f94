// Reading the calls that movies make: the ExternalInterface request XML, and the picture bytes that travel in its text.
//
//     <invoke name="notify" returntype="xml"><arguments><number>2004</number></arguments></invoke>
//
// Arguments are <string>text</string>, <number>n</number>, <true/> and <false/>, in order.
#pragma once

#include "Sdk/Strings.h"

#include <tinyxml.h>

#include <memory>
#include <optional>
#include <vector>

namespace MovieCall {

// The request parsed as UTF-8 text. False, with the document's error, when it is no XML; false, and nothing read,
// when its elements nest deeper than a movie's calls ever do.
bool Parse(TiXmlDocument& document, const CYKStringW& request);

// The request of a call's event: its first argument's text. Empty when there is none.
CYKStringW RequestOf(const DISPPARAMS* params);

// The element's text as a wide string; empty when it has none.
CYKStringW TextOf(const TiXmlElement* element);
// The element's text as a decimal number; 0 when it is none.
int NumberOf(const TiXmlElement* element);

// The child elements of "arguments", in order.
std::vector<const TiXmlElement*> Arguments(const TiXmlElement* arguments);

// The raw text between the first "<string>" and the "</string>" after it, unread as XML. Nothing without both.
std::optional<CYKStringW> RawString(const CYKStringW& request);

// A picture's bytes: each character gives the low eight bits of its code plus 0x40.
std::vector<BYTE> DecodePayload(const CYKStringW& payload);

// Whether a file name stays inside the folder that it is put under: it is not absolute, names no drive or folder key,
// and has no ".." among its parts, with either slash as the separator.
bool StaysInFolder(const CYKStringW& name);

// Tells a plain object, after a call out, whether it still exists: the callee may have deleted it.
class LifeToken {
public:
    std::weak_ptr<void> Watch() const { return m_token; }

private:
    std::shared_ptr<void> m_token = std::make_shared<int>();
};

} // namespace MovieCall
