/*
 * Runs a miniature in-process plug-in against the host's core and checks which calls the host
 * makes, in what order, and what it hands back. The plug-in consists of a class table and a
 * manifest that SetUp writes to disk; Start gives both to the core, which takes class ids from the
 * manifest and asks the table for the objects. The entry, the components and the sinks append to
 * one shared record, and the tests compare it as a whole, so an extra, missing or reordered call
 * fails. The last test loads a real library from its file instead.
 */
#include "Support/HostTest.h"

#include "Com/Server.h"
#include "Host/Base/PluginLibrary.h"

#include <filesystem>
#include <fstream>

// A small plug-in: an entry, a component that offers an extension, and one that uses the first while it initialises.
struct IProbe : IUnknown {};
COM_INTERFACE(IProbe, IUnknown, "{7A1E5C30-2B4D-4F6A-9C8E-0D1F2A3B4C5D}");

struct IUser : IUnknown {};
COM_INTERFACE(IUser, IUnknown, "{8B2F6D41-3C5E-4A7B-8D9F-1E2A3B4C5D6E}");

struct ITestEvent : IUnknown {
    STDMETHOD(OnEvent)() = 0;
};
COM_INTERFACE(ITestEvent, IUnknown, "{9C3A7E52-4D6F-4B8C-9EA0-2F3B4C5D6E7F}");

namespace {

// The class ids go both into the manifest, which tells the host what to create, and into kClasses,
// which answers for them. An id found in only one of the two could not be created.
constexpr char kEntryClass[] = "{0D4B8F63-5E7A-4C9D-8FB1-3A4C5D6E7F80}";
constexpr char kProbeClass[] = "{1E5C9A74-6F8B-4DAE-90C2-4B5D6E7F8091}";
constexpr char kUserClass[] = "{2F6DAB85-7A9C-4EBF-A1D3-5C6E7F8091A2}";
constexpr char kElementClass[] = "{3A7EBC96-8BAD-4FC0-B2E4-6D7F8091A2B3}";
// Clients pass this key to CreateInstance; the manifest's element line leads from it to
// kElementClass.
constexpr char kElementKey[] = "{4B8FCDA7-9CBE-40D1-83F5-7E8091A2B3C4}";

// What the plug-in's objects do, in order.
std::vector<std::wstring> g_record;
// Held without a reference. It is set in OnStartup and cleared in OnShutdown, so it may be used
// only between the two, as UserComponent::OnInit does.
IHostCore* g_core = nullptr;

class Sink final : public Com::Object<ITestEvent> {
public:
    explicit Sink(std::wstring name, bool* destroyed = nullptr) : m_name(std::move(name)), m_destroyed(destroyed) {}
    // The flag belongs to the test and has to outlive the sink, whose last reference may go in the
    // middle of a fire.
    ~Sink() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }

    STDMETHODIMP OnEvent() override
    {
        // The callback may unadvise this very sink, and m_name is still read afterwards. Whoever
        // fires the event must therefore hold a reference until OnEvent returns.
        if (during)
            during();
        g_record.push_back(m_name);
        return S_OK;
    }

    std::function<void()> during;

private:
    const std::wstring m_name;
    bool* const m_destroyed;
};

class TestEntry final : public Com::CoClass<IPluginEntry> {
public:
    STDMETHODIMP OnStartup(IHostCore* core, BOOL loggedIn) override
    {
        g_core = core;
        CYKBSTR name;
        core->GetPluginName(name.Put());
        g_record.push_back(L"entry starts " + name.Text() + (loggedIn ? L" logged in" : L""));
        return S_OK;
    }
    STDMETHODIMP OnShutdown() override
    {
        g_core = nullptr;
        g_record.push_back(L"entry stops");
        return S_OK;
    }
};

class ProbeComponent final : public Com::CoClass<IProbe, IPluginComponentExt> {
public:
    STDMETHODIMP OnInit() override { return Note(L"probe init"); }
    STDMETHODIMP OnUnInit() override { return Note(L"probe uninit"); }
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override
    {
        // Recorded before the point is looked at, so the record shows each time the host asks,
        // even for a point that gets nothing. A matching request gets a new Sink.
        g_record.push_back(L"probe asked");
        return Com::HandOut(point == __uuidof(ITestEvent) ? Com::Make<Sink>(L"probe's extension") : nullptr, extension);
    }

private:
    static HRESULT Note(LPCWSTR text)
    {
        g_record.push_back(text);
        return S_OK;
    }
};

class UserComponent final : public Com::CoClass<IUser, IPluginComponent> {
public:
    STDMETHODIMP OnInit() override
    {
        g_record.push_back(L"user init begins");
        // Asking for the probe here makes the host create it inside this call if it does not exist
        // yet. That is why its init line falls between this component's begin and end lines.
        g_core->GetService(__uuidof(IProbe), reinterpret_cast<void**>(m_probe.GetAddressOf()));
        g_record.push_back(L"user init ends");
        return S_OK;
    }
    STDMETHODIMP OnUnInit() override
    {
        g_record.push_back(L"user uninit");
        // Gives up the reference taken in OnInit before the probe's own turn to be uninitialised
        // comes.
        m_probe.Reset();
        return S_OK;
    }

private:
    ComPtr<IProbe> m_probe;
};

// Offers the probe's interface but no component interface, so it leaves no trace in the record. It
// serves both as the element created by key and as a service set by the host.
class Element final : public Com::CoClass<IProbe> {};

constexpr Com::ClassEntry kClasses[] = {
    Com::Class<TestEntry>(L"TestEntry", kEntryClass),
    Com::Class<ProbeComponent>(L"ProbeComponent", kProbeClass),
    Com::Class<UserComponent>(L"UserComponent", kUserClass),
    Com::Class<Element>(L"Element", kElementClass),
};

// Has the signature of a library's class object function, so StartPlugin can run the plug-in
// without a DLL.
HRESULT STDAPICALLTYPE GetTestClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return Com::GetClassObject(kClasses, clsid, iid, out);
}

void WriteFile(const std::wstring& path, const std::string& text)
{
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the host reads it. Binary mode keeps the bytes as given.
    std::ofstream(std::filesystem::path(path), std::ios::binary) << text;
}

class CoreTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // The record is global and would otherwise carry lines over from an earlier test.
        g_record.clear();
        m_folder = dataFolder() + L"Probe\\";
        std::filesystem::create_directories(std::filesystem::path(m_folder) / L"locale");
        WriteFile(m_folder + L"locale\\strings.xml",
                  R"(<?xml version="1.0" encoding="utf-8"?><strings><string id="IDS_HELLO" text="你好"/></strings>)");
        // The user is listed before the probe it depends on. The order of creation that the tests
        // see thus comes from use and not from the place in the manifest.
        WriteManifest(std::string("<plugin name=\"Probe\" entry=\"") + kEntryClass + "\">" + "<component class=\"" +
                      kUserClass + "\" service=\"" + Narrow(__uuidof(IUser)) + "\"/>" + "<component class=\"" +
                      kProbeClass + "\" service=\"" + Narrow(__uuidof(IProbe)) + "\"><extension point=\"" +
                      Narrow(__uuidof(ITestEvent)) + "\"/></component>" + "<element class=\"" + kElementClass +
                      "\" key=\"" + kElementKey + "\"/></plugin>");
    }

    void TearDown() override
    {
        HostTest::TearDown();
        // Cleared after the base has torn down, so that any line recorded on the way is dropped
        // too.
        g_record.clear();
    }

    static std::string Narrow(REFGUID guid)
    {
        const std::wstring text = Com::ToString(guid);
        // Narrowing character by character is right only because the text of a GUID is plain
        // ASCII.
        return std::string(text.begin(), text.end());
    }

    void WriteManifest(const std::string& text) { WriteFile(m_folder + L"plugin.xml", text); }

    // The manifest is read during this call, so a test can rewrite plugin.xml first and then
    // start.
    HRESULT Start(bool loggedIn = true) { return host().core.StartPlugin(m_folder, GetTestClassObject, loggedIn); }

    IHostCore* core() { return host().core.Interface(); }

    template <class I>
    ComPtr<I> Service()
    {
        ComPtr<I> service;
        // The result code is dropped on purpose: a service that cannot be had shows as an empty
        // pointer, which the tests check.
        core()->GetService(__uuidof(I), reinterpret_cast<void**>(service.GetAddressOf()));
        return service;
    }

    // Fires the test event the way the plug-in does: through the point's items.
    void FireThroughItems()
    {
        ComPtr<IHostExtensionPoint> point;
        // A failed ASSERT leaves only this helper, not the test that called it. The test then goes
        // on and fails at its comparison of the record.
        ASSERT_HRESULT_SUCCEEDED(core()->GetExtensionPoint(__uuidof(ITestEvent), point.GetAddressOf()));
        ComPtr<IHostExtensionList> items;
        ASSERT_HRESULT_SUCCEEDED(point->GetItems(items.GetAddressOf()));
        for (UINT i = 0; i < items->GetCount(); ++i) {
            ComPtr<IHostExtensionItem> item;
            ComPtr<ITestEvent> event;
            ASSERT_HRESULT_SUCCEEDED(items->GetItem(i, item.GetAddressOf()));
            if (SUCCEEDED(item->QueryExtension(__uuidof(ITestEvent), reinterpret_cast<void**>(event.GetAddressOf()))))
                event->OnEvent();
        }
    }

    using Record = std::vector<std::wstring>;

    std::wstring m_folder;
};

TEST_F(CoreTest, StartsThePluginAndCreatesEachComponentOnceAtItsFirstUse)
{
    ASSERT_HRESULT_SUCCEEDED(Start());
    EXPECT_EQ(g_record, Record{L"entry starts Probe logged in"});
    EXPECT_EQ(host().core.PluginName(), L"Probe");
    // The manifest's name becomes the prefix of what the plug-in brings: Probe: for its strings,
    // Proberes: for its res folder and Probextml: for its xtml folder.
    EXPECT_STREQ(host().strings.Get(L"Probe:IDS_HELLO"), L"你好");
    EXPECT_EQ(host().files.Resolve(L"Proberes:icon.png"), m_folder + L"res\\icon.png");
    EXPECT_EQ(host().files.Resolve(L"Probextml:Panel.xml"), m_folder + L"xtml\\Panel.xml");

    // The first request creates the user and, through it, the probe. The two requests after it
    // find both alive and add nothing, so the record stays at four lines.
    EXPECT_TRUE(Service<IUser>());
    EXPECT_TRUE(Service<IUser>());
    EXPECT_TRUE(Service<IProbe>());
    EXPECT_EQ(g_record,
              (Record{L"entry starts Probe logged in", L"user init begins", L"probe init", L"user init ends"}));

    // The probe, which the user took while it initialised, goes after the user.
    g_record.clear();
    // Initialisation began with the user but finished with the probe first. Stopping reverses the
    // order of finishing, not that of beginning, and the entry comes last.
    host().core.StopPlugin();
    EXPECT_EQ(g_record, (Record{L"user uninit", L"probe uninit", L"entry stops"}));
    EXPECT_FALSE(Service<IUser>());
    EXPECT_EQ(host().core.PluginName(), L"");
}

TEST_F(CoreTest, ExtensionsAreTheComponentsFirstThenTheSinksInTheOrderAdvised)
{
    ASSERT_HRESULT_SUCCEEDED(Start(false));
    // The core's reference is the only one left once the statement ends. Both sinks are advised
    // before the probe exists, yet its extension is fired ahead of them.
    for (const LPCWSTR name : {L"first sink", L"second sink"})
        core()->Advise(__uuidof(ITestEvent), GUID_NULL, nullptr, Com::Make<Sink>(name).Get());

    FireThroughItems();
    EXPECT_EQ(g_record, (Record{L"entry starts Probe", L"probe init", L"probe asked", L"probe's extension",
                                L"first sink", L"second sink"}));
}

TEST_F(CoreTest, ASinkMayUnadviseItselfOrAnotherDuringAFire)
{
    bool lastDestroyed = false;
    const auto first = Com::Make<Sink>(L"first"), second = Com::Make<Sink>(L"second");
    auto last = Com::Make<Sink>(L"last", &lastDestroyed);
    // Takes second out before its turn. A sink removed during a fire is no longer called in that
    // same fire, so second never reaches the record.
    first->during = [&] { EXPECT_HRESULT_SUCCEEDED(core()->Unadvise(__uuidof(ITestEvent), second.Get())); };
    // Captures a bare pointer, since a ComPtr stored in the sink's own callback would keep the
    // sink alive forever. Capturing the variable by reference would not do either, as it is reset
    // before the fire.
    last->during = [&, self = last.Get()] { EXPECT_TRUE(host().core.Unadvise(__uuidof(ITestEvent), self)); };
    for (const auto& sink : {first, second, last})
        core()->Advise(__uuidof(ITestEvent), GUID_NULL, nullptr, sink.Get());
    // Now the core holds the only reference to last. When it unadvises itself, the fire has to
    // keep it alive until OnEvent has returned and may let it go only then.
    last.Reset();

    const auto fire = [&] { host().core.Fire<ITestEvent>([](ITestEvent* sink) { sink->OnEvent(); }); };
    fire();
    EXPECT_EQ(g_record, (Record{L"first", L"last"}));
    EXPECT_TRUE(lastDestroyed);

    // Second is already gone, so another Unadvise from the callback would fail its expectation.
    // The next fire reaches first alone and adds one line.
    first->during = nullptr;
    fire();
    EXPECT_EQ(g_record, (Record{L"first", L"last", L"first"}));
    EXPECT_EQ(core()->Unadvise(__uuidof(ITestEvent), second.Get()), CONNECT_E_NOCONNECTION);
}

TEST_F(CoreTest, AnAdvisedSinkKeepsItsFilter)
{
    const auto filter = Util::Data::CreateYKData({{L"type", CYKStringW(L"2")}});
    const auto sink = Com::Make<Sink>(L"sink");
    core()->Advise(__uuidof(ITestEvent), GUID_NULL, filter.Get(), sink.Get());
    const auto extensions = host().core.Extensions(__uuidof(ITestEvent));
    ASSERT_EQ(extensions.size(), 1u);
    // Compares COM identity, because pointers to different interfaces of one object need not be
    // equal.
    EXPECT_TRUE(Com::IsSameObject(extensions[0]->object, sink));
    // The same bag comes back, not a copy of it.
    EXPECT_EQ(extensions[0]->filter.Get(), filter.Get());
}

TEST_F(CoreTest, ServicesAndClassesSetByTheHostComeBeforeThePluginsOwn)
{
    ASSERT_HRESULT_SUCCEEDED(Start());
    const auto hostProbe = Com::Make<Element>();
    host().core.SetService<IProbe>(hostProbe);
    EXPECT_TRUE(Com::IsSameObject(Service<IProbe>(), hostProbe));
    // Setting null does not uncover the plug-in's own component: the service is then absent,
    // although the manifest still names a class for it.
    host().core.SetService(__uuidof(IProbe), nullptr);
    EXPECT_FALSE(Service<IProbe>());

    ComPtr<IProbe> element;
    EXPECT_HRESULT_SUCCEEDED(core()->CreateInstance(Com::Guid(kElementKey), __uuidof(IProbe),
                                                    reinterpret_cast<void**>(element.GetAddressOf())));
    EXPECT_TRUE(element);
    ComPtr<IYKData> bag;
    EXPECT_HRESULT_SUCCEEDED(
        core()->CreateInstance(__uuidof(IYKData), __uuidof(IYKData), reinterpret_cast<void**>(bag.GetAddressOf())));
    EXPECT_TRUE(bag);
    // Setting null for a class takes it away, so the creation that worked just above now reports
    // an unregistered class.
    host().core.SetClass(__uuidof(IYKData), nullptr);
    // The pointer still holds the first bag; ReleaseAndGetAddressOf lets it go before the slot is
    // handed out, so no reference leaks.
    EXPECT_EQ(core()->CreateInstance(__uuidof(IYKData), __uuidof(IYKData),
                                     reinterpret_cast<void**>(bag.ReleaseAndGetAddressOf())),
              REGDB_E_CLASSNOTREG);
    // Component classes are services only.
    EXPECT_EQ(core()->CreateInstance(Com::Guid(kProbeClass), __uuidof(IProbe),
                                     reinterpret_cast<void**>(element.ReleaseAndGetAddressOf())),
              REGDB_E_CLASSNOTREG);
}

TEST_F(CoreTest, TheInformationObjectFillsTheName)
{
    ASSERT_HRESULT_SUCCEEDED(Start());
    ComPtr<IHostPluginInfo> info;
    ASSERT_HRESULT_SUCCEEDED(core()->GetPluginInfo(info.GetAddressOf()));
    const auto bag = Util::Data::CreateYKData();
    EXPECT_HRESULT_SUCCEEDED(info->Fill(bag.Get()));
    EXPECT_EQ(Bag::GetString(bag, L"name"), L"Probe");
}

TEST_F(CoreTest, AnExtensionIsNotifiedAfterTheCallThatAsked)
{
    std::vector<std::wstring> notified;
    host().core.onNotifyExtension = [&](REFGUID point, REFGUID element, const std::wstring& key, IYKData* data) {
        notified.push_back(Com::ToString(point) + Com::ToString(element) + key + Bag::GetString(data, L"dwUin"));
    };
    const auto data = Util::Data::CreateYKData({{L"dwUin", CYKStringW(L"42")}});
    EXPECT_HRESULT_SUCCEEDED(core()->NotifyExtension(__uuidof(ITestEvent), __uuidof(IProbe), L"default", data.Get()));
    // The notification waits in the loop and is delivered only by Pump. The four parts then arrive
    // together, the text ending in default42.
    EXPECT_TRUE(notified.empty());
    host().loop.Pump();
    EXPECT_EQ(notified, std::vector<std::wstring>{Com::ToString(__uuidof(ITestEvent)) +
                                                  Com::ToString(__uuidof(IProbe)) + L"default42"});
}

TEST_F(CoreTest, APluginThatCannotStartLeavesNothingRunning)
{
    // Each manifest replaces the valid one from SetUp and stops the start at another point:
    // parsing, the missing name, and a class id that kClasses does not know.
    const struct {
        const char* name;
        std::string manifest;
    } cases[] = {
        {"unreadable manifest", "<plugin name="},
        {"no name", std::string("<plugin entry=\"") + kEntryClass + "\"/>"},
        {"no entry class", "<plugin name=\"Probe\" entry=\"{00000000-0000-0000-0000-000000000001}\"/>"},
    };
    for (const auto& [name, manifest] : cases) {
        WriteManifest(manifest);
        EXPECT_TRUE(FAILED(Start())) << name;
        EXPECT_EQ(host().core.PluginName(), L"") << name;
    }
    std::filesystem::remove(m_folder + L"plugin.xml");
    EXPECT_TRUE(FAILED(Start()));
    // Covers all four failed starts, the one without a manifest included: none got as far as the
    // entry's OnStartup.
    EXPECT_TRUE(g_record.empty());
}

TEST_F(CoreTest, ThePluginLibraryIsLoadedFromItsFile)
{
    const Host::PluginLibrary library(Host::ProgramFolder() + L"Vezzo.dll");
    const LPFNGETCLASSOBJECT getClassObject = library.GetClassObject();
    ASSERT_TRUE(getClassObject);
    // Declared after the library, so it is released before the library object is destroyed, even
    // if a check leaves the test early.
    ComPtr<IClassFactory> factory;
    EXPECT_HRESULT_SUCCEEDED(getClassObject(Com::Guid("{54950B77-B2F5-4D0A-A5D2-178B6DF2E660}"),
                                            __uuidof(IClassFactory), reinterpret_cast<void**>(factory.GetAddressOf())));
    // The held factory counts as a live object, so the library must stay loaded until it is
    // released.
    EXPECT_FALSE(library.CanUnloadNow());
    factory.Reset();
    EXPECT_TRUE(library.CanUnloadNow());

    // A library that cannot be loaded does not throw here. It has no class object function and
    // reports that it cannot be unloaded.
    const Host::PluginLibrary missing(dataFolder() + L"Missing.dll");
    EXPECT_FALSE(missing.GetClassObject());
    EXPECT_FALSE(missing.CanUnloadNow());
}

} // namespace
