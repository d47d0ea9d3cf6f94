// The settings that the host keeps in step with its server. A plug-in owns its items, and stores them itself.
#pragma once

#include "Sdk/Data.h"

namespace ConfigItem {
constexpr WORD FaceAction = 33;
} // namespace ConfigItem

// Both fail when no extension owns the item; the value then stays as it is.
struct IHostConfigCenter : IUnknown {
    STDMETHOD(GetValue)(WORD itemId, BOOL* value) = 0;
    STDMETHOD(SetValue)(WORD itemId, BOOL value) = 0;
};
COM_INTERFACE(IHostConfigCenter, IUnknown, "{5B8F04D6-E2A7-4C31-96B5-D47E1A3C80F9}");

// Collections and server data are bags of coded items: see AdvConfig::API::PutItem.
struct IAdvConfigExt : IUnknown {
    // Adds every item that differs from its default.
    STDMETHOD(CollectValues)(IYKData* collection) = 0;
    STDMETHOD(GetValue)(WORD itemId, DWORD reserved, BOOL* value) = 0;
    // Adds the item to the collection, where one is given.
    STDMETHOD(SetValue)(WORD itemId, DWORD reserved, BOOL* value, IYKData* collection) = 0;
    STDMETHOD(UpdateValues)(IYKData* serverData) = 0;
    STDMETHOD(Reserved)(DWORD reserved1, DWORD reserved2) = 0;
};
COM_INTERFACE(IAdvConfigExt, IUnknown, "{5692D4B5-92A7-454B-9024-F4CF96E1D4FC}");

// Where the host's main menu and its configuration centre show a plug-in's switch of the face actions: each asks the
// extension's IGFElementExt for its properties when it shows the switch, and tells it of the user's choice by OnEvent.
inline constexpr GUID FaceActionMenuExtension = Com::Guid("{8CF772FA-2E34-4726-9E5C-8BD53B0E700B}");
inline constexpr GUID FaceActionConfigCenterExtension = Com::Guid("{E6A9E266-A76C-456F-BC4D-B408A54ED337}");

namespace FaceActionSwitch {
// The menu entry's properties. A click on it is the event kSlotEventClick, with no values.
inline constexpr wchar_t kMenuText[] = L"text";
inline constexpr wchar_t kMenuCheck[] = L"check";
// The checkbox's properties, and the event that carries the user's choice as the bool kCheckboxSaved.
inline constexpr wchar_t kCheckboxText[] = L"strText";
inline constexpr wchar_t kCheckboxValue[] = L"bLastSetValue";
inline constexpr DWORD kCheckboxEvent = 1;
inline constexpr wchar_t kCheckboxSaved[] = L"bSaveValue";
} // namespace FaceActionSwitch

namespace AdvConfig::API {

YKHOST_API ComPtr<IYKData> CodeServerData_BoolValue(WORD itemId, BOOL value);
// Fails for what is not that item, coded as a BOOL.
YKHOST_API bool DecodeServerData_BoolValue(WORD itemId, IYKData* item, BOOL* value);

YKHOST_API bool PutItem(IYKData* items, WORD itemId, IYKData* item);
// Null when there is none.
YKHOST_API ComPtr<IYKData> GetItem(IYKData* items, WORD itemId);

} // namespace AdvConfig::API

// Values of the user who is logged in. They lie in his data folder, not in the registry of Windows.
namespace Registry::API {

// When the field is absent, the value stays as it is.
YKHOST_API bool GetRegMainKeyBoolField(LPCWSTR mainKey, LPCWSTR field, BOOL* value);
YKHOST_API bool SetRegMainKeyBoolField(LPCWSTR mainKey, LPCWSTR field, BOOL value);

} // namespace Registry::API
