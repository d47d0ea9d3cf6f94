// The message channel: the service's news for contacts, fetched after log-in and kept per contact in the store
// "VezzoMsgChannel".
#pragma once

#include "Sdk/Data.h"

struct IVezzoMsgChannelMgr : IUnknown {
    // The refresh starts a minute later.
    STDMETHOD(UpdateMsgChannelInfo)() = 0;
    STDMETHOD(HasNewInfo)(DWORD uin, BOOL* hasNewInfo) = 0;
    // The stored record itself, which a change updates in place.
    STDMETHOD(GetMsgChannelInfo)(DWORD uin, IYKData** record) = 0;
};
COM_INTERFACE(IVezzoMsgChannelMgr, IUnknown, "{4A6DD97F-8EDE-47FC-810E-31D2A3882394}");

// Told, for each contact of a refresh, that his news were stored. The second argument is always 0.
struct IYKVezzoMsgChannelEvt : IUnknown {
    STDMETHOD(OnFriendMsgChannelUpdate)(DWORD uin, DWORD reserved) = 0;
};
COM_INTERFACE(IYKVezzoMsgChannelEvt, IUnknown, "{B2E78991-041B-4DA2-BF45-7A1655ABD139}");
