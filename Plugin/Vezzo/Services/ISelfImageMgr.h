// The personal-image service: the user's own system and custom pictures, and the chooser window in which he picks
// one. Reached through the host core by this interface's identifier.
#pragma once

#include "Sdk/Element.h"

// The lists of GetImageList: the system pictures' paths, and the custom pictures {"strID", "strFile"}, newest first.
namespace PersonalImageList {
constexpr DWORD System = 1;
constexpr DWORD Custom = 2;
inline constexpr wchar_t ID[] = L"strID";
inline constexpr wchar_t File[] = L"strFile";
} // namespace PersonalImageList

// The answers of AddCustomImage beyond the standard ones. The first two report a picture that was stored, with the
// outputs set, although their failure bit is set.
inline constexpr HRESULT E_PERSONAL_IMAGE_EXISTS = static_cast<HRESULT>(0xE0630071);
inline constexpr HRESULT E_PERSONAL_IMAGE_LIST_TRIMMED = static_cast<HRESULT>(0xE0630072);
inline constexpr HRESULT E_PERSONAL_IMAGE_FORMAT = static_cast<HRESULT>(0xE0630073);
inline constexpr HRESULT E_PERSONAL_IMAGE_OVER_SIZE = static_cast<HRESULT>(0xE0630074);

struct ISelfImageMgr : IUnknown {
    // Opens the chooser, which the service creates once; an open one comes to the front. Always S_OK.
    STDMETHOD(ShowPersonalImageWnd)(DWORD reserved, IGFElement* parent, DWORD option) = 0;
    // The service's own list, to be changed in place; any other type gives S_OK and nothing.
    STDMETHOD(GetImageList)(DWORD type, IYKArray** list) = 0;
    // Stores a copy of the picture, named by its digest, at the front of the custom list. The id is set from the
    // moment the digest is known; the old index only for E_PERSONAL_IMAGE_EXISTS.
    STDMETHOD(AddCustomImage)(BSTR path, BSTR* id, BSTR* file, int* oldIndex) = 0;
    STDMETHOD(Reserved)(DWORD, DWORD) = 0;
    // Removes the entry of exactly that id from the list; its stored copy stays.
    STDMETHOD(DeleteCustomImage)(LPCWSTR id, int* index) = 0;
};
COM_INTERFACE(ISelfImageMgr, IUnknown, "{467B665F-3198-4D0C-9049-F21213DA06A4}");
