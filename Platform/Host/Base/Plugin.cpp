#include "Host/Base/Plugin.h"

#include "Host/Base/Journal.h"

#include <algorithm>

namespace Host {

namespace {

// GUID_NULL for a text that is no GUID in braces.
GUID ParseGuid(const std::wstring& text)
{
    GUID guid = GUID_NULL;
    if (text.size() != 38 || FAILED(IIDFromString(text.c_str(), &guid)))
        return GUID_NULL;
    return guid;
}

std::wstring Describe(HRESULT result)
{
    return Format(L"0x%08lx", static_cast<unsigned long>(result));
}

} // namespace

Plugin::Plugin(IYKData* manifest, LPFNGETCLASSOBJECT getClassObject)
    : m_getClassObject(getClassObject), m_name(Bag::GetString(manifest, L"name")),
      m_entryClass(ParseGuid(Bag::GetString(manifest, L"entry")))
{
    for (const ComPtr<IYKData>& listed : Bag::Children(manifest, L"component")) {
        Component component{ParseGuid(Bag::GetString(listed, L"class")), ParseGuid(Bag::GetString(listed, L"service"))};
        if (component.clsid == GUID_NULL || component.service == GUID_NULL) {
            Journal::Log(L"The manifest of " + m_name + L" lists a component without a class or service");
            continue;
        }
        for (const ComPtr<IYKData>& extension : Bag::Children(listed, L"extension")) {
            if (const GUID point = ParseGuid(Bag::GetString(extension, L"point")); point != GUID_NULL)
                component.points.push_back(point);
        }
        m_components.push_back(std::move(component));
    }
    for (const ComPtr<IYKData>& element : Bag::Children(manifest, L"element")) {
        const CLSID clsid = ParseGuid(Bag::GetString(element, L"class"));
        const GUID key = ParseGuid(Bag::GetString(element, L"key"));
        if (clsid != GUID_NULL && key != GUID_NULL)
            m_elements.try_emplace(key, clsid);
    }
}

Plugin::~Plugin()
{
    Stop();
}

HRESULT Plugin::Start(IHostCore* core, bool loggedIn)
{
    m_entry = Com::Query<IPluginEntry>(Create(m_entryClass));
    if (!m_entry) {
        Journal::Log(L"The entry of " + m_name + L" cannot be created");
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    const ComPtr<IPluginEntry> entry = m_entry;
    return entry->OnStartup(core, loggedIn ? TRUE : FALSE);
}

void Plugin::Stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    // A component may un-initialise others that it holds; the list does not grow meanwhile.
    for (size_t i = m_active.size(); i-- > 0;) {
        if (const auto component = Com::Query<IPluginComponent>(m_active[i]->object))
            component->OnUnInit();
    }
    if (const ComPtr<IPluginEntry> entry = m_entry)
        entry->OnShutdown();

    std::vector<ComPtr<IUnknown>> released;
    for (size_t i = m_active.size(); i-- > 0;)
        released.push_back(std::move(m_active[i]->object));
    m_active.clear();
    released.push_back(std::move(m_entry));
    for (ComPtr<IUnknown>& object : released)
        object.Reset();
}

ComPtr<IUnknown> Plugin::FindService(REFIID iid)
{
    const auto component =
        std::ranges::find_if(m_components, [&iid](const Component& listed) { return listed.service == iid; });
    return component == m_components.end() ? nullptr : Activate(*component);
}

ComPtr<IUnknown> Plugin::CreateElement(REFGUID key) const
{
    const auto element = m_elements.find(key);
    return element == m_elements.end() ? nullptr : Create(element->second);
}

std::vector<ComPtr<IUnknown>> Plugin::Extensions(REFGUID point)
{
    std::vector<ComPtr<IUnknown>> extensions;
    for (Component& component : m_components) {
        if (std::ranges::find(component.points, point) == component.points.end())
            continue;
        const auto offering = Com::Query<IPluginComponentExt>(Activate(component));
        ComPtr<IUnknown> extension;
        if (offering && SUCCEEDED(offering->GetExtension(point, 0, 0, extension.GetAddressOf())) && extension)
            extensions.push_back(std::move(extension));
    }
    return extensions;
}

ComPtr<IUnknown> Plugin::Create(REFCLSID clsid) const
{
    ComPtr<IClassFactory> factory;
    ComPtr<IUnknown> object;
    HRESULT result = m_getClassObject(clsid, __uuidof(IClassFactory), reinterpret_cast<void**>(factory.GetAddressOf()));
    if (SUCCEEDED(result) && factory)
        result = factory->CreateInstance(nullptr, __uuidof(IUnknown), reinterpret_cast<void**>(object.GetAddressOf()));
    if (FAILED(result) || !object) {
        Journal::Log(L"The class " + Com::ToString(clsid) + L" of " + m_name + L" cannot be created: " +
                     Describe(result));
        return nullptr;
    }
    return object;
}

ComPtr<IUnknown> Plugin::Activate(Component& component)
{
    // Once only, and found already while it initialises, by itself and by those that it asks for.
    if (component.tried || m_stopping)
        return component.object;
    component.tried = true;
    const ComPtr<IUnknown> object = Create(component.clsid);
    if (!object)
        return nullptr;
    component.object = object;
    if (const auto initialised = Com::Query<IPluginComponent>(object)) {
        // A component that fails stays in service: it decides itself what it can still do.
        if (const HRESULT result = initialised->OnInit(); FAILED(result))
            Journal::Log(L"The component " + Com::ToString(component.clsid) + L" of " + m_name +
                         L" failed to initialise: " + Describe(result));
    }
    m_active.push_back(&component);
    return object;
}

} // namespace Host
