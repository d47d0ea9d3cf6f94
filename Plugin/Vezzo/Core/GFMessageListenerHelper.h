// Routes the messages of one element, and the input of its descendants, to member functions of its owner, of which it
// is a member. It holds the element until that is detached or destroyed. User-interface thread.
//
//     CGFMessageListenerHelper<CPage> m_messages{this};
//     m_messages.Attach(panel.Get());
//     m_messages.AddHandler(button.Get(), GFMsg::MouseEnter, &CPage::OnButtonEnter);
//
// A handler may detach anything and delete the owner; a reference-counted owner lives until the handler returns.
#pragma once

#include "Core/ElementHolders.h"

#include <functional>
#include <map>
#include <tuple>

// The part that does not depend on the owner's class.
class CGFMessageRouter {
public:
    CGFMessageRouter(const CGFMessageRouter&) = delete;

    // Takes the place of an earlier element and of that element's handlers. E_FAIL for a null element.
    HRESULT Attach(IGFElement* element);
    // Also drops every handler.
    void Detach();

    // Marks that message of that element as handled, and does nothing else.
    void Swallow(IGFElement* source, UINT message);

protected:
    using Handler = std::function<void(IGFElement* source, GFMessage& message)>;
    // When a message has a handler of each form, the plain one is called.
    enum class Form { Plain, Full };

    CGFMessageRouter();
    ~CGFMessageRouter();

    void AddRoute(IGFElement* source, UINT message, Form form, Handler handler);

private:
    void StopListening();
    HRESULT OnMessage(IGFElement* source, GFMessage& message);
    HRESULT OnGFElementDestroy(IGFElement* element);

    ComPtr<IGFElement> m_element;
    std::map<std::tuple<IGFElement*, UINT, Form>, Handler> m_handlers;
    CGFMessageListener<CGFMessageRouter> m_messageSink{this};
    CGFElementDestroyListener<CGFMessageRouter> m_destroySink{this};
};

template <class T>
class CGFMessageListenerHelper : public CGFMessageRouter {
public:
    explicit CGFMessageListenerHelper(T* owner) : m_owner(owner) {}

    // The handler takes the GFMessage&, or nothing; its result is not used. It is a member function, or anything else
    // that can be called with the owner first.
    template <class Method>
    void AddHandler(IGFElement* source, UINT id, Method method)
    {
        AddRoute(source, id, Form::Plain, [owner = m_owner, method](IGFElement*, [[maybe_unused]] GFMessage& message) {
            [[maybe_unused]] const auto alive = Com::KeepAlive(owner);
            if constexpr (std::is_invocable_v<Method, T*, GFMessage&>)
                std::invoke(method, owner, message);
            else
                std::invoke(method, owner);
        });
    }

    // The handler takes (IGFElement* source, GFMessage& message).
    template <class Method>
    void AddHandlerEx(IGFElement* source, UINT id, Method method)
    {
        AddRoute(source, id, Form::Full, [owner = m_owner, method](IGFElement* element, GFMessage& message) {
            [[maybe_unused]] const auto alive = Com::KeepAlive(owner);
            std::invoke(method, owner, element, message);
        });
    }

private:
    T* const m_owner;
};
