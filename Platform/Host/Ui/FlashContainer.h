// The ActiveX container element: when it is created it creates the registered player control, sites it as an
// in-place control in the frame's window over the element's rectangle, and passes every event of the control to its
// event target. The frame's own picture shows the control too, drawn through IViewObject, so that what a frame renders
// for its pop-ups and for tests is what the window shows. User-interface thread.
#pragma once

#include "Host/Ui/FlashHosting.h"

namespace Host {

class FlashContainer final : public ElementOf<IGFActiveXContainer> {
public:
    FlashContainer();
    ~FlashContainer() override;

    const wchar_t* Tag() const override { return L"ActiveX"; }

    // IGFActiveXContainer
    STDMETHODIMP SetEventTarget(IGFControlEvents* target) override;
    STDMETHODIMP GetControl(IUnknown** control) override;
    STDMETHODIMP SetTransparent(bool transparent) override;

    HRESULT KindMessage(IGFElement* source, GFMessage& message) override;

protected:
    HRESULT OnCreate(Node* parent) override;
    void OnDestroyed() override;
    void DrawContent(PaintContext& context, const RECT& content, const RECT& clip) override;

private:
    class Site;
    class FramePaint;

    // Puts the control's window over the element, or hides it while the element or an ancestor is hidden.
    void Place();

    PlayerControl m_control;
    ComPtr<Site> m_site;
    ComPtr<IGFControlEvents> m_target;
    // Each paint of the frame places the window again, since no notice tells of an ancestor that was hidden.
    ComPtr<FramePaint> m_framePaint;
    ComPtr<IGFElement> m_frame;
    std::optional<RECT> m_placed;
};

} // namespace Host
