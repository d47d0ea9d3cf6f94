#include "Cache/VezzoActionMgr.h"

#include "Cache/SharedCacheFile.h"
#include "Cache/VezzoFileAccessTimeModify.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Core/ReportHelper.h"
#include "Core/VezzoHelper.h"
#include "Sdk/Chat.h"
#include "Sdk/Client.h"
#include "Sdk/Files.h"
#include "Sdk/Settings.h"
#include "Sdk/Slots.h"
#include "Sdk/Xml.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IVezzoFileMgr.h"

namespace {

constexpr SharedVersionKeys kVersionKeys{CYKVezzoActionMgr::kSection, CYKVezzoActionMgr::kTimeStampKey,
                                         CYKVezzoActionMgr::kHashKey};

constexpr wchar_t kSwitchChangedReport[] = L"B65175D6-6FFF-4e60-86D8-FA6C997BEE12";

// Click reports of the two ways to the switch, by the value it was given.
constexpr int kConfigCenterOffReport = 39;
constexpr int kConfigCenterOnReport = 40;
constexpr int kMenuOffReport = 41;
constexpr int kMenuOnReport = 42;

constexpr int kNoFace = -1;
// What a system face reads as when its index cannot be had.
constexpr BYTE kNoFaceIndex = 0xFF;

ComPtr<IHostConfigCenter> ConfigCenter()
{
    return Util::Core::GetService<IHostConfigCenter>();
}

// The action face of a system face: its code counted from the first system face's, as a byte.
int ActionOfSysFace(BYTE index)
{
    return static_cast<BYTE>(Util::Msg::GetSysFaceCodeFromIndex(index) - Util::Msg::kFirstSysFaceCode);
}

} // namespace

CYKVezzoActionMgr::CYKVezzoActionMgr()
{
    m_downloader.SetUIInterface(this);
}

CYKVezzoActionMgr::~CYKVezzoActionMgr()
{
    m_downloader.CancelDownload();
}

// The stored digest is not compared here: a download is verified against the server's digest when it arrives.
STDMETHODIMP CYKVezzoActionMgr::UpdateCharFaceMapXml(DWORD serverTimeStamp, IYKBuffer* serverHash)
try {
    if (!serverHash)
        return E_INVALIDARG;
    m_dwServerTimeStamp = serverTimeStamp;
    m_serverFileHash.Assign(serverHash);

    DWORD localTimeStamp = 0;
    ComPtr<IYKBuffer> localHash;
    if (FAILED(GetLocalCharFaceInfo(&localTimeStamp, &localHash)))
        return E_FAIL;
    VEZZO_LOG(LogKey::Vezzo, L"miscTS-表情随动：Server时间戳为%lu, 本地时间戳为%lu", serverTimeStamp, localTimeStamp);

    if (serverTimeStamp != localTimeStamp) {
        VEZZO_LOG(LogKey::Vezzo, L"miscTS-表情随动：时间戳不一样，启动下载表情随动文件");
        DownloadCharFaceMapXml();
    } else if (FS::IsFileExist(GetCharFaceMapPath(TRUE))) {
        VEZZO_LOG(LogKey::Vezzo, L"miscTS-表情随动：文件无更新");
    } else {
        VEZZO_LOG(LogKey::Vezzo, L"miscTS-表情随动：文件不存在");
        DownloadCharFaceMapXml();
    }
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CYKVezzoActionMgr::GetActionFaceFromMsg(IYKData* message, DWORD uin, int* face)
try {
    if (!message || !face || !Util::Misc::IsServerControlBitOn(ControlBit::FaceActions))
        return E_FAIL;
    if (!VezzoHelper::IsVezzo2User(uin) || !IsEnabled())
        return S_OK;
    if (!m_bMapLoaded)
        LoadCharFaceMap(GetCharFaceMapPath(FALSE), TRUE);

    const ComPtr<IYKMsgPack> pack = Util::Msg::GetMsgPack(message);
    if (!pack)
        return E_FAIL;
    UINT count = 0;
    pack->GetElementCount(&count);

    // A face that the user's avatar has wins; of the rest, a system face comes before a text.
    std::optional<int> sysFace;
    for (UINT i = 0; i < count; ++i) {
        int kind = 0;
        if (FAILED(pack->GetElementKind(i, &kind)))
            break;
        ComPtr<IYKMsgSysFaceElement> element;
        if (kind != MsgElementKind::SysFace ||
            FAILED(
                pack->GetElement(i, __uuidof(IYKMsgSysFaceElement), reinterpret_cast<void**>(element.GetAddressOf()))))
            continue;
        BYTE index = kNoFaceIndex;
        element->GetFaceIndex(&index);
        const int id = ActionOfSysFace(index);
        if (IsUserFace(id, uin)) {
            *face = id;
            return S_OK;
        }
        if (!sysFace)
            sysFace = id;
    }

    std::optional<int> textFace;
    for (UINT i = 0; i < count; ++i) {
        int kind = 0;
        if (FAILED(pack->GetElementKind(i, &kind)))
            break;
        ComPtr<IYKMsgTextElement> element;
        if (kind != MsgElementKind::Text ||
            FAILED(pack->GetElement(i, __uuidof(IYKMsgTextElement), reinterpret_cast<void**>(element.GetAddressOf()))))
            continue;
        CYKBSTR text;
        element->GetText(text.Put());
        if (text.Text().empty())
            continue;
        BOOL found = FALSE;
        const int id = MatchFaceStr(text.Text(), uin, &found);
        if (found) {
            *face = id;
            return S_OK;
        }
        if (!textFace && id != kNoFace)
            textFace = id;
    }

    *face = sysFace ? *sysFace : textFace.value_or(kNoFace);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CYKVezzoActionMgr::HasUserActionFace(int face, DWORD uin, BOOL* has)
try {
    if (!has)
        return E_FAIL;
    *has = FALSE;
    std::vector<DWORD> faces;
    GetUserActionFace(uin, &faces, FALSE);
    *has = std::ranges::find(faces, static_cast<DWORD>(face)) != faces.end();
    return S_OK;
}
COM_CATCH_RETURN()

// The list is worked out once and kept in the user's record, which is made at the first question about him.
STDMETHODIMP CYKVezzoActionMgr::GetUserActionFace(DWORD uin, std::vector<DWORD>* faces, BOOL forceReload)
try {
    std::vector<DWORD> ignored;
    std::vector<DWORD>& list = faces ? *faces : ignored;
    ComPtr<IYKData> record;
    if (!m_pStore || FAILED(m_pStore->OpenRecord(uin, &record)) || !record)
        return S_OK;
    list.clear();
    VEZZO_LOG_AT(LogLevel::Check, LogKey::Vezzolog,
                 L" CYKVezzoActionMgr::GetUserActionFace dwUin = %lu, bForceReload = %d", uin, forceReload);
    if (forceReload)
        record->Remove(kFaceArray);
    if (const ComPtr<IYKArray> kept = Bag::GetArray(record, kFaceArray)) {
        VEZZO_LOG_AT(LogLevel::Check, LogKey::Vezzolog,
                     L" CYKVezzoActionMgr::GetUserActionFace array里已经有数据,nSize = %d",
                     static_cast<int>(kept->GetCount()));
        list = Bag::Items<DWORD>(kept);
        return S_OK;
    }

    const auto files = Util::Core::GetService<IVezzoFileMgr>();
    CYKBSTR avatarXml;
    CYKBSTR functionXml;
    BOOL complete = FALSE;
    if (!files || FAILED(files->GetVezzo2XmlFiles(uin, avatarXml.Put(), functionXml.Put(), &complete)) || !complete)
        return S_OK;
    const ComPtr<IYKData> avatar = Util::Convert::ConvertXMLToYKData(avatarXml.Text());
    if (!avatar)
        return S_OK;

    CYKStringW ids;
    const ComPtr<IYKArray> items = Bag::GetArray(avatar, L"item");
    for (UINT i = 0; items && i < items->GetCount(); ++i) {
        const auto* entry = std::get_if<ComPtr<IYKData>>(items->At(i));
        if (!entry)
            break;
        const CYKStringW type = Bag::GetString(*entry, L"typ");
        if (type != L"emotion" && type != L"emotionface")
            continue;
        const ComPtr<IYKArray> itemFiles = Bag::GetArray(*entry, L"file");
        // An emotion without its files leaves nothing to go by: nothing is kept, and the next question tries again.
        if (!itemFiles) {
            list.clear();
            return S_OK;
        }
        for (const ComPtr<IYKData>& file : Bag::Items<ComPtr<IYKData>>(itemFiles)) {
            if (const CYKStringW vars = Bag::GetString(file, L"vars"); !vars.empty())
                ids += L"|" + vars;
        }
    }
    if (!ids.empty())
        MakeFaceStrToVector(ids, &list);

    const ComPtr<IYKArray> kept = Util::Data::CreateYKArray();
    for (const DWORD face : list)
        kept->Add(face);
    record->Set(kFaceArray, kept);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CYKVezzoActionMgr::IsFaceActionEnabled(BOOL* enabled)
{
    if (!enabled)
        return E_FAIL;
    *enabled = TRUE;
    if (const auto centre = ConfigCenter())
        centre->GetValue(ConfigItem::FaceAction, enabled);
    return S_OK;
}

STDMETHODIMP CYKVezzoActionMgr::GetLocalCharFaceInfo(DWORD* timeStamp, IYKBuffer** hash)
try {
    return ReadSharedVersion(kVersionKeys, timeStamp, hash);
}
COM_CATCH_RETURN()

STDMETHODIMP CYKVezzoActionMgr::OnInit()
try {
    CheckCharFaceMapTemp();
    InitStroage();
    m_pMenuExt.Bind(&CYKVezzoActionMgr::GetMenuProperties, nullptr, &CYKVezzoActionMgr::OnMenuEvent);
    m_pConfigCenterExt.Bind(&CYKVezzoActionMgr::GetConfigCenterProperties, nullptr,
                            &CYKVezzoActionMgr::OnConfigCenterEvent);
    LoadCharFaceMap(GetCharFaceMapPath(FALSE), FALSE);
    return S_OK;
}
COM_CATCH_RETURN()

// The configuration centre may still ask while the host shuts down; the menu is gone by then.
STDMETHODIMP CYKVezzoActionMgr::OnUnInit()
{
    m_pMenuExt.Unbind();
    return S_OK;
}

STDMETHODIMP CYKVezzoActionMgr::GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension)
{
    if (point == FaceActionMenuExtension)
        return Com::HandOut(static_cast<IGFElementExt*>(m_pMenuExt), extension);
    if (point == FaceActionConfigCenterExtension)
        return Com::HandOut(static_cast<IGFElementExt*>(m_pConfigCenterExt), extension);
    if (extension)
        *extension = nullptr;
    return S_OK;
}

// Nothing reaches the map's waiting name that is not the server's: the cabinet's digest is checked before it is
// unpacked.
void CYKVezzoActionMgr::OnDownloadComplete(CYKHttpDownload* download, DWORD error)
{
    VEZZO_LOG(LogKey::Vezzo, L"表情随动：文件Http下载完成，Http下载状态码为%lu", error);
    if (error != 0) {
        m_downloader.CancelDownload();
        return;
    }
    CYKBuffer received;
    if (m_serverFileHash.GetLength() == 0 || !download->GetDownloadHash(&received) || !(received == m_serverFileHash)) {
        VEZZO_LOG(LogKey::Vezzo, L"表情随动：文件MD5校验失败");
        m_downloader.CancelDownload();
        return;
    }
    const CYKStringW cabinet = GetCharFaceMapTempPath();
    if (!download->MoveDownloadFile(cabinet)) {
        // Neither this answer nor a cabinet that an earlier download left in the temporary folder is kept.
        VEZZO_LOG(LogKey::Vezzo, L"表情随动：文件无法放入临时目录");
        m_downloader.CancelDownload();
        FS::DeleteFileW(cabinet);
        return;
    }

    const CYKStringW newMap = GetNewCharFaceMapPath();
    const auto loader = Util::Core::GetService<IVezzo2FileLoader>();
    const bool extracted = loader && loader->ExtractCab(MakeYKBSTR(FS::ConvertToPureFile(cabinet)),
                                                        MakeYKBSTR(FS::ConvertToPureFile(newMap))) == S_OK;
    if (extracted) {
        if (SUCCEEDED(SaveLocalCharFaceInfo(m_dwServerTimeStamp, cabinet)))
            LoadCharFaceMap(newMap, TRUE);
        else
            FS::DeleteFileW(newMap);
    }
    FS::DeleteFileW(cabinet);
}

void CYKVezzoActionMgr::DownloadCharFaceMapXml()
{
    CFmtString url;
    url.PropertyDWord(L"LANG", YKI18N::GetLCID());
    m_downloader.Download(url.DoFormat(TextOf(LoadPluginString(kUrlKey))));
}

CYKStringW CYKVezzoActionMgr::GetCharFaceMapPath(BOOL dataFolderOnly) const
{
    const CYKStringW inData = GetGlobalDataMiscDir() + kMapFileName;
    if (dataFolderOnly || FS::IsFileExist(inData))
        return inData;
    const CYKStringW shipped = GetPluginMiscKey() + kMapFileName;
    return FS::IsFileExist(shipped) ? shipped : CYKStringW();
}

CYKStringW CYKVezzoActionMgr::GetNewCharFaceMapPath() const
{
    return GetGlobalDataMiscDir() + kNewMapFileName;
}

CYKStringW CYKVezzoActionMgr::GetCharFaceMapTempPath() const
{
    return GetUserSysWinTempDir() + kNewMapFileName;
}

void CYKVezzoActionMgr::CheckCharFaceMapTemp()
{
    const CYKStringW waiting = GetNewCharFaceMapPath();
    if (FS::IsFileExist(waiting) && FS::CopyFileW(waiting, GetCharFaceMapPath(TRUE)))
        FS::DeleteFileW(waiting);
}

void CYKVezzoActionMgr::InitStroage()
{
    const auto stores = Util::Core::GetService<IHostDataStores>();
    if (!stores ||
        FAILED(stores->OpenStore(Util::Core::GetPluginName().c_str(), kStore, StoreScope::Global, &m_pStore)) ||
        !m_pStore)
        return;
    const CYKStringW path = GetCharFaceMapPath(TRUE);
    VEZZO_LOG(LogKey::AccessTime, L"将VezzoCharFaceMap.xml文件(path=%s)加入修改最后访问时间队列", path);
    CVezzoFileAccessTimeModify::GetInstance().AddFile(path, TRUE);
}

HRESULT CYKVezzoActionMgr::SaveLocalCharFaceInfo(DWORD timeStamp, const CYKStringW& path)
{
    if (timeStamp == 0)
        return E_FAIL;
    const ComPtr<IYKData> section = OpenSharedSection(kSection);
    CYKBuffer hash;
    if (!section || !HashOfFile(path, &hash) || !(hash == m_serverFileHash))
        return E_FAIL;
    section->Set(kHashKey, ComPtr<IYKBuffer>(hash.GetBuffer()));
    section->Set(kTimeStampKey, timeStamp);
    return S_OK;
}

// Entries only ever join the map while the manager lives; a later text of the same entry replaces an earlier one.
void CYKVezzoActionMgr::LoadCharFaceMap(const CYKStringW& path, BOOL force)
{
    if (!IsEnabled() || (!force && m_bMapLoaded) || path.empty() || !FS::IsFileExist(path))
        return;
    const ComPtr<IYKData> map = Util::Convert::ConvertXMLToYKData(path);
    if (!map) {
        VEZZO_LOG_ASSERT(L"表情随动：解析VezzoCharFaceMap.xml失败");
        m_bMapLoaded = TRUE;
        return;
    }
    const std::vector<ComPtr<IYKData>> groups = Bag::Children(map, L"StrFace");
    const ComPtr<IYKArray> faces = groups.empty() ? nullptr : Bag::GetArray(groups.front(), L"Face");
    if (!faces)
        return;
    for (const ComPtr<IYKData>& face : Bag::Items<ComPtr<IYKData>>(faces)) {
        const CYKStringW text = Bag::GetString(face, L"str");
        const CYKStringW id = Bag::GetString(face, L"id");
        if (!text.empty() && !id.empty())
            m_faceMap[text] = static_cast<DWORD>(_wtoi(id.c_str()));
    }
    m_bMapLoaded = TRUE;
}

// A key at the very start that the user has wins at once. Otherwise the earliest key that he has, and only while there
// is none, the earliest that he lacks; of keys found at the same place, the first in the map's order.
int CYKVezzoActionMgr::MatchFaceStr(const CYKStringW& text, DWORD uin, BOOL* found)
{
    struct Candidate {
        size_t position;
        int face;
    };
    std::optional<Candidate> owned;
    std::optional<Candidate> unowned;
    for (const auto& [key, id] : m_faceMap) {
        const size_t position = text.find(key);
        if (position == CYKStringW::npos)
            continue;
        const int face = static_cast<int>(id);
        const bool has = IsUserFace(face, uin);
        if (has && position == 0) {
            *found = TRUE;
            return face;
        }
        if (has) {
            if (!owned || position < owned->position)
                owned = Candidate{position, face};
        } else if (!owned && (!unowned || position < unowned->position)) {
            unowned = Candidate{position, face};
        }
    }
    if (owned) {
        *found = TRUE;
        return owned->face;
    }
    return unowned ? unowned->face : kNoFace;
}

// "|12|7|12" gives 12, 7; an empty piece gives 0; a text that does not begin with a bar changes nothing.
void CYKVezzoActionMgr::MakeFaceStrToVector(const CYKStringW& text, std::vector<DWORD>* faces)
{
    if (!text.starts_with(L'|'))
        return;
    faces->clear();
    VEZZO_LOG_AT(LogLevel::Check, LogKey::Vezzolog, L"MakeFaceStrToVector strFaceIDs = %s", text);
    size_t start = 1;
    for (;;) {
        const size_t end = text.find(L'|', start);
        const DWORD face =
            Util::Convert::StringToDWord(text.substr(start, end == CYKStringW::npos ? CYKStringW::npos : end - start));
        if (std::ranges::find(*faces, face) == faces->end())
            faces->push_back(face);
        if (end == CYKStringW::npos)
            break;
        start = end + 1;
    }
}

bool CYKVezzoActionMgr::IsUserFace(int face, DWORD uin)
{
    BOOL has = FALSE;
    HasUserActionFace(face, uin, &has);
    return has != FALSE;
}

bool CYKVezzoActionMgr::IsEnabled()
{
    BOOL enabled = TRUE;
    IsFaceActionEnabled(&enabled);
    return enabled != FALSE;
}

void CYKVezzoActionMgr::SetEnabled(bool enabled)
{
    if (const auto centre = ConfigCenter())
        centre->SetValue(ConfigItem::FaceAction, enabled);
}

HRESULT CYKVezzoActionMgr::GetMenuProperties(REFGUID, LPCWSTR, IYKData*, IYKData** properties)
{
    if (!properties)
        return E_FAIL;
    *properties = Util::Data::CreateYKData({{FaceActionSwitch::kMenuText, TextOf(LoadPluginString(kMenuTextKey))},
                                            {FaceActionSwitch::kMenuCheck, IsEnabled()}})
                      .Detach();
    return S_OK;
}

HRESULT CYKVezzoActionMgr::OnMenuEvent(REFGUID, DWORD event, IYKData*)
{
    if (event != kSlotEventClick)
        return S_OK;
    const bool enabled = !IsEnabled();
    SetEnabled(enabled);
    CReportHelper::ReportClickData(enabled ? kMenuOnReport : kMenuOffReport);
    return S_OK;
}

HRESULT CYKVezzoActionMgr::GetConfigCenterProperties(REFGUID, LPCWSTR, IYKData*, IYKData** properties)
{
    if (!properties)
        return E_FAIL;
    *properties = Util::Data::CreateYKData({{FaceActionSwitch::kCheckboxText, TextOf(LoadPluginString(kMenuTextKey))},
                                            {FaceActionSwitch::kCheckboxValue, IsEnabled()}})
                      .Detach();
    return S_OK;
}

HRESULT CYKVezzoActionMgr::OnConfigCenterEvent(REFGUID, DWORD event, IYKData* values)
{
    if (event == FaceActionSwitch::kCheckboxEvent)
        OnConfigCenterCheckboxEvent(values);
    return S_OK;
}

void CYKVezzoActionMgr::OnConfigCenterCheckboxEvent(IYKData* values)
{
    const bool chosen = Bag::Get<bool>(values, FaceActionSwitch::kCheckboxSaved, true);
    if (chosen != IsEnabled()) {
        CReportHelper::AnnounceReport(VEZZO_HERE, kSwitchChangedReport);
        SetEnabled(chosen);
    }
    CReportHelper::ReportClickData(chosen ? kConfigCenterOnReport : kConfigCenterOffReport);
}
