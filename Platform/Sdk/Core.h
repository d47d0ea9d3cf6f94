// The host core, and what a plug-in implements to be loaded by it.
#pragma once

#include "Sdk/Data.h"

// One registration at an extension point.
struct IHostExtensionItem : IUnknown {
    STDMETHOD(QueryExtension)(REFIID iid, void** out) = 0;
};
COM_INTERFACE(IHostExtensionItem, IUnknown, "{E65CE72A-4611-4AD3-ABF0-23CB3D38DC8E}");

struct IHostExtensionList : IUnknown {
    STDMETHOD_(UINT, GetCount)() = 0;
    STDMETHOD(GetItem)(UINT index, IHostExtensionItem** item) = 0;
};
COM_INTERFACE(IHostExtensionList, IUnknown, "{41C7E0B8-92D5-4A36-B0F4-6A1E3D58C729}");

struct IHostExtensionPoint : IUnknown {
    // The registrations of this moment: the components' extensions, then the advised sinks in the order advised.
    STDMETHOD(GetItems)(IHostExtensionList** items) = 0;
};
COM_INTERFACE(IHostExtensionPoint, IUnknown, "{D83A5F16-7B20-4C8E-A947-15F6C2B0E3D4}");

struct IHostPluginInfo : IUnknown {
    // Sets "name".
    STDMETHOD(Fill)(IYKData* info) = 0;
};
COM_INTERFACE(IHostPluginInfo, IUnknown, "{57F2B9A4-E361-48D0-8B7C-C90D4A26E185}");

struct IHostCore : IUnknown {
    // Creates a class of the host, or an element class that the plug-in's manifest lists.
    STDMETHOD(CreateInstance)(REFGUID classKey, REFIID iid, void** out) = 0;
    // The one object behind an interface. A component of the plug-in is created and initialised at its first use.
    STDMETHOD(GetService)(REFIID iid, void** out) = 0;
    STDMETHOD(GetExtensionPoint)(REFGUID point, IHostExtensionPoint** out) = 0;
    STDMETHOD(Advise)(REFIID event, REFGUID source, IYKData* filter, IUnknown* sink) = 0;
    STDMETHOD(Unadvise)(REFIID event, IUnknown* sink) = 0;
    // Has the host ask an extension for an element's properties again.
    STDMETHOD(NotifyExtension)(REFGUID extension, REFGUID element, LPCWSTR key, IYKData* data) = 0;
    STDMETHOD(GetPluginName)(BSTR* name) = 0;
    STDMETHOD(GetPluginInfo)(IHostPluginInfo** info) = 0;
};
COM_INTERFACE(IHostCore, IUnknown, "{A2E6C03D-1F94-4B57-9D68-3B7A50E8F2C1}");

struct IPluginEntry : IDispatch {
    STDMETHOD(OnStartup)(IHostCore* core, BOOL loggedIn) = 0;
    STDMETHOD(OnShutdown)() = 0;
};
COM_INTERFACE(IPluginEntry, IDispatch, "{AC92728F-C7A3-4CA4-A12A-7878897B8BF8}");

// Components live between the entry's OnStartup and OnShutdown.
struct IPluginComponent : IDispatch {
    STDMETHOD(OnInit)() = 0;
    STDMETHOD(OnUnInit)() = 0;
};
COM_INTERFACE(IPluginComponent, IDispatch, "{5D206F0D-9BFE-4691-B1CE-1C7659BCAC0D}");

struct IPluginComponentExt : IPluginComponent {
    // Asked for each extension point that the manifest lists under the component.
    STDMETHOD(GetExtension)(REFIID point, DWORD reserved1, DWORD reserved2, IUnknown** extension) = 0;
};
COM_INTERFACE(IPluginComponentExt, IPluginComponent, "{E094494E-D336-492A-8037-F9581A01EC78}");

struct IPluginEventExt : IUnknown {
    STDMETHOD(OnPluginStartup)(BSTR pluginName) = 0;
};
COM_INTERFACE(IPluginEventExt, IUnknown, "{A02342FC-4FF5-43AC-A055-4EACEBD13CA6}");

// The results of ICallback.
namespace CallbackResult {
constexpr long Succeeded = -2;
constexpr long Failed = -3;
} // namespace CallbackResult

struct ICallback : IUnknown {
    STDMETHOD(OnCallback)(long result, DWORD key, IYKData* data) = 0;
};
COM_INTERFACE(ICallback, IUnknown, "{44026A74-80D4-4C97-9227-F27EC43D5C0E}");
