// The host's user interface: the element kinds that it registers with the core, the frames that it holds until they
// are destroyed, the open menu, tool tips and slides. Owned by Runtime. User-interface thread.
#pragma once

#include "Host/Base/Core.h"
#include "Host/Base/Loop.h"
#include "Host/Ui/Node.h"
#include "Sdk/Controls.h"

#include <functional>
#include <map>

namespace Host {

class Frame;

class YKHOST_API Ui : public Facility<Ui> {
public:
    // A tool tip shows when the cursor has rested this long.
    static constexpr DWORD kToolTipDelayMs = 400;

    Ui(Loop& loop, Core& core);
    ~Ui();

    // Destroys every frame, for the end of a run.
    void CloseAll();

    // A new object of the host's user interface; null for an unknown class.
    ComPtr<IUnknown> Create(REFGUID classKey);

    // The frames that are alive, from the back to the front: those that stay on top come last.
    std::vector<ComPtr<Frame>> AllFrames() const;
    // A frame that is shown or activated comes in front of the others of its layer.
    void BringToFront(Frame* frame);

    // Automation takes the user's place: the desktop's input is ignored, and modal runs and file dialogs ask it.
    bool automated = false;
    std::function<void(IGFFrame* frame)> onModal;
    std::function<std::wstring()> onFileDialog;
    std::function<void(const std::wstring& title, const std::wstring& text)> onMessageBox;

    Loop& loop;
    Core& core;

    // For the frames and elements.
    void Register(Frame* frame);
    void Unregister(Frame* frame);
    bool Injecting() const { return m_injecting; }
    void SetInjecting(bool injecting) { m_injecting = injecting; }
    // A press in a frame: an open menu elsewhere goes away.
    void BeforePress(Frame* frame);
    void SetOpenMenu(Frame* menu, HWND under);
    Frame* OpenMenu() const;
    void NodeDestroyed(Node* node);
    // The cursor rests on a node now, or on none.
    void Hover(Node* node, POINT screenPoint);
    void HideTip();
    std::vector<std::wstring> TipTexts() const;
    void AttachTip(Node* element, Frame* tip);
    void Slide(Node* node, const RECT& from, const RECT& to, int steps);
    void StopSlide(Node* node);

private:
    struct Slider;

    void SlideStep(Node* node);

    ULONG_PTR m_gdiplus = 0;
    std::map<GUID, std::function<ComPtr<IUnknown>()>, Com::GuidLess> m_kinds;
    std::vector<std::pair<Frame*, ComPtr<IGFElement>>> m_frames;
    bool m_injecting = false;

    ComPtr<IGFElement> m_openMenu;
    HWND m_menuUnder = nullptr;

    // The tool tip of a plain text, and the tip windows attached to elements.
    ComPtr<IGFElement> m_toolTip;
    ComPtr<Node> m_tipNode;
    Loop::Timer m_tipTimer;
    std::map<Node*, ComPtr<IGFElement>> m_tipWindows;
    ComPtr<IGFElement> m_shownTipWindow;

    std::map<Node*, std::shared_ptr<Slider>> m_slides;
};

} // namespace Host
