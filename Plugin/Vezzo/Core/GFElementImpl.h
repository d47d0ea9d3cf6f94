// The base of every element class. It wraps an element of the host, which does the work, and forwards to it whatever
// the class does not override; without one (no host runs) every operation fails. User-interface thread.
//
//     class CClipRect final : public CGFElementImpl<IClipRect> {
//         STDMETHODIMP Create(IGFElement* parent) override { return CreateFromLayout(L"Panel.xml|Clip", parent); }
//         STDMETHODIMP OnEvent(IGFElement* source, GFMessage& message) override
//         {
//             if (source == this && message.id == GFMsg::Paint) ...
//             return CGFElementImpl::OnEvent(source, message);
//         }
//     };
//
// Main is IGFElement or an interface that extends it. A derived class adds interfaces with Com::Extends.
#pragma once

#include "Core/GFUtil.h"

template <class Main, class... Interfaces>
class CGFElementImpl : public Com::CoClass<Main, IGFMessageSource, IGFEventSource, IGFElementHandler, Interfaces...> {
public:
    // This object's interface, without a reference.
    template <class I = IGFElement>
    I* GetElement()
    {
        return Com::Query<I>(static_cast<Main*>(this)).Get();
    }

    // IGFElement
    STDMETHODIMP Create(IGFElement* parent) override { return Forward(&IGFElement::Create, parent); }
    STDMETHODIMP Destroy() override { return Forward(&IGFElement::Destroy); }
    STDMETHODIMP Uninit() override { return Forward(&IGFElement::Uninit); }
    STDMETHODIMP Detach() override { return Forward(&IGFElement::Detach); }
    STDMETHODIMP_(ComPtr<IGFElement>) GetParent() override { return Forward(&IGFElement::GetParent); }
    STDMETHODIMP_(std::vector<ComPtr<IGFElement>>) GetChildren() override { return Forward(&IGFElement::GetChildren); }
    STDMETHODIMP_(ComPtr<IGFElement>) FindChild(LPCWSTR name) override { return Forward(&IGFElement::FindChild, name); }
    STDMETHODIMP_(ComPtr<IGFFrame>) GetFrame() override { return Forward(&IGFElement::GetFrame); }
    STDMETHODIMP_(HWND) GetWindowHandle() override { return Forward(&IGFElement::GetWindowHandle); }
    STDMETHODIMP_(GFProperties) GetProperties() override { return Forward(&IGFElement::GetProperties); }
    STDMETHODIMP SetProperties(const GFProperties& values) override
    {
        return Forward(&IGFElement::SetProperties, values);
    }
    STDMETHODIMP ApplyStyle(LPCWSTR style) override { return Forward(&IGFElement::ApplyStyle, style); }
    STDMETHODIMP_(RECT) GetBoundsIn(GFSpace space) override { return Forward(&IGFElement::GetBoundsIn, space); }
    STDMETHODIMP SetBounds(const RECT& bounds) override { return Forward(&IGFElement::SetBounds, bounds); }
    STDMETHODIMP Invalidate() override { return Forward(&IGFElement::Invalidate); }
    STDMETHODIMP Focus() override { return Forward(&IGFElement::Focus); }
    STDMETHODIMP AddDestroyListener(IGFElementDestroyListener* listener) override
    {
        return Forward(&IGFElement::AddDestroyListener, listener);
    }
    STDMETHODIMP RemoveDestroyListener(IGFElementDestroyListener* listener) override
    {
        return Forward(&IGFElement::RemoveDestroyListener, listener);
    }
    STDMETHODIMP_(IGFElement*) GetInner() override { return m_innerElement.Get(); }

    // IGFMessageSource
    STDMETHODIMP AddMessageListener(IGFMessageListener* listener) override
    {
        return Forward(&IGFMessageSource::AddMessageListener, listener);
    }
    STDMETHODIMP RemoveMessageListener(IGFMessageListener* listener) override
    {
        return Forward(&IGFMessageSource::RemoveMessageListener, listener);
    }

    // IGFEventSource. RaiseEvent(event, Util::Data::CreateYKData({...}).Get()) raises an event with a bag.
    STDMETHODIMP AddEventListener(UINT event, IGFEventListener* listener) override
    {
        return Forward(&IGFEventSource::AddEventListener, event, listener);
    }
    STDMETHODIMP RemoveEventListener(IGFEventListener* listener) override
    {
        return Forward(&IGFEventSource::RemoveEventListener, listener);
    }
    STDMETHODIMP RaiseEvent(UINT event, IYKData* data) override
    {
        return Forward(&IGFEventSource::RaiseEvent, event, data);
    }

    // IGFElementHandler
    STDMETHODIMP OnMessage(IGFElement* source, GFMessage& message) override
    {
        return Forward(&IGFElementHandler::OnMessage, source, message);
    }
    STDMETHODIMP OnEvent(IGFElement* source, GFMessage& message) override
    {
        return Forward(&IGFElementHandler::OnEvent, source, message);
    }

protected:
    CGFElementImpl() { SetOuter(static_cast<Main*>(this)); }
    ~CGFElementImpl() override { SetOuter(nullptr); }

    // For an override of Create: fills this element from "File.xml|Name" in the plug-in's layout folder.
    HRESULT CreateFromLayout(const CYKStringW& layout, IGFElement* parent)
    {
        return Util::GF::InitGFElementByXtml(Util::GF::PluginLayout(layout), static_cast<Main*>(this), parent);
    }

    // Raise(kSizeEvent, {{L"bSmallSize", true}}); without values the event has no data. The listeners may destroy this
    // element and drop the last reference to it.
    HRESULT Raise(UINT event, std::initializer_list<std::pair<LPCWSTR, YKValue>> values = {})
    {
        return RaiseEvent(event, values.size() ? Util::Data::CreateYKData(values).Get() : nullptr);
    }

    // The descendant of that name, when it is an I.
    template <class I = IGFElement>
    ComPtr<I> Child(LPCWSTR name)
    {
        return Util::GF::GetChildElement<I>(static_cast<Main*>(this), name);
    }

    IUnknown* FindInterface(REFIID iid) override
    {
        return IsGFElementAlias(iid) ? static_cast<Main*>(this) : CGFElementImpl::Extends::FindInterface(iid);
    }

private:
    void SetOuter(IGFElement* outer)
    {
        if (const auto inner = Com::Query<IGFInnerElement>(m_innerElement))
            inner->SetOuter(outer);
    }

    template <class Operation, class I, class... Args>
    auto Forward(Operation I::*operation, Args&&... args)
    {
        using Result = std::invoke_result_t<Operation I::*, I*, Args...>;
        if (const auto inner = Com::Query<I>(m_innerElement))
            return (inner.Get()->*operation)(std::forward<Args>(args)...);
        if constexpr (std::is_same_v<Result, HRESULT>)
            return E_FAIL;
        else
            return Result{};
    }

    const ComPtr<IGFElement> m_innerElement = Util::GF::CreateObject<IGFElement>();
};
