// The Flash player control as the plug-in drives it, and the host's two elements that host one: the windowless
// element, which draws the player inside its own rectangle, and the container, which sites the registered control in
// the element's window. Only the operations in use are declared.
#pragma once

#include "Sdk/Element.h"

namespace Flash {

// The player control's class and program identifier, and the registry key that names its file.
constexpr CLSID kPlayerClass = Com::Guid("{D27CDB6E-AE6D-11CF-96B8-444553540000}");
constexpr wchar_t kPlayerProgId[] = L"ShockwaveFlash.ShockwaveFlash";
constexpr wchar_t kPlayerServerKey[] = L"CLSID\\{D27CDB6E-AE6D-11cf-96B8-444553540000}\\InprocServer32";

// The control's events, which reach an advised IDispatch sink through its connection point.
namespace Event {
// One string argument: the request XML of an ExternalInterface call.
constexpr DISPID FlashCall = 197;
// Two string arguments: the command, then its arguments.
constexpr DISPID FSCommand = 150;
} // namespace Event

// The events of the windowless element, raised with a property bag.
namespace ElementEvent {
// {"request": the request XML}
constexpr UINT FlashCall = 0x10700;
// {"command": ..., "args": ...}
constexpr UINT FSCommand = 0x10701;
} // namespace ElementEvent

// The version word of a player: major version in the high 16 bits.
constexpr DWORD kVersion8 = 0x80000;
constexpr DWORD kVersion9 = 0x90000;

} // namespace Flash

// Layer 0 of LoadMovie is the main movie; a higher layer stacks a movie or picture above it, and an empty URL unloads
// that layer. CallFunction takes and gives the ExternalInterface XML.
struct IShockwaveFlash : IDispatch {
    STDMETHOD(put_Movie)(BSTR url) = 0;
    STDMETHOD(LoadMovie)(int layer, BSTR url) = 0;
    STDMETHOD(Play)() = 0;
    STDMETHOD(Stop)() = 0;
    STDMETHOD(TGotoLabel)(BSTR target, BSTR label) = 0;
    STDMETHOD(TPlay)(BSTR target) = 0;
    STDMETHOD(SetVariable)(BSTR name, BSTR value) = 0;
    STDMETHOD(CallFunction)(BSTR request, BSTR* response) = 0;
    STDMETHOD(put_Scale)(BSTR scale) = 0;
    STDMETHOD(put_SAlign)(BSTR align) = 0;
    // The major version in the high 16 bits, the minor in the low.
    STDMETHOD(FlashVersion)(long* version) = 0;
    // "transparent": where the movie draws nothing, its picture lets what lies behind show; "window" (the first) fills
    // the stage. Other modes are taken for "window".
    STDMETHOD(put_WMode)(BSTR mode) = 0;
};
COM_INTERFACE(IShockwaveFlash, IDispatch, "{D27CDB6C-AE6D-11CF-96B8-444553540000}");

// How a control container hands the hosted control's events to its element: the first operation has the shape of
// IDispatch::Invoke, the second that of GetIDsOfNames.
struct IGFControlEvents : IUnknown {
    STDMETHOD(Invoke)
    (DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
     UINT* argumentError) = 0;
    STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) = 0;
};
COM_INTERFACE(IGFControlEvents, IUnknown, "{C3D5E683-C112-4C8D-8C6F-8C9A572AC569}");

// The windowless Flash element. It creates the registered player when it is created, and answers E_FAIL while there is
// none. The movie's calls come out as the events of Flash::ElementEvent; CallFunction gives no reply.
struct IGFFlashElement : IGFElement {
    STDMETHOD(put_Movie)(BSTR url) = 0;
    STDMETHOD(LoadMovie)(int layer, BSTR url) = 0;
    STDMETHOD(Play)() = 0;
    STDMETHOD(Stop)() = 0;
    STDMETHOD(TGotoLabel)(BSTR target, BSTR label) = 0;
    STDMETHOD(TPlay)(BSTR target) = 0;
    STDMETHOD(SetVariable)(BSTR name, BSTR value) = 0;
    STDMETHOD(CallFunction)(BSTR request) = 0;
    STDMETHOD(put_Scale)(BSTR scale) = 0;
    STDMETHOD(put_SAlign)(BSTR align) = 0;
    // Whether the player's picture lets what lies behind the element show where the movie draws nothing.
    STDMETHOD(SetTransparent)(bool transparent) = 0;
};
COM_INTERFACE(IGFFlashElement, IGFElement, "{15AA8793-980B-41E8-AA0F-ACE0D2A3C74E}");

// The ActiveX container element. When it is created it creates the registered player control, sites it in the
// element's window over the element's rectangle, and passes every event of the control to its event target.
struct IGFActiveXContainer : IGFElement {
    // Holds a reference until it is replaced; null stops the events.
    STDMETHOD(SetEventTarget)(IGFControlEvents* target) = 0;
    // The hosted control; E_FAIL when there is none.
    STDMETHOD(GetControl)(IUnknown** control) = 0;
    // Whether the control's picture lets what lies behind the element show where the movie draws nothing. A
    // transparent control shows in the frame's own picture only, and keeps no window of its own in sight.
    STDMETHOD(SetTransparent)(bool transparent) = 0;
};
COM_INTERFACE(IGFActiveXContainer, IGFElement, "{0C23E065-7817-4DCF-A9E1-1651951D8F1A}");
