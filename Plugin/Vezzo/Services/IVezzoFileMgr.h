// The one service through which the plug-in refreshes a user's avatar and finds his local avatar files. It downloads
// nothing itself: it chooses the Flash-path loader or the GIF loader and turns their answers into the two avatar
// events below.
#pragma once

#include "Sdk/Chat.h"
#include "Sdk/Core.h"

struct IVezzoFileMgr : IUnknown {
    // Always S_OK; the refresh ends in IVezzoUpdateExt or IVezzoEvtExt.
    STDMETHOD(UpdateVezzo)(DWORD uin, BOOL force) = 0;
    // E_FAIL without the GIF loader.
    STDMETHOD(GetGifFile)(DWORD uin, BSTR* file, BOOL* isDefault) = 0;
    // Always S_OK; nothing is written without the GIF loader.
    STDMETHOD(GetGifOrDefault)(DWORD uin, BSTR* file) = 0;
    // The chat tip that the Flash player is too old, with one reference.
    STDMETHOD(ShowFlashVersionOldTip)(IYKMsgPack** message) = 0;
    // Too old is older than version 9, or none at all.
    STDMETHOD(CheckFlashVersion)(BOOL* tooOld) = 0;
    // The avatar loader's answer; the user's files are kept from ageing out of the cache either way. E_FAIL without
    // that loader.
    STDMETHOD(GetVezzo2XmlFiles)(DWORD uin, BSTR* avatarXml, BSTR* functionXml, BOOL* complete) = 0;
    // The "style" of the first "user" element of the user's avatar XML. E_FAIL when the file is missing, cannot be
    // read or has no such element; the style is then left alone.
    STDMETHOD(GetUserStyle)(DWORD uin, DWORD* style) = 0;
    // The stored time stamps of the user's avatar XML and function XML. E_INVALIDARG for a null out, E_FAIL without
    // the avatar loader.
    STDMETHOD(GetXmlInfo)(DWORD uin, DWORD* avatarXmlTimeStamp, DWORD* functionXmlTimeStamp) = 0;
};
COM_INTERFACE(IVezzoFileMgr, IUnknown, "{A43854E7-91D8-4299-874C-0B48CC58C241}");

// After a Flash-path refresh. The bag is the fire's own: a listener that keeps it takes a reference.
struct IVezzoUpdateExt : IUnknown {
    STDMETHOD(OnVezzoUpdateEvent)(DWORD uin, IYKData* result) = 0;
};
COM_INTERFACE(IVezzoUpdateExt, IUnknown, "{7C03C09A-5EF2-4AAF-B80A-2086D70A7588}");

// A user's picture file changed. The event type is one of the GIF loader's answers.
struct IVezzoEvtExt : IUnknown {
    STDMETHOD(OnImageChangeEvent)(DWORD uin, long eventType, BSTR fileName) = 0;
};
COM_INTERFACE(IVezzoEvtExt, IUnknown, "{0F8F53DA-750D-4BEC-BE54-A6DF45EA5471}");
