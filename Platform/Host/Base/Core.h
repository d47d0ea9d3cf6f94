#pragma once

#include "Host/Base/Facility.h"
#include "Sdk/Core.h"

#include <functional>
#include <map>
#include <memory>

namespace Host {

class Plugin;

// Services, classes and extension points, and the one plug-in that the host runs. User-interface thread.
class YKHOST_API Core : public Facility<Core> {
public:
    using Creator = std::function<ComPtr<IUnknown>()>;

    struct Extension {
        ComPtr<IUnknown> object;
        // What the sink was advised with; may be null.
        ComPtr<IYKData> filter;
        bool withdrawn = false;
    };

    Core();
    ~Core();

    IHostCore* Interface() const { return m_interface.Get(); }

    // Reads the manifest and the strings in the plug-in's folder, starts its entry, and creates its components.
    HRESULT StartPlugin(const std::wstring& folder, LPFNGETCLASSOBJECT getClassObject, bool loggedIn);
    void StopPlugin();
    std::wstring PluginName() const;

    // What is set here comes before the plug-in's own; null makes a service or class missing.
    void SetService(REFIID iid, IUnknown* service);
    void SetClass(REFGUID key, Creator create);

    template <class I>
    void SetService(const ComPtr<I>& service)
    {
        SetService(__uuidof(I), service.Get());
    }

    ComPtr<IUnknown> FindService(REFIID iid);
    ComPtr<IUnknown> Create(REFGUID key);

    void Advise(REFGUID point, IUnknown* sink, IYKData* filter = nullptr);
    bool Unadvise(REFGUID point, IUnknown* sink);

    // The extensions that the plug-in's components offer at a point, then the sinks advised for it.
    std::vector<std::shared_ptr<const Extension>> Extensions(REFGUID point);

    // Calls each extension of the point I in order, but for those that are unadvised before their turn.
    template <class I, class Call>
    void Fire(const Call& call)
    {
        for (const auto& extension : Extensions(__uuidof(I))) {
            if (const auto sink = Com::Query<I>(extension->object); sink && !extension->withdrawn)
                call(sink.Get());
        }
    }

    // Lets go of every service and sink, while the facilities behind them still exist.
    void Clear();

    // IHostCore::NotifyExtension, for the windows that show extensions.
    std::function<void(REFGUID point, REFGUID element, const std::wstring& key, IYKData* data)> onNotifyExtension;

private:
    template <class T>
    using ByGuid = std::map<GUID, T, Com::GuidLess>;

    ComPtr<IHostCore> m_interface;
    ByGuid<ComPtr<IUnknown>> m_services;
    ByGuid<Creator> m_classes;
    ByGuid<std::vector<std::shared_ptr<Extension>>> m_sinks;
    std::unique_ptr<Plugin> m_plugin;
};

} // namespace Host
