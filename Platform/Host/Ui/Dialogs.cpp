/*
 * Builds the host's message box and browser window out of ordinary elements, and wraps the
 * system's dialog for opening a file. A message box makes its children again whenever one of its
 * settings changes, and a click or key is turned into a result code by the names those children
 * were given. The free functions create the windows through GF::CreateObject and report failure as
 * 0 or null, letting no exception out. Callbacks on the current Ui can watch a message box as it
 * opens and can stand in for the file dialog.
 */
#include "Host/Ui/Controls.h"
#include "Host/Ui/Ui.h"

#include <commdlg.h>

namespace Host {

namespace {

struct Answer {
    const wchar_t* name;
    int result;
};

// The names must match those Build gives its buttons, since KindEvent looks a clicked button up
// here. A button without an entry would not close the box.
constexpr Answer kAnswers[] = {{L"OK", IDOK}, {L"Cancel", IDCANCEL}, {L"Yes", IDYES}, {L"No", IDNO}};

} // namespace

MessageBoxFrame::MessageBoxFrame() : FrameOf(FrameKind::Frame)
{
    m_props.name = L"MsgBox";
    m_look.padding = {16, 16, 16, 16};
}

HRESULT MessageBoxFrame::OnCreate(Node* parent)
{
    // The base comes first because Build does nothing until the frame is created.
    RETURN_IF_FAILED(Frame::OnCreate(parent));
    Build();
    return S_OK;
}

STDMETHODIMP MessageBoxFrame::SetMessage(const CYKStringW& text)
try {
    m_message = text;
    Build();
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP MessageBoxFrame::SetStyle(UINT style)
try {
    m_style = style;
    Build();
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP MessageBoxFrame::SetOptions(IYKData* options)
try {
    m_options = options;
    Build();
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP_(int) MessageBoxFrame::DoModal(HWND owner)
{
    // The callback is told before the modal loop starts, as Frame::DoModal returns only when the
    // box is done. It does not replace the box, which opens all the same.
    if (Ui* ui = Ui::Current(); ui && ui->onMessageBox)
        ui->onMessageBox(m_title, m_message);
    return Frame::DoModal(owner);
}

void MessageBoxFrame::Build()
{
    // Before creation the setters only store their values; OnCreate then builds once from all of
    // them.
    if (!IsCreated())
        return;
    // Each build starts from an empty box, so a reference kept to an earlier button or link no
    // longer points into it.
    for (const auto& child : GetChildren())
        child->Destroy();

    const auto content = Com::Make<Stack>();
    content->SetAttribute(L"gap", L"12");
    content->Create(Outer());

    // The style packs several choices into one number. MB_YESNO | MB_ICONWARNING is 0x34: the icon
    // mask leaves 0x30, the warning, and the type mask further down leaves 0x4, the Yes and No
    // buttons.
    const UINT icon = m_style & MB_ICONMASK;
    const auto text = Com::Make<Text>();
    text->SetAttribute(L"wrap", L"true");
    text->SetName(L"Message");
    // A fixed width with an automatic height: a long message wraps and makes the box taller, not
    // wider.
    text->SetSize({300, kGFAuto});
    text->SetText(m_message);
    // Errors and questions get no mark; their text goes straight into the column.
    if (icon == MB_ICONWARNING || icon == MB_ICONINFORMATION) {
        // The kind of message shows as a mark in the accent colour before the text.
        const auto row = Com::Make<Stack>();
        row->SetAttribute(L"direction", L"horizontal");
        row->SetAttribute(L"gap", L"10");
        row->Create(content.Get());
        const auto mark = Com::Make<Text>();
        mark->SetAttribute(L"bold", L"true");
        mark->SetAttribute(L"fontSize", L"20");
        mark->SetAttribute(L"color", icon == MB_ICONWARNING ? L"#D97706" : L"#0A7CCA");
        mark->SetText(icon == MB_ICONWARNING ? L"!" : L"i");
        mark->Create(row.Get());
        text->Create(row.Get());
    } else {
        text->Create(content.Get());
    }

    if (Bag::Get<bool>(m_options, L"userDefinedLink")) {
        const auto link = Com::Make<LinkText>();
        // KindEvent knows the link by this name.
        link->SetName(L"Link");
        const CYKStringW words = Bag::GetString(m_options, L"buttonText_1");
        // The text goes before the link, because LinkText clears its links when its text is set.
        // The same words serve for both, so the link covers the whole text.
        link->SetAttribute(L"text", words);
        link->SetAttribute(L"link", words);
        link->Create(content.Get());
    }

    const auto buttons = Com::Make<Stack>();
    buttons->SetName(L"Buttons");
    buttons->SetAttribute(L"direction", L"horizontal");
    buttons->SetAttribute(L"gap", L"8");
    buttons->SetAlignment(GFAlign::End, GFAlign::Start);
    buttons->Create(content.Get());
    const UINT kind = m_style & MB_TYPEMASK;
    // Kinds other than the two below keep the single OK button.
    std::vector<const wchar_t*> names{L"OK"};
    if (kind == MB_OKCANCEL)
        names = {L"OK", L"Cancel"};
    else if (kind == MB_YESNO)
        names = {L"Yes", L"No"};
    for (const wchar_t* name : names) {
        const auto button = Com::Make<Button>();
        // The name is the key into kAnswers as well as the label.
        button->SetName(name);
        button->SetText(name);
        button->SetMinSize({72, 0});
        // Compares pointers, not letters, which is enough here: the entries are separate literals
        // and front() is one of them. The first button is the one that Enter stands for.
        if (name == names.front())
            button->SetAttribute(L"look", L"primary");
        button->Create(buttons.Get());
    }
}

HRESULT MessageBoxFrame::KindEvent(IGFElement* source, GFMessage& message)
{
    // Enter gives the affirmative answer and Escape the other. In a Yes and No box they give IDYES
    // and IDNO; in a plain OK box Escape gives IDCANCEL, although no such button is shown.
    if (message.id == GFMsg::KeyDown && (message.key == VK_ESCAPE || message.key == VK_RETURN)) {
        const UINT kind = m_style & MB_TYPEMASK;
        const int yes = kind == MB_YESNO ? IDYES : IDOK;
        const int no = kind == MB_YESNO ? IDNO : IDCANCEL;
        Close(message.key == VK_RETURN ? yes : no);
        return S_OK;
    }
    if (message.id != GFMsg::LButtonClick)
        return S_FALSE;
    // The click may come from something inside a button, so the search climbs from the source to
    // the box and stops there.
    for (Node* node = Node::Of(source); node && node != this; node = node->ParentNode()) {
        const CYKStringW& name = node->Properties().name;
        if (name == L"Link") {
            // Only tells the listeners; the box is not closed here.
            RaiseEvent(GFEvent::BoxLinkClick, nullptr);
            return S_OK;
        }
        for (const Answer& answer : kAnswers) {
            // The tag is checked too, so another kind of element that happens to be named "OK"
            // does not close the box. The wstring_view makes this a comparison of text, not of
            // pointers.
            if (name == answer.name && node->Tag() == std::wstring_view(L"Button")) {
                Close(answer.result);
                return S_OK;
            }
        }
    }
    return S_FALSE;
}

HRESULT StandardWin::OnCreate(Node* parent)
{
    RETURN_IF_FAILED(Frame::OnCreate(parent));
    const auto web = Com::Make<Browser>();
    web->SetName(L"web");
    web->SetFill(true);
    return web->Create(Outer());
}

} // namespace Host

namespace Util::Misc {

int MessageBoxExW(IGFElement* owner, const CYKStringW& text, const CYKStringW& caption, UINT style)
try {
    const auto box = Com::Query<IGFMessageBox>(GF::CreateObject(__uuidof(IGFMessageBox)));
    if (!box)
        return 0;
    const ComPtr<IGFFrame> ownerFrame = owner ? owner->GetFrame() : nullptr;
    // The box is created first, so each setter below rebuilds its content at once. Without an
    // owner it is created without a parent.
    if (FAILED(box->Create(ownerFrame.Get())))
        return 0;
    box->SetTitle(caption);
    box->SetMessage(text);
    box->SetStyle(style);
    return box->DoModal(ownerFrame ? ownerFrame->GetWindowHandle() : nullptr);
} catch (...) {
    return 0;
}

} // namespace Util::Misc

namespace Util::URL {

ComPtr<IGFStandardWin> OpenUrlWithWnd(const CYKStringW& url, SIZE size, const CYKStringW& caption)
try {
    // Checked before anything is created, so a refused address leaves no window behind.
    if (!Host::IsWebAddress(url))
        return nullptr;
    const auto window = Com::Query<IGFStandardWin>(GF::CreateObject(__uuidof(IGFStandardWin)));
    if (!window)
        return nullptr;
    window->SetTitle(caption);
    // The size asked for is the page's, so the frame's edges are added: a border on the left and
    // right, the title above and one border below. For 800 by 600 the width is 800 + 2 * kBorder
    // and the height 600 + kTitleHeight + kBorder.
    window->SetSize({size.cx + 2 * Host::Frame::kBorder, size.cy + Host::Frame::kTitleHeight + Host::Frame::kBorder});
    if (FAILED(window->Create(nullptr)))
        return nullptr;
    // Present only after Create, which adds the browser in OnCreate.
    const auto web = Com::Query<IGFBrowser>(window->FindChild(L"web"));
    if (!web || FAILED(web->Navigate(url))) {
        // The window already exists here, so it is destroyed explicitly. It is shown only after
        // Navigate succeeds, so a failure is never seen on screen.
        window->Destroy();
        return nullptr;
    }
    window->Show(SW_SHOW);
    return window;
} catch (...) {
    return nullptr;
}

} // namespace Util::URL

int CYKFileDialog::DoModal()
{
    if (Host::Ui* ui = Host::Ui::Current(); ui && ui->onFileDialog) {
        // An empty path from the callback counts as cancelled, and m_path is emptied with it; the
        // system dialog below leaves m_path as it was when cancelled.
        m_path = ui->onFileDialog();
        return m_path.empty() ? IDCANCEL : IDOK;
    }
    std::wstring filter = m_filter;
    // The system wants the parts separated by null characters and the list ended by two.
    // "Text|*.txt" becomes Text, null, *.txt, null, and the terminator of c_str() supplies the
    // second null.
    std::replace(filter.begin(), filter.end(), L'|', L'\0');
    filter.push_back(L'\0');
    // All zeros, so the dialog opens with no file name filled in. A path that does not fit in
    // MAX_PATH characters makes the call fail.
    std::wstring path(MAX_PATH, L'\0');
    OPENFILENAMEW dialog{sizeof(dialog)};
    dialog.hwndOwner = m_owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    // OFN_NOCHANGEDIR keeps browsing from changing the process's current directory, on which
    // relative paths elsewhere depend.
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    // False for a failure as well as for a cancel, so callers see both as IDCANCEL.
    if (!GetOpenFileNameW(&dialog))
        return IDCANCEL;
    // Copies up to the first null; taking the string itself would bring along the unused rest of
    // the buffer.
    m_path = path.c_str();
    return IDOK;
}
