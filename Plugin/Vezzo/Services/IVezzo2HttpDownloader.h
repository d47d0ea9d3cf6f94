// One item movie's download, between the avatar loader and the short-lived downloader object that fetches it.
#pragma once

#include "Sdk/Core.h"
#include "Sdk/Http.h"

// An item waiting for, or under, download.
struct ItemDownloadEntry {
    CYKStringW url;
    DWORD itemNo = 0;
    DWORD layer = 0;
    DWORD fileLayer = 0;
    DWORD type = 0;
    DWORD timeStamp = 0;
    DWORD seq = 0;
};

// What the loader hears when an item download has ended.
struct IVezzo2DownloadCallback : IDispatch {
    // 0: the item arrived from one of the service's item servers. Anything else: it failed (5 also for a response
    // that came from elsewhere). The entry is the downloader's copy of what it was given.
    STDMETHOD(OnDownloadCallback)(long result, CYKHttpDownload* download, const ItemDownloadEntry* entry) = 0;
};
COM_INTERFACE(IVezzo2DownloadCallback, IDispatch, "{0358E4F4-51B3-4C70-AC3B-4C95DCC2B688}");

// One object per item; it is never reused.
struct IVezzo2HttpDownloader : IDispatch {
    // Always S_OK; the callback is held without a reference and hears the outcome once.
    STDMETHOD(Download)(const ItemDownloadEntry* entry, IVezzo2DownloadCallback* callback) = 0;
};
COM_INTERFACE(IVezzo2HttpDownloader, IDispatch, "{56401149-D56B-48E0-9C84-808C7B35BC20}");
