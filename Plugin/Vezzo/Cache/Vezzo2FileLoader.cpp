// Requests and their answers: time stamps, what is stale, the snapshot hand-off.
#include "Cache/Vezzo2FileLoader.h"

#include "Core/HostAccess.h"
#include "Sdk/Contacts.h"
#include "Sdk/Files.h"
#include "Services/IVezzoFileMgr.h"

namespace {

constexpr GUID kSnapShotEvent = __uuidof(IVezzoSnapShotExt);

} // namespace

CVezzo2FileLoader::CVezzo2FileLoader()
{
    m_avXml.download.SetUIInterface(this);
    m_ftXml.download.SetUIInterface(this);
}

CVezzo2FileLoader::~CVezzo2FileLoader()
{
    m_setFetchingUin.clear();
    m_uinCallbackMap.Clear();
    m_mapItemIDUin.clear();
    m_vDownloadList.clear();
    m_pTimeStampCallback.Unbind();
    m_avXml.download.CancelDownload();
    m_ftXml.download.CancelDownload();
}

STDMETHODIMP CVezzo2FileLoader::OnInit()
try {
    if (const auto stores = Util::Core::GetService<IHostDataStores>()) {
        const CYKStringW plugin = Util::Core::GetPluginName();
        // The stores describe files of the global data folder, so they are of all users too.
        stores->OpenStore(plugin.c_str(), L"VezzoItemInfo", StoreScope::Global, &m_pItemInfoStore);
        stores->OpenStore(plugin.c_str(), L"UserTimeStamp", StoreScope::Global, &m_pUserTimeStampStore);
    }
    if (!HasStores())
        return E_FAIL;
    m_pLoaderSnapShotExt.Bind(&CVezzo2FileLoader::OnVezzoSnapShotComplete);
    Util::Core::Advise(kSnapShotEvent, GUID_NULL, nullptr, m_pLoaderSnapShotExt);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzo2FileLoader::OnUnInit()
{
    m_pLoaderSnapShotExt.Unbind();
    Util::Core::Unadvise(kSnapShotEvent, m_pLoaderSnapShotExt);
    return S_OK;
}

STDMETHODIMP CVezzo2FileLoader::GetFile(DWORD uin, BOOL forceUpdate, ICallback* callback)
try {
    VEZZO_LOG(LogKey::Vezzo, L"刷新Vezzo(GetFile),UIN=%lu, ForceUpdate=%d", uin, forceUpdate);
    // Without the stores nothing could be checked or recorded.
    if (!HasStores())
        return E_FAIL;
    m_uinCallbackMap.Add(uin, callback);
    // Only this user's: the records of other users carry the time stamps of their downloads under way.
    m_mapPendingTimeStamp.erase(uin);

    if (!IsAvatarUser(uin)) {
        VEZZO_LOG(LogKey::Vezzo, L"刷新Vezzo(GetFile),非Vezzo用户，直接返回");
        NotifyNoNeedUpdate(uin);
        return S_OK;
    }
    if (forceUpdate)
        return FetchTimeStamp(uin);

    if (const auto timeStamps = Util::Core::GetService<IVezzo2TSMgr>()) {
        VezzoTimeStamp record{};
        BOOL found = FALSE;
        timeStamps->QueryTimeStamp(uin, &record, &found);
        if (!found)
            return FetchTimeStamp(uin);
        m_mapPendingTimeStamp[uin] = record;
    }
    return ProcessTimeStamp(uin);
}
COM_CATCH_RETURN()

BOOL CVezzo2FileLoader::IsAvatarUser(DWORD uin)
{
    const auto vas = Util::Core::GetService<IHostVasState>();
    if (!vas)
        return TRUE;
    ComPtr<IYKData> record;
    if (FAILED(vas->GetUserVasInfo(uin, &record)))
        return TRUE;
    if (Bag::Get<DWORD>(record, L"dwFlag") & ContactFlag::Registered)
        return TRUE;
    vas->UpdateUserVasInfo(uin);
    return FALSE;
}

HRESULT CVezzo2FileLoader::FetchTimeStamp(DWORD uin)
{
    // The fetch under way answers for this request too.
    if (m_setFetchingUin.contains(uin))
        return S_OK;
    const auto timeStamps = Util::Core::GetService<IVezzo2TSMgr>();
    if (!timeStamps)
        return E_FAIL;
    if (FAILED(timeStamps->FetchSingle(uin, m_pTimeStampCallback))) {
        NotifyFailed(uin);
        return E_FAIL;
    }
    m_setFetchingUin.insert(uin);
    return S_OK;
}

HRESULT CVezzo2FileLoader::OnTimeStampCallback(long result, DWORD uin, IYKData*)
{
    m_setFetchingUin.erase(uin);
    if (result != CallbackResult::Succeeded) {
        NotifyFailed(uin);
        return E_FAIL;
    }
    if (const auto timeStamps = Util::Core::GetService<IVezzo2TSMgr>()) {
        VezzoTimeStamp record{};
        BOOL found = FALSE;
        timeStamps->QueryTimeStamp(uin, &record, &found);
        if (found)
            m_mapPendingTimeStamp[uin] = record;
    }
    return ProcessTimeStamp(uin);
}

DWORD CVezzo2FileLoader::CheckLocalXml(const VezzoTimeStamp& record)
{
    // A server time stamp of 0 means that there is no such XML to fetch.
    const bool avatarCounts = record.dwAVTS != 0;
    const bool functionCounts = record.dwFTTS != 0;
    DWORD storedAvatar = 0;
    DWORD storedFunction = 0;
    ComPtr<IYKBuffer> avatarHash;
    ComPtr<IYKBuffer> functionHash;
    GetUserInfo(record.dwUin, &storedAvatar, &avatarHash, &storedFunction, &functionHash);

    DWORD flags = 0;
    if (avatarCounts && (storedAvatar != record.dwAVTS || !FS::IsFileExist(GetXmlPath(record.dwUin, XmlKind::Avatar))))
        flags |= kFetchAvatarXml;
    if (functionCounts &&
        (storedFunction != record.dwFTTS || !FS::IsFileExist(GetXmlPath(record.dwUin, XmlKind::Function))))
        flags |= kFetchFunctionXml;
    return flags;
}

HRESULT CVezzo2FileLoader::ProcessTimeStamp(DWORD uin)
{
    VEZZO_LOG(LogKey::Vezzo, L"开始处理Vezzo2时间戳");
    const auto pending = m_mapPendingTimeStamp.find(uin);
    if (pending == m_mapPendingTimeStamp.end()) {
        VEZZO_LOG(LogKey::Vezzo, L"待处理的UIN在MAP中没有查找到");
    } else if (const DWORD flags = CheckLocalXml(pending->second); flags != 0) {
        const VezzoTimeStamp record = pending->second;
        pending->second.reserved = flags;
        if (flags & kFetchAvatarXml) {
            VEZZO_LOG(LogKey::Vezzo, L"加入AVXML下载堆栈：Uin=%lu, TimeStamp=%lu", uin, record.dwAVTS);
            PushXmlTask(m_avXml, {uin, record.dwAVTS});
        }
        if (flags & kFetchFunctionXml) {
            VEZZO_LOG(LogKey::Vezzo, L"加入FTXML下载堆栈：Uin=%lu, TimeStamp=%lu", uin, record.dwFTTS);
            PushXmlTask(m_ftXml, {uin, record.dwFTTS});
        }
        // With only the function XML stale, the avatar can be shown as it is while that XML comes.
        if (flags == kFetchFunctionXml) {
            if (QueueMissingItems(uin, GetXmlPath(uin, XmlKind::Avatar)))
                DownloadNext();
            if (TestXmlItems(uin, XmlKind::Avatar).value_or(false))
                NotifyNoNeedUpdate(uin);
        }
    } else {
        VEZZO_LOG(LogKey::Vezzo, L"不需要更新形象XML");
        const VezzoTimeStamp record = pending->second;
        m_mapPendingTimeStamp.erase(pending);

        DWORD queued = 0;
        if (QueueMissingItems(uin, GetXmlPath(uin, XmlKind::Avatar), &queued))
            DownloadNext();
        bool snapshotAsked = false;
        if (queued == 0) {
            VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：%lu的xml时间戳拉取完成，发现没有更新，且本地item齐全", uin);
            if (const auto snapshots = Util::Core::GetService<IVezzoSnapShotMgr>()) {
                CYKBSTR jpg;
                DWORD snapshotTimeStamp = 0;
                snapshots->GetUserSnapShot(uin, jpg.Put(), &snapshotTimeStamp);
                VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：得到%lu的本地快照时间戳为%lu,形象xml的时间戳为%lu", uin,
                          snapshotTimeStamp, record.dwAVTS);
                if (!FS::IsFileExist(jpg.Text()) || snapshotTimeStamp != record.dwAVTS) {
                    snapshotAsked = true;
                    GetSnapShot(uin);
                }
            }
        }
        if (QueueMissingItems(uin, GetXmlPath(uin, XmlKind::Function)))
            DownloadNext();
        // A user without a function XML on the server has nothing to wait for on that side.
        if (!snapshotAsked && TestXmlItems(uin, XmlKind::Avatar).value_or(false) &&
            (record.dwFTTS == 0 || AreXmlItemsComplete(uin, XmlKind::Function)))
            NotifyNoNeedUpdate(uin);
    }
    StartDownload(m_avXml);
    StartDownload(m_ftXml);
    return S_OK;
}

BOOL CVezzo2FileLoader::AreXmlItemsComplete(DWORD uin, int kind)
{
    if (kind != XmlKind::Avatar && kind != XmlKind::Function)
        return FALSE;
    return TestXmlItems(uin, kind).value_or(false);
}

std::optional<bool> CVezzo2FileLoader::TestXmlItems(DWORD uin, int kind)
{
    const CYKStringW path = GetXmlPath(uin, kind);
    if (path.empty() || !FS::IsFileExist(path))
        return std::nullopt;
    const auto records = ParseItemXml(path);
    if (!records)
        return std::nullopt;
    const bool complete = std::ranges::all_of(*records, [this](const ItemRecord& item) { return IsItemCurrent(item); });
    SetItemCookie(uin, kind, complete);
    return complete;
}

void CVezzo2FileLoader::SnapshotWhenComplete(DWORD uin)
{
    VezzoTimeStamp record{};
    BOOL found = FALSE;
    if (const auto timeStamps = Util::Core::GetService<IVezzo2TSMgr>())
        timeStamps->QueryTimeStamp(uin, &record, &found);
    const bool avatarComplete = (found && record.dwAVTS == 0) || TestXmlItems(uin, XmlKind::Avatar).value_or(false);
    const bool functionComplete = (found && record.dwFTTS == 0) || AreXmlItemsComplete(uin, XmlKind::Function);
    if (avatarComplete && functionComplete)
        GetSnapShot(uin);
}

HRESULT CVezzo2FileLoader::GetSnapShot(DWORD uin)
{
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：调用 CVezzo2FileLoader::GetSnapShot, dwUin = %lu", uin);
    const auto files = Util::Core::GetService<IVezzoFileMgr>();
    if (!files)
        return E_FAIL;
    BOOL tooOld = TRUE;
    files->CheckFlashVersion(&tooOld);
    if (tooOld) {
        VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：检查flash版本，发现版本太低，直接回调");
        OnVezzoSnapShotComplete(uin, 0);
        return E_FAIL;
    }
    if (TestXmlItems(uin, XmlKind::Avatar).value_or(false)) {
        const auto snapshots = Util::Core::GetService<IVezzoSnapShotMgr>();
        if (!snapshots)
            return E_FAIL;
        const CYKBSTR path = MakeYKBSTR(GetXmlPath(uin, XmlKind::Avatar));
        return snapshots->GetSnapShot(uin, path);
    }
    VEZZO_LOG(LogKey::Vezzolog,
              L"Vezzo快照：调用 CVezzo2FileLoader::GetSnapShot失败，可能是因为形象xml文件不存在，或者item不齐全");
    return E_FAIL;
}

HRESULT CVezzo2FileLoader::OnVezzoSnapShotComplete(DWORD uin, int result)
try {
    VEZZO_LOG(
        LogKey::Vezzolog,
        L"Vezzo快照：CVezzo2FileLoader::OnVezzoSnapShotComplete 收到快照合成完毕的事件扩展, dwUin =%lu, nResult = %d",
        uin, result);
    if (result == 0)
        NotifyUpdated(uin);
    return S_OK;
}
COM_CATCH_RETURN()

BOOL CVezzo2FileLoader::NotifyNoNeedUpdate(DWORD uin)
{
    Answer(CallbackResult::Succeeded, uin, MakeAnswer(uin, DownloadResult::NoUpdate).Get());
    // A record with a flag left waits for its XML downloads.
    if (const auto pending = m_mapPendingTimeStamp.find(uin);
        pending != m_mapPendingTimeStamp.end() && pending->second.reserved == 0)
        m_mapPendingTimeStamp.erase(pending);
    return TRUE;
}

void CVezzo2FileLoader::NotifyUpdated(DWORD uin)
{
    Answer(CallbackResult::Succeeded, uin, MakeAnswer(uin, DownloadResult::Updated).Get());
}

void CVezzo2FileLoader::NotifyFailed(DWORD uin)
{
    const auto answer = Util::Data::CreateYKData({{LoaderAnswer::kDownloadResult, DownloadResult::Failed}});
    Answer(CallbackResult::Failed, uin, answer.Get());
}

void CVezzo2FileLoader::Answer(long result, DWORD uin, IYKData* data)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    m_uinCallbackMap.Notify(result, uin, data);
    m_uinCallbackMap.Remove(uin);
}

ComPtr<IYKData> CVezzo2FileLoader::MakeAnswer(DWORD uin, int downloadResult)
{
    CYKBSTR avatarXml;
    CYKBSTR functionXml;
    BOOL complete = FALSE;
    GetXmlFiles(uin, avatarXml.Put(), functionXml.Put(), &complete);
    DWORD avatarTimeStamp = 0;
    DWORD functionTimeStamp = 0;
    GetXmlInfo(uin, &avatarTimeStamp, &functionTimeStamp);

    auto answer = Util::Data::CreateYKData({
        {LoaderAnswer::kImageFilePath, avatarXml.Text()},
        {LoaderAnswer::kXmlFunc, functionXml.Text()},
        {LoaderAnswer::kDownloadResult, downloadResult},
        {LoaderAnswer::kAVXmlTimeStamp, avatarTimeStamp},
        {LoaderAnswer::kFTXmlTimeStamp, functionTimeStamp},
    });
    if (downloadResult == DownloadResult::NoUpdate)
        answer->Set(LoaderAnswer::kNoNeedUpdate, true);
    return answer;
}

bool CVezzo2FileLoader::IsXmlPending(DWORD uin, DWORD flag) const
{
    const auto pending = m_mapPendingTimeStamp.find(uin);
    return pending != m_mapPendingTimeStamp.end() && (pending->second.reserved & flag);
}
