#include "Flash/FlashPlayWnd.h"

#include "Core/HostAccess.h"

namespace {

constexpr wchar_t kWindowName[] = L"FlashPlay";
constexpr wchar_t kDoneCall[] = L"closeMagicMovie";
constexpr wchar_t kShowMagicItem[] =
    L"<invoke name=\"showMagicItem\" returntype=\"xml\"><arguments></arguments></invoke>";

} // namespace

CFlashPlayWnd::CFlashPlayWnd() = default;

CFlashPlayWnd::~CFlashPlayWnd()
{
    CloseAndDelayRelease(m_engine);
    m_messages.Detach();
    if (const ComPtr<IGFPopupFrame> window = std::move(m_window)) {
        window->Show(SW_HIDE);
        window->Destroy();
    }
    m_mainEngine.Reset();
}

HRESULT CFlashPlayWnd::Create(IGFElement* parent, RECT screenRect, DWORD)
try {
    if (m_window)
        return E_FAIL;
    const ComPtr<IGFPopupFrame> window = Util::Core::CreateInstance<IGFPopupFrame>();
    if (!window)
        return E_FAIL;
    window->SetName(kWindowName);
    window->SetBounds(screenRect);
    // The movie plays over the avatar, which shows wherever the movie draws nothing.
    window->SetTransparent(true);
    RETURN_IF_FAILED(window->Create(parent));
    m_window = window;
    window->Show(SW_SHOW);
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT CFlashPlayWnd::SetMainEngine(IFlashEngine* mainEngine, const RECT* rect)
{
    if (rect)
        m_rect = *rect;
    m_mainEngine = mainEngine;
    return S_OK;
}

HRESULT CFlashPlayWnd::Play(const CYKStringW& url, const RECT* rect)
try {
    if (!rect)
        return E_POINTER;
    const RECT bounds = *rect;
    m_messages.Detach();
    CloseAndDelayRelease(m_engine);

    ComPtr<IFlashEngine> engine = CreateFlashEngine();
    if (!engine)
        return E_FAIL;
    const POINT origin{};
    if (const HRESULT created = engine->Create(m_window.Get(), &bounds, &origin, this); FAILED(created)) {
        CloseAndDelayRelease(engine);
        return created;
    }
    m_engine = engine;

    ComPtr<IUnknown> control;
    engine->GetControl(&control);
    if (const auto windowless = Com::Query<IGFFlashElement>(control))
        windowless->SetTransparent(true);
    else if (const auto container = Com::Query<IGFActiveXContainer>(control))
        container->SetTransparent(true);
    const auto life = m_life.Watch();
    engine->put_Movie(MakeYKBSTR(url));
    engine->Play();
    if (life.expired())
        return S_OK;
    // The player shows no menu of its own.
    if (const auto player = Com::Query<IGFElement>(control); player && SUCCEEDED(m_messages.Attach(player.Get())))
        m_messages.Swallow(player.Get(), GFMsg::RButtonUp);
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT CFlashPlayWnd::SetPosition(const POINT* offset)
{
    if (!offset || !m_window || !m_engine)
        return S_OK;
    const RECT place{m_rect.left + offset->x, m_rect.top + offset->y, m_rect.right + offset->x,
                     m_rect.bottom + offset->y};
    const POINT origin{};
    m_window->SetBounds(place);
    m_engine->SetRect(&place, &origin);
    return S_OK;
}

HRESULT CFlashPlayWnd::Close()
{
    m_messages.Detach();
    CloseAndDelayRelease(m_engine);
    m_mainEngine.Reset();
    if (const ComPtr<IGFPopupFrame> window = std::move(m_window))
        window->Close();
    return S_OK;
}

HRESULT CFlashPlayWnd::OnEvent(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*)
try {
    if (dispid != Flash::Event::FlashCall)
        return E_NOTIMPL;
    if (MovieCall::RequestOf(params).find(kDoneCall) == CYKStringW::npos)
        return E_NOTIMPL;
    // The avatar movie's answer may delete this window.
    const auto life = m_life.Watch();
    if (const ComPtr<IFlashEngine> mainEngine = m_mainEngine)
        mainEngine->CallFunction(MakeYKBSTR(kShowMagicItem));
    if (!life.expired())
        Close();
    return S_OK;
}
COM_CATCH_RETURN()
