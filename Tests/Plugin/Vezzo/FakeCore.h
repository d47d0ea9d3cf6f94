// A host core made by hand, for tests about what the plug-in does with the core's answers: it answers with what the
// test puts into it and records what it is asked. The host of the fixture runs beside it for the log and the
// performance marks, which the fixture collects.
#pragma once

#include "Core/HostAccess.h"
#include "Support/HostTest.h"

#include <map>
#include <optional>

// One extension point. An item that is null cannot be fetched.
class FakeExtensionPoint final : public Com::Object<IHostExtensionPoint, IHostExtensionList> {
public:
    std::vector<ComPtr<IUnknown>> items;
    std::vector<UINT> fetched;

    STDMETHODIMP GetItems(IHostExtensionList** list) override { return Com::HandOut(this, list); }
    STDMETHODIMP_(UINT) GetCount() override { return static_cast<UINT>(items.size()); }
    STDMETHODIMP GetItem(UINT index, IHostExtensionItem** item) override
    {
        fetched.push_back(index);
        if (index >= items.size() || !items[index])
            return E_FAIL;
        return Com::HandOut(Com::Make<Item>(items[index]), item);
    }

private:
    class Item final : public Com::Object<IHostExtensionItem> {
    public:
        explicit Item(ComPtr<IUnknown> object) : m_object(std::move(object)) {}
        STDMETHODIMP QueryExtension(REFIID iid, void** out) override { return m_object->QueryInterface(iid, out); }

    private:
        ComPtr<IUnknown> m_object;
    };
};

class FakeCore final : public Com::Object<IHostCore, IHostPluginInfo> {
public:
    std::map<GUID, ComPtr<IUnknown>, Com::GuidLess> services;
    std::map<GUID, ComPtr<FakeExtensionPoint>, Com::GuidLess> points;
    // The services asked for, in order.
    std::vector<GUID> asked;
    std::wstring pluginName = L"Vezzo";
    // What the information gives as "name": nothing for no name, and no information at all when hasInfo is false.
    std::optional<std::wstring> infoName = L"Vezzo";
    bool hasInfo = true;

    template <class I>
    void SetService(IUnknown* service)
    {
        services[__uuidof(I)] = service;
    }

    // The point of I, made at the first call.
    template <class I>
    FakeExtensionPoint& Point()
    {
        ComPtr<FakeExtensionPoint>& point = points[__uuidof(I)];
        if (!point)
            point = Com::Make<FakeExtensionPoint>();
        return *point.Get();
    }

    STDMETHODIMP CreateInstance(REFGUID, REFIID, void**) override { return E_NOTIMPL; }
    STDMETHODIMP GetService(REFIID iid, void** out) override
    {
        asked.push_back(iid);
        const auto found = services.find(iid);
        return found == services.end() ? E_NOINTERFACE : found->second->QueryInterface(iid, out);
    }
    STDMETHODIMP GetExtensionPoint(REFGUID point, IHostExtensionPoint** out) override
    {
        const auto found = points.find(point);
        return found == points.end() ? E_FAIL : Com::HandOut(found->second, out);
    }
    STDMETHODIMP Advise(REFIID, REFGUID, IYKData*, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(REFIID, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP NotifyExtension(REFGUID, REFGUID, LPCWSTR, IYKData*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPluginName(BSTR* name) override { return HandOutText(pluginName, name); }
    STDMETHODIMP GetPluginInfo(IHostPluginInfo** info) override
    {
        return hasInfo ? Com::HandOut(static_cast<IHostPluginInfo*>(this), info) : E_FAIL;
    }
    STDMETHODIMP Fill(IYKData* info) override { return infoName ? info->Set(L"name", CYKStringW(*infoName)) : S_OK; }
};

// A host for the journal, and a fake core that the plug-in is given. The plug-in lets go of the core at the end.
class FakeCoreTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        core = Com::Make<FakeCore>();
        host().journal.onLog = [this](const Host::LogLine& line) { logs.push_back(line); };
        host().journal.onPerfMark = [this](const Host::PerfMark& mark) { marks.push_back(mark); };
    }

    void TearDown() override
    {
        Util::Core::SetCore(nullptr);
        core.Reset();
        HostTest::TearDown();
    }

    // The names of the marks, in order.
    std::vector<std::wstring> MarkNames() const
    {
        std::vector<std::wstring> names;
        for (const Host::PerfMark& mark : marks)
            names.push_back(mark.name);
        return names;
    }

    // Made after the fixture has checked that nothing is left alive.
    ComPtr<FakeCore> core;
    std::vector<Host::LogLine> logs;
    std::vector<Host::PerfMark> marks;
};
