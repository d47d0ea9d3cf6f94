// The server's time stamps of each user's avatar XML and function XML: a cache of what was fetched, the bulk fetch of
// the contacts at log-in, and single fetches for the avatar loader, one fetch at a time.
#pragma once

#include "Sdk/Core.h"

#include <vector>

// 0 means that none is known.
struct VezzoTimeStamp {
    DWORD dwUin;
    DWORD dwAVTS;
    DWORD dwFTTS;
    DWORD reserved;
};

struct IVezzo2TSMgr : IUnknown {
    // The bulk fetch of the contacts with avatars starts a few seconds later, once per online period.
    STDMETHOD(BulkFetchAtLogin)() = 0;
    // Only while no fetch is under way. E_INVALIDARG for an empty list, E_FAIL when a request cannot be sent; the fetch
    // then ends with the requests sent before, as failed.
    STDMETHOD(Fetch)(std::vector<DWORD> uins) = 0;
    // The callback hears CallbackResult::Succeeded or Failed, with the user number as key, when the fetch has ended;
    // while another fetch is under way, this one waits for it. E_FAIL, and no call, when the request cannot be sent.
    STDMETHOD(FetchSingle)(DWORD uin, ICallback* callback) = 0;
    // From the cache only; the record is zeroed when the user is not in it.
    STDMETHOD(QueryTimeStamp)(DWORD uin, VezzoTimeStamp* timeStamp, BOOL* found) = 0;
};
COM_INTERFACE(IVezzo2TSMgr, IUnknown, "{117B888C-0091-4EA5-8A54-059F493FECC9}");
