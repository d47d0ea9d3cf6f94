// The windowless Flash element: it creates the registered player when it is created, draws the player's picture in
// its own rectangle, and raises the movie's calls as its events (Flash::ElementEvent). User-interface thread.
#pragma once

#include "Host/Ui/FlashHosting.h"

namespace Host {

class FlashElement final : public ElementOf<IGFFlashElement> {
public:
    const wchar_t* Tag() const override { return L"Flash"; }
    // The player, for tests; null while there is none.
    IUnknown* Control() const { return m_control.Control(); }

    // IGFFlashElement
    STDMETHODIMP put_Movie(BSTR url) override;
    STDMETHODIMP LoadMovie(int layer, BSTR url) override;
    STDMETHODIMP Play() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP TGotoLabel(BSTR target, BSTR label) override;
    STDMETHODIMP TPlay(BSTR target) override;
    STDMETHODIMP SetVariable(BSTR name, BSTR value) override;
    STDMETHODIMP CallFunction(BSTR request) override;
    STDMETHODIMP put_Scale(BSTR scale) override;
    STDMETHODIMP put_SAlign(BSTR align) override;
    STDMETHODIMP SetTransparent(bool transparent) override;

    HRESULT KindMessage(IGFElement* source, GFMessage& message) override;

protected:
    HRESULT OnCreate(Node* parent) override;
    void OnDestroyed() override;
    void DrawContent(PaintContext& context, const RECT& content, const RECT& clip) override;

private:
    template <class Call>
    HRESULT Forward(const Call& call);
    HRESULT OnControlEvent(DISPID dispid, DISPPARAMS* params);

    PlayerControl m_control;
};

} // namespace Host
