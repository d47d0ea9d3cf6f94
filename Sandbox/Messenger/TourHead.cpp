// The tour's scenes of the head picture: in the picture dialog's Vezzo tab the user marks his head on his avatar, sees
// the preview and confirms; then he makes a head of his own in the DIY editor, marks it and confirms; each time the
// head shows beside his name in the contact list.
#include "Tour.h"

#include "Player/HeadEditor.h"
#include "Sdk/Files.h"

namespace Messenger {

namespace {

constexpr wchar_t kDialog[] = L"HeadImageDialog";
constexpr wchar_t kEditor[] = L"DIYHeadEditor";
// Bounds each wait of these scenes, in milliseconds: for the avatar to appear, for the preview,
// and for the DIY editor to close.
constexpr DWORD kMovieLimitMs = 3000;

// Each tab's button is looked up under the same child name, so the caption tells them apart: it is
// compared with the plug-in's own string resource. Null when the dialog has no tab strip or no
// caption matches.
ComPtr<IGFElement> VezzoTab(IGFFrame* dialog)
{
    const ComPtr<IGFElement> strip = dialog->FindChild(L"HeadTabs");
    for (const ComPtr<IGFElement>& tab : strip ? strip->GetChildren() : std::vector<ComPtr<IGFElement>>()) {
        const auto button = Windows::Child<IGFButton>(tab.Get(), L"CardTabButton");
        if (button && button->GetText() == TextOf(YKStringBundle::LoadStringW(L"Vezzo:IDS_VezzoHead")))
            return button;
    }
    return nullptr;
}

// The element in which the cropper shows the head editor.
ComPtr<IGFElement> Cropper(IGFFrame* dialog)
{
    // Takes the last child of the picture frame. Null while the frame is missing or still empty,
    // which lets callers poll this until the editor appears.
    const ComPtr<IGFElement> frame = dialog->FindChild(L"show_pic_frame");
    const auto children = frame ? frame->GetChildren() : std::vector<ComPtr<IGFElement>>();
    return children.empty() ? nullptr : children.back();
}

} // namespace

ComPtr<IGFFrame> Tour::OpenHeadTab()
{
    // A dialog that is already open is used again. This matters after a scene that ended with a
    // note, because it leaves the dialog open for the next one.
    ComPtr<IGFFrame> dialog = m_automation.FindFrame(kDialog);
    if (!dialog) {
        const ComPtr<IGFElement> button = m_windows.ContactList()->FindChild(L"PictureButton");
        Require(button && m_automation.Click(button.Get()), L"a click on the contact list's picture button");
        dialog = m_automation.FindFrame(kDialog);
    }
    Require(dialog != nullptr, L"the picture dialog");
    const ComPtr<IGFElement> tab = VezzoTab(dialog.Get());
    Require(tab && m_automation.Click(tab.Get()), L"a click on the dialog's Vezzo tab");
    return dialog;
}

// Drags over the cropper's movie, waits for the preview, and takes the picture before the dialog is confirmed.
void Tour::MarkHead(IGFFrame* dialog, POINT from, POINT to)
{
    const ComPtr<IGFElement> cropper = Cropper(dialog);
    Require(cropper != nullptr, L"the head cropper");
    Require(m_automation.Drag(cropper.Get(), from, to), L"a drag over the avatar");
    const ComPtr<IGFElement> preview = dialog->FindChild(L"HeadPreview");
    // A preview element that does not exist fails in the same way as one that stays hidden: the
    // wait runs out.
    WaitFor([&] { return preview && Host::Automation::IsShown(preview.Get()); }, kMovieLimitMs, L"the head's preview");
    m_pendingPicture = m_automation.CaptureDesktop();
}

void Tour::CommitHead(IGFFrame* dialog)
{
    const ComPtr<IGFElement> ok = dialog->FindChild(L"HeadOK");
    Require(ok && m_automation.Click(ok.Get()), L"a click on OK");
    // The dialog is looked up again by name, since the click should have closed the frame that was
    // passed in.
    Require(!m_automation.FindFrame(kDialog), L"the dialog closed with the head stored");
    const ComPtr<IGFElement> head = m_windows.ContactList()->FindChild(L"SelfHead");
    Require(head && Host::Automation::IsShown(head.Get()), L"the head beside the own name");
}

void Tour::HeadFromAvatar()
{
    const ComPtr<IGFFrame> dialog = OpenHeadTab();
    // Without the button the scene ends with a note and still counts as reached; from here on,
    // each missing step fails it.
    if (!dialog->FindChild(L"VezzoImage_button"))
        return Note(L"the plug-in offers no head tab yet");
    Require(m_automation.Click(dialog->FindChild(L"VezzoImage_button").Get()), L"a click on the avatar's button");
    WaitFor([&] { return Cropper(dialog.Get()) != nullptr; }, kMovieLimitMs, L"the avatar in the head editor");
    // The drag spans 68 by 72: from x 36 to 104 and from y 14 to 86.
    MarkHead(dialog.Get(), {36, 14}, {104, 86});
    CommitHead(dialog.Get());
}

void Tour::HeadOfHisOwn()
{
    const ComPtr<IGFFrame> dialog = OpenHeadTab();
    if (!dialog->FindChild(L"DIY_button"))
        return Note(L"the plug-in offers no head tab yet");
    bool done = false;
    // The handler has to be set before the click that opens the editor. It drives the editor and
    // reports through done, which stays false if the frame has no editor container.
    m_automation.OnModal([&](IGFFrame* editor) {
        const ComPtr<IGFElement> container = editor->FindChild(L"DIYEditorContainer");
        if (!container)
            return;
        m_windows.host.loop.Pump();
        constexpr RECT swatch = Sandbox::Player::HeadEditor::SwatchRect(2);
        constexpr RECT doneButton = Sandbox::Player::HeadEditor::DoneRect();
        m_automation.Click(container.Get(), POINT{(swatch.left + swatch.right) / 2, (swatch.top + swatch.bottom) / 2});
        m_windows.host.loop.Pump();
        // Taken before the click on Done, which closes the editor.
        m_pendingPicture = m_automation.CaptureDesktop();
        done = m_automation.Click(
            container.Get(), POINT{(doneButton.left + doneButton.right) / 2, (doneButton.top + doneButton.bottom) / 2});
        m_windows.host.loop.AdvanceUntil([&] { return !m_automation.FindFrame(kEditor); }, kMovieLimitMs);
    });
    Require(m_automation.Click(dialog->FindChild(L"DIY_button").Get()), L"a click on the DIY button");
    // Read straight after the click returns, so the handler must have run within it.
    Require(done, L"a click on the DIY editor's Done");
    Require(Cropper(dialog.Get()) != nullptr, L"the DIY head in the head editor");
    // Moves the editor's picture out and saves it under a name of its own, because MarkHead fills
    // the same member with the scene's picture and would overwrite it.
    const std::optional<Host::Screenshot> editor = std::exchange(m_pendingPicture, std::nullopt);
    Require(editor.has_value() && editor->SavePng(m_folder + L"\\head-diy-editor.png"), L"the DIY editor's picture");
    MarkHead(dialog.Get(), {30, 10}, {110, 90});
    CommitHead(dialog.Get());
}

} // namespace Messenger
