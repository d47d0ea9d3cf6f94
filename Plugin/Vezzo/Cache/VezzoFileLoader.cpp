#include "Cache/VezzoFileLoader.h"

#include "Cache/SharedCacheFile.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Core/UinTimeStamps.h"
#include "Core/VezzoHelper.h"
#include "Sdk/Contacts.h"
#include "Sdk/Files.h"
#include "Sdk/Stores.h"
#include "Services/IYKBaseImageUpdateMgr.h"

namespace {

constexpr wchar_t kCommandKey[] = L"cUDPCmd";
constexpr wchar_t kRequestKey[] = L"bufRequest";
constexpr wchar_t kContentKey[] = L"bufFileContent";
constexpr wchar_t kValidContentKey[] = L"bufValidContent";
constexpr DWORD kSeqMask = 0xFFFF;
constexpr int kSeqShift = 16;

ComPtr<IYKArray> OpenTimeStamps()
{
    ComPtr<IYKArray> records;
    if (const auto store = Util::Core::GetService<IHostConfigStore>())
        store->OpenArray(CYKVezzoFileLoader::kSection, StoreScope::Global, CYKVezzoFileLoader::kTimeStampArray,
                         &records);
    return records;
}

std::span<const BYTE> BytesOf(IYKBuffer* buffer)
{
    return Bag::Bytes(buffer);
}

} // namespace

CYKVezzoFileLoader::CYKVezzoFileLoader() = default;

CYKVezzoFileLoader::~CYKVezzoFileLoader()
{
    m_httpDownload.SetUIInterface(nullptr);
    m_httpDownload.CancelDownload();
}

// IYKVezzoFileLoader

STDMETHODIMP CYKVezzoFileLoader::GetFile(DWORD uin, IYKVezzoFileLoaderEvt* sink, BOOL force)
try {
    if (!sink)
        return E_INVALIDARG;
    std::vector<ComPtr<IYKVezzoFileLoaderEvt>>& sinks = m_mapSinks[uin];
    if (std::ranges::any_of(sinks, [sink](const auto& waiting) { return waiting.Get() == sink; }))
        return E_FAIL;
    sinks.emplace_back(sink);
    if (force || CheckGifFlag(uin))
        SendTimeStampQuery(uin);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CYKVezzoFileLoader::GetGifFile(DWORD uin, BSTR* path, BOOL* isDefault)
try {
    if (!path)
        return E_POINTER;
    const CYKStringW cached = GetGifCachePath(uin);
    if (FS::IsFileExist(cached)) {
        if (isDefault)
            *isDefault = FALSE;
        return HandOutText(cached, path);
    }
    if (isDefault)
        *isDefault = TRUE;
    if (const auto defaults = Util::Core::GetService<IYKBaseImageUpdateMgr>())
        defaults->GetDefaultAvatarPath(uin, path);
    return S_FALSE;
}
COM_CATCH_RETURN()

STDMETHODIMP CYKVezzoFileLoader::GetGifOrDefault(DWORD uin, BSTR* path)
try {
    if (!path)
        return E_POINTER;
    const CYKStringW cached = GetGifCachePath(uin);
    if (FS::IsFileExist(cached))
        return HandOutText(cached, path);
    const bool girl = Util::Contact::GetPublicGender(uin) == Gender::Female;
    LPCWSTR name = nullptr;
    if (VezzoHelper::IsVezzo2User(uin))
        name = girl ? L"vezzo2_girl.gif" : L"vezzo2_boy.gif";
    else
        name = girl ? L"default_av_girl.gif" : L"default_av_boy.gif";
    const HRESULT handedOut = HandOutText(GetPluginMiscKey() + name, path);
    return FAILED(handedOut) ? handedOut : S_FALSE;
}
COM_CATCH_RETURN()

STDMETHODIMP CYKVezzoFileLoader::GetLocalTimeStamp(DWORD uin, DWORD* timeStamp)
try {
    if (!timeStamp)
        return E_POINTER;
    *timeStamp = 0;
    const ComPtr<IYKArray> records = OpenTimeStamps();
    if (!records)
        return E_FAIL;
    const std::optional<DWORD> stored = UinTimeStamps::Find(records.Get(), uin);
    if (!stored)
        return E_FAIL;
    *timeStamp = *stored;
    return S_OK;
}
COM_CATCH_RETURN()

// IPluginComponent

STDMETHODIMP CYKVezzoFileLoader::OnInit()
try {
    m_pUDPFetcher = Util::Core::CreateInstance<IUDPFetcher>();
    if (!m_pUDPFetcher) {
        VEZZO_LOG_ASSERT(L"CYKVezzoFileLoader: 创建UDP组件失败");
        return E_FAIL;
    }
    m_pCallbackKey.Bind(&CYKVezzoFileLoader::OnUDPResult);
    m_pAnalyser.Bind(&CYKVezzoFileLoader::AnalyseBuffer);
    m_httpDownload.SetUIInterface(this);

    const LPCWSTR server = LoadPluginString(kServerKey);
    CYKStringW host;
    WORD port = kDefaultPort;
    Util::Convert::StringToIPPort(server ? CYKStringW(server) : CYKStringW(), &host, &port);
    m_pUDPFetcher->SetServer(host.c_str(), port);
    m_pUDPFetcher->SetAnalyser(m_pAnalyser);
    return S_OK;
}
COM_CATCH_RETURN()

// Nothing that is still under way answers any more; the waiting sinks go without an answer.
STDMETHODIMP CYKVezzoFileLoader::OnUnInit()
{
    m_pCallbackKey.Unbind();
    m_pAnalyser.Unbind();
    m_httpDownload.SetUIInterface(nullptr);
    m_httpDownload.CancelDownload();
    m_dqDownload.clear();
    m_bDownloading = false;
    m_mapPending.clear();
    if (m_pUDPFetcher) {
        m_pUDPFetcher->SetAnalyser(nullptr);
        m_pUDPFetcher.Reset();
    }
    m_mapSinks.clear();
    return S_OK;
}

CYKStringW CYKVezzoFileLoader::GetGifCachePath(DWORD uin)
{
    return GetGlobalDataMiscDir() + Format(L"vezzo%lu\\vezzo_%lu.gif", uin % 10, uin);
}

// Requests

BOOL CYKVezzoFileLoader::CheckGifFlag(DWORD uin)
{
    const auto vas = Util::Core::GetService<IHostVasState>();
    if (!vas)
        return TRUE;
    ComPtr<IYKData> record;
    if (FAILED(vas->GetUserVasInfo(uin, &record)))
        return TRUE;
    if (Bag::Get<DWORD>(record, L"dwFlag", 0) & ContactFlag::Registered)
        return TRUE;
    vas->UpdateUserVasInfo(uin);
    return FALSE;
}

HRESULT CYKVezzoFileLoader::SendTimeStampQuery(DWORD uin)
{
    if (!m_pUDPFetcher) {
        FireFailed(uin);
        return E_FAIL;
    }
    m_dwSeq = (m_dwSeq + 1) & kSeqMask;
    VEZZO_LOG(LogKey::Vezzolog, L"VezzoGIF：查询%lu的gif时间戳，序号%lu", uin, m_dwSeq);
    const ComPtr<IYKBuffer> query = GifPackets::StampQuery(uin).GetBufferOut();
    if (FAILED(m_pUDPFetcher->Send(m_dwSeq, GifPackets::kStampCommand, query.Get(), m_pCallbackKey))) {
        VEZZO_LOG(LogKey::Vezzolog, L"VezzoGIF：%lu的gif时间戳查询发送失败", uin);
        FireFailed(uin);
        return E_FAIL;
    }
    return S_OK;
}

void CYKVezzoFileLoader::SendServerQuery(DWORD key, const GifPackets::StampRecord& record)
{
    const ComPtr<IYKBuffer> query = GifPackets::ServerQuery(record.uin, record.timeStamp).GetBufferOut();
    if (!m_pUDPFetcher ||
        FAILED(m_pUDPFetcher->Send(key << kSeqShift, GifPackets::kServerCommand, query.Get(), m_pCallbackKey)))
        FireFailed(record.uin);
}

// Datagrams

// A reply too short for what its first byte promises is left unread, so that its query ends in a time-out.
HRESULT CYKVezzoFileLoader::AnalyseBuffer(DWORD, BYTE command, IYKBuffer* datagram, IYKData** result)
{
    if (!datagram || !result)
        return E_FAIL;
    const std::span<const BYTE> bytes = BytesOf(datagram);
    const BYTE first = bytes.empty() ? 0 : bytes.front();
    ComPtr<IYKData> analysed = Util::Core::CreateInstance<IYKData>();
    if (!analysed)
        return E_FAIL;
    if (command == GifPackets::kStampCommand) {
        if (first == 0 && bytes.size() < GifPackets::kStampReplyHead)
            return E_FAIL;
        analysed->Set(L"bSuccessful", first == 0);
        analysed->Set(kValidContentKey, Util::Data::CreateYKBuffer(bytes));
    } else if (command == GifPackets::kServerCommand) {
        const bool valid = first == GifPackets::kServerFound;
        if (valid && bytes.size() < GifPackets::kServerReplySize)
            return E_FAIL;
        analysed->Set(L"bSuccessful", valid);
        analysed->Set(L"dwTotalLen", valid ? static_cast<DWORD>(bytes.size()) : DWORD{0});
        analysed->Set(L"dwOffset", DWORD{0});
        analysed->Set(kValidContentKey, Util::Data::CreateYKBuffer(valid ? bytes : std::span<const BYTE>()));
    }
    *result = analysed.Detach();
    return S_OK;
}

// Every query ends here once. One that fails, times out or is answered with a failure gives its user the failure
// event, so that his sinks do not wait for ever.
HRESULT CYKVezzoFileLoader::OnUDPResult(long result, DWORD key, IYKData* data)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const BYTE command = Bag::Get<BYTE>(data, kCommandKey, 0);
    const std::optional<DWORD> asked = GifPackets::AskedUin(command, BytesOf(Bag::GetBuffer(data, kRequestKey).Get()));
    const ComPtr<IYKBuffer> content = Bag::GetBuffer(data, kContentKey);
    if (command == GifPackets::kServerCommand) {
        const DWORD seq = key >> kSeqShift;
        if (result == CallbackResult::Succeeded && content)
            return ParseServerReply(seq, asked.value_or(0), content.Get());
        if (asked)
            FireFailed(*asked);
        return E_FAIL;
    }
    if (command == GifPackets::kStampCommand && result == CallbackResult::Succeeded && content)
        return ParseTimeStampReply(key, asked.value_or(0), content.Get());
    if (command != GifPackets::kStampCommand && result == CallbackResult::Succeeded)
        return S_OK;

    VEZZO_LOG(LogKey::Vezzolog, L"VezzoGIF：时间戳查询%lu失败或超时", key);
    if (const auto group = m_mapPending.find(key); group != m_mapPending.end()) {
        std::vector<DWORD> uins;
        for (const auto& [uin, record] : group->second)
            uins.push_back(uin);
        for (const DWORD uin : uins)
            FireFailed(uin);
    }
    if (asked)
        FireFailed(*asked);
    return E_FAIL;
}

HRESULT CYKVezzoFileLoader::ParseTimeStampReply(DWORD key, DWORD askedUin, IYKBuffer* reply)
{
    const std::optional<std::vector<GifPackets::StampRecord>> records = GifPackets::ParseStampReply(BytesOf(reply));
    if (!records) {
        VEZZO_LOG(LogKey::Vezzolog, L"VezzoGIF：%lu的gif时间戳查询返回失败", askedUin);
        if (askedUin != 0)
            FireFailed(askedUin);
        return E_FAIL;
    }
    PendingGroup& group = m_mapPending[key];
    for (const GifPackets::StampRecord& record : *records)
        group[record.uin] = record;
    // A user whom the reply does not list has no GIF to be had.
    const bool listed = group.contains(askedUin);
    if (group.empty())
        m_mapPending.erase(key);
    if (askedUin != 0 && !listed)
        FireFailed(askedUin);
    ProcessTimeStamps();
    return S_OK;
}

// Every user still pending is looked at again, not only those of this reply: one whose address query is still out
// is asked again. A user answered on the way is passed over.
void CYKVezzoFileLoader::ProcessTimeStamps()
{
    const std::map<DWORD, PendingGroup> pending = m_mapPending;
    for (const auto& [key, group] : pending) {
        for (const auto& [uin, record] : group) {
            const auto still = m_mapPending.find(key);
            if (still == m_mapPending.end() || !still->second.contains(uin))
                continue;
            if (IsGifStale(record))
                SendServerQuery(key, record);
            else
                FireFileReady(VezzoFileLoaderEvt::UNCHANGED, uin, GetGifCachePath(uin));
        }
    }
}

bool CYKVezzoFileLoader::IsGifStale(const GifPackets::StampRecord& record)
{
    DWORD local = 0;
    GetLocalTimeStamp(record.uin, &local);
    if (local != record.timeStamp)
        return true;
    const CYKStringW path = GetGifCachePath(record.uin);
    if (!FS::IsFileExist(path))
        return true;
    CYKBuffer digest;
    if (!HashOfFile(path, &digest))
        return true;
    const std::span<const BYTE> bytes = digest.Bytes();
    return !std::ranges::equal(bytes, record.md5);
}

// A reply for a user who is not pending under its query, or no longer, is ignored: nothing asked for it.
HRESULT CYKVezzoFileLoader::ParseServerReply(DWORD seq, DWORD askedUin, IYKBuffer* reply)
{
    const std::optional<GifPackets::ServerAddress> address = GifPackets::ParseServerReply(BytesOf(reply));
    if (!address) {
        const std::span<const BYTE> bytes = BytesOf(reply);
        if (!bytes.empty() && bytes.front() == GifPackets::kServerFound)
            return E_FAIL;
        VEZZO_LOG(LogKey::Vezzolog, L"VezzoGIF：%lu的gif服务器地址查询返回失败", askedUin);
        if (askedUin != 0)
            FireFailed(askedUin);
        return E_FAIL;
    }
    const auto group = m_mapPending.find(seq);
    if (group == m_mapPending.end() || !group->second.contains(address->uin))
        return S_FALSE;
    QueueGifDownload(seq, *address);
    return S_OK;
}

// Downloads

// A user is downloaded once however many of his queries were answered meanwhile.
void CYKVezzoFileLoader::QueueGifDownload(DWORD seq, const GifPackets::ServerAddress& address)
{
    PendingGroup& group = m_mapPending.at(seq);
    const DWORD timeStamp = group.at(address.uin).timeStamp;
    group.erase(address.uin);
    if (group.empty())
        m_mapPending.erase(seq);
    if (std::ranges::any_of(m_dqDownload, [&](const GifDownloadEntry& entry) { return entry.dwUin == address.uin; }))
        return;
    m_dqDownload.push_back(
        {.url = GifPackets::GifUrl(address, address.uin), .dwUin = address.uin, .dwTimeStamp = timeStamp});
    StartNextDownload();
}

void CYKVezzoFileLoader::StartNextDownload()
{
    while (!m_bDownloading && !m_dqDownload.empty()) {
        VEZZO_LOG(LogKey::Vezzolog, L"VezzoGIF：开始下载%lu的gif，URL=%s", m_dqDownload.front().dwUin,
                  m_dqDownload.front().url);
        m_bDownloading = m_httpDownload.Download(m_dqDownload.front().url);
        if (m_bDownloading)
            return;
        const GifDownloadEntry entry = m_dqDownload.front();
        m_dqDownload.pop_front();
        FireFailed(entry.dwUin);
    }
}

// The time stamp is stored only for a file that is in place, and before the sinks hear of it.
void CYKVezzoFileLoader::OnDownloadComplete(CYKHttpDownload* download, DWORD error)
{
    if (m_dqDownload.empty())
        return;
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const GifDownloadEntry entry = m_dqDownload.front();
    m_dqDownload.pop_front();
    m_bDownloading = false;
    const CYKStringW path = GetGifCachePath(entry.dwUin);
    if (error != 0) {
        VEZZO_LOG(LogKey::Vezzolog, L"VezzoGIF：%lu的gif下载失败，错误码%lu", entry.dwUin, error);
        FireFailed(entry.dwUin);
    } else if (!download->MoveDownloadFile(path)) {
        VEZZO_LOG(LogKey::Vezzolog, L"VezzoGIF：%lu的gif无法放入缓存", entry.dwUin);
        FireFailed(entry.dwUin);
    } else {
        VEZZO_LOG(LogKey::Vezzolog, L"VezzoGIF：%lu的gif下载成功", entry.dwUin);
        SaveLocalTimeStamp(entry.dwUin, entry.dwTimeStamp);
        FireFileReady(VezzoFileLoaderEvt::SUCCEEDED, entry.dwUin, path);
    }
    StartNextDownload();
}

HRESULT CYKVezzoFileLoader::SaveLocalTimeStamp(DWORD uin, DWORD timeStamp)
{
    const ComPtr<IYKArray> records = OpenTimeStamps();
    if (!records)
        return E_FAIL;
    return UinTimeStamps::Put(records.Get(), uin, timeStamp);
}

// Answers

void CYKVezzoFileLoader::FireFailed(DWORD uin)
{
    CYKBSTR path;
    GetGifFile(uin, path.Put(), nullptr);
    FireFileReady(VezzoFileLoaderEvt::FAILED, uin, path.Text());
}

// The sinks are dropped before they are called, so that one that asks for the user again from inside its call waits
// for the next answer.
void CYKVezzoFileLoader::FireFileReady(long eventType, DWORD uin, const CYKStringW& path)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    std::vector<ComPtr<IYKVezzoFileLoaderEvt>> sinks;
    if (const auto found = m_mapSinks.find(uin); found != m_mapSinks.end())
        sinks = std::exchange(found->second, {});
    m_mapSinks.erase(uin);
    // The answer covers the user's records of earlier queries too.
    for (auto group = m_mapPending.begin(); group != m_mapPending.end();) {
        group->second.erase(uin);
        group = group->second.empty() ? m_mapPending.erase(group) : std::next(group);
    }
    const CYKBSTR text(path);
    for (const ComPtr<IYKVezzoFileLoaderEvt>& sink : sinks)
        sink->OnVezzoFileReady(eventType, uin, text);
}
