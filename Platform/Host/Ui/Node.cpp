#include "Host/Ui/Node.h"

#include "Host/Ui/Frame.h"
#include "Host/Ui/LayoutReader.h"
#include "Host/Ui/Ui.h"

namespace Host {

namespace {

bool IsPassedOn(UINT id)
{
    return id == GFMsg::MouseMove || id == GFMsg::LButtonDown || id == GFMsg::LButtonUp || id == GFMsg::RButtonUp ||
           id == GFMsg::SetCursor;
}

LONG Extent(LONG from, LONG to)
{
    return std::max<LONG>(0, to - from);
}

// Where an element of that size starts along one axis of the room, before its position moves it.
LONG AlignedStart(GFAlign align, LONG from, LONG to, LONG size)
{
    switch (align) {
    case GFAlign::Center:
        return from + (to - from - size) / 2;
    case GFAlign::End:
        return to - size;
    default:
        return from;
    }
}

RECT Deflate(RECT rect, const RECT& edges)
{
    rect.left += edges.left;
    rect.top += edges.top;
    rect.right = std::max(rect.left, rect.right - edges.right);
    rect.bottom = std::max(rect.top, rect.bottom - edges.bottom);
    return rect;
}

template <class T, class Entries>
void RemoveAll(Entries& entries, T* listener)
{
    std::erase_if(entries, [listener](const auto& entry) {
        if (!Com::IsSameObject(entry->listener.Get(), listener))
            return false;
        entry->removed = true;
        return true;
    });
}

template <class Entries>
void DropAll(Entries& entries)
{
    for (const auto& entry : entries)
        entry->removed = true;
    entries.clear();
}

} // namespace

Node* Node::Of(IGFElement* element)
{
    if (!element)
        return nullptr;
    const auto node = Com::Query<IGFHostNode>(element->GetInner());
    return node ? node->GetNode() : nullptr;
}

Node::~Node() = default;

void Node::ReleaseChildren()
{
    if (Ui* ui = Ui::Current())
        ui->NodeDestroyed(this);
    // A detached element, or the root of an unseen tree, takes its children with it. They no longer see this one,
    // which is going.
    for (const Child& child : std::exchange(m_children, {})) {
        child.node->m_parent = nullptr;
        child.outer->Destroy();
    }
}

HRESULT Node::Create(IGFElement* parent)
{
    if (m_created)
        return E_FAIL;
    Node* parentNode = nullptr;
    if (parent) {
        parentNode = Of(parent);
        if (!parentNode || !parentNode->m_created)
            return E_INVALIDARG;
    }
    return OnCreate(parentNode);
}

HRESULT Node::OnCreate(Node* parent)
{
    m_created = true;
    if (parent) {
        m_parent = parent;
        parent->m_children.push_back({Outer(), this});
    }
    Relayout();
    return S_OK;
}

HRESULT Node::Destroy()
{
    if (!m_created || m_destroying)
        return S_FALSE;
    const ComPtr<IGFElement> outer = Outer();
    const ComPtr<Node> self = this;
    m_destroying = true;

    RaiseEvent(GFEvent::Closing, nullptr);
    OnClosing();
    for (const Child& child : std::vector<Child>(m_children))
        child.outer->Destroy();
    outer->Uninit();

    const auto destroyListeners = m_destroyListeners;
    for (const auto& entry : destroyListeners) {
        if (!entry->removed)
            entry->listener->OnGFElementDestroy(outer.Get());
    }
    DropAll(m_eventListeners);
    DropAll(m_messageListeners);
    DropAll(m_destroyListeners);
    if (Ui* ui = Ui::Current())
        ui->NodeDestroyed(this);

    OnDestroyed();
    Node* parent = std::exchange(m_parent, nullptr);
    m_created = false;
    m_destroying = false;
    hovered = pressed = false;
    m_lastBounds = m_lastWindowBounds = {};
    if (parent) {
        const ComPtr<Node> keepParent = parent;
        parent->RemoveChild(this);
        parent->Relayout();
    }
    return S_OK;
}

HRESULT Node::Detach()
{
    if (!m_parent || AsFrame())
        return S_FALSE;
    const ComPtr<IGFElement> outer = Outer();
    const ComPtr<Node> parent = std::exchange(m_parent, nullptr);
    parent->RemoveChild(this);
    parent->Relayout();
    Relayout();
    return S_OK;
}

void Node::RemoveChild(Node* child)
{
    if (Frame* frame = FrameNode())
        frame->Forget(child);
    std::erase_if(m_children, [child](const Child& entry) { return entry.node.Get() == child; });
}

ComPtr<IGFElement> Node::GetParent()
{
    return m_parent ? m_parent->Outer() : nullptr;
}

std::vector<ComPtr<IGFElement>> Node::GetChildren()
{
    std::vector<ComPtr<IGFElement>> children;
    for (const Child& child : m_children)
        children.push_back(child.outer);
    return children;
}

std::vector<ComPtr<Node>> Node::ChildNodes() const
{
    std::vector<ComPtr<Node>> children;
    for (const Child& child : m_children)
        children.push_back(child.node);
    return children;
}

ComPtr<IGFElement> Node::FindChild(LPCWSTR name)
{
    if (!name)
        return nullptr;
    for (const Child& child : m_children) {
        if (child.node->m_props.name == name)
            return child.outer;
        if (auto found = child.node->FindChild(name))
            return found;
    }
    return nullptr;
}

Frame* Node::FrameNode()
{
    Node* node = this;
    while (node && !node->AsFrame())
        node = node->m_parent;
    return node ? node->AsFrame() : nullptr;
}

Node* Node::Root()
{
    Node* node = this;
    while (!node->AsFrame() && node->m_parent)
        node = node->m_parent;
    return node;
}

ComPtr<IGFFrame> Node::GetFrame()
{
    Frame* frame = FrameNode();
    return frame && frame->Window() ? Com::Query<IGFFrame>(frame->Outer()) : nullptr;
}

HWND Node::GetWindowHandle()
{
    Frame* frame = FrameNode();
    return frame ? frame->Window() : nullptr;
}

bool Node::IsAncestorOf(Node* node)
{
    for (; node; node = node->AsFrame() ? nullptr : node->m_parent) {
        if (node == this)
            return true;
    }
    return false;
}

bool Node::IsVisibleInTree()
{
    for (Node* node = this; node; node = node->AsFrame() ? nullptr : node->m_parent) {
        if (node->m_props.hidden)
            return false;
    }
    return true;
}

Node* Node::InputOwner()
{
    Node* node = this;
    while (node->m_props.passesInput && node->m_parent && !node->AsFrame())
        node = node->m_parent;
    return node;
}

HRESULT Node::SetProperties(const GFProperties& properties)
{
    const GFProperties old = std::exchange(m_props, properties);
    OnPropertiesChanged(old);
    return S_OK;
}

void Node::OnPropertiesChanged(const GFProperties& old)
{
    if (old.hidden != m_props.hidden) {
        GFMessage message{.id = GFMsg::HiddenChanged, .state = m_props.hidden};
        Notify(message);
    }
    Relayout();
}

void Node::SetLook(const Look& look)
{
    m_look = look;
    Relayout();
}

HRESULT Node::ApplyStyle(LPCWSTR style)
{
    Layouts::Attributes attributes;
    if (!style || !Layouts::FindStyle(style, attributes))
        return E_FAIL;
    return ApplyAttributes(attributes);
}

HRESULT Node::ApplyAttributes(const std::vector<std::pair<std::wstring, std::wstring>>& attributes)
{
    const GFProperties props = m_props;
    const Look look = m_look;
    for (const auto& [name, value] : attributes) {
        if (SetAttribute(name, value) != AttributeResult::Done) {
            m_props = props;
            m_look = look;
            return E_INVALIDARG;
        }
    }
    const GFProperties applied = std::exchange(m_props, props);
    return SetProperties(applied);
}

AttributeResult Node::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    const auto flag = [&](bool& field) {
        const auto parsed = Values::Flag(value);
        if (parsed)
            field = *parsed;
        return parsed ? AttributeResult::Done : AttributeResult::BadValue;
    };
    const auto color = [&](std::optional<DWORD>& field) {
        const auto parsed = Values::Color(value);
        if (parsed)
            field = *parsed;
        return parsed ? AttributeResult::Done : AttributeResult::BadValue;
    };
    const auto pair = [&](auto& field, bool allowAuto) {
        const auto parsed = Values::Pair(value, allowAuto);
        if (parsed)
            field = {parsed->first, parsed->second};
        return parsed ? AttributeResult::Done : AttributeResult::BadValue;
    };
    const auto edges = [&](RECT& field) {
        const auto parsed = Values::Edges(value);
        if (parsed)
            field = *parsed;
        return parsed ? AttributeResult::Done : AttributeResult::BadValue;
    };

    if (name == L"name") {
        m_props.name = value;
        return AttributeResult::Done;
    }
    if (name == L"tip") {
        m_props.toolTip = value;
        return AttributeResult::Done;
    }
    if (name == L"hidden")
        return flag(m_props.hidden);
    if (name == L"enabled")
        return flag(m_props.enabled);
    if (name == L"focusable")
        return flag(m_props.focusable);
    if (name == L"passesInput")
        return flag(m_props.passesInput);
    if (name == L"z") {
        const auto parsed = Values::Number(value);
        if (parsed)
            m_props.zOrder = *parsed;
        return parsed ? AttributeResult::Done : AttributeResult::BadValue;
    }
    if (name == L"cursor") {
        if (value != L"hand" && value != L"arrow")
            return AttributeResult::BadValue;
        m_props.cursor = value == L"hand" ? IDC_HAND : IDC_ARROW;
        return AttributeResult::Done;
    }
    if (name == L"align") {
        static const std::pair<const wchar_t*, GFAlign> horizontal[] = {{L"left", GFAlign::Start},
                                                                        {L"center", GFAlign::Center},
                                                                        {L"right", GFAlign::End},
                                                                        {L"fill", GFAlign::Fill}};
        static const std::pair<const wchar_t*, GFAlign> vertical[] = {{L"top", GFAlign::Start},
                                                                      {L"center", GFAlign::Center},
                                                                      {L"bottom", GFAlign::End},
                                                                      {L"fill", GFAlign::Fill}};
        const auto find = [](const auto& table, std::wstring_view word) -> std::optional<GFAlign> {
            for (const auto& [text, align] : table) {
                if (word == text)
                    return align;
            }
            return std::nullopt;
        };
        const size_t comma = value.find(L',');
        const std::wstring first = value.substr(0, comma);
        const std::wstring second = comma == std::wstring::npos ? first : value.substr(comma + 1);
        auto x = find(horizontal, first);
        auto y = find(vertical, second);
        if (comma == std::wstring::npos && (first == L"center" || first == L"fill"))
            x = y = first == L"center" ? GFAlign::Center : GFAlign::Fill;
        if (!x || !y)
            return AttributeResult::BadValue;
        m_props.alignX = *x;
        m_props.alignY = *y;
        return AttributeResult::Done;
    }
    if (name == L"pos")
        return pair(m_props.position, false);
    if (name == L"size")
        return pair(m_props.size, true);
    if (name == L"minSize")
        return pair(m_props.minSize, false);
    if (name == L"margin")
        return edges(m_props.margins);
    if (name == L"padding")
        return edges(m_look.padding);
    if (name == L"background")
        return color(m_look.background);
    if (name == L"hoverBackground")
        return color(m_look.hoverBackground);
    if (name == L"border")
        return color(m_look.border);
    if (name == L"hoverBorder")
        return color(m_look.hoverBorder);
    if (name == L"borderWidth") {
        const auto parsed = Values::Number(value);
        if (!parsed || *parsed < 0)
            return AttributeResult::BadValue;
        m_look.borderWidth = *parsed;
        return AttributeResult::Done;
    }
    return AttributeResult::Unknown;
}

RECT Node::WindowBounds()
{
    if (AsFrame())
        return {0, 0, m_bounds.right - m_bounds.left, m_bounds.bottom - m_bounds.top};
    if (!m_parent)
        return m_bounds;
    const RECT parent = m_parent->WindowBounds();
    const POINT offset = m_parent->ChildOffset();
    RECT bounds = m_bounds;
    OffsetRect(&bounds, parent.left + offset.x, parent.top + offset.y);
    return bounds;
}

RECT Node::GetBoundsIn(GFSpace space)
{
    if (space == GFSpace::Parent)
        return m_bounds;
    RECT bounds = WindowBounds();
    if (space == GFSpace::Screen) {
        if (Frame* frame = FrameNode()) {
            const RECT frameBounds = frame->m_bounds;
            OffsetRect(&bounds, frameBounds.left, frameBounds.top);
        }
    }
    return bounds;
}

RECT Node::ChildArea()
{
    return Deflate({0, 0, m_bounds.right - m_bounds.left, m_bounds.bottom - m_bounds.top}, m_look.padding);
}

HRESULT Node::SetBounds(const RECT& bounds)
{
    GFProperties props = m_props;
    props.size = {Extent(bounds.left, bounds.right), Extent(bounds.top, bounds.bottom)};
    if (props.alignX == GFAlign::Fill)
        props.alignX = GFAlign::Start;
    if (props.alignY == GFAlign::Fill)
        props.alignY = GFAlign::Start;
    if (Frame* frame = AsFrame()) {
        frame->placed = true;
        props.position = {bounds.left, bounds.top};
    } else if (!m_parent) {
        props.position = {bounds.left, bounds.top};
    } else {
        const RECT area = m_parent->ChildArea();
        const RECT& margins = props.margins;
        props.position.x = bounds.left - AlignedStart(props.alignX, area.left + margins.left,
                                                      area.right - margins.right, props.size.cx);
        props.position.y = bounds.top - AlignedStart(props.alignY, area.top + margins.top, area.bottom - margins.bottom,
                                                     props.size.cy);
    }
    return SetProperties(props);
}

SIZE Node::DesiredSize(LONG width, LONG height)
{
    SIZE size{};
    if (const auto query = Com::Query<IGFSizeQuery>(Outer());
        !query || FAILED(query->MeasureDesiredSize(width, height, &size)))
        MeasureDesiredSize(width, height, &size);
    return {std::max(size.cx, m_props.minSize.cx), std::max(size.cy, m_props.minSize.cy)};
}

HRESULT Node::MeasureDesiredSize(LONG width, LONG height, SIZE* size)
{
    if (!size)
        return E_POINTER;
    const RECT& padding = m_look.padding;
    const LONG across = padding.left + padding.right;
    const LONG down = padding.top + padding.bottom;
    const SIZE content = MeasureContent(width == kGFAuto ? kGFAuto : std::max<LONG>(0, width - across),
                                        height == kGFAuto ? kGFAuto : std::max<LONG>(0, height - down));
    *size = {content.cx + across, content.cy + down};
    return S_OK;
}

SIZE Node::MeasureContent(LONG width, LONG height)
{
    SIZE extent{};
    for (const Child& child : m_children) {
        Node& node = *child.node.Get();
        if (node.m_props.hidden)
            continue;
        const GFProperties& props = node.m_props;
        SIZE size = props.size;
        if (size.cx == kGFAuto || size.cy == kGFAuto) {
            const SIZE desired = node.DesiredSize(width, height);
            size.cx = size.cx == kGFAuto ? desired.cx : size.cx;
            size.cy = size.cy == kGFAuto ? desired.cy : size.cy;
        }
        const LONG x = props.alignX == GFAlign::Start ? props.position.x : 0;
        const LONG y = props.alignY == GFAlign::Start ? props.position.y : 0;
        extent.cx = std::max(extent.cx, props.margins.left + x + size.cx + props.margins.right);
        extent.cy = std::max(extent.cy, props.margins.top + y + size.cy + props.margins.bottom);
    }
    return extent;
}

void Node::Arrange(const RECT& area)
{
    const RECT& margins = m_props.margins;
    const RECT room{area.left + margins.left, area.top + margins.top, area.right - margins.right,
                    area.bottom - margins.bottom};
    const bool fillX = m_props.alignX == GFAlign::Fill;
    const bool fillY = m_props.alignY == GFAlign::Fill;
    SIZE size{fillX ? Extent(room.left, room.right) : m_props.size.cx,
              fillY ? Extent(room.top, room.bottom) : m_props.size.cy};
    if (size.cx == kGFAuto || size.cy == kGFAuto) {
        const SIZE desired = DesiredSize(size.cx == kGFAuto ? Extent(room.left, room.right) : size.cx,
                                         size.cy == kGFAuto ? kGFAuto : size.cy);
        size.cx = size.cx == kGFAuto ? desired.cx : size.cx;
        size.cy = size.cy == kGFAuto ? desired.cy : size.cy;
    }
    const LONG x = AlignedStart(m_props.alignX, room.left, room.right, size.cx) + m_props.position.x;
    const LONG y = AlignedStart(m_props.alignY, room.top, room.bottom, size.cy) + m_props.position.y;
    m_bounds = {x, y, x + size.cx, y + size.cy};
    ArrangeChildren();
}

void Node::ArrangeChildren()
{
    const RECT area = ChildArea();
    for (const Child& child : m_children)
        child.node->Arrange(area);
}

void Node::Relayout()
{
    Node* root = Root();
    if (Frame* frame = root->AsFrame()) {
        frame->LayoutWindow();
    } else {
        // An unseen tree has all the room it wants.
        constexpr LONG kUnbounded = 0x100000;
        root->Arrange({0, 0, kUnbounded, kUnbounded});
    }
    // Notices go out when the whole tree is in place, since their handlers may change it again.
    std::vector<std::pair<ComPtr<Node>, UINT>> notices;
    root->CollectNotices(notices, false);
    for (const auto& [node, id] : notices) {
        if (!node->m_created)
            continue;
        GFMessage message{.id = id};
        node->Notify(message);
    }
    root->Invalidate();
}

void Node::CollectNotices(std::vector<std::pair<ComPtr<Node>, UINT>>& notices, bool ancestorMoved)
{
    bool moved = ancestorMoved;
    if (m_created && !AsFrame()) {
        const RECT window = WindowBounds();
        const bool resized = Extent(m_bounds.left, m_bounds.right) != Extent(m_lastBounds.left, m_lastBounds.right) ||
                             Extent(m_bounds.top, m_bounds.bottom) != Extent(m_lastBounds.top, m_lastBounds.bottom);
        const bool own = m_bounds.left != m_lastBounds.left || m_bounds.top != m_lastBounds.top;
        const bool displaced = window.left != m_lastWindowBounds.left || window.top != m_lastWindowBounds.top;
        if (resized)
            notices.emplace_back(this, GFMsg::Resized);
        if (own)
            notices.emplace_back(this, GFMsg::Moved);
        else if (displaced)
            notices.emplace_back(this, GFMsg::Displaced);
        moved = own || displaced;
        m_lastBounds = m_bounds;
        m_lastWindowBounds = window;
    }
    for (const Child& child : m_children)
        child.node->CollectNotices(notices, moved);
}

HRESULT Node::Invalidate()
{
    Frame* frame = FrameNode();
    if (!frame)
        return S_FALSE;
    frame->InvalidateArea(WindowBounds());
    return S_OK;
}

HRESULT Node::Focus()
{
    Frame* frame = FrameNode();
    if (!frame || !m_created)
        return E_FAIL;
    frame->SetFocusNode(this);
    return S_OK;
}

HRESULT Node::AddDestroyListener(IGFElementDestroyListener* listener)
{
    if (!listener)
        return E_POINTER;
    for (const auto& entry : m_destroyListeners) {
        if (Com::IsSameObject(entry->listener.Get(), listener))
            return S_FALSE;
    }
    m_destroyListeners.push_back(
        std::make_shared<Entry<IGFElementDestroyListener>>(Entry<IGFElementDestroyListener>{listener}));
    return S_OK;
}

HRESULT Node::RemoveDestroyListener(IGFElementDestroyListener* listener)
{
    RemoveAll(m_destroyListeners, listener);
    return S_OK;
}

HRESULT Node::AddEventListener(UINT event, IGFEventListener* listener)
{
    if (!listener)
        return E_POINTER;
    for (const auto& entry : m_eventListeners) {
        if (entry->event == event && Com::IsSameObject(entry->listener.Get(), listener))
            return S_FALSE;
    }
    m_eventListeners.push_back(std::make_shared<Entry<IGFEventListener>>(Entry<IGFEventListener>{listener, event}));
    return S_OK;
}

HRESULT Node::RemoveEventListener(IGFEventListener* listener)
{
    RemoveAll(m_eventListeners, listener);
    return S_OK;
}

HRESULT Node::RaiseEvent(UINT event, IYKData* data)
{
    const ComPtr<IGFElement> outer = Outer();
    const ComPtr<Node> self = this;
    const ComPtr<IYKData> keepData = data;
    const auto listeners = m_eventListeners;
    for (const auto& entry : listeners) {
        if (entry->event == event && !entry->removed)
            entry->listener->OnGFEvent(event, outer.Get(), data);
    }
    return S_OK;
}

HRESULT Node::AddMessageListener(IGFMessageListener* listener)
{
    if (!listener)
        return E_POINTER;
    for (const auto& entry : m_messageListeners) {
        if (Com::IsSameObject(entry->listener.Get(), listener))
            return S_FALSE;
    }
    m_messageListeners.push_back(std::make_shared<Entry<IGFMessageListener>>(Entry<IGFMessageListener>{listener}));
    return S_OK;
}

HRESULT Node::RemoveMessageListener(IGFMessageListener* listener)
{
    RemoveAll(m_messageListeners, listener);
    return S_OK;
}

HRESULT Node::SetOuter(IGFElement* outer)
{
    m_outer = outer;
    return S_OK;
}

HRESULT Node::KindMessage(IGFElement*, GFMessage&)
{
    return S_FALSE;
}

HRESULT Node::KindEvent(IGFElement*, GFMessage&)
{
    return S_FALSE;
}

bool Node::Deliver(Node* node, IGFElement* source, GFMessage& message)
{
    const auto listeners = node->m_messageListeners;
    for (const auto& entry : listeners) {
        if (!entry->removed)
            entry->listener->OnMessage(source, message);
        if (message.handled)
            return true;
    }
    if (!node->m_created)
        return false;
    const auto handler = Com::Query<IGFElementHandler>(node->Outer());
    if (!handler)
        return false;
    if (source == node->Outer() && (handler->OnMessage(source, message) == S_OK || message.handled))
        return true;
    return handler->OnEvent(source, message) == S_OK || message.handled;
}

bool Node::Notify(GFMessage& message)
{
    const ComPtr<IGFElement> outer = Outer();
    const ComPtr<Node> self = this;
    return Deliver(this, outer.Get(), message);
}

bool Node::RouteInput(GFMessage& message)
{
    std::vector<std::pair<ComPtr<Node>, ComPtr<IGFElement>>> chain;
    for (Node* node = this; node; node = node->AsFrame() ? nullptr : node->m_parent)
        chain.emplace_back(node, node->Outer());
    ComPtr<IGFElement> source = Outer();
    const bool passable = IsPassedOn(message.id);
    for (size_t i = 0; i < chain.size(); ++i) {
        Node* node = chain[i].first.Get();
        if (!node->m_created)
            return true;
        if (node->m_props.enabled && Deliver(node, source.Get(), message))
            return true;
        if (passable && node->m_props.passesInput && source == chain[i].second && i + 1 < chain.size())
            source = chain[i + 1].second;
    }
    return false;
}

void Node::DrawLook(PaintContext& context, const RECT& bounds, const RECT& clip)
{
    const auto background = hovered && m_look.hoverBackground ? m_look.hoverBackground : m_look.background;
    if (background)
        context.Fill(bounds, clip, *background);
    const auto border = hovered && m_look.hoverBorder ? m_look.hoverBorder : m_look.border;
    if (border && m_look.borderWidth > 0)
        context.Frame(bounds, clip, *border, m_look.borderWidth);
}

void Node::DrawContent(PaintContext&, const RECT&, const RECT&) {}

void Node::PaintTree(PaintContext& context, const RECT& clip)
{
    if (m_props.hidden || !m_created)
        return;
    const ComPtr<Node> self = this;
    const RECT bounds = WindowBounds();
    RECT area;
    if (!IntersectRect(&area, &clip, &bounds))
        return;
    DrawLook(context, bounds, area);
    DrawContent(context, Deflate(bounds, m_look.padding), area);

    RECT childClip = area;
    if (ClipsChildren()) {
        RECT inner = ChildArea();
        OffsetRect(&inner, bounds.left, bounds.top);
        IntersectRect(&childClip, &area, &inner);
    }
    std::vector<Child> children = m_children;
    std::stable_sort(children.begin(), children.end(),
                     [](const Child& a, const Child& b) { return a.node->m_props.zOrder < b.node->m_props.zOrder; });
    for (const Child& child : children) {
        if (child.node->m_parent == this)
            child.node->PaintTree(context, childClip);
    }

    GdiFlush();
    Com::UniqueGdi<HRGN> region(CreateRectRgnIndirect(&area));
    SelectClipRgn(context.dc, region.get());
    GFCanvas canvas{context.dc};
    GFMessage message{.id = GFMsg::Paint, .canvas = &canvas};
    Notify(message);
    SelectClipRgn(context.dc, nullptr);
    GdiFlush();
}

Node* Node::HitTest(POINT point)
{
    if (m_props.hidden || !m_created)
        return nullptr;
    const RECT bounds = WindowBounds();
    if (!PtInRect(&bounds, point))
        return nullptr;
    if (ClipsChildren()) {
        RECT inner = ChildArea();
        OffsetRect(&inner, bounds.left, bounds.top);
        if (!PtInRect(&inner, point))
            return this;
    }
    std::vector<Child> children = m_children;
    std::stable_sort(children.begin(), children.end(),
                     [](const Child& a, const Child& b) { return a.node->m_props.zOrder < b.node->m_props.zOrder; });
    for (auto child = children.rbegin(); child != children.rend(); ++child) {
        if (Node* hit = child->node->HitTest(point))
            return hit;
    }
    return this;
}

POINT Node::DefaultSpot()
{
    return {Extent(m_bounds.left, m_bounds.right) / 2, Extent(m_bounds.top, m_bounds.bottom) / 2};
}

} // namespace Host
