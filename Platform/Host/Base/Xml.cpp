// XML files through MSXML. A document type is refused before the parser sees the text, and the parser is told to
// refuse one too, so that no entity can expand without bound or name another file.
#include "Sdk/Xml.h"

#include "Com/Unique.h"
#include "Sdk/Files.h"

#include <msxml2.h>

#include <algorithm>
#include <vector>

// MinGW's header gives the interface no identifier of its own for __uuidof.
__CRT_UUID_DECL(IXMLDOMDocument2, 0x2933BF95, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60)

namespace {

// Deeper documents are refused rather than converted on a stack that could run out.
constexpr int kMaxDepth = 256;

// Spells the text out as bytes, each character width bytes wide, and searches the content for that
// run. The search moves byte by byte, so a byte order mark in front does not matter, and empty
// content matches nothing.
template <size_t N>
bool Contains(std::span<const BYTE> content, const char (&text)[N], int width, bool bigEndian)
{
    std::vector<BYTE> pattern;
    // The array's last element is the terminating zero, which is not part of the text sought.
    for (size_t i = 0; i + 1 < N; ++i) {
        // One byte of each character carries the value and the rest are zero. "<!" at width 2
        // becomes 3C 00 21 00 in little-endian order and 00 3C 00 21 in big-endian order.
        for (int b = 0; b < width; ++b)
            pattern.push_back((bigEndian ? b == width - 1 : b == 0) ? static_cast<BYTE>(text[i]) : 0);
    }
    return std::search(content.begin(), content.end(), pattern.begin(), pattern.end()) != content.end();
}

// In one byte to a character, or in UTF-16 of either order.
bool HasDocumentType(std::span<const BYTE> content)
{
    return Contains(content, "<!DOCTYPE", 1, false) || Contains(content, "<!DOCTYPE", 2, false) ||
           Contains(content, "<!DOCTYPE", 2, true);
}

// Gives a document only when every option took hold. One refused option yields null, so that Load
// never parses with half of the settings.
ComPtr<IXMLDOMDocument2> NewDocument()
{
    CLSID documentClass{};
    ComPtr<IXMLDOMDocument2> document;
    if (FAILED(CLSIDFromProgID(L"Msxml2.DOMDocument.6.0", &documentClass)) ||
        FAILED(CoCreateInstance(documentClass, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&document))))
        return nullptr;
    Com::Variant yes;
    yes.vt = VT_BOOL;
    yes.boolVal = VARIANT_TRUE;
    const Com::Variant xpath(L"XPath");
    // With async off, load returns only after parsing, which Load counts on when it asks for the
    // document type and the root right afterwards.
    if (FAILED(document->put_async(VARIANT_FALSE)) || FAILED(document->put_validateOnParse(VARIANT_FALSE)) ||
        FAILED(document->put_resolveExternals(VARIANT_FALSE)) ||
        FAILED(document->setProperty(CYKBSTR(L"ProhibitDTD"), yes)) ||
        FAILED(document->setProperty(CYKBSTR(L"SelectionLanguage"), xpath)))
        return nullptr;
    return document;
}

// The parser gets raw bytes rather than a string, so that it works out the encoding itself from
// the byte order mark or the XML declaration.
bool Load(IXMLDOMDocument2* document, std::span<const BYTE> content)
{
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(content.size()));
    if (!bytes)
        return false;
    // The variant takes the array before the access below can fail; no return path here destroys
    // the array by hand.
    Com::Variant source;
    source.vt = VT_ARRAY | VT_UI1;
    source.parray = bytes;
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(bytes, &data)))
        return false;
    std::ranges::copy(content, static_cast<BYTE*>(data));
    SafeArrayUnaccessData(bytes);

    VARIANT_BOOL loaded = VARIANT_FALSE;
    ComPtr<IXMLDOMDocumentType> documentType;
    ComPtr<IXMLDOMElement> root;
    // A badly formed text makes load return S_FALSE, which passes SUCCEEDED, so the flag has to be
    // tested as well. A missing document type or root likewise shows as a null pointer, not as a
    // failure.
    return SUCCEEDED(document->load(source, &loaded)) && loaded == VARIANT_TRUE &&
           SUCCEEDED(document->get_doctype(&documentType)) && !documentType &&
           SUCCEEDED(document->get_documentElement(&root)) && root;
}

CYKStringW NameOf(IXMLDOMNode* node)
{
    CYKBSTR name;
    return SUCCEEDED(node->get_nodeName(name.Put())) ? name.Text() : CYKStringW();
}

// Attributes become strings under their names and child elements become arrays of bags, one level
// of recursion for each level of nesting. An element with x="1" and two empty children b gives x =
// "1" and b = an array of two empty bags. The element's own name and its text are not kept.
ComPtr<IYKData> ToBag(IXMLDOMNode* element, int depth)
{
    // The root has depth 0, so depth 256 is still converted and 257 is not. The null travels up
    // through each caller, which refuses the whole document instead of cutting it short.
    if (depth > kMaxDepth)
        return nullptr;
    ComPtr<IYKData> bag = Util::Data::CreateYKData();

    ComPtr<IXMLDOMNamedNodeMap> attributes;
    long count = 0;
    if (SUCCEEDED(element->get_attributes(&attributes)) && attributes && SUCCEEDED(attributes->get_length(&count))) {
        for (long i = 0; i < count; ++i) {
            ComPtr<IXMLDOMNode> attribute;
            CYKBSTR value;
            if (SUCCEEDED(attributes->get_item(i, &attribute)) && attribute &&
                SUCCEEDED(attribute->get_text(value.Put())))
                bag->Set(NameOf(attribute.Get()).c_str(), value.Text());
        }
    }

    ComPtr<IXMLDOMNodeList> children;
    if (FAILED(element->get_childNodes(&children)) || !children || FAILED(children->get_length(&count)))
        return bag;
    // Text, comments and processing instructions are passed over here; only elements become bags.
    for (long i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> child;
        DOMNodeType type = NODE_INVALID;
        if (FAILED(children->get_item(i, &child)) || !child || FAILED(child->get_nodeType(&type)) ||
            type != NODE_ELEMENT)
            continue;
        const ComPtr<IYKData> childBag = ToBag(child.Get(), depth + 1);
        if (!childBag)
            return nullptr;
        // Elements of one name gather in one array; it takes the place of an attribute of that name.
        const CYKStringW name = NameOf(child.Get());
        ComPtr<IYKArray> array = Bag::GetArray(bag, name.c_str());
        if (!array) {
            array = Util::Data::CreateYKArray();
            bag->Set(name.c_str(), array);
        }
        array->Add(childBag);
    }
    return bag;
}

} // namespace

namespace Util::FS {

// Null stands for every failure alike: an unreadable file, a document type, a parser that cannot
// be set up, bad XML or an exception.
ComPtr<IXMLDOMDocument> LoadXmlByName(const CYKStringW& path)
try {
    const auto content = ReadWholeFile(path);
    if (!content || HasDocumentType(*content))
        return nullptr;
    const ComPtr<IXMLDOMDocument2> document = NewDocument();
    if (!document || !Load(document.Get(), *content))
        return nullptr;
    return document;
} catch (...) {
    return nullptr;
}

} // namespace Util::FS

namespace Util::Convert {

// Null also when the nesting is too deep. The root's bag is the result itself, so its name does
// not appear in it.
ComPtr<IYKData> ConvertXMLToYKData(const CYKStringW& path)
try {
    const ComPtr<IXMLDOMDocument> document = Util::FS::LoadXmlByName(path);
    ComPtr<IXMLDOMElement> root;
    if (!document || FAILED(document->get_documentElement(&root)) || !root)
        return nullptr;
    return ToBag(root.Get(), 0);
} catch (...) {
    return nullptr;
}

} // namespace Util::Convert
