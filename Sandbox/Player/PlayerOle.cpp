// The player's life as an OLE control: its site and in-place window, its drawing for windowless hosts, and the
// connection point of its events.
#include "Player/Player.h"

#include <olectl.h>

namespace Sandbox::Player {

namespace {

class CEventPoint final : public Com::Object<IConnectionPoint> {
public:
    explicit CEventPoint(CPlayer* player) : m_player(player) {}

    STDMETHODIMP GetConnectionInterface(IID* iid) override
    {
        if (!iid)
            return E_POINTER;
        *iid = kEventsIid;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override
    {
        return Com::HandOut(static_cast<IConnectionPointContainer*>(m_player.Get()), container);
    }
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override { return m_player->AdviseEvents(sink, cookie); }
    STDMETHODIMP Unadvise(DWORD cookie) override { return m_player->UnadviseEvents(cookie); }
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

private:
    ComPtr<CPlayer> m_player;
};

class CEventPoints final : public Com::Object<IEnumConnectionPoints> {
public:
    CEventPoints(CPlayer* player, ULONG position) : m_player(player), m_position(position) {}

    STDMETHODIMP Next(ULONG count, IConnectionPoint** points, ULONG* fetched) override
    try {
        if (!points || (count > 1 && !fetched))
            return E_POINTER;
        ULONG given = 0;
        if (count > 0 && m_position == 0) {
            points[0] = Com::Make<CEventPoint>(m_player.Get()).Detach();
            ++m_position;
            given = 1;
        }
        if (fetched)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }
    COM_CATCH_RETURN()

    STDMETHODIMP Skip(ULONG count) override
    {
        m_position += count;
        return m_position <= 1 ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        m_position = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumConnectionPoints** clone) override
    try {
        return Com::HandOut(Com::Make<CEventPoints>(m_player.Get(), m_position), clone);
    }
    COM_CATCH_RETURN()

private:
    ComPtr<CPlayer> m_player;
    ULONG m_position;
};

} // namespace

HRESULT CPlayer::AdviseEvents(IUnknown* sink, DWORD* cookie)
try {
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    ComPtr<IDispatch> events;
    if (FAILED(sink->QueryInterface(kEventsIid, reinterpret_cast<void**>(events.GetAddressOf()))) &&
        FAILED(sink->QueryInterface(IID_PPV_ARGS(&events))))
        return CONNECT_E_CANNOTCONNECT;
    *cookie = m_nextCookie++;
    m_sinks.emplace_back(*cookie, std::move(events));
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT CPlayer::UnadviseEvents(DWORD cookie)
{
    const auto found = std::ranges::find(m_sinks, cookie, &decltype(m_sinks)::value_type::first);
    if (found == m_sinks.end())
        return CONNECT_E_NOCONNECTION;
    // The sink may be what keeps its caller alive.
    const ComPtr<IDispatch> sink = std::move(found->second);
    m_sinks.erase(found);
    return S_OK;
}

STDMETHODIMP CPlayer::EnumConnectionPoints(IEnumConnectionPoints** points)
try {
    return Com::HandOut(Com::Make<CEventPoints>(this, 0), points);
}
COM_CATCH_RETURN()

STDMETHODIMP CPlayer::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
try {
    if (!point)
        return E_POINTER;
    *point = nullptr;
    if (iid != kEventsIid)
        return CONNECT_E_NOCONNECTION;
    return Com::HandOut(Com::Make<CEventPoint>(this), point);
}
COM_CATCH_RETURN()

STDMETHODIMP CPlayer::GetGUID(DWORD kind, GUID* guid)
{
    if (!guid)
        return E_POINTER;
    *guid = GUID_NULL;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID)
        return E_INVALIDARG;
    *guid = kEventsIid;
    return S_OK;
}

STDMETHODIMP CPlayer::SetClientSite(IOleClientSite* site)
{
    m_site = site;
    return S_OK;
}

STDMETHODIMP CPlayer::Close(DWORD)
{
    const auto self = Com::KeepAlive(this);
    InPlaceDeactivate();
    m_site.Reset();
    m_viewSink.Reset();
    return S_OK;
}

STDMETHODIMP CPlayer::DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND parent, LPCRECT position)
{
    if (verb != OLEIVERB_PRIMARY && verb != OLEIVERB_SHOW && verb != OLEIVERB_INPLACEACTIVATE &&
        verb != OLEIVERB_UIACTIVATE)
        return OLEOBJ_S_INVALIDVERB;
    if (site && !m_site)
        m_site = site;
    if (m_window)
        return position ? SetObjectRects(position, position) : S_OK;

    const auto inPlace = Com::Query<IOleInPlaceSite>(m_site);
    if (!parent && inPlace)
        inPlace->GetWindow(&parent);
    if (!parent)
        return E_UNEXPECTED;
    if (inPlace && inPlace->CanInPlaceActivate() != S_OK)
        return E_FAIL;

    const RECT place = position ? *position : RECT{};
    m_window.reset(CreateWindowExW(0, kStageClass, L"", WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE, place.left, place.top,
                                   place.right - place.left, place.bottom - place.top, parent, nullptr, PlayerModule(),
                                   this));
    if (!m_window)
        return E_FAIL;
    if (inPlace)
        inPlace->OnInPlaceActivate();
    return S_OK;
}

STDMETHODIMP CPlayer::GetUserClassID(CLSID* clsid)
{
    if (!clsid)
        return E_POINTER;
    *clsid = Flash::kPlayerClass;
    return S_OK;
}

STDMETHODIMP CPlayer::GetMiscStatus(DWORD, DWORD* status)
{
    if (!status)
        return E_POINTER;
    *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE |
              OLEMISC_SETCLIENTSITEFIRST;
    return S_OK;
}

STDMETHODIMP CPlayer::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = m_window.get();
    return m_window ? S_OK : E_FAIL;
}

STDMETHODIMP CPlayer::InPlaceDeactivate()
{
    if (!m_window)
        return S_OK;
    m_window.reset();
    if (const auto inPlace = Com::Query<IOleInPlaceSite>(m_site))
        inPlace->OnInPlaceDeactivate();
    return S_OK;
}

STDMETHODIMP CPlayer::SetObjectRects(LPCRECT position, LPCRECT)
{
    if (!position)
        return E_POINTER;
    if (m_window) {
        MoveWindow(m_window.get(), position->left, position->top, position->right - position->left,
                   position->bottom - position->top, TRUE);
    }
    return S_OK;
}

STDMETHODIMP CPlayer::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                           BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR)
try {
    if (aspect != DVASPECT_CONTENT)
        return DV_E_DVASPECT;
    if (!dc || !bounds)
        return E_INVALIDARG;
    Render(dc, {bounds->left, bounds->top, bounds->right, bounds->bottom});
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CPlayer::SetAdvise(DWORD aspects, DWORD, IAdviseSink* sink)
{
    m_viewAspects = aspects;
    m_viewSink = sink;
    return S_OK;
}

STDMETHODIMP CPlayer::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink)
{
    if (aspects)
        *aspects = m_viewAspects;
    if (flags)
        *flags = 0;
    return sink ? Com::HandOut(m_viewSink, sink) : S_OK;
}

} // namespace Sandbox::Player
