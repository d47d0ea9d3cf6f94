/*
 * Keeps the user-interface state that spans frames: their stacking order, the one open menu, the
 * current tool tip and the running slides. NodeDestroyed drops what is held for a node that goes
 * away. Destroying an element can lead back into this class, so members are mostly emptied or
 * replaced before Destroy is called, with a local reference keeping the element alive meanwhile.
 * The free functions at the end find the current Ui and the node behind an element, and hand the
 * work to them.
 */
#include "Host/Ui/Ui.h"

#include "Host/Ui/Canvas.h"
#include "Host/Ui/Controls.h"
#include "Host/Ui/FlashHosting.h"

#include <gdiplus.h>

namespace Host {

// One running slide. It holds a reference to its element, and erasing its entry from m_slides lets
// go of the timer along with it. step counts the ticks done, out of steps.
struct Ui::Slider {
    ComPtr<IGFElement> element;
    RECT from;
    RECT to;
    int steps;
    int step = 0;
    Loop::Timer timer;
};

namespace {

// Wraps the making of an element in a call without arguments, so that all kinds fit one map and
// nothing is made until its class is asked for.
template <class K>
std::function<ComPtr<IUnknown>()> Kind()
{
    return [] { return MakeElement<K>(); };
}

// Goes depth first, a node's own texts before its children's. A hidden node ends the walk for
// everything below it, even for children that are not hidden themselves.
void CollectTexts(Node* node, std::vector<std::wstring>& texts)
{
    if (node->Properties().hidden)
        return;
    for (auto& text : node->ShownTexts())
        texts.push_back(std::move(text));
    for (const auto& child : node->ChildNodes())
        CollectTexts(child.Get(), texts);
}

} // namespace

Ui::Ui(Loop& loop, Core& core) : loop(loop), core(core)
{
    Gdiplus::GdiplusStartupInput input;
    // Started before any factory is registered, so that no element is made without GDI+. The token
    // is kept for the shutdown.
    Gdiplus::GdiplusStartup(&m_gdiplus, &input, nullptr);

    m_kinds = {
        {__uuidof(IGFElement), Kind<PlainElement>()},
        {__uuidof(IGFStatic), Kind<Text>()},
        {__uuidof(IGFLinkText), Kind<LinkText>()},
        {__uuidof(IGFLinkItem), [] { return ComPtr<IUnknown>(Com::Make<LinkItem>()); }},
        {__uuidof(IGFEdit), Kind<Edit>()},
        {__uuidof(IGFImage), Kind<Image>()},
        {__uuidof(IGFPictureItem), Kind<PictureItem>()},
        {__uuidof(IGFButton), Kind<Button>()},
        {__uuidof(IGFStackPanel), Kind<Stack>()},
        {__uuidof(IGFScrollView), Kind<Scroll>()},
        {__uuidof(IGFFrame), Kind<PlainFrame>()},
        {__uuidof(IGFPopupFrame), Kind<PopupFrame>()},
        {__uuidof(IGFWindow), Kind<HiddenWindow>()},
        {__uuidof(IGFMenu), Kind<Menu>()},
        {__uuidof(IGFMenuItem), Kind<MenuItem>()},
        {__uuidof(IGFTipWindow), Kind<TipWindow>()},
        {__uuidof(IGFBrowser), Kind<Browser>()},
        {__uuidof(IGFFlagContainer), Kind<Flags>()},
        {__uuidof(IGFMessageBox), Kind<MessageBoxFrame>()},
        {__uuidof(IGFStandardWin), Kind<StandardWin>()},
        {__uuidof(IGFImageObject), MakeImageObject},
        {__uuidof(IGFFlashElement), MakeFlashElement},
        {__uuidof(IGFActiveXContainer), MakeActiveXContainer},
    };
    // The core gets the same factories that Create uses, so both ways of asking for a class make
    // the same kind of object.
    for (const auto& [key, create] : m_kinds)
        core.SetClass(key, create);
}

// The order matters: frames, slides and tip windows are let go first, because GDI+ objects must be
// gone before GdiplusShutdown.
Ui::~Ui()
{
    CloseAll();
    m_slides.clear();
    m_tipWindows.clear();
    Gdiplus::GdiplusShutdown(m_gdiplus);
}

void Ui::CloseAll()
{
    HideTip();
    while (!m_frames.empty()) {
        // The list is read afresh in each round, since Destroy may change it. This reference keeps
        // the element alive when its entry is removed during the call.
        const ComPtr<IGFElement> frame = m_frames.back().second;
        frame->Destroy();
        // A frame that refuses to go is let go of all the same.
        if (!m_frames.empty() && m_frames.back().second == frame)
            m_frames.pop_back();
    }
    m_openMenu = nullptr;
}

ComPtr<IUnknown> Ui::Create(REFGUID classKey)
{
    const auto kind = m_kinds.find(classKey);
    return kind == m_kinds.end() ? nullptr : kind->second();
}

std::vector<ComPtr<Frame>> Ui::AllFrames() const
{
    std::vector<ComPtr<Frame>> frames;
    for (const auto& [frame, element] : m_frames)
        frames.push_back(frame);
    // The partition is stable, so each layer keeps its own order. With X of another kind, the list
    // X, frame A, popup B becomes A, B, X.
    std::stable_partition(frames.begin(), frames.end(), [](const ComPtr<Frame>& frame) {
        return frame->Kind() == FrameKind::Frame || frame->Kind() == FrameKind::Popup;
    });
    return frames;
}

void Ui::BringToFront(Frame* frame)
{
    const auto entry =
        std::find_if(m_frames.begin(), m_frames.end(), [frame](const auto& e) { return e.first == frame; });
    // Moves one entry to the end and keeps the order of the rest: bringing A forward in A, B, C
    // gives B, C, A. A frame that is not registered changes nothing.
    if (entry != m_frames.end())
        std::rotate(entry, entry + 1, m_frames.end());
}

void Ui::Register(Frame* frame)
{
    // The raw pointer serves for finding the entry, and the reference beside it keeps the frame
    // alive until Unregister or CloseAll. A new frame starts in front.
    m_frames.emplace_back(frame, frame->Outer());
}

void Ui::Unregister(Frame* frame)
{
    // The entry is taken out before its reference goes, since the last one may be it.
    for (auto entry = m_frames.begin(); entry != m_frames.end(); ++entry) {
        if (entry->first == frame) {
            const ComPtr<IGFElement> element = std::move(entry->second);
            m_frames.erase(entry);
            break;
        }
    }
}

// A menu whose node is no longer created counts as closed, even while m_openMenu still refers to
// it.
Frame* Ui::OpenMenu() const
{
    Node* node = Node::Of(m_openMenu.Get());
    return node && node->IsCreated() ? node->AsFrame() : nullptr;
}

void Ui::BeforePress(Frame* frame)
{
    Frame* menu = OpenMenu();
    if (menu && menu != frame) {
        // A press inside the menu itself never gets here. The member is emptied first, so that
        // NodeDestroyed no longer sees this menu as the open one.
        const ComPtr<IGFElement> element = std::exchange(m_openMenu, nullptr);
        element->Destroy();
    }
}

void Ui::SetOpenMenu(Frame* menu, HWND under)
{
    const ComPtr<IGFElement> previous = std::exchange(m_openMenu, menu->Outer());
    // A menu is not recorded as lying over itself. Null means that no window's closing takes the
    // menu along.
    m_menuUnder = under == menu->Window() ? nullptr : under;
    // Opening the menu that is already open must not destroy it, hence the comparison of
    // identities.
    if (previous && !Com::IsSameObject(previous.Get(), menu->Outer()))
        previous->Destroy();
}

void Ui::NodeDestroyed(Node* node)
{
    StopSlide(node);
    if (m_tipNode && node->IsAncestorOf(m_tipNode.Get()))
        HideTip();
    // The entry leaves the map before the window is destroyed, because that may call this method
    // again for the window, which searches and erases in the same map.
    if (const auto tip = m_tipWindows.find(node); tip != m_tipWindows.end()) {
        const ComPtr<IGFElement> window = tip->second;
        m_tipWindows.erase(tip);
        window->Destroy();
    }
    if (m_shownTipWindow && Node::Of(m_shownTipWindow.Get()) == node)
        m_shownTipWindow = nullptr;
    // The node may itself be a tip window. Elements that had it attached lose their entry, so a
    // later hover does not try to show it.
    std::erase_if(m_tipWindows, [node](const auto& entry) { return Node::Of(entry.second.Get()) == node; });
    if (Frame* frame = node->AsFrame()) {
        if (m_openMenu && Node::Of(m_openMenu.Get()) == node) {
            m_openMenu = nullptr;
        } else if (m_openMenu && m_menuUnder && frame->Window() == m_menuUnder) {
            // The window under the menu closes, and takes the menu with it.
            m_menuUnder = nullptr;
            const ComPtr<IGFElement> menu = std::exchange(m_openMenu, nullptr);
            menu->Destroy();
        }
    }
}

void Ui::AttachTip(Node* element, Frame* tip)
{
    // The index makes an empty entry for an element without a tip, so previous is null then. The
    // new window is stored before the old one is destroyed, so NodeDestroyed finds no entry with
    // the old one and leaves the new one attached.
    const ComPtr<IGFElement> previous = m_tipWindows[element];
    m_tipWindows[element] = tip->Outer();
    if (previous && !Com::IsSameObject(previous.Get(), tip->Outer()))
        previous->Destroy();
}

void Ui::Hover(Node* node, POINT screenPoint)
{
    Node* owner = nullptr;
    // Climbs from the node up to its frame, the frame included, and stops at the nearest one that
    // has a tip. A label without a tip inside a panel that has one therefore shows the panel's.
    for (Node* candidate = node; candidate; candidate = candidate->AsFrame() ? nullptr : candidate->ParentNode()) {
        if (m_tipWindows.count(candidate) || !candidate->Properties().toolTip.empty()) {
            owner = candidate;
            break;
        }
    }
    // Moving about within the same owner must not restart the delay or make a visible tip flicker.
    if (owner && owner == m_tipNode.Get())
        return;
    HideTip();
    if (!owner)
        return;
    m_tipNode = owner;
    // The place is fixed when the hover begins, not when the delay ends: a cursor at (100, 100)
    // puts the tip at (112, 120).
    const POINT place{screenPoint.x + 12, screenPoint.y + 20};
    m_tipTimer = loop.After(kToolTipDelayMs, [this, place] {
        // The owner is read again when the timer fires, since it may have been destroyed during
        // the delay.
        const ComPtr<Node> owner = m_tipNode;
        if (!owner || !owner->IsCreated())
            return;
        // An attached tip window takes precedence over the plain tool tip text. It is used again
        // on later hovers, while a text tip is built anew each time.
        if (const auto window = m_tipWindows.find(owner.Get()); window != m_tipWindows.end()) {
            m_shownTipWindow = window->second;
            m_shownTipWindow->SetPosition(place);
            // SW_SHOWNA shows the window without activating it, so the user's focus stays where it
            // is.
            Com::Query<IGFFrame>(m_shownTipWindow)->Show(SW_SHOWNA);
            return;
        }
        const auto tip = Com::Make<TipWindow>();
        if (FAILED(tip->Create(nullptr)))
            return;
        Look look = tip->GetLook();
        look.padding = {6, 3, 6, 3};
        tip->SetLook(look);
        const auto text = Com::Make<Text>();
        text->SetText(owner->Properties().toolTip);
        text->Create(tip.Get());
        tip->SetPosition(place);
        tip->Show(SW_SHOWNA);
        m_toolTip = tip->Outer();
    });
}

// Dropping the timer comes first, so that a tip still waiting does not appear. A text tip is
// destroyed, but an attached window is only hidden, because it still belongs to its element.
void Ui::HideTip()
{
    m_tipTimer = nullptr;
    m_tipNode = nullptr;
    if (const ComPtr<IGFElement> tip = std::exchange(m_toolTip, nullptr))
        tip->Destroy();
    if (const ComPtr<IGFElement> window = std::exchange(m_shownTipWindow, nullptr)) {
        if (const auto frame = Com::Query<IGFFrame>(window))
            frame->Show(SW_HIDE);
    }
}

std::vector<std::wstring> Ui::TipTexts() const
{
    std::vector<std::wstring> texts;
    // At most one of the two is normally set, and the null one yields no node.
    for (const auto& tip : {m_toolTip, m_shownTipWindow}) {
        if (Node* node = Node::Of(tip.Get()); node && node->IsCreated())
            CollectTexts(node, texts);
    }
    return texts;
}

void Ui::Slide(Node* node, const RECT& from, const RECT& to, int steps)
{
    StopSlide(node);
    const ComPtr<IGFElement> element = node->Outer();
    // Without steps there is nothing to divide by in SlideStep, so the element goes straight to
    // its end position.
    if (steps <= 0 || !node->IsCreated()) {
        element->SetBounds(to);
        return;
    }
    element->SetBounds(from);
    auto slider = std::make_shared<Slider>(Slider{element, from, to, steps});
    slider->timer = loop.After(Util::GF::kSlideStepMs, [this, node] { SlideStep(node); });
    m_slides[node] = slider;
}

void Ui::SlideStep(Node* node)
{
    const auto found = m_slides.find(node);
    if (found == m_slides.end())
        return;
    // Keeps the slider alive for the rest of this call, after its entry is erased or replaced.
    const std::shared_ptr<Slider> slider = found->second;
    ++slider->step;
    // Multiplying before dividing makes the last step land exactly on the target: from 0 to 100 in
    // 3 steps gives 33, 66 and 100.
    const auto between = [&](LONG a, LONG b) { return a + (b - a) * slider->step / slider->steps; };
    const RECT bounds{between(slider->from.left, slider->to.left), between(slider->from.top, slider->to.top),
                      between(slider->from.right, slider->to.right), between(slider->from.bottom, slider->to.bottom)};
    // The map is settled before SetBounds runs, since that may start or stop a slide of the same
    // node, and the iterator must not be used after it.
    if (slider->step >= slider->steps)
        m_slides.erase(found);
    else
        slider->timer = loop.After(Util::GF::kSlideStepMs, [this, node] { SlideStep(node); });
    const ComPtr<IGFElement> element = slider->element;
    element->SetBounds(bounds);
}

// The element stays at the bounds it has reached; it does not jump to the end of the slide.
void Ui::StopSlide(Node* node)
{
    m_slides.erase(node);
}

} // namespace Host

namespace Util::GF {

ComPtr<IUnknown> CreateObject(REFGUID classKey)
{
    Host::Ui* ui = Host::Ui::Current();
    return ui ? ui->Create(classKey) : nullptr;
}

HRESULT DispatchFrameMsg(IGFElement* element, GFMessage& message)
{
    Host::Node* node = Host::Node::Of(element);
    if (!node || !node->IsCreated())
        return E_INVALIDARG;
    // A handler may destroy the element, so a reference is held until the message has been dealt
    // with.
    const ComPtr<Host::Node> keep = node;
    switch (message.id) {
    case GFMsg::Paint:
    case GFMsg::Activate:
    case GFMsg::Resized:
    case GFMsg::Moved:
    case GFMsg::HiddenChanged:
    case GFMsg::Displaced:
        // S_FALSE is a success code too, so a caller who wants to know the answer has to compare
        // with S_OK rather than use SUCCEEDED.
        return node->Notify(message) ? S_OK : S_FALSE;
    default:
        return node->RouteInput(message) ? S_OK : S_FALSE;
    }
}

void SlideFrame(IGFElement* element, const RECT& from, const RECT& to, int steps)
{
    Host::Ui* ui = Host::Ui::Current();
    if (Host::Node* node = Host::Node::Of(element); ui && node)
        ui->Slide(node, from, to, steps);
}

void StopSlideFrame(IGFElement* element)
{
    Host::Ui* ui = Host::Ui::Current();
    if (Host::Node* node = Host::Node::Of(element); ui && node)
        ui->StopSlide(node);
}

} // namespace Util::GF
