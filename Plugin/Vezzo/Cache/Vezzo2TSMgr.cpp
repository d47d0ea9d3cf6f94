#include "Cache/Vezzo2TSMgr.h"

#include "Cache/Vezzo2TSCodec.h"
#include "Cache/Vezzo2TSSysMsgCodec.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Core/ReportHelper.h"
#include "Core/VezzoHelper.h"
#include "Include/IContactImageMgr.h"
#include "Services/IVezzoFileMgr.h"

namespace {

constexpr UINT kBulkFetchTimerId = 1;
// The host's value-added-service data should be current by then, and the contact list complete.
constexpr DWORD kBulkFetchDelayMs = 4000;

constexpr wchar_t kFetchSucceededReport[] = L"6D0A7947-1738-4b3c-B064-88927E558898";
constexpr wchar_t kFetchFailedReport[] = L"B634DC81-067D-48a1-A969-913B970EB197";

constexpr wchar_t kUserTimeStampStore[] = L"UserTimeStamp";
constexpr wchar_t kStoredAVTimeStamp[] = L"dwUserTimeStamp";
constexpr wchar_t kStoredFTTimeStamp[] = L"dwFuncTimeStamp";

constexpr BYTE kAbsent = 0xFF;

} // namespace

CVezzo2TSMgr::CVezzo2TSMgr()
{
    m_contactStatusAdvised = Util::Core::Advise(__uuidof(IYKContactIMStatusEvt), GUID_NULL, nullptr, m_contactStatus);
}

CVezzo2TSMgr::~CVezzo2TSMgr()
{
    UnadviseEvents();
}

STDMETHODIMP CVezzo2TSMgr::OnUnInit()
{
    UnadviseEvents();
    return S_OK;
}

void CVezzo2TSMgr::UnadviseEvents()
{
    if (m_contactInfoAdvised)
        Util::Core::Unadvise(__uuidof(IYKIMContactInfoEvt), m_contactInfo);
    if (m_contactStatusAdvised)
        Util::Core::Unadvise(__uuidof(IYKContactIMStatusEvt), m_contactStatus);
    m_contactInfoAdvised = false;
    m_contactStatusAdvised = false;
}

STDMETHODIMP CVezzo2TSMgr::OnInit()
try {
    const auto stores = Util::Core::GetService<IHostDataStores>();
    if (!stores)
        return E_FAIL;
    ComPtr<IHostDataStore> store;
    // The loader keeps this store beside the cached XML files, which all users of the computer share.
    if (FAILED(
            stores->OpenStore(Util::Core::GetPluginName().c_str(), kUserTimeStampStore, StoreScope::Global, &store)) ||
        !store)
        return E_FAIL;
    m_userStore = store;
    m_sysReceiver.Bind(&CVezzo2TSMgr::OnSysDataCome);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzo2TSMgr::GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension)
{
    if (point != __uuidof(IYKSYSReceiver))
        return E_FAIL;
    return Com::HandOut(m_sysReceiver.Get(), extension);
}

// Log-in bulk fetch

STDMETHODIMP CVezzo2TSMgr::BulkFetchAtLogin()
{
    YKTimer::SetTimeout(kBulkFetchDelayMs, m_timer, kBulkFetchTimerId);
    return S_OK;
}

HRESULT CVezzo2TSMgr::OnTimer(UINT id)
{
    if (id != kBulkFetchTimerId)
        return S_OK;
    // Erased first, so that a bulk fetch postponed from inside the fetch keeps its new timer.
    YKTimer::EraseTimerCallback(m_timer, kBulkFetchTimerId);
    BulkFetchAtLogin_Internal();
    return S_OK;
}

void CVezzo2TSMgr::BulkFetchAtLogin_Internal()
{
    const auto vasState = Util::Core::GetService<IHostVasState>();
    if (!vasState)
        return;
    VasState state = VasState::Unknown;
    vasState->GetUpdateState(&state);
    if (state == VasState::UpToDate) {
        VEZZO_LOG_AT(LogLevel::Check, LogKey::Vezzo, L"Vezzo2TSMgr查询到VAS已经更新，触发时间戳更新");
        StartBulkFetch();
        return;
    }
    // Who has an avatar is known only once the value-added-service data are in.
    if (!m_contactInfoAdvised)
        m_contactInfoAdvised = Util::Core::Advise(__uuidof(IYKIMContactInfoEvt), GUID_NULL, nullptr, m_contactInfo);
}

HRESULT CVezzo2TSMgr::OnAllIMContactInfoUpdatedEvt(DWORD kind, IYKData* data)
{
    if (kind == ContactInfoEvent::Vas && data)
        StartBulkFetch();
    return S_OK;
}

void CVezzo2TSMgr::StartBulkFetch()
{
    if (m_bulkDone)
        return;
    if (m_busy) {
        m_tasks.push_back({0, FetchKind::Bulk, nullptr});
        return;
    }
    m_bulkDone = TRUE;
    m_fetchKind = FetchKind::Bulk;
    if (Fetch(CollectBulkUins()) == E_INVALIDARG)
        m_fetchKind = FetchKind::None;
}

std::vector<DWORD> CVezzo2TSMgr::CollectBulkUins() const
{
    std::vector<DWORD> uins;
    const auto contacts = Util::Core::GetService<IHostContactList>();
    if (!contacts)
        return uins;
    const DWORD self = Util::Contact::GetSelfUin();
    if (VezzoHelper::IsVezzo2User(self))
        uins.push_back(self);
    ComPtr<IYKArray> list;
    contacts->GetContactList(&list);
    for (const DWORD uin : Bag::Items<DWORD>(list)) {
        if (uin != 0 && uin != self && VezzoHelper::IsVezzo2User(uin))
            uins.push_back(uin);
    }
    return uins;
}

// Fetches

STDMETHODIMP CVezzo2TSMgr::Fetch(std::vector<DWORD> uins)
try {
    if (uins.empty())
        return E_INVALIDARG;
    VEZZO_LOG(LogKey::Vezzo, L"Vezzo2TS:拉取的UIN数目：%d", static_cast<int>(uins.size()));
    m_callbacks.Clear();
    m_busy = TRUE;
    m_outstanding = 0;
    m_currentUin = 0;
    m_fetchFailed = false;
    const std::span<const DWORD> all(uins);
    for (size_t start = 0; start < all.size(); start += kMaxUinsPerRequest) {
        if (FAILED(SendFetchRequest(all.subspan(start, std::min(kMaxUinsPerRequest, all.size() - start))))) {
            // The requests sent before end the fetch, as failed; when none was sent, it ends now.
            m_fetchFailed = true;
            if (m_outstanding == 0)
                DoExtraJobAfterFetchTask(CallbackResult::Failed);
            return E_FAIL;
        }
        ++m_outstanding;
    }
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzo2TSMgr::FetchSingle(DWORD uin, ICallback* callback)
try {
    if (m_busy) {
        m_tasks.push_back({uin, FetchKind::Single, callback});
        return S_OK;
    }
    if (SUCCEEDED(StartSingleFetch(uin, callback)))
        return S_OK;
    // The caller learns of the refusal from the result, so its callback is not called as well.
    m_callbacks.Clear();
    BecomeIdle();
    RunNextTask();
    return E_FAIL;
}
COM_CATCH_RETURN()

HRESULT CVezzo2TSMgr::StartSingleFetch(DWORD uin, ICallback* callback)
{
    m_callbacks.Clear();
    m_callbacks.Add(uin, callback);
    m_busy = TRUE;
    m_outstanding = 0;
    m_currentUin = uin;
    m_fetchKind = FetchKind::Single;
    m_fetchFailed = false;
    const DWORD batch[] = {uin};
    if (FAILED(SendFetchRequest(batch)))
        return E_FAIL;
    VEZZO_LOG(LogKey::Vezzo, L"拉取单个用户的时间戳,UIN为%lu", uin);
    m_outstanding = 1;
    return S_OK;
}

HRESULT CVezzo2TSMgr::SendFetchRequest(std::span<const DWORD> batch)
{
    using namespace Vezzo2TSField;
    if (batch.empty() || batch.size() > kMaxUinsPerRequest)
        return E_INVALIDARG;
    const ComPtr<IYKArray> uins = Util::Data::CreateYKArray();
    for (const DWORD uin : batch)
        uins->Add(uin);
    const ComPtr<IYKData> request = Util::Data::CreateYKData({
        {kCommand, kTimeStampCommand},
        {kSubCommand, kUserTimeStampSubCommand},
        {kAvatarType, kUserTimeStampAvatarType},
        {kReserve, BYTE{0}},
        {kUins, uins},
    });
    const auto codec = Com::Make<CVezzo2TSCodec>();
    const auto sender = Util::Core::GetService<IHostUdpSender>();
    if (!sender || FAILED(sender->Send(request.Get(), codec.Get(), m_netSink)))
        return E_FAIL;
    return S_OK;
}

HRESULT CVezzo2TSMgr::OnRecvReply(IYKData* reply, IYKData*)
{
    using namespace Vezzo2TSField;
    if (!reply)
        return E_INVALIDARG;
    const BYTE subCommand = Bag::Get<BYTE>(reply, kSubCommand, kAbsent);
    if (subCommand != kUserTimeStampSubCommand || Bag::Get<BYTE>(reply, kResult, kAbsent) != 0) {
        OnRequestEnded(false);
        return E_FAIL;
    }
    ProcessTagTSArray(Bag::GetArray(reply, kTimeStamps).Get());
    OnRequestEnded(true);
    return S_OK;
}

HRESULT CVezzo2TSMgr::OnTimeout(IYKData* request)
{
    if (!request)
        return E_FAIL;
    if (Bag::Get<BYTE>(request, Vezzo2TSField::kSubCommand, kAbsent) == kUserTimeStampSubCommand)
        VEZZO_LOG(LogKey::Vezzo, L"时间戳拉取超时");
    OnRequestEnded(false);
    return S_OK;
}

void CVezzo2TSMgr::OnRequestEnded(bool succeeded)
{
    m_fetchFailed = m_fetchFailed || !succeeded;
    if (--m_outstanding <= 0)
        DoExtraJobAfterFetchTask(m_fetchFailed ? CallbackResult::Failed : CallbackResult::Succeeded);
}

void CVezzo2TSMgr::ProcessTagTSArray(IYKArray* timeStamps)
{
    using namespace Vezzo2TSField;
    for (const ComPtr<IYKData>& item : Bag::Items<ComPtr<IYKData>>(timeStamps)) {
        if (!item)
            continue;
        const DWORD uin = Bag::Get<DWORD>(item, kUin);
        m_cache[uin] = {uin, Bag::Get<DWORD>(item, kAVTimeStamp), Bag::Get<DWORD>(item, kFTTimeStamp), 0};
    }
}

void CVezzo2TSMgr::DoExtraJobAfterFetchTask(long result)
{
    // A callback may drop the host's last reference.
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    if (result == CallbackResult::Succeeded) {
        CReportHelper::ReportOutcome(VEZZO_HERE, L"时间戳拉取成功", kFetchSucceededReport);
    } else {
        CReportHelper::ReportOutcome(VEZZO_HERE, L"时间戳拉取失败", kFetchFailedReport);
    }
    if (m_fetchKind == FetchKind::Bulk)
        UpdateSelfVezzo();
    m_fetchKind = FetchKind::None;
    // Still busy: a callback that fetches again is queued, and sees the records of the fetch just ended.
    m_callbacks.Notify(result, m_currentUin, nullptr);
    m_callbacks.Clear();
    BecomeIdle();
    RunNextTask();
}

void CVezzo2TSMgr::BecomeIdle()
{
    m_currentUin = 0;
    m_outstanding = 0;
    m_busy = FALSE;
    m_fetchKind = FetchKind::None;
}

void CVezzo2TSMgr::RunNextTask()
{
    if (m_busy || m_tasks.empty())
        return;
    const Task task = std::move(m_tasks.front());
    m_tasks.pop_front();
    if (task.kind == FetchKind::Bulk) {
        // Starts through the timer, as at log-in.
        BulkFetchAtLogin();
        return;
    }
    // A refused task ends as a failed fetch, which answers its caller and goes on with the queue.
    if (FAILED(StartSingleFetch(task.uin, task.callback.Get())))
        DoExtraJobAfterFetchTask(CallbackResult::Failed);
}

void CVezzo2TSMgr::UpdateSelfVezzo()
{
    VEZZO_LOG(LogKey::Vezzo, L"Vezzo2TS:Update SelfVezzo");
    const DWORD self = Util::Contact::GetSelfUin();
    VezzoTimeStamp timeStamp{};
    BOOL found = FALSE;
    QueryTimeStamp(self, &timeStamp, &found);
    // Without time stamps of his own, the user's picture is refreshed from the server.
    if (const auto images = Util::Core::GetService<IContactImageMgr>())
        images->UpdateContactImage(self, found ? FALSE : TRUE);
}

STDMETHODIMP CVezzo2TSMgr::QueryTimeStamp(DWORD uin, VezzoTimeStamp* timeStamp, BOOL* found)
{
    if (!timeStamp || !found)
        return E_INVALIDARG;
    *timeStamp = {};
    *found = FALSE;
    const auto cached = m_cache.find(uin);
    if (cached == m_cache.end()) {
        VEZZO_LOG(LogKey::Vezzo, L"查询时间戳失败,UIN=%lu", uin);
        return S_OK;
    }
    *timeStamp = cached->second;
    *found = TRUE;
    VEZZO_LOG(LogKey::Vezzo, L"查询时间戳成功,UIN=%d,AVTS=%d,FTTS=%d", static_cast<int>(timeStamp->dwUin),
              static_cast<int>(timeStamp->dwAVTS), static_cast<int>(timeStamp->dwFTTS));
    return S_OK;
}

// Events

HRESULT CVezzo2TSMgr::OnContactIMStatusEvt(DWORD kind, DWORD uin, IYKData* status)
{
    if (uin != Util::Contact::GetSelfUin() || kind != StatusEvent::Changed || !status)
        return E_INVALIDARG;
    // Back from offline: the next log-in bulk fetch is a new one.
    if (Bag::Get<WORD>(status, L"wPreviousStatus") == ContactStatus::Offline &&
        Bag::Get<WORD>(status, L"wStatus") != ContactStatus::Offline)
        m_bulkDone = FALSE;
    return S_OK;
}

HRESULT CVezzo2TSMgr::OnSysDataCome(WORD type, IYKData* header, IYKBuffer* body)
{
    using namespace Vezzo2TSSysMsgField;
    if (type != kVezzo2TimeStampSysMsg)
        return E_FAIL;
    if (!header || !body)
        return E_INVALIDARG;
    const auto codec = Com::Make<CVezzo2TSSysMsgCodec>();
    ComPtr<IYKData> message;
    if (FAILED(codec->DecodeBuffer(body, &message)) || !message)
        return E_FAIL;
    if (Bag::Get<BYTE>(message, kSubCommand, kAbsent) != 0)
        return E_FAIL;

    const DWORD uin = Bag::Get<DWORD>(message, kUin);
    DWORD avTimeStamp = Bag::Get<DWORD>(message, kAVTimeStamp);
    DWORD ftTimeStamp = Bag::Get<DWORD>(message, kFTTimeStamp);
    VEZZO_LOG(LogKey::Vezzo, L"Vezzo2TS:收到系统下发消息.UIN=%lu,AVTS=%lu,FTTS=%lu", uin, avTimeStamp, ftTimeStamp);
    // A time stamp that the push leaves out keeps the one known, from the cache or else from the loader's store.
    if (avTimeStamp == 0 || ftTimeStamp == 0) {
        VezzoTimeStamp cached{};
        BOOL found = FALSE;
        QueryTimeStamp(uin, &cached, &found);
        DWORD knownAV = cached.dwAVTS;
        DWORD knownFT = cached.dwFTTS;
        if (found || GetStoredUserTimeStamps(uin, &knownAV, &knownFT)) {
            avTimeStamp = avTimeStamp ? avTimeStamp : knownAV;
            ftTimeStamp = ftTimeStamp ? ftTimeStamp : knownFT;
        }
    }
    m_cache[uin] = {uin, avTimeStamp, ftTimeStamp, 0};
    VEZZO_LOG(LogKey::Vezzo, L"收到Vezzo更新push消息");

    const bool chatOpen = Util::ChatSession::QueryYKChatSession(uin, ChatType::Contact) ||
                          Util::ChatSession::QueryYKChatSession(uin, ChatType::Temporary);
    if (chatOpen || uin == Util::Contact::GetSelfUin()) {
        VEZZO_LOG(LogKey::Vezzo, L"收到Vezzo更新push消息，对应的聊天窗口打开，触发Vezzo更新");
        if (const auto files = Util::Core::GetService<IVezzoFileMgr>())
            files->UpdateVezzo(uin, FALSE);
    }
    return S_OK;
}

bool CVezzo2TSMgr::GetStoredUserTimeStamps(DWORD uin, DWORD* avTimeStamp, DWORD* ftTimeStamp) const
{
    ComPtr<IYKData> record;
    if (!m_userStore || FAILED(m_userStore->GetRecord(uin, &record)) || !record)
        return false;
    *avTimeStamp = Bag::Get<DWORD>(record, kStoredAVTimeStamp);
    *ftTimeStamp = Bag::Get<DWORD>(record, kStoredFTTimeStamp);
    return true;
}
