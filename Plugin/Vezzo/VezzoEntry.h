// The object that the host starts the plug-in with. It keeps the host's core for the whole run, announces the
// plug-in's start to the plug-in-event extensions and, once the user is logged in, starts the managers' first fetches.
// User-interface thread.
#pragma once

#include "Sdk/Core.h"

class CVezzoEntry final : public Com::CoClass<IPluginEntry> {
public:
    ~CVezzoEntry() override;

    // IPluginEntry. Both always succeed.
    STDMETHODIMP OnStartup(IHostCore* core, BOOL loggedIn) override;
    STDMETHODIMP OnShutdown() override;
};
