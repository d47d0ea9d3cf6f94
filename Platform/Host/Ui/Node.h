// The host's element: its place in the tree, its properties and layout, its listeners and the routing of messages.
// Every kind of element is a Node under a COM face (ElementOf). A plug-in class may wrap one as its outer object; the
// node then hands out the outer object wherever a caller sees the element. User-interface thread.
#pragma once

#include "Com/Unique.h"
#include "Sdk/Controls.h"
#include "Sdk/Layout.h"

#include <memory>

namespace Host {

class Node;
class Frame;

// The host's colours.
namespace Colors {
constexpr DWORD Text = 0xFF1F2933;
constexpr DWORD QuietText = 0xFF66727F;
constexpr DWORD Accent = 0xFF0A7CCA;
constexpr DWORD LightAccent = 0xFFE3F1FB;
constexpr DWORD Lines = 0xFFD5DAE1;
constexpr DWORD Panels = 0xFFF4F6F8;
constexpr DWORD Window = 0xFFFFFFFF;
} // namespace Colors

struct Bitmap32;

// A frame's back buffer while it is painted: 32-bit premultiplied pixels, rows from the top, with a device context.
struct PaintContext {
    HDC dc = nullptr;
    BYTE* bits = nullptr;
    int width = 0;
    int height = 0;

    // Plain pixels, for drawing that GDI+ does not need to do.
    void Fill(const RECT& rect, const RECT& clip, DWORD argb);
    void Frame(const RECT& rect, const RECT& clip, DWORD argb, int width);
    // Anti-aliased text in the rectangle, cut to the clip, with its colour's alpha.
    void Text(const RECT& rect, const RECT& clip, const std::wstring& text, HFONT font, DWORD argb, UINT format);
    // Scaled to the rectangle.
    void Image(const Bitmap32& picture, const RECT& rect, const RECT& clip);
};

struct TextLook {
    DWORD color = Colors::Text;
    int fontSize = 12;
    bool bold = false;
    bool underline = false;
    bool wrap = false;
    // DT_LEFT, DT_CENTER or DT_RIGHT.
    UINT align = DT_LEFT;
};

// A font that can show the text: Chinese in a face that has its glyphs.
HFONT FontFor(const TextLook& look, std::wstring_view text);
SIZE MeasureText(const TextLook& look, const std::wstring& text, LONG width);

struct Look {
    std::optional<DWORD> background;
    std::optional<DWORD> hoverBackground;
    std::optional<DWORD> border;
    std::optional<DWORD> hoverBorder;
    int borderWidth = 1;
    RECT padding{};
};

// A picture decoded into premultiplied 0xAARRGGBB pixels, rows from the top, independent of its file.
struct Bitmap32 {
    int width = 0;
    int height = 0;
    std::vector<DWORD> pixels;
};
using Picture = std::shared_ptr<const Bitmap32>;
// Null for a file that is missing or no picture.
Picture LoadPicture(const std::wstring& path);

// What a layout attribute did to an element.
enum class AttributeResult { Done, Unknown, BadValue };

// Parsing the values of layout attributes.
namespace Values {
std::optional<bool> Flag(const std::wstring& text);
std::optional<int> Number(const std::wstring& text);
// "#RRGGBB"; "none" gives an empty colour.
std::optional<std::optional<DWORD>> Color(const std::wstring& text);
std::optional<RECT> Edges(const std::wstring& text);
std::optional<std::pair<LONG, LONG>> Pair(const std::wstring& text, bool allowAuto);
} // namespace Values

} // namespace Host

// What a paint message's canvas is.
struct GFCanvas {
    HDC dc;
};

// How the host finds its own node behind any element.
struct IGFHostNode : IUnknown {
    STDMETHOD_(Host::Node*, GetNode)() = 0;
};
COM_INTERFACE(IGFHostNode, IUnknown, "{3C1F4B7E-92A5-4D6B-8E0F-7A2D5C9B1E43}");

namespace Host {

class Node {
public:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

    // The node of an element, whether it is the host's or wraps one; null for anything else.
    static Node* Of(IGFElement* element);

    // The node's own IGFElement, and what callers see: the outer object when one wraps it.
    virtual IGFElement* Self() = 0;
    IGFElement* Outer() { return m_outer ? m_outer : Self(); }
    virtual Frame* AsFrame() { return nullptr; }
    virtual const wchar_t* Tag() const { return L"Element"; }

    // The element interface.
    HRESULT Create(IGFElement* parent);
    HRESULT Destroy();
    HRESULT Detach();
    ComPtr<IGFElement> GetParent();
    std::vector<ComPtr<IGFElement>> GetChildren();
    ComPtr<IGFElement> FindChild(LPCWSTR name);
    ComPtr<IGFFrame> GetFrame();
    HWND GetWindowHandle();
    const GFProperties& Properties() const { return m_props; }
    HRESULT SetProperties(const GFProperties& properties);
    HRESULT ApplyStyle(LPCWSTR style);
    RECT GetBoundsIn(GFSpace space);
    HRESULT SetBounds(const RECT& bounds);
    HRESULT Invalidate();
    HRESULT Focus();
    HRESULT AddDestroyListener(IGFElementDestroyListener* listener);
    HRESULT RemoveDestroyListener(IGFElementDestroyListener* listener);
    HRESULT AddEventListener(UINT event, IGFEventListener* listener);
    HRESULT RemoveEventListener(IGFEventListener* listener);
    HRESULT RaiseEvent(UINT event, IYKData* data);
    HRESULT AddMessageListener(IGFMessageListener* listener);
    HRESULT RemoveMessageListener(IGFMessageListener* listener);
    HRESULT SetOuter(IGFElement* outer);
    HRESULT MeasureDesiredSize(LONG width, LONG height, SIZE* size);

    // The kind's own handling, which the element's handler falls back on.
    virtual HRESULT KindMessage(IGFElement* source, GFMessage& message);
    virtual HRESULT KindEvent(IGFElement* source, GFMessage& message);
    virtual void KindUninit() {}

    // Tree.
    bool IsCreated() const { return m_created; }
    Node* ParentNode() const { return m_parent; }
    std::vector<ComPtr<Node>> ChildNodes() const;
    // The nearest frame, this one included.
    Frame* FrameNode();
    bool IsAncestorOf(Node* node);
    // Whether it and its ancestors up to its frame are not hidden.
    bool IsVisibleInTree();
    // Walks up while the elements pass their input on.
    Node* InputOwner();

    // Layout.
    const Look& GetLook() const { return m_look; }
    void SetLook(const Look& look);
    // In the frame's window, or in the root's space.
    RECT WindowBounds();
    // The room of the children, in the element's own coordinates.
    virtual RECT ChildArea();
    // Lays the whole tree out again and repaints it.
    void Relayout();

    // Layout attributes.
    virtual AttributeResult SetAttribute(const std::wstring& name, const std::wstring& value);
    bool hovered = false;
    bool pressed = false;

    // Painting and input, for the frame.
    void PaintTree(PaintContext& context, const RECT& clip);
    Node* HitTest(POINT windowPoint);
    // The texts that show in it, for automation.
    virtual std::vector<std::wstring> ShownTexts() { return {}; }
    // Scroll views move their content.
    virtual POINT ChildOffset() const { return {}; }
    virtual bool ClipsChildren() const { return false; }

    // Where an automated click lands by default, in the element's own coordinates.
    virtual POINT DefaultSpot();

    // Placement from the parent's side.
    void Arrange(const RECT& area);
    SIZE DesiredSize(LONG width, LONG height);

    // Sends a notice to the element only, or input from it up through its ancestors. True when swallowed.
    bool Notify(GFMessage& message);
    bool RouteInput(GFMessage& message);

protected:
    Node() = default;
    virtual ~Node();
    // For the last release: the children go, and the host forgets the element.
    void ReleaseChildren();

    // The kind's content: its automatic size without padding, and its drawing in the content rectangle.
    virtual SIZE MeasureContent(LONG width, LONG height);
    virtual void DrawContent(PaintContext& context, const RECT& content, const RECT& clip);
    virtual void ArrangeChildren();
    virtual void DrawLook(PaintContext& context, const RECT& bounds, const RECT& clip);

    // Hooks of Create and Destroy for frames and kinds.
    virtual HRESULT OnCreate(Node* parent);
    virtual void OnClosing() {}
    virtual void OnDestroyed() {}
    virtual void OnPropertiesChanged(const GFProperties& old);

    // Applying attributes of a style or element, as a layout does.
    HRESULT ApplyAttributes(const std::vector<std::pair<std::wstring, std::wstring>>& attributes);

    GFProperties m_props;
    Look m_look;
    RECT m_bounds{};
    bool m_created = false;

private:
    friend class Frame;
    friend struct StackRule;
    friend class Stack;
    friend class Scroll;

    struct Child {
        ComPtr<IGFElement> outer;
        ComPtr<Node> node;
    };
    template <class T>
    struct Entry {
        ComPtr<T> listener;
        UINT event = 0;
        bool removed = false;
    };
    template <class T>
    using Entries = std::vector<std::shared_ptr<Entry<T>>>;

    bool Deliver(Node* node, IGFElement* source, GFMessage& message);
    void RemoveChild(Node* child);
    void CollectNotices(std::vector<std::pair<ComPtr<Node>, UINT>>& notices, bool ancestorMoved);
    Node* Root();

    IGFElement* m_outer = nullptr;
    Node* m_parent = nullptr;
    std::vector<Child> m_children;
    bool m_destroying = false;
    RECT m_lastWindowBounds{};
    RECT m_lastBounds{};

    Entries<IGFEventListener> m_eventListeners;
    Entries<IGFMessageListener> m_messageListeners;
    Entries<IGFElementDestroyListener> m_destroyListeners;
};

// The COM face of a node. Main is IGFElement or an interface that extends it; More are further interfaces.
template <class Main, class Base = Node, class... More>
class ElementOf : public Com::Object<Main, IGFEventSource, IGFMessageSource, IGFElementHandler, IGFSizeQuery,
                                     IGFInnerElement, IGFHostNode, More...>,
                  public Base {
public:
    using Face = ::Com::Object<Main, IGFEventSource, IGFMessageSource, IGFElementHandler, IGFSizeQuery, IGFInnerElement,
                               IGFHostNode, More...>;

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return Face::QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return Face::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return Face::Release(); }

    ~ElementOf() override { this->ReleaseChildren(); }

    IGFElement* Self() override { return static_cast<Main*>(this); }

    // IGFElement
    STDMETHODIMP Create(IGFElement* parent) override { return Node::Create(parent); }
    STDMETHODIMP Destroy() override { return Node::Destroy(); }
    STDMETHODIMP Uninit() override
    {
        this->KindUninit();
        return S_OK;
    }
    STDMETHODIMP Detach() override { return Node::Detach(); }
    STDMETHODIMP_(ComPtr<IGFElement>) GetParent() override { return Node::GetParent(); }
    STDMETHODIMP_(std::vector<ComPtr<IGFElement>>) GetChildren() override { return Node::GetChildren(); }
    STDMETHODIMP_(ComPtr<IGFElement>) FindChild(LPCWSTR name) override { return Node::FindChild(name); }
    STDMETHODIMP_(ComPtr<IGFFrame>) GetFrame() override { return Node::GetFrame(); }
    STDMETHODIMP_(HWND) GetWindowHandle() override { return Node::GetWindowHandle(); }
    STDMETHODIMP_(GFProperties) GetProperties() override { return this->m_props; }
    STDMETHODIMP SetProperties(const GFProperties& properties) override
    try {
        return Base::SetProperties(properties);
    }
    COM_CATCH_RETURN()
    STDMETHODIMP ApplyStyle(LPCWSTR style) override
    try {
        return Node::ApplyStyle(style);
    }
    COM_CATCH_RETURN()
    STDMETHODIMP_(RECT) GetBoundsIn(GFSpace space) override { return Node::GetBoundsIn(space); }
    STDMETHODIMP SetBounds(const RECT& bounds) override { return Node::SetBounds(bounds); }
    STDMETHODIMP Invalidate() override { return Node::Invalidate(); }
    STDMETHODIMP Focus() override { return Node::Focus(); }
    STDMETHODIMP AddDestroyListener(IGFElementDestroyListener* listener) override
    try {
        return Node::AddDestroyListener(listener);
    }
    COM_CATCH_RETURN()
    STDMETHODIMP RemoveDestroyListener(IGFElementDestroyListener* listener) override
    {
        return Node::RemoveDestroyListener(listener);
    }
    STDMETHODIMP_(IGFElement*) GetInner() override { return Self(); }

    // IGFEventSource
    STDMETHODIMP AddEventListener(UINT event, IGFEventListener* listener) override
    try {
        return Node::AddEventListener(event, listener);
    }
    COM_CATCH_RETURN()
    STDMETHODIMP RemoveEventListener(IGFEventListener* listener) override
    {
        return Node::RemoveEventListener(listener);
    }
    STDMETHODIMP RaiseEvent(UINT event, IYKData* data) override { return Node::RaiseEvent(event, data); }

    // IGFMessageSource
    STDMETHODIMP AddMessageListener(IGFMessageListener* listener) override
    try {
        return Node::AddMessageListener(listener);
    }
    COM_CATCH_RETURN()
    STDMETHODIMP RemoveMessageListener(IGFMessageListener* listener) override
    {
        return Node::RemoveMessageListener(listener);
    }

    // IGFElementHandler: the kind's own handling.
    STDMETHODIMP OnMessage(IGFElement* source, GFMessage& message) override
    {
        return this->KindMessage(source, message);
    }
    STDMETHODIMP OnEvent(IGFElement* source, GFMessage& message) override { return this->KindEvent(source, message); }

    // IGFSizeQuery
    STDMETHODIMP MeasureDesiredSize(LONG width, LONG height, SIZE* size) override
    {
        return Node::MeasureDesiredSize(width, height, size);
    }

    // IGFInnerElement
    STDMETHODIMP SetOuter(IGFElement* outer) override { return Node::SetOuter(outer); }

    // IGFHostNode
    STDMETHODIMP_(Node*) GetNode() override { return this; }

protected:
    IUnknown* FindInterface(REFIID iid) override
    {
        return IsGFElementAlias(iid) ? static_cast<Main*>(this) : Face::FindInterface(iid);
    }
};

// Makes a host element of a kind, with one reference.
template <class Kind>
ComPtr<IUnknown> MakeElement()
{
    ComPtr<Kind> kind = ::Com::Make<Kind>();
    return ::Com::Query<IUnknown>(kind->Self());
}

} // namespace Host
