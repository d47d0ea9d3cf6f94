// The host's configuration store and named data stores, which last from one run to the next.
//
// A section, array or record that is handed out is the stored one: change it in place. The host saves what has changed
// on Flush and Commit, every minute, and when it stops. It does not save objects (IUnknown), nor values whose key
// starts with "@".
#pragma once

#include "Sdk/Data.h"

// The two scopes are separate name spaces. What describes a file belongs to the scope of that file: a time stamp kept
// for one user would go on vouching for a shared file after another user's run has replaced it.
enum class StoreScope {
    // Of the user who is logged in, like the files under "UserDataMisc:".
    User,
    // Of all users, like the files under "GlobalDataMisc:".
    Global,
};

// Opening creates what is not there.
struct IHostConfigStore : IUnknown {
    STDMETHOD(OpenSection)(LPCWSTR name, StoreScope scope, IYKData** section) = 0;
    STDMETHOD(OpenArray)(LPCWSTR section, StoreScope scope, LPCWSTR key, IYKArray** array) = 0;
    STDMETHOD(Flush)() = 0;
};
COM_INTERFACE(IHostConfigStore, IUnknown, "{36E6FF01-0B47-460C-83F8-D7FE4628D3EE}");

// Records by number and by name. Get fails where there is no record; Open creates an empty one.
struct IHostDataStore : IUnknown {
    STDMETHOD(GetRecord)(DWORD key, IYKData** record) = 0;
    STDMETHOD(OpenRecord)(DWORD key, IYKData** record) = 0;
    STDMETHOD(PutRecord)(DWORD key, IYKData* record) = 0;
    // The numbers that have a record, rising.
    STDMETHOD(GetKeys)(std::vector<DWORD>* keys) = 0;
    STDMETHOD(GetNamedRecord)(LPCWSTR name, IYKData** record) = 0;
    STDMETHOD(OpenNamedRecord)(LPCWSTR name, IYKData** record) = 0;
    STDMETHOD(Commit)() = 0;
};
COM_INTERFACE(IHostDataStore, IUnknown, "{8E3D72B5-19C6-4F0A-A4D8-5B60C7E91F23}");

struct IHostDataStores : IUnknown {
    // Creates the store when it is not there.
    STDMETHOD(OpenStore)(LPCWSTR pluginName, LPCWSTR storeName, StoreScope scope, IHostDataStore** store) = 0;
};
COM_INTERFACE(IHostDataStores, IUnknown, "{253DF367-686F-4E92-845D-407C1FD70689}");
