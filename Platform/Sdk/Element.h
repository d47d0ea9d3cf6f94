// The host's user-interface elements: a tree of rectangles inside a frame's window.
//
// Life. An element is made by its class (IHostCore::CreateInstance with the interface's identifier, or from a layout),
// set up, and then put into a parent with Create. The parent holds its children, and the host holds every frame, until
// Destroy. An object has exactly one IGFElement pointer, so elements are compared by that pointer.
//
// Messages (GFMessage) tell an element of the mouse, keys, painting and layout. Events (GFEvent) are what an element
// announces to its listeners. They are two sets of numbers. Any callback may destroy any element or listener.
#pragma once

#include "Sdk/Data.h"
#include "Sdk/Graphics.h"

struct IGFElement;
struct IGFFrame;

namespace GFMsg {

// Input. It goes to the element under the cursor, to the one on which the held button went down, or to the one with
// the focus; and from there up through its ancestors, until it is handled or swallowed.
constexpr UINT MouseMove = 101;
// The cursor came into, or left, an element with everything in it. Ancestors hear of it too: look at the source.
constexpr UINT MouseEnter = 102;
constexpr UINT MouseLeave = 103;
constexpr UINT MouseWheel = 104;
constexpr UINT LButtonDown = 105;
constexpr UINT LButtonUp = 106;
// The right button was released.
constexpr UINT RButtonUp = 107;
// Follows LButtonUp when the button went down and up on one element, unless a handler swallowed LButtonUp.
constexpr UINT LButtonClick = 109;
// Follows each MouseMove. Whoever handles it has set the cursor.
constexpr UINT SetCursor = 111;
constexpr UINT KeyDown = 203;
constexpr UINT Char = 204;

// Notices. They stay with their element.

// The element and its children are drawn; what is drawn now lies over them.
constexpr UINT Paint = 901;
// A frame became the active window (state is true), or ceased to be.
constexpr UINT Activate = 913;
// A frame also gets Resized when it is minimised or restored.
constexpr UINT Resized = 1101;
// Within its parent; a frame, on the screen.
constexpr UINT Moved = 1102;
// The element's own hidden flag changed; state is the new value.
constexpr UINT HiddenChanged = 1108;
// An ancestor's move took the element to another place in its window.
constexpr UINT Displaced = 1109;

} // namespace GFMsg

struct GFMessage {
    UINT id = 0;
    // Mouse messages: the cursor in the window's coordinates (those of GetWindowBounds), and on the screen.
    POINT point{};
    POINT screenPoint{};
    // MouseWheel: in units of WHEEL_DELTA / 3, one line; positive is away from the user.
    int lines = 0;
    // KeyDown: the virtual key. Char: the character.
    UINT key = 0;
    // Paint.
    HGFCANVAS canvas = nullptr;
    // Activate and HiddenChanged.
    bool state = false;
    // Set it to keep the message from the ancestors.
    bool handled = false;
};

namespace GFEvent {

// A static text was clicked.
constexpr UINT TextClick = 1;
// A link of a link text was clicked. Both are raised, with {"strLabel": the link's value}.
constexpr UINT LinkClick = 101;
constexpr UINT LabelClick = 704;
// A menu item was chosen. Raised by the item and then by its menu, with {"name": the item's name}.
constexpr UINT MenuCommand = 102;
// The link of a message box was clicked.
constexpr UINT BoxLinkClick = 102;
// The user switched a check button.
constexpr UINT CheckChanged = 290;
// The user changed an edit box's text, or pressed Enter in it.
constexpr UINT TextChanged = 301;
constexpr UINT TextEntered = 302;
// Any element: Destroy has begun. The element and its children are still whole.
constexpr UINT Closing = 4098;
// Buttons and picture items.
constexpr UINT Click = 4099;
constexpr UINT Pressed = 4105;
constexpr UINT Released = 4106;

} // namespace GFEvent

struct IGFEventListener : IDispatch {
    // The data may be null.
    STDMETHOD(OnGFEvent)(UINT event, IGFElement* source, IYKData* data) = 0;
};
COM_INTERFACE(IGFEventListener, IDispatch, "{78B5F698-78D3-46F0-8834-E70176D03440}");

// A source holds its listeners until they are removed or the element is destroyed, and calls them in the order added.
// Adding one again changes nothing.
struct IGFEventSource : IUnknown {
    STDMETHOD(AddEventListener)(UINT event, IGFEventListener* listener) = 0;
    // From all of its events.
    STDMETHOD(RemoveEventListener)(IGFEventListener* listener) = 0;
    STDMETHOD(RaiseEvent)(UINT event, IYKData* data) = 0;
};
COM_INTERFACE(IGFEventSource, IUnknown, "{6CCBBC7B-5C0A-49AA-B199-6733FDCD7DD4}");

// Hears an element's own messages and the input that comes up from its descendants, before the element's handler.
struct IGFMessageListener : IDispatch {
    STDMETHOD(OnMessage)(IGFElement* source, GFMessage& message) = 0;
};
COM_INTERFACE(IGFMessageListener, IDispatch, "{EC31A64F-0B54-4FCA-A0E2-0745503C6078}");

struct IGFMessageSource : IUnknown {
    STDMETHOD(AddMessageListener)(IGFMessageListener* listener) = 0;
    STDMETHOD(RemoveMessageListener)(IGFMessageListener* listener) = 0;
};
COM_INTERFACE(IGFMessageSource, IUnknown, "{85675A56-F6F5-4D26-8334-888FF31DDE43}");

// How an element class sees its messages. An override that answers S_OK swallows the message. The defaults answer
// S_FALSE, which lets it go on: to pass a message on, return the default's result.
struct IGFElementHandler : IUnknown {
    // The element's own messages, before OnEvent.
    STDMETHOD(OnMessage)(IGFElement* source, GFMessage& message) = 0;
    // The element's own messages and the input that comes up from its descendants.
    STDMETHOD(OnEvent)(IGFElement* source, GFMessage& message) = 0;
};
COM_INTERFACE(IGFElementHandler, IUnknown, "{24A92AD1-D975-4DA9-91B8-9E9DA9EA9C3B}");

struct IGFElementDestroyListener : IDispatch {
    STDMETHOD(OnGFElementDestroy)(IGFElement* element) = 0;
};
COM_INTERFACE(IGFElementDestroyListener, IDispatch, "{F830282F-3599-42C2-83D6-D3F94849F08B}");

// As a width or height: what the content needs. As room to measure in: no limit.
constexpr LONG kGFAuto = -1;

// Every element of the host answers it. An element class that answers it too decides its own automatic size.
struct IGFSizeQuery : IUnknown {
    // The size that the element wants within that room, without its margins.
    STDMETHOD(MeasureDesiredSize)(LONG width, LONG height, SIZE* size) = 0;
};
COM_INTERFACE(IGFSizeQuery, IUnknown, "{6AD9DE48-EFF6-4432-B542-339A62B03E5E}");

enum class GFAlign { Start, Center, End, Fill };

// An element is aligned within its parent's area less its own margins, and then moved by its position. With the
// default alignment and no margins, the position is its top-left corner. Every change lays the tree out at once.
struct GFProperties {
    CYKStringW name;
    bool hidden = false;
    bool enabled = true;

    GFAlign alignX = GFAlign::Start;
    GFAlign alignY = GFAlign::Start;
    POINT position{};
    // Not used along an axis that is filled.
    SIZE size{kGFAuto, kGFAuto};
    // The least automatic size.
    SIZE minSize{};
    RECT margins{};
    // Among siblings the higher lies on top, and of equals the later.
    int zOrder = 0;

    CYKStringW toolTip;
    // IDC_HAND and the like. Null takes the parent's.
    LPCWSTR cursor = nullptr;
    // A click, or the Tab key, gives it the focus.
    bool focusable = false;
    // The moves, presses and releases that it leaves unhandled reach its parent as the parent's own. LButtonClick,
    // MouseEnter and MouseLeave keep their source.
    bool passesInput = false;

    ComPtr<IYKData> userData;
};

enum class GFSpace { Parent, Window, Screen };

struct IGFElement : IDispatch {
    // Becomes the parent's last child; without a parent, the root of a tree that nobody sees. A frame gets its window,
    // hidden, and belongs to the parent's frame, with which it closes. E_FAIL when it is created already.
    STDMETHOD(Create)(IGFElement* parent) = 0;
    // Raises GFEvent::Closing, destroys the children, runs Uninit, tells the destroy listeners, drops every listener
    // and leaves the parent. The element keeps its properties and can be created again.
    STDMETHOD(Destroy)() = 0;
    // For Destroy to call: an element class lets go here of what it holds.
    STDMETHOD(Uninit)() = 0;
    // Leaves the parent and its window, but stays whole. Its last release then destroys its children.
    STDMETHOD(Detach)() = 0;

    STDMETHOD_(ComPtr<IGFElement>, GetParent)() = 0;
    STDMETHOD_(std::vector<ComPtr<IGFElement>>, GetChildren)() = 0;
    // The first descendant of that name, at any depth; null when there is none.
    STDMETHOD_(ComPtr<IGFElement>, FindChild)(LPCWSTR name) = 0;
    // The frame at the root of the tree, and its window; null when there is none.
    STDMETHOD_(ComPtr<IGFFrame>, GetFrame)() = 0;
    STDMETHOD_(HWND, GetWindowHandle)() = 0;

    STDMETHOD_(GFProperties, GetProperties)() = 0;
    STDMETHOD(SetProperties)(const GFProperties& properties) = 0;
    // Applies the attributes of a <Style>: one of a layout file by its layout reference, or one of the host's by its
    // plain name. Fails, changing nothing, when there is no such style.
    STDMETHOD(ApplyStyle)(LPCWSTR style) = 0;

    // For a frame the parent's space is the screen.
    STDMETHOD_(RECT, GetBoundsIn)(GFSpace space) = 0;
    // Sets the size, and the position that puts the element there. Its alignment stays, except that it no longer fills.
    STDMETHOD(SetBounds)(const RECT& bounds) = 0;
    STDMETHOD(Invalidate)() = 0;
    STDMETHOD(Focus)() = 0;

    STDMETHOD(AddDestroyListener)(IGFElementDestroyListener* listener) = 0;
    STDMETHOD(RemoveDestroyListener)(IGFElementDestroyListener* listener) = 0;

    // The host's element that does the work, without a reference: this one, or the one that an element class wraps.
    STDMETHOD_(IGFElement*, GetInner)() = 0;

    // Shorthands.

    RECT GetBounds() { return GetBoundsIn(GFSpace::Parent); }
    // Also the element's place on a canvas, and the origin of a message's point.
    RECT GetWindowBounds() { return GetBoundsIn(GFSpace::Window); }
    RECT GetScreenBounds() { return GetBoundsIn(GFSpace::Screen); }
    SIZE GetSize()
    {
        const RECT bounds = GetBounds();
        return {bounds.right - bounds.left, bounds.bottom - bounds.top};
    }

    CYKStringW GetName() { return GetProperties().name; }
    bool IsHidden() { return GetProperties().hidden; }
    bool IsEnabled() { return GetProperties().enabled; }
    RECT GetMargins() { return GetProperties().margins; }
    CYKStringW GetToolTip() { return GetProperties().toolTip; }
    ComPtr<IYKData> GetUserData() { return GetProperties().userData; }

    void SetName(const CYKStringW& name) { SetProperty(&GFProperties::name, name); }
    void SetHidden(bool hidden) { SetProperty(&GFProperties::hidden, hidden); }
    void SetEnabled(bool enabled) { SetProperty(&GFProperties::enabled, enabled); }
    void SetPosition(POINT position) { SetProperty(&GFProperties::position, position); }
    void SetSize(SIZE size) { SetProperty(&GFProperties::size, size); }
    void SetMinSize(SIZE size) { SetProperty(&GFProperties::minSize, size); }
    void SetToolTip(const CYKStringW& text) { SetProperty(&GFProperties::toolTip, text); }
    void SetCursorShape(LPCWSTR cursor) { SetProperty(&GFProperties::cursor, cursor); }
    void SetPassesInput(bool passes) { SetProperty(&GFProperties::passesInput, passes); }
    void SetUserData(const ComPtr<IYKData>& data) { SetProperty(&GFProperties::userData, data); }
    void SetAlignment(GFAlign x, GFAlign y)
    {
        GFProperties properties = GetProperties();
        properties.alignX = x;
        properties.alignY = y;
        SetProperties(properties);
    }
    void SetFill(bool fill)
    {
        SetAlignment(fill ? GFAlign::Fill : GFAlign::Start, fill ? GFAlign::Fill : GFAlign::Start);
    }

private:
    template <class T>
    void SetProperty(T GFProperties::*member, const std::type_identity_t<T>& value)
    {
        GFProperties properties = GetProperties();
        properties.*member = value;
        SetProperties(properties);
    }
};
COM_INTERFACE(IGFElement, IDispatch, "{0BFBD0C8-507B-46DC-BC8C-D68AF3BAF298}");

// Two more identifiers under which every element gives its IGFElement.
inline bool IsGFElementAlias(REFIID iid)
{
    return iid == Com::Guid("{A5DFF81A-B003-4967-A286-87EB38041C7C}") ||
           iid == Com::Guid("{A1767715-E4D9-464D-B62A-57142C58B9EE}");
}

// How an element class tells the host's element that it wraps it. From then on the outer object is what the parent
// holds, what listeners see as the source, and whose Uninit and IGFElementHandler the host calls.
struct IGFInnerElement : IUnknown {
    // Holds no reference: the outer object sets null before it goes.
    STDMETHOD(SetOuter)(IGFElement* outer) = 0;
};
COM_INTERFACE(IGFInnerElement, IUnknown, "{7D4E1B62-3A95-4C07-B8F1-62C9E0A7D534}");

// A top-level window with the host's title bar. Its size is the whole window's; without a position it opens centred.
struct IGFFrame : IGFElement {
    // SW_HIDE, SW_SHOW, SW_SHOWNA, SW_RESTORE and so on. A frame's hidden flag follows its window.
    STDMETHOD(Show)(int command) = 0;
    // Brings the window to the front.
    STDMETHOD(Activate)() = 0;
    // Shows the frame over the owner, which may be null and is disabled meanwhile, until it closes. Gives the result of
    // Close, and IDCANCEL when it was closed in another way.
    STDMETHOD_(int, DoModal)(HWND owner) = 0;
    // Destroy, with a result for DoModal.
    STDMETHOD(Close)(int result = 0) = 0;
    STDMETHOD(SetTitle)(const CYKStringW& title) = 0;
    STDMETHOD_(CYKStringW, GetTitle)() = 0;
};
COM_INTERFACE(IGFFrame, IGFElement, "{5EF9D731-6286-480C-9084-7EED19371A70}");

// A frame without title bar or border, which never takes the activation. Its position is on the screen.
struct IGFPopupFrame : IGFFrame {
    // Before Create. Where nothing is drawn, what lies behind shows and takes the mouse. Draw on it with AlphaBlend.
    STDMETHOD(SetTransparent)(bool transparent) = 0;
};
COM_INTERFACE(IGFPopupFrame, IGFFrame, "{4FF1A1C0-C91E-4322-A068-77DA38B1C3D4}");

// A layered, topmost tool window, for elements that work unseen.
struct IGFWindow : IGFPopupFrame {};
COM_INTERFACE(IGFWindow, IGFPopupFrame, "{070D8469-C7A1-489A-ADCD-B234CE528731}");

namespace Util::GF {

// A new element, or other object, of the host's user interface. Null for an unknown class.
YKHOST_API ComPtr<IUnknown> CreateObject(REFGUID classKey);

template <class I>
ComPtr<I> CreateObject()
{
    return Com::Query<I>(CreateObject(__uuidof(I)));
}

// Delivers a message to an element as if it came from its window.
YKHOST_API HRESULT DispatchFrameMsg(IGFElement* element, GFMessage& message);

// Takes the element's bounds from one rectangle to the other, a step every kSlideStepMs of the host's clock.
constexpr DWORD kSlideStepMs = 15;
YKHOST_API void SlideFrame(IGFElement* element, const RECT& from, const RECT& to, int steps);
// The element stays where the slide has brought it.
YKHOST_API void StopSlideFrame(IGFElement* element);

} // namespace Util::GF
