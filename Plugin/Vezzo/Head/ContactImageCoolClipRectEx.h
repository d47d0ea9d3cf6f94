// The crop frame that lies over the picture in the crop editor: it draws a frame of the stored picture's size and lets
// the user drag it with the left button, never beyond the element's own area, and tells the editor when a drag ends.
// Its size never changes; the editor zooms the picture under it instead. User-interface thread.
#pragma once

#include "Core/GFElementImpl.h"
#include "Services/IContactImageClipRect.h"

class CContactImageCoolClipRectEx final : public CGFElementImpl<IContactImageClipRect> {
public:
    // The frame's line, as a COLORREF.
    static constexpr COLORREF kFrameColour = 0xCA7C0A;

    // IContactImageClipRect
    STDMETHODIMP SetDefaultRect(long width, long height) override;
    STDMETHODIMP GetClipRect(long* left, long* top, long* right, long* bottom) override;

    // IGFElementHandler
    STDMETHODIMP OnEvent(IGFElement* source, GFMessage& message) override;

private:
    enum class Hit { Outside, Border, Inside };

    // The message's point in the element's own coordinates.
    POINT LocalPoint(const GFMessage& message);
    Hit HitTest(POINT point) const;
    void MoveTo(POINT point);
    void DrawClipRect(HDC dc, LONG x, LONG y);

    BOOL m_bShown = FALSE;
    BOOL m_bMoving = FALSE;
    // Both edges belong to the frame.
    RECT m_rcClip{};
    POINT m_ptAnchor{};
    LPCWSTR m_nMoveCursor = IDC_SIZEALL;
};
