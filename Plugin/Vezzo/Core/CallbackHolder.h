// How the host reaches a component. The host calls COM interfaces; a component owns, for each interface that it must
// present, one member that holds a small reference-counted object, and that object forwards each call to a member
// function of the owner:
//
//     CYKTimerCallback<CMiscTSFetcher> m_timer{this, &CMiscTSFetcher::OnTimer};
//     YKTimer::SetTimeout(3000, m_timer, 1);
//
// The object holds no reference on its owner. Destroying the member (with the owner) unbinds the object, which then
// lives on as long as the host holds it and answers every call with S_OK, doing nothing; so does an operation that no
// handler is bound to. Each forwarded call is a performance transaction named "*.COMSINK-", the operation and the
// handler's code address, recorded under "Holder<class Owner>::Operation".
//
// A holder kind is a few lines: an object class that lists its handlers and forwards each operation, and an alias of
// the member. User-interface thread; the reference count alone is atomic.
#pragma once

#include "Core/PerfScope.h"

#include <tuple>

namespace Holders {

// "CMiscTSFetcher" from a signature that ends "[with T = CMiscTSFetcher]".
CYKStringW TypeNameFromSignature(const char* signature);

template <class T>
const CYKStringW& TypeName()
{
    static const CYKStringW name = TypeNameFromSignature(__PRETTY_FUNCTION__);
    return name;
}

// "*.COMSINK-OnTimer<Addr-0x6a2f1c40>".
CYKStringW SinkTraceName(LPCWSTR operation, const void* handlerAddress);

// A handler: a member function of the owner that takes the operation's arguments.
template <class Owner, class... Args>
using Handler = HRESULT (Owner::*)(Args...);

template <class Owner, class Interface, class... Handlers>
class HolderObject : public Com::Object<Interface> {
public:
    using OwnerType = Owner;
    using InterfaceType = Interface;
    using HandlerSet = std::tuple<Handlers...>;

    void Bind(Owner* owner, const HandlerSet& handlers)
    {
        m_owner = owner;
        m_handlers = handlers;
    }

    void Unbind()
    {
        m_owner = nullptr;
        m_handlers = {};
    }

protected:
    // The object's reference on itself keeps it whole should the handler drop the host's last one. No exception
    // leaves for the host.
    template <size_t N, class... Args>
    HRESULT Forward(LPCWSTR holder, LPCWSTR operation, Args&&... args)
    try {
        Owner* const owner = m_owner;
        const auto handler = std::get<N>(m_handlers);
        if (!owner || !handler)
            return S_OK;
        [[maybe_unused]] const auto alive = Com::KeepAlive(this);
        const CPerfTransScope scope(VEZZO_WIDEN(__FILE__), __LINE__, CPerfTransScope::kLevel,
                                    CYKStringW(holder) + L"<class " + TypeName<Owner>() + L">::" + operation,
                                    SinkTraceName(operation, CodeAddress(owner, handler)));
        return (owner->*handler)(std::forward<Args>(args)...);
    }
    COM_CATCH_RETURN()

private:
    template <class Method>
    static const void* CodeAddress(Owner* owner, Method handler)
    {
#ifdef __clang__
        // Clang, which only analyses this code, has no bound member pointer conversion.
        (void)owner;
        (void)handler;
        return nullptr;
#else
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
        return reinterpret_cast<const void*>(owner->*handler);
#pragma GCC diagnostic pop
#endif
    }

    Owner* m_owner = nullptr;
    HandlerSet m_handlers{};
};

// The owner's member. It converts to the interface pointer that the owner hands to the host.
template <class Object>
class HolderMember {
public:
    using Owner = typename Object::OwnerType;
    using Interface = typename Object::InterfaceType;

    // The handlers given are bound to the first operations, in the interface's order.
    template <class... Given>
    explicit HolderMember(Owner* owner, Given... handlers) : m_owner(owner), m_object(Com::Make<Object>())
    {
        Bind(handlers...);
    }
    HolderMember(const HolderMember&) = delete;
    HolderMember& operator=(const HolderMember&) = delete;
    ~HolderMember() { m_object->Unbind(); }

    // Binds the owner again, with these handlers for the first operations and none for the rest; null leaves an
    // operation unbound.
    template <class... Given>
    void Bind(Given... handlers)
    {
        static_assert(sizeof...(Given) <= std::tuple_size_v<typename Object::HandlerSet>);
        typename Object::HandlerSet set{};
        [&]<size_t... N>(std::index_sequence<N...>)
        {
            ((std::get<N>(set) = handlers), ...);
        }
        (std::index_sequence_for<Given...>());
        m_object->Bind(m_owner, set);
    }

    // Calls that still arrive do nothing.
    void Unbind() { m_object->Unbind(); }

    Interface* Get() const { return m_object.Get(); }
    operator Interface*() const { return Get(); }

private:
    Owner* const m_owner;
    const ComPtr<Object> m_object;
};

} // namespace Holders
