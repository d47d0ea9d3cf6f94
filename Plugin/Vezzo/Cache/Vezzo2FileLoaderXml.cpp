// The avatar and function XML: their two download stacks, the check of what arrives, and reading an XML's items.
#include "Cache/Vezzo2FileLoader.h"

#include "Core/HostAccess.h"
#include "Core/ReportHelper.h"
#include "Sdk/Client.h"
#include "Sdk/Contacts.h"
#include "Sdk/Files.h"
#include "Sdk/Xml.h"

#include <setupapi.h>

namespace {

// The texts of one kind of XML.
struct XmlTexts {
    LPCWSTR start;
    LPCWSTR startingFirst;
    LPCWSTR alreadyRunning;
    LPCWSTR next;
    LPCWSTR empty;
    LPCWSTR taken;
    LPCWSTR succeeded;
    LPCWSTR failed;
    // The received cabinet and the XML extracted from it, by user number.
    LPCWSTR receivedName;
    LPCWSTR extractedName;
};

constexpr XmlTexts kAvatarTexts = {
    L"StartDownloadAVXml",
    L"没有函数下载AVXML，启动下载函数",
    L"已经存在函数下载AVXML，直接返回",
    L"DownloadNext_AVXml",
    L"m_stackAVXml_Downloader is empty!",
    L"下载的AVXml信息为:Uin=%lu, TimeStamp=%lu",
    L"下载形象XML成功",
    L"下载形象XML失败",
    L"%lu.xml",
    L"%lu_.xml",
};

constexpr XmlTexts kFunctionTexts = {
    L"StartDownloadFTXml",
    L"没有函数下载FTXML，启动下载函数",
    L"已经存在函数下载FTXML，直接返回",
    L"DownloadNext_FTXml",
    L"m_stackFTXml_Downloader is empty!",
    L"下载的FTXml信息为:Uin=%lu, TimeStamp=%lu",
    L"下载功能XML成功",
    L"下载功能XML失败",
    L"%lu_f.xml",
    L"%lu_f_.xml",
};

const XmlTexts& TextsOf(int kind)
{
    return kind == XmlKind::Avatar ? kAvatarTexts : kFunctionTexts;
}

// The report GUIDs of the XML downloads.
constexpr wchar_t kReportDownloaded[] = L"D01BF484-E5EA-4710-B617-4A74CE37005C";
constexpr wchar_t kReportNoDigest[] = L"7753B544-322B-49ba-995B-A3688236156C";
constexpr wchar_t kReportDigestMismatch[] = L"CB0F0DC7-244B-4934-A987-C5195C4775D9";
constexpr wchar_t kReportNotExtracted[] = L"64DFA2B4-3A1E-4547-BE8A-2F3B8A0A0C28";
constexpr wchar_t kReportFailed[] = L"7B58C51E-48FF-4230-B055-9046982C2467";
constexpr wchar_t kReportNetworkFailure[] = L"53478D40-DF86-443d-83F9-98C173954E58";
constexpr wchar_t kReportLogicFailure[] = L"41D83413-43B0-4348-A4F9-8EA1905559C1";

struct CabinetContext {
    LPCWSTR target;
    int files = 0;
    // Of the file extracted, as the cabinet records it.
    DWORD size = 0;
};

// Where the file is written until it is whole: a file cut short by a bad disk or a crash must never stand under the
// target's name, which a waiting face map is read by at the next start.
constexpr wchar_t kExtractingSuffix[] = L"~";

UINT CALLBACK OnCabinetFile(PVOID context, UINT notification, UINT_PTR param1, UINT_PTR)
{
    auto& cabinet = *static_cast<CabinetContext*>(context);
    if (notification == SPFILENOTIFY_FILEINCABINET) {
        auto& file = *reinterpret_cast<FILE_IN_CABINET_INFO_W*>(param1);
        wcsncpy(file.FullTargetName, cabinet.target, MAX_PATH - 1);
        file.FullTargetName[MAX_PATH - 1] = L'\0';
        if (++cabinet.files != 1)
            return FILEOP_SKIP;
        cabinet.size = file.FileSize;
        return FILEOP_DOIT;
    }
    if (notification == SPFILENOTIFY_FILEEXTRACTED) {
        // A file that could not be written ends the extraction as failed.
        return reinterpret_cast<const FILEPATHS_W*>(param1)->Win32Error;
    }
    return NO_ERROR;
}

// The fields of a cabinet's header that the library goes by before it checks anything itself: one that names files
// but no folder to hold them has made it read through a null pointer, so a header that contradicts itself or the file
// is not handed to it.
bool IsConsistentCabinet(const CYKStringW& path)
{
    constexpr size_t kHeaderSize = 36;
    constexpr size_t kSizeAt = 8;
    constexpr size_t kFilesOffsetAt = 16;
    constexpr size_t kFolderCountAt = 26;
    constexpr size_t kFileCountAt = 28;
    const std::optional<std::vector<BYTE>> cabinet = Util::FS::ReadWholeFile(path);
    if (!cabinet || cabinet->size() < kHeaderSize || !std::equal(cabinet->begin(), cabinet->begin() + 4, "MSCF"))
        return false;
    const auto number = [&](size_t at, size_t width) {
        DWORD value = 0;
        for (size_t i = width; i-- > 0;)
            value = value << 8 | (*cabinet)[at + i];
        return value;
    };
    return number(kSizeAt, 4) == cabinet->size() && number(kFilesOffsetAt, 4) >= kHeaderSize &&
           number(kFilesOffsetAt, 4) < cabinet->size() && number(kFolderCountAt, 2) != 0 &&
           number(kFileCountAt, 2) != 0;
}

DWORD ToNumber(const CYKStringW& text)
{
    return Util::Convert::StringToDWord(text);
}

} // namespace

BOOL ExtractCabFile(LPCWSTR source, LPCWSTR target)
{
    const CYKStringW sourceKey = GetOSRootKey() + TextOf(source);
    const CYKStringW targetKey = GetOSRootKey() + TextOf(target);
    const CYKStringW extracting = TextOf(target) + kExtractingSuffix;
    const CYKStringW extractingKey = GetOSRootKey() + extracting;
    // A target that a cabinet's file name cannot hold would be extracted elsewhere, cut short.
    if (!source || !target || extracting.size() >= MAX_PATH || !FS::IsFileExist(sourceKey))
        return FALSE;
    if (const CYKStringW folder = Util::FS::GetParentDir(targetKey); !FS::IsDirectoryExist(folder))
        FS::CreateDirectoryW(folder);
    // What an earlier extraction left must not pass for this one's result.
    FS::DeleteFileW(targetKey);
    FS::DeleteFileW(extractingKey);
    if (!IsConsistentCabinet(sourceKey))
        return FALSE;
    CabinetContext context{extracting.c_str()};
    // The library may report success for a file that it could not write whole, so its size is checked as well.
    FS::FileStatus written{};
    if (!SetupIterateCabinetW(source, 0, OnCabinetFile, &context) || context.files == 0 ||
        !FS::GetStatus(extractingKey, &written) || written.size != context.size ||
        !FS::MoveFileW(extractingKey, targetKey)) {
        FS::DeleteFileW(extractingKey);
        return FALSE;
    }
    return TRUE;
}

STDMETHODIMP CVezzo2FileLoader::ExtractCab(BSTR source, BSTR target)
try {
    return ExtractCabFile(source, target) ? S_OK : E_FAIL;
}
COM_CATCH_RETURN()

std::optional<std::vector<ItemRecord>> CVezzo2FileLoader::ParseItemXml(const CYKStringW& path)
{
    const ComPtr<IYKData> root = Util::Convert::ConvertXMLToYKData(path);
    if (!root)
        return std::nullopt;
    std::vector<ItemRecord> records;
    for (const ComPtr<IYKData>& item : Bag::Children(root, L"item")) {
        const ComPtr<IYKArray> files = Bag::GetArray(item, L"file");
        // The items after one without files are not read.
        if (!files)
            break;
        const DWORD layer = ToNumber(Bag::GetString(item, L"lyr"));
        const DWORD fileLayer = ToNumber(Bag::GetString(item, L"flyr"));
        for (const ComPtr<IYKData>& file : Bag::Items<ComPtr<IYKData>>(files)) {
            records.push_back({
                .itemNo = ToNumber(Bag::GetString(file, L"id")),
                .type = ToNumber(Bag::GetString(file, L"t")),
                .timeStamp = ToNumber(Bag::GetString(file, L"ts")),
                .url = Bag::GetString(file, L"url"),
                .layer = layer,
                .fileLayer = fileLayer,
            });
        }
    }
    return records;
}

BOOL CVezzo2FileLoader::IsItemCared(const ItemRecord& record) const
{
    const CYKStringW key = MakeItemKey(record.itemNo, record.fileLayer);
    return std::ranges::any_of(m_mapItemIDUin, [&](const auto& user) { return user.second.contains(key); });
}

void CVezzo2FileLoader::PushXmlTask(XmlStack& stack, const XmlTask& task)
{
    // A user waits on a stack once, with the time stamp he was pushed with first.
    if (std::ranges::none_of(stack.tasks, [&](const XmlTask& waiting) { return waiting.uin == task.uin; }))
        stack.tasks.push_back(task);
}

void CVezzo2FileLoader::StartDownload(XmlStack& stack)
{
    const XmlTexts& texts = TextsOf(stack.kind);
    VEZZO_LOG(LogKey::Vezzo, texts.start);
    if (stack.downloading) {
        VEZZO_LOG(LogKey::Vezzo, texts.alreadyRunning);
        return;
    }
    VEZZO_LOG(LogKey::Vezzo, texts.startingFirst);
    DownloadNext(stack);
}

HRESULT CVezzo2FileLoader::DownloadNext(XmlStack& stack)
{
    const XmlTexts& texts = TextsOf(stack.kind);
    VEZZO_LOG(LogKey::Vezzo, texts.next);
    if (stack.tasks.empty()) {
        VEZZO_LOG(LogKey::Vezzo, texts.empty);
        stack.downloading = false;
        return S_OK;
    }
    stack.downloading = true;
    const XmlTask task = stack.tasks.back();
    stack.tasks.pop_back();
    stack.currentUin = task.uin;

    ComPtr<IYKBuffer> signature;
    if (const auto signatures = Util::Core::GetService<IHostSignature>())
        signatures->GetSignature(kValueAddedSignature, &signature);
    if (Bag::Bytes(signature).empty()) {
        stack.downloading = false;
        return E_FAIL;
    }
    stack.download.AddInfo(L"ClientKey", Bag::Bytes(signature));
    stack.download.AddInfo(L"ClientUin", Util::Contact::GetSelfUin());
    stack.download.AddInfo(L"ClientVersion", Version::GetClientVersion());
    stack.download.AddInfo(L"TimeStamp", task.timeStamp);

    const CYKStringW url = CFmtString()
                               .PropertyDWord(L"UIN", task.uin)
                               .PropertyDWord(L"LANG", YKI18N::GetLCID())
                               .PropertyDWord(L"TYPE", static_cast<DWORD>(stack.kind))
                               .DoFormat(TextOf(LoadPluginString(L"VEZZO2_USER_XML_URL")));
    VEZZO_LOG(LogKey::Vezzo, texts.taken, task.uin, task.timeStamp);
    stack.download.Download(url);
    return S_OK;
}

void CVezzo2FileLoader::OnDownloadComplete(CYKHttpDownload* download, DWORD error)
try {
    XmlStack* const stack = download == &m_avXml.download   ? &m_avXml
                            : download == &m_ftXml.download ? &m_ftXml
                                                            : nullptr;
    if (!stack)
        return;
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    if (error == HttpError::None)
        OnXmlDownloaded(*stack);
    else
        OnXmlFailed(*stack, error);
} catch (...) {
    // Nothing may leave for the host's transfer.
}

// Nothing reaches the cache before the digest of what was received has matched the server's.
void CVezzo2FileLoader::OnXmlDownloaded(XmlStack& stack)
{
    const int kind = stack.kind;
    const DWORD uin = stack.currentUin;
    const XmlTexts& texts = TextsOf(kind);
    CReportHelper::ReportOutcome(VEZZO_HERE, L"Xml下载成功", kReportDownloaded);

    BYTE digest[Util::FS::kFileHashLength] = {};
    if (!stack.download.QueryInfo(L"Content-MD5", digest, sizeof(digest))) {
        VEZZO_LOG(LogKey::Vezzo, L"下载的XML Content-MD5信息字段不存在，拒绝接收！");
        DownloadNext(stack);
        CReportHelper::ReportOutcome(VEZZO_HERE, L"XML信息字段不齐全被拒绝", kReportNoDigest);
        return;
    }
    VEZZO_LOG(LogKey::Vezzo, texts.succeeded);
    const CYKStringW received = GetUserSysWinTempDir() + Format(texts.receivedName, uin);
    const CYKStringW extracted = GetUserSysWinTempDir() + Format(texts.extractedName, uin);
    const CYKStringW installed = GetXmlPath(uin, kind);
    if (!stack.download.MoveDownloadFile(received)) {
        CReportHelper::ReportOutcome(VEZZO_HERE, L"拉取回来的XML解压失败", kReportNotExtracted);
        FS::DeleteFileW(received);
        DownloadNext(stack);
        return;
    }
    // The digest is the server's of the cabinet as it was sent, not of the XML inside. It is compared before the
    // cabinet is opened, so that one spoilt on its way never reaches the extractor, which a damaged cabinet can crash.
    CYKBuffer hash;
    if (!Util::FS::GetFileHash(received, &hash) || !std::ranges::equal(hash.Bytes(), digest)) {
        FS::DeleteFileW(received);
        DownloadNext(stack);
        CReportHelper::ReportOutcome(VEZZO_HERE, L"拉取回来的XML MD5校验失败", kReportDigestMismatch);
        return;
    }
    if (!ExtractCabFile(FS::ConvertToPureFile(received).c_str(), FS::ConvertToPureFile(extracted).c_str())) {
        CReportHelper::ReportOutcome(VEZZO_HERE, L"拉取回来的XML解压失败", kReportNotExtracted);
        FS::DeleteFileW(extracted);
        FS::DeleteFileW(received);
        DownloadNext(stack);
        return;
    }

    VEZZO_LOG(LogKey::Vezzo, L"拉取回来的XML MD5校验成功，开始移动文件");
    // In one step, so that a failure leaves the XML in use as it was, and then its time stamp must not change.
    if (const CYKStringW folder = Util::FS::GetParentDir(installed); !FS::IsDirectoryExist(folder))
        FS::CreateDirectoryW(folder);
    if (!FS::MoveFileW(extracted, installed)) {
        VEZZO_LOG(LogKey::Vezzo, L"XML安装失败：%s", installed);
        FS::DeleteFileW(extracted);
        FS::DeleteFileW(received);
        DownloadNext(stack);
        return;
    }
    if (const auto pending = m_mapPendingTimeStamp.find(uin); pending != m_mapPendingTimeStamp.end()) {
        const DWORD flag = kind == XmlKind::Avatar ? kFetchAvatarXml : kFetchFunctionXml;
        SetUserInfo(uin, kind, kind == XmlKind::Avatar ? pending->second.dwAVTS : pending->second.dwFTTS,
                    CYKBuffer(digest, sizeof(digest)).GetBuffer());
        pending->second.reserved &= ~flag;
        if (pending->second.reserved == 0)
            m_mapPendingTimeStamp.erase(pending);
    }

    DWORD queued = 0;
    if (QueueMissingItems(uin, installed, &queued)) {
        VEZZO_LOG(LogKey::Vezzo, L"开始下载形象素材");
        DownloadNext();
        SetItemCookie(uin, kind, queued == 0);
    }
    if (kind == XmlKind::Avatar) {
        // The faces kept for the outfit that this XML replaces are his no longer, even when no item has to come.
        RefreshActionFaces(uin);
        VEZZO_LOG(LogKey::Vezzo, L"AVXML的下载完成，需要触发快照合成");
        SnapshotWhenComplete(uin);
    } else if (m_uinCallbackMap.IsWaiting(uin) && !IsXmlPending(uin, kFetchAvatarXml) && !IsWaitingForItems(uin)) {
        // The function XML came last and brought nothing to download: nothing else would end this refresh.
        SnapshotWhenComplete(uin);
    }
    FS::DeleteFileW(received);
    DownloadNext(stack);
}

void CVezzo2FileLoader::OnXmlFailed(XmlStack& stack, DWORD error)
{
    VEZZO_LOG(LogKey::Vezzo, TextsOf(stack.kind).failed);
    // Read before the cancel, which drops the answer.
    const DWORD status = stack.download.GetStatusCode();
    stack.download.CancelDownload();
    NotifyFailed(stack.currentUin);
    CReportHelper::ReportOutcome(VEZZO_HERE, L"Xml下载失败", kReportFailed);
    if (HttpError::IsNetworkFailure(error))
        CReportHelper::ReportOutcome(VEZZO_HERE, L"Xml下载失败(网络失败)", kReportNetworkFailure);
    if (status == 500 || status == 404 || status == 400)
        CReportHelper::ReportOutcome(VEZZO_HERE, L"Xml下载失败(逻辑失败)", kReportLogicFailure);
    DownloadNext(stack);
}
