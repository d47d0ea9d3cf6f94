/*
 * Hosts the player control as a windowed control inside a frame and keeps its window over the
 * element. Creation makes the control, gives it a site, listens to the frame's paints and then
 * tries to place it; Place activates the control when a window is available and afterwards moves,
 * shows or hides it. The site and the paint listener point back to the container without owning
 * it, so both must be cut before it goes. Events of the control run the other way, through a
 * callback to the event target.
 */
#include "Host/Ui/FlashContainer.h"

#include "Host/Ui/Frame.h"

namespace Host {

// The control's place in the container: the frame's window and the element's rectangle in it.
class FlashContainer::Site final : public Com::Object<IOleClientSite, IOleInPlaceSite> {
public:
    explicit Site(FlashContainer* container) : m_container(container) {}

    // Holds no reference: the container cuts it before it goes.
    void Cut() { m_container = nullptr; }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer** container) override
    {
        // COM expects an out pointer to be cleared even when the call fails, so that the caller
        // does not release garbage.
        if (container)
            *container = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* window) override
    {
        if (!window)
            return E_POINTER;
        *window = m_container ? m_container->GetWindowHandle() : nullptr;
        // After Cut there is no window to give, and the control gets a failure, not a null handle
        // with success.
        return *window ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Refuses activation once the container is gone.
    STDMETHODIMP CanInPlaceActivate() override { return m_container ? S_OK : S_FALSE; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO info) override
    {
        if (frame)
            *frame = nullptr;
        if (document)
            *document = nullptr;
        // Position and clip are the same rectangle, so the control may use the whole element.
        // After Cut it is empty.
        const RECT bounds = m_container ? m_container->WindowBounds() : RECT{};
        if (position)
            *position = bounds;
        if (clip)
            *clip = bounds;
        if (info) {
            info->fMDIApp = FALSE;
            info->hwndFrame = m_container ? m_container->GetWindowHandle() : nullptr;
            info->haccel = nullptr;
            info->cAccelEntries = 0;
        }
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    // Accepted but not acted on: the element's layout decides the rectangle, and the control
    // cannot resize itself.
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }

private:
    FlashContainer* m_container;
};

// Listens to the frame on the container's behalf, as an object of its own, so that the frame's
// reference to it does not keep the container alive.
class FlashContainer::FramePaint final : public Com::Object<IGFMessageListener> {
public:
    explicit FramePaint(FlashContainer* container) : m_container(container) {}

    void Cut() { m_container = nullptr; }

    STDMETHODIMP OnMessage(IGFElement* source, GFMessage& message) override
    {
        // The source is compared because only the frame's own paint counts, not one of another
        // element.
        if (m_container && message.id == GFMsg::Paint && Node::Of(source) == m_container->FrameNode())
            m_container->Place();
        return S_OK;
    }

private:
    FlashContainer* m_container;
};

ComPtr<IUnknown> MakeActiveXContainer()
{
    return MakeElement<FlashContainer>();
}

// Defined here and not in the header, where Site and FramePaint are incomplete and their ComPtr
// fields could not be released.
FlashContainer::FlashContainer() = default;

FlashContainer::~FlashContainer()
{
    // The control or the frame may still hold references to these helpers, so they can outlive the
    // container and must forget it.
    if (m_site)
        m_site->Cut();
    if (m_framePaint)
        m_framePaint->Cut();
}

STDMETHODIMP FlashContainer::SetEventTarget(IGFControlEvents* target)
{
    m_target = target;
    return S_OK;
}

STDMETHODIMP FlashContainer::GetControl(IUnknown** control)
{
    if (!control)
        return E_POINTER;
    *control = nullptr;
    // The case when no player is registered, or after the element was destroyed.
    if (!m_control.Control())
        return E_FAIL;
    return Com::HandOut(m_control.Control(), control);
}

STDMETHODIMP FlashContainer::SetTransparent(bool transparent)
{
    m_control.SetTransparent(transparent);
    // Forgets the last placement, so that Place does not skip its work as unchanged. The new mode
    // is set first, because Place reads it.
    m_placed.reset();
    Place();
    Invalidate();
    return S_OK;
}

HRESULT FlashContainer::OnCreate(Node* parent)
try {
    RETURN_IF_FAILED(Node::OnCreate(parent));
    const HRESULT created = m_control.Create(
        [this](DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
               EXCEPINFO* exception, UINT* argumentError) {
            // The target may let go of this element, and of itself.
            const ComPtr<IGFElement> self = Outer();
            // Local references, so both live until Invoke returns even if a handler replaces the
            // target or drops the element.
            const ComPtr<IGFControlEvents> target = m_target;
            return target ? target->Invoke(dispid, iid, lcid, flags, params, result, exception, argumentError) : S_OK;
        },
        [this] { Invalidate(); });
    // Without a registered player the element stays empty.
    if (FAILED(created))
        return S_OK;

    // The site must be set before Place, whose activation makes the control ask it for a window
    // and a rectangle.
    m_site = Com::Make<Site>(this);
    if (const auto object = Com::Query<IOleObject>(m_control.Control()))
        object->SetClientSite(m_site.Get());
    if (Frame* frame = FrameNode()) {
        // Kept so that OnDestroyed removes the listener from the same frame it was added to.
        m_frame = frame->Outer();
        m_framePaint = Com::Make<FramePaint>(this);
        if (const auto messages = Com::Query<IGFMessageSource>(m_frame))
            messages->AddMessageListener(m_framePaint.Get());
    }
    Place();
    return S_OK;
}
COM_CATCH_RETURN()

void FlashContainer::OnDestroyed()
{
    if (m_framePaint) {
        // Cut first, so that a paint arriving during the teardown no longer reaches Place. The
        // frame reference is needed for the removal and is reset only after it.
        m_framePaint->Cut();
        if (const auto messages = Com::Query<IGFMessageSource>(m_frame))
            messages->RemoveMessageListener(m_framePaint.Get());
    }
    m_framePaint.Reset();
    m_frame.Reset();
    m_placed.reset();
    // Cut before the control is released: what the control asks of its site while closing then
    // gets no window of an element that is going. The site and the target are let go after the
    // control, which may still use them until then.
    if (m_site)
        m_site->Cut();
    m_control.Release();
    m_site.Reset();
    m_target.Reset();
    Node::OnDestroyed();
}

HRESULT FlashContainer::KindMessage(IGFElement* source, GFMessage& message)
{
    // The control gets the first chance at mouse input; what it takes does not reach the ordinary
    // handling.
    if (m_control.PassMouse(message, WindowBounds())) {
        message.handled = true;
        return S_OK;
    }
    switch (message.id) {
    case GFMsg::Moved:
    case GFMsg::Resized:
    case GFMsg::Displaced:
    case GFMsg::HiddenChanged:
        // Placed at once, without waiting for the next paint; the message still goes on to Node.
        Place();
        break;
    case GFMsg::RButtonUp:
        ShowPlayerMenu(m_control.Player(), message.screenPoint);
        message.handled = true;
        return S_OK;
    default:
        break;
    }
    return Node::KindMessage(source, message);
}

void FlashContainer::Place()
{
    const auto inPlace = Com::Query<IOleInPlaceObject>(m_control.Control());
    HWND window = nullptr;
    if (!inPlace)
        return;
    // The control goes in place once the element has a window, which a tree without a frame lacks.
    if (FAILED(inPlace->GetWindow(&window)) || !window) {
        const auto object = Com::Query<IOleObject>(m_control.Control());
        const HWND parent = GetWindowHandle();
        const RECT bounds = WindowBounds();
        // Gives up without recording a placement, so the next paint or move tries again. This is
        // the usual course while there is no window yet.
        if (!object || !parent ||
            FAILED(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_site.Get(), 0, parent, &bounds)) ||
            FAILED(inPlace->GetWindow(&window)) || !window)
            return;
    }
    // A transparent control shows in the frame's picture, which blends it with what lies behind.
    const bool shown = IsVisibleInTree() && !m_control.IsTransparent();
    // An empty rectangle stands for hidden, so one comparison covers both place and visibility.
    // Hidden twice compares equal and does nothing; going from hidden to 10, 10, 110, 60 differs
    // and shows the window.
    const RECT bounds = shown ? WindowBounds() : RECT{};
    // Place runs on each paint of the frame, so an unchanged placement must cost little and must
    // not touch the window.
    if (m_placed && EqualRect(&*m_placed, &bounds))
        return;
    // Recorded before the calls below, so that a paint they set off finds the placement done and
    // returns.
    m_placed = bounds;
    if (shown)
        inPlace->SetObjectRects(&bounds, &bounds);
    // SW_SHOWNA shows the window without activating it, so the user's focus stays where it was.
    ShowWindow(window, shown ? SW_SHOWNA : SW_HIDE);
}

void FlashContainer::DrawContent(PaintContext& context, const RECT& content, const RECT& clip)
{
    m_control.Draw(context, content, clip);
}

} // namespace Host
