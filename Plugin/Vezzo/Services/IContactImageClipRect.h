// The crop frame: an element that lies over a picture being cropped and draws a frame of kClipWidth x kClipHeight
// pixels, which the user drags with the left button within the element's own area. It raises kClipMovedEvent on its
// own event source, with no data, when a drag ends. Made through the host core with this interface's identifier as
// both the class key and the interface. User-interface thread.
#pragma once

#include "Sdk/Element.h"

namespace ClipRect {

// The size of the picture that is stored, and so of the frame.
constexpr long kClipWidth = 140;
constexpr long kClipHeight = 226;
constexpr UINT kClipMovedEvent = 101;

} // namespace ClipRect

struct IContactImageClipRect : IGFElement {
    // Centres the frame in an area of that size, in the element's own coordinates. It neither redraws nor shows it.
    STDMETHOD(SetDefaultRect)(long width, long height) = 0;
    // The frame in the element's own coordinates, both edges included: right is left + kClipWidth - 1.
    // E_INVALIDARG for a null pointer.
    STDMETHOD(GetClipRect)(long* left, long* top, long* right, long* bottom) = 0;
};
COM_INTERFACE(IContactImageClipRect, IGFElement, "{A0D55F2D-2133-4276-850C-4AC637CB6E6D}");
