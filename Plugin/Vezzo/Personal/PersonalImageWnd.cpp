/*
 * Shows the user's own pictures, the system pictures and the avatar as selectable items, previews
 * the selected one and applies it on OK. Create builds the frame, fills the three panels and then
 * marks the picture now in effect; later clicks arrive at OnGFEvent, which tells their sources
 * apart by element. The focus is shared state held twice, as the item's name and as the type,
 * index and path that ApplyFocus sends, and both have to move together. Adding runs the crop
 * editor and mirrors the service's list in the panel, and deleting moves the focus to another
 * picture. Closing resets the elements, after which Create can build anew.
 */
#include "Personal/PersonalImageWnd.h"

#include "Contact/PelmoShowControl.h"
#include "Core/ExtensionList.h"
#include "Core/GFUtil.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Image/CxImageHelper.h"
#include "Include/IContactImageMgr.h"
#include "Include/IPelmoShow.h"
#include "Personal/EditPersonalImageWnd.h"
#include "Personal/SelfImageMgr.h"
#include "Sdk/Contacts.h"
#include "Sdk/Dialogs.h"
#include "Sdk/Files.h"
#include "Sdk/Url.h"
#include "Services/ISelfImageMgr.h"
#include "image/include/xykfile.h"

namespace {

constexpr wchar_t kNotice[] = L"PersonalImageOperNotify";
constexpr wchar_t kCustomTip[] = L"CustomPersonalImageTip";
constexpr wchar_t kSysTip[] = L"SysPersonalImageTip";
constexpr wchar_t kVezzoTip[] = L"VezzoPersonalImageTip";
constexpr wchar_t kCustomPanel[] = L"CustomPersonalImageStackPanel";
constexpr wchar_t kSysPanel[] = L"SysPersonalImageStackPanel";
constexpr wchar_t kVezzoPanel[] = L"VezzoPersonalImageStackPanel";
// The spelling is the layout's own: these names are looked up as written.
constexpr wchar_t kPreview[] = L"PersonlaImagePreview";
constexpr wchar_t kMarketLink[] = L"GoToVezzoMarket";
constexpr wchar_t kScrollView[] = L"ScrollView";
constexpr wchar_t kPreviewArea[] = L"SmallPreviewArea";

// The link values of the notice and of the market link.
constexpr wchar_t kNoticeLinkValue[] = L"1";
// OnGFEvent tells the two links apart by their element, so it does not read these values.
constexpr wchar_t kMarketLinkValue[] = L"2";

CYKStringW LoadText(LPCWSTR id)
{
    return TextOf(LoadPluginString(id));
}

CYKStringW CountText(LPCWSTR id, DWORD count)
{
    return CFmtString().PropertyDWord(L"COUNT", count).DoFormat(LoadText(id));
}

// The hash of a custom picture's content serves as its item name. TakeInitialFocus finds the item
// in use this way, which works as long as the id in the service's list is the same hash. A file
// that cannot be hashed gives an empty id.
CYKStringW HashIdOf(const CYKStringW& path)
{
    CYKBuffer hash;
    return Util::FS::GetFileHash(path, &hash) ? Util::Encode::EncodeHash(hash) : CYKStringW();
}

// A system picture is passed on by index and a custom one by path. For the avatar the type alone
// says enough, so its data stays empty.
ComPtr<IYKData> ApplyInfo(const tagPersonalImageInfo& info)
{
    if (info.m_cImageType == ImageType::System)
        return Util::Data::CreateYKData({{PelmoShowInfo::SystemIndex, info.m_cSystemIndex}});
    if (info.m_cImageType == ImageType::Custom)
        return Util::Data::CreateYKData({{PelmoShowInfo::CustomFile, info.m_strFileFullName}});
    return Util::Data::CreateYKData();
}

// Whether the element is this one. The host gives each element one IGFElement pointer.
bool IsElement(IGFElement* source, IUnknown* element)
{
    // A null on either side is no match, so a member that Reset has cleared cannot claim an event.
    return source && element && Com::Query<IGFElement>(element).Get() == source;
}

void Listen(IGFElement* element, UINT event, IGFEventListener* listener)
{
    if (const auto events = Com::Query<IGFEventSource>(element))
        events->AddEventListener(event, listener);
}

// Accepts a null item, so callers can pass on the result of a lookup that may have found nothing.
void SetTemplate(IGFElement* item, LPCWSTR name)
{
    if (item) {
        item->ApplyStyle(Util::GF::PluginLayout(name).c_str());
        item->Invalidate();
    }
}

CYKStringW GifOrDefault(IYKVezzoFileLoader* loader)
{
    CYKBSTR path;
    if (loader)
        loader->GetGifOrDefault(Util::Contact::GetSelfUin(), path.Put());
    return path.Text();
}

} // namespace

CPersonalImageWnd::CPersonalImageWnd() = default;

CPersonalImageWnd::~CPersonalImageWnd()
{
    // The sinks are unbound first, so that closing events raised by Destroy do not call into an
    // object under destruction. That is also why Reset is called here by hand and not left to the
    // closing branch of OnGFEvent.
    m_frameEvents.Unbind();
    m_messageSink.Unbind();
    m_imageChangeSink.Unbind();
    m_loaderSink.Unbind();
    // A window whose object is gone could do nothing; it goes with it.
    if (const ComPtr<IGFFrame> frame = m_pFrame)
        frame->Destroy();
    Reset();
    // The subscription lasts as long as the object and not just one frame, so it ends here and not
    // in Reset.
    if (m_bImageChangeAdvised)
        Util::Core::Unadvise(__uuidof(IVezzoEvtExt), m_imageChangeSink.Get());
}

template <class I>
ComPtr<I> CPersonalImageWnd::FindByName(const CYKStringW& name) const
{
    // Searches the whole frame, so the items of the three panels share one set of names: hashes
    // for custom pictures, decimal numbers for system ones and kAvatarItem for the avatar. An
    // empty name means no focus and finds nothing.
    return name.empty() ? nullptr : Util::GF::GetChildElement<I>(m_pFrame.Get(), name.c_str());
}

// Building

HRESULT CPersonalImageWnd::Create(IGFElement* parent, DWORD)
try {
    if (m_pFrame)
        return S_OK;
    // Guarded by a flag because Create can run again after the window has closed, while the
    // subscription is still in place.
    if (!m_bImageChangeAdvised)
        m_bImageChangeAdvised = Util::Core::Advise(__uuidof(IVezzoEvtExt), GUID_NULL, nullptr, m_imageChangeSink.Get());
    m_frameEvents.Bind(&CPersonalImageWnd::OnGFEvent);
    // Forgets the applied picture of an earlier frame; TakeInitialFocus sets it again when a
    // custom picture is in effect.
    m_strAppliedCustomID.clear();

    m_pFrame = Util::GF::CreateGFElementByXtml<IGFFrame>(Util::GF::PluginLayout(kFrameLayout), parent);
    IGFElement* const frame = m_pFrame.Get();

    m_pNotice = Util::GF::GetChildElement<IGFLinkText>(frame, kNotice);
    // The notice and the market link are required. The panels, tips and preview may be missing
    // from the layout, and the code that uses them checks for that.
    if (!m_pNotice)
        return E_FAIL;
    SetUpLink(m_pNotice.Get(), L"IDS_PERSON_IMAGE_OPER_NOTIFY", L"IDS_PERSON_IMAGE_OPER_NOTIFY_LINK", kNoticeLinkValue);

    m_pCustomTip = Util::GF::GetChildElement<IGFStatic>(frame, kCustomTip);
    m_pCustomPanel = Util::GF::GetChildElement<IGFStackPanel>(frame, kCustomPanel);
    m_pSysTip = Util::GF::GetChildElement<IGFStatic>(frame, kSysTip);
    m_pSysPanel = Util::GF::GetChildElement<IGFStackPanel>(frame, kSysPanel);
    m_pVezzoTip = Util::GF::GetChildElement<IGFStatic>(frame, kVezzoTip);
    m_pVezzoPanel = Util::GF::GetChildElement<IGFStackPanel>(frame, kVezzoPanel);
    m_pPreview = Util::GF::GetChildElement<IGFImage>(frame, kPreview);
    m_pMarketLink = Util::GF::GetChildElement<IGFLinkText>(frame, kMarketLink);
    m_pScrollView = Util::GF::GetChildElement<IGFScrollView>(frame, kScrollView);
    m_pPreviewArea = Util::GF::GetChildElement(frame, kPreviewArea);
    if (const auto messages = Com::Query<IGFMessageSource>(m_pPreviewArea))
        messages->AddMessageListener(m_messageSink);

    if (!m_pMarketLink)
        return E_FAIL;
    SetUpLink(m_pMarketLink.Get(), L"IDS_VEZZO_TIP_MARKET2", nullptr, kMarketLinkValue);

    m_pOK = Util::GF::GetChildElement<IGFButton>(frame, L"Btn_OK");
    m_pCancel = Util::GF::GetChildElement<IGFButton>(frame, L"Btn_Cancel");
    m_pAdd = Util::GF::GetChildElement<IGFButton>(frame, L"AddPersonalImage");
    m_pAdd1 = Util::GF::GetChildElement<IGFButton>(frame, L"AddPersonalImage1");
    m_pDelete = Util::GF::GetChildElement<IGFButton>(frame, L"DeleteImage");
    for (IGFButton* button : {m_pOK.Get(), m_pCancel.Get(), m_pAdd.Get(), m_pAdd1.Get(), m_pDelete.Get()})
        Listen(button, GFEvent::Click, m_frameEvents);

    m_pVezzoFileLoader = Util::Core::GetService<IYKVezzoFileLoader>();
    if (!m_pVezzoFileLoader) {
        VEZZO_LOG_ASSERT(L"Util::Core::GetService( &m_pVezzoFileLoader ) 失败");
        return E_FAIL;
    }
    m_loaderSink.Bind(&CPersonalImageWnd::OnVezzoFileReady);
    FillImageLists();
    Listen(frame, GFEvent::Closing, m_frameEvents);
    // Has to follow FillImageLists, since it looks for its item among those just added.
    TakeInitialFocus();
    return S_OK;
}
COM_CATCH_RETURN()

// The text, and over the link text's first occurrence in it (or over all of it without one) a link of that value.
void CPersonalImageWnd::SetUpLink(IGFLinkText* link, LPCWSTR textId, LPCWSTR linkTextId, LPCWSTR value)
{
    Listen(link, GFEvent::LinkClick, m_frameEvents);
    const CYKStringW text = LoadText(textId);
    link->SetText(text);
    size_t first = 0;
    size_t length = text.size();
    if (linkTextId) {
        const CYKStringW words = LoadText(linkTextId);
        // Searching for an empty string would succeed at position 0, so missing words are turned
        // into not found. The text is then shown without a link.
        first = words.empty() ? CYKStringW::npos : text.find(words);
        length = words.size();
    }
    if (first == CYKStringW::npos || length == 0)
        return;
    const auto item = Util::Core::CreateInstance<IGFLinkItem>();
    if (!item)
        return;
    // The range includes its last character: words of length 4 found at position 10 give 10 to 13.
    item->SetRange(static_cast<int>(first), static_cast<int>(first + length - 1));
    item->SetValue(value);
    link->AddLink(item.Get());
}

ComPtr<IGFPictureItem> CPersonalImageWnd::AddItem(IGFElement* panel, const CYKStringW& name, const CYKStringW& picture,
                                                  const ComPtr<IYKData>& userData, bool withMessages, int position)
{
    const auto item = Util::Core::CreateInstance<IGFPictureItem>();
    if (!item || !panel)
        return nullptr;
    item->ApplyStyle(Util::GF::PluginLayout(kNormalTemplate).c_str());
    item->SetName(name);
    item->SetUserData(userData);
    item->SetPicture(picture);
    // Name, data, style and picture are set beforehand, so the item is complete when it enters the
    // panel. If this fails, no listener has been attached yet.
    if (FAILED(item->Create(panel)))
        return nullptr;
    // A new item is moved to the wanted place after it has been created. A negative position
    // leaves it where Create put it.
    if (const auto stack = Com::Query<IGFStackPanel>(panel); stack && position >= 0)
        stack->MoveChild(item.Get(), static_cast<UINT>(position));
    Listen(item.Get(), GFEvent::Click, m_frameEvents);
    // Message listening serves the right-click menu with its delete command, so callers ask for it
    // just for custom pictures.
    if (withMessages) {
        if (const auto messages = Com::Query<IGFMessageSource>(item))
            messages->AddMessageListener(m_messageSink);
    }
    return item;
}

void CPersonalImageWnd::FillImageLists()
{
    const auto images = Util::Core::GetService<ISelfImageMgr>();
    if (!images)
        return;
    ComPtr<IYKArray> custom;
    ComPtr<IYKArray> system;
    images->GetImageList(PersonalImageList::Custom, &custom);
    images->GetImageList(PersonalImageList::System, &system);

    if (custom && m_pCustomPanel) {
        // The loop ends when At returns null past the last entry. The index advances only when an
        // entry is kept: if B is removed from A, B, C, then C slides to index 1 and is looked at
        // next.
        for (UINT i = 0; const YKValue* value = custom->At(i);) {
            const auto* entry = std::get_if<ComPtr<IYKData>>(value);
            const CYKStringW file = entry ? Bag::GetString(*entry, PersonalImageList::File) : CYKStringW();
            const CYKStringW id = entry ? Bag::GetString(*entry, PersonalImageList::ID) : CYKStringW();
            // A picture whose copy has gone leaves the service's list too.
            if (!FS::IsFileExist(file)) {
                custom->RemoveAt(i);
                continue;
            }
            AddItem(m_pCustomPanel.Get(), id, file,
                    Util::Data::CreateYKData({{kItemType, ImageType::Custom}, {kItemId, id}}), true);
            ++i;
        }
    }
    // Runs after the loop, so that the number shown leaves out the entries just removed.
    UpdateCustomImageTip();
    if (m_pSysTip)
        m_pSysTip->SetText(CountText(L"IDS_SysPersonalImage_Tip", system ? system->GetCount() : 0));

    if (system && m_pSysPanel) {
        for (UINT n = 0; const YKValue* value = system->At(n); ++n) {
            const auto* path = std::get_if<CYKStringW>(value);
            // A missing picture is not shown; the later ones keep their numbers.
            if (!path || !FS::IsFileExist(*path))
                continue;
            // The position serves as the name and, as a byte, as the stored index.
            // TakeInitialFocus builds the same name from the index in effect, so the two must keep
            // the same numbering.
            AddItem(m_pSysPanel.Get(), std::to_wstring(n), *path,
                    Util::Data::CreateYKData({{kItemType, ImageType::System}, {kItemIndex, static_cast<BYTE>(n)}}),
                    false);
        }
    }

    if (m_pVezzoTip)
        m_pVezzoTip->SetText(CountText(L"IDS_SysPersonalImageVezzo_Tip", 1));
    // Starts with whatever picture the loader has now; OnVezzoFileReady and OnImageChangeEvent
    // replace it later.
    if (m_pVezzoPanel)
        AddItem(m_pVezzoPanel.Get(), kAvatarItem, GifOrDefault(m_pVezzoFileLoader.Get()),
                Util::Data::CreateYKData({{kItemType, ImageType::Avatar}}), false);
}

void CPersonalImageWnd::UpdateCustomImageTip()
{
    if (!m_pCustomTip)
        return;
    ComPtr<IYKArray> custom;
    if (const auto images = Util::Core::GetService<ISelfImageMgr>())
        images->GetImageList(PersonalImageList::Custom, &custom);
    // The count is read from the service again each time, so there is no counter here that could
    // drift from the list.
    m_pCustomTip->SetText(CountText(L"IDS_CustomPersonalImage_Tip", custom ? custom->GetCount() : 0));
}

void CPersonalImageWnd::TakeInitialFocus()
{
    const DWORD self = Util::Contact::GetSelfUin();
    // Stays unknown without the image service, and the chain below then returns with no item
    // selected.
    BYTE type = ImageType::Unknown;
    if (const auto contacts = Util::Core::GetService<IContactImageMgr>())
        contacts->GetDisplayImageType(self, &type);
    const auto pelmoShow = Util::Core::GetService<IPelmoShow>();
    if (!pelmoShow)
        return;
    ComPtr<IYKData> info;
    pelmoShow->GetPelmoShowInfo(self, &info);
    const BYTE systemIndex = Bag::Get<BYTE>(info, PelmoShowInfo::SystemIndex, 0);
    const CYKStringW customFile = Bag::GetString(info, PelmoShowInfo::CustomFile);

    CYKStringW path;
    if (type == ImageType::Avatar) {
        path = GifOrDefault(m_pVezzoFileLoader.Get());
        m_strFocusID = kAvatarItem;
        EnableDelete(false);
    } else if (type == ImageType::Custom) {
        path = customFile;
        const CYKStringW id = HashIdOf(path);
        // With no id there is no item to mark, so the window opens without a focus.
        if (id.empty())
            return;
        m_strFocusID = id;
        // Remembers which custom picture is in effect, as opposed to selected. DelImage compares
        // against it to decide whether a deletion must change the user's image at once.
        m_strAppliedCustomID = id;
        EnableDelete(true);
    } else if (type == ImageType::System) {
        path = GetSysPersonalImagePath(systemIndex);
        m_strFocusID = std::to_wstring(systemIndex);
        EnableDelete(false);
    } else {
        return;
    }
    const auto item = FindByName<IGFPictureItem>(m_strFocusID);
    SetTemplate(item.Get(), kSelectTemplate);
    // Recorded even when no item was found, so pressing OK without choosing anything applies the
    // same picture again.
    m_tagFocusPersonalImageInfo = {type, systemIndex, path};
    ShowPreview(path);
    if (m_pScrollView && item)
        m_pScrollView->ScrollIntoView(item.Get());
}

BOOL CPersonalImageWnd::Show(DWORD)
{
    // Asks for the avatar's file; the loader's sink leads the answer to OnVezzoFileReady, which
    // updates the avatar's item.
    if (m_pVezzoFileLoader)
        m_pVezzoFileLoader->GetFile(Util::Contact::GetSelfUin(), m_loaderSink, FALSE);
    if (const ComPtr<IGFFrame> frame = m_pFrame) {
        frame->Show(SW_RESTORE);
        frame->Activate();
        SetForegroundWindow(frame->GetWindowHandle());
    }
    return TRUE;
}

// Events

HRESULT CPersonalImageWnd::OnGFEvent(UINT event, IGFElement* source, IYKData*)
try {
    // Apart from the frame, whose branch checks for the closing event, the sources are listened to
    // for a single event here, so the element alone decides what to do.
    if (IsElement(source, m_pNotice.Get())) {
        Util::URL::OpenUrlInIM(LoadText(L"IDS_PELMOSHOW_NOTIFY"), UrlModifyLevel::Full, L"pelmoshow");
    } else if (IsElement(source, m_pMarketLink.Get())) {
        // The market of the user's own avatar.
        const CYKStringW url =
            CFmtString().PropertyDWord(L"CUIN", Util::Contact::GetSelfUin()).DoFormat(LoadText(L"IDS_VEZZO_MARKET"));
        Util::URL::OpenUrlInIM(url, UrlModifyLevel::Full, L"vezzo");
    } else if (IsElement(source, m_pOK.Get())) {
        // Must come before Close: the closing event comes back into this method and clears the
        // focus that is applied here.
        ApplyFocus();
        if (const ComPtr<IGFFrame> frame = m_pFrame)
            frame->Close();
    } else if (IsElement(source, m_pCancel.Get())) {
        if (const ComPtr<IGFFrame> frame = m_pFrame)
            frame->Close();
    } else if (IsElement(source, m_pAdd.Get()) || IsElement(source, m_pAdd1.Get())) {
        AddImage();
    } else if (IsElement(source, m_pDelete.Get())) {
        // The button and the menu entry end in the same method, which deletes the picture in
        // focus.
        DelImage();
    } else if (const auto item = Com::Query<IGFPictureItem>(source)) {
        // Reached by clicks on items of the three panels; their user data tells SelectItem which
        // kind it was.
        SelectItem(item.Get());
    } else if (IsElement(source, m_pFrame.Get()) && event == GFEvent::Closing) {
        // Returns the focus to nothing, with 0xFF standing for no index because 0 is a real system
        // picture.
        m_tagFocusPersonalImageInfo = {ImageType::Unknown, 0xFF, {}};
        m_strFocusID.clear();
        Reset();
    }
    return S_OK;
}
COM_CATCH_RETURN()

void CPersonalImageWnd::ApplyFocus()
{
    // This is what makes a choice take effect. Selecting an item changes just the focus and the
    // preview.
    if (const auto contacts = Util::Core::GetService<IContactImageMgr>())
        contacts->SetSelfContactImage(m_tagFocusPersonalImageInfo.m_cImageType,
                                      ApplyInfo(m_tagFocusPersonalImageInfo).Get());
}

void CPersonalImageWnd::UnselectFocus()
{
    // Changes the look and leaves the focus id as it is, so it has to be called before the id is
    // replaced; afterwards it would find the new item.
    SetTemplate(FindByName<IGFPictureItem>(m_strFocusID).Get(), kNormalTemplate);
}

void CPersonalImageWnd::SetFocus(IGFPictureItem* item, const tagPersonalImageInfo& info)
{
    // Neither the previous item nor the preview is touched. DelImage, which uses this, has already
    // destroyed the old item and sets the preview itself.
    SetTemplate(item, kSelectTemplate);
    if (item)
        m_strFocusID = item->GetName();
    m_tagFocusPersonalImageInfo = info;
}

void CPersonalImageWnd::SelectItem(IGFPictureItem* item)
{
    if (!m_pPreview)
        return;
    const CYKStringW path = item->GetPicture();
    ShowPreview(path);
    const ComPtr<IYKData> data = item->GetUserData();
    const BYTE type = Bag::Get<BYTE>(data, kItemType, ImageType::Unknown);
    // Items without an index, custom pictures and the avatar, get 0xFF.
    m_tagFocusPersonalImageInfo = {type, Bag::Get<BYTE>(data, kItemIndex, 0xFF), path};
    const auto old = FindByName<IGFPictureItem>(m_strFocusID);
    // A second click on the selected item refreshes the preview and the focus data but leaves the
    // styles alone.
    if (old.Get() != item) {
        if (old)
            SetTemplate(old.Get(), kNormalTemplate);
        SetTemplate(item, kSelectTemplate);
        m_strFocusID = item->GetName();
    }
    // The service deletes custom pictures by id, so the button is off for the other two kinds.
    EnableDelete(type == ImageType::Custom);
}

void CPersonalImageWnd::ShowPreview(const CYKStringW& path)
{
    if (m_pPreview)
        m_pPreview->SetPicture(path);
}

void CPersonalImageWnd::EnableDelete(bool enable)
{
    if (m_pDelete)
        m_pDelete->SetEnabled(enable);
}

HRESULT CPersonalImageWnd::OnMessage(IGFElement* source, GFMessage& message)
try {
    // Messages come from two kinds of source: the preview area, which needs its focus rectangle
    // painted, and the custom items, which open a menu on a right click.
    if (IsElement(source, m_pPreviewArea.Get()) && message.id == GFMsg::Paint)
        DrawPreviewFocus(message);
    else if (message.id == GFMsg::RButtonUp && Com::Query<IGFPictureItem>(source))
        ShowItemMenu(source, message);
    return S_OK;
}
COM_CATCH_RETURN()

void CPersonalImageWnd::DrawPreviewFocus(const GFMessage& message)
{
    const HDC dc = GetCanvasHandle(message.canvas);
    if (!dc || !m_pPreviewArea)
        return;
    const RECT bounds = m_pPreviewArea->GetWindowBounds();
    DrawFocusRect(dc, &bounds);
}

void CPersonalImageWnd::ShowItemMenu(IGFElement* source, const GFMessage& message)
{
    // Selects the item under the pointer first, because DelImage works on the focus and not on the
    // item that was clicked.
    if (const auto item = Com::Query<IGFPictureItem>(source))
        SelectItem(item.Get());
    const auto menu = Util::Core::CreateInstance<IGFMenu>();
    if (!menu || FAILED(menu->Create(nullptr)))
        return;
    const ComPtr<IGFMenuItem> entry = menu->AddItem(LoadText(L"IDS_DeleteImage"));
    if (!entry) {
        // A menu left without its entry is destroyed here, since no popup will follow to show it.
        menu->Destroy();
        return;
    }
    entry->SetEnabled(true);
    m_events.Attach(entry.Get(), GFEvent::MenuCommand, &CPersonalImageWnd::DelImage);
    menu->Popup(message.screenPoint);
}

// Adding and deleting

void CPersonalImageWnd::AddImage()
{
    const ComPtr<IGFFrame> frame = m_pFrame;
    if (!frame)
        return;
    // Lives on the stack, so each early return below destroys it, and its destructor closes the
    // frame that was not shown.
    CEditPersonalImageWnd editor;
    editor.Create(nullptr, 0);

    CYKFileDialog dialog(LoadText(L"IDS_OPEN_PERSONAL_IMAGE"), frame->GetWindowHandle());
    if (dialog.DoModal() != IDOK)
        return;
    const CYKStringW path = FS::CombineQNC(GetOSRootKey(), dialog.GetFileFullName());
    {
        // The block ends before LoadImage opens the same path, so this handle is closed by then.
        CxYKFile file(path.c_str(), static_cast<DWORD>(FS::OpenMode::Read));
        const int format = CxImageHelper::FindFormat(&file);
        if (format != CxImageFormat::Bmp && format != CxImageFormat::Gif && format != CxImageFormat::Jpg) {
            Util::Misc::MessageBoxExW(frame.Get(), LoadText(L"IDS_PERSONAL_IMAGE_ERRRO_TIP"),
                                      LoadText(L"IDS_PERSONAL_IMAGE_ERRRO_CAPTION"), MB_ICONWARNING);
            return;
        }
    }

    editor.LoadImage(L"", path);
    editor.DoModal(frame->GetWindowHandle());
    const HRESULT result = editor.GetResultCode();
    // The two named codes report a stored picture with something to adjust in the panel, so they
    // pass even if their severity bit marks them as failures.
    if (FAILED(result) && result != E_PERSONAL_IMAGE_EXISTS && result != E_PERSONAL_IMAGE_LIST_TRIMMED)
        return;
    // The chooser may have been closed meanwhile.
    if (!m_pFrame)
        return;

    EnableDelete(true);
    if (!m_pCustomPanel)
        return;
    CYKStringW id;
    CYKStringW file;
    int oldIndex = -1;
    editor.GetResult(id, file, oldIndex);

    if (result == E_PERSONAL_IMAGE_EXISTS) {
        const auto children = m_pCustomPanel->GetChildren();
        // The panel's children stand in the same order as the service's list, so the old position
        // serves as an index into them. It is range-checked because the layout may have changed
        // meanwhile, and then no item is moved.
        const ComPtr<IGFElement> moved =
            oldIndex >= 0 && static_cast<size_t>(oldIndex) < children.size() ? children[oldIndex] : nullptr;
        if (moved)
            m_pCustomPanel->MoveChild(moved.Get(), 0);
        ShowPreview(file);
        UnselectFocus();
        SetTemplate(moved.Get(), kSelectTemplate);
        m_strFocusID = id;
        m_tagFocusPersonalImageInfo = {ImageType::Custom, 0xFF, file};
        if (m_pScrollView && moved)
            m_pScrollView->ScrollIntoView(moved.Get());
        return;
    }

    UnselectFocus();
    // The list was full and its last entry was dropped, so the item in the last allowed place goes
    // as well. This precedes the insertion: with N allowed and N present, index N - 1 is destroyed
    // and the new item makes N again.
    if (result == E_PERSONAL_IMAGE_LIST_TRIMMED) {
        const auto children = m_pCustomPanel->GetChildren();
        if (children.size() >= CSelfImageMgr::kMaxCustomImages)
            children[CSelfImageMgr::kMaxCustomImages - 1]->Destroy();
    }
    // Position 0 puts the newest picture in front.
    const auto item = AddItem(m_pCustomPanel.Get(), id, file,
                              Util::Data::CreateYKData({{kItemType, ImageType::Custom}, {kItemId, id}}), true, 0);
    SetTemplate(item.Get(), kSelectTemplate);
    m_strFocusID = id;
    m_tagFocusPersonalImageInfo = {ImageType::Custom, 0xFF, file};
    UpdateCustomImageTip();
    ShowPreview(file);
    if (m_pScrollView && item)
        m_pScrollView->ScrollIntoView(item.Get());
}

void CPersonalImageWnd::DelImage()
{
    const ComPtr<IGFFrame> frame = m_pFrame;
    if (!frame)
        return;
    if (Util::Misc::MessageBoxExW(frame.Get(), LoadText(L"IDS_PERSONAL_IMAGE_Delete_Tip"),
                                  LoadText(L"IDS_PERSONAL_IMAGE_ERRRO_CAPTION"), MB_YESNO | MB_ICONWARNING) != IDYES)
        return;
    const auto images = Util::Core::GetService<ISelfImageMgr>();
    // The frame is checked again because the question box runs its own message loop, during which
    // the window may have been closed.
    if (!images || !m_pFrame)
        return;
    // Copied, because the focus id is overwritten below while the comparison with the applied
    // picture still needs the deleted one.
    const CYKStringW deleted = m_strFocusID;
    int position = 0;
    if (FAILED(images->DeleteCustomImage(deleted.c_str(), &position)))
        return;
    UpdateCustomImageTip();
    if (const auto gone = FindByName<IGFElement>(deleted))
        gone->Destroy();

    ComPtr<IYKArray> custom;
    images->GetImageList(PersonalImageList::Custom, &custom);
    if (custom && custom->GetCount() > 0) {
        // Chooses a neighbour: position 3 leads to index 2, and position 0 stays at 0, where the
        // following picture has moved up. The upper bound keeps the index inside the shortened
        // list.
        const UINT next = static_cast<UINT>(std::max(position - 1, 0));
        const auto* entry = std::get_if<ComPtr<IYKData>>(custom->At(std::min(next, custom->GetCount() - 1)));
        const CYKStringW id = entry ? Bag::GetString(*entry, PersonalImageList::ID) : CYKStringW();
        if (const auto item = FindByName<IGFPictureItem>(id)) {
            ShowPreview(item->GetPicture());
            SetFocus(item.Get(), {ImageType::Custom, 0xFF, item->GetPicture()});
            m_strFocusID = id;
        }
    } else if (const auto first = FindByName<IGFPictureItem>(L"0")) {
        // With no custom picture left, the focus falls back to the first system picture, whose
        // item is named 0.
        ShowPreview(first->GetPicture());
        SetFocus(first.Get(), {ImageType::System, 0, first->GetPicture()});
        EnableDelete(false);
    }

    // If the deleted picture was merely selected, the user's image stays as it was and the new
    // focus waits for OK.
    if (!EqualsNoCase(deleted, m_strAppliedCustomID))
        return;
    // The picture in effect is gone: the new focus takes its place at once.
    ApplyFocus();
    // The new focus is now the picture in effect, so deleting it in turn applies its successor as
    // well.
    m_strAppliedCustomID = m_strFocusID;
    // Unbound for the length of the broadcast, which would otherwise come back to
    // OnImageChangeEvent and put the chosen picture into the avatar's item.
    m_imageChangeSink.Unbind();
    const CYKBSTR path(m_tagFocusPersonalImageInfo.m_strFileFullName);
    FireExtensions<IVezzoEvtExt>(VEZZO_HERE,
                                 L"OnImageChangeEvent(Util::Contact::GetSelfUin(),VezzoFileLoaderEvt_SUCCEEDED,"
                                 L"CYKBSTR(m_tagFocusPersonalImageInfo.m_strFileFullName))",
                                 [&](IVezzoEvtExt* listener) {
                                     listener->OnImageChangeEvent(Util::Contact::GetSelfUin(),
                                                                  VezzoFileLoaderEvt::SUCCEEDED, path);
                                 });
    m_imageChangeSink.Bind(&CPersonalImageWnd::OnImageChangeEvent);
}

// Keeping the avatar's item current

HRESULT CPersonalImageWnd::OnVezzoFileReady(long, DWORD, BSTR path)
try {
    // The loader may answer after the window has closed, when Reset has dropped the panel.
    if (!m_pVezzoPanel)
        return E_FAIL;
    // FillImageLists adds a single item to this panel, so the front child is the avatar.
    const auto children = m_pVezzoPanel->GetChildren();
    if (const auto item = children.empty() ? nullptr : Com::Query<IGFImage>(children.front())) {
        item->SetPicture(TextOf(path));
        item->Invalidate();
    }
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT CPersonalImageWnd::OnImageChangeEvent(DWORD uin, long, BSTR path)
try {
    // The notice is sent for other accounts too; just the user's own image is shown here.
    if (uin != Util::Contact::GetSelfUin())
        return S_OK;
    if (m_pVezzoPanel) {
        const auto children = m_pVezzoPanel->GetChildren();
        if (const auto item = children.empty() ? nullptr : Com::Query<IGFImage>(children.front())) {
            item->SetPicture(TextOf(path));
            item->Invalidate();
        }
    }
    // The file may have been rewritten under the same path, so the preview loads it again. A
    // preview of some other picture is left alone.
    if (m_tagFocusPersonalImageInfo.m_strFileFullName == TextOf(path))
        ShowPreview(TextOf(path));
    return S_OK;
}
COM_CATCH_RETURN()

void CPersonalImageWnd::Reset()
{
    // Drops the references and leaves the sinks and the subscription in place, so that the object
    // is ready for another Create. The empty frame pointer is also how AddImage and DelImage
    // notice, after their modal dialogs, that the window has gone.
    m_pFrame.Reset();
    m_pNotice.Reset();
    m_pCustomTip.Reset();
    m_pSysTip.Reset();
    m_pVezzoTip.Reset();
    m_pCustomPanel.Reset();
    m_pSysPanel.Reset();
    m_pVezzoPanel.Reset();
    m_pMarketLink.Reset();
    m_pPreview.Reset();
    m_pVezzoFileLoader.Reset();
    m_pOK.Reset();
    m_pCancel.Reset();
    m_pAdd.Reset();
    m_pAdd1.Reset();
    m_pDelete.Reset();
    m_pScrollView.Reset();
    m_pPreviewArea.Reset();
    m_events.DetachAll();
}
