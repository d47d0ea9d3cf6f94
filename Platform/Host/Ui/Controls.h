// The host's kinds of element, each behind its interface of Sdk/Controls.h. User-interface thread.
#pragma once

#include "Host/Ui/Frame.h"
#include "Sdk/Dialogs.h"
#include "Sdk/Slots.h"

namespace Host {

// A plain element, and the base of a plug-in's element classes.
class PlainElement final : public ElementOf<IGFElement> {};

// A line between the items of a menu.
class Separator final : public ElementOf<IGFElement> {
public:
    Separator();
    const wchar_t* Tag() const override { return L"Separator"; }
};

// Whether the source is this node, or a descendant that passes its input on to it.
bool IsOwnInput(Node* node, IGFElement* source);

// A text, a picture, or a picture with a text to its right.
class ContentBase {
public:
    enum class Scale { Stretch, Fit, None };

protected:
    // Takes no height: ContentOf drops the height it is offered, so what is shown depends on the
    // width alone.
    SIZE MeasureParts(LONG width) const;
    // The caller picks the colour, since enabled state belongs to the element and not to
    // ContentBase.
    void DrawParts(PaintContext& context, const RECT& content, const RECT& clip, DWORD color) const;
    AttributeResult SetTextAttribute(const std::wstring& name, const std::wstring& value);
    // An answer of Unknown means that the name is not one of the picture's, and lets the caller
    // try its base class next.
    AttributeResult SetPictureAttribute(const std::wstring& name, const std::wstring& value);
    HRESULT LoadPictureFile(const CYKStringW& path);
    HRESULT CopyImage(IGFImageObject* image);

    CYKStringW m_text;
    TextLook m_textLook;
    CYKStringW m_picturePath;
    Picture m_picture;
    Scale m_scale = Scale::Stretch;
    // Drawn in place of the picture, when set.
    Picture m_overridePicture;
};

// Joins an element interface to ContentBase. The same template serves texts and pictures: SetText
// becomes an override where Main declares it virtual, and is an ordinary method elsewhere. The
// override keyword would therefore stop Image from compiling, as the mark around these methods
// says. A signature that drifts from the interface's is not reported here; the class just stays
// abstract.
template <class Main>
class ContentOf : public ElementOf<Main>, public ContentBase {
public:
    // NOLINTBEGIN(modernize-use-override): these override only for the kinds that have the interface.
    // IGFStatic, for the kinds that have it.
    STDMETHODIMP SetText(const CYKStringW& text)
    try {
        m_text = text;
        // Runs after the new text is stored and before the layout, so that a kind can drop what
        // belonged to the old text before anything is measured.
        this->OnTextSet();
        this->Relayout();
        return S_OK;
    }
    // The string copy can throw, and an exception must not cross a COM method.
    COM_CATCH_RETURN()
    STDMETHODIMP_(CYKStringW) GetText() { return m_text; }

    // IGFImage, for the kinds that have it.
    STDMETHODIMP SetPicture(const CYKStringW& path)
    try {
        const HRESULT result = LoadPictureFile(path);
        // Runs after a failed load too, so the layout follows whatever picture the element now
        // has; the caller still gets the load's own result.
        this->Relayout();
        return result;
    }
    COM_CATCH_RETURN()
    STDMETHODIMP_(CYKStringW) GetPicture() { return m_picturePath; }
    STDMETHODIMP SetImage(IGFImageObject* image)
    try {
        const HRESULT result = CopyImage(image);
        // As with a file, the layout is renewed whatever the result of the copy.
        this->Relayout();
        return result;
    }
    COM_CATCH_RETURN()
    // NOLINTEND(modernize-use-override)

    std::vector<std::wstring> ShownTexts() override
    {
        // An empty text yields an empty list, not a list with one empty string.
        return m_text.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{m_text};
    }

protected:
    // Hook for SetText; LinkText uses it to clear its links.
    virtual void OnTextSet() {}
    SIZE MeasureContent(LONG width, LONG) override { return MeasureParts(width); }
    void DrawContent(PaintContext& context, const RECT& content, const RECT& clip) override
    {
        // A disabled element ignores its own text colour and shows the quiet one; the look keeps
        // its colour for when it is enabled again.
        DrawParts(context, content, clip, this->m_props.enabled ? m_textLook.color : Colors::QuietText);
    }
};

class Text final : public ContentOf<IGFStatic> {
public:
    const wchar_t* Tag() const override { return L"Text"; }
    AttributeResult SetAttribute(const std::wstring& name, const std::wstring& value) override;
    HRESULT KindEvent(IGFElement* source, GFMessage& message) override;
};

// Carries one link's range and value to LinkText::AddLink. The fields are public so that host code
// can read them without going through the interface.
class LinkItem final : public Com::Object<IGFLinkItem> {
public:
    STDMETHODIMP SetRange(int first, int last) override;
    STDMETHODIMP SetValue(const CYKStringW& value) override
    try {
        // The parameter hides the field of the same name, so this-> is needed to reach the field.
        this->value = value;
        return S_OK;
    }
    COM_CATCH_RETURN()

    int first = 0;
    // With first at 0, this puts the end before the start, so a new item has no valid range until
    // SetRange is called.
    int last = -1;
    CYKStringW value;
};

class LinkText final : public ContentOf<IGFLinkText> {
public:
    LinkText();
    const wchar_t* Tag() const override { return L"LinkText"; }
    STDMETHODIMP AddLink(IGFLinkItem* link) override;
    AttributeResult SetAttribute(const std::wstring& name, const std::wstring& value) override;
    HRESULT KindEvent(IGFElement* source, GFMessage& message) override;
    POINT DefaultSpot() override;

protected:
    // A link is a range in the text, so it means nothing once the text changes. Set the text first
    // and add links afterwards; setting even the same text again drops them.
    void OnTextSet() override { m_links.clear(); }
    SIZE MeasureContent(LONG width, LONG height) override;
    void DrawContent(PaintContext& context, const RECT& content, const RECT& clip) override;

private:
    // Holds plain values and no reference to an IGFLinkItem, so a caller's later change to its
    // item does not reach a link already stored.
    struct Link {
        int first;
        int last;
        CYKStringW value;
    };
    // No field keeps pieces: LayOut is const and returns them by value, so there is no stored
    // layout to renew when the text or the width changes.
    struct Piece {
        RECT rect;
        std::wstring text;
        int link;
    };
    // The words laid out in lines within that width, in the content's coordinates.
    std::vector<Piece> LayOut(LONG width) const;
    RECT ContentRect();

    // Valid for the present m_text only; see OnTextSet.
    std::vector<Link> m_links;
    std::wstring m_linkWords;
    std::wstring m_linkValue;
};

class Edit final : public ContentOf<IGFEdit> {
public:
    Edit();
    const wchar_t* Tag() const override { return L"Edit"; }
    AttributeResult SetAttribute(const std::wstring& name, const std::wstring& value) override;
    HRESULT KindEvent(IGFElement* source, GFMessage& message) override;

protected:
    SIZE MeasureContent(LONG width, LONG height) override;
    void DrawLook(PaintContext& context, const RECT& bounds, const RECT& clip) override;
    void DrawContent(PaintContext& context, const RECT& content, const RECT& clip) override;

private:
    std::wstring m_hint;
};

// Adds the picture attributes to the kinds whose content is a picture.
template <class Main>
class ImageOf : public ContentOf<Main> {
public:
    AttributeResult SetAttribute(const std::wstring& name, const std::wstring& value) override
    {
        // The picture's names are tried first, so they win over a name that Node also knows. The
        // text attributes are not tried here.
        const AttributeResult result = this->SetPictureAttribute(name, value);
        // Only Unknown goes on to Node. A picture attribute that was recognised but could not be
        // applied keeps its own answer and is not tried a second time.
        return result == AttributeResult::Unknown ? Node::SetAttribute(name, value) : result;
    }
};

class Image final : public ImageOf<IGFImage> {
public:
    const wchar_t* Tag() const override { return L"Image"; }
};

class PictureItem final : public ImageOf<IGFPictureItem> {
public:
    const wchar_t* Tag() const override { return L"PictureItem"; }
    STDMETHODIMP SetReportId(const CYKStringW& id) override
    try {
        // Only stored: a new id changes nothing on screen, so there is no new layout.
        m_reportId = id;
        return S_OK;
    }
    COM_CATCH_RETURN()
    AttributeResult SetAttribute(const std::wstring& name, const std::wstring& value) override;
    HRESULT KindEvent(IGFElement* source, GFMessage& message) override;

private:
    CYKStringW m_reportId;
};

class Button final : public ContentOf<IGFButton> {
public:
    enum class Appearance { Normal, Primary, Flat };

    Button();
    const wchar_t* Tag() const override { return L"Button"; }
    STDMETHODIMP SetChecked(bool checked) override;
    STDMETHODIMP_(bool) IsChecked() override { return m_checked; }
    AttributeResult SetAttribute(const std::wstring& name, const std::wstring& value) override;
    HRESULT KindEvent(IGFElement* source, GFMessage& message) override;

protected:
    SIZE MeasureContent(LONG width, LONG height) override;
    void DrawLook(PaintContext& context, const RECT& bounds, const RECT& clip) override;
    void DrawContent(PaintContext& context, const RECT& content, const RECT& clip) override;

private:
    Appearance m_appearance = Appearance::Normal;
    bool m_check = false;
    bool m_checked = false;
    Picture m_checkedPicture;
};

// Lays children out one after another; shared by stacks and menus.
struct StackRule {
    // These defaults are what Menu gets from StackRule{}: a single column without gaps or
    // wrapping.
    bool vertical = true;
    LONG gap = 0;
    bool wrap = false;

    // Measure and Arrange keep nothing between calls, so a temporary rule works. Both must be
    // called with the same settings, or the children are placed in a space that was measured for
    // another layout.
    SIZE Measure(Node& node, LONG width, LONG height) const;
    void Arrange(Node& node, const RECT& area) const;
};

class Stack final : public ElementOf<IGFStackPanel> {
public:
    const wchar_t* Tag() const override { return L"Stack"; }
    STDMETHODIMP MoveChild(IGFElement* child, UINT index) override;
    AttributeResult SetAttribute(const std::wstring& name, const std::wstring& value) override;

protected:
    SIZE MeasureContent(LONG width, LONG height) override { return m_rule.Measure(*this, width, height); }
    // Uses the same m_rule as the measuring above, so an attribute that changes the rule takes
    // effect in both.
    void ArrangeChildren() override { m_rule.Arrange(*this, ChildArea()); }

private:
    StackRule m_rule;
};

class Scroll final : public ElementOf<IGFScrollView> {
public:
    // Height of one line step: three lines come to 48 pixels.
    static constexpr LONG kLinePixels = 16;

    const wchar_t* Tag() const override { return L"Scroll"; }
    STDMETHODIMP ScrollIntoView(IGFElement* descendant) override;
    HRESULT KindEvent(IGFElement* source, GFMessage& message) override;
    // Scrolling down moves the children up, hence the minus: at an offset of 48, a child laid out
    // at y 100 appears at y 52. The layout itself keeps its coordinates.
    POINT ChildOffset() const override { return {0, -m_offset}; }
    // The children may be taller than the view, and without clipping the scrolled part would show
    // over its neighbours.
    bool ClipsChildren() const override { return true; }
    LONG Offset() const { return m_offset; }

protected:
    void ArrangeChildren() override;
    void DrawContent(PaintContext& context, const RECT& content, const RECT& clip) override;

private:
    void ScrollTo(LONG offset);

    // Distance scrolled from the top in pixels; ChildOffset turns it into the children's shift.
    LONG m_offset = 0;
    LONG m_contentHeight = 0;
};

class PlainFrame final : public FrameOf<IGFFrame> {
public:
    PlainFrame() : FrameOf(FrameKind::Frame) {}
};

class PopupFrame final : public PopupOf<IGFPopupFrame> {
public:
    PopupFrame() : PopupOf(FrameKind::Popup) {}
};

// Shares PopupOf with PopupFrame; the interface and the frame kind passed to the base are what set
// it apart.
class HiddenWindow final : public PopupOf<IGFWindow> {
public:
    HiddenWindow() : PopupOf(FrameKind::Window) {}
};

class MenuItem final : public ContentOf<IGFMenuItem> {
public:
    MenuItem();
    const wchar_t* Tag() const override { return L"MenuItem"; }
    AttributeResult SetAttribute(const std::wstring& name, const std::wstring& value) override;
    HRESULT KindEvent(IGFElement* source, GFMessage& message) override;
};

class Menu final : public FrameOf<IGFMenu> {
public:
    Menu();
    STDMETHODIMP_(ComPtr<IGFMenuItem>) AddItem(const CYKStringW& text) override;
    STDMETHODIMP Popup(POINT screenPoint) override;
    HRESULT KindEvent(IGFElement* source, GFMessage& message) override;
    // The item was clicked: both raise the command, and the menu goes.
    void Choose(MenuItem& item);

protected:
    SIZE MeasureContent(LONG width, LONG height) override;
    // The default rule puts the items one under another with no gap, in the order of the children.
    void ArrangeChildren() override { StackRule{}.Arrange(*this, ChildArea()); }
};

class TipWindow final : public FrameOf<IGFTipWindow> {
public:
    TipWindow();
    STDMETHODIMP AttachTo(IGFElement* element) override;
};

class Browser final : public ElementOf<IGFBrowser> {
public:
    const wchar_t* Tag() const override { return L"Browser"; }
    STDMETHODIMP Navigate(const CYKStringW& url) override;
    STDMETHODIMP_(bool) HasFailed() override { return m_failed; }
    // While an address is loading it is the one reported, and m_address is reported once m_loading
    // is empty. With A in m_address and B loading, the answer is B; when m_loading is cleared, it
    // is whatever m_address then holds.
    STDMETHODIMP_(CYKStringW) GetAddress() override { return m_loading.empty() ? m_address : m_loading; }
    STDMETHODIMP Advise(IYKWebBrowserEvents* sink) override;
    void KindUninit() override;
    std::vector<std::wstring> ShownTexts() override;

protected:
    void DrawContent(PaintContext& context, const RECT& content, const RECT& clip) override;

private:
    ComPtr<IYKWebBrowserEvents> m_sink;
    CYKStringW m_address;
    CYKStringW m_loading;
    bool m_failed = false;
    // Counts the navigations, so that a later one overtakes an earlier one that is still under way.
    unsigned m_serial = 0;
};

class Flags final : public ElementOf<IGFFlagContainer> {
public:
    // The flags are children in a row; m_flags keeps beside them what each one came from.
    Flags();
    const wchar_t* Tag() const override { return L"Flags"; }
    STDMETHODIMP SetFlagSize(SIZE size) override;
    STDMETHODIMP SetPrompt(const CYKStringW& text) override;
    STDMETHODIMP SetContact(DWORD uin, GFFlagPlace place) override;
    HRESULT KindEvent(IGFElement* source, GFMessage& message) override;
    // Lets go of the extensions, controls and data at uninitialisation, without waiting for the
    // last reference to this element.
    void KindUninit() override { m_flags.clear(); }

protected:
    // A horizontal rule with a gap of 4 and no wrapping. ArrangeChildren repeats the same values,
    // so change both together.
    SIZE MeasureContent(LONG width, LONG height) override { return StackRule{false, 4}.Measure(*this, width, height); }
    void ArrangeChildren() override { StackRule{false, 4}.Arrange(*this, ChildArea()); }

private:
    // Fields are destroyed in reverse order, so the control goes before the extension, which is
    // declared first and released last.
    struct Flag {
        ComPtr<IGFElementExt> extension;
        GUID element;
        ComPtr<IGFElement> control;
        ComPtr<IYKData> occurrence;
    };

    // The size in force until SetFlagSize is called.
    SIZE m_flagSize{16, 16};
    ComPtr<IGFStatic> m_prompt;
    std::vector<Flag> m_flags;
};

// Message, style and options may be set in any order, before or after creation: each setter stores
// its value, and Build makes the whole content again from all three.
class MessageBoxFrame final : public FrameOf<IGFMessageBox> {
public:
    MessageBoxFrame();
    STDMETHODIMP SetMessage(const CYKStringW& text) override;
    STDMETHODIMP SetStyle(UINT style) override;
    STDMETHODIMP SetOptions(IYKData* options) override;
    STDMETHODIMP_(int) DoModal(HWND owner) override;
    HRESULT KindEvent(IGFElement* source, GFMessage& message) override;
    const CYKStringW& Message() const { return m_message; }

protected:
    HRESULT OnCreate(Node* parent) override;

private:
    void Build();

    CYKStringW m_message;
    // Gives a single OK button and no mark when SetStyle is never called.
    UINT m_style = MB_OK;
    ComPtr<IYKData> m_options;
};

class StandardWin final : public FrameOf<IGFStandardWin> {
public:
    StandardWin() : FrameOf(FrameKind::Frame) {}

protected:
    // Adds a browser named "web", the name by which OpenUrlWithWnd finds it.
    HRESULT OnCreate(Node* parent) override;
};

// Whether a browser or the host opens the address: http and https only.
bool IsWebAddress(const std::wstring& url);

} // namespace Host
