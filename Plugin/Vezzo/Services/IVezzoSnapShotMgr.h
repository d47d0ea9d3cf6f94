// The snapshot service: makes still JPG pictures of avatars, one at a time, with the snapshot movie, and announces
// each result on IVezzoSnapShotExt. It also keeps that movie current. The results are those of the snapshot renderer:
// 0 for success, else the code of what failed.
#pragma once

#include "Sdk/Data.h"

struct IVezzoSnapShotMgr : IUnknown {
    // Queues a snapshot of the user's avatar XML; one already waiting for the user keeps its own file. E_FAIL for the
    // user number 0.
    STDMETHOD(GetSnapShot)(DWORD uin, BSTR avatarXml) = 0;
    // Queues a snapshot of a movie, announced under the caller's key, which may be 0. The default avatars use their
    // type as the key, and the snapshot goes to the path that they name for it.
    STDMETHOD(GetSnapShotFromSwf)(DWORD key, BSTR movie) = 0;
    // The snapshot movie in the data folder, else the shipped one; E_FAIL when neither exists.
    STDMETHOD(GetSnapShotMoviePath)(BSTR* path) = 0;
    // Downloads the movie when it differs from the server's; E_FAIL when its stored version cannot be read.
    STDMETHOD(UpdateSnapShotMovie)(DWORD serverTimeStamp, IYKBuffer* serverHash) = 0;
    // The user's snapshot path, whether or not it exists, and the time stamp of the avatar XML it was made from (0
    // when none). E_FAIL for a null path.
    STDMETHOD(GetUserSnapShot)(DWORD uin, BSTR* jpg, DWORD* timeStamp) = 0;
    // The stored time stamp (0 when none) and digest of the last snapshot movie kept. E_POINTER for a null out,
    // E_FAIL without the settings.
    STDMETHOD(GetLocalSnapShotMovieInfo)(DWORD* timeStamp, IYKBuffer** hash) = 0;
};
COM_INTERFACE(IVezzoSnapShotMgr, IUnknown, "{953D6DAF-D4D4-47FA-95C7-E843A6224AD1}");

// A snapshot has been made, or has failed. The key is the user number of an avatar XML snapshot, or the caller's key
// of a movie snapshot.
struct IVezzoSnapShotExt : IUnknown {
    STDMETHOD(OnVezzoSnapShotComplete)(DWORD uin, int result) = 0;
    STDMETHOD(OnSnapshotFromSWFCompleted)(DWORD key, int result) = 0;
};
COM_INTERFACE(IVezzoSnapShotExt, IUnknown, "{110CBA30-EAC5-4BBD-8875-538452840B56}");
