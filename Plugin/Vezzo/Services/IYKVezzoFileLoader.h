// The older GIF loader: keeps the one GIF picture of a user of the older avatar service (contact flag 512) current in
// the cache, and tells where a user's GIF, or a default picture in its place, lies.
#pragma once

#include "Sdk/Core.h"

// The answers of IYKVezzoFileLoaderEvt::OnVezzoFileReady, passed on unchanged by the image-change event.
namespace VezzoFileLoaderEvt {
// A new GIF was downloaded to the path.
constexpr long SUCCEEDED = 0;
// The refresh failed; the path is what GetGifFile gives.
constexpr long FAILED = 1;
// The cached GIF is current.
constexpr long UNCHANGED = 2;
} // namespace VezzoFileLoaderEvt

struct IYKVezzoFileLoaderEvt : IDispatch {
    STDMETHOD(OnVezzoFileReady)(long eventType, DWORD uin, BSTR path) = 0;
};
COM_INTERFACE(IYKVezzoFileLoaderEvt, IDispatch, "{BFD73F5B-B41D-40B1-A936-A7AD50BFCDA9}");

struct IYKVezzoFileLoader : IDispatch {
    // The sink hears once, when the loader has an answer for the user, and is then dropped. E_FAIL when this sink
    // waits for the user already. The server is asked only when forced or when the user has a GIF.
    STDMETHOD(GetFile)(DWORD uin, IYKVezzoFileLoaderEvt* sink, BOOL force) = 0;
    // The cached GIF (S_OK, *isDefault FALSE), else the default avatar movie (S_FALSE, *isDefault TRUE).
    STDMETHOD(GetGifFile)(DWORD uin, BSTR* path, BOOL* isDefault) = 0;
    // The cached GIF (S_OK), else a default GIF by the user's gender and kind of avatar (S_FALSE).
    STDMETHOD(GetGifOrDefault)(DWORD uin, BSTR* path) = 0;
    // The server time stamp of the cached GIF; E_FAIL, and 0, when none is stored.
    STDMETHOD(GetLocalTimeStamp)(DWORD uin, DWORD* timeStamp) = 0;
};
COM_INTERFACE(IYKVezzoFileLoader, IDispatch, "{E8E6C1E7-B50C-4466-99A5-F0133BF37CFE}");
