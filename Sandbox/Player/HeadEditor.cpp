/*
 * Runs the snapshot movie's editor: Start clears all former state and loads either the avatar's
 * layers or a finished picture, Mouse turns clicks and drags into a background choice or a
 * selection, and Draw paints the current state afresh each time. All of it hangs on the mode,
 * which is empty until Start; without one, Mouse refuses and Draw paints nothing. Results leave
 * only through the Post callback as request XML. The picture handed over is composed on a canvas
 * of its own, so swatches, button and selection do not get into it.
 */
#include "Player/HeadEditor.h"

#include "Player/Payload.h"
#include "Player/SandboxPlayer.h"

#include <gdiplus.h>

namespace Sandbox::Player {

namespace {

// The backgrounds of mode 1, as 0xRRGGBB: white, a light blue and a light rose.
constexpr DWORD kBackgrounds[HeadEditor::kSwatchCount] = {0xFFFFFF, 0xCFE8FA, 0xFADBD8};
constexpr DWORD kAccent = 0x0A7CCA;
constexpr DWORD kLine = 0xD5DAE1;

Gdiplus::Color Colour(DWORD rgb, BYTE alpha = 255)
{
    return Gdiplus::Color(alpha, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// The avatar XML that the plug-in keeps for the user in its data folder, and the folder of the item movies.
std::wstring AvatarXml(std::wstring folder, long long uin)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    // The subfolder is the number's last decimal digit: 12345 is looked for in xml5\12345.xml.
    return folder + L"xml" + std::to_wstring(uin % 10) + L"\\" + std::to_wstring(uin) + L".xml";
}

void Fill(Gdiplus::Graphics& graphics, DWORD rgb, BYTE alpha, LONG left, LONG top, LONG right, LONG bottom)
{
    Gdiplus::SolidBrush brush(Colour(rgb, alpha));
    graphics.FillRectangle(&brush, static_cast<INT>(left), static_cast<INT>(top), static_cast<INT>(right - left),
                           static_cast<INT>(bottom - top));
}

void Outline(Gdiplus::Graphics& graphics, DWORD rgb, float width, const RECT& rect)
{
    Gdiplus::Pen pen(Colour(rgb), width);
    // GDI+ draws the far lines at left + width and top + height, while a RECT's right and bottom
    // are exclusive; the 1 less keeps a thin line inside.
    graphics.DrawRectangle(&pen, static_cast<INT>(rect.left), static_cast<INT>(rect.top),
                           static_cast<INT>(rect.right - rect.left - 1), static_cast<INT>(rect.bottom - rect.top - 1));
}

LONG Clamp(LONG value, LONG low, LONG high)
{
    return std::min(std::max(value, low), high);
}

} // namespace

void HeadEditor::Start(const Request& request, const Post& post)
{
    *this = {};
    m_mode = static_cast<int>(request.Number(0));
    const long long uin = _wtoi64(request.Text(1).c_str());
    const std::wstring dataFolder = request.Text(5);
    if (*m_mode == 2) {
        // If the file cannot be read or decoded, the picture stays null and Draw falls back to the
        // avatar's layers, which are empty here, so only the plain background shows.
        const std::optional<std::string> bytes = ReadResource(request.Text(8));
        m_picture = bytes ? Picture::Decode(*bytes) : nullptr;
        return;
    }
    m_avatar = LoadOutfit(AvatarXml(dataFolder, uin), dataFolder).layers;
    // In the editor of his own, the background that the user picks takes the place of the avatar's.
    if (*m_mode == 1)
        std::erase_if(m_avatar, [](const OutfitLayer& layer) { return layer.type == L"background"; });
    if (*m_mode == 0)
        Hand(post);
}

// Start resets the background to index 0, so mode 0 is composed over white; only a swatch clicked
// in mode 1 changes that.
std::vector<BYTE> HeadEditor::Compose() const
{
    Canvas canvas(kAvatarSize, kBackgrounds[m_background]);
    DrawLayers(canvas.Dc(), m_avatar, {0, 0});
    return canvas.Jpeg();
}

void HeadEditor::Hand(const Post& post) const
{
    const std::vector<BYTE> jpeg = Compose();
    // A picture that cannot be encoded is the movie's error 4, as a snapshot's is.
    const long long result = jpeg.empty() ? 4 : 0;
    post(Call(L"onImageData")
             .Number(result)
             .Number(static_cast<long long>(jpeg.size()))
             .String(EncodePayload(jpeg))
             .Xml());
}

bool HeadEditor::Mouse(UINT message, POINT point, const Post& post)
{
    if (!m_mode)
        return false;
    if (*m_mode == 1) {
        // Mode 1 acts on the release alone. A press is claimed without effect, and a move is
        // refused.
        if (message != WM_LBUTTONUP)
            return message == WM_LBUTTONDOWN;
        for (int i = 0; i < kSwatchCount; ++i) {
            const RECT swatch = SwatchRect(i);
            if (PtInRect(&swatch, point))
                m_background = i;
        }
        const RECT done = DoneRect();
        if (PtInRect(&done, point))
            Hand(post);
        return true;
    }

    const RECT stage{0, 0, kAvatarSize.cx, kAvatarSize.cy};
    // The far edges are allowed here, not one less, because a selection's right and bottom are
    // exclusive: a drag past the border then takes in the last column and row.
    const POINT inside{Clamp(point.x, 0, stage.right), Clamp(point.y, 0, stage.bottom)};
    switch (message) {
    case WM_LBUTTONDOWN:
        if (!PtInRect(&stage, point))
            return false;
        // A press drops the former selection, so a click without a move ends with nothing marked
        // and nothing posted.
        m_anchor = inside;
        m_selection.reset();
        return true;
    case WM_MOUSEMOVE:
        if (!m_anchor)
            return false;
        m_selection = RECT{std::min(m_anchor->x, inside.x), std::min(m_anchor->y, inside.y),
                           std::max(m_anchor->x, inside.x), std::max(m_anchor->y, inside.y)};
        return true;
    case WM_LBUTTONUP:
        if (!m_anchor)
            return false;
        m_anchor.reset();
        // A drag that is purely horizontal or vertical gives an empty rectangle and is not
        // reported. One that is reported stays in m_selection, so that Draw goes on showing it.
        if (m_selection && !IsRectEmpty(&*m_selection)) {
            const RECT& s = *m_selection;
            post(Call(L"onSelectedBounds")
                     .Number(s.left)
                     .Number(s.top)
                     .Number(s.right - s.left)
                     .Number(s.bottom - s.top)
                     .Xml());
        }
        return true;
    default:
        return false;
    }
}

// The marked part stays clear while the rest of the picture is dimmed.
void HeadEditor::Draw(HDC dc)
{
    if (!m_mode)
        return;
    const LONG width = kAvatarSize.cx;
    const LONG height = kAvatarSize.cy;
    {
        // The scope ends this Graphics, and so flushes it, before DrawLayers opens its own on the
        // same DC.
        Gdiplus::Graphics graphics(dc);
        Fill(graphics, kBackgrounds[m_background], 255, 0, 0, width, height);
    }
    if (m_picture)
        DrawLayers(dc, {OutfitLayer{.picture = m_picture}}, {0, 0});
    else
        DrawLayers(dc, m_avatar, {0, 0});

    Gdiplus::Graphics graphics(dc);
    if (*m_mode == 1) {
        for (int i = 0; i < kSwatchCount; ++i) {
            const RECT swatch = SwatchRect(i);
            Fill(graphics, kBackgrounds[i], 255, swatch.left, swatch.top, swatch.right, swatch.bottom);
            Outline(graphics, i == m_background ? kAccent : kLine, i == m_background ? 3.0f : 1.0f, swatch);
        }
        RECT done = DoneRect();
        Fill(graphics, kAccent, 255, done.left, done.top, done.right, done.bottom);
        // GDI+ may still hold back the button's fill, which must reach the DC before GDI writes
        // the label over it.
        graphics.Flush();
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
        DrawTextW(dc, L"Done", -1, &done, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        return;
    }

    if (!m_selection || IsRectEmpty(&*m_selection))
        return;
    const RECT& s = *m_selection;
    constexpr BYTE kDim = 0x60;
    // The four strips do not overlap, or the corners would be dimmed twice. For a selection from
    // (10, 20) to (50, 80), the top strip ends at row 20 and the bottom one starts at row 80, both
    // over the full width; the side strips cover only rows 20 to 80.
    Fill(graphics, 0, kDim, 0, 0, width, s.top);
    Fill(graphics, 0, kDim, 0, s.bottom, width, height);
    Fill(graphics, 0, kDim, 0, s.top, s.left, s.bottom);
    Fill(graphics, 0, kDim, s.right, s.top, width, s.bottom);
    Outline(graphics, kAccent, 2.0f, s);
}

} // namespace Sandbox::Player
