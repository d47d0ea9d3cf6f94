// The plug-in as the host starts it from its installation in the sandbox, with the classes of the plug-in's own object
// map, and the delayed release of its elements run to its end.
//
//     ASSERT_EQ(StartInstalledPlugin(host(), true), S_OK);
//     ...
//     host().core.StopPlugin();
#pragma once

#include "Core/GFDelayReleaseMgr.h"
#include "Host/Runtime.h"
#include "ObjectMap.h"

inline HRESULT STDAPICALLTYPE PluginClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return Com::GetClassObject(Vezzo::ObjectMap(), clsid, iid, out);
}

// With the log-in flag, the fetches of a log-in start as well.
inline HRESULT StartInstalledPlugin(Host::Runtime& host, bool loggedIn)
{
    return host.core.StartPlugin(Host::ProgramFolder() + L"Sandbox\\Vezzo", PluginClassObject, loggedIn);
}

// Lets go of every element handed to the delayed release, as its timer would in time.
inline void DrainDelayedRelease()
{
    CGFDelayReleaseMgr& delayed = CGFDelayReleaseMgr::GetInstance();
    for (int pass = 0; pass < 20 && delayed.IsRunning(); ++pass)
        delayed.OnTimer(GetTickCount() + 10 * CGFDelayReleaseMgr::kDelayMs);
}
