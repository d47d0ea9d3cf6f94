// The holders by which elements tell their events, their messages and their destruction. Each is a member of its owner;
// see CallbackHolder.h.
#pragma once

#include "Core/CallbackHolder.h"
#include "Sdk/Element.h"

namespace Holders {

template <class T>
class EventListener final : public HolderObject<T, IGFEventListener, Handler<T, UINT, IGFElement*, IYKData*>> {
public:
    STDMETHODIMP OnGFEvent(UINT event, IGFElement* source, IYKData* data) override
    {
        return this->template Forward<0>(L"CGFEventListener", L"OnGFEvent", event, source, data);
    }
};

template <class T>
class MessageListener final : public HolderObject<T, IGFMessageListener, Handler<T, IGFElement*, GFMessage&>> {
public:
    STDMETHODIMP OnMessage(IGFElement* source, GFMessage& message) override
    {
        return this->template Forward<0>(L"CGFMessageListener", L"OnMessage", source, message);
    }
};

template <class T>
class ElementDestroyListener final : public HolderObject<T, IGFElementDestroyListener, Handler<T, IGFElement*>> {
public:
    STDMETHODIMP OnGFElementDestroy(IGFElement* element) override
    {
        return this->template Forward<0>(L"CGFElementDestroyListener", L"OnGFElementDestroy", element);
    }
};

} // namespace Holders

template <class T>
using CGFEventListener = Holders::HolderMember<Holders::EventListener<T>>;
template <class T>
using CGFMessageListener = Holders::HolderMember<Holders::MessageListener<T>>;
template <class T>
using CGFElementDestroyListener = Holders::HolderMember<Holders::ElementDestroyListener<T>>;
