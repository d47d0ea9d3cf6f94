// The holders through which the contact-image event reaches a listener; see Core/CallbackHolder.h.
#pragma once

#include "Core/CallbackHolder.h"
#include "Include/IContactImageMgr.h"

namespace Holders {

template <class T>
class ContactImageEvt final : public HolderObject<T, IContactImageEvt, Handler<T, DWORD, BYTE>> {
public:
    STDMETHODIMP OnImageTypeUpdate(DWORD uin, BYTE displayImageType) override
    {
        return this->template Forward<0>(L"CContactImageEvtExt", L"OnImageTypeUpdate", uin, displayImageType);
    }
};

} // namespace Holders

template <class T>
using CContactImageEvtExt = Holders::HolderMember<Holders::ContactImageEvt<T>>;
