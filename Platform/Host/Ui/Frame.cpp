/*
 * Runs a top-level window as the root of a tree of nodes: window messages become GFMessages routed
 * to the node under the mouse or with the focus, and the tree is painted into a 32-bit buffer that
 * is then copied to the window or handed over as a layered picture. Layout and the system both
 * move the window, and m_windowRect tells the two apart. A handler may destroy the frame in the
 * middle of a call, so the input methods hold references to themselves and look at m_created or
 * IsCreated before they go on.
 */
#include "Host/Ui/Frame.h"

#include "Host/Ui/Ui.h"

#include <windowsx.h>

// The linker's symbol for the start of this module. Its address serves as the module handle, also
// when the code sits in a DLL, where GetModuleHandle(nullptr) would name the program instead.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace Host {

// Falls back step by step, from the system's work area to the primary monitor's and then to the
// whole screen, whenever a call fails or gives an empty rectangle.
RECT WorkArea()
{
    RECT work{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) && !IsRectEmpty(&work))
        return work;
    MONITORINFO monitor{.cbSize = sizeof(MONITORINFO)};
    if (GetMonitorInfoW(MonitorFromPoint({}, MONITOR_DEFAULTTOPRIMARY), &monitor) && !IsRectEmpty(&monitor.rcWork))
        return monitor.rcWork;
    return {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

namespace {

constexpr wchar_t kWindowClass[] = L"VezzoHostFrame";

LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE brings the Frame that OnCreate passed as the last argument of CreateWindowExW;
    // it is stored with the window for the messages that follow.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* frame = reinterpret_cast<Frame*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages go to the default handling until OnCreate has stored the window handle, and again
    // once the handle has been cleared, so HandleMessage does not run on a half-made or closing
    // frame.
    if (!frame || frame->Window() != window)
        return DefWindowProcW(window, message, wParam, lParam);
    return frame->HandleMessage(message, wParam, lParam);
}

void RegisterWindowClass()
{
    // The static runs the registration once for all frames. If it fails, CreateWindowExW fails as
    // well and OnCreate reports it.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{sizeof(windowClass)};
        windowClass.lpfnWndProc = FrameProc;
        windowClass.hInstance = reinterpret_cast<HINSTANCE>(&__ImageBase);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

// WM_MOUSELEAVE lies outside both ranges, so it is tested by itself.
bool IsInput(UINT message)
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           message == WM_MOUSELEAVE;
}

POINT ScreenOf(HWND window, POINT point)
{
    ClientToScreen(window, &point);
    return point;
}

} // namespace

Frame::~Frame() = default;

const wchar_t* Frame::Tag() const
{
    switch (m_kind) {
    case FrameKind::Popup:
        return L"Popup";
    case FrameKind::Window:
        return L"Window";
    case FrameKind::Menu:
        return L"Menu";
    case FrameKind::Tip:
        return L"Tip";
    default:
        return L"Frame";
    }
}

// Makes the window for the frame's kind, then enters the frame with its owner and the Ui. The
// window starts with no size and without WS_VISIBLE; it appears through Show or a change of the
// hidden property.
HRESULT Frame::OnCreate(Node* parent)
{
    Ui* ui = Ui::Current();
    if (!ui)
        return E_FAIL;
    RegisterWindowClass();

    DWORD style = WS_POPUP | WS_CLIPCHILDREN;
    DWORD extended = 0;
    switch (m_kind) {
    case FrameKind::Frame:
        style |= WS_SYSMENU | (m_resizable ? WS_MINIMIZEBOX | WS_MAXIMIZEBOX : 0);
        break;
    case FrameKind::Popup:
        extended = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | (m_transparent ? WS_EX_LAYERED : 0);
        break;
    case FrameKind::Window:
        extended = WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
        break;
    case FrameKind::Menu:
    case FrameKind::Tip:
        extended = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | (m_transparent ? WS_EX_LAYERED : 0);
        break;
    }
    // The owner is the window of the frame that holds the parent. The system keeps an owned window
    // above its owner and destroys it along with the owner, which WM_DESTROY below deals with.
    HWND ownerWindow = nullptr;
    if (parent) {
        if (Frame* owner = parent->FrameNode())
            ownerWindow = owner->Window();
    }
    m_window = CreateWindowExW(extended, kWindowClass, m_title.c_str(), style, 0, 0, 0, 0, ownerWindow, nullptr,
                               reinterpret_cast<HINSTANCE>(&__ImageBase), this);
    if (!m_window)
        return E_FAIL;
    // A layered window shows nothing until it has attributes or a picture. An opaque one gets a
    // constant alpha of 255 and then paints like an ordinary window. A transparent one must not
    // get this, since UpdateLayeredWindow fails after SetLayeredWindowAttributes.
    if ((extended & WS_EX_LAYERED) && !m_transparent)
        SetLayeredWindowAttributes(m_window, 0, 255, LWA_ALPHA);

    m_props.hidden = true;
    m_created = true;
    m_parent = parent;
    if (parent) {
        if (Frame* owner = parent->FrameNode()) {
            m_owner = owner;
            owner->m_owned.push_back(this);
        }
    }
    ui->Register(this);
    m_windowRect = m_noticedRect = {};
    m_iconic = false;
    Relayout();
    return S_OK;
}

void Frame::OnClosing()
{
    // Walks a copy, because each owned frame takes itself out of m_owned in its OnDestroyed.
    for (Node* owned : std::vector<Node*>(m_owned)) {
        const ComPtr<IGFElement> element = owned->Outer();
        element->Destroy();
    }
}

void Frame::OnDestroyed()
{
    if (m_owner) {
        std::erase(static_cast<Frame*>(m_owner)->m_owned, static_cast<Node*>(this));
        m_owner = nullptr;
    }
    m_hover = m_capture = m_downOn = m_focus = nullptr;
    // The handle is cleared before DestroyWindow, so the WM_DESTROY sent from inside that call
    // goes to the default handling and does not start a second Destroy.
    if (HWND window = std::exchange(m_window, nullptr)) {
        if (GetCapture() == window)
            ReleaseCapture();
        DestroyWindow(window);
    }
    m_buffer = {};
    if (Ui* ui = Ui::Current())
        ui->Unregister(this);
}

void Frame::OnPropertiesChanged(const GFProperties& old)
{
    // A position given from outside ends the automatic centring in LayoutWindow.
    if (old.position.x != m_props.position.x || old.position.y != m_props.position.y)
        placed = true;
    if (m_window && old.hidden != m_props.hidden) {
        if (Ui* ui = Ui::Current(); ui && !m_props.hidden)
            ui->BringToFront(this);
        // Kinds other than Frame are shown without activation, so a popup or tip does not take the
        // focus from the window in use.
        const bool quiet = m_kind != FrameKind::Frame;
        ShowWindow(m_window, m_props.hidden ? SW_HIDE : quiet ? SW_SHOWNA : SW_SHOW);
        if (!m_props.hidden)
            PaintNow();
    }
    Node::OnPropertiesChanged(old);
}

// Shows or hides the window by a ShowWindow command and brings the hidden property into line with
// the result, with a HiddenChanged message only when it really changed.
HRESULT Frame::Show(int command)
{
    if (!m_window)
        return E_FAIL;
    if (m_kind != FrameKind::Frame && (command == SW_SHOW || command == SW_SHOWNORMAL || command == SW_RESTORE))
        command = SW_SHOWNA;
    ShowWindow(m_window, command);
    // Repeated at each show, to put the window above other topmost windows that were raised since.
    if (m_kind == FrameKind::Window || m_kind == FrameKind::Menu || m_kind == FrameKind::Tip)
        SetWindowPos(m_window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The window is asked, not the command: a minimised window still counts as visible, so
    // SW_MINIMIZE does not set hidden.
    const bool hidden = !IsWindowVisible(m_window);
    if (Ui* ui = Ui::Current(); ui && !hidden && command != SW_MINIMIZE && command != SW_SHOWMINNOACTIVE)
        ui->BringToFront(this);
    if (hidden != m_props.hidden) {
        m_props.hidden = hidden;
        GFMessage message{.id = GFMsg::HiddenChanged, .state = hidden};
        Notify(message);
    }
    if (!hidden)
        PaintNow();
    return S_OK;
}

HRESULT Frame::Activate()
{
    if (!m_window)
        return E_FAIL;
    if (Ui* ui = Ui::Current())
        ui->BringToFront(this);
    SetWindowPos(m_window, HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | (m_kind == FrameKind::Frame ? 0 : SWP_NOACTIVATE));
    if (m_kind == FrameKind::Frame)
        SetForegroundWindow(m_window);
    return S_OK;
}

// Shows the frame and returns when it is closed, with the result given to Close. A failed creation
// or a quit message gives IDCANCEL.
int Frame::DoModal(HWND owner)
{
    if (!m_created && FAILED(Create(nullptr)))
        return IDCANCEL;
    // Close destroys the frame while this method is still running; these references keep the
    // object alive until m_modalResult has been read.
    const ComPtr<IGFElement> keep = Outer();
    const ComPtr<Node> self = this;
    m_modalResult = IDCANCEL;
    // Only an owner that was enabled is disabled here and enabled again at the end. One that an
    // outer dialog had already disabled stays as it was.
    const bool disableOwner = owner && IsWindowEnabled(owner);
    if (disableOwner)
        EnableWindow(owner, FALSE);
    if (owner && !m_owner)
        SetWindowLongPtrW(m_window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
    // LayoutWindow centres over this window as long as the frame has not been placed.
    m_centreOver = owner;
    LayoutWindow();
    Show(SW_SHOW);
    Activate();

    Ui* ui = Ui::Current();
    // A set onModal takes the place of the message loop; if it returns with the frame still there,
    // the frame is closed as cancelled.
    if (ui && ui->onModal) {
        ui->onModal(Com::Query<IGFFrame>(keep).Get());
        if (m_created)
            Close(IDCANCEL);
    } else {
        MSG message;
        while (m_created) {
            const BOOL got = GetMessageW(&message, nullptr, 0, 0);
            if (got <= 0) {
                // GetMessageW returns 0 for WM_QUIT and has then removed it from the queue, so it
                // is posted again for the loop outside. An error, -1, only closes the frame.
                if (got == 0)
                    PostQuitMessage(static_cast<int>(message.wParam));
                if (m_created)
                    Close(IDCANCEL);
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    if (disableOwner)
        EnableWindow(owner, TRUE);
    m_centreOver = nullptr;
    return m_modalResult;
}

HRESULT Frame::Close(int result)
{
    // Stored before the destroy, since DoModal returns it once the frame is gone.
    m_modalResult = result;
    const ComPtr<IGFElement> outer = Outer();
    return outer->Destroy();
}

HRESULT Frame::SetTitle(const CYKStringW& title)
{
    m_title = title;
    if (m_window)
        SetWindowTextW(m_window, title.c_str());
    Invalidate();
    return S_OK;
}

HRESULT Frame::SetTransparent(bool transparent)
{
    // OnCreate picks the window's layered style from this flag, so it is refused once the frame
    // exists.
    if (m_created)
        return E_FAIL;
    m_transparent = transparent;
    return S_OK;
}

AttributeResult Frame::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    // Only noted here; the value itself goes on to Node at the end.
    if (name == L"pos")
        placed = true;
    if (name == L"title" && m_kind == FrameKind::Frame) {
        m_title = value;
        return AttributeResult::Done;
    }
    if (name == L"resizable" && m_kind == FrameKind::Frame) {
        const auto flag = Values::Flag(value);
        if (!flag)
            return AttributeResult::BadValue;
        m_resizable = *flag;
        return AttributeResult::Done;
    }
    if (name == L"transparent" && m_kind == FrameKind::Popup) {
        const auto flag = Values::Flag(value);
        if (!flag)
            return AttributeResult::BadValue;
        m_transparent = *flag;
        return AttributeResult::Done;
    }
    return Node::SetAttribute(name, value);
}

// The title height already includes the top border, so only the bottom one is added to it. With a
// border of 1 and a title height of 30, content of 400 by 300 needs 402 by 331.
SIZE Frame::Chrome() const
{
    return HasTitleBar() ? SIZE{2 * kBorder, kTitleHeight + kBorder} : SIZE{};
}

RECT Frame::ChildArea()
{
    RECT area = Node::ChildArea();
    if (HasTitleBar()) {
        area.left += kBorder;
        area.top += kTitleHeight;
        // Keeps the area from turning inside out when the window is smaller than its border and
        // title.
        area.right = std::max(area.left, area.right - kBorder);
        area.bottom = std::max(area.top, area.bottom - kBorder);
    }
    return area;
}

SIZE Frame::MeasureContent(LONG width, LONG height)
{
    // The chrome is taken off the given sides before measuring and added to the result. kGFAuto is
    // a marker and not a length, so it is passed on unchanged.
    const SIZE chrome = Chrome();
    const SIZE content = Node::MeasureContent(width == kGFAuto ? kGFAuto : width - chrome.cx,
                                              height == kGFAuto ? kGFAuto : height - chrome.cy);
    return {content.cx + chrome.cx, content.cy + chrome.cy};
}

std::vector<std::wstring> Frame::ShownTexts()
{
    return HasTitleBar() && !m_title.empty() ? std::vector<std::wstring>{m_title} : std::vector<std::wstring>{};
}

// Works out size and position, moves the window if they differ from the last known rectangle, and
// arranges the children. Automatic sides take the desired size; given ones are kept.
void Frame::LayoutWindow()
{
    SIZE size = m_props.size;
    if (size.cx == kGFAuto || size.cy == kGFAuto) {
        const SIZE desired = DesiredSize(size.cx, size.cy);
        size.cx = size.cx == kGFAuto ? desired.cx : size.cx;
        size.cy = size.cy == kGFAuto ? desired.cy : size.cy;
    }
    POINT position = m_props.position;
    // Until it is placed, a Frame is centred over the modal owner, else its owner frame, else the
    // work area. A width of 400 over a window from 100 to 1100 gives a left edge of 100 + (1000 -
    // 400) / 2 = 400.
    if (m_kind == FrameKind::Frame && !placed) {
        RECT over{};
        HWND centreOver = m_centreOver ? m_centreOver : m_owner ? static_cast<Frame*>(m_owner)->Window() : nullptr;
        if (!centreOver || !GetWindowRect(centreOver, &over))
            over = WorkArea();
        position = {over.left + (over.right - over.left - size.cx) / 2,
                    over.top + (over.bottom - over.top - size.cy) / 2};
    }
    m_bounds = {position.x, position.y, position.x + size.cx, position.y + size.cy};
    if (m_window && !EqualRect(&m_bounds, &m_windowRect)) {
        // Set before SetWindowPos, because WM_WINDOWPOSCHANGED arrives inside that call. With the
        // old rectangle still here, it would take the move for one by the system and mark the
        // frame as placed.
        m_windowRect = m_bounds;
        SetWindowPos(m_window, nullptr, position.x, position.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ArrangeChildren();
}

void Frame::InvalidateArea(const RECT& area)
{
    if (!m_window)
        return;
    if (!(GetWindowLongW(m_window, GWL_EXSTYLE) & WS_EX_LAYERED) || !m_transparent) {
        InvalidateRect(m_window, &area, FALSE);
        return;
    }
    // A layered window has no paint messages: it is drawn again once the loop comes round.
    if (m_paintPosted)
        return;
    // One posted paint serves all the changes made before it runs, since PaintNow draws the whole
    // frame.
    m_paintPosted = true;
    if (Ui* ui = Ui::Current()) {
        // The captured references keep the frame alive until the loop gets here. It may have been
        // destroyed or hidden by then, so both are tested again.
        ui->loop.Post([self = ComPtr<Node>(this), outer = ComPtr<IGFElement>(Outer())] {
            auto* frame = static_cast<Frame*>(self.Get());
            frame->m_paintPosted = false;
            if (frame->m_window && frame->IsShown())
                frame->PaintNow();
        });
    }
}

void Frame::SetFocusNode(Node* node)
{
    if (m_focus.Get() == node)
        return;
    const ComPtr<Node> old = std::exchange(m_focus, node);
    if (old)
        old->Invalidate();
    if (node)
        node->Invalidate();
}

// Lets go of what the frame holds inside the node's subtree. Capture, press and focus become
// empty, while the hover passes to the node's parent.
void Frame::Forget(Node* node)
{
    for (ComPtr<Node>* held :
         {std::addressof(m_hover), std::addressof(m_capture), std::addressof(m_downOn), std::addressof(m_focus)}) {
        if (*held && node->IsAncestorOf(held->Get())) {
            if (held == &m_hover) {
                for (Node* n = m_hover.Get(); n; n = n->AsFrame() ? nullptr : n->ParentNode())
                    n->hovered = false;
                m_hover = node->ParentNode();
            } else {
                *held = nullptr;
            }
        }
    }
}

// Paints the tree into m_buffer and returns a copy with straight alpha. The buffer keeps its
// premultiplied colours, which UpdateLayeredWindow needs. The picture is empty when the frame has
// no size or the buffer cannot be made.
Bitmap32 Frame::Render()
{
    const int width = m_bounds.right - m_bounds.left;
    const int height = m_bounds.bottom - m_bounds.top;
    if (width <= 0 || height <= 0)
        return {};
    // The buffer is reused until the size changes. Its width and height are set last, so after a
    // failed creation the next call tries again.
    if (m_buffer.width != width || m_buffer.height != height) {
        m_buffer = {};
        BITMAPINFO info{};
        // The negative height puts the top row first in memory, so pixel (x, y) is at y * width +
        // x; TakesMouseAt counts on this.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
        void* bits = nullptr;
        m_buffer.dc.reset(CreateCompatibleDC(nullptr));
        m_buffer.bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!m_buffer.dc || !m_buffer.bitmap)
            return {};
        SelectObject(m_buffer.dc.get(), m_buffer.bitmap.get());
        m_buffer.bits = static_cast<BYTE*>(bits);
        m_buffer.width = width;
        m_buffer.height = height;
    }
    // GDI may still have drawing queued for the bitmap, and it must be finished before the memory
    // is touched directly, here and after the painting.
    GdiFlush();
    std::fill_n(m_buffer.bits, static_cast<size_t>(width) * height * 4, BYTE{0});
    PaintContext context{m_buffer.dc.get(), m_buffer.bits, width, height};
    PaintTree(context, {0, 0, width, height});
    GdiFlush();

    Bitmap32 picture{width, height, std::vector<DWORD>(static_cast<size_t>(width) * height)};
    auto* pixels = reinterpret_cast<DWORD*>(m_buffer.bits);
    for (size_t i = 0; i < picture.pixels.size(); ++i) {
        if (!m_transparent)
            pixels[i] |= 0xFF000000;
        DWORD pixel = pixels[i];
        const DWORD alpha = pixel >> 24;
        if (alpha != 0 && alpha != 255) {
            // Divides the alpha out of a premultiplied channel: 64 at alpha 128 becomes 64 * 255 /
            // 128 = 127. The limit of 255 catches a channel larger than its alpha, which would
            // spill into its neighbour.
            const auto unmultiply = [alpha](DWORD channel) { return std::min<DWORD>(255, channel * 255 / alpha); };
            pixel = (alpha << 24) | (unmultiply((pixel >> 16) & 0xFF) << 16) | (unmultiply((pixel >> 8) & 0xFF) << 8) |
                    unmultiply(pixel & 0xFF);
        }
        picture.pixels[i] = pixel;
    }
    return picture;
}

// Renders and shows the frame at once, without waiting for WM_PAINT. The layered call also sets
// the window's place and size from m_bounds.
void Frame::PaintNow()
{
    if (!m_window || !IsWindowVisible(m_window))
        return;
    if (Render().pixels.empty())
        return;
    if (m_transparent && (GetWindowLongW(m_window, GWL_EXSTYLE) & WS_EX_LAYERED)) {
        POINT origin{m_bounds.left, m_bounds.top};
        POINT source{};
        SIZE size{m_buffer.width, m_buffer.height};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        UpdateLayeredWindow(m_window, nullptr, &origin, &size, m_buffer.dc.get(), &source, 0, &blend, ULW_ALPHA);
        return;
    }
    if (HDC dc = GetDC(m_window)) {
        BitBlt(dc, 0, 0, m_buffer.width, m_buffer.height, m_buffer.dc.get(), 0, 0, SRCCOPY);
        ReleaseDC(m_window, dc);
    }
    // The whole window has just been drawn, so a pending WM_PAINT would only repeat the work.
    ValidateRect(m_window, nullptr);
}

// A transparent frame takes the mouse only where its last picture is not fully transparent, and
// nowhere before its first paint. The alpha is the fourth byte of a pixel: in a buffer 100 wide,
// point (5, 2) reads byte (200 + 5) * 4 + 3 = 823.
bool Frame::TakesMouseAt(POINT point)
{
    if (!m_transparent)
        return true;
    if (!m_buffer.bits || point.x < 0 || point.y < 0 || point.x >= m_buffer.width || point.y >= m_buffer.height)
        return false;
    return m_buffer.bits[(static_cast<size_t>(point.y) * m_buffer.width + point.x) * 4 + 3] != 0;
}

// Buttons are counted from the right edge and are as wide as the title is high. In a frame 400
// wide with a border of 1 and a title height of 30, button 1 runs from 339 to 369.
RECT Frame::TitleButton(int index) const
{
    const LONG right = m_bounds.right - m_bounds.left - kBorder - index * kTitleHeight;
    return {right - kTitleHeight, kBorder, right, kTitleHeight};
}

int Frame::TitleButtonAt(POINT point) const
{
    if (!HasTitleBar())
        return kNoButton;
    // The count must agree with the one in DrawLook, or a button would be drawn that cannot be
    // pressed, or the reverse.
    for (int index = 0; index < (m_resizable ? 3 : 1); ++index) {
        const RECT button = TitleButton(index);
        if (PtInRect(&button, point))
            return index;
    }
    return kNoButton;
}

void Frame::PressTitleButton(int index)
{
    if (index == kCloseButton)
        Close(IDCANCEL);
    else if (index == kMaximizeButton)
        ShowWindow(m_window, IsZoomed(m_window) ? SW_RESTORE : SW_MAXIMIZE);
    else if (index == kMinimizeButton)
        ShowWindow(m_window, SW_MINIMIZE);
}

void Frame::SetHotButton(int index)
{
    if (index == m_hotButton)
        return;
    // Both the button that loses the highlight and the one that gains it need drawing again.
    for (const int button : {m_hotButton, index}) {
        if (button != kNoButton)
            InvalidateArea(TitleButton(button));
    }
    m_hotButton = index;
}

void Frame::DrawLook(PaintContext& context, const RECT& bounds, const RECT& clip)
{
    // An opaque frame without a background of its own gets the window colour; a transparent one
    // must stay at alpha 0 where nothing is drawn.
    if (!m_transparent && !m_look.background)
        context.Fill(bounds, clip, Colors::Window);
    Node::DrawLook(context, bounds, clip);
    if (!HasTitleBar())
        return;
    context.Frame(bounds, clip, Colors::Lines, kBorder);
    RECT titleBar{bounds.left + kBorder, bounds.top + kBorder, bounds.right - kBorder, bounds.top + kTitleHeight};
    context.Fill({titleBar.left, titleBar.bottom - 1, titleBar.right, titleBar.bottom}, clip, Colors::Lines);
    const int buttons = m_resizable ? 3 : 1;
    RECT titleText = titleBar;
    titleText.left += 10;
    titleText.right -= buttons * kTitleHeight;
    TextLook look{.bold = true};
    context.Text(titleText, clip, m_title, FontFor(look, m_title), Colors::Text,
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    // In the order in which TitleButton counts, from the right, so a frame that cannot be resized
    // shows only the first.
    static const wchar_t* const glyphs[] = {L"\u00D7", L"\u25A1", L"\u2013"};
    TextLook glyph{.color = Colors::QuietText, .fontSize = 16};
    for (int index = 0; index < buttons; ++index) {
        const RECT button = TitleButton(index);
        if (m_hotButton == index)
            context.Fill(button, clip, Colors::LightAccent);
        context.Text(button, clip, glyphs[index], FontFor(glyph, L"x"), Colors::QuietText,
                     DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

GFMessage Frame::Mouse(UINT id, POINT point) const
{
    return {.id = id, .point = point, .screenPoint = ScreenOf(m_window, point)};
}

// Moves the hover to another node. Nodes that contain both the old and the new one hear nothing.
// Going from C inside B inside A to D inside A sends leave to C and B, then enter to D.
void Frame::UpdateHover(Node* hit, POINT point)
{
    const ComPtr<Node> old = m_hover;
    if (old.Get() == hit)
        return;
    std::vector<ComPtr<Node>> leaving;
    for (Node* node = old.Get(); node; node = node->AsFrame() ? nullptr : node->ParentNode()) {
        if (!hit || !node->IsAncestorOf(hit))
            leaving.push_back(node);
    }
    std::vector<ComPtr<Node>> entering;
    for (Node* node = hit; node; node = node->AsFrame() ? nullptr : node->ParentNode()) {
        if (!old || !node->IsAncestorOf(old.Get()))
            entering.insert(entering.begin(), node);
    }
    // Both lists are complete and m_hover is set before the first message goes out, because a
    // handler may change the tree. The lists hold references, and a node destroyed meanwhile gets
    // no message.
    m_hover = hit;
    for (const auto& node : leaving) {
        node->hovered = false;
        if (node->GetLook().hoverBackground || node->GetLook().hoverBorder || node->IsCreated())
            node->Invalidate();
        GFMessage message = Mouse(GFMsg::MouseLeave, point);
        if (node->IsCreated())
            node->RouteInput(message);
    }
    for (const auto& node : entering) {
        if (!node->IsCreated())
            continue;
        node->hovered = true;
        node->Invalidate();
        GFMessage message = Mouse(GFMsg::MouseEnter, point);
        node->RouteInput(message);
    }
}

void Frame::OnMouseMove(POINT point)
{
    const ComPtr<Node> self = this;
    const ComPtr<IGFElement> outer = Outer();
    SetHotButton(TitleButtonAt(point));
    ComPtr<Node> hit = HitTest(point);
    UpdateHover(hit.Get(), point);
    if (!m_created)
        return;
    // During a press the moves go to the pressed node even when the mouse is elsewhere; hover and
    // tip still follow the node really under it.
    ComPtr<Node> target = m_capture ? m_capture : hit;
    if (Ui* ui = Ui::Current())
        ui->Hover(hit.Get(), ScreenOf(m_window, point));
    if (!target)
        return;
    GFMessage move = Mouse(GFMsg::MouseMove, point);
    target->RouteInput(move);
    if (!target->IsCreated())
        return;
    // The target's route may set the cursor itself. If it is not swallowed, the nearest node
    // upwards with a cursor property decides, and without one the arrow is used.
    GFMessage cursor = Mouse(GFMsg::SetCursor, point);
    if (target->RouteInput(cursor))
        return;
    LPCWSTR shape = IDC_ARROW;
    for (Node* node = target.Get(); node; node = node->AsFrame() ? nullptr : node->ParentNode()) {
        if (node->Properties().cursor) {
            shape = node->Properties().cursor;
            break;
        }
    }
    SetCursor(LoadCursorW(nullptr, shape));
}

void Frame::OnButtonDown(POINT point)
{
    const ComPtr<Node> self = this;
    const ComPtr<IGFElement> outer = Outer();
    if (Ui* ui = Ui::Current()) {
        ui->BeforePress(this);
        ui->HideTip();
    }
    // A press on a title button is only remembered. OnButtonUp acts on it if the release is over
    // the same button.
    m_pressedButton = TitleButtonAt(point);
    if (m_pressedButton != kNoButton)
        return;
    const ComPtr<Node> hit = HitTest(point);
    if (!hit || !m_created)
        return;
    // The focus goes to the nearest focusable and enabled node from the hit upwards; if there is
    // none, it stays where it was.
    for (Node* node = hit.Get(); node; node = node->AsFrame() ? nullptr : node->ParentNode()) {
        if (node->Properties().focusable && node->Properties().enabled) {
            SetFocusNode(node);
            break;
        }
    }
    m_capture = m_downOn = hit;
    // With the capture the window also gets the release when it happens outside its area.
    SetCapture(m_window);
    GFMessage message = Mouse(GFMsg::LButtonDown, point);
    hit->RouteInput(message);
}

void Frame::OnButtonUp(POINT point)
{
    const ComPtr<Node> self = this;
    const ComPtr<IGFElement> outer = Outer();
    if (const int pressed = std::exchange(m_pressedButton, kNoButton); pressed != kNoButton) {
        if (TitleButtonAt(point) == pressed)
            PressTitleButton(pressed);
        return;
    }
    // Both are emptied before any handler runs, so one that opens a modal loop does not find the
    // old press still going on.
    const ComPtr<Node> down = std::exchange(m_downOn, nullptr);
    ComPtr<Node> target = std::exchange(m_capture, nullptr);
    if (GetCapture() == m_window)
        ReleaseCapture();
    if (!target)
        target = HitTest(point);
    if (!target || !target->IsCreated())
        return;
    GFMessage up = Mouse(GFMsg::LButtonUp, point);
    const bool swallowed = target->RouteInput(up);
    // A click needs a release that nobody swallowed, a node that still exists and the mouse still
    // over that same node. Pressing one node and releasing over another gives no click.
    if (swallowed || !down || !down->IsCreated() || !m_created)
        return;
    if (HitTest(point) != down.Get())
        return;
    GFMessage click = Mouse(GFMsg::LButtonClick, point);
    down->RouteInput(click);
}

void Frame::OnKey(UINT message, UINT key)
{
    const ComPtr<Node> self = this;
    const ComPtr<IGFElement> outer = Outer();
    // Without a living focus node the frame itself gets the key. Tab moves the focus only when no
    // handler has swallowed it.
    ComPtr<Node> target = m_focus && m_focus->IsCreated() ? m_focus : ComPtr<Node>(this);
    GFMessage routed{.id = message == WM_CHAR ? GFMsg::Char : GFMsg::KeyDown, .key = key};
    const bool swallowed = target->RouteInput(routed);
    if (!swallowed && message == WM_KEYDOWN && key == VK_TAB && m_created)
        MoveFocus(GetKeyState(VK_SHIFT) < 0);
}

// Goes through the focusable nodes in tree order, parents before children, and wraps round at the
// ends. A hidden or disabled node leaves out its whole subtree.
void Frame::MoveFocus(bool backwards)
{
    std::vector<Node*> order;
    const std::function<void(Node*)> collect = [&](Node* node) {
        if (node->Properties().hidden || !node->Properties().enabled)
            return;
        if (node->Properties().focusable)
            order.push_back(node);
        for (const auto& child : node->ChildNodes())
            collect(child.Get());
    };
    collect(this);
    if (order.empty())
        return;
    const auto current = std::find(order.begin(), order.end(), m_focus.Get());
    size_t index = current == order.end() ? (backwards ? order.size() - 1 : 0) : current - order.begin();
    // Adding the size before subtracting keeps the unsigned index from going below zero: with
    // three nodes, going back from 0 gives (0 + 2) % 3 = 2.
    if (current != order.end())
        index = backwards ? (index + order.size() - 1) % order.size() : (index + 1) % order.size();
    SetFocusNode(order[index]);
}

LRESULT Frame::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    Ui* ui = Ui::Current();
    // In automated mode mouse and key messages are dropped unless the Ui reports that it is
    // injecting, so the real mouse and keyboard have no effect.
    if (ui && ui->automated && !ui->Injecting() && IsInput(message))
        return 0;
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (message) {
    case WM_MOUSEMOVE:
        if (ui && !ui->automated) {
            // The system sends WM_MOUSELEAVE once per request, so it is asked for again at each
            // move.
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_window, 0};
            TrackMouseEvent(&track);
        }
        OnMouseMove(point);
        return 0;
    case WM_MOUSELEAVE:
        UpdateHover(nullptr, {});
        if (ui)
            ui->Hover(nullptr, {});
        SetHotButton(kNoButton);
        return 0;
    case WM_LBUTTONDOWN:
        OnButtonDown(point);
        return 0;
    case WM_LBUTTONUP:
        OnButtonUp(point);
        return 0;
    case WM_RBUTTONDOWN:
        if (ui) {
            ui->BeforePress(this);
            ui->HideTip();
        }
        return 0;
    case WM_RBUTTONUP:
        if (const ComPtr<Node> hit = HitTest(point)) {
            GFMessage up = Mouse(GFMsg::RButtonUp, point);
            hit->RouteInput(up);
        }
        return 0;
    case WM_MOUSEWHEEL: {
        // Unlike the other mouse messages, the wheel gives its point in screen coordinates. A
        // notch of 120 divided by 40 makes 3 lines, and -240 makes -6; a step below 40 makes 0.
        POINT client = point;
        ScreenToClient(m_window, &client);
        if (const ComPtr<Node> hit = HitTest(client)) {
            GFMessage wheel{.id = GFMsg::MouseWheel,
                            .point = client,
                            .screenPoint = point,
                            .lines = GET_WHEEL_DELTA_WPARAM(wParam) / (WHEEL_DELTA / 3)};
            hit->RouteInput(wheel);
        }
        return 0;
    }
    case WM_KEYDOWN:
    case WM_CHAR:
        OnKey(message, static_cast<UINT>(wParam));
        return 0;
    case WM_SETCURSOR:
        // OnMouseMove has chosen the cursor; the default handling would set the class's arrow
        // again.
        if (LOWORD(lParam) == HTCLIENT)
            return TRUE;
        break;
    case WM_NCHITTEST: {
        if (!HasTitleBar())
            break;
        POINT client = point;
        ScreenToClient(m_window, &client);
        // The title counts as a caption, so the system does the dragging. Its buttons stay client
        // area, since otherwise their presses would not arrive as WM_LBUTTONDOWN.
        if (client.y >= kBorder && client.y < kTitleHeight && TitleButtonAt(client) == kNoButton)
            return HTCAPTION;
        return HTCLIENT;
    }
    case WM_MOUSEACTIVATE:
        if (m_kind != FrameKind::Frame)
            return MA_NOACTIVATE;
        break;
    case WM_ACTIVATE: {
        GFMessage activate{.id = GFMsg::Activate, .state = LOWORD(wParam) != WA_INACTIVE};
        Notify(activate);
        return 0;
    }
    case WM_ERASEBKGND:
        // Reported as erased: the paint covers the whole window, and a background drawn before it
        // would flicker.
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint and EndPaint run even when there is no picture, because they validate the
        // window; without them WM_PAINT would come again and again.
        HDC dc = BeginPaint(m_window, &paint);
        if (!Render().pixels.empty())
            BitBlt(dc, 0, 0, m_buffer.width, m_buffer.height, m_buffer.dc.get(), 0, 0, SRCCOPY);
        EndPaint(m_window, &paint);
        return 0;
    }
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED || wParam == SIZE_RESTORED) {
            GFMessage resized{.id = GFMsg::Resized};
            Notify(resized);
        }
        return 0;
    case WM_WINDOWPOSCHANGED: {
        // The size messages come from here, since the default handling that would send them is not called.
        const bool iconic = IsIconic(m_window);
        const bool iconicChanged = iconic != m_iconic;
        m_iconic = iconic;
        if (iconic) {
            // A minimised window lies off the desktop: the frame keeps its place, and hears that it was minimised.
            if (iconicChanged) {
                GFMessage notice{.id = GFMsg::Resized};
                Notify(notice);
            }
            return 0;
        }
        RECT rect;
        GetWindowRect(m_window, &rect);
        // Compared with the rectangle of the last notices and not with m_windowRect, so a move by
        // the frame's own layout is announced too.
        const bool resized = iconicChanged || rect.right - rect.left != m_noticedRect.right - m_noticedRect.left ||
                             rect.bottom - rect.top != m_noticedRect.bottom - m_noticedRect.top;
        const bool moved = rect.left != m_noticedRect.left || rect.top != m_noticedRect.top;
        m_noticedRect = rect;
        if (!EqualRect(&rect, &m_windowRect)) {
            // Moved or sized by the system: the frame keeps its new place.
            m_windowRect = rect;
            placed = true;
            m_props.position = {rect.left, rect.top};
            // A side that sizes itself to its content stays automatic, even after the system has
            // changed the window.
            if (m_props.size.cx != kGFAuto)
                m_props.size.cx = rect.right - rect.left;
            if (m_props.size.cy != kGFAuto)
                m_props.size.cy = rect.bottom - rect.top;
            Relayout();
        }
        if (resized) {
            GFMessage notice{.id = GFMsg::Resized};
            Notify(notice);
        }
        // The handler of the Resized message may have destroyed the frame.
        if (moved && m_created) {
            GFMessage notice{.id = GFMsg::Moved};
            Notify(notice);
        }
        return 0;
    }
    case WM_CLOSE:
        Close(IDCANCEL);
        return 0;
    case WM_DESTROY:
        if (m_created && m_window) {
            // The system destroys the window with its owner's.
            m_window = nullptr;
            // With the handle already cleared, OnDestroyed skips DestroyWindow for a window that
            // is going away by itself.
            const ComPtr<IGFElement> outer = Outer();
            outer->Destroy();
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

} // namespace Host
