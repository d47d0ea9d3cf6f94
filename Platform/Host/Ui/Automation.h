#pragma once

#include "Host/Base/Loop.h"
#include "Sdk/Controls.h"

#include <deque>
#include <functional>

namespace Host {

class Frame;
class Ui;

// What a window, or a part of the desktop, shows.
struct YKHOST_API Screenshot {
    SIZE size{};
    // Rows from the top, 0xAARRGGBB.
    std::vector<DWORD> pixels;

    // CLR_INVALID outside the picture.
    COLORREF At(int x, int y) const;
    bool SavePng(const std::wstring& path) const;
};

// The user's part, for tests and the tour: it moves the real cursor, sends the windows real mouse and key messages,
// and pumps the loop after each. From its first action on, the desktop's own mouse and keys no longer reach the
// windows, and no dialog waits for a person. An action answers false when a person could not have done it.
// User-interface thread.
class YKHOST_API Automation {
public:
    Automation(Loop& loop, Ui& ui) : m_loop(loop), m_ui(ui) {}

    // What the first action does by itself.
    void TakeOver();

    // Finding

    // The frames that are shown, pop-ups, menus and tips too, from the back to the front.
    std::vector<ComPtr<IGFFrame>> Frames() const;
    // The frontmost shown frame of that name or title.
    ComPtr<IGFFrame> FindFrame(const std::wstring& name) const;
    // The element of that name, hidden or not, in the frontmost shown frame that has one.
    template <class I = IGFElement>
    ComPtr<I> Find(const std::wstring& name) const
    {
        return Com::Query<I>(FindElement(name));
    }
    // Whether it is in a shown frame, and neither it nor an ancestor is hidden.
    static bool IsShown(IGFElement* element);
    // The texts that show in the element and its descendants, in the tree's order.
    static std::vector<std::wstring> Texts(IGFElement* element);
    // The texts of the tool tip or tip window that is up.
    std::wstring ToolTip() const;

    // The mouse. A point is in the element's own coordinates; the default is its centre, or a link text's first link.
    // The element's frame comes to the front, and the element is scrolled into view.

    using Spot = std::optional<POINT>;
    bool Hover(IGFElement* element, Spot spot = {});
    bool Click(IGFElement* element, Spot spot = {});
    bool Click(const std::wstring& name) { return Click(FindElement(name).Get()); }
    bool RightClick(IGFElement* element, Spot spot = {});
    bool Drag(IGFElement* element, POINT from, POINT to);
    bool Wheel(IGFElement* element, int notches);
    // Clicks the item of that name or text in the menu that is open.
    bool ChooseMenuItem(const std::wstring& item);

    void MoveTo(POINT screenPoint);
    // To a corner of the screen.
    void MoveAway();
    void PressButton();
    void ReleaseButton();

    // Keys go to the element that has the focus in the frame.

    void PressKey(IGFFrame* frame, UINT virtualKey);
    void Type(IGFFrame* frame, const std::wstring& text);

    // Dialogs. The action that opens one returns only when it has closed, so its answer is queued beforehand.

    // Runs inside the next modal run. A frame that has no action queued, or that its action leaves open, is cancelled.
    void OnModal(std::function<void(IGFFrame* frame)> action);
    // OnModal for a message box: clicks the button that gives IDOK, IDCANCEL, IDYES or IDNO.
    void AnswerMessageBox(int answer);
    // The operating system's path for the next file dialog. Without one, or with an empty one, it is cancelled.
    void AnswerFileDialog(const std::wstring& path);

    struct Box {
        std::wstring title;
        std::wstring text;
        bool operator==(const Box&) const = default;
    };
    // Every message box that was shown, answered or not.
    std::vector<Box> messageBoxes;

    // Pictures

    // What the element's window shows within the element's bounds.
    Screenshot Capture(IGFElement* element);
    // The shown frames as they lie on a plain desktop, cut to the room that they take.
    Screenshot CaptureDesktop();

private:
    ComPtr<IGFElement> FindElement(const std::wstring& name) const;
    // Brings the element into sight and gives the point on the screen where a person would put the mouse.
    std::optional<POINT> Aim(IGFElement* element, Spot spot);
    Frame* FrameOfWindow(HWND window) const;
    ComPtr<Frame> FrameUnderCursor() const;
    void Send(Frame& frame, UINT message, WPARAM wParam, LPARAM lParam);
    void SendMouse(UINT message);
    void RunModal(IGFFrame* frame);

    Loop& m_loop;
    Ui& m_ui;
    POINT m_cursor{};
    bool m_buttonDown = false;
    HWND m_hoveredWindow = nullptr;
    // The window that holds the mouse while the button is down.
    HWND m_pressedWindow = nullptr;
    std::deque<std::function<void(IGFFrame*)>> m_modalActions;
    std::deque<std::wstring> m_fileAnswers;
};

} // namespace Host
