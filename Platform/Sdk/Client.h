// The client as a whole: its version, the features that its server switches, and two services of its settings dialogs.
#pragma once

#include "Sdk/Data.h"

namespace Version {

YKHOST_API DWORD GetMajorVer();
YKHOST_API DWORD GetMinorVer();

// The version as servers and movies are told it.
inline DWORD GetClientVersion()
{
    return GetMajorVer() * 100 + GetMinorVer();
}

} // namespace Version

enum class ControlBit {
    MessageChannel = 30,
    DynamicShow = 46,
    FaceActions = 47,
    // Status and typing reach the avatar movie.
    StatusNotices = 48,
    // The toolbar shows by itself when an avatar appears.
    FriendAutoToolbar = 95,
    OwnAutoToolbar = 96,
    WindowlessFlash = 131,
};

namespace Util::Misc {

YKHOST_API bool IsServerControlBitOn(ControlBit bit);

// Vista or later.
YKHOST_API bool IsOverWindowVista();

} // namespace Util::Misc

namespace Util::Sys {

// Not negative, and not for secrets.
YKHOST_API int Random();

} // namespace Util::Sys

// Asks for the folders that the user may have emptied. A sink answers through IHostTempFileCollector.
struct IYKClearTempFileEvent : IUnknown {
    STDMETHOD(OnCollectTempFileInfo)() = 0;
};
COM_INTERFACE(IYKClearTempFileEvent, IUnknown, "{6F7D7672-933A-4FFC-94D5-57C761F6695F}");

struct IHostTempFileCollector : IUnknown {
    // A path of the operating system.
    STDMETHOD(AddTempPath)(LPCWSTR path) = 0;
};
COM_INTERFACE(IHostTempFileCollector, IUnknown, "{1F5E5EC6-F0F9-47CF-87E2-07679BA08395}");

namespace CustomHeadResult {
constexpr int Accepted = 1;
constexpr int NotAJpg = -1;
constexpr int NotStored = -2;
constexpr int NoAnswer = -3;
} // namespace CustomHeadResult

struct IHostCustomHead : IUnknown {
    // Makes a copy of the JPG the user's head picture, and names that copy as "strFile" in the bag.
    STDMETHOD(SetCustomHead)(LPCWSTR path, IYKData* head, int* result) = 0;
};
COM_INTERFACE(IHostCustomHead, IUnknown, "{24C2CE0C-76F4-4AFF-BD77-D34B7F2CD2A5}");
