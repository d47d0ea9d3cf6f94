// The plug-in started by the host from its installed manifest, so that the engine class is made for IFlashEngine,
// with stand-ins for the host's two player elements where a test must see or steer what the player is asked, and a
// sink that records what reaches the engine's owner.
#pragma once

#include "Core/GFElementImpl.h"
#include "Core/HostAccess.h"
#include "Flash/IFlashEngine.h"
#include "Flash/IVezzoBusiness.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include <gmock/gmock.h>

namespace FlashTesting {

// What the player was asked, one line a call: "LoadMovie 1 url", "CallFunction <invoke ...>".
using Calls = std::vector<std::wstring>;

// The windowless element as the engine drives it; the movie's calls are raised as its events.
class FakeFlashElement final : public CGFElementImpl<IGFFlashElement> {
public:
    STDMETHODIMP put_Movie(BSTR url) override { return Record(L"put_Movie " + TextOf(url)); }
    STDMETHODIMP LoadMovie(int layer, BSTR url) override
    {
        return Record(L"LoadMovie " + std::to_wstring(layer) + L" " + TextOf(url));
    }
    STDMETHODIMP Play() override { return Record(L"Play"); }
    STDMETHODIMP Stop() override { return Record(L"Stop"); }
    STDMETHODIMP TGotoLabel(BSTR target, BSTR label) override
    {
        return Record(L"TGotoLabel " + TextOf(target) + L" " + TextOf(label));
    }
    STDMETHODIMP TPlay(BSTR target) override { return Record(L"TPlay " + TextOf(target)); }
    STDMETHODIMP SetVariable(BSTR name, BSTR value) override
    {
        return Record(L"SetVariable " + TextOf(name) + L" " + TextOf(value));
    }
    STDMETHODIMP CallFunction(BSTR request) override { return Record(L"CallFunction " + TextOf(request)); }
    STDMETHODIMP put_Scale(BSTR scale) override { return Record(L"put_Scale " + TextOf(scale)); }
    STDMETHODIMP put_SAlign(BSTR align) override { return Record(L"put_SAlign " + TextOf(align)); }
    STDMETHODIMP SetTransparent(bool transparent) override
    {
        return Record(transparent ? L"SetTransparent true" : L"SetTransparent false");
    }

    void SendCall(const std::wstring& request)
    {
        RaiseEvent(Flash::ElementEvent::FlashCall, Util::Data::CreateYKData({{L"request", CYKStringW(request)}}).Get());
    }

    // The requests of CallFunction, which are then forgotten.
    Calls TakeRequests()
    {
        Calls requests;
        for (const std::wstring& call : calls) {
            if (call.starts_with(L"CallFunction "))
                requests.push_back(call.substr(13));
        }
        calls.clear();
        return requests;
    }

    Calls calls;
    HRESULT answer = S_OK;
    // Runs inside each call, after it is recorded.
    std::function<void()> during;

private:
    HRESULT Record(std::wstring call)
    {
        calls.push_back(std::move(call));
        if (during)
            during();
        return answer;
    }
};

// A control for the container: a player, or with asPlayer false, a control that is none.
class FakeControl final : public Com::Object<IShockwaveFlash> {
public:
    STDMETHODIMP put_Movie(BSTR url) override { return Record(L"put_Movie " + TextOf(url)); }
    STDMETHODIMP LoadMovie(int layer, BSTR url) override
    {
        return Record(L"LoadMovie " + std::to_wstring(layer) + L" " + TextOf(url));
    }
    STDMETHODIMP Play() override { return Record(L"Play"); }
    STDMETHODIMP Stop() override { return Record(L"Stop"); }
    STDMETHODIMP TGotoLabel(BSTR, BSTR) override { return Record(L"TGotoLabel"); }
    STDMETHODIMP TPlay(BSTR) override { return Record(L"TPlay"); }
    STDMETHODIMP SetVariable(BSTR, BSTR) override { return Record(L"SetVariable"); }
    STDMETHODIMP CallFunction(BSTR request, BSTR* response) override
    {
        if (response)
            *response = SysAllocString(L"<string>answer</string>");
        return Record(L"CallFunction " + TextOf(request));
    }
    STDMETHODIMP put_Scale(BSTR scale) override { return Record(L"put_Scale " + TextOf(scale)); }
    STDMETHODIMP put_SAlign(BSTR align) override { return Record(L"put_SAlign " + TextOf(align)); }
    STDMETHODIMP FlashVersion(long* version) override
    {
        *version = Flash::kVersion9;
        return S_OK;
    }
    STDMETHODIMP put_WMode(BSTR mode) override { return Record(L"put_WMode " + TextOf(mode)); }

    IUnknown* FindInterface(REFIID iid) override
    {
        return asPlayer ? Com::Object<IShockwaveFlash>::FindInterface(iid) : nullptr;
    }

    Calls calls;
    bool asPlayer = true;
    bool throws = false;

private:
    HRESULT Record(std::wstring call)
    {
        calls.push_back(std::move(call));
        if (throws)
            throw std::runtime_error("the control failed");
        return S_OK;
    }
};

// The control container: it holds the event target and hands out its control.
class FakeContainer final : public CGFElementImpl<IGFActiveXContainer> {
public:
    STDMETHODIMP SetEventTarget(IGFControlEvents* events) override
    {
        target = events;
        return S_OK;
    }
    STDMETHODIMP GetControl(IUnknown** out) override
    {
        return control ? Com::HandOut(control->InnerUnknown(), out) : E_FAIL;
    }
    STDMETHODIMP SetTransparent(bool value) override
    {
        transparent = value;
        return S_OK;
    }

    // As the container passes on an event of the control: the arguments in the dispatch order, the last first.
    HRESULT Fire(DISPID dispid, const std::vector<std::wstring>& arguments)
    {
        if (!target)
            return S_FALSE;
        std::vector<CYKBSTR> texts;
        for (const std::wstring& argument : arguments)
            texts.emplace_back(argument);
        std::vector<VARIANT> values(texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            values[texts.size() - 1 - i].vt = VT_BSTR;
            values[texts.size() - 1 - i].bstrVal = texts[i];
        }
        DISPPARAMS params{values.data(), nullptr, static_cast<UINT>(values.size()), 0};
        const ComPtr<IGFControlEvents> events = target;
        return events->Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    }

    ComPtr<IGFControlEvents> target;
    ComPtr<FakeControl> control = Com::Make<FakeControl>();
    bool transparent = false;
};

// One call that reached the owner.
struct Event {
    DISPID dispid;
    // rgvarg in its own order; "<vt N>" for an argument that is no string.
    std::vector<std::wstring> arguments;
};

class SinkRecorder : public IFlashEventSink {
public:
    HRESULT OnEvent(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override
    {
        Event event{dispid, {}};
        for (UINT i = 0; params && i < params->cArgs; ++i) {
            const VARIANT& value = params->rgvarg[i];
            event.arguments.push_back(value.vt == VT_BSTR ? TextOf(value.bstrVal)
                                                          : L"<vt " + std::to_wstring(value.vt) + L">");
        }
        events.push_back(std::move(event));
        return answer;
    }

    std::vector<Event> events;
    HRESULT answer = S_OK;
};

// The business object as the avatar movie's calls reach it: one line a call, and what a test wants done inside it.
class FakeBusiness final : public Com::Object<IVezzoBusiness> {
public:
    STDMETHODIMP OpenMagicMovie(BSTR movie, const RECT* rect) override
    {
        return Record(L"OpenMagicMovie " + TextOf(movie) + L" " + std::to_wstring(rect->left) + L"," +
                      std::to_wstring(rect->top) + L"," + std::to_wstring(rect->right) + L"," +
                      std::to_wstring(rect->bottom));
    }
    STDMETHODIMP OnAvatarComplete() override { return Record(L"OnAvatarComplete"); }
    STDMETHODIMP ShowFastPage() override { return Record(L"ShowFastPage"); }
    STDMETHODIMP OpenURL(BSTR url) override { return Record(L"OpenURL " + TextOf(url)); }
    STDMETHODIMP GetValue(BSTR, BSTR*) override { return Record(L"GetValue"); }
    STDMETHODIMP SetValue(BSTR, BSTR) override { return Record(L"SetValue"); }
    STDMETHODIMP ShowMinibar(BOOL show) override { return Record(L"ShowMinibar " + std::to_wstring(show)); }
    STDMETHODIMP OpenQuickPanel(BSTR url) override { return Record(L"OpenQuickPanel " + TextOf(url)); }
    STDMETHODIMP CloseMagicMovie() override { return Record(L"CloseMagicMovie"); }
    STDMETHODIMP RefreshMovie() override { return Record(L"RefreshMovie"); }
    STDMETHODIMP ToggleWin(int value) override { return Record(L"ToggleWin " + std::to_wstring(value)); }

    Calls calls;
    std::function<void()> during;

private:
    HRESULT Record(std::wstring call)
    {
        calls.push_back(std::move(call));
        if (during)
            during();
        return S_OK;
    }
};

// A rectangle that tests can compare and print.
inline std::tuple<LONG, LONG, LONG, LONG> Edges(const RECT& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

inline std::wstring Invoke(const std::wstring& name, const std::wstring& arguments = L"")
{
    return L"<invoke name=\"" + name + L"\" returntype=\"xml\"><arguments>" + arguments + L"</arguments></invoke>";
}

// Hands a movie's call to a sink as the engine does, and gives the sink's answer.
inline HRESULT CallSink(IFlashEventSink& sink, const std::wstring& request, DISPID dispid = Flash::Event::FlashCall)
{
    const CYKBSTR text(request);
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = text;
    DISPPARAMS params{&argument, nullptr, 1, 0};
    return sink.OnEvent(dispid, IID_NULL, 0, 0, &params, nullptr, nullptr, nullptr);
}

class FlashTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        host().journal.onLog = [this](const Host::LogLine& line) { logs.push_back(line); };
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        parent = Util::GF::CreateObject<IGFElement>();
        ASSERT_HRESULT_SUCCEEDED(parent->Create(nullptr));
    }

    void TearDown() override
    {
        if (parent)
            parent->Destroy();
        parent.Reset();
        DrainDelayedRelease();
        host().core.StopPlugin();
        windowless.Reset();
        container.Reset();
        host().journal.onLog = nullptr;
        HostTest::TearDown();
    }

    // The host makes these for the player's element from now on.
    void UseFakeWindowless()
    {
        host().core.SetClass(__uuidof(IGFFlashElement), [this] {
            windowless = Com::Make<FakeFlashElement>();
            return ComPtr<IUnknown>(Com::Query<IUnknown>(windowless.Get()));
        });
    }
    void UseFakeContainer()
    {
        host().core.SetClass(__uuidof(IGFActiveXContainer), [this] {
            container = Com::Make<FakeContainer>();
            container->control->asPlayer = controlIsPlayer;
            return ComPtr<IUnknown>(Com::Query<IUnknown>(container.Get()));
        });
    }

    // Windowless when the server switches it on.
    void UseWindowless(bool on) { host().client.SetBit(ControlBit::WindowlessFlash, on); }

    std::vector<std::wstring> LogTexts(const std::wstring& function) const
    {
        std::vector<std::wstring> texts;
        for (const Host::LogLine& line : logs) {
            if (line.function == function)
                texts.push_back(line.text);
        }
        return texts;
    }

    ComPtr<IGFElement> parent;
    ComPtr<FakeFlashElement> windowless;
    ComPtr<FakeContainer> container;
    // Whether the containers made from now on hold a player, or a control that is none.
    bool controlIsPlayer = true;
    std::vector<Host::LogLine> logs;
};

} // namespace FlashTesting
