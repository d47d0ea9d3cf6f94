// The user who is logged in and his contacts: what the host knows of them, and the events that tell of changes.
#pragma once

#include "Sdk/Data.h"

namespace ContactStatus {
constexpr WORD Online = 10;
constexpr WORD Offline = 20;
constexpr WORD Away = 30;
constexpr WORD Invisible = 40;
constexpr WORD Busy = 50;
constexpr WORD Zumi = 60;
constexpr WORD Muted = 70;
} // namespace ContactStatus

enum class Gender { Unknown = 0, Male = 1, Female = 2 };
enum class RelationType { None = 0, Friend = 1, Stranger = 2, Blocked = 3 };
enum class MobileUserType { None = 0, Wap = 1, ThirdGeneration = 2, Mobile = 5 };

// The client that a user runs.
namespace IMProduct {
constexpr BYTE Unknown = 0;
constexpr BYTE Main = 1;
constexpr BYTE Pelmo = 2;
} // namespace IMProduct

// The main client can also run in the manner of the second one.
namespace IMMode {
constexpr BYTE Unknown = 0;
constexpr BYTE Standard = 16;
constexpr BYTE Pelmo = 24;
} // namespace IMMode

// Bit masks.
namespace ContactFlag {
// The user has signed up for an avatar, and so has at least a GIF.
constexpr DWORD Registered = 0x200;
} // namespace ContactFlag

// The value-added services that a user subscribes to. The numbered ones mean something to the avatar movie only.
enum class VasFlag {
    Vip = 2,
    Service5 = 5,
    Service7 = 7,
    Service18 = 18,
    Service21 = 21,
    Service26 = 26,
    Service39 = 39,
    Service40 = 40,
    Avatar = 44,
    Service109 = 109,
    Service110 = 110,
};

// The numbers that lie among those flags.
enum class VasValue { VipLevel = 69 };

// The flags of co-branded services, which all have the flag type kMaskFlagType.
enum class MaskFlag { Dunko = 75 };
constexpr BYTE kMaskFlagType = 2;

// What the host has no knowledge of reads as zero, false or offline.
namespace Util::Contact {

YKHOST_API DWORD GetSelfUin();

YKHOST_API WORD GetStatus(DWORD uin);
YKHOST_API bool IsOnline(DWORD uin);
YKHOST_API Gender GetPublicGender(DWORD uin);
YKHOST_API RelationType GetRTypeByUin(DWORD uin);

YKHOST_API BYTE GetIMProduct(DWORD uin);
YKHOST_API BYTE GetMode(DWORD uin);
YKHOST_API WORD GetIMVersion(DWORD uin);
YKHOST_API MobileUserType GetMobileUserType(DWORD uin);
YKHOST_API bool IsAllowSendCCCmd(DWORD uin);

YKHOST_API bool IsFlagValid(DWORD uin, DWORD contactFlag);
YKHOST_API bool IsVASFlagValid(DWORD uin, VasFlag flag);
YKHOST_API DWORD IsVASFlagValidEx(DWORD uin, VasValue value);
YKHOST_API bool IsMaskFlagValid(DWORD uin, MaskFlag flag);

} // namespace Util::Contact

namespace Util::Account {

YKHOST_API CYKStringW GetAccountName(DWORD uin);

} // namespace Util::Account

namespace Util::Misc {

enum class UinCheck { Valid = 0, NotANumber, OutOfRange };

YKHOST_API UinCheck CheckUinValid(std::wstring_view text);

// The value-added signature as 64 hexadecimal digits. It proves who the user is: never store or log it.
YKHOST_API CYKStringW Get32ByteValueAddedSign();

namespace Farvio {

// A user of the live-interaction service.
YKHOST_API bool IsFarvioUser(DWORD uin);

} // namespace Farvio

} // namespace Util::Misc

// Services

struct IHostContactList : IUnknown {
    // The contacts' numbers as DWORDs, in the list's order.
    STDMETHOD(GetContactList)(IYKArray** uins) = 0;
};
COM_INTERFACE(IHostContactList, IUnknown, "{27F36E1E-8321-4A15-916B-D058CAF157B2}");

struct IHostContactInfo : IUnknown {
    // Holds the WORD "wToviVipLevel". Fails for an unknown user.
    STDMETHOD(GetContactInfo)(DWORD uin, IYKData** info) = 0;
};
COM_INTERFACE(IHostContactInfo, IUnknown, "{7C5A1E93-64D8-4B2F-9E07-B3D1F8A4265C}");

enum class VasState { Unknown = -1, Updating = 1, UpToDate = 2 };

struct IHostVasState : IUnknown {
    // Holds the DWORD "dwFlag", of ContactFlag bits. Fails for an unknown user.
    STDMETHOD(GetUserVasInfo)(DWORD uin, IYKData** info) = 0;
    // Asks for that record to be fetched again.
    STDMETHOD(UpdateUserVasInfo)(DWORD uin) = 0;
    STDMETHOD(GetUpdateState)(VasState* state) = 0;
    // Whether the user may upload a head picture. E_PENDING while that is being fetched.
    STDMETHOD(GetUploadAuthority)(BOOL* authorized) = 0;
};
COM_INTERFACE(IHostVasState, IUnknown, "{F81FCE98-6539-4070-B1EE-7B6BE2ADD1BB}");

constexpr wchar_t kValueAddedSignature[] = L"buf32ByteValueAddedSignature";

struct IHostSignature : IUnknown {
    STDMETHOD(GetSignature)(LPCWSTR name, IYKBuffer** signature) = 0;
};
COM_INTERFACE(IHostSignature, IUnknown, "{C94B27F0-3A81-4D5E-8F6C-0E72A5D9B138}");

// Events

namespace StatusEvent {
constexpr DWORD Changed = 1;
} // namespace StatusEvent

struct IYKContactIMStatusEvt : IUnknown {
    // The bag holds the WORDs "wPreviousStatus" and "wStatus".
    STDMETHOD(OnContactIMStatusEvt)(DWORD kind, DWORD uin, IYKData* status) = 0;
    STDMETHOD(OnContactIMStatusListEvt)(DWORD kind, IYKArray* uins) = 0;
};
COM_INTERFACE(IYKContactIMStatusEvt, IUnknown, "{65FDDA98-1AF6-4A28-BBA4-D6C668F0514E}");

namespace ContactInfoEvent {
// The client that the user runs.
constexpr DWORD Product = 1;
// The value-added-service data.
constexpr DWORD Vas = 4;
} // namespace ContactInfoEvent

struct IYKIMContactInfoEvt : IUnknown {
    STDMETHOD(OnIMContactInfoEvt)(DWORD kind, DWORD uin) = 0;
    STDMETHOD(OnIMContactInfoListEvt)(DWORD kind, IYKArray* uins) = 0;
    // The data are null when the update failed.
    STDMETHOD(OnAllIMContactInfoUpdatedEvt)(DWORD kind, IYKData* data) = 0;
};
COM_INTERFACE(IYKIMContactInfoEvt, IUnknown, "{DB17A85C-23F4-462D-9E0D-5BC59C7608B6}");

namespace FlagChange {
constexpr DWORD Modified = 4;
} // namespace FlagChange

// Filtered by the flag type in decimal.
struct IYKIMContactFlagEvent : IUnknown {
    // The bag holds the DWORD "dwUin".
    STDMETHOD(OnIMContactFlagChange)(BYTE flagType, IYKData* data, DWORD change) = 0;
    STDMETHOD(OnIMContactFlagUpdateFinish)() = 0;
    STDMETHOD(OnIMSelfFlagUpdateFinish)() = 0;
};
COM_INTERFACE(IYKIMContactFlagEvent, IUnknown, "{E77B4EA3-FAAC-4F0C-8DDB-93950F69338C}");

// A contact's client changed its mode.
struct IYKModeMgrExt : IUnknown {
    STDMETHOD(OnModeUpdate)(DWORD uin) = 0;
};
COM_INTERFACE(IYKModeMgrExt, IUnknown, "{013F0B54-9513-4364-B2B2-59B033AE011E}");

// This client changed its mode.
struct IModeEvent : IUnknown {
    STDMETHOD(OnModeChange)() = 0;
};
COM_INTERFACE(IModeEvent, IUnknown, "{CEF47547-4504-460F-8EC4-2E09ECCCD90D}");

struct IInputStatusExt : IUnknown {
    // The state is 1 while the contact types, else 0.
    STDMETHOD(OnBuddyInputing)(DWORD uin, DWORD state) = 0;
};
COM_INTERFACE(IInputStatusExt, IUnknown, "{C75B4692-A139-4CE4-B25C-8080E89C0FD0}");

// Filtered by the signature's name.
struct IYKSignatureEvent : IUnknown {
    STDMETHOD(OnSignatureChange)() = 0;
};
COM_INTERFACE(IYKSignatureEvent, IUnknown, "{E9D4366A-E0EE-4E40-A49B-FE841F6C55EB}");

// What to advise a filtered event with, to hear of one type only.
inline ComPtr<IYKData> MakeTypeFilter(const CYKStringW& type)
{
    using namespace Util::Data;
    return CreateYKData({{L"info", CreateYKArray({CreateYKData({{L"type", type}})})}});
}
