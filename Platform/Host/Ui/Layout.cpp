#include "Host/Ui/LayoutReader.h"

#include "Host/Base/Journal.h"
#include "Host/Ui/Controls.h"
#include "Sdk/Xml.h"

namespace Host::Layouts {

namespace {

// What stops a layout; the text names the file, the element and what is wrong.
struct Failure {
    std::wstring text;
};

std::wstring NameOf(IXMLDOMNode* node)
{
    CYKBSTR name;
    node->get_nodeName(name.Put());
    return name.Text();
}

std::vector<ComPtr<IXMLDOMNode>> ElementChildren(IXMLDOMNode* node)
{
    std::vector<ComPtr<IXMLDOMNode>> children;
    ComPtr<IXMLDOMNodeList> list;
    long count = 0;
    if (FAILED(node->get_childNodes(&list)) || !list || FAILED(list->get_length(&count)))
        return children;
    for (long i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> child;
        DOMNodeType type = NODE_INVALID;
        if (SUCCEEDED(list->get_item(i, &child)) && child && SUCCEEDED(child->get_nodeType(&type)) &&
            type == NODE_ELEMENT)
            children.push_back(child);
    }
    return children;
}

Attributes AttributesOf(IXMLDOMNode* node)
{
    Attributes attributes;
    ComPtr<IXMLDOMNamedNodeMap> map;
    long count = 0;
    if (FAILED(node->get_attributes(&map)) || !map || FAILED(map->get_length(&count)))
        return attributes;
    for (long i = 0; i < count; ++i) {
        ComPtr<IXMLDOMNode> attribute;
        if (FAILED(map->get_item(i, &attribute)) || !attribute)
            continue;
        CYKBSTR text;
        attribute->get_text(text.Put());
        attributes.emplace_back(NameOf(attribute.Get()), text.Text());
    }
    return attributes;
}

std::optional<std::wstring> Find(const Attributes& attributes, std::wstring_view name)
{
    for (const auto& [key, value] : attributes) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// The host's own styles, for the places in its windows that plug-ins fill.
const std::map<std::wstring, Attributes>& HostStyles()
{
    static const std::map<std::wstring, Attributes> styles{
        {L"ChatFrame_SideBarCtrl", {{L"background", L"#F4F6F8"}}},
        {L"ChatFrame_SideBarSingle", {{L"background", L"#FFFFFF"}, {L"border", L"#D5DAE1"}}},
    };
    return styles;
}

ComPtr<IGFElement> MakeKind(const std::wstring& tag)
{
    static const std::map<std::wstring, std::function<ComPtr<IGFElement>()>> kinds{
        {L"Element", [] { return ComPtr<IGFElement>(Com::Make<PlainElement>()); }},
        {L"Stack", [] { return ComPtr<IGFElement>(Com::Make<Stack>()); }},
        {L"Scroll", [] { return ComPtr<IGFElement>(Com::Make<Scroll>()); }},
        {L"Text", [] { return ComPtr<IGFElement>(Com::Make<Text>()); }},
        {L"LinkText", [] { return ComPtr<IGFElement>(Com::Make<LinkText>()); }},
        {L"Edit", [] { return ComPtr<IGFElement>(Com::Make<Edit>()); }},
        {L"Image", [] { return ComPtr<IGFElement>(Com::Make<Image>()); }},
        {L"PictureItem", [] { return ComPtr<IGFElement>(Com::Make<PictureItem>()); }},
        {L"Button", [] { return ComPtr<IGFElement>(Com::Make<Button>()); }},
        {L"Browser", [] { return ComPtr<IGFElement>(Com::Make<Browser>()); }},
        {L"Flags", [] { return ComPtr<IGFElement>(Com::Make<Flags>()); }},
        {L"Frame", [] { return ComPtr<IGFElement>(Com::Make<PlainFrame>()); }},
        {L"Popup", [] { return ComPtr<IGFElement>(Com::Make<PopupFrame>()); }},
        {L"Menu", [] { return ComPtr<IGFElement>(Com::Make<Menu>()); }},
        {L"MenuItem", [] { return ComPtr<IGFElement>(Com::Make<MenuItem>()); }},
        {L"Separator", [] { return ComPtr<IGFElement>(Com::Make<Separator>()); }},
    };
    const auto kind = kinds.find(tag);
    return kind == kinds.end() ? nullptr : kind->second();
}

struct Pending {
    ComPtr<IGFElement> element;
    std::vector<Pending> children;
};

class Reader {
public:
    Reader(std::wstring layout, std::wstring pluginName) : m_layout(std::move(layout)), m_plugin(std::move(pluginName))
    {}

    // The file's root, and the child of the reference's name.
    ComPtr<IXMLDOMNode> Open()
    {
        const size_t bar = m_layout.rfind(L'|');
        if (bar == std::wstring::npos)
            throw Failure{L"no element is named in the reference"};
        m_file = m_layout.substr(0, bar);
        const std::wstring name = m_layout.substr(bar + 1);
        const auto document = Util::FS::LoadXmlByName(m_file);
        ComPtr<IXMLDOMElement> root;
        if (!document || FAILED(document->get_documentElement(&root)) || !root)
            throw Failure{L"the file is missing or malformed"};
        m_root = root;
        ComPtr<IXMLDOMNode> found;
        for (const auto& child : ElementChildren(root.Get())) {
            const Attributes attributes = AttributesOf(child.Get());
            if (NameOf(child.Get()) == L"Style") {
                if (const auto styleName = Find(attributes, L"name"))
                    m_styles[*styleName] = attributes;
            } else if (!found && Find(attributes, L"name") == name) {
                found = child;
            }
        }
        if (!found)
            throw Failure{L"the file has no element named \"" + name + L"\""};
        return found;
    }

    const Attributes* Style(const std::wstring& name) const
    {
        const auto style = m_styles.find(name);
        return style == m_styles.end() ? nullptr : &style->second;
    }

    Pending Read(IXMLDOMNode* xml, IGFElement* existing, const std::wstring& within)
    {
        const std::wstring tag = NameOf(xml);
        const bool inMenu = within == L"Menu";
        if ((tag == L"MenuItem" || tag == L"Separator") != inMenu)
            throw Failure{L"<" + tag + L"> does not belong in <" + within + L">"};
        Pending pending{existing ? ComPtr<IGFElement>(existing) : MakeKind(tag)};
        Node* node = Node::Of(pending.element.Get());
        if (!pending.element || !node)
            throw Failure{L"unknown tag <" + tag + L">"};
        if (existing && tag != node->Tag())
            throw Failure{L"<" + tag + L"> cannot fill an element of the kind " + node->Tag()};

        const Attributes attributes = AttributesOf(xml);
        if (const auto style = Find(attributes, L"style")) {
            const Attributes* found = Style(*style);
            if (!found)
                throw Failure{L"unknown style \"" + *style + L"\" of <" + tag + L">"};
            for (const auto& [name, value] : *found) {
                if (name != L"name")
                    Apply(*node, tag, name, value);
            }
        }
        for (const auto& [name, value] : attributes) {
            if (name != L"style")
                Apply(*node, tag, name, value);
        }
        for (const auto& child : ElementChildren(xml))
            pending.children.push_back(Read(child.Get(), nullptr, tag));
        return pending;
    }

    const std::wstring& File() const { return m_file; }

private:
    void Apply(Node& node, const std::wstring& tag, const std::wstring& name, const std::wstring& value)
    {
        switch (node.SetAttribute(name, Resolve(value))) {
        case AttributeResult::Done:
            return;
        case AttributeResult::Unknown:
            throw Failure{L"unknown attribute \"" + name + L"\" of <" + tag + L">"};
        case AttributeResult::BadValue:
            throw Failure{L"bad value \"" + value + L"\" of the attribute \"" + name + L"\" of <" + tag + L">"};
        }
    }

    // "@ID" is a text of the plug-in's strings, "@owner:ID" one of another owner's.
    std::wstring Resolve(const std::wstring& value) const
    {
        if (value.size() < 2 || value[0] != L'@')
            return value;
        const std::wstring key =
            value.find(L':') == std::wstring::npos ? m_plugin + L":" + value.substr(1) : value.substr(1);
        const LPCWSTR text = YKStringBundle::LoadStringW(key);
        if (!text || !*text)
            Journal::Log(L"layout " + m_layout + L": no text for \"" + value + L"\"");
        return TextOf(text);
    }

    std::wstring m_layout;
    std::wstring m_plugin;
    std::wstring m_file;
    ComPtr<IXMLDOMNode> m_root;
    std::map<std::wstring, Attributes> m_styles;
};

HRESULT CreateTree(const Pending& pending, IGFElement* parent)
{
    for (const Pending& child : pending.children) {
        RETURN_IF_FAILED(child.element->Create(parent));
        RETURN_IF_FAILED(CreateTree(child, child.element.Get()));
    }
    return S_OK;
}

} // namespace

bool FindStyle(const std::wstring& style, Attributes& attributes)
{
    if (style.find(L'|') == std::wstring::npos) {
        const auto& styles = HostStyles();
        const auto found = styles.find(style);
        if (found == styles.end())
            return false;
        attributes = found->second;
        return true;
    }
    try {
        const size_t bar = style.rfind(L'|');
        Reader reader(style.substr(0, bar) + L"|", L"");
        try {
            reader.Open();
        } catch (const Failure&) {
            // The reference names a style, not an element: only the styles that the file has are of use.
        }
        const Attributes* found = reader.Style(style.substr(bar + 1));
        if (!found)
            return false;
        attributes.clear();
        for (const auto& attribute : *found) {
            if (attribute.first != L"name")
                attributes.push_back(attribute);
        }
        return true;
    } catch (...) {
        return false;
    }
}

HRESULT Build(const std::wstring& layout, IGFElement* existing, IGFElement* parent, const std::wstring& pluginName,
              ComPtr<IGFElement>* built)
try {
    Reader reader(layout, pluginName);
    Pending pending;
    try {
        const auto xml = reader.Open();
        pending = reader.Read(xml.Get(), existing, L"Layouts");
    } catch (const Failure& failure) {
        Journal::Log(L"layout " + layout + L" fails: " + failure.text);
        return E_INVALIDARG;
    }
    // The element class's own Create calls this, so the host's element is created underneath it.
    IGFElement* root = existing ? existing->GetInner() : pending.element.Get();
    const ComPtr<IGFElement> outer = existing ? ComPtr<IGFElement>(existing) : pending.element;
    if (const HRESULT created = root->Create(parent); FAILED(created)) {
        Journal::Log(L"layout " + layout + L" fails: its element cannot be created there");
        return created;
    }
    if (const HRESULT created = CreateTree(pending, outer.Get()); FAILED(created)) {
        Journal::Log(L"layout " + layout + L" fails: a child cannot be created");
        outer->Destroy();
        return created;
    }
    if (built)
        *built = outer;
    return S_OK;
}
COM_CATCH_RETURN()

} // namespace Host::Layouts

namespace Util::GF {

HRESULT RawCreateGFElementByXtml(const CYKStringW& layout, IGFElement** element, IGFElement* parent,
                                 const CYKStringW& pluginName)
{
    if (!element)
        return E_POINTER;
    ComPtr<IGFElement> built;
    RETURN_IF_FAILED(Host::Layouts::Build(layout, nullptr, parent, pluginName, &built));
    *element = built.Detach();
    return S_OK;
}

HRESULT RawInitGFElementByXtml(const CYKStringW& layout, IGFElement* element, IGFElement* parent,
                               const CYKStringW& pluginName)
{
    if (!element || !element->GetInner())
        return E_POINTER;
    return Host::Layouts::Build(layout, element, parent, pluginName, nullptr);
}

} // namespace Util::GF
