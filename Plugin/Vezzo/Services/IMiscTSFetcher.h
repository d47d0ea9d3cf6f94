// Fetches, once per log-in, the server's time stamps of the shared files (the client movie, the snapshot movie, the
// default avatars and the face-action map) and hands each to the manager of that file.
#pragma once

#include "Sdk/Core.h"

struct IMiscTSFetcher : IUnknown {
    // The fetch goes out a few seconds later.
    STDMETHOD(Start)() = 0;
};
COM_INTERFACE(IMiscTSFetcher, IUnknown, "{6410DB13-AC81-4B18-8C80-199FFAD585E7}");
