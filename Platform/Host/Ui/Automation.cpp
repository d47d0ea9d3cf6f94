#include "Host/Ui/Automation.h"

#include "Host/Ui/Controls.h"
#include "Host/Ui/Ui.h"

#include <gdiplus.h>

namespace Host {

namespace {

// What lies under the frames in a picture of the desktop.
constexpr DWORD kDesktopColor = 0xFFA7B0BA;

void CollectTexts(Node* node, std::vector<std::wstring>& texts)
{
    if (node->Properties().hidden)
        return;
    for (auto& text : node->ShownTexts())
        texts.push_back(std::move(text));
    for (const auto& child : node->ChildNodes())
        CollectTexts(child.Get(), texts);
}

LPARAM Coordinates(POINT point)
{
    return MAKELPARAM(static_cast<short>(point.x), static_cast<short>(point.y));
}

// Straight alpha over an opaque pixel.
DWORD Over(DWORD below, DWORD above)
{
    const DWORD alpha = above >> 24;
    const auto channel = [&](int shift) {
        return ((((above >> shift) & 0xFF) * alpha + ((below >> shift) & 0xFF) * (255 - alpha)) / 255) << shift;
    };
    return 0xFF000000 | channel(16) | channel(8) | channel(0);
}

std::optional<CLSID> PngEncoder()
{
    UINT count = 0;
    UINT size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0)
        return std::nullopt;
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok)
        return std::nullopt;
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring_view(encoders[i].MimeType) == L"image/png")
            return encoders[i].Clsid;
    }
    return std::nullopt;
}

} // namespace

// Screenshot

COLORREF Screenshot::At(int x, int y) const
{
    if (x < 0 || y < 0 || x >= size.cx || y >= size.cy)
        return CLR_INVALID;
    const DWORD pixel = pixels[static_cast<size_t>(y) * size.cx + x];
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

bool Screenshot::SavePng(const std::wstring& path) const
{
    if (size.cx <= 0 || size.cy <= 0)
        return false;
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok)
        return false;
    bool saved = false;
    if (const auto encoder = PngEncoder()) {
        std::vector<DWORD> copy = pixels;
        Gdiplus::Bitmap bitmap(size.cx, size.cy, size.cx * 4, PixelFormat32bppARGB,
                               reinterpret_cast<BYTE*>(copy.data()));
        saved = bitmap.Save(path.c_str(), &*encoder, nullptr) == Gdiplus::Ok;
    }
    Gdiplus::GdiplusShutdown(token);
    return saved;
}

// Finding

void Automation::TakeOver()
{
    if (m_ui.automated && m_ui.onModal)
        return;
    m_ui.automated = true;
    m_ui.onModal = [this](IGFFrame* frame) { RunModal(frame); };
    m_ui.onFileDialog = [this] {
        if (m_fileAnswers.empty())
            return std::wstring();
        std::wstring answer = std::move(m_fileAnswers.front());
        m_fileAnswers.pop_front();
        return answer;
    };
    m_ui.onMessageBox = [this](const std::wstring& title, const std::wstring& text) {
        messageBoxes.push_back({title, text});
    };
}

Frame* Automation::FrameOfWindow(HWND window) const
{
    for (const auto& frame : m_ui.AllFrames()) {
        if (frame->Window() == window)
            return frame.Get();
    }
    return nullptr;
}

std::vector<ComPtr<IGFFrame>> Automation::Frames() const
{
    std::vector<ComPtr<IGFFrame>> frames;
    for (const auto& frame : m_ui.AllFrames()) {
        if (frame->IsShown())
            frames.push_back(Com::Query<IGFFrame>(frame->Outer()));
    }
    return frames;
}

ComPtr<IGFFrame> Automation::FindFrame(const std::wstring& name) const
{
    const auto frames = Frames();
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        if ((*frame)->GetName() == name || (*frame)->GetTitle() == name)
            return *frame;
    }
    return nullptr;
}

ComPtr<IGFElement> Automation::FindElement(const std::wstring& name) const
{
    const auto frames = Frames();
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        if ((*frame)->GetName() == name)
            return *frame;
        if (auto found = (*frame)->FindChild(name.c_str()))
            return found;
    }
    return nullptr;
}

bool Automation::IsShown(IGFElement* element)
{
    Node* node = Node::Of(element);
    if (!node || !node->IsCreated())
        return false;
    Frame* frame = node->FrameNode();
    return frame && frame->IsShown() && node->IsVisibleInTree();
}

std::vector<std::wstring> Automation::Texts(IGFElement* element)
{
    std::vector<std::wstring> texts;
    if (Node* node = Node::Of(element))
        CollectTexts(node, texts);
    return texts;
}

std::wstring Automation::ToolTip() const
{
    std::wstring text;
    for (const auto& line : m_ui.TipTexts())
        text += (text.empty() ? L"" : L"\n") + line;
    return text;
}

// The mouse

ComPtr<Frame> Automation::FrameUnderCursor() const
{
    const auto frames = Frames();
    for (auto entry = frames.rbegin(); entry != frames.rend(); ++entry) {
        Frame* frame = Node::Of(entry->Get())->AsFrame();
        if (frame->Kind() == FrameKind::Tip || IsIconic(frame->Window()))
            continue;
        RECT bounds;
        GetWindowRect(frame->Window(), &bounds);
        if (!PtInRect(&bounds, m_cursor))
            continue;
        if (frame->TakesMouseAt({m_cursor.x - bounds.left, m_cursor.y - bounds.top}))
            return frame;
    }
    return nullptr;
}

std::optional<POINT> Automation::Aim(IGFElement* element, Spot spot)
{
    TakeOver();
    const ComPtr<IGFElement> keep = element;
    Node* node = Node::Of(element);
    if (!node || !IsShown(element))
        return std::nullopt;
    const ComPtr<Node> keepNode = node;
    Frame* frame = node->FrameNode();
    if (frame->Kind() == FrameKind::Frame)
        frame->Activate();
    for (Node* ancestor = node->ParentNode(); ancestor && !ancestor->AsFrame(); ancestor = ancestor->ParentNode()) {
        if (const auto scroll = Com::Query<IGFScrollView>(ancestor->Self()))
            scroll->ScrollIntoView(element);
    }
    m_loop.Pump();
    if (!node->IsCreated())
        return std::nullopt;
    const RECT bounds = node->GetBoundsIn(GFSpace::Screen);
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top)
        return std::nullopt;
    const POINT offset = spot ? *spot : node->DefaultSpot();
    const POINT point{bounds.left + offset.x, bounds.top + offset.y};
    // A person reaches only what lies on top at that point.
    const POINT saved = m_cursor;
    m_cursor = point;
    const ComPtr<Frame> under = FrameUnderCursor();
    m_cursor = saved;
    if (under.Get() != frame)
        return std::nullopt;
    RECT window;
    GetWindowRect(frame->Window(), &window);
    Node* hit = frame->HitTest({point.x - window.left, point.y - window.top});
    if (!hit || !node->IsAncestorOf(hit))
        return std::nullopt;
    return point;
}

bool Automation::Hover(IGFElement* element, Spot spot)
{
    const auto point = Aim(element, spot);
    if (point)
        MoveTo(*point);
    return point.has_value();
}

bool Automation::Click(IGFElement* element, Spot spot)
{
    const auto point = Aim(element, spot);
    if (!point)
        return false;
    MoveTo(*point);
    PressButton();
    ReleaseButton();
    return true;
}

bool Automation::RightClick(IGFElement* element, Spot spot)
{
    const auto point = Aim(element, spot);
    if (!point)
        return false;
    MoveTo(*point);
    if (const ComPtr<Frame> frame = FrameUnderCursor()) {
        RECT window;
        GetWindowRect(frame->Window(), &window);
        const POINT client{m_cursor.x - window.left, m_cursor.y - window.top};
        Send(*frame.Get(), WM_RBUTTONDOWN, MK_RBUTTON, Coordinates(client));
        if (IsWindow(frame->Window()))
            Send(*frame.Get(), WM_RBUTTONUP, 0, Coordinates(client));
    }
    return true;
}

bool Automation::Drag(IGFElement* element, POINT from, POINT to)
{
    const auto start = Aim(element, from);
    if (!start)
        return false;
    MoveTo(*start);
    PressButton();
    constexpr int kSteps = 4;
    for (int step = 1; step <= kSteps; ++step) {
        MoveTo({start->x + (to.x - from.x) * step / kSteps, start->y + (to.y - from.y) * step / kSteps});
    }
    ReleaseButton();
    return true;
}

bool Automation::Wheel(IGFElement* element, int notches)
{
    const auto point = Aim(element, {});
    if (!point)
        return false;
    MoveTo(*point);
    if (const ComPtr<Frame> frame = FrameUnderCursor())
        Send(*frame.Get(), WM_MOUSEWHEEL, MAKEWPARAM(0, notches * WHEEL_DELTA), Coordinates(m_cursor));
    return true;
}

bool Automation::ChooseMenuItem(const std::wstring& item)
{
    TakeOver();
    Frame* menu = m_ui.OpenMenu();
    if (!menu || !menu->IsShown())
        return false;
    for (const auto& child : menu->ChildNodes()) {
        const auto shown = child->ShownTexts();
        if (child->Properties().name == item || (!shown.empty() && shown.front() == item))
            return Click(child->Outer());
    }
    return false;
}

void Automation::MoveTo(POINT screenPoint)
{
    TakeOver();
    m_cursor = screenPoint;
    SetCursorPos(screenPoint.x, screenPoint.y);
    ComPtr<Frame> frame = m_buttonDown && m_pressedWindow ? FrameOfWindow(m_pressedWindow) : nullptr;
    if (!frame)
        frame = FrameUnderCursor();
    if (m_hoveredWindow && (!frame || frame->Window() != m_hoveredWindow)) {
        if (Frame* left = FrameOfWindow(std::exchange(m_hoveredWindow, nullptr)))
            Send(*left, WM_MOUSELEAVE, 0, 0);
    }
    if (!frame || !frame->Window())
        return;
    RECT window;
    GetWindowRect(frame->Window(), &window);
    m_hoveredWindow = frame->Window();
    Send(*frame.Get(), WM_MOUSEMOVE, m_buttonDown ? MK_LBUTTON : 0,
         Coordinates({screenPoint.x - window.left, screenPoint.y - window.top}));
}

void Automation::MoveAway()
{
    MoveTo({GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1});
}

void Automation::PressButton()
{
    TakeOver();
    const ComPtr<Frame> frame = FrameUnderCursor();
    m_buttonDown = true;
    if (!frame) {
        // A press on the desktop closes an open menu, as anywhere else.
        m_ui.BeforePress(nullptr);
        m_loop.Pump();
        return;
    }
    m_pressedWindow = frame->Window();
    RECT window;
    GetWindowRect(frame->Window(), &window);
    Send(*frame.Get(), WM_LBUTTONDOWN, MK_LBUTTON, Coordinates({m_cursor.x - window.left, m_cursor.y - window.top}));
}

void Automation::ReleaseButton()
{
    TakeOver();
    ComPtr<Frame> frame = m_pressedWindow ? FrameOfWindow(m_pressedWindow) : nullptr;
    if (!frame)
        frame = FrameUnderCursor();
    m_buttonDown = false;
    m_pressedWindow = nullptr;
    if (!frame || !frame->Window())
        return;
    RECT window;
    GetWindowRect(frame->Window(), &window);
    Send(*frame.Get(), WM_LBUTTONUP, 0, Coordinates({m_cursor.x - window.left, m_cursor.y - window.top}));
}

// Keys

void Automation::PressKey(IGFFrame* frame, UINT virtualKey)
{
    TakeOver();
    Node* node = Node::Of(frame);
    if (!node || !node->AsFrame() || !node->AsFrame()->Window())
        return;
    const ComPtr<Node> keep = node;
    Frame& target = *node->AsFrame();
    Send(target, WM_KEYDOWN, virtualKey, 1);
    const UINT character = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_CHAR) & 0x7FFFFFFF;
    if (character && target.Window())
        Send(target, WM_CHAR, virtualKey >= 'A' && virtualKey <= 'Z' ? character + (L'a' - L'A') : character, 1);
    if (target.Window())
        Send(target, WM_KEYUP, virtualKey, 0xC0000001);
}

void Automation::Type(IGFFrame* frame, const std::wstring& text)
{
    TakeOver();
    Node* node = Node::Of(frame);
    if (!node || !node->AsFrame())
        return;
    const ComPtr<Node> keep = node;
    for (const wchar_t c : text) {
        if (!node->AsFrame()->Window())
            return;
        Send(*node->AsFrame(), WM_CHAR, c, 1);
    }
}

void Automation::Send(Frame& frame, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = frame.Window();
    if (!window)
        return;
    const bool injecting = m_ui.Injecting();
    m_ui.SetInjecting(true);
    SendMessageW(window, message, wParam, lParam);
    m_ui.SetInjecting(injecting);
    m_loop.Pump();
}

void Automation::SendMouse(UINT message)
{
    if (const ComPtr<Frame> frame = FrameUnderCursor()) {
        RECT window;
        GetWindowRect(frame->Window(), &window);
        Send(*frame.Get(), message, 0, Coordinates({m_cursor.x - window.left, m_cursor.y - window.top}));
    }
}

// Dialogs

void Automation::OnModal(std::function<void(IGFFrame* frame)> action)
{
    TakeOver();
    m_modalActions.push_back(std::move(action));
}

void Automation::AnswerMessageBox(int answer)
{
    OnModal([this, answer](IGFFrame* frame) {
        static const std::pair<int, const wchar_t*> names[] = {
            {IDOK, L"OK"}, {IDCANCEL, L"Cancel"}, {IDYES, L"Yes"}, {IDNO, L"No"}};
        for (const auto& [result, name] : names) {
            if (result == answer) {
                if (const auto button = frame->FindChild(name))
                    Click(button.Get());
                return;
            }
        }
    });
}

void Automation::AnswerFileDialog(const std::wstring& path)
{
    TakeOver();
    m_fileAnswers.push_back(path);
}

void Automation::RunModal(IGFFrame* frame)
{
    const ComPtr<IGFFrame> keep = frame;
    m_loop.Pump();
    if (m_modalActions.empty())
        return;
    const auto action = std::move(m_modalActions.front());
    m_modalActions.pop_front();
    action(frame);
}

// Pictures

Screenshot Automation::Capture(IGFElement* element)
{
    Node* node = Node::Of(element);
    Frame* frame = node ? node->FrameNode() : nullptr;
    if (!frame)
        return {};
    const ComPtr<Node> keep = frame;
    m_loop.Pump();
    const Bitmap32 picture = frame->Render();
    RECT area = node->WindowBounds();
    const RECT all{0, 0, picture.width, picture.height};
    if (!IntersectRect(&area, &area, &all))
        return {};
    Screenshot shot{{area.right - area.left, area.bottom - area.top}};
    shot.pixels.reserve(static_cast<size_t>(shot.size.cx) * shot.size.cy);
    for (LONG y = area.top; y < area.bottom; ++y) {
        const auto row = picture.pixels.begin() + static_cast<ptrdiff_t>(y) * picture.width;
        shot.pixels.insert(shot.pixels.end(), row + area.left, row + area.right);
    }
    return shot;
}

Screenshot Automation::CaptureDesktop()
{
    m_loop.Pump();
    RECT room{};
    std::vector<std::pair<RECT, Bitmap32>> layers;
    for (const auto& entry : Frames()) {
        Frame* frame = Node::Of(entry.Get())->AsFrame();
        // A minimised frame lies far off the desktop, where nothing shows.
        if (IsIconic(frame->Window()))
            continue;
        RECT bounds;
        GetWindowRect(frame->Window(), &bounds);
        Bitmap32 picture = frame->Render();
        if (picture.pixels.empty())
            continue;
        UnionRect(&room, &room, &bounds);
        layers.emplace_back(bounds, std::move(picture));
    }
    if (IsRectEmpty(&room))
        return {};
    Screenshot shot{{room.right - room.left, room.bottom - room.top}};
    shot.pixels.assign(static_cast<size_t>(shot.size.cx) * shot.size.cy, kDesktopColor);
    for (const auto& [bounds, picture] : layers) {
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                DWORD& target = shot.pixels[static_cast<size_t>(bounds.top - room.top + y) * shot.size.cx +
                                            (bounds.left - room.left + x)];
                target = Over(target, picture.pixels[static_cast<size_t>(y) * picture.width + x]);
            }
        }
    }
    return shot;
}

} // namespace Host
