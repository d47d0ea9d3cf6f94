/*
 * Shows a user's avatar in two stages: a still picture at once and, after a timer, a Flash movie
 * that replaces it when the movie reports the avatar as drawn. Create needs a uin and a business
 * object and calls Load, which shows the picture and starts the timer; the timer makes the movie
 * object, and Reload fills it with files and variables. m_avatar tells that a movie object exists,
 * m_movieActive that it has been loaded, and input and layout test them before they touch the
 * movie. With a player that is too old, the picture stays.
 */
#include "Avatar/FlashAvatarControl.h"

#include "Core/HostAccess.h"
#include "Core/ReportHelper.h"
#include "Core/VezzoHelper.h"
#include "Flash/FlashAvatar.h"
#include "Flash/FlashPlayWnd.h"
#include "Include/IContactImageMgr.h"
#include "Sdk/Client.h"
#include "Sdk/Files.h"
#include "Sdk/Flash.h"
#include "Sdk/Report.h"
#include "Sdk/Url.h"
#include "Services/IMainFilmMgr.h"
#include "Services/ISelfImageMgr.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IVezzoFileMgr.h"
#include "Services/IYKBaseImageUpdateMgr.h"
#include "Services/IYKVezzoFileLoader.h"

namespace {

// Indexed by the AvatarScene value, so the order must follow that enumeration. The empty name
// makes AddSceneReport leave an address as it is.
constexpr LPCWSTR kSceneNames[] = {L"",      L"IMChatWindow", L"MyInfo_PersonalInfo", L"FriendInfo",
                                   L"MyTip", L"FriendTip",    L"Reminder_MemberTip"};

constexpr wchar_t kSnapShotName[] = L"SnapShot";
// The default avatar is the movie's item 1; the mobile overlay lies far above every item.
constexpr int kDefaultAvatarItem = 1;
constexpr int kMobileOverlayItem = 10000;
// A gender GIF stands lower in its picture than a snapshot does.
constexpr int kGenderGifDrop = 20;

constexpr wchar_t kReportOwnCardClick[] = L"56618501-7DCA-4943-8494-443AFF4009A8";
constexpr wchar_t kReportMobileClick[] = L"C7D75EE2-19D2-4525-970B-721874E09EED";
constexpr wchar_t kReport3GClick[] = L"91D5BE4E-25E3-4E71-A21B-1581AE4FE0F0";

// Where a narrow control puts the avatar: centred, and as high as the control allows.
POINT NarrowOffset(SIZE size, DWORD uin, const CYKStringW& picture)
{
    // The style stays 0 when the file manager cannot be had; then only the picture's file name can
    // bring the extra drop.
    DWORD style = 0;
    if (ComPtr<IVezzoFileMgr> files; GetVezzoFileMgr(&files) && files)
        files->GetUserStyle(uin, &style);
    const bool genderGif =
        picture.find(L"vezzo2_boy.gif") != CYKStringW::npos || picture.find(L"vezzo2_girl.gif") != CYKStringW::npos;
    // Half of the spare width goes to the left, and two sevenths of the spare height go above. A
    // control 10 pixels narrower and 14 pixels taller than the avatar gives x = -5 and y = 28 / 7
    // = 4, or 24 with the drop. A negative offset cuts both sides of the avatar evenly.
    const LONG x = (size.cx - CFlashAvatarControl::kAvatarSize.cx) / 2;
    const LONG y =
        (2 * size.cy - 2 * CFlashAvatarControl::kAvatarSize.cy) / 7 + (style == 1 || genderGif ? kGenderGifDrop : 0);
    return {x, y};
}

CYKStringW PureFile(const CYKStringW& path)
{
    // An empty path skips the conversion and stays empty, so that callers can still recognise it
    // as no file.
    return path.empty() ? path : FS::ConvertToPureFile(path);
}

// "%d|%d|%d|%d|%d|%d|%d" of the services that the movie shows beside the avatar.
CYKStringW FlagString(DWORD uin)
{
    const auto has = [uin](VasFlag flag) { return Util::Contact::IsVASFlagValid(uin, flag) ? 1 : 0; };
    // Three services share the fifth place, and one of them is enough to set it. A user with only
    // Vip and Service26 gives "1|0|0|0|1|0|0". The order of the places is what the movie reads, so
    // it must not change.
    const int premium = has(VasFlag::Service39) || has(VasFlag::Service26) || has(VasFlag::Service110);
    return Format(L"%d|%d|%d|%d|%d|%d|%d", has(VasFlag::Vip), has(VasFlag::Service7), has(VasFlag::Service21),
                  has(VasFlag::Service5), premium, has(VasFlag::Service40), has(VasFlag::Service109));
}

// What the movie calls the kind of the chat partner's avatar.
unsigned AvatarKind(DWORD uin)
{
    // The first match wins: a user who passes several of these tests is reported by the earliest
    // one, so the order of the tests matters.
    if (VezzoHelper::IsVezzo2User(uin))
        return 2;
    if (VezzoHelper::IsRegistered(uin))
        return 1;
    if (VezzoHelper::IsVASFlag18User(uin))
        return 3;
    return 0;
}

} // namespace

// MobileAvatarInfo

void MobileAvatarInfo::Set(DWORD uin, int shownScene)
{
    // Reload calls this before it does anything else, even when it then falls back to the still
    // picture, so the overlay and the mark's address follow the user loaded last.
    scene = shownScene;
    type = Util::Contact::GetMobileUserType(uin);
}

BOOL MobileAvatarInfo::HasOverlay() const
{
    // Outside the chat window there is no overlay, whatever the type. Reload asks this before it
    // attaches the overlay movie, and the click handler before it tests the mark, so the mark
    // reacts only where it may be shown.
    return scene == AvatarScene::ChatWindow &&
           (type == MobileUserType::Wap || type == MobileUserType::ThirdGeneration || type == MobileUserType::Mobile);
}

RECT MobileAvatarInfo::GetMarkRect(SIZE size) const
{
    // Measured from the lower edge, 27 pixels wide and 40 high: a control 200 pixels high gives
    // top 137 and bottom 177. The left edge lies 2 pixels outside the control. The same rectangle
    // places the overlay and tests the click, so both move together when it is changed.
    return {-2, size.cy - 63, 25, size.cy - 23};
}

CYKStringW MobileAvatarInfo::GetOverlayMoviePath() const
{
    switch (type) {
    case MobileUserType::Wap:
        return GetPluginLocaleKey() + L"wireless_overlay_wap.swf";
    case MobileUserType::ThirdGeneration:
        return GetPluginLocaleKey() + L"wireless_overlay_3g.swf";
    case MobileUserType::Mobile:
        return GetPluginLocaleKey() + L"wireless_overlay.swf";
    // Callers ask HasOverlay first, so the empty path is not attached.
    default:
        return {};
    }
}

CYKStringW MobileAvatarInfo::GetMarkUrl() const
{
    LPCWSTR key = nullptr;
    switch (type) {
    case MobileUserType::Wap:
        key = L"IDS_AVATAR_MARK_WAP";
        break;
    case MobileUserType::ThirdGeneration:
        key = L"IDS_AVATAR_MARK_3G";
        break;
    case MobileUserType::Mobile:
        key = L"IDS_AVATAR_MARK_MOBILE";
        break;
    default:
        return {};
    }
    // The scene is fixed because only the chat window has the mark. A text that cannot be loaded
    // as an address stays empty through AddReport, and the click handler opens nothing for it.
    return Util::URL::AddReport(TextOf(LoadPluginString(key)), kSceneNames[AvatarScene::ChatWindow]);
}

// CFlashAvatarControl

CFlashAvatarControl::CFlashAvatarControl() = default;

CFlashAvatarControl::~CFlashAvatarControl()
{
    m_life.reset();
    // The pop-up was given the main movie's engine, so it goes before DestroyAvatar closes that
    // engine. Timer and listeners are taken off before the members they work on are released.
    m_magicMovie.reset();
    DestroyAvatar();
    YKTimer::EraseTimerCallback(m_delayLoadTimer, kDelayLoadTimerId);
    m_delayLoadTimer.Unbind();
    m_snapShotMessages.Detach();
    m_frameMessages.Detach();
    m_movieMessages.Detach();
    RemoveEventListener(m_closingSink);
    m_business.Reset();
    m_snapShot.Reset();
    m_parent.Reset();
}

void CFlashAvatarControl::SetBusiness(IVezzoBusiness* business)
{
    if (m_business.Get() != business)
        m_business = business;
}

LPCWSTR CFlashAvatarControl::GetSceneName() const
{
    return m_scene >= AvatarScene::ChatWindow && m_scene <= AvatarScene::MemberTip ? kSceneNames[m_scene] : L"";
}

STDMETHODIMP CFlashAvatarControl::Create(IGFElement* parent)
try {
    // The uin and the business object must be set before Create; Reload hands the business object
    // to the movie.
    if (m_uin == 0 || !m_business)
        return E_FAIL;
    VEZZO_PERF_SCOPE(1, L"*.CFlashVezzoControl::Create");
    RETURN_IF_FAILED(CGFElementImpl::Create(parent));
    AddEventListener(GFEvent::Closing, m_closingSink);
    m_parent = parent;
    // Load only shows the picture and starts the timer. m_parent has to be set by the time the
    // timer fires, because CreateAvatarCtrlAndLoad loads no movie without it.
    Load();

    // The frame's messages are an extra: if there is no frame or attaching fails, the avatar still
    // works, but it gets no activation state and the pop-up does not follow the window.
    if (const ComPtr<IGFFrame> frame = GetFrame(); frame && SUCCEEDED(m_frameMessages.Attach(frame.Get()))) {
        m_frameMessages.AddHandler(frame.Get(), GFMsg::Activate, &CFlashAvatarControl::OnAioStateMessage);
        for (const UINT moved : {GFMsg::Moved, GFMsg::Resized})
            m_frameMessages.AddHandlerEx(frame.Get(), moved, &CFlashAvatarControl::OnRelayout);
    }
    SetCursorShape(IDC_HAND);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CFlashAvatarControl::Uninit()
{
    // The timer goes first, so that it cannot start a movie for a control that has left its
    // parent.
    YKTimer::EraseTimerCallback(m_delayLoadTimer, kDelayLoadTimerId);
    m_delayLoadTimer.Unbind();
    m_snapShotMessages.Detach();
    m_frameMessages.Detach();
    RemoveEventListener(m_closingSink);
    m_movieMessages.Detach();
    // The parent holds this control; it must not be held back by it once the control has left. The still picture went
    // with the control's children, and the pop-up would stay over nothing: a control created again makes both anew.
    m_parent.Reset();
    m_snapShot.Reset();
    m_magicMovie.reset();
    return CGFElementImpl::Uninit();
}

HRESULT CFlashAvatarControl::OnElementClosing(UINT, IGFElement*, IYKData*)
{
    // The movie must not reach the business object, nor the engine this element, once the element is going.
    if (m_avatar) {
        // The owner is released before the engine is closed, so nothing that the movie calls while
        // closing reaches the business object. m_avatar itself stays set until DestroyAvatar.
        m_avatar->ReleaseOwner();
        m_avatar->CloseEngine();
    }
    return S_OK;
}

HRESULT CFlashAvatarControl::Load()
{
    if (m_movieActive && m_avatar) {
        if (ComPtr<IFlashEngine> engine; SUCCEEDED(m_avatar->GetEngine(&engine)) && engine)
            engine->SetHidden(false);
    }
    // From here until Reload has finished, clicks take the way of the still picture, and a late
    // OnAvatarComplete of the old movie returns without hiding the picture.
    m_movieActive = FALSE;
    m_magicMovie.reset();
    LoadGifAvatar();
    DelayLoadFalshAvatar();
    return S_OK;
}

HRESULT CFlashAvatarControl::LoadGifAvatar()
{
    VEZZO_PERF_SCOPE(1, L"*.CFlashVezzoControl::LoadGifAvatar");
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo：LoadGifAvatar(%lu)\n", m_uin);
    // The picture element is made once and reused by later loads; Uninit drops it, and then the
    // next load makes a new one.
    if (!m_snapShot)
        CreateSnapShotElement();
    ShowStillPicture(m_uin);
    return S_OK;
}

void CFlashAvatarControl::CreateSnapShotElement()
{
    const ComPtr<IGFImage> picture = Util::GF::CreateObject<IGFImage>();
    if (!picture)
        return;
    GFProperties properties = picture->GetProperties();
    properties.name = kSnapShotName;
    properties.position = {0, 0};
    properties.size = kAvatarSize;
    properties.cursor = IDC_HAND;
    properties.toolTip = TextOf(LoadPluginString(L"IDS_VEZZO_TIP_MARKET"));
    // Presses and right clicks on the picture are the control's, as they are on the movie.
    properties.passesInput = true;
    picture->SetProperties(properties);
    // m_snapShot is set only after Create has succeeded, so a non-null member can be used without
    // another test. On failure the control goes on without a still picture.
    if (FAILED(picture->Create(GetElement())))
        return;
    m_snapShot = picture;
    if (SUCCEEDED(m_snapShotMessages.Attach(picture.Get())))
        m_snapShotMessages.AddHandler(picture.Get(), GFMsg::LButtonClick, &CFlashAvatarControl::OnSnapShotClick);
}

BOOL CFlashAvatarControl::GetAvatarImagePath(DWORD uin, BSTR* path)
{
    ComPtr<IVezzoFileMgr> files;
    if (!GetVezzoFileMgr(&files) || !files)
        return FALSE;
    *path = VezzoHelper::GetStillImagePath(uin).Detach();
    return TRUE;
}

HRESULT CFlashAvatarControl::ShowStillPicture(DWORD uin)
{
    if (!m_snapShot)
        return E_FAIL;
    CYKBSTR path;
    if (!GetAvatarImagePath(uin, path.Put()))
        return E_FAIL;
    const CYKStringW picture = path.Text();
    // A picture that is not there leaves the one shown before.
    if (!picture.empty() && FS::IsFileExist(picture))
        m_snapShot->SetPicture(picture);
    // Only a narrow control moves the picture. It uses the same NarrowOffset as the movie in
    // Reload, so the avatar does not jump when the movie takes over.
    if (const SIZE size = GetSize(); size.cx < kNarrowWidth)
        m_snapShot->SetPosition(NarrowOffset(size, uin, picture));
    m_snapShot->SetHidden(false);
    return S_OK;
}

HRESULT CFlashAvatarControl::DelayLoadFalshAvatar()
{
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo：启动延时加载%lu的VezzoFlash形象，定时器时长为(%d)\n", m_uin,
              static_cast<int>(kDelayLoadMs));
    // The callback must be bound before the interval starts. The interval would repeat, but
    // OnTimer_DelayLoad erases it at the first tick, so each Load leads to one movie load.
    m_delayLoadTimer.Bind(&CFlashAvatarControl::OnTimer_DelayLoad);
    YKTimer::SetInterval(kDelayLoadMs, m_delayLoadTimer, kDelayLoadTimerId);
    return S_OK;
}

HRESULT CFlashAvatarControl::OnTimer_DelayLoad(UINT id)
{
    if (id != kDelayLoadTimerId)
        return E_INVALIDARG;
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo：开始加载(%lu)的VezzoFlash形象\n", m_uin);
    // Erased before the load and not after it: loading runs the movie's code, and another tick
    // during that time would start a second load.
    YKTimer::EraseTimerCallback(m_delayLoadTimer, kDelayLoadTimerId);
    m_delayLoadTimer.Unbind();
    return CreateAvatarCtrlAndLoad();
}

void CFlashAvatarControl::DestroyAvatar()
{
    // The pointer is moved out first, so code called back while the engine closes already finds
    // m_avatar null and leaves the dying movie alone. Calling this without a movie does nothing.
    std::unique_ptr<CFlashAvatar> avatar = std::move(m_avatar);
    if (!avatar)
        return;
    m_movieMessages.Detach();
    avatar->ReleaseOwner();
    avatar->CloseEngine();
}

HRESULT CFlashAvatarControl::CreateAvatarCtrlAndLoad()
try {
    // The movie's calls can lead to the release of this control; the extra reference keeps it
    // valid until the method returns.
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo：CreateAvatarCtrlAndLoad(%lu)\n", m_uin);
    DestroyAvatar();
    m_avatar = std::make_unique<CFlashAvatar>();

    DWORD versionMS = 0;
    DWORD versionLS = 0;
    // The version is asked through the avatar object, which is why it is made before it is known
    // whether the player will do.
    m_avatar->GetFlashVersionChecked(&versionMS, &versionLS);
    m_flashVersion = versionMS;
    if (versionMS < Flash::kVersion8) {
        // The still picture stays until the next Load.
        DestroyAvatar();
        return E_FAIL;
    }
    // Without a parent the control has left its window, and the movie object stays empty.
    if (m_parent) {
        Layout();
        Reload(m_uin, 1);
    }
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT CFlashAvatarControl::Reload(DWORD uin, DWORD reason)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    VEZZO_PERF_SCOPE(1, L"*.CFlashVezzoControl::Reload");
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo：Reload(%lu, %d)\n", uin, static_cast<int>(reason));
    m_mobile.Set(uin, m_scene);
    // Without a movie object, for example with an old player, a reload just changes the still
    // picture.
    if (!m_avatar)
        return ShowStillPicture(uin);

    ComPtr<IVezzoFileMgr> files;
    GetVezzoFileMgr(&files);
    const ComPtr<IMainFilmMgr> mainFilm = Util::Core::GetService<IMainFilmMgr>();
    if (!files || !mainFilm)
        return E_FAIL;
    CYKBSTR mainMovie;
    CYKBSTR movieFolder;
    if (FAILED(mainFilm->GetMainFilmPath(mainMovie.Put())) || FAILED(mainFilm->GetMainFilmDir(movieFolder.Put())))
        return E_FAIL;
    const CYKStringW moviePath = PureFile(mainMovie.Text());
    const CYKBSTR folder(PureFile(movieFolder.Text()));

    CYKBSTR still;
    GetAvatarImagePath(uin, still.Put());
    const CYKStringW overlay = PureFile(still.Text());

    const SIZE size = GetSize();
    // In size state 1 the movie gets the avatar's full height even if the control is lower at the
    // moment. A narrow control gives the movie the avatar's own size instead and shifts it by
    // m_avatarOffset, which Layout passes on again later.
    RECT rect{0, 0, size.cx, m_sizeState == 1 ? kAvatarSize.cy : size.cy};
    m_avatarOffset = {0, 0};
    if (size.cx < kNarrowWidth) {
        m_avatarOffset = NarrowOffset(size, uin, overlay);
        rect = {0, 0, kAvatarSize.cx, kAvatarSize.cy};
    }

    CYKBSTR avatarXml;
    CYKBSTR functionXml;
    BOOL complete = FALSE;
    // complete decides between two ways of starting. With it, the movie builds the avatar from the
    // two XML files; without it, the still picture is passed to LoadFlash and a default avatar is
    // attached as an item.
    files->GetVezzo2XmlFiles(uin, avatarXml.Put(), functionXml.Put(), &complete);

    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo：LoadFlash(%s, %s)\n", moviePath, overlay);
    {
        VEZZO_PERF_SCOPE(1, L"*.LoadFlash");
        RETURN_IF_FAILED(m_avatar->LoadFlash(GetElement(), moviePath.c_str(), complete ? L"" : overlay.c_str(), &rect,
                                             &m_avatarOffset, 0, m_business.Get()));
    }

    const CYKBSTR selfUin(Format(L"%lu", Util::Contact::GetSelfUin()));
    const CYKBSTR marketUrl(BuildMarketUrl());
    DWORD avatarTimeStamp = 0;
    DWORD functionTimeStamp = 0;
    files->GetXmlInfo(uin, &avatarTimeStamp, &functionTimeStamp);

    FlashInitParams params;
    params.selfUin = selfUin;
    params.firstSwitch = TRUE;
    params.marketUrl = marketUrl;
    params.secondSwitch = TRUE;
    params.baseFolder = folder;
    params.avatarTimeStamp = avatarTimeStamp;
    params.functionTimeStamp = functionTimeStamp;

    HRESULT initialised = S_OK;
    if (complete) {
        const CYKBSTR avatarPath(PureFile(avatarXml.Text()));
        const CYKBSTR functionPath(PureFile(functionXml.Text()));
        // A missing file is passed as null rather than as an empty string. avatarPath and
        // functionPath live only in this block, so InitFlash has to be called inside it while the
        // pointers are valid.
        params.avatarXml = avatarPath.IsEmpty() ? nullptr : static_cast<BSTR>(avatarPath);
        params.functionXml = functionPath.IsEmpty() ? nullptr : static_cast<BSTR>(functionPath);
        VEZZO_LOG(LogKey::Vezzolog, L"Vezzo：initFlash(%s, %s)\n", avatarPath, functionPath);
        VEZZO_PERF_SCOPE(1, L"*.initFlash");
        initialised = m_avatar->InitFlash(params);
    } else {
        CYKBSTR defaultMovie;
        if (ComPtr<IYKBaseImageUpdateMgr> defaults; GetBaseImageUpdateMgr(&defaults) && defaults)
            defaults->GetDefaultAvatarPath(uin, defaultMovie.Put());
        const CYKBSTR defaultAvatar(PureFile(defaultMovie.Text()));
        params.defaultAvatar = defaultAvatar;
        {
            VEZZO_PERF_SCOPE(1, L"*.initFlash");
            initialised = m_avatar->InitFlash(params);
        }
        // InitFlash runs the movie, whose calls can end in DestroyAvatar, so the pointer is tested
        // again before it is used.
        if (m_avatar)
            m_avatar->AttachItem(defaultAvatar.Text().c_str(), kDefaultAvatarItem, 0, 0);
        VEZZO_LOG(LogKey::Vezzolog, L"Vezzo：loadItem(%s)\n", defaultAvatar);
    }
    // The movie's calls during its start may have ended it.
    if (!m_avatar)
        return initialised;

    if (ComPtr<IFlashEngine> engine; SUCCEEDED(m_avatar->GetEngine(&engine)) && engine) {
        ComPtr<IUnknown> control;
        engine->GetControl(&control);
        // The player is listened to as an element of its own, because clicks on it do not arrive
        // as events of this control's element. If attaching fails, the movie is still loaded.
        if (const auto player = Com::Query<IGFElement>(control);
            player && SUCCEEDED(m_movieMessages.Attach(player.Get()))) {
            m_movieMessages.AddHandler(player.Get(), GFMsg::LButtonClick, &CFlashAvatarControl::OnMessage_LButtonClick);
            m_movieMessages.AddHandler(player.Get(), GFMsg::RButtonUp, &CFlashAvatarControl::OnMovieRightButton);
        }
        // Hidden until the movie has drawn the avatar.
        engine->SetHidden(true);
    }
    SetAllFlashVars();
    // Set only after the variables have been sent, so handlers that test it find a movie that
    // knows its user and scene.
    m_movieActive = TRUE;

    // Attached last. The mark's rectangle comes from the size taken at the start of this method,
    // in the coordinates of the control.
    if (m_mobile.HasOverlay() && m_avatar) {
        const CYKStringW path = PureFile(m_mobile.GetOverlayMoviePath());
        const RECT mark = m_mobile.GetMarkRect(size);
        VEZZO_PERF_SCOPE(1, L"*.loadItem");
        m_avatar->AttachItem(path.c_str(), kMobileOverlayItem, mark.left, mark.top);
    }
    return initialised;
}

void CFlashAvatarControl::OnAvatarComplete()
{
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo：OnAvatarComplete(%lu)\n", m_uin);
    // A call for a movie that Load has already given up is ignored, since it would hide the
    // picture before the next movie is there.
    if (!m_avatar || !m_movieActive)
        return;
    // The movie is shown before the picture is hidden, so there is no moment with neither of them.
    if (ComPtr<IFlashEngine> engine; SUCCEEDED(m_avatar->GetEngine(&engine)) && engine)
        engine->SetHidden(false);
    if (m_snapShot)
        m_snapShot->SetHidden(true);
}

BOOL CFlashAvatarControl::Layout()
{
    RECT rect = GetBounds();
    // The movie of a narrow control keeps the avatar's size, whatever the control measures; the
    // offset from Reload does the centring.
    if (rect.right - rect.left < kNarrowWidth) {
        rect.right = rect.left + kAvatarSize.cx;
        rect.bottom = rect.top + kAvatarSize.cy;
    }
    if (m_avatar && m_movieActive) {
        m_avatar->SetRect(&rect, &m_avatarOffset);
        MoveMagicMovie();
    }
    return TRUE;
}

POINT CFlashAvatarControl::GetMagicMovieOrigin()
{
    const RECT screen = GetScreenBounds();
    return {screen.left - m_avatarOffset.x, screen.top - m_avatarOffset.y};
}

void CFlashAvatarControl::MoveMagicMovie()
{
    if (!m_magicMovie)
        return;
    const POINT origin = GetMagicMovieOrigin();
    m_magicMovie->SetPosition(&origin);
}

HRESULT CFlashAvatarControl::OnRelayout(IGFElement*, GFMessage&)
{
    if (m_avatar && m_movieActive)
        MoveMagicMovie();
    return S_OK;
}

void CFlashAvatarControl::OnAioStateMessage(GFMessage& message)
{
    if (!m_avatar)
        return;
    // The movie is told about each activation change. On becoming active the pop-up is also moved
    // to its place again; OnRelayout reads neither of its arguments, so an empty message will do.
    SetAioState(message.state ? 1 : 0);
    if (message.state) {
        GFMessage relayout;
        OnRelayout(nullptr, relayout);
    }
}

HRESULT CFlashAvatarControl::ApplyStretchSize(BOOL tall)
{
    SetSize(tall ? kAvatarSize : kShortSize);
    return S_OK;
}

void CFlashAvatarControl::SendWinState()
{
    SetFlashVar(L"winState", Format(L"%d", m_winState));
}

HRESULT CFlashAvatarControl::GetAvatar(CFlashAvatar** avatar)
{
    // The pointer is lent: the control keeps the ownership, and the next DestroyAvatar ends it.
    // Without a movie the answer is S_OK with null, so the caller must test the pointer.
    if (!avatar)
        return E_INVALIDARG;
    *avatar = m_avatar.get();
    return S_OK;
}

DWORD CFlashAvatarControl::GetChatPeerUin()
{
    // The chat window's own answer comes first. Without one, the shown user counts as the partner,
    // but only in the chat scene and only if it is not the user's own avatar; otherwise the answer
    // is 0.
    if (const DWORD peer = VezzoHelper::GetUinFromChatWnd(GetElement()))
        return peer;
    return m_scene == AvatarScene::ChatWindow && m_uin != Util::Contact::GetSelfUin() ? m_uin : 0;
}

HRESULT CFlashAvatarControl::CreateMagicMovie(const POINT* origin, const RECT* movieRect, LPCWSTR url)
try {
    if (!origin || !movieRect)
        return E_INVALIDARG;
    ComPtr<IFlashEngine> engine;
    if (!m_avatar || FAILED(m_avatar->GetEngine(&engine)) || !engine)
        return E_FAIL;
    // The old pop-up goes before the new one is made, so there is at most one, and if the window
    // cannot be created there is none.
    m_magicMovie.reset();
    auto window = std::make_unique<CFlashPlayWnd>();
    RECT place = *movieRect;
    // From the movie's coordinates to the screen: a rectangle {10, 20, 110, 70} with the origin
    // (500, 300) becomes {510, 320, 610, 370}. The untouched movieRect still goes to SetMainEngine
    // and Play.
    OffsetRect(&place, origin->x, origin->y);
    if (FAILED(window->Create(GetElement(), place, 0)))
        return E_FAIL;
    window->SetMainEngine(engine.Get(), movieRect);
    // The member owns the window before Play starts, so a DeleteMagicMovie called from inside the
    // movie finds it.
    m_magicMovie = std::move(window);
    // The movie may close its window from inside Play.
    m_magicMovie->Play(TextOf(url), movieRect);
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT CFlashAvatarControl::DeleteMagicMovie()
{
    if (!m_magicMovie)
        return E_NOTIMPL;
    m_magicMovie.reset();
    return S_OK;
}

STDMETHODIMP CFlashAvatarControl::OnEvent(IGFElement* source, GFMessage& message)
try {
    // Events of other elements go straight to the base class; the cases below are for the
    // control's own element.
    if (source != GetElement())
        return CGFElementImpl::OnEvent(source, message);
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    switch (message.id) {
    case GFMsg::Resized:
    case GFMsg::Moved:
    case GFMsg::Displaced:
        Layout();
        break;
    // OnClick calls the base class itself when it wants the event to go on. Calling it here as
    // well would deliver the press twice.
    case GFMsg::LButtonUp:
        return OnClick(source, message);
    case GFMsg::LButtonClick:
        OnMessage_LButtonClick(message);
        break;
    case GFMsg::KeyDown:
        return OnKeyDown(message);
    default:
        break;
    }
    return CGFElementImpl::OnEvent(source, message);
}
COM_CATCH_RETURN()

// Input and movie variables

CYKStringW CFlashAvatarControl::BuildMarketUrl() const
{
    CFmtString format = Util::URL::GetSignFmt();
    format.PropertyDWord(L"CUIN", m_uin);
    return format.DoFormat(TextOf(LoadPluginString(L"IDS_VEZZO_MARKET")));
}

CYKStringW CFlashAvatarControl::AddSceneReport(const CYKStringW& url) const
{
    const LPCWSTR scene = GetSceneName();
    return *scene ? Util::URL::AddReport(url, scene) : url;
}

HRESULT CFlashAvatarControl::SetFlashVar(LPCWSTR name, const CYKStringW& value)
{
    // Without a movie the value is dropped and the answer is still S_OK; nothing is stored for
    // later, because SetAllFlashVars sends the full set after each load.
    if (m_avatar)
        m_avatar->AttachEnv(name, value.c_str());
    return S_OK;
}

HRESULT CFlashAvatarControl::SetAioState(DWORD state)
{
    return SetFlashVar(L"aioState", Format(L"%lu", state));
}

HRESULT CFlashAvatarControl::SetAllFlashVars()
{
    const DWORD self = Util::Contact::GetSelfUin();
    if (m_scene == AvatarScene::ChatWindow) {
        const DWORD partner = VezzoHelper::GetUinFromChatWnd(GetElement());
        const DWORD shownOther = m_uin != self ? m_uin : 0;
        // The window's partner wins over the shown user. If neither gives a uin other than the
        // user's own, buddy is 0, and buddyNumber and aioTyp are not sent at all.
        const DWORD buddy = partner ? partner : shownOther;
        if (buddy)
            SetFlashVar(L"buddyNumber", Format(L"%lu", buddy));
        const ComPtr<IGFFrame> frame = GetFrame();
        // The handle goes out in decimal after "win", so 0x1A2B becomes "win6699". The casts widen
        // it to 64 bits, which %llu needs on 32-bit builds too.
        if (const HWND window = frame ? frame->GetWindowHandle() : nullptr)
            SetFlashVar(L"aioID",
                        Format(L"win%llu", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window))));
        if (buddy)
            SetFlashVar(L"aioTyp", Format(L"%u", AvatarKind(buddy)));
        // The movie starts as active; OnAioStateMessage corrects it when the frame's state
        // changes.
        SetAioState(1);
        SetFlashVar(L"winState", Format(L"%d", m_winState));
        const DWORD other = partner == 0 ? shownOther : partner;
        // The party opposite the shown avatar. With the user 100 and the partner 200, the avatar
        // of 200 gets the flags of 100, and the avatar of 100 those of 200. Without a known
        // partner it stays 0.
        const DWORD otherParty = other == 0 ? 0 : other == m_uin ? self : other;
        SetFlashVar(L"buddyDiamInfo", FlagString(otherParty));
        SetFlashVar(L"diamInfo", FlagString(m_uin));
        if (const auto contacts = Util::Core::GetService<IHostContactInfo>()) {
            if (ComPtr<IYKData> info; SUCCEEDED(contacts->GetContactInfo(m_uin, &info)))
                SetFlashVar(L"vipInfo", Format(L"%u", static_cast<unsigned>(Bag::Get<WORD>(info, L"wToviVipLevel"))));
        }
    }
    SetFlashVar(L"ToviClientNo", Format(L"%u", static_cast<unsigned>(Version::GetClientVersion())));
    if (const auto loader = Util::Core::GetService<IVezzo2FileLoader>()) {
        DWORD avatarTimeStamp = 0;
        DWORD functionTimeStamp = 0;
        // Both stamps start at 0, which is what the movie gets when the loader writes nothing. If
        // there is no loader, the variable is not sent.
        loader->GetXmlInfo(m_uin, &avatarTimeStamp, &functionTimeStamp);
        SetFlashVar(L"FlashShowTS", Format(L"%lu", avatarTimeStamp));
    }
    if (const auto gifLoader = Util::Core::GetService<IYKVezzoFileLoader>()) {
        DWORD timeStamp = 0;
        gifLoader->GetLocalTimeStamp(m_uin, &timeStamp);
        SetFlashVar(L"SnapShotTS", Format(L"%lu", timeStamp));
    }
    SetFlashVar(L"isAIO", m_scene == AvatarScene::ChatWindow ? L"Y" : L"N");
    SetFlashVar(L"Encoding", L"3");
    SetFlashVar(L"LangID", Format(L"%u", static_cast<unsigned>(YKI18N::GetLCID())));
    return S_OK;
}

void CFlashAvatarControl::ReportClickVezzo()
{
    if (m_scene == AvatarScene::MyInfo)
        CReportHelper::AnnounceReport(VEZZO_HERE, kReportOwnCardClick);
}

void CFlashAvatarControl::OnMessage_LButtonClick(GFMessage& message)
{
    ReportClickVezzo();
    // The own-card report above is sent for any click; what follows concerns only a loaded movie
    // with a mobile overlay.
    if (!m_avatar || !m_movieActive || !m_mobile.HasOverlay())
        return;
    if (m_mobile.type == MobileUserType::Mobile)
        CReportHelper::AnnounceReport(VEZZO_HERE, kReportMobileClick);
    else if (m_mobile.type == MobileUserType::ThirdGeneration)
        CReportHelper::AnnounceReport(VEZZO_HERE, kReport3GClick);

    const RECT mark = m_mobile.GetMarkRect(GetSize());
    const RECT window = GetWindowBounds();
    // The message's point is brought into the control's coordinates, in which the mark is
    // measured. With the window at (300, 400), a click at (310, 550) becomes (10, 150), which lies
    // in the mark of a control 200 pixels high. PtInRect leaves out the right and the lower edge.
    const POINT point{message.point.x - window.left, message.point.y - window.top};
    const CYKStringW url = m_mobile.GetMarkUrl();
    if (PtInRect(&mark, point) && !url.empty()) {
        Util::URL::OpenUrlInIM(url, UrlModifyLevel::None, {});
        message.handled = true;
    }
}

void CFlashAvatarControl::OnMovieRightButton(GFMessage& message)
{
    // The player shows a menu of its own at a right click that nobody takes: the control takes it as its own.
    if (OnMessage(GetElement(), message) == S_OK)
        message.handled = true;
}

HRESULT CFlashAvatarControl::OnClick(IGFElement* source, GFMessage& message)
{
    // These cases end here: the base class does not see the press, and no click number is
    // reported.
    if (CheckPelmoUser(Util::Contact::GetSelfUin()) || !m_movieActive) {
        OnStillPictureClick();
        return S_OK;
    }
    // The number tells where the avatar was pressed: in the chat window 2 is the user's own avatar
    // and 1 the partner's; the cards and tips have 3 to 6. Other scenes report nothing.
    switch (m_scene) {
    case AvatarScene::ChatWindow:
        CReportHelper::ReportClickData(IsOwnAvatar() ? 2 : 1);
        break;
    case AvatarScene::MyInfo:
        CReportHelper::ReportClickData(5);
        break;
    case AvatarScene::FriendInfo:
        CReportHelper::ReportClickData(6);
        break;
    case AvatarScene::MyTip:
        CReportHelper::ReportClickData(3);
        break;
    case AvatarScene::FriendTip:
        CReportHelper::ReportClickData(4);
        break;
    default:
        break;
    }
    // The press is not swallowed: the click that follows it must still reach the movie's listener, which reports it
    // and follows the mobile mark.
    if (m_avatar && GetWindowHandle())
        SetFlashVar(L"transURL", AddSceneReport(BuildMarketUrl()));
    return CGFElementImpl::OnEvent(source, message);
}

void CFlashAvatarControl::OnStillPictureClick()
{
    // For such a user a click on the own avatar opens the picture window and a click on another's
    // does nothing; the market page is not opened in either case.
    if (CheckPelmoUser(Util::Contact::GetSelfUin())) {
        if (IsOwnAvatar()) {
            if (const auto pictures = Util::Core::GetService<ISelfImageMgr>())
                pictures->ShowPersonalImageWnd(0, nullptr, 0);
        }
        return;
    }
    Util::URL::OpenUrlInIM(AddSceneReport(BuildMarketUrl()), UrlModifyLevel::None, {});
}

void CFlashAvatarControl::OnSnapShotClick()
{
    // A missing picture counts as hidden. The test keeps the market page closed for clicks that
    // arrive after the movie has taken over. The address carries no scene here; the tag names the
    // source instead.
    const bool hidden = m_snapShot ? m_snapShot->IsHidden() : true;
    if (!hidden)
        Util::URL::OpenUrlInIM(BuildMarketUrl(), UrlModifyLevel::None, L"vezzo");
}

HRESULT CFlashAvatarControl::OnKeyDown(GFMessage& message)
{
    // Enter and the space bar stand in for a click, but only on a loaded movie. Other keys return
    // unhandled.
    if (!m_avatar || !m_movieActive || (message.key != VK_RETURN && message.key != VK_SPACE))
        return S_OK;
    const CYKStringW url = AddSceneReport(BuildMarketUrl());
    // The movie gets the same address that is opened here, so both use one signature and one scene
    // parameter.
    SetFlashVar(L"transURL", url);
    Util::URL::OpenUrlInIM(url, UrlModifyLevel::Medium, {});
    message.handled = true;
    return S_OK;
}
