#include "Flash/FlashEngine.h"

#include "Core/GFDelayReleaseMgr.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Core/VezzoHelper.h"
#include "Sdk/Client.h"

namespace {

// The movie is told that its engine goes away.
constexpr int kNotifyEngineDestroyed = 1010;

} // namespace

ComPtr<IFlashEngine> CreateFlashEngine()
{
    return Util::Core::CreateInstance<IFlashEngine>();
}

void CloseAndDelayRelease(ComPtr<IFlashEngine>& engine)
{
    const ComPtr<IFlashEngine> closing = std::move(engine);
    if (!closing)
        return;
    closing->Close();
    CGFDelayReleaseMgr::GetInstance().DelayRelease(closing.Get());
}

CFlashEngine::CFlashEngine() = default;

CFlashEngine::~CFlashEngine()
{
    CallFunction(MakeYKBSTR(VezzoHelper::GenerateCallFunctionCmd(nullptr, L"notify", L"%d", kNotifyEngineDestroyed)));
    m_events.DetachAll();
    m_player.Reset();
    m_container.Reset();
    m_windowlessElement.Reset();
}

STDMETHODIMP CFlashEngine::Create(IGFElement* parent, const RECT* rect, const POINT* offset, IFlashEventSink* sink)
try {
    if (!rect || !offset)
        return E_POINTER;
    const BOOL windowless = Util::Misc::IsServerControlBitOn(ControlBit::WindowlessFlash);
    if (windowless ? m_windowlessElement != nullptr : m_container != nullptr)
        return E_FAIL;

    ComPtr<IGFElement> player;
    if (windowless)
        player = Util::Core::CreateInstance<IGFFlashElement>();
    else
        player = Util::Core::CreateInstance<IGFActiveXContainer>();
    if (!player)
        return E_FAIL;

    m_windowless = windowless;
    m_rect = *rect;
    m_offset = *offset;
    m_sink = sink;

    RETURN_IF_FAILED(CGFElementImpl::Create(parent));
    // The player covers the engine's element wherever that is moved.
    player->SetFill(true);
    if (!windowless)
        Com::Query<IGFActiveXContainer>(player)->SetEventTarget(this);
    if (const HRESULT created = player->Create(this); FAILED(created)) {
        if (!windowless)
            Com::Query<IGFActiveXContainer>(player)->SetEventTarget(nullptr);
        return created;
    }

    SetRect(&m_rect, &m_offset);
    m_events.Attach(player.Get(), GFEvent::Closing, &CFlashEngine::OnPlayerClosing);
    if (windowless) {
        m_windowlessElement = Com::Query<IGFFlashElement>(player);
        m_events.Attach(player.Get(), Flash::ElementEvent::FlashCall, &CFlashEngine::OnFlashCall);
        m_events.Attach(player.Get(), Flash::ElementEvent::FSCommand, &CFlashEngine::OnFSCommand);
        m_windowlessElement->put_Scale(MakeYKBSTR(L"NoBorder"));
        m_windowlessElement->put_SAlign(MakeYKBSTR(L"LT"));
    } else {
        m_container = Com::Query<IGFActiveXContainer>(player);
        ComPtr<IUnknown> control;
        if (SUCCEEDED(m_container->GetControl(&control)))
            m_player = Com::Query<IShockwaveFlash>(control);
        if (m_player) {
            m_player->put_Scale(MakeYKBSTR(L"NoBorder"));
            m_player->put_SAlign(MakeYKBSTR(L"LT"));
        }
    }
    // The mouse that the movie leaves goes on to the element that the engine lies in, such as the avatar control.
    SetPassesInput(true);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CFlashEngine::SetRect(const RECT* rect, const POINT* offset)
{
    if (!rect || !offset)
        return E_POINTER;
    m_rect = *rect;
    m_offset = *offset;
    SetBounds(
        {m_offset.x, m_offset.y, m_offset.x + (m_rect.right - m_rect.left), m_offset.y + (m_rect.bottom - m_rect.top)});
    return S_OK;
}

template <class Windowless, class Windowed>
HRESULT CFlashEngine::PlayerCall(const Windowless& windowless, const Windowed& windowed)
{
    if (m_windowlessElement)
        return windowless(m_windowlessElement.Get());
    if (!m_player)
        return E_NOTIMPL;
    try {
        return windowed(m_player.Get());
    } catch (...) {
        return E_FAIL;
    }
}

STDMETHODIMP CFlashEngine::put_Movie(BSTR url)
{
    return PlayerCall([&](IGFFlashElement* element) { return element->put_Movie(url); },
                      [&](IShockwaveFlash* player) { return player->put_Movie(url); });
}

STDMETHODIMP CFlashEngine::LoadMovie(int layer, BSTR url)
{
    return PlayerCall([&](IGFFlashElement* element) { return element->LoadMovie(layer, url); },
                      [&](IShockwaveFlash* player) { return player->LoadMovie(layer, url); });
}

STDMETHODIMP CFlashEngine::Play()
{
    return PlayerCall([](IGFFlashElement* element) { return element->Play(); },
                      [](IShockwaveFlash* player) { return player->Play(); });
}

STDMETHODIMP CFlashEngine::Stop()
{
    return PlayerCall([](IGFFlashElement* element) { return element->Stop(); },
                      [](IShockwaveFlash* player) { return player->Stop(); });
}

STDMETHODIMP CFlashEngine::TGotoLabel(BSTR target, BSTR label)
{
    return PlayerCall([&](IGFFlashElement* element) { return element->TGotoLabel(target, label); },
                      [&](IShockwaveFlash* player) { return player->TGotoLabel(target, label); });
}

STDMETHODIMP CFlashEngine::TPlay(BSTR target)
{
    return PlayerCall([&](IGFFlashElement* element) { return element->TPlay(target); },
                      [&](IShockwaveFlash* player) { return player->TPlay(target); });
}

STDMETHODIMP CFlashEngine::SetVariable(BSTR name, BSTR value)
{
    return PlayerCall([&](IGFFlashElement* element) { return element->SetVariable(name, value); },
                      [&](IShockwaveFlash* player) { return player->SetVariable(name, value); });
}

STDMETHODIMP CFlashEngine::CallFunction(BSTR request)
try {
    VEZZO_LOG(LogKey::Vezzo, L"调用Vezzo主影片CallFunction(bsRequest:%s)\r\n", TextOf(request));
    return PlayerCall([&](IGFFlashElement* element) { return element->CallFunction(request); },
                      [&](IShockwaveFlash* player) {
                          CYKBSTR response;
                          return player->CallFunction(request, response.Put());
                      });
}
COM_CATCH_RETURN()

STDMETHODIMP CFlashEngine::Close()
{
    if (m_container)
        m_container->SetEventTarget(nullptr);
    m_sink = nullptr;
    return S_OK;
}

STDMETHODIMP CFlashEngine::GetControl(IUnknown** control)
{
    if (!control)
        return E_INVALIDARG;
    IGFElement* const player = PlayerElement();
    if (!player)
        return E_FAIL;
    return Com::HandOut(player, control);
}

STDMETHODIMP CFlashEngine::Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                  EXCEPINFO* exception, UINT* argumentError)
{
    if (!m_sink)
        return S_OK;
    // The sink may let go of the engine.
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    return m_sink->OnEvent(dispid, iid, lcid, flags, params, result, exception, argumentError);
}

IGFElement* CFlashEngine::PlayerElement() const
{
    if (m_windowlessElement)
        return m_windowlessElement.Get();
    return m_container.Get();
}

HRESULT CFlashEngine::Relay(DISPID dispid, std::initializer_list<const CYKBSTR*> arguments)
{
    if (!m_sink)
        return S_OK;
    std::vector<VARIANT> values;
    for (const CYKBSTR* argument : arguments) {
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = *argument;
        values.push_back(value);
    }
    DISPPARAMS params{values.data(), nullptr, static_cast<UINT>(values.size()), 0};
    VARIANT result;
    VariantInit(&result);
    const HRESULT answer = m_sink->OnEvent(dispid, IID_NULL, 0, 0, &params, &result, nullptr, nullptr);
    VariantClear(&result);
    return answer;
}

void CFlashEngine::OnFlashCall(IYKData* data)
{
    const CYKBSTR request(Bag::GetString(data, L"request"));
    Relay(Flash::Event::FlashCall, {&request});
}

void CFlashEngine::OnFSCommand(IYKData* data)
{
    const CYKBSTR command(Bag::GetString(data, L"command"));
    const CYKBSTR arguments(Bag::GetString(data, L"args"));
    Relay(Flash::Event::FSCommand, {&command, &arguments});
}

void CFlashEngine::OnPlayerClosing()
{
    if (!m_windowless)
        Close();
}
