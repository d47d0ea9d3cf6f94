// Routes the events of any number of elements to member functions of its owner, of which it is a member. It holds each
// element until that is detached or destroyed. User-interface thread.
//
//     CGFEventListenerHelper<CEditor> m_events{this};
//     m_events.Attach(button.Get(), GFEvent::Click, &CEditor::OnOK);
//
// A handler may detach anything and delete the owner; a reference-counted owner lives until the handler returns.
#pragma once

#include "Core/ElementHolders.h"

#include <functional>
#include <map>

// The part that does not depend on the owner's class.
class CGFEventRouter {
public:
    CGFEventRouter(const CGFEventRouter&) = delete;

    void Detach(IGFElement* element);
    void DetachAll();

protected:
    using Handler = std::function<void(UINT event, IGFElement* source, IYKData* data)>;
    // When an event has a handler of each form, the plain one is called.
    enum class Form { Plain, Full };

    CGFEventRouter();
    ~CGFEventRouter();

    bool AddRoute(IGFElement* element, UINT event, Form form, Handler handler);

private:
    struct Listened {
        ComPtr<IGFElement> element;
        std::map<std::pair<UINT, Form>, Handler> handlers;
    };

    HRESULT OnGFEvent(UINT event, IGFElement* source, IYKData* data);
    HRESULT OnGFElementDestroy(IGFElement* element);

    std::map<IGFElement*, Listened> m_listened;
    CGFEventListener<CGFEventRouter> m_eventSink{this};
    CGFElementDestroyListener<CGFEventRouter> m_destroySink{this};
};

template <class T>
class CGFEventListenerHelper : public CGFEventRouter {
public:
    explicit CGFEventListenerHelper(T* owner) : m_owner(owner) {}

    // The handler takes the event's IYKData*, or nothing; its result is not used. It is a member function, or anything
    // else that can be called with the owner first. False for a null element.
    template <class Method>
    bool Attach(IGFElement* element, UINT event, Method method)
    {
        return AddRoute(element, event, Form::Plain,
                        [owner = m_owner, method](UINT, IGFElement*, [[maybe_unused]] IYKData* data) {
                            [[maybe_unused]] const auto alive = Com::KeepAlive(owner);
                            if constexpr (std::is_invocable_v<Method, T*, IYKData*>)
                                std::invoke(method, owner, data);
                            else
                                std::invoke(method, owner);
                        });
    }

    // The handler takes (UINT event, IGFElement* source, IYKData* data).
    template <class Method>
    bool AttachEx(IGFElement* element, UINT event, Method method)
    {
        return AddRoute(element, event, Form::Full,
                        [owner = m_owner, method](UINT id, IGFElement* source, IYKData* data) {
                            [[maybe_unused]] const auto alive = Com::KeepAlive(owner);
                            std::invoke(method, owner, id, source, data);
                        });
    }

private:
    T* const m_owner;
};
