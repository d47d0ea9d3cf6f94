// The item movies: where they live, which are missing or old, their downloads, at most eight at once and one per
// item however many users wait for it, and the care list of who waits for what.
#include "Cache/Vezzo2FileLoader.h"

#include "Cache/Vezzo2HttpDownloader.h"
#include "Core/HostAccess.h"
#include "Core/VezzoHelper.h"
#include "Sdk/Files.h"
#include "Services/IYKBaseImageUpdateMgr.h"
#include "Services/IYKVezzoActionMgr.h"

namespace {

// Two digits; file layer 0 is sent as 99.
CYKStringW LayerText(DWORD fileLayer)
{
    return fileLayer == 0 ? CYKStringW(L"99") : Format(fileLayer < 10 ? L"0%lu" : L"%lu", fileLayer);
}

CYKStringW TypeText(DWORD type)
{
    return Format(type < 10 ? L"0%lu" : L"%lu", type);
}

// An out that is changed gives up the text that it held.
HRESULT ReplaceText(const CYKStringW& text, BSTR* out)
{
    const BSTR fresh = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!fresh)
        return E_OUTOFMEMORY;
    SysFreeString(*out);
    *out = fresh;
    return S_OK;
}

} // namespace

CYKStringW MakeItemKey(DWORD itemNo, DWORD fileLayer)
{
    return Format(L"%lu-%lu", itemNo, fileLayer);
}

CYKStringW CVezzo2FileLoader::GetXmlPath(DWORD uin, int kind)
{
    if (kind == XmlKind::Avatar)
        return GetGlobalDataMiscDir() + Format(L"xml%lu\\%lu.xml", uin % 10, uin);
    if (kind == XmlKind::Function)
        return GetGlobalDataMiscDir() + Format(L"xml%lu\\%lu_f.xml", uin % 10, uin);
    return {};
}

CYKStringW CVezzo2FileLoader::GetItemFilePath(DWORD itemNo, DWORD fileLayer)
{
    return GetGlobalDataMiscDir() + Format(L"%lu\\%lu-%lu.swf", itemNo % 100, itemNo, fileLayer);
}

CYKStringW CVezzo2FileLoader::GetItemUrl(DWORD itemNo, DWORD fileLayer, DWORD type)
{
    return CFmtString()
        .PropertyStr(L"ITEMNO", Format(L"%lu", itemNo))
        .PropertyStr(L"LAYERNO", LayerText(fileLayer))
        .PropertyStr(L"TYPE", TypeText(type))
        .PropertyDWord(L"LANG", YKI18N::GetLCID())
        .DoFormat(TextOf(LoadPluginString(L"VEZZO2_ITEM_URL")));
}

BOOL CVezzo2FileLoader::IsItemFileExist(DWORD itemNo, DWORD fileLayer) const
{
    return FS::IsFileExist(GetItemFilePath(itemNo, fileLayer));
}

// The item test: on disk, and stored with the XML's version or a newer one.
bool CVezzo2FileLoader::IsItemCurrent(const ItemRecord& record)
{
    if (!IsItemFileExist(record.itemNo, record.fileLayer))
        return false;
    const std::optional<DWORD> stored = GetItemTimeStamp(MakeItemKey(record.itemNo, record.fileLayer));
    return stored && *stored >= record.timeStamp;
}

STDMETHODIMP CVezzo2FileLoader::GetXmlFiles(DWORD uin, BSTR* avatarXml, BSTR* functionXml, BOOL* complete)
try {
    if (!avatarXml || !functionXml || !complete)
        return E_POINTER;
    // A cookie once determined spares reading the XML and probing its items.
    const auto itemsComplete = [this, uin](int kind) {
        int cookie = -1;
        GetItemCookie(uin, kind, &cookie);
        if (cookie == 0 || cookie == 1)
            return cookie == 1;
        return TestXmlItems(uin, kind).value_or(false);
    };
    const CYKStringW avatarPath = GetXmlPath(uin, XmlKind::Avatar);
    if (!FS::IsFileExist(avatarPath) || !itemsComplete(XmlKind::Avatar) || !VezzoHelper::IsVezzoUser(uin)) {
        if (const auto defaults = Util::Core::GetService<IYKBaseImageUpdateMgr>()) {
            SysFreeString(*avatarXml);
            *avatarXml = nullptr;
            defaults->GetDefaultAvatarPath(uin, avatarXml);
        }
        *complete = FALSE;
        return S_FALSE;
    }
    RETURN_IF_FAILED(ReplaceText(avatarPath, avatarXml));
    *complete = TRUE;
    if (const CYKStringW functionPath = GetXmlPath(uin, XmlKind::Function);
        FS::IsFileExist(functionPath) && itemsComplete(XmlKind::Function))
        RETURN_IF_FAILED(ReplaceText(functionPath, functionXml));
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzo2FileLoader::GetItemFileList(DWORD uin, BOOL function, std::vector<CYKStringW>* files)
try {
    if (!files)
        return E_POINTER;
    const CYKStringW path = GetXmlPath(uin, function ? XmlKind::Function : XmlKind::Avatar);
    const auto records = FS::IsFileExist(path) ? ParseItemXml(path) : std::nullopt;
    if (!records)
        return S_FALSE;
    for (const ItemRecord& record : *records) {
        if (IsItemFileExist(record.itemNo, record.fileLayer))
            files->push_back(GetItemFilePath(record.itemNo, record.fileLayer));
    }
    return S_OK;
}
COM_CATCH_RETURN()

BOOL CVezzo2FileLoader::QueueMissingItems(DWORD uin, const CYKStringW& xmlPath, DWORD* queued)
{
    const auto records = FS::IsFileExist(xmlPath) ? ParseItemXml(xmlPath) : std::nullopt;
    if (!records)
        return FALSE;
    DWORD count = 0;
    for (const ItemRecord& record : *records) {
        if (IsItemCurrent(record))
            continue;
        ++count;
        QueueItem(uin, ++m_dwItemSeq, record);
    }
    if (queued)
        *queued = count;
    return TRUE;
}

BOOL CVezzo2FileLoader::QueueItem(DWORD uin, DWORD seq, const ItemRecord& record)
{
    // An item that somebody waits for is queued or downloading already.
    if (!IsItemCared(record)) {
        m_dqItemDownload.push_back({
            .url = record.downloadUrl.empty() ? GetItemUrl(record.itemNo, record.fileLayer, record.type)
                                              : record.downloadUrl,
            .itemNo = record.itemNo,
            .layer = record.layer,
            .fileLayer = record.fileLayer,
            .type = record.type,
            .timeStamp = record.timeStamp,
            .seq = seq,
        });
    }
    AddToCareItemUserList(uin, record);
    return TRUE;
}

BOOL CVezzo2FileLoader::AddToCareItemUserList(DWORD uin, const ItemRecord& record)
{
    const CYKStringW key = MakeItemKey(record.itemNo, record.fileLayer);
    VEZZO_LOG(LogKey::Vezzolog, L"AddToCareItemUserList: dwUin = %lu, ItemId = %s\r\n", uin, key);
    std::set<CYKStringW>& items = m_mapItemIDUin[uin];
    items.insert(key);
    VEZZO_LOG(LogKey::Vezzolog, L"dwUin = %lu 的关注Item集合大小为%d \r\n", uin, static_cast<int>(items.size()));
    return TRUE;
}

int CVezzo2FileLoader::DownloadNext()
{
    while (!m_dqItemDownload.empty() && m_vDownloadList.size() < kMaxItemDownloads) {
        ComPtr<CVezzo2HttpDownloader> downloader;
        try {
            downloader = Com::Make<CVezzo2HttpDownloader>();
        } catch (const std::bad_alloc&) {
            // The entries wait for the next completion.
            break;
        }
        const ItemDownloadEntry front = m_dqItemDownload.front();
        VEZZO_LOG(LogKey::Vezzolog, L"CVezzo2FileLoader::DownloadNext(%s)", front.url);
        m_vDownloadList.emplace_back(downloader, front.url);
        VEZZO_LOG(LogKey::Vezzolog, L"m_vDownloadList.size() = %d", static_cast<int>(m_vDownloadList.size()));
        downloader->Download(&front, this);
        m_dqItemDownload.pop_front();
    }
    return 0;
}

STDMETHODIMP CVezzo2FileLoader::OnDownloadCallback(long result, CYKHttpDownload* download,
                                                   const ItemDownloadEntry* entry)
try {
    if (!entry)
        return E_POINTER;
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const ItemDownloadEntry finished = *entry;
    VEZZO_LOG(LogKey::Vezzolog, L"CVezzo2FileLoader::OnDownloadCallback nResult = %d strURL = %s", result,
              finished.url);
    const CYKStringW key = MakeItemKey(finished.itemNo, finished.fileLayer);
    // An item that is not in the cache has not arrived, whatever the transfer said.
    const bool stored =
        result == 0 && download && download->MoveDownloadFile(GetItemFilePath(finished.itemNo, finished.fileLayer));
    if (stored)
        SetItemTimeStamp(finished.itemNo, finished.fileLayer, finished.timeStamp);
    NotifyDownloadCompleteItem(!stored, key);

    const auto running = std::ranges::find_if(
        m_vDownloadList, [&](const auto& pair) { return pair.first && pair.second == finished.url; });
    if (running != m_vDownloadList.end()) {
        // The downloader keeps itself alive until it has returned.
        m_vDownloadList.erase(running);
        VEZZO_LOG(LogKey::Vezzolog, L"Erase downloader, m_vDownloadList.size() = %d",
                  static_cast<int>(m_vDownloadList.size()));
    }
    DownloadNext();
    return S_OK;
}
COM_CATCH_RETURN()

BOOL CVezzo2FileLoader::NotifyDownloadCompleteItem(BOOL failed, const CYKStringW& key)
{
    VEZZO_LOG(LogKey::Vezzolog, L"NotifyDownloadCompleteItem itemid = %s\r\n开始遍历m_mapItemIDUin，size=%u", key,
              static_cast<unsigned>(m_mapItemIDUin.size()));
    std::vector<DWORD> completed;
    for (auto& [uin, items] : m_mapItemIDUin) {
        if (!items.erase(key))
            continue;
        VEZZO_LOG(LogKey::Vezzolog, L"NotifyDownloadCompleteItem second.erase dwUin = %u, itemid = %s\r\n", uin, key);
        if (failed) {
            // That refresh ends without an answer; the user's other items still arrive.
            m_uinCallbackMap.Remove(uin);
            continue;
        }
        VEZZO_LOG(LogKey::Vezzolog, L"NotifyDownloadCompleteItem uSize = %u", static_cast<unsigned>(items.size()));
        if (items.empty())
            completed.push_back(uin);
    }
    // Apart from the walk: what follows may reach the care list again.
    for (const DWORD uin : completed) {
        // The cookies are what the items are, so a failed item never counts as there.
        AreXmlItemsComplete(uin, XmlKind::Avatar);
        AreXmlItemsComplete(uin, XmlKind::Function);
        // An avatar XML on its way has the snapshot made when it has come.
        if (!IsXmlPending(uin, kFetchAvatarXml))
            GetSnapShot(uin);
        VEZZO_LOG(LogKey::Vezzolog, L"更新形象成功，那么这里要重新刷一下关联表情的缓存");
        RefreshActionFaces(uin);
    }
    return TRUE;
}

void CVezzo2FileLoader::RefreshActionFaces(DWORD uin)
{
    if (const auto actions = Util::Core::GetService<IYKVezzoActionMgr>()) {
        std::vector<DWORD> faces;
        actions->GetUserActionFace(uin, &faces, TRUE);
    }
}

bool CVezzo2FileLoader::IsWaitingForItems(DWORD uin) const
{
    const auto user = m_mapItemIDUin.find(uin);
    return user != m_mapItemIDUin.end() && !user->second.empty();
}
