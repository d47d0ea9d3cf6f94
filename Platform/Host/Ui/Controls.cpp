/*
 * Implements the controls that build on Node: texts, links, edits, buttons, stacks, scroll views,
 * menus, tips, a browser and contact flags. An attribute goes to the control's own names first and
 * then down to Node, with AttributeResult::Unknown as the sign to try the next. Measuring and
 * drawing take the same choices of picture, font and layout, and must go on doing so, or content
 * would not fit the room it asked for. KindEvent turns mouse and key messages into events. The
 * receiver of an event may destroy the control, so handlers hold a reference to it and check that
 * it still exists before they raise the next.
 */
#include "Host/Ui/Controls.h"

#include "Host/Services/Urls.h"
#include "Host/Ui/Canvas.h"
#include "Host/Ui/Frame.h"
#include "Host/Ui/Ui.h"
#include "Sdk/Contacts.h"
#include "Sdk/Report.h"
#include "Sdk/Slots.h"

namespace Host {

namespace {

// Pixels between a picture or check box and the text beside it.
constexpr LONG kPictureGap = 4;
constexpr DWORD kPrimaryHover = 0xFF1A8AD8;
constexpr DWORD kPrimaryPressed = 0xFF0867A8;

SIZE SizeOf(const Bitmap32& picture)
{
    return {picture.width, picture.height};
}

// A size larger than the room sticks out evenly on both sides and is left for the clip to cut: 20
// by 4 in {0, 0, 10, 10} gives {-5, 3, 15, 7}.
RECT Centered(const RECT& room, SIZE size)
{
    const LONG x = room.left + (room.right - room.left - size.cx) / 2;
    const LONG y = room.top + (room.bottom - room.top - size.cy) / 2;
    return {x, y, x + size.cx, y + size.cy};
}

// DrawText centres vertically only a single line, so a text that wraps starts at the top. A single
// line that is too long ends in an ellipsis.
UINT TextFormat(const TextLook& look)
{
    return look.align | (look.wrap ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

} // namespace

// Climbs from the source through nodes that pass their input on, and stops at this node, at one
// that keeps its input, or at a frame. A click on a label that passes input thus counts for the
// button around it, while a click on a nested control that keeps its input does not.
bool IsOwnInput(Node* node, IGFElement* source)
{
    Node* from = Node::Of(source);
    while (from && from != node && from->Properties().passesInput && !from->AsFrame())
        from = from->ParentNode();
    return from == node;
}

Separator::Separator()
{
    m_props.size = {kGFAuto, 1};
    m_props.alignX = GFAlign::Fill;
    m_props.margins = {0, 4, 0, 4};
    m_look.background = Colors::Lines;
}

// Content

SIZE ContentBase::MeasureParts(LONG width) const
{
    // The override stands in for the control's own picture, as in DrawParts; both must choose
    // alike.
    const Picture& picture = m_overridePicture ? m_overridePicture : m_picture;
    SIZE size = picture ? SizeOf(*picture) : SIZE{};
    if (!m_text.empty()) {
        const LONG gap = picture ? size.cx + kPictureGap : 0;
        // The text is measured in what the picture leaves, at least 1 pixel. With a picture 16
        // wide and a width of 100, the gap is 20 and the text gets 80.
        const SIZE text = MeasureText(m_textLook, m_text, width == kGFAuto ? kGFAuto : std::max<LONG>(1, width - gap));
        size.cx = gap + text.cx;
        size.cy = std::max(size.cy, text.cy);
    }
    return size;
}

// Scaling applies only to a picture without text. Beside a text the picture keeps its natural size
// at the left, centred vertically, and the text takes the rest.
void ContentBase::DrawParts(PaintContext& context, const RECT& content, const RECT& clip, DWORD color) const
{
    const Picture& picture = m_overridePicture ? m_overridePicture : m_picture;
    RECT textRect = content;
    if (picture && m_text.empty()) {
        const SIZE natural = SizeOf(*picture);
        RECT target = content;
        if (m_scale == Scale::None) {
            target = Centered(content, natural);
        } else if (m_scale == Scale::Fit) {
            // The smaller ratio keeps the whole picture in sight: 200 by 100 in a room of 100 by
            // 100 is scaled by 0.5 to 100 by 50, with 25 free above and below. A small picture is
            // enlarged in the same way.
            const double scale = std::min(double(content.right - content.left) / natural.cx,
                                          double(content.bottom - content.top) / natural.cy);
            target = Centered(content, {LONG(natural.cx * scale), LONG(natural.cy * scale)});
        }
        context.Image(*picture, target, clip);
        return;
    }
    if (picture) {
        const SIZE natural = SizeOf(*picture);
        const LONG top = content.top + (content.bottom - content.top - natural.cy) / 2;
        context.Image(*picture, {content.left, top, content.left + natural.cx, top + natural.cy}, clip);
        // The same gap that MeasureParts counted.
        textRect.left += natural.cx + kPictureGap;
    }
    context.Text(textRect, clip, m_text, FontFor(m_textLook, m_text), color, TextFormat(m_textLook));
}

// Unknown means that the name is no text attribute and the caller may try further. BadValue leaves
// the look as it was.
AttributeResult ContentBase::SetTextAttribute(const std::wstring& name, const std::wstring& value)
{
    const auto flag = [&](bool& field) {
        const auto parsed = Values::Flag(value);
        if (parsed)
            field = *parsed;
        return parsed ? AttributeResult::Done : AttributeResult::BadValue;
    };
    if (name == L"text") {
        m_text = value;
        return AttributeResult::Done;
    }
    if (name == L"color") {
        const auto parsed = Values::Color(value);
        // "none" parses as a colour value, but a text must have a colour, so it is refused as
        // well.
        if (!parsed || !*parsed)
            return AttributeResult::BadValue;
        m_textLook.color = **parsed;
        return AttributeResult::Done;
    }
    if (name == L"fontSize") {
        const auto parsed = Values::Number(value);
        if (!parsed || *parsed <= 0 || *parsed > 200)
            return AttributeResult::BadValue;
        m_textLook.fontSize = *parsed;
        return AttributeResult::Done;
    }
    if (name == L"bold")
        return flag(m_textLook.bold);
    if (name == L"underline")
        return flag(m_textLook.underline);
    if (name == L"wrap")
        return flag(m_textLook.wrap);
    if (name == L"textAlign") {
        static const std::pair<const wchar_t*, UINT> aligns[] = {
            {L"left", DT_LEFT}, {L"center", DT_CENTER}, {L"right", DT_RIGHT}};
        for (const auto& [text, align] : aligns) {
            if (value == text) {
                m_textLook.align = align;
                return AttributeResult::Done;
            }
        }
        return AttributeResult::BadValue;
    }
    return AttributeResult::Unknown;
}

AttributeResult ContentBase::SetPictureAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name == L"picture") {
        // A missing file shows nothing, as it does when a program sets it.
        LoadPictureFile(value);
        return AttributeResult::Done;
    }
    if (name == L"scale") {
        static const std::pair<const wchar_t*, Scale> scales[] = {
            {L"stretch", Scale::Stretch}, {L"fit", Scale::Fit}, {L"none", Scale::None}};
        for (const auto& [text, scale] : scales) {
            if (value == text) {
                m_scale = scale;
                return AttributeResult::Done;
            }
        }
        return AttributeResult::BadValue;
    }
    return AttributeResult::Unknown;
}

// The path is kept even when the file does not load, and the earlier picture goes in either case.
// An empty path clears the picture and counts as success.
HRESULT ContentBase::LoadPictureFile(const CYKStringW& path)
{
    m_picturePath = path;
    m_picture = path.empty() ? nullptr : LoadPicture(path);
    return m_picture || path.empty() ? S_OK : E_FAIL;
}

// Copies the pixels at once, so the texture may change or go afterwards. Null, or an image without
// a texture, clears the picture. The stored path is not touched.
HRESULT ContentBase::CopyImage(IGFImageObject* image)
{
    m_picture = image ? PictureOfTexture(image->GetTexture()) : nullptr;
    return S_OK;
}

// Text

AttributeResult Text::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    const AttributeResult result = SetTextAttribute(name, value);
    return result == AttributeResult::Unknown ? Node::SetAttribute(name, value) : result;
}

// A click on a descendant that passes its input on counts as a click on the text.
HRESULT Text::KindEvent(IGFElement* source, GFMessage& message)
{
    if (message.id == GFMsg::LButtonClick && IsOwnInput(this, source))
        RaiseEvent(GFEvent::TextClick, nullptr);
    return S_FALSE;
}

// Link text

STDMETHODIMP LinkItem::SetRange(int first, int last)
{
    // Both indices are included in the link. They are not checked here but when AddLink takes the
    // item.
    this->first = first;
    this->last = last;
    return S_OK;
}

LinkText::LinkText()
{
    m_textLook.wrap = true;
}

STDMETHODIMP LinkText::AddLink(IGFLinkItem* link)
try {
    // Takes over the range and value, so later changes to the item do not reach the text. The cast
    // refuses null and foreign implementations of the interface.
    const auto* item = dynamic_cast<LinkItem*>(link);
    if (!item)
        return E_INVALIDARG;
    // The end is not compared with the text: LayOut asks for each character whether a range covers
    // it, so a range that runs past the text does no more than end with it.
    if (item->first < 0 || item->last < item->first)
        return E_INVALIDARG;
    m_links.push_back({item->first, item->last, item->value});
    Invalidate();
    return S_OK;
}
COM_CATCH_RETURN()

AttributeResult LinkText::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    // Only stored here. LayOut searches the text for the words, so the text and the link may be
    // set in either order.
    if (name == L"link") {
        m_linkWords = value;
        return AttributeResult::Done;
    }
    if (name == L"linkValue") {
        m_linkValue = value;
        return AttributeResult::Done;
    }
    const AttributeResult result = SetTextAttribute(name, value);
    return result == AttributeResult::Unknown ? Node::SetAttribute(name, value) : result;
}

// Splits the text into words and places them from 0,0 on. Measuring, drawing, hit testing and
// DefaultSpot each call it afresh, and they agree as long as they pass the same width. A piece's
// link is an index into m_links followed by the link found by its words, or -1 for plain text.
std::vector<LinkText::Piece> LinkText::LayOut(LONG width) const
{
    std::vector<Link> links = m_links;
    if (!m_linkWords.empty()) {
        // Only the first occurrence becomes a link, and the last index is included: "help" in "see
        // help" covers 4 to 7. It must be added last, because KindEvent rebuilds the list in that
        // order.
        if (const size_t at = m_text.find(m_linkWords); at != std::wstring::npos)
            links.push_back({int(at), int(at + m_linkWords.size() - 1), m_linkValue});
    }
    // Where ranges overlap, the first link in the list wins.
    const auto linkAt = [&](size_t index) {
        for (size_t i = 0; i < links.size(); ++i) {
            if (int(index) >= links[i].first && int(index) <= links[i].last)
                return int(i);
        }
        return -1;
    };

    Com::UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    const auto selected = Com::SelectInto(dc.get(), FontFor(m_textLook, m_text));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    const LONG lineHeight = metrics.tmHeight;

    std::vector<Piece> pieces;
    LONG x = 0;
    LONG y = 0;
    size_t start = 0;
    while (start < m_text.size()) {
        // A word ends after a space, around a Chinese character, or where a link begins or ends.
        size_t end = start + 1;
        const int link = linkAt(start);
        // "read the docs" with a link on "the docs" gives the pieces "read ", "the " and "docs",
        // the last two with the same link index. A piece thus belongs wholly to one link or to
        // none.
        while (end < m_text.size() && m_text[end - 1] != L' ' && m_text[end] < 0x2E80 && m_text[end - 1] < 0x2E80 &&
               linkAt(end) == link && m_text[end - 1] != L'\n')
            ++end;
        const std::wstring word = m_text.substr(start, end - start);
        SIZE extent{};
        GetTextExtentPoint32W(dc.get(), word.c_str(), int(word.size()), &extent);
        const bool newLine = word == L"\n";
        // A word that would cross the width starts a new line: at 80, a word of 30 in a width of
        // 100 moves down. At the start of a line it stays even if it is too wide, since a further
        // line would give it no more room.
        if (newLine || (width != kGFAuto && x > 0 && x + extent.cx > width)) {
            x = 0;
            y += lineHeight;
        }
        if (!newLine) {
            pieces.push_back({{x, y, x + extent.cx, y + lineHeight}, word, link});
            x += extent.cx;
        }
        start = end;
    }
    return pieces;
}

SIZE LinkText::MeasureContent(LONG width, LONG)
{
    SIZE size{};
    for (const Piece& piece : LayOut(width)) {
        size.cx = std::max(size.cx, piece.rect.right);
        size.cy = std::max(size.cy, piece.rect.bottom);
    }
    return size;
}

// In window coordinates, like the point of a mouse message. It must match the rectangle that
// DrawContent gets, or clicks would be tested against another layout than the one on the screen.
RECT LinkText::ContentRect()
{
    RECT bounds = WindowBounds();
    bounds.left += m_look.padding.left;
    bounds.top += m_look.padding.top;
    bounds.right -= m_look.padding.right;
    bounds.bottom -= m_look.padding.bottom;
    return bounds;
}

void LinkText::DrawContent(PaintContext& context, const RECT& content, const RECT& clip)
{
    TextLook linkLook = m_textLook;
    linkLook.underline = true;
    for (const Piece& piece : LayOut(content.right - content.left)) {
        RECT rect = piece.rect;
        OffsetRect(&rect, content.left, content.top);
        // Smoothed glyphs reach past the advance that the layout gives a word: its last letter is drawn whole.
        rect.right += rect.bottom - rect.top;
        const bool isLink = piece.link >= 0;
        // The font is chosen by the whole text, not by the piece, so that each word has the face
        // that LayOut measured.
        context.Text(rect, clip, piece.text, FontFor(isLink ? linkLook : m_textLook, m_text),
                     isLink ? Colors::Accent : m_textLook.color, DT_LEFT | DT_SINGLELINE);
    }
}

HRESULT LinkText::KindEvent(IGFElement* source, GFMessage& message)
{
    if (source != Outer() || (message.id != GFMsg::LButtonClick && message.id != GFMsg::SetCursor))
        return S_FALSE;
    const RECT content = ContentRect();
    const POINT point{message.point.x - content.left, message.point.y - content.top};
    std::vector<Link> links = m_links;
    // Only the value is read from this entry, so its range can stay 0. It is added under the same
    // condition as in LayOut, which makes piece.link point to the right entry in both.
    if (!m_linkWords.empty() && m_text.find(m_linkWords) != std::wstring::npos)
        links.push_back({0, 0, m_linkValue});
    for (const Piece& piece : LayOut(content.right - content.left)) {
        if (piece.link < 0 || !PtInRect(&piece.rect, point))
            continue;
        if (message.id == GFMsg::SetCursor) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return S_OK;
        }
        const auto data = Util::Data::CreateYKData({{L"strLabel", links[piece.link].value}});
        // Holds the control through both events; the first may destroy it, and then the second is
        // left out.
        const ComPtr<IGFElement> keep = Outer();
        RaiseEvent(GFEvent::LinkClick, data.Get());
        if (IsCreated())
            RaiseEvent(GFEvent::LabelClick, data.Get());
        return S_FALSE;
    }
    return S_FALSE;
}

// The middle of the first linked piece, in the element's own coordinates. The middle of the whole
// element could lie on plain text. With the bounds at 10, the content at 16 and a piece from 20 to
// 60, x is 6 + 40 = 46.
POINT LinkText::DefaultSpot()
{
    const RECT content = ContentRect();
    const RECT bounds = WindowBounds();
    for (const Piece& piece : LayOut(content.right - content.left)) {
        if (piece.link >= 0) {
            return {content.left - bounds.left + (piece.rect.left + piece.rect.right) / 2,
                    content.top - bounds.top + (piece.rect.top + piece.rect.bottom) / 2};
        }
    }
    return Node::DefaultSpot();
}

// Edit

Edit::Edit()
{
    m_props.focusable = true;
    m_look.padding = {6, 4, 6, 4};
}

AttributeResult Edit::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name == L"hint") {
        m_hint = value;
        return AttributeResult::Done;
    }
    const AttributeResult result = SetTextAttribute(name, value);
    return result == AttributeResult::Unknown ? Node::SetAttribute(name, value) : result;
}

// Ignores the width on offer, as the text stays on one line. The two extra pixels leave room for
// the caret that DrawContent puts after the text.
SIZE Edit::MeasureContent(LONG, LONG)
{
    constexpr LONG kLeastWidth = 80;
    const SIZE text = MeasureText(m_textLook, m_text.empty() ? m_hint : m_text, kGFAuto);
    return {std::max(kLeastWidth, text.cx + 2), text.cy};
}

void Edit::DrawLook(PaintContext& context, const RECT& bounds, const RECT& clip)
{
    const bool focused = FrameNode() && FrameNode()->FocusNode() == this;
    context.Fill(bounds, clip, m_look.background.value_or(Colors::Window));
    // The focus colour goes before a border set on the control, so that the focus is visible in
    // either case.
    context.Frame(bounds, clip, focused ? Colors::Accent : m_look.border.value_or(Colors::Lines), 1);
}

void Edit::DrawContent(PaintContext& context, const RECT& content, const RECT& clip)
{
    const bool focused = FrameNode() && FrameNode()->FocusNode() == this;
    const std::wstring& shown = m_text.empty() ? m_hint : m_text;
    const SIZE text = MeasureText(m_textLook, shown, kGFAuto);
    // What is typed at the end stays in sight.
    const UINT align = text.cx > content.right - content.left ? DT_RIGHT : DT_LEFT;
    context.Text(content, clip, shown, FontFor(m_textLook, shown),
                 m_text.empty() ? Colors::QuietText : m_textLook.color, align | DT_SINGLELINE | DT_VCENTER);
    if (focused) {
        // The caret stands behind the text or, when the text is too wide and drawn from the right,
        // in the last column. In a content from 0 to 100 a text of 40 puts it at 40 and one of 130
        // at 99. While the hint shows, it stands at the left.
        const LONG x = std::min(content.right - 1,
                                content.left + (m_text.empty() ? 0 : MeasureText(m_textLook, m_text, kGFAuto).cx));
        context.Fill({x, content.top, x + 1, content.bottom}, clip, m_textLook.color);
    }
}

HRESULT Edit::KindEvent(IGFElement* source, GFMessage& message)
{
    if (source != Outer() || message.id != GFMsg::Char)
        return S_FALSE;
    const wchar_t c = static_cast<wchar_t>(message.key);
    // Keeps the edit alive while a receiver of the event may let go of it.
    const ComPtr<IGFElement> keep = Outer();
    if (c == L'\r') {
        RaiseEvent(GFEvent::TextEntered, nullptr);
        return S_OK;
    }
    // Backspace is taken even when there is nothing to delete, but TextChanged is raised only for
    // a real change.
    if (c == L'\b') {
        if (!m_text.empty()) {
            m_text.pop_back();
            Relayout();
            RaiseEvent(GFEvent::TextChanged, nullptr);
        }
        return S_OK;
    }
    // Other control characters, such as Tab or Escape, are not text and are left untaken.
    if (c < L' ')
        return S_FALSE;
    m_text += c;
    // The wanted size follows the text. The layout is asked for before the event, after which the
    // edit may be gone.
    Relayout();
    RaiseEvent(GFEvent::TextChanged, nullptr);
    return S_OK;
}

// Picture item

AttributeResult PictureItem::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    const AttributeResult result = SetTextAttribute(name, value);
    return result == AttributeResult::Unknown ? ImageOf::SetAttribute(name, value) : result;
}

namespace {

// Presses, releases and clicks of buttons and picture items.
template <class Raise>
void PressAndRelease(Node& node, IGFElement* source, const GFMessage& message, const Raise& onClick)
{
    if (!IsOwnInput(&node, source))
        return;
    // The receivers may destroy the node, and onClick goes on using it after an event.
    const ComPtr<IGFElement> keep = node.Outer();
    // A button-up counts only after a button-down here, so letting go of a press that began
    // elsewhere raises nothing. The click is a message of its own and does not look at the pressed
    // state. State and repaint come before each event, so the receiver sees the new state and
    // nothing has to be done after it.
    if (message.id == GFMsg::LButtonDown) {
        node.pressed = true;
        node.Invalidate();
        node.RaiseEvent(GFEvent::Pressed, nullptr);
    } else if (message.id == GFMsg::LButtonUp && node.pressed) {
        node.pressed = false;
        node.Invalidate();
        node.RaiseEvent(GFEvent::Released, nullptr);
    } else if (message.id == GFMsg::LButtonClick) {
        onClick();
    }
}

} // namespace

HRESULT PictureItem::KindEvent(IGFElement* source, GFMessage& message)
{
    PressAndRelease(*this, source, message, [this] {
        if (!m_reportId.empty()) {
            if (Ui* ui = Ui::Current()) {
                // Copied because an extension that is called may change or destroy the item while
                // others are still to get the id.
                const CYKStringW id = m_reportId;
                ui->core.Fire<IReportExt>([&id](IReportExt* report) { report->OnReport(id.c_str()); });
            }
        }
        // The report may have destroyed the item.
        if (IsCreated())
            RaiseEvent(GFEvent::Click, nullptr);
    });
    return S_FALSE;
}

// Button

Button::Button()
{
    m_look.padding = {12, 5, 12, 5};
    m_textLook.align = DT_CENTER;
}

// Raises no CheckChanged, unlike a click.
STDMETHODIMP Button::SetChecked(bool checked)
{
    m_checked = checked;
    Invalidate();
    return S_OK;
}

AttributeResult Button::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name == L"look") {
        static const std::pair<const wchar_t*, Appearance> looks[] = {
            {L"normal", Appearance::Normal}, {L"primary", Appearance::Primary}, {L"flat", Appearance::Flat}};
        for (const auto& [text, appearance] : looks) {
            if (value == text) {
                m_appearance = appearance;
                return AttributeResult::Done;
            }
        }
        return AttributeResult::BadValue;
    }
    if (name == L"check" || name == L"checked") {
        const auto flag = Values::Flag(value);
        if (!flag)
            return AttributeResult::BadValue;
        (name == L"check" ? m_check : m_checked) = *flag;
        return AttributeResult::Done;
    }
    // A file that does not load leaves this null, and the checked button then shows its normal
    // picture.
    if (name == L"checkedPicture") {
        m_checkedPicture = LoadPicture(value);
        return AttributeResult::Done;
    }
    // The names that are left go to the text first, then to the picture and at last to Node.
    AttributeResult result = SetTextAttribute(name, value);
    if (result == AttributeResult::Unknown)
        result = SetPictureAttribute(name, value);
    return result == AttributeResult::Unknown ? Node::SetAttribute(name, value) : result;
}

namespace {

// Side of the box in pixels.
constexpr LONG kCheckBox = 13;

} // namespace

SIZE Button::MeasureContent(LONG width, LONG height)
{
    // Settled anew before each measure and each drawing, since the checked picture may differ in
    // size from the normal one.
    m_overridePicture = m_checked ? m_checkedPicture : nullptr;
    SIZE size = ContentOf::MeasureContent(width, height);
    // The box is drawn only for a check button without any picture of its own. It adds 13 + 4 = 17
    // to the width and asks for a height of at least 13.
    if (m_check && !m_picture && !m_checkedPicture) {
        size.cx += kCheckBox + kPictureGap;
        size.cy = std::max(size.cy, kCheckBox);
    }
    return size;
}

void Button::DrawLook(PaintContext& context, const RECT& bounds, const RECT& clip)
{
    // A background or border set on the button replaces its appearance altogether.
    if (m_look.background || m_look.border) {
        Node::DrawLook(context, bounds, clip);
        return;
    }
    const bool enabled = m_props.enabled;
    switch (m_appearance) {
    case Appearance::Primary:
        // Disabled goes before pressed, and pressed before hovered, as a pressed button is usually
        // hovered as well.
        context.Fill(bounds, clip,
                     !enabled  ? Colors::Lines
                     : pressed ? kPrimaryPressed
                     : hovered ? kPrimaryHover
                               : Colors::Accent);
        break;
    case Appearance::Flat:
        if (enabled && (hovered || pressed))
            context.Fill(bounds, clip, pressed ? Colors::Lines : Colors::LightAccent);
        break;
    case Appearance::Normal:
        // A check button without a picture has no face; DrawContent gives it a box instead.
        if (m_check && !m_picture)
            break;
        context.Fill(bounds, clip,
                     !enabled  ? Colors::Panels
                     : pressed ? Colors::Lines
                     : hovered ? Colors::LightAccent
                               : Colors::Window);
        context.Frame(bounds, clip, enabled && hovered ? Colors::Accent : Colors::Lines, 1);
        break;
    }
}

void Button::DrawContent(PaintContext& context, const RECT& content, const RECT& clip)
{
    m_overridePicture = m_checked ? m_checkedPicture : nullptr;
    RECT rest = content;
    if (m_check && !m_picture && !m_checkedPicture) {
        const LONG top = content.top + (content.bottom - content.top - kCheckBox) / 2;
        const RECT box{content.left, top, content.left + kCheckBox, top + kCheckBox};
        // A checked box is an accent square with a square in the window colour inside it, 13 - 3 -
        // 3 = 7 pixels wide.
        context.Fill(box, clip, m_checked ? Colors::Accent : Colors::Window);
        context.Frame(box, clip, m_checked || hovered ? Colors::Accent : Colors::Lines, 1);
        if (m_checked)
            context.Fill({box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, clip, Colors::Window);
        rest.left += kCheckBox + kPictureGap;
    }
    // The text's own colour shows only on an enabled button of normal appearance. A primary one
    // needs a light text on its accent face.
    DWORD color = m_textLook.color;
    if (!m_props.enabled)
        color = Colors::QuietText;
    else if (m_appearance == Appearance::Primary)
        color = Colors::Window;
    else if (m_appearance == Appearance::Flat)
        color = Colors::Accent;
    DrawParts(context, rest, clip, color);
}

HRESULT Button::KindEvent(IGFElement* source, GFMessage& message)
{
    PressAndRelease(*this, source, message, [this] {
        // The state changes before the events, so receivers read the new one. CheckChanged comes
        // before Click, and Click is left out if the button was destroyed in between.
        if (m_check) {
            m_checked = !m_checked;
            Relayout();
            RaiseEvent(GFEvent::CheckChanged, nullptr);
        }
        if (IsCreated())
            RaiseEvent(GFEvent::Click, nullptr);
    });
    return S_FALSE;
}

// Stacks

namespace {

// A visible child as measured. The size is its own, outer adds the margins, and fills tells
// whether it is aligned to fill along the stack's direction.
struct Placed {
    Node* node;
    SIZE size;
    SIZE outer;
    bool fills;
};

// Serves both Measure and Arrange, so that they start from the same sizes. Hidden children are
// left out and take no gap.
std::vector<Placed> Measured(const std::vector<ComPtr<Node>>& children, bool vertical, LONG width, LONG height)
{
    std::vector<Placed> placed;
    for (const auto& child : children) {
        const GFProperties& props = child->Properties();
        if (props.hidden)
            continue;
        SIZE size = props.size;
        const RECT& m = props.margins;
        // A fixed size is taken as it is; only an automatic side is asked for. The limit goes only
        // to the side across the stack, less the margins: in a vertical stack 100 wide, a child
        // with 10 on each side is measured for 80. Along the stack it may be as long as it likes.
        if (size.cx == kGFAuto || size.cy == kGFAuto) {
            const SIZE desired = child->DesiredSize(
                vertical && width != kGFAuto ? std::max<LONG>(0, width - m.left - m.right) : kGFAuto,
                !vertical && height != kGFAuto ? std::max<LONG>(0, height - m.top - m.bottom) : kGFAuto);
            size.cx = size.cx == kGFAuto ? desired.cx : size.cx;
            size.cy = size.cy == kGFAuto ? desired.cy : size.cy;
        }
        const bool fills = (vertical ? props.alignY : props.alignX) == GFAlign::Fill;
        placed.push_back({child.Get(), size, {size.cx + m.left + m.right, size.cy + m.top + m.bottom}, fills});
    }
    return placed;
}

} // namespace

// A column is as wide as its widest child and as high as all of them with the gaps between. Rows
// work the other way round and may wrap. Children that fill count with their natural size here.
SIZE StackRule::Measure(Node& node, LONG width, LONG height) const
{
    const auto placed = Measured(node.ChildNodes(), vertical, width, height);
    SIZE size{};
    LONG rowWidth = 0;
    LONG rowHeight = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
        const SIZE outer = placed[i].outer;
        if (vertical) {
            size.cx = std::max(size.cx, outer.cx);
            size.cy += outer.cy + (i ? gap : 0);
            continue;
        }
        // A row takes at least one child, however wide. With a width of 100 and a gap of 10, three
        // children of 40 make a row of 40 + 10 + 40 = 90, and the third, which would need 140,
        // starts the next row.
        if (wrap && width != kGFAuto && rowWidth > 0 && rowWidth + gap + outer.cx > width) {
            size.cx = std::max(size.cx, rowWidth);
            size.cy += rowHeight + gap;
            rowWidth = rowHeight = 0;
        }
        rowWidth += (rowWidth ? gap : 0) + outer.cx;
        rowHeight = std::max(rowHeight, outer.cy);
    }
    // Adds the last row, which no wrap has closed. The earlier ones brought their height and a gap
    // with them.
    if (!vertical) {
        size.cx = std::max(size.cx, rowWidth);
        size.cy += rowHeight;
    }
    return size;
}

// Gives each visible child a slot that includes its margins. Wrapping matters only to horizontal
// stacks, and there children keep their natural size even if they are set to fill.
void StackRule::Arrange(Node& node, const RECT& area) const
{
    const auto placed = Measured(node.ChildNodes(), vertical, area.right - area.left, area.bottom - area.top);
    const LONG room = vertical ? area.bottom - area.top : area.right - area.left;
    LONG used = 0;
    int fillers = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
        used += (i ? gap : 0);
        if (placed[i].fills)
            ++fillers;
        else
            used += vertical ? placed[i].outer.cy : placed[i].outer.cx;
    }
    // What the gaps and the other children leave is split evenly. In 100 with gaps of 10, one
    // child of 20 and two that fill, 40 are used and each gets 30. A remainder of the division
    // stays free, and too little room gives 0 rather than a negative size.
    const LONG share = fillers ? std::max<LONG>(0, room - used) / fillers : 0;

    LONG along = vertical ? area.top : area.left;
    LONG rowTop = area.top;
    LONG rowHeight = 0;
    for (const Placed& item : placed) {
        const RECT& m = item.node->Properties().margins;
        RECT slot;
        if (vertical) {
            const LONG extent = item.fills ? share : item.outer.cy;
            slot = {area.left, along, area.right, along + extent};
            along += extent + gap;
        } else if (wrap) {
            // Breaks rows by the rule of Measure, so the height asked for is enough. The position
            // already includes the gap after the previous child.
            if (along > area.left && along + item.outer.cx > area.right) {
                along = area.left;
                rowTop += rowHeight + gap;
                rowHeight = 0;
            }
            // In a wrapping stack a child gets its own height, whereas in a single row it gets the
            // height of the whole area.
            slot = {along, rowTop, along + item.outer.cx, rowTop + item.outer.cy};
            along += item.outer.cx + gap;
            rowHeight = std::max(rowHeight, item.outer.cy);
        } else {
            const LONG extent = item.fills ? share : item.outer.cx;
            slot = {along, area.top, along + extent, area.bottom};
            along += extent + gap;
        }
        (void)m;
        item.node->Arrange(slot);
    }
    // Hidden children keep a place, so that showing one lays it out at once.
    for (const auto& child : node.ChildNodes()) {
        if (child->Properties().hidden)
            child->Arrange(area);
    }
}

STDMETHODIMP Stack::MoveChild(IGFElement* child, UINT index)
{
    Node* node = Node::Of(child);
    const auto found = std::find_if(m_children.begin(), m_children.end(),
                                    [node](const auto& entry) { return entry.node.Get() == node; });
    if (!node || found == m_children.end())
        return E_INVALIDARG;
    // Copied first, because erasing invalidates the iterator and the copy keeps the child alive
    // meanwhile.
    const auto entry = *found;
    m_children.erase(found);
    // The index counts without the moved child, and one past the end means last. In A, B, C,
    // moving A to 1 gives B, A, C and moving it to 9 gives B, C, A.
    m_children.insert(m_children.begin() + std::min<size_t>(index, m_children.size()), entry);
    Relayout();
    return S_OK;
}

AttributeResult Stack::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (name == L"direction") {
        if (value != L"vertical" && value != L"horizontal")
            return AttributeResult::BadValue;
        m_rule.vertical = value == L"vertical";
        return AttributeResult::Done;
    }
    if (name == L"gap") {
        const auto gap = Values::Number(value);
        if (!gap || *gap < 0)
            return AttributeResult::BadValue;
        m_rule.gap = *gap;
        return AttributeResult::Done;
    }
    if (name == L"wrap") {
        const auto wrap = Values::Flag(value);
        if (!wrap)
            return AttributeResult::BadValue;
        m_rule.wrap = *wrap;
        return AttributeResult::Done;
    }
    return Node::SetAttribute(name, value);
}

// Scroll view

void Scroll::ArrangeChildren()
{
    // Measures the content for the view's width with free height and makes it at least as high as
    // the view.
    const RECT area = ChildArea();
    const LONG view = area.bottom - area.top;
    m_contentHeight = std::max(view, Node::MeasureContent(area.right - area.left, kGFAuto).cy);
    // Clamped again at each layout, since the content may have shrunk or the view grown. Content
    // of 500 in a view of 200 allows 0 to 300.
    m_offset = std::clamp<LONG>(m_offset, 0, std::max<LONG>(0, m_contentHeight - view));
    // Children are placed as if nothing were scrolled; the offset is not added here.
    const RECT content{area.left, area.top, area.right, area.top + m_contentHeight};
    for (const auto& child : m_children)
        child.node->Arrange(content);
}

// Clamps against the height from the last layout. An offset that does not change asks for no new
// layout.
void Scroll::ScrollTo(LONG offset)
{
    const RECT area = ChildArea();
    offset = std::clamp<LONG>(offset, 0, std::max<LONG>(0, m_contentHeight - (area.bottom - area.top)));
    if (offset == m_offset)
        return;
    m_offset = offset;
    Relayout();
}

HRESULT Scroll::KindEvent(IGFElement*, GFMessage& message)
{
    if (message.id != GFMsg::MouseWheel)
        return S_FALSE;
    const LONG before = m_offset;
    // Positive lines scroll towards the top.
    ScrollTo(m_offset - message.lines * kLinePixels);
    // At the end of the way nothing moves, and the message is then not taken.
    return before != m_offset ? S_OK : S_FALSE;
}

STDMETHODIMP Scroll::ScrollIntoView(IGFElement* descendant)
{
    Node* node = Node::Of(descendant);
    // Only a true descendant can be scrolled to, not the view itself.
    if (!node || node == this || !IsAncestorOf(node))
        return E_INVALIDARG;
    RECT view = ChildArea();
    // The child area is in the view's own coordinates and is moved into the window's, where the
    // target's bounds are.
    const RECT bounds = WindowBounds();
    OffsetRect(&view, bounds.left, bounds.top);
    const RECT target = node->WindowBounds();
    LONG offset = m_offset;
    // The bottom comes first and the top corrects it, so a target higher than the view shows its
    // beginning. With the view from 100 to 300 and the offset at 0, a target from 350 to 400 needs
    // 100. One from 350 to 650 first asks for 350, which would put its top at 0, and goes back by
    // 100 to 250.
    if (target.bottom > view.bottom)
        offset += target.bottom - view.bottom;
    if (target.top - (offset - m_offset) < view.top)
        offset -= view.top - (target.top - (offset - m_offset));
    ScrollTo(offset);
    return S_OK;
}

void Scroll::DrawContent(PaintContext& context, const RECT& content, const RECT& clip)
{
    const LONG view = content.bottom - content.top;
    // No bar when everything fits.
    if (m_contentHeight <= view || view <= 0)
        return;
    constexpr LONG kBarWidth = 4;
    // The thumb's share of the view is the view's share of the content, at least 16 pixels. A view
    // of 200 on content of 800 gives 50; at offset 300 of 600 it stands halfway along the
    // remaining 150, at 75.
    const LONG thumb = std::max<LONG>(16, view * view / m_contentHeight);
    const LONG top = content.top + (view - thumb) * m_offset / std::max<LONG>(1, m_contentHeight - view);
    context.Fill({content.right - kBarWidth, top, content.right, top + thumb}, clip, Colors::Lines);
}

// Menus

MenuItem::MenuItem()
{
    m_look.padding = {20, 6, 20, 6};
    m_look.hoverBackground = Colors::LightAccent;
    m_props.alignX = GFAlign::Fill;
}

AttributeResult MenuItem::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    const AttributeResult result = SetTextAttribute(name, value);
    return result == AttributeResult::Unknown ? Node::SetAttribute(name, value) : result;
}

HRESULT MenuItem::KindEvent(IGFElement* source, GFMessage& message)
{
    if (message.id != GFMsg::LButtonClick || !IsOwnInput(this, source) || !m_props.enabled)
        return S_FALSE;
    // An item may also stand in a frame that is no menu; its click is then taken without a
    // command.
    if (auto* menu = dynamic_cast<Menu*>(FrameNode()))
        menu->Choose(*this);
    return S_OK;
}

Menu::Menu() : FrameOf(FrameKind::Menu)
{
    m_look.padding = {1, 4, 1, 4};
    m_look.border = Colors::Lines;
}

SIZE Menu::MeasureContent(LONG width, LONG height)
{
    constexpr LONG kLeastWidth = 120;
    const SIZE size = StackRule{}.Measure(*this, width, height);
    return {std::max(kLeastWidth, size.cx), size.cy};
}

STDMETHODIMP_(ComPtr<IGFMenuItem>) Menu::AddItem(const CYKStringW& text)
try {
    // The first item creates the menu's frame, so a caller need not do it. Any failure gives null,
    // exceptions included.
    if (!m_created && FAILED(Create(nullptr)))
        return nullptr;
    const auto item = ::Com::Make<MenuItem>();
    item->SetText(text);
    if (FAILED(item->Create(Outer())))
        return nullptr;
    return item;
} catch (...) {
    return nullptr;
}

STDMETHODIMP Menu::Popup(POINT screenPoint)
{
    if (!m_created && FAILED(Create(nullptr)))
        return E_FAIL;
    Ui* ui = Ui::Current();
    if (!ui)
        return E_FAIL;
    // The menu opens below and to the right of the point, or where it still fits on the screen.
    const SIZE size = DesiredSize(kGFAuto, kGFAuto);
    const RECT screen = WorkArea();
    POINT position = screenPoint;
    // The menu flips to the other side of the point instead of sliding over it. At 1900 on a
    // screen that ends at 1920, a menu 150 wide opens at 1750. If it does not fit there either, it
    // starts at the screen's edge.
    if (position.x + size.cx > screen.right)
        position.x = std::max(screen.left, position.x - size.cx);
    if (position.y + size.cy > screen.bottom)
        position.y = std::max(screen.top, position.y - size.cy);
    // Looked up before the menu shows, as afterwards the menu itself could lie under the point.
    HWND under = WindowFromPoint(screenPoint);
    GFProperties props = m_props;
    props.position = position;
    SetProperties(props);
    // Shown without being activated, so the active window stays as it is.
    Show(SW_SHOWNA);
    ui->SetOpenMenu(this, under ? GetAncestor(under, GA_ROOT) : nullptr);
    return S_OK;
}

HRESULT Menu::KindEvent(IGFElement*, GFMessage& message)
{
    if (message.id == GFMsg::KeyDown && message.key == VK_ESCAPE) {
        // The reference keeps the menu alive until its own Destroy has returned.
        const ComPtr<IGFElement> outer = Outer();
        outer->Destroy();
        return S_OK;
    }
    return S_FALSE;
}

// Raises the command on the item first, then on the menu, and closes the menu last. A receiver may
// close the menu earlier, so each further step checks that it is still there.
void Menu::Choose(MenuItem& item)
{
    const ComPtr<IGFElement> keep = Outer();
    const ComPtr<IGFElement> keepItem = item.Outer();
    // Made before the first event, so both receivers get the same name even if the item changes.
    const auto data = Util::Data::CreateYKData({{L"name", item.Properties().name}});
    item.RaiseEvent(GFEvent::MenuCommand, data.Get());
    if (m_created)
        RaiseEvent(GFEvent::MenuCommand, data.Get());
    if (m_created)
        keep->Destroy();
}

// Tip window

TipWindow::TipWindow() : FrameOf(FrameKind::Tip)
{
    m_look.background = 0xFFFFFFFF;
    m_look.border = Colors::Lines;
}

// The tip window must have been created first, and the Ui must exist.
STDMETHODIMP TipWindow::AttachTo(IGFElement* element)
{
    Node* node = Node::Of(element);
    Ui* ui = Ui::Current();
    if (!node || !ui || !m_created)
        return E_INVALIDARG;
    ui->AttachTip(node, this);
    return S_OK;
}

// Browser

bool IsWebAddress(const std::wstring& url)
{
    const std::wstring lower = ToLower(url);
    for (const std::wstring_view scheme : {L"http://", L"https://"}) {
        if (lower.starts_with(scheme) && lower.size() > scheme.size())
            return true;
    }
    return false;
}

STDMETHODIMP Browser::Navigate(const CYKStringW& url)
try {
    // A refused address leaves the current page and a navigation that is under way as they are.
    m_failed = !IsWebAddress(url);
    if (m_failed)
        return E_INVALIDARG;
    Ui* ui = Ui::Current();
    if (!ui)
        return E_FAIL;
    m_loading = url;
    // A new navigation outdates those still waiting in the loop: their serial no longer matches
    // and they do nothing, so the last call wins.
    const unsigned serial = ++m_serial;
    Invalidate();
    // Posted, so the sink hears of it only after Navigate has returned. The captured references
    // keep the browser alive until then.
    ui->loop.Post([self = ComPtr<Node>(this), outer = ComPtr<IGFElement>(Outer()), serial, url] {
        auto* browser = static_cast<Browser*>(self.Get());
        if (browser->m_serial != serial)
            return;
        // A local reference, because the sink may be replaced or taken away during its own call.
        const ComPtr<IYKWebBrowserEvents> sink = browser->m_sink;
        VARIANT_BOOL cancel = VARIANT_FALSE;
        if (sink)
            sink->BeforeNavigate2(url.c_str(), &cancel);
        // BeforeNavigate2 may have started another navigation or ended the browser.
        if (browser->m_serial != serial)
            return;
        // From here on the bar falls back to m_address, which after a cancel is still the previous
        // page.
        browser->m_loading.clear();
        if (cancel)
            return;
        browser->m_address = url;
        browser->Invalidate();
        if (sink)
            sink->NavigateComplete2(url.c_str());
    });
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP Browser::Advise(IYKWebBrowserEvents* sink)
{
    // There is one sink at a time; a new one replaces it and null ends the calls.
    m_sink = sink;
    return S_OK;
}

void Browser::KindUninit()
{
    m_sink = nullptr;
    m_loading.clear();
    // Makes a navigation that is still posted do nothing when its turn comes.
    ++m_serial;
}

std::vector<std::wstring> Browser::ShownTexts()
{
    return m_address.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{m_address};
}

void Browser::DrawContent(PaintContext& context, const RECT& content, const RECT& clip)
{
    context.Fill(content, clip, Colors::Window);
    // The bar is 24 high, or less when the browser itself is lower.
    const RECT bar{content.left, content.top, content.right, std::min(content.bottom, content.top + 24)};
    context.Fill(bar, clip, Colors::Panels);
    TextLook look{.color = Colors::QuietText};
    // The address bar is on the screen: a signed address shows without its signature.
    const std::wstring shown = Urls::WithoutSignature(m_loading.empty() ? m_address : m_loading);
    context.Text({bar.left + 8, bar.top, bar.right - 8, bar.bottom}, clip, shown, FontFor(look, shown), look.color,
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
}

// Flags

namespace {

// Where a flag was clicked, as the page that it opens is told.
CYKStringW FlagAdTag(DWORD uin, GFFlagPlace place)
{
    // The tag depends on two things: whether the contact is the user's own, and whether the flag
    // stands in the tip or elsewhere.
    const bool own = uin == Util::Contact::GetSelfUin();
    if (place == GFFlagPlace::Tip)
        return own ? L"MyTip" : L"FriendTip";
    return own ? L"MyInfo_PersonalInfo" : L"FriendInfo_PersonalInfo";
}

} // namespace

Flags::Flags() = default;

STDMETHODIMP Flags::SetFlagSize(SIZE size)
{
    // Kept for the flags that SetContact makes later as well as applied to those already there.
    m_flagSize = size;
    for (const Flag& flag : m_flags)
        flag.control->SetSize(size);
    return S_OK;
}

STDMETHODIMP Flags::SetPrompt(const CYKStringW& text)
try {
    // Before the control is created, the prompt only keeps its text; SetContact then creates it as
    // a child. Later calls change the text of the same object.
    if (!m_prompt) {
        m_prompt = ::Com::Make<Text>();
        m_prompt->SetText(text);
        if (m_created)
            m_prompt->Create(Outer());
        return S_OK;
    }
    return m_prompt->SetText(text);
}
COM_CATCH_RETURN()

STDMETHODIMP Flags::SetContact(DWORD uin, GFFlagPlace place)
try {
    Ui* ui = Ui::Current();
    if (!ui || !m_created)
        return E_FAIL;
    // The list is emptied before the old flags are destroyed, so nothing that runs meanwhile finds
    // them in it.
    for (const Flag& flag : std::exchange(m_flags, {}))
        flag.control->Destroy();
    // Catches up on a prompt that was set before this control was created.
    if (m_prompt && !m_prompt->GetParent())
        m_prompt->Create(Outer());
    for (const auto& extension : ui->core.Extensions(ExtPtContactTipsVASFlag)) {
        const auto flags = ::Com::Query<IGFElementExt>(extension->object);
        if (!flags || extension->withdrawn)
            continue;
        // Each extension is asked for both flags. One that fails or gives no properties simply has
        // no such flag for this contact.
        for (const GUID& element : {kVipFlagElement, kDunkoFlagElement}) {
            // The same data goes back to the extension when the flag is clicked, so it knows the
            // contact and the place.
            const auto occurrence = Util::Data::CreateYKData(
                {{L"dwUin", uin}, {L"dwContainType", static_cast<DWORD>(place)}, {L"strAdtag", FlagAdTag(uin, place)}});
            ComPtr<IYKData> properties;
            if (FAILED(flags->GetProperties(element, L"default", occurrence.Get(), &properties)) || !properties)
                continue;
            const auto picture = ::Com::Make<PictureItem>();
            picture->SetPicture(Bag::GetString(properties, L"texture"));
            picture->SetToolTip(Bag::GetString(properties, L"toolTip"));
            picture->SetSize(m_flagSize);
            picture->SetCursorShape(IDC_HAND);
            // Only a picture that was really created is remembered, so each entry stands for a
            // flag that can be clicked.
            if (SUCCEEDED(picture->Create(Outer())))
                m_flags.push_back({flags, element, picture, occurrence});
        }
    }
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT Flags::KindEvent(IGFElement* source, GFMessage& message)
{
    if (message.id != GFMsg::LButtonClick)
        return S_FALSE;
    // Goes through a copy, since the extension's answer to a click may call SetContact and replace
    // the list. The copy also holds the extension and its data during the call.
    for (const Flag& flag : std::vector<Flag>(m_flags)) {
        // The first flag that the click belongs to takes it, and the search ends there.
        if (IsOwnInput(Node::Of(flag.control.Get()), source) || flag.control.Get() == source) {
            flag.extension->OnEvent(flag.element, kSlotEventClick, flag.occurrence.Get());
            return S_OK;
        }
    }
    return S_FALSE;
}

} // namespace Host
