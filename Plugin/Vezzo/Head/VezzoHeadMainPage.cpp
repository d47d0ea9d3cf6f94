/*
 * Builds the custom-head page and links its two buttons to a cropper, and the cropper to the host.
 * A button click first checks the upload authority, then replaces m_spCropper with a new one and
 * starts it in the mode for that button. When the user marks a rectangle, the cropper's event is
 * passed on as the page's own head-changed event, and GetHeadImage fetches the result.
 * CommitHeadImage has the cropper save its crop to a file and gives the path to the host's
 * custom-head service.
 */
#include "Head/VezzoHeadMainPage.h"

#include "Core/HostAccess.h"
#include "Core/ReportHelper.h"
#include "Head/DIYHeadEditor.h"
#include "Sdk/Client.h"
#include "Sdk/Contacts.h"
#include "Sdk/Dialogs.h"
#include "Services/IVezzoFileMgr.h"

namespace {

constexpr wchar_t kLayout[] = L"VezzoHead.xml|VezzoHeadMainPage";

constexpr wchar_t kPictureFrame[] = L"show_pic_frame";
constexpr wchar_t kVersionPrompt[] = L"show_flashversion_prompt";
constexpr wchar_t kVersionPromptText[] = L"flashversion_prompt_st";
constexpr wchar_t kDiyButton[] = L"DIY_button";
constexpr wchar_t kAvatarButton[] = L"VezzoImage_button";
constexpr wchar_t kDownloadLink[] = L"LinkLabel_DownloadLatest";

constexpr wchar_t kPageReport[] = L"FB3FCE72-6E79-4f0a-85B8-9B60292D61AC";
constexpr wchar_t kDiyReport[] = L"E3CBCD65-D2DE-4406-80C2-C9AD2DED6FE8";
constexpr wchar_t kAvatarReport[] = L"E8574477-129B-4964-BE92-9AC558F0277D";

// The no-authority box's style, as the host's message boxes take it: an OK box with the information icon.
constexpr UINT kNoAuthorityBoxStyle = 0x39;

} // namespace

CVezzoHeadMainPage::~CVezzoHeadMainPage()
{
    m_spCropper.Reset();
}

STDMETHODIMP CVezzoHeadMainPage::Create(IGFElement* parent)
try {
    RETURN_IF_FAILED(CreateFromLayout(kLayout, parent));
    ComPtr<IVezzoFileMgr> fileMgr;
    if (!GetVezzoFileMgr(&fileMgr) || !fileMgr)
        return E_FAIL;

    // The flag starts as TRUE and the call's result is not looked at, so if the check leaves it
    // alone the page treats Flash as too old.
    BOOL tooOld = TRUE;
    fileMgr->CheckFlashVersion(&tooOld);
    const ComPtr<IGFElement> diyButton = Child(kDiyButton);
    const ComPtr<IGFElement> avatarButton = Child(kAvatarButton);
    if (tooOld) {
        if (const auto frame = Child(kPictureFrame))
            frame->SetHidden(true);
        if (const auto prompt = Child(kVersionPrompt))
            prompt->SetHidden(false);
        // On this branch the link in the prompt is the one handler attached; the buttons are
        // disabled and get none.
        m_events.Attach(Child(kVersionPromptText).Get(), GFEvent::LabelClick, &CVezzoHeadMainPage::OnFlashVersionLink);
        for (const ComPtr<IGFElement>& button : {diyButton, avatarButton}) {
            if (button)
                button->SetEnabled(false);
        }
    } else {
        m_events.Attach(diyButton.Get(), GFEvent::Click, &CVezzoHeadMainPage::OnDIYBtnClick);
        m_events.Attach(avatarButton.Get(), GFEvent::Click, &CVezzoHeadMainPage::OnVezzoImageBtnClick);
        // Later showings are reported through this handler, so they are announced only when the
        // buttons are usable; the first report below goes out on both branches.
        if (SUCCEEDED(m_messages.Attach(GetElement())))
            m_messages.AddHandler(GetElement(), GFMsg::HiddenChanged, &CVezzoHeadMainPage::OnHiddenChange);
    }
    CReportHelper::AnnounceReport(VEZZO_HERE, kPageReport);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoHeadMainPage::Uninit()
try {
    // Handlers are detached before the base class takes the element down, so that none runs on a
    // page that is half gone.
    m_events.DetachAll();
    m_messages.Detach();
    return CGFElementImpl::Uninit();
}
COM_CATCH_RETURN()

void CVezzoHeadMainPage::OnHiddenChange(GFMessage& message)
{
    if (!message.state)
        CReportHelper::AnnounceReport(VEZZO_HERE, kPageReport);
}

void CVezzoHeadMainPage::OnFlashVersionLink(IYKData* data)
{
    if (Bag::GetString(data, L"strLabel") == kDownloadLink)
        Util::URL::OpenUrlInIM(TextOf(LoadPluginString(L"VEZZO2_VERSION_OLD")), UrlModifyLevel::None, CYKStringW());
}

BOOL CVezzoHeadMainPage::CheckUploadAuthority()
{
    const auto vasState = Util::Core::GetService<IHostVasState>();
    if (!vasState)
        return FALSE;
    BOOL authorized = FALSE;
    // While the host is still fetching the answer, the user is told so and the click is dropped;
    // he has to click again. On another failure that leaves the flag FALSE, the no-authority box
    // appears.
    if (vasState->GetUploadAuthority(&authorized) == E_PENDING) {
        Util::Misc::MessageBoxW(GetElement(),
                                TextOf(YKStringBundle::LoadStringW(L"platform:CustomHead_FetchingAuthorized")),
                                TextOf(YKStringBundle::LoadStringW(L"platform:CF_MESSAGE_TITLE")), MB_ICONINFORMATION);
        return FALSE;
    }
    if (!authorized) {
        ShowNoUploadAuthority();
        return FALSE;
    }
    return TRUE;
}

void CVezzoHeadMainPage::ShowNoUploadAuthority()
{
    const auto box = Util::Core::CreateInstance<IGFMessageBox>();
    if (!box)
        return;
    // The link handler must be in place before DoModal, which does not return until the box is
    // closed.
    m_events.Attach(box.Get(), GFEvent::BoxLinkClick, &CVezzoHeadMainPage::OnKnowUploadAuthority);
    const ComPtr<IYKData> options = Util::Data::CreateYKData(
        {{L"buttonText_1", CYKStringW(TextOf(LoadPluginString(L"IDS_UploadAuthorityPromptButton")))},
         {L"userDefinedLink", true}});
    if (FAILED(box->Create(GetElement())))
        return;
    box->SetName(L"MsgBoxEx");
    box->SetMessage(TextOf(LoadPluginString(L"IDS_VezzoHead_NoUploadAuth")));
    box->SetTitle(TextOf(LoadPluginString(L"IDS_UploadAuthorityPromptTitle")));
    box->SetStyle(kNoAuthorityBoxStyle);
    box->SetOptions(options.Get());
    box->DoModal(GetElement()->GetWindowHandle());
}

void CVezzoHeadMainPage::OnKnowUploadAuthority()
{
    Util::URL::OpenUrlInIM(TextOf(LoadPluginString(L"IDS_VEZZOHead_KnowUploadAuthority")), UrlModifyLevel::None,
                           CYKStringW());
}

void CVezzoHeadMainPage::OnDIYBtnClick()
{
    if (!CheckUploadAuthority())
        return;
    const ComPtr<CDIYHeadEditor> editor = Com::Make<CDIYHeadEditor>();
    // Show blocks until the editor closes. TRUE means that the preview file has been written, and
    // the new cropper loads it when it starts; otherwise the previous cropper stays as it is. The
    // report goes out in both cases.
    if (editor->Show(GetElement())) {
        ComPtr<IVezzoHeadInterceptor> cropper;
        if (GetCropper(&cropper))
            cropper->Start(kCropperValue, HeadEditorMode::DiyResult);
    }
    CReportHelper::AnnounceReport(VEZZO_HERE, kDiyReport);
}

void CVezzoHeadMainPage::OnVezzoImageBtnClick()
{
    if (!CheckUploadAuthority())
        return;
    ComPtr<IVezzoHeadInterceptor> cropper;
    if (GetCropper(&cropper))
        cropper->Start(kCropperValue, HeadEditorMode::Avatar);
    CReportHelper::AnnounceReport(VEZZO_HERE, kAvatarReport);
}

BOOL CVezzoHeadMainPage::GetCropper(IVezzoHeadInterceptor** cropper)
{
    if (!cropper)
        return FALSE;
    // The member is emptied before Destroy runs, so that a call coming back into the page
    // meanwhile finds no cropper instead of one that is being destroyed.
    if (const ComPtr<IVezzoHeadInterceptor> previous = std::move(m_spCropper))
        previous->Destroy();
    const ComPtr<IGFElement> frame = Child(kPictureFrame);
    m_spCropper = Util::Core::CreateInstance<IVezzoHeadInterceptor>();
    if (!m_spCropper)
        return FALSE;
    m_spCropper->Create(frame.Get());
    m_events.Attach(m_spCropper.Get(), HeadCropper::kSelectionChangedEvent, &CVezzoHeadMainPage::OnCropperSelection);
    // The caller gets a reference of its own, while the page keeps the cropper in m_spCropper for
    // later image and commit requests.
    return SUCCEEDED(Com::HandOut(m_spCropper, cropper));
}

void CVezzoHeadMainPage::OnCropperSelection()
{
    Raise(HeadImagePage::kHeadChangedEvent);
}

STDMETHODIMP CVezzoHeadMainPage::GetHeadImage(const SIZE* size, IGFImageObject** image)
try {
    if (!image)
        return E_INVALIDARG;
    // The dialog asks only while a head is shown; without a cropper there is none to give.
    if (!m_spCropper)
        return E_FAIL;
    // The local reference keeps the cropper alive through the call even if the page replaces its
    // own in the meantime.
    const ComPtr<IVezzoHeadInterceptor> cropper = m_spCropper;
    return cropper->GetHeadImage(size, image);
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoHeadMainPage::IsCropperVisible(BOOL* visible)
{
    if (!visible)
        return E_INVALIDARG;
    *visible = m_spCropper && !m_spCropper->IsHidden();
    return S_OK;
}

STDMETHODIMP CVezzoHeadMainPage::ShowCropper(BOOL show)
{
    // Without a cropper there is nothing to show or hide, and the call still succeeds.
    if (m_spCropper)
        m_spCropper->SetHidden(!show);
    return S_OK;
}

STDMETHODIMP CVezzoHeadMainPage::CommitHeadImage(IYKData** head)
try {
    if (!head)
        return E_INVALIDARG;
    BOOL visible = FALSE;
    IsCropperVisible(&visible);
    // A missing or hidden cropper ends the commit here, before a file is written.
    if (!visible)
        return E_FAIL;
    const ComPtr<IVezzoHeadInterceptor> cropper = m_spCropper;
    CYKBSTR path;
    if (FAILED(cropper->SaveHeadCrop(path.Put())) || TextOf(path).empty())
        return E_FAIL;
    const ComPtr<IYKData> data = Util::Data::CreateYKData();
    const auto service = Util::Core::GetService<IHostCustomHead>();
    if (!data || !service)
        return E_FAIL;
    // Starting from NoAnswer means that a service call that sets no result counts as a refusal,
    // not as an acceptance.
    int result = CustomHeadResult::NoAnswer;
    service->SetCustomHead(path, data.Get(), &result);
    if (result == CustomHeadResult::Accepted)
        return Com::HandOut(data, head);
    // Only this refusal raises the event with its code; the earlier failures return E_FAIL without
    // one.
    Raise(HeadImagePage::kCommitRefusedEvent, {{L"error_code", result}});
    return E_FAIL;
}
COM_CATCH_RETURN()
