// The holders of the host's timers, idle calls, request callbacks, replies, system messages, announcements and element
// extensions. Each is a member of its owner; see CallbackHolder.h.
//
//     CYKNetSendSink<CMiscTSFetcher> m_sink{this, &CMiscTSFetcher::OnRecvReply, &CMiscTSFetcher::OnTimeOut};
#pragma once

#include "Core/CallbackHolder.h"
#include "Sdk/Report.h"
#include "Sdk/Slots.h"
#include "Sdk/Timer.h"
#include "Sdk/Udp.h"

namespace Holders {

template <class T>
class TimerCallback final : public HolderObject<T, IYKTimerCallback, Handler<T, UINT>> {
public:
    STDMETHODIMP OnTimer(UINT id) override { return this->template Forward<0>(L"CYKTimerCallback", L"OnTimer", id); }
};

template <class T>
class IdleCallback final : public HolderObject<T, IYKIdleCallback, Handler<T, UINT>> {
public:
    STDMETHODIMP OnIdle(UINT id) override { return this->template Forward<0>(L"CYKIdleCallback", L"OnIdle", id); }
};

template <class T>
class CallbackKey final : public HolderObject<T, ICallback, Handler<T, long, DWORD, IYKData*>> {
public:
    STDMETHODIMP OnCallback(long result, DWORD key, IYKData* data) override
    {
        return this->template Forward<0>(L"CYKCallbackKey", L"OnCallback", result, key, data);
    }
};

template <class T>
class NetSendSink final : public HolderObject<T, IYKNetSendSink, Handler<T, IYKData*, IYKData*>, Handler<T, IYKData*>> {
public:
    STDMETHODIMP OnRecvReply(IYKData* reply, IYKData* request) override
    {
        return this->template Forward<0>(L"CYKNetSendSink", L"OnRecvReply", reply, request);
    }
    STDMETHODIMP OnTimeOut(IYKData* request) override
    {
        return this->template Forward<1>(L"CYKNetSendSink", L"OnTimeOut", request);
    }
};

template <class T>
class SysReceiver final : public HolderObject<T, IYKSYSReceiver, Handler<T, WORD, IYKData*, IYKBuffer*>> {
public:
    STDMETHODIMP OnSysDataCome(WORD type, IYKData* header, IYKBuffer* body) override
    {
        return this->template Forward<0>(L"CYKSYSReceiverExt", L"OnSysDataCome", type, header, body);
    }
};

template <class T>
class ReportExt final : public HolderObject<T, IReportExt, Handler<T, LPCWSTR>> {
public:
    STDMETHODIMP OnReport(LPCWSTR report) override
    {
        return this->template Forward<0>(L"CYKReportExt", L"OnReport", report);
    }
};

template <class T>
class PluginEventExt final : public HolderObject<T, IPluginEventExt, Handler<T, BSTR>> {
public:
    STDMETHODIMP OnPluginStartup(BSTR pluginName) override
    {
        return this->template Forward<0>(L"CYKPluginEventExt", L"OnPluginStartup", pluginName);
    }
};

template <class T>
class ElementExt final
    : public HolderObject<T, IGFElementExt, Handler<T, REFGUID, LPCWSTR, IYKData*, IYKData**>,
                          Handler<T, IYKData*, IGFElement*, IGFElement**>, Handler<T, REFGUID, DWORD, IYKData*>> {
public:
    STDMETHODIMP GetProperties(REFGUID element, LPCWSTR key, IYKData* occurrence, IYKData** properties) override
    {
        return this->template Forward<0>(L"CGFElementExt", L"GetProperties", element, key, occurrence, properties);
    }
    STDMETHODIMP GetControl(IYKData* occurrence, IGFElement* parent, IGFElement** control) override
    {
        return this->template Forward<1>(L"CGFElementExt", L"GetControl", occurrence, parent, control);
    }
    STDMETHODIMP OnEvent(REFGUID element, DWORD event, IYKData* data) override
    {
        return this->template Forward<2>(L"CGFElementExt", L"OnEvent", element, event, data);
    }
};

} // namespace Holders

template <class T>
using CYKTimerCallback = Holders::HolderMember<Holders::TimerCallback<T>>;
template <class T>
using CYKIdleCallback = Holders::HolderMember<Holders::IdleCallback<T>>;
template <class T>
using CYKCallbackKey = Holders::HolderMember<Holders::CallbackKey<T>>;
template <class T>
using CYKNetSendSink = Holders::HolderMember<Holders::NetSendSink<T>>;
template <class T>
using CYKSYSReceiverExt = Holders::HolderMember<Holders::SysReceiver<T>>;
template <class T>
using CYKReportExt = Holders::HolderMember<Holders::ReportExt<T>>;
template <class T>
using CYKPluginEventExt = Holders::HolderMember<Holders::PluginEventExt<T>>;
template <class T>
using CGFElementExt = Holders::HolderMember<Holders::ElementExt<T>>;
