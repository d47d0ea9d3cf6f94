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

struct IContactImageMgr : IDispatch {
    STDMETHOD(GetDisplayImageType)(DWORD uin, BYTE* type) = 0;
    // Whether the user runs the second client. E_FAIL, leaving the flag alone, when the service has no record.
    STDMETHOD(IsPelmoUser)(DWORD uin, BOOL* pelmoUser) = 0;
    // The user's own choice: the type with {"cSystemIndex"} or {"strCustomFile"}.
    STDMETHOD(SetSelfContactImage)(BYTE type, IYKData* info) = 0;
    // A refresh that is not forced may wait for the service's own timer.
    STDMETHOD(UpdateContactImage)(DWORD uin, BOOL force) = 0;
    STDMETHOD(GetContactData)(DWORD uin, IYKData** record) = 0;
    STDMETHOD(SetImageType)(DWORD uin, BYTE type) = 0;
    STDMETHOD(Commit)() = 0;
};
COM_INTERFACE(IContactImageMgr, IDispatch, "{3A7B2FD0-184E-4447-9D5E-BE859A563FC5}");
