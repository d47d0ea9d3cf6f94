// The plug-in's one link to the host: the core object that the entry was started with, and the small functions through
// which every component reaches the host with it. Without a core (before start-up, after shutdown) each of them fails,
// leaving its out value as the caller set it, and the plug-in's name is empty. None of them logs. User-interface
// thread.
#pragma once

#include "Sdk/Core.h"

struct IVezzoFileMgr;
struct IYKBaseImageUpdateMgr;

namespace Util::Core {

// The core is kept without a reference: the host outlives the plug-in's run. Only the entry sets it.
void SetCore(IHostCore* core);

// In each of these, a negative HRESULT of the host is FALSE.
BOOL GetService(REFIID iid, void** out);
BOOL GetExtensionPoint(REFGUID point, IHostExtensionPoint** out);
// The plug-in's own element classes and the host's are created with their creation identifier as both GUIDs.
BOOL CreateInstance(REFGUID classKey, REFIID iid, void** out);
// Every caller passes GUID_NULL as the source.
BOOL Advise(REFIID event, REFGUID source, IYKData* filter, IUnknown* sink);
BOOL Unadvise(REFIID event, IUnknown* sink);
// Has the host ask the extension for the element's properties under the key again, for the user "dwUin" of the bag,
// and redraw the element from the answer. TRUE when the core took the request.
BOOL NotifyExtension(REFIID extension, REFGUID element, LPCWSTR key, IYKData* data);

// The name that the host knows the plug-in by, which begins its resource keys and folder keys.
CYKStringW GetPluginName();

// The one object behind the interface, or null.
template <class I>
ComPtr<I> GetService()
{
    ComPtr<I> service;
    GetService(__uuidof(I), reinterpret_cast<void**>(service.GetAddressOf()));
    return service;
}

// A new object of the class, asked for I; the class key is I's identifier unless given. Null when it fails.
template <class I>
ComPtr<I> CreateInstance(REFGUID classKey = __uuidof(I))
{
    ComPtr<I> object;
    CreateInstance(classKey, __uuidof(I), reinterpret_cast<void**>(object.GetAddressOf()));
    return object;
}

} // namespace Util::Core

// The text of the plug-in's string "Name:id", which belongs to the host's bundle; empty or null for an unknown id.
LPCWSTR LoadPluginString(LPCWSTR id);

// Folder keys. The host resolves them when a file function is given a path that starts with one.
CYKStringW GetGlobalDataMiscDir();
CYKStringW GetGlobalSysTempDir();
CYKStringW GetUserSysWinTempDir();
CYKStringW GetPluginMiscKey();
CYKStringW GetPluginResKey();
CYKStringW GetPluginLocaleKey();
CYKStringW GetPluginXtmlKey();
CYKStringW GetOSRootKey();

// The file name under which a downloaded message-channel answer is kept.
inline constexpr wchar_t kMsgChannelFileName[] = L"VezzoMsgChannel.xml";

// The managers that many components ask for, each GetService with its fixed identifier.
BOOL GetVezzoFileMgr(IVezzoFileMgr** manager);
BOOL GetBaseImageUpdateMgr(IYKBaseImageUpdateMgr** manager);

// Whether the user runs the second client, as the contact-image service says; FALSE without that service.
BOOL CheckPelmoUser(DWORD uin);
// The image type that the contact-image service shows for the user; 0xFF without that service or its answer.
BYTE GetContactDisplayImageType(DWORD uin);

// The low 32 bits of the server-adjusted time, in seconds since 1970; the local clock's while the host has none.
DWORD GetRegulatedTime32();
