// A frame: the root of a tree that has a top-level window of its own. It paints its tree into a back buffer and turns
// the window's mouse and key messages into the tree's input. The host holds it until it is destroyed.
// User-interface thread.
#pragma once

#include "Host/Ui/Node.h"

namespace Host {

// The desktop's work area on the screen. Wine sometimes answers an empty one; the primary monitor's stands for it then.
RECT WorkArea();

class Ui;

enum class FrameKind {
    // With the host's title bar and border.
    Frame,
    // Without title bar or border, never activated.
    Popup,
    // A layered topmost tool window.
    Window,
    Menu,
    // The host's tool tips and tip windows.
    Tip,
};

class Frame : public Node {
public:
    static constexpr LONG kTitleHeight = 32;
    static constexpr LONG kBorder = 1;

    Frame* AsFrame() override { return this; }
    const wchar_t* Tag() const override;
    FrameKind Kind() const { return m_kind; }
    HWND Window() const { return m_window; }
    bool IsShown() const { return m_window && IsWindowVisible(m_window); }

    // The frame interface.
    HRESULT Show(int command);
    HRESULT Activate();
    int DoModal(HWND owner);
    HRESULT Close(int result);
    HRESULT SetTitle(const CYKStringW& title);
    CYKStringW GetTitle() { return m_title; }
    HRESULT SetTransparent(bool transparent);

    AttributeResult SetAttribute(const std::wstring& name, const std::wstring& value) override;
    RECT ChildArea() override;
    std::vector<std::wstring> ShownTexts() override;

    // For the nodes of its tree.
    void LayoutWindow();
    void InvalidateArea(const RECT& area);
    void SetFocusNode(Node* node);
    Node* FocusNode() const { return m_focus.Get(); }
    // The node and its descendants leave the tree: no hover, capture or focus stays on them.
    void Forget(Node* node);

    // Paints the tree now and gives the back buffer, as 0xAARRGGBB rows.
    Bitmap32 Render();
    // Whether the window shows something at that point of its own.
    bool TakesMouseAt(POINT windowPoint);
    // Its position was given; until then a frame opens centred.
    bool placed = false;

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    Frame() = default;
    ~Frame() override;
    void SetKind(FrameKind kind) { m_kind = kind; }

    HRESULT OnCreate(Node* parent) override;
    void OnClosing() override;
    void OnDestroyed() override;
    void OnPropertiesChanged(const GFProperties& old) override;
    void DrawLook(PaintContext& context, const RECT& bounds, const RECT& clip) override;
    SIZE MeasureContent(LONG width, LONG height) override;

    bool HasTitleBar() const { return m_kind == FrameKind::Frame; }
    // The title bar's buttons from the right: close, and for a resizable frame maximise and minimise.
    static constexpr int kNoButton = -1;
    static constexpr int kCloseButton = 0;
    static constexpr int kMaximizeButton = 1;
    static constexpr int kMinimizeButton = 2;
    RECT TitleButton(int index) const;
    int TitleButtonAt(POINT point) const;
    void PressTitleButton(int index);
    void SetHotButton(int index);

    CYKStringW m_title;
    bool m_resizable = false;

private:
    void PaintNow();
    void OnMouseMove(POINT point);
    void OnButtonDown(POINT point);
    void OnButtonUp(POINT point);
    void OnKey(UINT message, UINT key);
    void UpdateHover(Node* hit, POINT point);
    void MoveFocus(bool backwards);
    GFMessage Mouse(UINT id, POINT point) const;
    SIZE Chrome() const;

    FrameKind m_kind = FrameKind::Frame;
    HWND m_window = nullptr;
    bool m_transparent = false;
    Node* m_owner = nullptr;
    std::vector<Node*> m_owned;
    RECT m_windowRect{};
    RECT m_noticedRect{};
    // Whether the window was minimised when it last changed place.
    bool m_iconic = false;
    HWND m_centreOver = nullptr;

    ComPtr<Node> m_hover;
    ComPtr<Node> m_capture;
    ComPtr<Node> m_downOn;
    ComPtr<Node> m_focus;
    int m_hotButton = kNoButton;
    int m_pressedButton = kNoButton;

    int m_modalResult = IDCANCEL;
    bool m_paintPosted = false;

    struct Buffer {
        Com::UniqueMemoryDc dc;
        Com::UniqueGdi<HBITMAP> bitmap;
        HGDIOBJ previous = nullptr;
        BYTE* bits = nullptr;
        int width = 0;
        int height = 0;
    };
    Buffer m_buffer;
};

// The COM face of a frame kind.
template <class Main, class... More>
class FrameOf : public ElementOf<Main, Frame, More...> {
public:
    STDMETHODIMP Show(int command) override { return Frame::Show(command); }
    STDMETHODIMP Activate() override { return Frame::Activate(); }
    STDMETHODIMP_(int) DoModal(HWND owner) override { return Frame::DoModal(owner); }
    STDMETHODIMP Close(int result) override { return Frame::Close(result); }
    STDMETHODIMP SetTitle(const CYKStringW& title) override
    try {
        return Frame::SetTitle(title);
    }
    COM_CATCH_RETURN()
    STDMETHODIMP_(CYKStringW) GetTitle() override { return Frame::GetTitle(); }

protected:
    explicit FrameOf(FrameKind kind) { this->SetKind(kind); }
};

// The face of a frame kind that can be transparent.
template <class Main, class... More>
class PopupOf : public FrameOf<Main, More...> {
public:
    STDMETHODIMP SetTransparent(bool transparent) override { return Frame::SetTransparent(transparent); }

protected:
    using FrameOf<Main, More...>::FrameOf;
};

} // namespace Host
