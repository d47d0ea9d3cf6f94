// The personal-image service: the user's own system and custom pictures, and the chooser window in which he picks
// one. Reached through the host core by this interface's identifier.
#pragma once

#include "Sdk/Element.h"

// The answers of AddCustomImage beyond the standard ones. The first two report a picture that was stored, with the
// outputs set, although their failure bit is set.
inline constexpr HRESULT E_PERSONAL_IMAGE_EXISTS = static_cast<HRESULT>(0xE0630071);
inline constexpr HRESULT E_PERSONAL_IMAGE_LIST_TRIMMED = static_cast<HRESULT>(0xE0630072);
inline constexpr HRESULT E_PERSONAL_IMAGE_FORMAT = static_cast<HRESULT>(0xE0630073);
inline constexpr HRESULT E_PERSONAL_IMAGE_OVER_SIZE = static_cast<HRESULT>(0xE0630074);

struct ISelfImageMgr : IUnknown {
    // Opens the chooser, which the service creates once.
    STDMETHOD(ShowPersonalImageWnd)(DWORD reserved, IGFElement* parent, DWORD option) = 0;
    STDMETHOD(GetImageList)(DWORD type, IYKArray** list) = 0;
    STDMETHOD(AddCustomImage)(BSTR path, BSTR* id, BSTR* file, int* oldIndex) = 0;
    STDMETHOD(Reserved)(DWORD, DWORD) = 0;
    STDMETHOD(DeleteCustomImage)(LPCWSTR id, int* index) = 0;
};
COM_INTERFACE(ISelfImageMgr, IUnknown, "{467B665F-3198-4D0C-9049-F21213DA06A4}");
