#pragma once

#include "Sdk/Core.h"

#include <map>

namespace Host {

// A plug-in as its manifest describes it, with the objects made from it. Owned by Core.
//
//     <plugin name="" entry="{class}">
//       <component class="{class}" service="{interface}"> <extension point="{point}"/> </component>
//       <element class="{class}" key="{creation key}"/>
//     </plugin>
class Plugin {
public:
    Plugin(IYKData* manifest, LPFNGETCLASSOBJECT getClassObject);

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
};

} // namespace Host
