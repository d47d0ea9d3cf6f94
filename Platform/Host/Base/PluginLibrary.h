#pragma once

#include "Sdk/Api.h"

namespace Host {

// A loaded COM library. It is unloaded with this object, unless it says that it is still in use.
class YKHOST_API PluginLibrary {
public:
    explicit PluginLibrary(const std::wstring& path);
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary();

    // Null when the library could not be loaded.
    LPFNGETCLASSOBJECT GetClassObject() const;
    bool CanUnloadNow() const;

private:
    HMODULE m_module;
};

} // namespace Host
