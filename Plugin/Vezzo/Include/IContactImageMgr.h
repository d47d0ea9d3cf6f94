// The contact-image service: which kind of picture each contact shows (a system picture, a custom picture or the
// avatar), and the refresh of a contact's picture. Reached through the host core by this interface's identifier.
#pragma once

#include "Sdk/Data.h"

namespace ImageType {
constexpr BYTE System = 1;
constexpr BYTE Custom = 2;
constexpr BYTE Avatar = 3;
// What a type that cannot be read is taken as.
constexpr BYTE Unknown = 0xFF;
} // namespace ImageType

// The keys of a contact's record in the plug-in's store "Image". A key that starts with "@" is not kept from one run
// to the next.
namespace ContactRecord {
// BYTE: the type that the contact uses.
inline constexpr wchar_t ImageType[] = L"cImageType";
// BYTE: the type that this client shows for him.
inline constexpr wchar_t DisplayImageType[] = L"@cDisplayImageType";
// BYTE: the client that he runs (IMProduct), and its mode (IMMode).
inline constexpr wchar_t ProductType[] = L"cProductType";
inline constexpr wchar_t Mode[] = L"cMode";
// BYTE: the system picture's index; string: the full path of his custom picture.
inline constexpr wchar_t PelmoShowIndex[] = L"cPelmoShowIndex";
inline constexpr wchar_t CustomPelmoShow[] = L"strCustomPelmoShow";
} // namespace ContactRecord

struct IContactImageMgr : IDispatch {
    // For a user of the live-interaction service always the avatar.
    STDMETHOD(GetDisplayImageType)(DWORD uin, BYTE* type) = 0;
    // Whether the user runs the second client. E_FAIL, leaving the flag alone, when the service has no record.
    STDMETHOD(IsPelmoUser)(DWORD uin, BOOL* pelmoUser) = 0;
    // The user's own choice: the type with {"cSystemIndex"} or {"strCustomFile"}.
    STDMETHOD(SetSelfContactImage)(BYTE type, IYKData* info) = 0;
    // A refresh that is not forced may wait for the service's own timer.
    STDMETHOD(UpdateContactImage)(DWORD uin, BOOL force) = 0;
    // The record, made on first use; the one that is stored, to be changed in place.
    STDMETHOD(GetContactData)(DWORD uin, IYKData** record) = 0;
    STDMETHOD(SetImageType)(DWORD uin, BYTE type) = 0;
    // Called after a change of a record's kept keys.
    STDMETHOD(Commit)() = 0;
};
COM_INTERFACE(IContactImageMgr, IDispatch, "{3A7B2FD0-184E-4447-9D5E-BE859A563FC5}");

// The type that this client shows for a contact has changed. An extension point of its own.
struct IContactImageEvt : IUnknown {
    STDMETHOD(OnImageTypeUpdate)(DWORD uin, BYTE displayImageType) = 0;
};
COM_INTERFACE(IContactImageEvt, IUnknown, "{B8CC0E7C-4344-45A0-9239-55AA5D160417}");
