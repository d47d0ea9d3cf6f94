// The second client's pictures of each user: the index of his system picture and his custom picture file, kept in the
// contact-image service's records. It also answers a contact who asks which picture the own user shows. Reached
// through the host core by this interface's identifier.
#pragma once

#include "Sdk/Data.h"

// The bag of GetPelmoShowInfo and SetSelfInfo.
namespace PelmoShowInfo {
// BYTE, 0 when none is known.
inline constexpr wchar_t SystemIndex[] = L"cSystemIndex";
// String, empty when there is none.
inline constexpr wchar_t CustomFile[] = L"strCustomFile";
} // namespace PelmoShowInfo

struct IPelmoShow : IDispatch {
    STDMETHOD(GetPelmoShowInfo)(DWORD uin, IYKData** info) = 0;
    STDMETHOD(SetSelfInfo)(IYKData* info) = 0;
    // Tells the contact which picture the own user shows.
    STDMETHOD(SendContactImage)(DWORD toUin) = 0;
    // A contact's answer, as decoded.
    STDMETHOD(ReceivePelmoShow)(DWORD uin, IYKData* body) = 0;
    // The contact's custom picture has arrived.
    STDMETHOD(SetCustomPelmoShow)(DWORD uin, BSTR path) = 0;
};
COM_INTERFACE(IPelmoShow, IDispatch, "{6A910BC5-EB59-4308-81C7-A30D3CD36D33}");

// A user's system picture or custom picture has changed. An extension point of its own.
struct IPelmoShowEvt : IUnknown {
    STDMETHOD(OnSystemIndexUpdate)(DWORD uin, BYTE index) = 0;
    STDMETHOD(OnCustomFileUpdate)(DWORD uin, BSTR path) = 0;
};
COM_INTERFACE(IPelmoShowEvt, IUnknown, "{C1F5AAEF-6639-435A-87CD-16F617AA6B71}");
