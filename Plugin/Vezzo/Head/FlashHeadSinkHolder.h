// The holder by which the head editor's results reach an owner that is an element, so that the movie client holds no
// reference on the element that owns it. See CallbackHolder.h.
#pragma once

#include "Core/CallbackHolder.h"
#include "Flash/FlashHead.h"

namespace Holders {

template <class T>
class FlashHeadSink final
    : public HolderObject<T, IFlashHeadSink, Handler<T, long>, Handler<T, long, long, long, long>> {
public:
    STDMETHODIMP OnImageData(long result) override
    {
        return this->template Forward<0>(L"CFlashHeadSink", L"OnImageData", result);
    }
    STDMETHODIMP OnSelectedBounds(long x, long y, long width, long height) override
    {
        return this->template Forward<1>(L"CFlashHeadSink", L"OnSelectedBounds", x, y, width, height);
    }
};

} // namespace Holders

template <class T>
using CFlashHeadSink = Holders::HolderMember<Holders::FlashHeadSink<T>>;
