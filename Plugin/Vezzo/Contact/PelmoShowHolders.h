// The holder through which the second client's picture events reach a listener; see Core/CallbackHolder.h.
#pragma once

#include "Core/CallbackHolder.h"
#include "Include/IPelmoShow.h"

namespace Holders {

template <class T>
class PelmoShowEvt final : public HolderObject<T, IPelmoShowEvt, Handler<T, DWORD, BYTE>, Handler<T, DWORD, BSTR>> {
public:
    STDMETHODIMP OnSystemIndexUpdate(DWORD uin, BYTE index) override
    {
        return this->template Forward<0>(L"CPelmoShowEvtExt", L"OnSystemIndexUpdate", uin, index);
    }
    STDMETHODIMP OnCustomFileUpdate(DWORD uin, BSTR path) override
    {
        return this->template Forward<1>(L"CPelmoShowEvtExt", L"OnCustomFileUpdate", uin, path);
    }
};

} // namespace Holders

template <class T>
using CPelmoShowEvtExt = Holders::HolderMember<Holders::PelmoShowEvt<T>>;
