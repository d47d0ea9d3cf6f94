// What the tests of the host's elements share: a host with automation, and listeners that run a function.
#pragma once

#include "Host/Ui/Automation.h"
#include "Sdk/Files.h"
#include "Sdk/Layout.h"
#include "Support/HostTest.h"

#include <functional>

namespace UiTests {

class EventSink final : public Com::Object<IGFEventListener> {
public:
    using Call = std::function<void(UINT event, IGFElement* source, IYKData* data)>;
    explicit EventSink(Call call) : m_call(std::move(call)) {}
    STDMETHODIMP OnGFEvent(UINT event, IGFElement* source, IYKData* data) override
    {
        m_call(event, source, data);
        return S_OK;
    }

private:
    Call m_call;
};

class MessageSink final : public Com::Object<IGFMessageListener> {
public:
    using Call = std::function<void(IGFElement* source, GFMessage& message)>;
    explicit MessageSink(Call call) : m_call(std::move(call)) {}
    STDMETHODIMP OnMessage(IGFElement* source, GFMessage& message) override
    {
        m_call(source, message);
        return S_OK;
    }

private:
    Call m_call;
};

class DestroySink final : public Com::Object<IGFElementDestroyListener> {
public:
    using Call = std::function<void(IGFElement* element)>;
    explicit DestroySink(Call call) : m_call(std::move(call)) {}
    STDMETHODIMP OnGFElementDestroy(IGFElement* element) override
    {
        m_call(element);
        return S_OK;
    }

private:
    Call m_call;
};

template <class I = IGFElement>
ComPtr<I> Make()
{
    return Util::GF::CreateObject<I>();
}

// An element of that kind, created in the parent with the properties that the function sets.
template <class I = IGFElement>
ComPtr<I> Add(IGFElement* parent, const std::function<void(GFProperties&)>& setUp = {})
{
    auto element = Make<I>();
    if (setUp) {
        GFProperties props = element->GetProperties();
        setUp(props);
        element->SetProperties(props);
    }
    element->Create(parent);
    return element;
}

inline std::wstring Describe(const RECT& rect)
{
    return std::to_wstring(rect.left) + L"," + std::to_wstring(rect.top) + L"," + std::to_wstring(rect.right) + L"," +
           std::to_wstring(rect.bottom);
}

} // namespace UiTests

class UiTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        m_automation = std::make_unique<Host::Automation>(host().loop, host().ui);
    }
    void TearDown() override
    {
        m_automation.reset();
        HostTest::TearDown();
    }

    Host::Automation& automation() { return *m_automation; }

    // Writes a layout file into a folder of its own and gives its path under the folder key "Testxtml:".
    std::wstring WriteLayout(const std::wstring& file, const std::string& xml)
    {
        const std::wstring folder = dataFolder() + L"layouts";
        CreateDirectoryW(folder.c_str(), nullptr);
        host().files.SetRoot(L"Testxtml", folder);
        const std::wstring path = L"Testxtml:" + file;
        Util::FS::WriteWholeFile(path, std::span(reinterpret_cast<const BYTE*>(xml.data()), xml.size()));
        return path;
    }

    template <class I = IGFElement>
    ComPtr<I> Build(const std::wstring& layout, IGFElement* parent)
    {
        ComPtr<IGFElement> element;
        if (FAILED(Util::GF::RawCreateGFElementByXtml(layout, &element, parent, L"Vezzo")))
            return nullptr;
        return Com::Query<I>(element);
    }

    // A shown frame with a plain window's look at that place on the screen.
    ComPtr<IGFFrame> ShowFrame(RECT bounds, const wchar_t* name = L"Test")
    {
        auto frame = UiTests::Make<IGFFrame>();
        frame->SetName(name);
        frame->SetTitle(name);
        frame->SetBounds(bounds);
        frame->Create(nullptr);
        frame->Show(SW_SHOW);
        host().loop.Pump();
        return frame;
    }

private:
    std::unique_ptr<Host::Automation> m_automation;
};
