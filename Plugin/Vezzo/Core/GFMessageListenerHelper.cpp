#include "Core/GFMessageListenerHelper.h"

namespace {

IGFElement* Identity(IGFElement* element)
{
    return Com::Query<IGFElement>(element).Get();
}

} // namespace

CGFMessageRouter::CGFMessageRouter()
{
    m_messageSink.Bind(&CGFMessageRouter::OnMessage);
    m_destroySink.Bind(&CGFMessageRouter::OnGFElementDestroy);
}

CGFMessageRouter::~CGFMessageRouter()
{
    Detach();
}

HRESULT CGFMessageRouter::Attach(IGFElement* element)
{
    IGFElement* const identity = Identity(element);
    if (!identity)
        return E_FAIL;
    if (identity == m_element.Get())
        return S_OK;
    const auto source = Com::Query<IGFMessageSource>(identity);
    if (!source)
        return E_FAIL;
    if (m_element)
        Detach();
    m_element = identity;
    identity->AddDestroyListener(m_destroySink);
    const HRESULT result = source->AddMessageListener(m_messageSink);
    if (FAILED(result))
        StopListening();
    return result;
}

void CGFMessageRouter::Detach()
{
    StopListening();
    const auto handlers = std::move(m_handlers);
    m_handlers.clear();
}

void CGFMessageRouter::Swallow(IGFElement* source, UINT message)
{
    AddRoute(source, message, Form::Plain, [](IGFElement*, GFMessage& swallowed) { swallowed.handled = true; });
}

void CGFMessageRouter::AddRoute(IGFElement* source, UINT message, Form form, Handler handler)
{
    m_handlers[{Identity(source), message, form}] = std::move(handler);
}

void CGFMessageRouter::StopListening()
{
    const ComPtr<IGFElement> element = std::move(m_element);
    m_element = nullptr;
    if (!element)
        return;
    if (const auto source = Com::Query<IGFMessageSource>(element))
        source->RemoveMessageListener(m_messageSink);
    element->RemoveDestroyListener(m_destroySink);
}

HRESULT CGFMessageRouter::OnMessage(IGFElement* source, GFMessage& message)
{
    IGFElement* const identity = Identity(source);
    auto handler = m_handlers.find({identity, message.id, Form::Plain});
    if (handler == m_handlers.end())
        handler = m_handlers.find({identity, message.id, Form::Full});
    if (handler == m_handlers.end())
        return S_OK;
    // A copy: the handler may detach, or destroy this router with its owner.
    const Handler call = handler->second;
    call(source, message);
    return S_OK;
}

HRESULT CGFMessageRouter::OnGFElementDestroy(IGFElement* element)
{
    if (Identity(element) == m_element.Get())
        Detach();
    return S_OK;
}
