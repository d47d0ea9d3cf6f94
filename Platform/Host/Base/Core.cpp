/*
 * Connects one plug-in with the services, classes and extension points of the host. The plug-in
 * talks to a CoreObject, which forwards to the Core for as long as that exists and may outlive it.
 * Lookups try what was set on the Core first and fall back to the plug-in. Extension points
 * combine the plug-in's own extensions with advised sinks, and are handed out as snapshots whose
 * entries are shared with the Core. Much of the order in the code is there because releasing an
 * object can run code that calls back into the Core.
 */
#include "Host/Base/Core.h"

#include "Host/Base/Files.h"
#include "Host/Base/Journal.h"
#include "Host/Base/Loop.h"
#include "Host/Base/Plugin.h"
#include "Host/Base/StringBundle.h"
#include "Sdk/Xml.h"

#include <olectl.h>

namespace Host {

namespace {

// The folders of a plug-in that get folder keys of their own, named after the plug-in.
constexpr LPCWSTR kPluginFolders[] = {L"misc", L"res", L"locale", L"xtml", L"data"};

// The plug-in holds this object for as long as it likes; it answers for the core only while the core exists.
class CoreObject final : public Com::Object<IHostCore> {
public:
    explicit CoreObject(Core& core) : m_core(&core) {}

    Core* Owner() const { return m_core; }
    void Detach() { m_core = nullptr; }

    STDMETHODIMP CreateInstance(REFGUID classKey, REFIID iid, void** out) override;
    STDMETHODIMP GetService(REFIID iid, void** out) override;
    STDMETHODIMP GetExtensionPoint(REFGUID point, IHostExtensionPoint** out) override;
    STDMETHODIMP Advise(REFIID event, REFGUID source, IYKData* filter, IUnknown* sink) override;
    STDMETHODIMP Unadvise(REFIID event, IUnknown* sink) override;
    STDMETHODIMP NotifyExtension(REFGUID extension, REFGUID element, LPCWSTR key, IYKData* data) override;
    STDMETHODIMP GetPluginName(BSTR* name) override;
    STDMETHODIMP GetPluginInfo(IHostPluginInfo** info) override;

private:
    // Not owned, since the core holds a reference to this object. Null after Detach, so every
    // method has to test it before use.
    Core* m_core;
};

// Shares the entry with the core rather than copying it, so an item handed out earlier notices
// when its sink is unadvised.
class ExtensionItem final : public Com::Object<IHostExtensionItem> {
public:
    explicit ExtensionItem(std::shared_ptr<const Core::Extension> extension) : m_extension(std::move(extension)) {}

    STDMETHODIMP QueryExtension(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (m_extension->withdrawn)
            return E_NOINTERFACE;
        return m_extension->object->QueryInterface(iid, out);
    }

private:
    const std::shared_ptr<const Core::Extension> m_extension;
};

// A fixed snapshot: count and indexes stay the same while the plug-in walks it, even if sinks come
// and go. Items are made on request, so asking twice for one index gives two objects.
class ExtensionList final : public Com::Object<IHostExtensionList> {
public:
    explicit ExtensionList(std::vector<std::shared_ptr<const Core::Extension>> extensions)
        : m_extensions(std::move(extensions))
    {}

    STDMETHODIMP_(UINT) GetCount() override { return static_cast<UINT>(m_extensions.size()); }

    STDMETHODIMP GetItem(UINT index, IHostExtensionItem** item) override
    try {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        if (index >= m_extensions.size())
            return E_INVALIDARG;
        return Com::HandOut(Com::Make<ExtensionItem>(m_extensions[index]), item);
    }
    COM_CATCH_RETURN()

private:
    const std::vector<std::shared_ptr<const Core::Extension>> m_extensions;
};

// Holds the CoreObject and not the Core, so the plug-in may keep it after the core is gone;
// GetItems then fails. Each call of GetItems collects the extensions anew.
class ExtensionPoint final : public Com::Object<IHostExtensionPoint> {
public:
    ExtensionPoint(ComPtr<CoreObject> core, REFGUID point) : m_core(std::move(core)), m_point(point) {}

    STDMETHODIMP GetItems(IHostExtensionList** items) override
    try {
        if (!items)
            return E_POINTER;
        *items = nullptr;
        Core* const core = m_core->Owner();
        if (!core)
            return E_UNEXPECTED;
        return Com::HandOut(Com::Make<ExtensionList>(core->Extensions(m_point)), items);
    }
    COM_CATCH_RETURN()

private:
    const ComPtr<CoreObject> m_core;
    const GUID m_point;
};

// Has its own copy of the name, and so still answers after the plug-in has stopped.
class PluginInfo final : public Com::Object<IHostPluginInfo> {
public:
    explicit PluginInfo(std::wstring name) : m_name(std::move(name)) {}

    STDMETHODIMP Fill(IYKData* info) override
    try {
        if (!info)
            return E_POINTER;
        return info->Set(L"name", CYKStringW(m_name));
    }
    COM_CATCH_RETURN()

private:
    const std::wstring m_name;
};

STDMETHODIMP CoreObject::CreateInstance(REFGUID classKey, REFIID iid, void** out)
try {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!m_core)
        return E_UNEXPECTED;
    // Null both for an unknown class and for one that was set to null. The local reference keeps a
    // new object alive until QueryInterface has added the caller's, and destroys it if that fails.
    const ComPtr<IUnknown> object = m_core->Create(classKey);
    if (!object)
        return REGDB_E_CLASSNOTREG;
    return object->QueryInterface(iid, out);
}
COM_CATCH_RETURN()

STDMETHODIMP CoreObject::GetService(REFIID iid, void** out)
try {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!m_core)
        return E_UNEXPECTED;
    const ComPtr<IUnknown> service = m_core->FindService(iid);
    if (!service)
        return E_NOINTERFACE;
    return service->QueryInterface(iid, out);
}
COM_CATCH_RETURN()

STDMETHODIMP CoreObject::GetExtensionPoint(REFGUID point, IHostExtensionPoint** out)
try {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!m_core)
        return E_UNEXPECTED;
    return Com::HandOut(Com::Make<ExtensionPoint>(ComPtr<CoreObject>(this), point), out);
}
COM_CATCH_RETURN()

STDMETHODIMP CoreObject::Advise(REFIID event, REFGUID, IYKData* filter, IUnknown* sink)
try {
    if (!sink)
        return E_POINTER;
    if (!m_core)
        return E_UNEXPECTED;
    // The source is not passed on, so sinks advised for one event with different sources share one
    // list.
    m_core->Advise(event, sink, filter);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CoreObject::Unadvise(REFIID event, IUnknown* sink)
try {
    if (!sink)
        return E_POINTER;
    if (!m_core)
        return E_UNEXPECTED;
    return m_core->Unadvise(event, sink) ? S_OK : CONNECT_E_NOCONNECTION;
}
COM_CATCH_RETURN()

STDMETHODIMP CoreObject::NotifyExtension(REFGUID extension, REFGUID element, LPCWSTR key, IYKData* data)
try {
    if (!m_core)
        return E_UNEXPECTED;
    Loop* const loop = Loop::Current();
    if (!loop)
        return E_UNEXPECTED;
    // The window asks the extension again, which must not happen inside the extension's own call.
    loop->Post([self = ComPtr<CoreObject>(this), extension, element, key = TextOf(key), data = ComPtr<IYKData>(data)] {
        // Asked only when the posted call runs, because the core may have gone since. The captured
        // reference keeps the CoreObject alive, not the Core.
        Core* const core = self->Owner();
        if (core && core->onNotifyExtension)
            core->onNotifyExtension(extension, element, key, data.Get());
    });
    // Says that the notification is queued, not that a window has handled it.
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CoreObject::GetPluginName(BSTR* name)
try {
    if (!name)
        return E_POINTER;
    // Unlike its neighbours, this succeeds with an empty name when the core is gone.
    return HandOutText(m_core ? m_core->PluginName() : std::wstring(), name);
}
COM_CATCH_RETURN()

STDMETHODIMP CoreObject::GetPluginInfo(IHostPluginInfo** info)
try {
    if (!info)
        return E_POINTER;
    *info = nullptr;
    if (!m_core)
        return E_UNEXPECTED;
    return Com::HandOut(Com::Make<PluginInfo>(m_core->PluginName()), info);
}
COM_CATCH_RETURN()

std::wstring WithBackslash(std::wstring folder)
{
    // An empty folder stays empty, since a lone backslash would mean the root of the current
    // drive.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/')
        folder += L'\\';
    return folder;
}

// Destroys what it takes only once the container is in order again, since a destructor may reach the core.
template <class Container>
void Drain(Container& container)
{
    // A destructor may add entries to the emptied container, so this repeats until nothing new has
    // come.
    while (!container.empty()) {
        const auto taken = std::exchange(container, {});
    }
}

} // namespace

Core::Core() : m_interface(Com::Make<CoreObject>(*this)) {}

Core::~Core()
{
    // The plug-in stops first, while services and classes can still be found. Detaching comes
    // last, because objects released by the two steps before may still call through the
    // CoreObject.
    StopPlugin();
    Clear();
    static_cast<CoreObject*>(m_interface.Get())->Detach();
}

HRESULT Core::StartPlugin(const std::wstring& folder, LPFNGETCLASSOBJECT getClassObject, bool loggedIn)
try {
    if (m_plugin)
        return E_UNEXPECTED;
    if (!getClassObject || folder.empty())
        return E_INVALIDARG;
    const std::wstring root = WithBackslash(folder);
    const ComPtr<IYKData> manifest = Util::Convert::ConvertXMLToYKData(L"OSRoot:" + root + Plugin::kManifestFile);
    if (!manifest) {
        Journal::Log(L"The plug-in in " + root + L" has no readable " + Plugin::kManifestFile);
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    auto plugin = std::make_unique<Plugin>(manifest.Get(), getClassObject);
    if (plugin->Name().empty()) {
        Journal::Log(L"The plug-in in " + root + L" has no name");
        return E_INVALIDARG;
    }
    // Refers into the Plugin, which stays where it is when the unique_ptr is moved below. It is
    // valid until StopPlugin, so the failure is logged before that call.
    const std::wstring& name = plugin->Name();
    if (Files* const files = Files::Current()) {
        // A plug-in named "demo" gets the key "demores" for the res folder under its root.
        for (const LPCWSTR kind : kPluginFolders)
            files->SetRoot(name + kind, root + kind + L"\\");
    }
    if (StringBundle* const strings = StringBundle::Current())
        strings->Load(name, root + L"locale\\");

    // Set before Start, so that calls the plug-in makes into the core while starting already find
    // its name and services.
    m_plugin = std::move(plugin);
    const HRESULT started = m_plugin->Start(Interface(), loggedIn);
    if (FAILED(started)) {
        Journal::Log(L"The plug-in " + name + Format(L" did not start: 0x%08lx", static_cast<unsigned long>(started)));
        StopPlugin();
    }
    return started;
}
COM_CATCH_RETURN()

void Core::StopPlugin()
{
    if (!m_plugin)
        return;
    // The plug-in's objects go inside Stop, while they can still read its name.
    m_plugin->Stop();
    // Empties the member before the Plugin is destroyed, so that a call into the core from its
    // destructor finds no plug-in.
    const auto stopped = std::move(m_plugin);
}

std::wstring Core::PluginName() const
{
    return m_plugin ? m_plugin->Name() : std::wstring();
}

void Core::SetService(REFIID iid, IUnknown* service)
{
    // The old service is released on return, when the map already holds the new one. A null
    // service keeps its entry, which FindService relies on.
    const ComPtr<IUnknown> replaced = std::exchange(m_services[iid], service);
}

void Core::SetClass(REFGUID key, Creator create)
{
    const Creator replaced = std::exchange(m_classes[key], std::move(create));
}

ComPtr<IUnknown> Core::FindService(REFIID iid)
{
    // An entry that holds null ends the search too; that is how a service of the plug-in is
    // hidden.
    if (const auto set = m_services.find(iid); set != m_services.end())
        return set->second;
    return m_plugin ? m_plugin->FindService(iid) : nullptr;
}

ComPtr<IUnknown> Core::Create(REFGUID key)
{
    if (const auto set = m_classes.find(key); set != m_classes.end()) {
        // Called through a copy, since the creator may call SetClass for its own key and so
        // replace the function that is running.
        const Creator create = set->second;
        return create ? create() : nullptr;
    }
    return m_plugin ? m_plugin->CreateElement(key) : nullptr;
}

void Core::Advise(REFGUID point, IUnknown* sink, IYKData* filter)
{
    if (!sink)
        return;
    // Duplicates are kept: a sink advised twice is called twice, and each Unadvise removes one
    // entry, the oldest first.
    m_sinks[point].push_back(std::make_shared<Extension>(Extension{sink, filter}));
}

bool Core::Unadvise(REFGUID point, IUnknown* sink)
{
    const auto sinks = m_sinks.find(point);
    if (sinks == m_sinks.end())
        return false;
    // COM guarantees a stable pointer only for IUnknown, and the sink may arrive here through
    // another interface than the one it was advised with.
    const ComPtr<IUnknown> identity = Com::Query<IUnknown>(sink);
    auto& list = sinks->second;
    for (auto extension = list.begin(); extension != list.end(); ++extension) {
        if (Com::Query<IUnknown>((*extension)->object).Get() != identity.Get())
            continue;
        // A fire that is under way has it still, and passes it by.
        const std::shared_ptr<Extension> removed = *extension;
        removed->withdrawn = true;
        // The local reference still holds the entry, so a sink that goes away with it does so on
        // return, when the list is whole again.
        list.erase(extension);
        return true;
    }
    return false;
}

std::vector<std::shared_ptr<const Core::Extension>> Core::Extensions(REFGUID point)
{
    // Entries for the plug-in's extensions are made afresh on every call and are never marked
    // withdrawn; those of sinks are the core's own.
    std::vector<std::shared_ptr<const Extension>> extensions;
    if (m_plugin) {
        for (ComPtr<IUnknown>& object : m_plugin->Extensions(point))
            extensions.push_back(std::make_shared<Extension>(Extension{std::move(object), nullptr}));
    }
    // Asked after the components, whose creation may have advised sinks.
    if (const auto sinks = m_sinks.find(point); sinks != m_sinks.end())
        extensions.insert(extensions.end(), sinks->second.begin(), sinks->second.end());
    // Being a copy, the list stays valid when a sink advises or unadvises during a fire. A sink
    // added meanwhile is first called by the next fire.
    return extensions;
}

void Core::Clear()
{
    // Leaves the plug-in running and the containers usable. The creators go as well, since what
    // they captured may hold references.
    Drain(m_sinks);
    Drain(m_services);
    Drain(m_classes);
}

} // namespace Host
