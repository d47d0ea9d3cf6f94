/*
 * Keeps a rectangle in element coordinates, paints its outline and moves it with the mouse. A
 * press inside it stores the anchor point and captures the mouse, each move shifts the rectangle
 * by the distance from that anchor, and the release ends the drag and raises the moved event.
 * SetDefaultRect has to come first: until then the rectangle is empty, so it is neither painted
 * nor open to a drag.
 */
#include "Head/ContactImageCoolClipRectEx.h"

#include "Com/Unique.h"

STDMETHODIMP CContactImageCoolClipRectEx::SetDefaultRect(long width, long height)
{
    m_rcClip.left = (width - ClipRect::kClipWidth) / 2;
    m_rcClip.top = (height - ClipRect::kClipHeight) / 2;
    // The right and bottom edges are the frame's last pixels: in an element 200 wide, a frame 100
    // wide would get left 50 and right 149.
    m_rcClip.right = m_rcClip.left + ClipRect::kClipWidth - 1;
    m_rcClip.bottom = m_rcClip.top + ClipRect::kClipHeight - 1;
    return S_OK;
}

STDMETHODIMP CContactImageCoolClipRectEx::GetClipRect(long* left, long* top, long* right, long* bottom)
{
    if (!left || !top || !right || !bottom)
        return E_INVALIDARG;
    *left = m_rcClip.left;
    *top = m_rcClip.top;
    *right = m_rcClip.right;
    *bottom = m_rcClip.bottom;
    return S_OK;
}

STDMETHODIMP CContactImageCoolClipRectEx::OnEvent(IGFElement* source, GFMessage& message)
try {
    if (source != GetElement())
        return CGFElementImpl::OnEvent(source, message);
    switch (message.id) {
    case GFMsg::MouseMove:
        if (m_bMoving) {
            MoveTo(LocalPoint(message));
            GetElement()->Invalidate();
        }
        return S_OK;
    case GFMsg::LButtonDown: {
        const POINT point = LocalPoint(message);
        if (HitTest(point) == Hit::Inside) {
            m_ptAnchor = point;
            m_bMoving = TRUE;
            // Capture keeps the moves and the release coming to this window when the pointer
            // leaves it during the drag.
            SetCapture(GetElement()->GetWindowHandle());
        }
        return S_OK;
    }
    case GFMsg::LButtonUp:
        if (m_bMoving) {
            m_bMoving = FALSE;
            ReleaseCapture();
            Raise(ClipRect::kClipMovedEvent);
        }
        return S_OK;
    case GFMsg::SetCursor: {
        message.handled = true;
        const bool overFrame = m_bShown && HitTest(LocalPoint(message)) == Hit::Inside;
        ::SetCursor(LoadCursorW(nullptr, overFrame ? m_nMoveCursor : IDC_ARROW));
        return S_OK;
    }
    case GFMsg::Paint: {
        const RECT bounds = GetElement()->GetWindowBounds();
        DrawClipRect(GetCanvasHandle(message.canvas), bounds.left, bounds.top);
        return S_OK;
    }
    default:
        return CGFElementImpl::OnEvent(source, message);
    }
}
COM_CATCH_RETURN()

POINT CContactImageCoolClipRectEx::LocalPoint(const GFMessage& message)
{
    const RECT bounds = GetElement()->GetWindowBounds();
    return {message.point.x - bounds.left, message.point.y - bounds.top};
}

// Only the inside starts a drag: the border lines, and the corners but the top-left one, do not.
CContactImageCoolClipRectEx::Hit CContactImageCoolClipRectEx::HitTest(POINT point) const
{
    const RECT& clip = m_rcClip;
    const bool alongX = clip.left < point.x && point.x < clip.right;
    const bool alongY = clip.top < point.y && point.y < clip.bottom;
    if (((point.y == clip.top || point.y == clip.bottom) && alongX) ||
        ((point.x == clip.left || point.x == clip.right) && alongY))
        return Hit::Border;
    // PtInRect counts the left and top edges but not the right and bottom ones, so the top-left
    // corner, which the border test leaves out, comes out as Inside and the other three as
    // Outside.
    if (!IsRectEmpty(&clip) && PtInRect(&clip, point))
        return Hit::Inside;
    return Hit::Outside;
}

// The frame stops at the element's edges without changing its size.
void CContactImageCoolClipRectEx::MoveTo(POINT point)
{
    if (point.x == m_ptAnchor.x && point.y == m_ptAnchor.y)
        return;
    m_bShown = TRUE;
    OffsetRect(&m_rcClip, point.x - m_ptAnchor.x, point.y - m_ptAnchor.y);
    const SIZE size = GetElement()->GetSize();
    RECT& clip = m_rcClip;
    // The far edge is corrected first because it needs the old near edge: -5 to 94 becomes 0 to
    // 99, the same width.
    if (clip.left < 0) {
        clip.right -= clip.left;
        clip.left = 0;
    }
    if (clip.top < 0) {
        clip.bottom -= clip.top;
        clip.top = 0;
    }
    if (clip.right > size.cx - 1) {
        const LONG width = clip.right - clip.left;
        clip.right = size.cx - 1;
        clip.left = clip.right - width;
    }
    if (clip.bottom > size.cy - 1) {
        const LONG height = clip.bottom - clip.top;
        clip.bottom = size.cy - 1;
        clip.top = clip.bottom - height;
    }
    // The anchor follows the pointer even when the frame was stopped at an edge, so the next move
    // counts from the pointer's last place.
    m_ptAnchor = point;
}

void CContactImageCoolClipRectEx::DrawClipRect(HDC dc, LONG x, LONG y)
{
    if (IsRectEmpty(&m_rcClip) || !dc)
        return;
    const Com::UniqueGdi<HPEN> pen(CreatePen(PS_SOLID, 1, kFrameColour));
    const HGDIOBJ previous = SelectObject(dc, pen.get());
    const RECT& clip = m_rcClip;
    // LineTo leaves out its end point, which the next line then draws; the last line ends on the
    // pixel where the first began, so the outline is closed.
    MoveToEx(dc, clip.left + x, clip.top + y, nullptr);
    LineTo(dc, clip.right + x, clip.top + y);
    LineTo(dc, clip.right + x, clip.bottom + y);
    LineTo(dc, clip.left + x, clip.bottom + y);
    LineTo(dc, clip.left + x, clip.top + y);
    // The old object goes back before the pen is destroyed at the end of the scope, since GDI must
    // not delete a pen that is still selected.
    SelectObject(dc, previous);
    m_bShown = TRUE;
}
