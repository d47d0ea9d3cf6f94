// The host's kinds of element. Each is made with its interface's identifier as the class key, or by its tag in a
// layout (Sdk/Layout.h).
#pragma once

#include "Sdk/Element.h"

// Raises GFEvent::TextClick.
struct IGFStatic : IGFElement {
    STDMETHOD(SetText)(const CYKStringW& text) = 0;
    STDMETHOD_(CYKStringW, GetText)() = 0;
};
COM_INTERFACE(IGFStatic, IGFElement, "{CEE5ADED-CDE8-4977-AB89-F83DD988F4B2}");

// A stretch of a link text that can be clicked. Not an element.
struct IGFLinkItem : IUnknown {
    // Both characters are included.
    STDMETHOD(SetRange)(int first, int last) = 0;
    STDMETHOD(SetValue)(const CYKStringW& value) = 0;
};
COM_INTERFACE(IGFLinkItem, IUnknown, "{6C75C0AE-217A-41AE-8BB0-05E0C300C84E}");

// Raises GFEvent::LinkClick and LabelClick. Setting the text removes the links.
struct IGFLinkText : IGFStatic {
    // Takes the item's range and value as they are now.
    STDMETHOD(AddLink)(IGFLinkItem* link) = 0;
};
COM_INTERFACE(IGFLinkText, IGFStatic, "{8120B592-654D-4F3D-82EF-0BF35DAA0943}");

// One line to type at the end of. Raises GFEvent::TextChanged and TextEntered.
struct IGFEdit : IGFStatic {};
COM_INTERFACE(IGFEdit, IGFStatic, "{B3F07A15-6C28-4D9E-A154-08E7D2C6F93B}");

struct IGFImage : IGFElement {
    // Reads the file now, also when the path is the one already set, and does not keep it open. A file that is missing
    // or no picture shows nothing and gives E_FAIL; the path is kept all the same.
    STDMETHOD(SetPicture)(const CYKStringW& path) = 0;
    STDMETHOD_(CYKStringW, GetPicture)() = 0;
    // Shows a copy of the object's texture in place of a file; null shows nothing.
    STDMETHOD(SetImage)(IGFImageObject* image) = 0;
};
COM_INTERFACE(IGFImage, IGFElement, "{E24F8CBD-ADFB-468B-BB54-F4301E5C6531}");

// A picture that raises GFEvent::Pressed, Released and Click.
struct IGFPictureItem : IGFImage {
    // The host sends it to the report extension point at each click.
    STDMETHOD(SetReportId)(const CYKStringW& id) = 0;
};
COM_INTERFACE(IGFPictureItem, IGFImage, "{A280366E-B916-4930-9027-24D7F60134F3}");

// Raises GFEvent::Pressed, Released and Click. A click on a check button first switches it and raises CheckChanged.
struct IGFButton : IGFStatic {
    // Raises nothing.
    STDMETHOD(SetChecked)(bool checked) = 0;
    STDMETHOD_(bool, IsChecked)() = 0;
};
COM_INTERFACE(IGFButton, IGFStatic, "{70551436-19C4-4F25-BFC8-322D86AE1A9C}");

// Lines its children up in the order of GetChildren, skipping the hidden ones. Vertical unless its layout says
// otherwise.
struct IGFStackPanel : IGFElement {
    STDMETHOD(MoveChild)(IGFElement* child, UINT index) = 0;
};
COM_INTERFACE(IGFStackPanel, IGFElement, "{FCAA4CE1-0CCE-4D72-BC81-E95F3CCB86D9}");

struct IGFScrollView : IGFElement {
    STDMETHOD(ScrollIntoView)(IGFElement* descendant) = 0;
};
COM_INTERFACE(IGFScrollView, IGFElement, "{CB4897C9-C0C8-415D-8ECC-901BA31B870F}");

// Raises GFEvent::MenuCommand. A disabled item is greyed.
struct IGFMenuItem : IGFStatic {};
COM_INTERFACE(IGFMenuItem, IGFStatic, "{1A96C4E8-F053-47B2-9D6A-C58B3E1F7042}");

// What the source of a menu's GFEvent::MenuCommand answers.
struct IGFMenuBase : IGFFrame {};
COM_INTERFACE(IGFMenuBase, IGFFrame, "{5928D9B1-18F4-417B-B688-64058662E768}");

// Created without a parent, and good for one showing: it destroys itself when an item was chosen, when it is
// dismissed, and when the window under it closes.
struct IGFMenu : IGFMenuBase {
    // A new last item.
    STDMETHOD_(ComPtr<IGFMenuItem>, AddItem)(const CYKStringW& text) = 0;
    // Returns at once.
    STDMETHOD(Popup)(POINT screenPoint) = 0;
};
COM_INTERFACE(IGFMenu, IGFMenuBase, "{99191728-BEDC-4D94-ADB2-B530E6CA691B}");

// A tool tip made of elements: create it without a parent and its content inside it. It takes the content's size.
struct IGFTipWindow : IGFFrame {
    // From now on it shows while the cursor rests on the element, and is destroyed with the element at the latest.
    STDMETHOD(AttachTo)(IGFElement* element) = 0;
};
COM_INTERFACE(IGFTipWindow, IGFFrame, "{03FDC9C5-AB3A-4D72-AE32-7A25F6FAD708}");

// They come from the message loop, after Navigate has returned.
struct IYKWebBrowserEvents : IUnknown {
    STDMETHOD(BeforeNavigate2)(LPCWSTR url, VARIANT_BOOL* cancel) = 0;
    STDMETHOD(NavigateComplete2)(LPCWSTR url) = 0;
};
COM_INTERFACE(IYKWebBrowserEvents, IUnknown, "{E8251D7C-49B6-4F3A-80C5-7B1A96D4E2F0}");

struct IGFBrowser : IGFElement {
    STDMETHOD(Navigate)(const CYKStringW& url) = 0;
    // Whether the last Navigate was refused, as every address but an http or https one is.
    STDMETHOD_(bool, HasFailed)() = 0;
    // The address that is loading, or else the one that is shown.
    STDMETHOD_(CYKStringW, GetAddress)() = 0;
    // The one sink, held until it is replaced or the element is destroyed.
    STDMETHOD(Advise)(IYKWebBrowserEvents* sink) = 0;
};
COM_INTERFACE(IGFBrowser, IGFElement, "{F7F186C7-9623-4435-B515-1751DDFB9E08}");

// The "dwContainType" that a flag's extension is given.
enum class GFFlagPlace : DWORD { Tip = 1, Card = 2 };

// A prompt, and a row of the flags that ExtPtContactTipsVASFlag gives for a contact. It passes their clicks on.
struct IGFFlagContainer : IGFElement {
    STDMETHOD(SetFlagSize)(SIZE size) = 0;
    STDMETHOD(SetPrompt)(const CYKStringW& text) = 0;
    // After Create and the other settings: asks the extensions and shows their flags.
    STDMETHOD(SetContact)(DWORD uin, GFFlagPlace place = GFFlagPlace::Card) = 0;
};
COM_INTERFACE(IGFFlagContainer, IGFElement, "{F0C4B1E4-F17E-4F0E-9B0F-5F8820433965}");
