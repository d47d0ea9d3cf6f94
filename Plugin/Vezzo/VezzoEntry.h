// The object that the host starts the plug-in with. It keeps the host's core for the whole run.
#pragma once

#include "Sdk/Core.h"

class CVezzoEntry final : public Com::CoClass<IPluginEntry> {
public:
    ~CVezzoEntry() override;

    // IPluginEntry
    STDMETHODIMP OnStartup(IHostCore* core, BOOL loggedIn) override;
    STDMETHODIMP OnShutdown() override;
};
