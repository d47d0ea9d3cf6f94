// A small element made by hand, for the element glue's tests: a parent, its listeners, and what is asked of it.
#pragma once

#include "Sdk/Element.h"

#include <algorithm>

class FakeElement final : public Com::Object<IGFElement, IGFEventSource, IGFMessageSource> {
public:
    // What the element was asked, in order: "Detach", "AddEvent 5", "RemoveEvent", "AddDestroy" and so on.
    std::vector<std::wstring> calls;
    ComPtr<IGFElement> parent;
    std::vector<std::pair<UINT, ComPtr<IGFEventListener>>> eventListeners;
    std::vector<ComPtr<IGFMessageListener>> messageListeners;
    std::vector<ComPtr<IGFElementDestroyListener>> destroyListeners;
    // A source that refuses new listeners.
    bool refuses = false;

    // Tells the listeners, as a source does.
    void Raise(UINT event)
    {
        const auto listeners = eventListeners;
        for (const auto& [id, listener] : listeners) {
            if (id == event)
                listener->OnGFEvent(event, this, nullptr);
        }
    }
    void Send(GFMessage& message)
    {
        const auto listeners = messageListeners;
        for (const auto& listener : listeners)
            listener->OnMessage(this, message);
    }
    void TellDestroyed()
    {
        const auto listeners = destroyListeners;
        for (const auto& listener : listeners)
            listener->OnGFElementDestroy(this);
    }

    // IGFElement
    STDMETHODIMP Create(IGFElement*) override { return E_NOTIMPL; }
    STDMETHODIMP Destroy() override { return E_NOTIMPL; }
    STDMETHODIMP Uninit() override { return E_NOTIMPL; }
    STDMETHODIMP Detach() override
    {
        calls.push_back(L"Detach");
        parent.Reset();
        return S_OK;
    }
    STDMETHODIMP_(ComPtr<IGFElement>) GetParent() override { return parent; }
    STDMETHODIMP_(std::vector<ComPtr<IGFElement>>) GetChildren() override { return {}; }
    STDMETHODIMP_(ComPtr<IGFElement>) FindChild(LPCWSTR name) override
    {
        calls.push_back(L"FindChild");
        return name && name == std::wstring_view(L"child") ? this : nullptr;
    }
    STDMETHODIMP_(ComPtr<IGFFrame>) GetFrame() override { return nullptr; }
    STDMETHODIMP_(HWND) GetWindowHandle() override { return nullptr; }
    STDMETHODIMP_(GFProperties) GetProperties() override { return {}; }
    STDMETHODIMP SetProperties(const GFProperties&) override { return E_NOTIMPL; }
    STDMETHODIMP ApplyStyle(LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP_(RECT) GetBoundsIn(GFSpace) override { return {}; }
    STDMETHODIMP SetBounds(const RECT&) override { return E_NOTIMPL; }
    STDMETHODIMP Invalidate() override { return E_NOTIMPL; }
    STDMETHODIMP Focus() override { return E_NOTIMPL; }
    STDMETHODIMP AddDestroyListener(IGFElementDestroyListener* listener) override
    {
        calls.push_back(L"AddDestroy");
        destroyListeners.emplace_back(listener);
        return S_OK;
    }
    STDMETHODIMP RemoveDestroyListener(IGFElementDestroyListener* listener) override
    {
        calls.push_back(L"RemoveDestroy");
        return Remove(destroyListeners, listener);
    }
    STDMETHODIMP_(IGFElement*) GetInner() override { return this; }

    // IGFEventSource
    STDMETHODIMP AddEventListener(UINT event, IGFEventListener* listener) override
    {
        calls.push_back(L"AddEvent " + std::to_wstring(event));
        if (refuses)
            return E_FAIL;
        // As a source does, adding one again changes nothing.
        if (std::ranges::find(eventListeners, std::pair(event, ComPtr<IGFEventListener>(listener))) ==
            eventListeners.end())
            eventListeners.emplace_back(event, listener);
        return S_OK;
    }
    STDMETHODIMP RemoveEventListener(IGFEventListener* listener) override
    {
        calls.push_back(L"RemoveEvent");
        std::erase_if(eventListeners, [&](const auto& entry) { return entry.second.Get() == listener; });
        return S_OK;
    }
    STDMETHODIMP RaiseEvent(UINT event, IYKData*) override
    {
        Raise(event);
        return S_OK;
    }

    // IGFMessageSource
    STDMETHODIMP AddMessageListener(IGFMessageListener* listener) override
    {
        calls.push_back(L"AddMessage");
        if (refuses)
            return E_FAIL;
        messageListeners.emplace_back(listener);
        return S_OK;
    }
    STDMETHODIMP RemoveMessageListener(IGFMessageListener* listener) override
    {
        calls.push_back(L"RemoveMessage");
        return Remove(messageListeners, listener);
    }

private:
    template <class I>
    static HRESULT Remove(std::vector<ComPtr<I>>& listeners, I* listener)
    {
        return std::erase_if(listeners, [&](const ComPtr<I>& entry) { return entry.Get() == listener; }) ? S_OK
                                                                                                         : E_FAIL;
    }
};

template <class T>
ULONG CountOf(T* object)
{
    object->AddRef();
    return object->Release();
}
