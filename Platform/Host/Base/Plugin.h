#pragma once

#include "Sdk/Core.h"

#include <map>

namespace Host {

// A plug-in as its manifest describes it, with the objects made from it. Owned by Core, on the user-interface thread.
//
// The manifest is the file plugin.xml in the plug-in's folder; classes, interfaces and points are GUIDs in braces:
//
//     <plugin name="" entry="{class}">
//       <component class="{class}" service="{interface}"> <extension point="{point}"/> </component>
//       <element class="{class}" key="{creation key}"/>
//     </plugin>
//
// A component is created and initialised at its first use: when its service is asked for, or when the extensions of a
// point that it lists are collected. Stop un-initialises the components in the reverse order of their initialisation,
// so that a component outlives those that used it from their own initialisation.
class Plugin {
public:
    static constexpr wchar_t kManifestFile[] = L"plugin.xml";

    Plugin(IYKData* manifest, LPFNGETCLASSOBJECT getClassObject);
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;
    ~Plugin();

    const std::wstring& Name() const { return m_name; }

    HRESULT Start(IHostCore* core, bool loggedIn);
    void Stop();

    ComPtr<IUnknown> FindService(REFIID iid);
    ComPtr<IUnknown> CreateElement(REFGUID key) const;
    std::vector<ComPtr<IUnknown>> Extensions(REFGUID point);

private:
    struct Component {
        CLSID clsid;
        IID service;
        std::vector<GUID> points;
        bool tried = false;
        ComPtr<IUnknown> object;
    };

    ComPtr<IUnknown> Create(REFCLSID clsid) const;
    ComPtr<IUnknown> Activate(Component& component);

    LPFNGETCLASSOBJECT m_getClassObject;
    std::wstring m_name;
    CLSID m_entryClass;
    std::vector<Component> m_components;
    std::map<GUID, CLSID, Com::GuidLess> m_elements;

    ComPtr<IPluginEntry> m_entry;
    // In the order in which their initialisation ended.
    std::vector<Component*> m_active;
    // From the start of Stop on, no component is created.
    bool m_stopping = false;
};

} // namespace Host
