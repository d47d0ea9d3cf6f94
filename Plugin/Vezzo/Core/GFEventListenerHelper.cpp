#include "Core/GFEventListenerHelper.h"

namespace {

// An element's one IGFElement pointer, by which elements are told apart.
IGFElement* Identity(IGFElement* element)
{
    return Com::Query<IGFElement>(element).Get();
}

} // namespace

CGFEventRouter::CGFEventRouter()
{
    m_eventSink.Bind(&CGFEventRouter::OnGFEvent);
    m_destroySink.Bind(&CGFEventRouter::OnGFElementDestroy);
}

CGFEventRouter::~CGFEventRouter()
{
    DetachAll();
}

bool CGFEventRouter::AddRoute(IGFElement* element, UINT event, Form form, Handler handler)
{
    IGFElement* const identity = Identity(element);
    const auto source = Com::Query<IGFEventSource>(identity);
    if (!source || FAILED(source->AddEventListener(event, m_eventSink)))
        return false;
    auto [entry, added] = m_listened.try_emplace(identity);
    if (added) {
        entry->second.element = identity;
        identity->AddDestroyListener(m_destroySink);
    }
    entry->second.handlers[{event, form}] = std::move(handler);
    return true;
}

void CGFEventRouter::Detach(IGFElement* element)
{
    const auto found = m_listened.find(Identity(element));
    if (found == m_listened.end())
        return;
    // The element and its handlers go when this ends, after the element has let go of the sinks.
    const Listened listened = std::move(found->second);
    m_listened.erase(found);
    listened.element->RemoveDestroyListener(m_destroySink);
    if (const auto source = Com::Query<IGFEventSource>(listened.element))
        source->RemoveEventListener(m_eventSink);
}

void CGFEventRouter::DetachAll()
{
    const auto listened = std::move(m_listened);
    m_listened.clear();
    for (const auto& [identity, entry] : listened) {
        entry.element->RemoveDestroyListener(m_destroySink);
        if (const auto source = Com::Query<IGFEventSource>(entry.element))
            source->RemoveEventListener(m_eventSink);
    }
}

HRESULT CGFEventRouter::OnGFEvent(UINT event, IGFElement* source, IYKData* data)
{
    const auto found = m_listened.find(Identity(source));
    if (found == m_listened.end())
        return S_OK;
    const auto& handlers = found->second.handlers;
    auto handler = handlers.find({event, Form::Plain});
    if (handler == handlers.end())
        handler = handlers.find({event, Form::Full});
    if (handler == handlers.end())
        return S_OK;
    // A copy: the handler may detach its element, or destroy this router with its owner.
    const Handler call = handler->second;
    call(event, source, data);
    return S_OK;
}

HRESULT CGFEventRouter::OnGFElementDestroy(IGFElement* element)
{
    Detach(element);
    return S_OK;
}
