/*
 * Creates the registered player in process, listens to its events and picture changes through two
 * COM sinks, and carries mouse input and drawing between it and a window's buffer. Create connects
 * the sinks. Release cuts them off before it disconnects and closes the control, and Create begins
 * with it, so one object can serve several controls in turn. The transparent flag outlives the
 * control: it is told to the next player and decides whether Draw has to fill in the alpha.
 */
#include "Host/Ui/FlashHosting.h"

namespace Host {

// Passes the control's event calls to one handler. The control may hold its reference longer than
// the owner expects, so Cut ends the forwarding without waiting for the sink to be freed.
class PlayerControl::EventSink final : public Com::Object<IDispatch> {
public:
    explicit EventSink(EventHandler handler) : m_handler(std::move(handler)) {}

    STDMETHODIMP Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override
    {
        // The handler may release the control, and this sink with it.
        const ComPtr<EventSink> self = this;
        // A copy, because Cut may empty m_handler while the handler is still running.
        const EventHandler handler = m_handler;
        return handler ? handler(dispid, iid, lcid, flags, params, result, exception, argumentError) : S_OK;
    }

    void Cut() { m_handler = nullptr; }

private:
    EventHandler m_handler;
};

class PlayerControl::ViewSink final : public Com::Object<IAdviseSink> {
public:
    explicit ViewSink(std::function<void()> handler) : m_handler(std::move(handler)) {}

    STDMETHODIMP_(void) OnDataChange(FORMATETC*, STGMEDIUM*) override {}
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override
    {
        // Copied too, so that a Cut from inside the handler does not destroy the function being
        // run.
        if (const auto handler = m_handler)
            handler();
    }
    STDMETHODIMP_(void) OnRename(IMoniker*) override {}
    STDMETHODIMP_(void) OnSave() override {}
    STDMETHODIMP_(void) OnClose() override {}

    void Cut() { m_handler = nullptr; }

private:
    std::function<void()> m_handler;
};

namespace {

// The connection point of the control's default events: the one that it names, or else its first.
ComPtr<IConnectionPoint> EventPoint(IUnknown* control)
{
    const auto container = Com::Query<IConnectionPointContainer>(control);
    if (!container)
        return nullptr;
    ComPtr<IConnectionPoint> point;
    GUID events{};
    // A control that gives no class information, or does not offer the point it names, falls
    // through to the enumeration below.
    if (const auto info = Com::Query<IProvideClassInfo2>(control);
        info && SUCCEEDED(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events)) &&
        SUCCEEDED(container->FindConnectionPoint(events, &point)))
        return point;
    ComPtr<IEnumConnectionPoints> points;
    if (FAILED(container->EnumConnectionPoints(&points)) || !points)
        return nullptr;
    ULONG fetched = 0;
    point.Reset();
    if (points->Next(1, &point, &fetched) != S_OK || fetched != 1)
        return nullptr;
    return point;
}

} // namespace

void ShowPlayerMenu(IShockwaveFlash* player, POINT screenPoint)
{
    long version = 0;
    if (!player || FAILED(player->FlashVersion(&version)))
        return;
    const auto menu = Util::GF::CreateObject<IGFMenu>();
    if (!menu)
        return;
    menu->SetName(kPlayerMenuName);
    // The high word goes before the dot and the low word after it: 0x000A0001 reads "Sandbox
    // player 10.1".
    const std::wstring text =
        L"Sandbox player " + std::to_wstring(HIWORD(version)) + L"." + std::to_wstring(LOWORD(version));
    if (const auto item = menu->AddItem(text))
        item->SetEnabled(false);
    menu->Popup(screenPoint);
}

PlayerControl::PlayerControl() = default;

PlayerControl::~PlayerControl()
{
    Release();
}

// Only a failed CoCreateInstance fails the call. A control without the player interface, events or
// a picture is still kept, and the steps that need the absent interface are skipped.
HRESULT PlayerControl::Create(EventHandler onEvent, std::function<void()> onViewChange)
{
    Release();
    ComPtr<IUnknown> control;
    RETURN_IF_FAILED(CoCreateInstance(Flash::kPlayerClass, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&control)));
    m_control = control;
    m_player = Com::Query<IShockwaveFlash>(control);

    m_events = Com::Make<EventSink>(std::move(onEvent));
    // Without a successful Advise the point is dropped, so Release does not call Unadvise with a
    // cookie that was never given.
    if ((m_point = EventPoint(control.Get())) && FAILED(m_point->Advise(m_events.Get(), &m_cookie)))
        m_point.Reset();

    m_view = Com::Make<ViewSink>(std::move(onViewChange));
    if (const auto view = Com::Query<IViewObject>(control))
        view->SetAdvise(DVASPECT_CONTENT, 0, m_view.Get());
    if (m_transparent)
        SetTransparent(true);
    return S_OK;
}

// The choice is remembered even while there is no player; Create then applies it.
void PlayerControl::SetTransparent(bool transparent)
{
    m_transparent = transparent;
    if (m_player)
        m_player->put_WMode(MakeYKBSTR(transparent ? L"transparent" : L"window"));
}

void PlayerControl::Release()
{
    // The sinks are cut first, since the control may still raise calls while it is being
    // disconnected and closed.
    if (m_events)
        m_events->Cut();
    if (m_view)
        m_view->Cut();
    if (m_point)
        m_point->Unadvise(m_cookie);
    if (const auto view = Com::Query<IViewObject>(m_control))
        view->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
    if (const auto object = Com::Query<IOleObject>(m_control))
        object->Close(OLECLOSE_NOSAVE);
    m_point.Reset();
    m_cookie = 0;
    m_player.Reset();
    m_control.Reset();
    m_events.Reset();
    m_view.Reset();
}

// Only S_OK counts as taken. With the rectangle's left edge at 100, a point at x 130 reaches the
// control as 30.
bool PlayerControl::PassMouse(const GFMessage& message, const RECT& rect) const
{
    UINT windowMessage = 0;
    switch (message.id) {
    case GFMsg::MouseMove:
        windowMessage = WM_MOUSEMOVE;
        break;
    case GFMsg::LButtonDown:
        windowMessage = WM_LBUTTONDOWN;
        break;
    case GFMsg::LButtonUp:
        windowMessage = WM_LBUTTONUP;
        break;
    default:
        return false;
    }
    const auto windowless = Com::Query<IOleInPlaceObjectWindowless>(m_control);
    LRESULT result = 0;
    return windowless &&
           windowless->OnWindowMessage(
               windowMessage, 0, MAKELPARAM(message.point.x - rect.left, message.point.y - rect.top), &result) == S_OK;
}

void PlayerControl::Draw(PaintContext& context, const RECT& rect, const RECT& clip) const
{
    const auto view = Com::Query<IViewObject>(m_control);
    RECT area;
    if (!view || !IntersectRect(&area, &rect, &clip))
        return;
    // The clip set here must not stay on the shared DC for whatever is drawn next.
    const int saved = SaveDC(context.dc);
    IntersectClipRect(context.dc, area.left, area.top, area.right, area.bottom);
    const RECTL bounds{rect.left, rect.top, rect.right, rect.bottom};
    view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, context.dc, &bounds, nullptr, nullptr, 0);
    RestoreDC(context.dc, saved);
    GdiFlush();

    // An opaque control draws with GDI, which leaves the alpha at 0; a transparent one blends its own.
    RECT buffer{0, 0, context.width, context.height};
    // The loop writes straight into memory, so the area is first cut to the buffer; a rectangle
    // partly outside it would otherwise write out of bounds.
    if (m_transparent || !context.bits || !IntersectRect(&area, &area, &buffer))
        return;
    // Sets the alpha to 255 and keeps the colour: 0x00336699 becomes 0xFF336699.
    for (LONG y = area.top; y < area.bottom; ++y) {
        auto* row = reinterpret_cast<DWORD*>(context.bits) + static_cast<size_t>(y) * context.width;
        for (LONG x = area.left; x < area.right; ++x)
            row[x] |= 0xFF000000;
    }
}

} // namespace Host
