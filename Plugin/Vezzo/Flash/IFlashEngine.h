// The element that hosts the Flash player for every movie client, and the contract through which the movie's calls
// reach the client that owns it. User-interface thread.
//
//     ComPtr<IFlashEngine> engine = CreateFlashEngine();
//     engine->Create(parent, &rect, &offset, this);
//     engine->LoadMovie(0, MakeYKBSTR(movie));
//     ...
//     engine->Close();
//     CGFDelayReleaseMgr::GetInstance().DelayRelease(engine.Get());
//
// A movie's call may arrive while one of its owner's own calls into the engine is still on the stack, and the owner
// may let go of the engine from inside it: owners therefore close an engine and hand it to the delayed release, never
// releasing it at once.
#pragma once

#include "Sdk/Flash.h"

// The owner's side. The engine holds it without a reference until Close, so the owner closes the engine before it
// goes. The operation has the shape of IDispatch::Invoke: a FlashCall comes as Flash::Event::FlashCall with the
// request XML as its one argument, an fscommand as Flash::Event::FSCommand with the command and its arguments.
class IFlashEventSink {
public:
    virtual HRESULT OnEvent(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* excepInfo, UINT* argErr) = 0;

protected:
    ~IFlashEventSink() = default;
};

// Every element operation, then the player's. Before a successful Create, and on the windowed path when the control
// is not a player, each player operation answers E_NOTIMPL.
struct IFlashEngine : IGFElement {
    using IGFElement::Create;
    // Creates the player element, windowless when the server says so, inside the engine's own element, which goes
    // into the parent at the offset with the rectangle's size. Once only: E_FAIL after that, and when the host has no
    // such element.
    STDMETHOD(Create)(IGFElement* parent, const RECT* rect, const POINT* offset, IFlashEventSink* sink) = 0;
    // Only the rectangle's width and height count.
    STDMETHOD(SetRect)(const RECT* rect, const POINT* offset) = 0;
    STDMETHOD(put_Movie)(BSTR url) = 0;
    // Layer 0 is the main movie; a higher one lies above it; an empty address unloads the layer.
    STDMETHOD(LoadMovie)(int layer, BSTR url) = 0;
    STDMETHOD(Play)() = 0;
    STDMETHOD(Stop)() = 0;
    STDMETHOD(TGotoLabel)(BSTR target, BSTR label) = 0;
    STDMETHOD(TPlay)(BSTR target) = 0;
    STDMETHOD(SetVariable)(BSTR name, BSTR value) = 0;
    // Kept for the interface's layout; always E_NOTIMPL.
    STDMETHOD(Reserved)(DWORD, DWORD, DWORD) = 0;
    // The ExternalInterface request as it stands; whatever the movie answers is dropped.
    STDMETHOD(CallFunction)(BSTR request) = 0;
    // No event reaches the sink any more; the player stays usable.
    STDMETHOD(Close)() = 0;
    // The player element: the windowless element or the control's container.
    STDMETHOD(GetControl)(IUnknown** control) = 0;

protected:
    virtual ~IFlashEngine() = default;
};
COM_INTERFACE(IFlashEngine, IGFElement, "{C56EAC5D-B569-4106-98F9-0B29C68A1797}");

// A new engine from the host, which makes the plug-in's engine class for this interface's identifier. Null when there
// is none.
ComPtr<IFlashEngine> CreateFlashEngine();

// Closes the engine and hands it to the delayed release; the pointer is empty afterwards.
void CloseAndDelayRelease(ComPtr<IFlashEngine>& engine);
