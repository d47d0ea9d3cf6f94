/*
 * Sits between the host's event services and one avatar control: events arrive through sinks
 * advised in the constructor, the movie's requests arrive through the COM methods, and whatever
 * needs the control gets it from Control(), as a counted reference or null. Status, typing and
 * face events end in NotifyStatus on the movie, while the avatar's refresh events end in a tip, a
 * reload or both. The movie's completion starts a timer, whose handler sends the current status in
 * a chat window before it shows the movie. The control's movie-active and refresh-pending flags
 * decide how a refresh event is treated.
 */
#include "Avatar/VezzoBusiness.h"

#include "Avatar/VezzoUIWrapper.h"
#include "Core/HostAccess.h"
#include "Core/ReportHelper.h"
#include "Core/VezzoHelper.h"
#include "Flash/FlashAvatar.h"
#include "Include/IContactImageMgr.h"
#include "Sdk/Client.h"
#include "Sdk/Files.h"
#include "Sdk/Stores.h"
#include "Sdk/Url.h"
#include "Services/IMainFilmMgr.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IYKVezzoActionMgr.h"

namespace {

// The code that the movie knows a status by, the counter of that status, and the log line that names it.
struct StatusNotice {
    WORD status;
    DWORD code;
    int counter;
    // A format with one %lu, which takes the shown user's number; null means that nothing is
    // logged.
    LPCWSTR log;
};

// FindStatusNotice takes the first row that matches. The code goes to the movie as decimal text,
// so Away is sent as "4" and Muted as "5".
constexpr StatusNotice kStatusNotices[] = {
    {ContactStatus::Online, 1, ReportCounter::StatusOnline, L"设置%lu的Vezzo状态为在线！"},
    {ContactStatus::Offline, 7, ReportCounter::StatusOffline, L"设置%lu的Vezzo状态为离线！"},
    {ContactStatus::Away, 4, ReportCounter::StatusAway, L"设置%lu的Vezzo状态为离开！"},
    {ContactStatus::Invisible, 6, ReportCounter::StatusInvisible, L"设置%lu的Vezzo状态为隐身！"},
    {ContactStatus::Busy, 3, ReportCounter::StatusBusy, L"设置%lu的Vezzo状态为忙碌！"},
    {ContactStatus::Zumi, 2, ReportCounter::StatusZumi, L"设置%lu的Vezzo状态为Zumi！"},
    {ContactStatus::Muted, 5, ReportCounter::StatusSilence, L"设置%lu的Vezzo状态为静音！"},
};
// A status that the movie has no code for is shown as online, without a log line.
constexpr StatusNotice kOtherStatus{0, 1, ReportCounter::StatusOnline, nullptr};

constexpr wchar_t kCookieStore[] = L"LocalCookie";
constexpr wchar_t kRouteName[] = L"route";
// Passed as text, in the same bag as the route's name, when the route sink is advised.
constexpr wchar_t kRouteLevel[] = L"800";

constexpr wchar_t kReportManualUpdateSucceeded[] = L"1F379561-DA96-40c9-A70F-D20C213CCDD1";
constexpr wchar_t kReportManualUpdateFailed[] = L"57755851-3294-4d13-A520-C5953F6DF5E0";

constexpr int kClickOwnInfoLink = 29;
constexpr int kClickFriendInfoLink = 30;

// A magic movie's name holds a dash from this place on.
constexpr size_t kMagicMovieDashFrom = 2;

// The store of the values that the movie keeps for each shown user; null without the host's stores.
ComPtr<IHostDataStore> OpenCookieStore()
{
    // Stays null when the host's stores are missing; SetValue and GetValue answer a null store
    // with E_FAIL.
    ComPtr<IHostDataStore> store;
    if (const auto stores = Util::Core::GetService<IHostDataStores>())
        stores->OpenStore(Util::Core::GetPluginName().c_str(), kCookieStore, StoreScope::User, &store);
    return store;
}

// The reference points into a table of static storage, so it stays valid after the call. The
// result has a code and a counter for whatever status is passed, but its log may be null and must
// be tested before use.
const StatusNotice& FindStatusNotice(WORD status)
{
    for (const StatusNotice& notice : kStatusNotices) {
        if (notice.status == status)
            return notice;
    }
    return kOtherStatus;
}

// Lends the control's movie client, or null when there is none. The control owns it, so use the
// pointer only while a reference to the control is held, and fetch it again after anything that
// may reload the control.
CFlashAvatar* MovieOf(CFlashAvatarControl* control)
{
    CFlashAvatar* avatar = nullptr;
    control->GetAvatar(&avatar);
    return avatar;
}

} // namespace

// Each sink advised here must be withdrawn in the destructor under the same interface id. No
// control is linked yet, so an event that arrives before SetControl finds Control() null and does
// nothing to an avatar.
CVezzoBusiness::CVezzoBusiness()
{
    using Util::Data::CreateYKData;
    Util::Core::Advise(__uuidof(IVezzoUpdateExt), GUID_NULL, nullptr, m_updateSink);
    Util::Core::Advise(__uuidof(IVezzoEvtExt), GUID_NULL, nullptr, m_imageChangeSink);
    // The entry is named by kLinkRoute, the same key that OnRouteData looks for when a link is
    // clicked.
    const ComPtr<IYKData> route =
        CreateYKData({{kLinkRoute, CYKStringW(kRouteName)}, {L"level", CYKStringW(kRouteLevel)}});
    Util::Core::Advise(__uuidof(IYKDataRouteFilter), GUID_NULL, route.Get(), m_routeSink);
    Util::Core::Advise(__uuidof(IYKContactIMStatusEvt), GUID_NULL, nullptr, m_statusSink);
    Util::Core::Advise(__uuidof(IInputStatusExt), GUID_NULL, nullptr, m_typingSink);
    Util::Core::Advise(__uuidof(IAFChatFrameExt), GUID_NULL, nullptr, m_chatFrameSink);
    // The filter does the narrowing here, because OnSignatureChange receives no arguments and
    // could not tell one kind of signature from another.
    Util::Core::Advise(__uuidof(IYKSignatureEvent), GUID_NULL, MakeTypeFilter(kValueAddedSignature).Get(),
                       m_signatureSink);
}

// Cuts the timer and the sinks off from this object while its members still exist; a new sink in
// the constructor needs its line here too.
CVezzoBusiness::~CVezzoBusiness()
{
    m_timer.Unbind();
    YKTimer::EraseTimerCallback(m_timer, YKTimer::kAllIds);
    // Unbinding comes before Unadvise, so that a sink the host still holds or calls in the
    // meantime no longer leads into an object that is being destroyed. The lambda is generic
    // because the sinks have different types.
    const auto withdraw = [](auto& sink, REFIID event) {
        sink.Unbind();
        Util::Core::Unadvise(event, sink);
    };
    withdraw(m_updateSink, __uuidof(IVezzoUpdateExt));
    withdraw(m_imageChangeSink, __uuidof(IVezzoEvtExt));
    withdraw(m_routeSink, __uuidof(IYKDataRouteFilter));
    withdraw(m_statusSink, __uuidof(IYKContactIMStatusEvt));
    withdraw(m_typingSink, __uuidof(IInputStatusExt));
    withdraw(m_chatFrameSink, __uuidof(IAFChatFrameExt));
    withdraw(m_signatureSink, __uuidof(IYKSignatureEvent));
}

// The pointer and the life token must change together, since Control() follows the pointer only
// while the token has not expired. A new link simply replaces the old one.
void CVezzoBusiness::SetControl(CVezzoUIWrapper* control)
{
    m_control = control;
    m_controlLife = control ? control->WatchLife() : std::weak_ptr<void>();
}

// The returned reference keeps the control alive through the calls made on it. The control lets go
// of its token first thing in its destructor, so the test also catches one that is halfway through
// destruction. The stale pointer is cleared, and later calls give null until SetControl links
// another control.
ComPtr<CVezzoUIWrapper> CVezzoBusiness::Control()
{
    // A control that has gone leaves a pointer that must not be followed.
    if (m_control && m_controlLife.expired())
        m_control = nullptr;
    return m_control;
}

// Completion

STDMETHODIMP CVezzoBusiness::OnAvatarComplete()
{
    // Erasing first restarts the wait: with a second notice 400 ms after the first, the movie is
    // shown once, 1400 ms after the first notice.
    YKTimer::EraseTimerCallback(m_timer, YKTimer::kAllIds);
    YKTimer::SetTimeout(kShowDelayMs, m_timer, kShowTimerId);
    return S_OK;
}

HRESULT CVezzoBusiness::OnTimer(UINT id)
{
    if (id != kShowTimerId)
        return E_INVALIDARG;
    // Erased before the calls below, so that a timer they might start again is not erased with
    // this one.
    YKTimer::EraseTimerCallback(m_timer, YKTimer::kAllIds);
    // The calls on the control can lead its owner to drop the control and this object together;
    // the extra reference holds this object until the method returns. The other handlers and
    // requests that open with this line do so for the same reason.
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!control)
        return S_OK;
    // Sent before the control shows the movie, so that the avatar appears with its status already
    // set. The result is ignored: a refused notice does not keep the movie hidden.
    if (control->GetScene() == AvatarScene::ChatWindow)
        SetAvatarVarForStatusInfo(0);
    if (!Util::Misc::IsServerControlBitOn(ControlBit::DynamicShow)) {
        if (CFlashAvatar* movie = MovieOf(control.Get()))
            movie->NotifyDynaShowOn();
    }
    control->OnAvatarComplete();
    return S_OK;
}

// Status, typing and face actions

HRESULT CVezzoBusiness::SetAvatarVarForStatusInfo(WORD status)
{
    const ComPtr<CVezzoUIWrapper> control = Control();
    // A refusal here comes before any counter is raised or line logged.
    if (!control || !control->IsMovieActive() || !Util::Misc::IsServerControlBitOn(ControlBit::StatusNotices))
        return E_FAIL;
    const DWORD uin = control->GetUin();
    if (status == 0)
        status = Util::Contact::GetStatus(uin);
    const StatusNotice& notice = FindStatusNotice(status);
    // Counts the status even when there is no movie client; the face action further down is
    // counted only when a notice was sent.
    CReportHelper::IncReportData(notice.counter, 1);
    if (notice.log)
        VEZZO_LOG(LogKey::Vezzolog, notice.log, uin);
    // "ONLINE" names the kind of notice, not the status: a busy user is sent as "ONLINE" with "3",
    // an offline one as "ONLINE" with "7".
    if (CFlashAvatar* movie = MovieOf(control.Get())) {
        movie->NotifyStatus(L"ONLINE", Format(L"%lu", notice.code).c_str());
        CReportHelper::IncReportData(ReportCounter::FaceAction, 1);
    }
    return S_OK;
}

HRESULT CVezzoBusiness::OnContactIMStatusEvt(DWORD kind, DWORD uin, IYKData* status)
{
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!control || uin != control->GetUin())
        return E_INVALIDARG;
    if (kind != StatusEvent::Changed)
        return E_FAIL;
    if (!status)
        return E_INVALIDARG;
    if (!VezzoHelper::IsFaceActionEnabled()) {
        VEZZO_LOG(LogKey::Vezzolog, L"设置关闭，所以不传递在线状态");
        return E_FAIL;
    }
    const WORD previous = Bag::Get<WORD>(status, L"wPreviousStatus");
    const WORD current = Bag::Get<WORD>(status, L"wStatus");
    // An event that repeats the old status sends nothing. A current value of 0 makes the called
    // method look up the contact's status itself.
    if (previous != current)
        SetAvatarVarForStatusInfo(current);
    return S_OK;
}

// Serves two sources: the typing sink, and OnChatFrameEvent, which passes the own number with 1
// for text in the edit box and 0 for none. The state reaches the movie as signed decimal text, so
// 0xFFFFFFFF would be sent as "-1". An event for another user is no failure and gives S_OK.
HRESULT CVezzoBusiness::OnBuddyInputing(DWORD uin, DWORD state)
{
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!Util::Misc::IsServerControlBitOn(ControlBit::StatusNotices) || !control)
        return E_FAIL;
    if (!VezzoHelper::IsFaceActionEnabled()) {
        VEZZO_LOG(LogKey::Vezzolog, L"设置关闭，所以不传递");
        return E_FAIL;
    }
    CFlashAvatar* movie = MovieOf(control.Get());
    if (movie && uin == control->GetUin() && VezzoHelper::IsInChatWnd(control->GetElement())) {
        VEZZO_LOG(LogKey::Vezzolog, L"设置输入状态为在%d！", static_cast<int>(state));
        movie->NotifyStatus(L"INPUT", Format(L"%d", static_cast<int>(state)).c_str());
        CReportHelper::IncReportData(ReportCounter::InputAction, 1);
    }
    return S_OK;
}

// Chat messages may lead to a face action, edit box changes to a typing notice. Events that do not
// concern this control are answered with S_OK, not with an error.
HRESULT CVezzoBusiness::OnChatFrameEvent(DWORD uin, DWORD event, IYKData* data)
{
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!control)
        return S_OK;
    if (event == ChatFrameEvent::Message) {
        const DWORD partner = control->GetChatPeerUin();
        if (!data || control->GetScene() != AvatarScene::ChatWindow)
            return S_OK;
        // Find tells a missing field from a 0 or a false; a message that lacks either field is
        // dropped. The frame must equal this window's chat partner, so that a message in another
        // chat does not move this avatar.
        const std::optional<DWORD> frame = Bag::Find<DWORD>(data, L"dwChatFrameID");
        const std::optional<bool> selfMessage = Bag::Find<bool>(data, L"bSelfMsg");
        if (!frame || *frame != partner || !selfMessage)
            return S_OK;
        // Finds whose avatar should act. With the own number 100 and a chat with 200, a message
        // marked bSelfMsg gives writer 100, and only a control that shows 100 goes on; an unmarked
        // one from 200 concerns only a control that shows 200.
        const DWORD writer = *selfMessage ? Util::Contact::GetSelfUin() : uin;
        if (writer != control->GetUin())
            return S_OK;
        VEZZO_LOG(LogKey::Vezzolog, L"收到%lu发的消息", uin);
        return FireDynamicExpression(data);
    }
    if (event == ChatFrameEvent::EditChanged && data) {
        // The own avatar in a chat window types while the user has text in the edit box.
        const bool hasText = Bag::Get<bool>(data, L"bHasTextInEdit");
        // Passing the own number makes a control that shows the chat partner ignore the event,
        // through the comparison in OnBuddyInputing.
        return OnBuddyInputing(Util::Contact::GetSelfUin(), hasText ? 1 : 0);
    }
    return S_OK;
}

HRESULT CVezzoBusiness::FireDynamicExpression(IYKData* message)
{
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!message || !control)
        return E_FAIL;
    const auto actions = Util::Core::GetService<IYKVezzoActionMgr>();
    if (!actions)
        return E_FAIL;
    // -1 stands for no face, and starting with it covers a call that leaves the value alone. A
    // face of 0 is a real one and is sent.
    int face = -1;
    actions->GetActionFaceFromMsg(message, control->GetUin(), &face);
    VEZZO_LOG(LogKey::Vezzolog, L"得到随动的表情id为%d发的消息", face);
    if (CFlashAvatar* movie = MovieOf(control.Get()); movie && face != -1) {
        movie->NotifyStatus(L"FACE", Format(L"%d", face).c_str());
        CReportHelper::IncReportData(ReportCounter::FaceAction, 1);
    }
    return S_OK;
}

// The avatar's refresh

HRESULT CVezzoBusiness::OnVezzo2Update(DWORD uin, IYKData* result)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!control || uin != control->GetUin() || !result)
        return S_OK;
    const bool avatarUser = VezzoHelper::IsVezzo2User(uin);
    const bool noNeedUpdate = Bag::Get<bool>(result, LoaderAnswer::kNoNeedUpdate);
    // A movie that stands stays when nothing changed, unless the user asked and waits for the outcome.
    if (control->IsMovieActive() && !control->IsRefreshPending() && avatarUser && noNeedUpdate)
        return S_OK;
    const int outcome = Bag::Get<int>(result, LoaderAnswer::kDownloadResult, -1);

    // The user asked for this refresh and waits, so each known outcome has its tip: 1 for updated,
    // 2 for failed, 3 for nothing new. An unknown outcome shows no tip but still ends the wait.
    if (avatarUser && control->IsRefreshPending()) {
        switch (outcome) {
        case DownloadResult::Updated:
            CReportHelper::ReportOutcome(VEZZO_HERE, L"手动更新形象成功！", kReportManualUpdateSucceeded);
            control->ShowUpdateTip(1);
            break;
        case DownloadResult::Failed:
            CReportHelper::ReportOutcome(VEZZO_HERE, L"手动更新形象失败！", kReportManualUpdateFailed);
            control->ShowUpdateTip(2);
            break;
        case DownloadResult::NoUpdate:
            control->ShowUpdateTip(3);
            break;
        default:
            break;
        }
        // Load falls back to the still picture and builds the movie anew, so a failed download
        // leaves the present display alone. Every other outcome reloads, including the one with
        // nothing new.
        if (outcome != DownloadResult::Failed)
            control->Load();
        control->SetRefreshPending(FALSE);
        return S_OK;
    }

    // Only a user who is not a Vezzo2 user gets this far with both conditions true, since the
    // tests above have returned for the others. The refresh flag stays as it was.
    if (control->IsMovieActive() && noNeedUpdate)
        return S_OK;
    // The movie that stands keeps taking notices until the new one replaces it.
    const BOOL movieActive = control->IsMovieActive();
    control->Load();
    // Puts back the value read before Load, whatever Load made of it; while the flag is clear,
    // SetAvatarVarForStatusInfo refuses every status.
    control->SetMovieActive(movieActive);
    control->SetRefreshPending(FALSE);
    return S_OK;
}

// Counterpart of OnVezzo2Update for a registered user who is not a Vezzo2 user, and active only
// while a refresh is pending. It uses the same tip numbers, and an unknown event type shows no tip
// but still ends the wait and reloads.
HRESULT CVezzoBusiness::OnImageChange(DWORD uin, long eventType, BSTR)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!control || uin != control->GetUin())
        return S_OK;
    if (!control->IsRefreshPending() || VezzoHelper::IsVezzo2User(uin) || !VezzoHelper::IsRegistered(uin))
        return S_OK;
    switch (eventType) {
    case VezzoFileLoaderEvt::SUCCEEDED:
        control->ShowUpdateTip(1);
        break;
    case VezzoFileLoaderEvt::FAILED:
        control->ShowUpdateTip(2);
        break;
    case VezzoFileLoaderEvt::UNCHANGED:
        control->ShowUpdateTip(3);
        break;
    default:
        break;
    }
    control->SetRefreshPending(FALSE);
    if (eventType != VezzoFileLoaderEvt::FAILED)
        control->Load();
    return S_OK;
}

// Signatures and links

HRESULT CVezzoBusiness::OnSignatureChange()
{
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!control)
        return E_FAIL;
    // The market address is signed, so a changed signature outdates the one the movie holds; it is
    // built again and handed over.
    const CYKStringW url = control->BuildMarketUrl();
    if (CFlashAvatar* movie = MovieOf(control.Get()))
        movie->NotifyMarketUrl(url.c_str());
    return S_OK;
}

// One handler in a chain: after a link click has been looked at, and for keys other than
// kLinkRoute, the call goes on to the next handler, whose answer is returned.
HRESULT CVezzoBusiness::OnRouteData(LPCWSTR key, IYKData* data, IYKData* result)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!data || !result || !control)
        return E_FAIL;
    if (TextOf(key) == kLinkRoute) {
        if (!Util::Core::GetService<IHostLinkRouting>())
            return E_FAIL;
        const GUID link = Bag::Get<GUID>(data, L"guidLink", GUID_NULL);
        const ComPtr<IYKData> info = Bag::GetBag(data, L"pIDataInfo");
        if (!info)
            return E_FAIL;
        const DWORD partner = VezzoHelper::GetUinFromChatWnd(control->GetElement());
        const DWORD frame = Bag::Get<DWORD>(info, L"dwChatFrameID");
        // Limits the click to the control in the chat window where it was made. The test for 0
        // keeps a control without a chat partner from matching a frame number of 0.
        if (partner != 0 && partner == frame)
            OpenInfoPage(link, frame, *control.Get());
    }
    const auto router = Util::Core::GetService<IHostDataRouter>();
    if (!router)
        return E_FAIL;
    return router->RouteToNext(key, data, result);
}

// The kind of link and the shown user must agree. In a chat with 200 under the own number 100, the
// friend's link opens the page only from a control that shows 200, and the own link only from one
// that shows 100, so two controls in one window do not both open it. Other links are left alone.
void CVezzoBusiness::OpenInfoPage(const GUID& link, DWORD partner, CVezzoUIWrapper& control)
{
    DWORD shown = 0;
    if (IsEqualGUID(link, AvatarInfoLink::kFriend) && control.GetUin() == partner) {
        shown = partner;
        CReportHelper::ReportClickData(kClickFriendInfoLink);
    } else if (IsEqualGUID(link, AvatarInfoLink::kOwn) && control.GetUin() == Util::Contact::GetSelfUin()) {
        shown = Util::Contact::GetSelfUin();
        CReportHelper::ReportClickData(kClickOwnInfoLink);
    } else {
        return;
    }
    CFmtString format = Util::URL::GetSignFmt();
    format.PropertyDWord(L"OPUIN", shown);
    Util::URL::OpenUrlInIM(format.DoFormat(TextOf(LoadPluginString(L"IDS_VEZZO_INFO_URL"))), UrlModifyLevel::Full,
                           L"vezzo");
}

// The movie's requests

STDMETHODIMP CVezzoBusiness::OpenMagicMovie(BSTR movie, const RECT* rect)
try {
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const ComPtr<CVezzoUIWrapper> control = Control();
    const auto mainFilm = Util::Core::GetService<IMainFilmMgr>();
    if (!control || !mainFilm)
        return E_FAIL;
    CYKBSTR folder;
    if (FAILED(mainFilm->GetMainFilmDir(folder.Put())))
        return E_FAIL;
    // The movie names a file of the client movie's folder, and nothing outside it.
    const CYKStringW name = TextOf(movie);
    // The search for the dash starts at index 2: "ab-1.swf" passes, while "a-1.swf" is refused
    // because its only dash is at index 1. Both tests must hold before the name is joined to the
    // folder.
    if (name.find(L'-', kMagicMovieDashFrom) == CYKStringW::npos || !MovieCall::StaysInFolder(name))
        return E_FAIL;
    const CYKStringW url = FS::ConvertToPureFile(folder.Text()) + name;
    const POINT origin = control->GetMagicMovieOrigin();
    control->CreateMagicMovie(&origin, rect, url.c_str());
    CReportHelper::IncReportData(
        control->IsOwnAvatar() ? ReportCounter::InsideStartUpAnimate : ReportCounter::FriendStartUpAnimate, 1);
    return S_OK;
}
// Ends the function's try block by turning an exception into a result code, since none may cross a
// COM call. The requests below end the same way.
COM_CATCH_RETURN()

STDMETHODIMP CVezzoBusiness::ShowFastPage()
try {
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!control)
        return E_FAIL;
    // Unlike OpenQuickPanel, this works in every scene and passes no address.
    control->ShowQuickChangePage(nullptr);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoBusiness::OpenURL(BSTR url)
try {
    Util::URL::OpenUrlInIM(TextOf(url), UrlModifyLevel::Medium, {});
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoBusiness::SetValue(BSTR name, BSTR value)
try {
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!control)
        return E_FAIL;
    if (!name)
        return E_INVALIDARG;
    const ComPtr<IHostDataStore> store = OpenCookieStore();
    if (!store)
        return E_FAIL;
    ComPtr<IYKData> record;
    // Records are kept by the shown user's number, so a value stored for one avatar is not read
    // for another. User 0 has no record, and nothing is stored for it.
    if (const DWORD uin = control->GetUin(); uin && SUCCEEDED(store->OpenRecord(uin, &record)) && record)
        record->Set(name, TextOf(value));
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoBusiness::GetValue(BSTR name, BSTR* value)
try {
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!control)
        return E_FAIL;
    if (!name || !value)
        return E_INVALIDARG;
    const ComPtr<IHostDataStore> store = OpenCookieStore();
    if (!store)
        return E_FAIL;
    ComPtr<IYKData> record;
    // A name without a stored text is no error: *value stays as the caller set it, and the result
    // is S_OK.
    if (const DWORD uin = control->GetUin(); uin && SUCCEEDED(store->GetRecord(uin, &record)) && record) {
        if (const std::optional<CYKStringW> text = Bag::Find<CYKStringW>(record, name))
            return HandOutText(*text, value);
    }
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoBusiness::ShowMinibar(BOOL show)
try {
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!control)
        return E_FAIL;
    // Outside a chat window the request is accepted and does nothing; OpenQuickPanel,
    // CloseMagicMovie, RefreshMovie and ToggleWin follow the same rule.
    if (control->GetScene() == AvatarScene::ChatWindow)
        control->EnableFuncPanel(show);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoBusiness::OpenQuickPanel(BSTR url)
try {
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!control)
        return E_FAIL;
    if (control->GetScene() == AvatarScene::ChatWindow)
        control->ShowQuickChangePage(url);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoBusiness::CloseMagicMovie()
try {
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!control)
        return E_FAIL;
    // The result is dropped, so a request to close when no magic movie is open still gives S_OK.
    if (control->GetScene() == AvatarScene::ChatWindow)
        control->DeleteMagicMovie();
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoBusiness::RefreshMovie()
try {
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!control)
        return E_FAIL;
    if (control->GetScene() != AvatarScene::ChatWindow)
        return S_OK;
    // Only asks for the update; reloading the control is left to OnVezzo2Update and OnImageChange.
    // The refresh flag is not set here, and without it those handlers show no tip.
    if (const auto images = Util::Core::GetService<IContactImageMgr>())
        images->UpdateContactImage(control->GetUin(), TRUE);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoBusiness::ToggleWin(int value)
try {
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const ComPtr<CVezzoUIWrapper> control = Control();
    if (!control)
        return E_FAIL;
    // The value is a trigger, not a target state: any value but 0 flips the stretch, so sending 1
    // twice flips it and flips it back.
    if (control->GetScene() == AvatarScene::ChatWindow && value != 0)
        control->ToggleStretch();
    return S_OK;
}
COM_CATCH_RETURN()
