// The default avatars, shown for users who have no avatar of their own: four movies, by whether the user is oneself
// or a contact and by gender, each with a still snapshot. Says which movie and still to show for a user, and keeps
// the four current with the server's versions. New files wait beside those in use until the plug-in next starts.
#pragma once

#include "Sdk/Data.h"

#include <vector>

// The default avatars, in the order of the server's lists.
namespace BaseImageType {
constexpr int SelfMale = 0;
constexpr int SelfFemale = 1;
constexpr int FriendMale = 2;
constexpr int FriendFemale = 3;
constexpr int Count = 4;
} // namespace BaseImageType

struct IYKBaseImageUpdateMgr : IUnknown {
    // The server's time stamps and digests, one of each per type in type order; E_INVALIDARG unless there are exactly
    // four of each. Downloads, one after another, what is stale.
    STDMETHOD(UpdateBaseImage)(std::vector<DWORD> timeStamps, std::vector<CYKBuffer> hashes) = 0;
    // The default movie for the user. Always S_OK; the caller frees it.
    STDMETHOD(GetDefaultAvatarPath)(DWORD uin, BSTR* path) = 0;
    // The default still for a user, or for a type when the value is 0 to 3: the snapshot JPG, or with gifIfNoJpg the
    // shipped GIF when that JPG is missing; with temporary the name under which a new snapshot is written. Always
    // S_OK; the caller frees it.
    STDMETHOD(GetDefaultSnapShotPath)(DWORD uinOrType, BSTR* path, BOOL gifIfNoJpg, BOOL temporary) = 0;
    // The stored time stamp of the type's movie and the digest of the movie on disk (left alone when there is none).
    // E_FAIL for a null out.
    STDMETHOD(GetLocalTimeStamp)(int type, DWORD* timeStamp, IYKBuffer** hash) = 0;
};
COM_INTERFACE(IYKBaseImageUpdateMgr, IUnknown, "{A99BA33F-4370-4631-BFEF-B8C653134CB8}");
