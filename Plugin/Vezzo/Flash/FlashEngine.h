// The plug-in's element that hosts the Flash player: a windowless player element when the server switches that on, or
// else the host's control container with the registered player inside. It places the player, passes the movie
// operations on and relays every call of the movie to its owner's sink. Created by the host for IFlashEngine's
// identifier (CreateFlashEngine) and held by one movie client. User-interface thread.
#pragma once

#include "Core/GFElementImpl.h"
#include "Core/GFEventListenerHelper.h"
#include "Flash/IFlashEngine.h"

class CFlashEngine final : public CGFElementImpl<IFlashEngine, IGFControlEvents> {
public:
    CFlashEngine();
    ~CFlashEngine() override;

    using CGFElementImpl::Create;

    // IFlashEngine
    STDMETHODIMP Create(IGFElement* parent, const RECT* rect, const POINT* offset, IFlashEventSink* sink) override;
    STDMETHODIMP SetRect(const RECT* rect, const POINT* offset) override;
    STDMETHODIMP put_Movie(BSTR url) override;
    STDMETHODIMP LoadMovie(int layer, BSTR url) override;
    STDMETHODIMP Play() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP TGotoLabel(BSTR target, BSTR label) override;
    STDMETHODIMP TPlay(BSTR target) override;
    STDMETHODIMP SetVariable(BSTR name, BSTR value) override;
    STDMETHODIMP Reserved(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP CallFunction(BSTR request) override;
    STDMETHODIMP Close() override;
    STDMETHODIMP GetControl(IUnknown** control) override;

    // IDispatch, and IGFControlEvents, through which the container hands over the control's events: both go to the
    // sink unchanged.
    STDMETHODIMP Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

private:
    // A player operation: the windowless element's, or the control's inside an exception guard.
    template <class Windowless, class Windowed>
    HRESULT PlayerCall(const Windowless& windowless, const Windowed& windowed);

    void OnFlashCall(IYKData* data);
    void OnFSCommand(IYKData* data);
    void OnPlayerClosing();
    HRESULT Relay(DISPID dispid, std::initializer_list<const CYKBSTR*> arguments);
    IGFElement* PlayerElement() const;

    ComPtr<IGFFlashElement> m_windowlessElement;
    ComPtr<IGFActiveXContainer> m_container;
    IFlashEventSink* m_sink = nullptr;
    ComPtr<IShockwaveFlash> m_player;
    CGFEventListenerHelper<CFlashEngine> m_events{this};
    RECT m_rect{};
    POINT m_offset{};
    BOOL m_windowless = FALSE;
};
