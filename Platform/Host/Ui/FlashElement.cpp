/*
 * Wraps the player control as an element with methods of its own: calls are forwarded to the
 * player, and two of the player's events are raised again as element events with their arguments
 * in named data. The control is created with the element and released before the base is torn
 * down, because its callbacks hold a plain pointer to the element. Drawing and mouse input pass
 * through the same control.
 */
#include "Host/Ui/FlashElement.h"

namespace Host {

namespace {

// A dispatch call's arguments lie in reverse order; a missing or other argument reads as empty.
CYKStringW Argument(const DISPPARAMS* params, UINT index)
{
    // Covers a call without arguments and an index past the end, so callers need not check the
    // count.
    if (!params || index >= params->cArgs)
        return {};
    // With two arguments, index 0 reads rgvarg[1] and index 1 reads rgvarg[0].
    const VARIANT& argument = params->rgvarg[params->cArgs - 1 - index];
    // A null BSTR is a valid empty string and is tested apart. The explicit length keeps null
    // characters inside the text, at which a plain pointer copy would stop.
    return argument.vt == VT_BSTR && argument.bstrVal ? CYKStringW(argument.bstrVal, SysStringLen(argument.bstrVal))
                                                      : CYKStringW();
}

} // namespace

ComPtr<IUnknown> MakeFlashElement()
{
    return MakeElement<FlashElement>();
}

HRESULT FlashElement::OnCreate(Node* parent)
{
    RETURN_IF_FAILED(Node::OnCreate(parent));
    // Without a registered player the element stays empty, and its operations fail.
    m_control.Create([this](DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                            UINT*) { return OnControlEvent(dispid, params); },
                     [this] { Invalidate(); });
    // Requested whether or not the control could be created, so the first picture is drawn either
    // way.
    Invalidate();
    return S_OK;
}

void FlashElement::OnDestroyed()
{
    // Released while the element is still whole, since the control can call back into it until
    // then.
    m_control.Release();
    Node::OnDestroyed();
}

HRESULT FlashElement::OnControlEvent(DISPID dispid, DISPPARAMS* params)
try {
    // A listener may destroy this element.
    const ComPtr<IGFElement> self = Outer();
    // The request travels as one string under "request"; it is not parsed here.
    if (dispid == Flash::Event::FlashCall)
        return RaiseEvent(Flash::ElementEvent::FlashCall,
                          Util::Data::CreateYKData({{L"request", Argument(params, 0)}}).Get());
    // Carries two strings, the command and its arguments; a missing second one arrives as an empty
    // "args".
    if (dispid == Flash::Event::FSCommand)
        return RaiseEvent(
            Flash::ElementEvent::FSCommand,
            Util::Data::CreateYKData({{L"command", Argument(params, 0)}, {L"args", Argument(params, 1)}}).Get());
    // Other events are accepted and dropped, so the player does not see an error for them.
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT FlashElement::KindMessage(IGFElement* source, GFMessage& message)
{
    if (m_control.PassMouse(message, WindowBounds())) {
        message.handled = true;
        return S_OK;
    }
    // Reached only when the control did not take the click itself; otherwise the menu would open
    // on top of the player's own handling.
    if (message.id == GFMsg::RButtonUp) {
        ShowPlayerMenu(m_control.Player(), message.screenPoint);
        message.handled = true;
        return S_OK;
    }
    return Node::KindMessage(source, message);
}

void FlashElement::DrawContent(PaintContext& context, const RECT& content, const RECT& clip)
{
    m_control.Draw(context, content, clip);
}

// One place for the check that a player exists: without one the operation answers E_FAIL,
// otherwise the player's own result is returned unchanged. The call receives a reference, so the
// lambdas need no null check.
template <class Call>
HRESULT FlashElement::Forward(const Call& call)
{
    IShockwaveFlash* player = m_control.Player();
    return player ? call(*player) : E_FAIL;
}

STDMETHODIMP FlashElement::put_Movie(BSTR url)
{
    // Capturing by reference is fine here, because Forward runs the lambda before it returns.
    return Forward([&](IShockwaveFlash& player) { return player.put_Movie(url); });
}

STDMETHODIMP FlashElement::LoadMovie(int layer, BSTR url)
{
    return Forward([&](IShockwaveFlash& player) { return player.LoadMovie(layer, url); });
}

STDMETHODIMP FlashElement::Play()
{
    return Forward([](IShockwaveFlash& player) { return player.Play(); });
}

STDMETHODIMP FlashElement::Stop()
{
    return Forward([](IShockwaveFlash& player) { return player.Stop(); });
}

STDMETHODIMP FlashElement::TGotoLabel(BSTR target, BSTR label)
{
    return Forward([&](IShockwaveFlash& player) { return player.TGotoLabel(target, label); });
}

STDMETHODIMP FlashElement::TPlay(BSTR target)
{
    return Forward([&](IShockwaveFlash& player) { return player.TPlay(target); });
}

STDMETHODIMP FlashElement::SetVariable(BSTR name, BSTR value)
{
    return Forward([&](IShockwaveFlash& player) { return player.SetVariable(name, value); });
}

STDMETHODIMP FlashElement::CallFunction(BSTR request)
{
    return Forward([&](IShockwaveFlash& player) {
        // The player demands somewhere to put its answer, but this method has no way to return it,
        // so the string is dropped when the lambda ends.
        CYKBSTR response;
        return player.CallFunction(request, response.Put());
    });
}

STDMETHODIMP FlashElement::put_Scale(BSTR scale)
{
    return Forward([&](IShockwaveFlash& player) { return player.put_Scale(scale); });
}

STDMETHODIMP FlashElement::put_SAlign(BSTR align)
{
    return Forward([&](IShockwaveFlash& player) { return player.put_SAlign(align); });
}

STDMETHODIMP FlashElement::SetTransparent(bool transparent)
{
    // Goes to the hosting object and not through Forward, so it answers S_OK even without a
    // player.
    m_control.SetTransparent(transparent);
    // The mode changes how the element is drawn, so the present picture is out of date.
    Invalidate();
    return S_OK;
}

} // namespace Host
