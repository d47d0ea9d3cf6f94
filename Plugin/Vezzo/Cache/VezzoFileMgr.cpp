#include "Cache/VezzoFileMgr.h"
#include "Cache/Vezzo2FileLoader.h"

#include "Cache/VezzoFileAccessTimeModify.h"
#include "Cache/VezzoUpdateCodec.h"
#include "Core/ExtensionList.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Core/ReportHelper.h"
#include "Core/VezzoHelper.h"
#include "Flash/FlashAvatar.h"
#include "Sdk/Contacts.h"
#include "Sdk/Files.h"
#include "Sdk/Flash.h"
#include "Sdk/Url.h"
#include "Sdk/Xml.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IVezzo2TSMgr.h"

namespace {

constexpr wchar_t kUpdateSucceededReport[] = L"637FF720-9A13-4fdc-A57D-AB66C7827872";
constexpr wchar_t kUpdateFailedReport[] = L"D2682D8B-43DF-406e-A061-5721CF7A1358";

// The tip's texts, and the link data under which its upgrade address travels.
constexpr wchar_t kVersionOldText[] = L"IDS_VEZZO_FLASH_VERSION_OLD";
constexpr wchar_t kVersionOldLinkText[] = L"IDS_VEZZO_FLASH_VERSION_OLD_LINK";
constexpr wchar_t kVersionOldUrl[] = L"VEZZO2_VERSION_OLD";
constexpr wchar_t kVersionOldKey[] = L"VersionOld";

} // namespace

CVezzoFileMgr::CVezzoFileMgr()
{
    // Status changes are heard from the start, before the component is initialised.
    Util::Core::Advise(__uuidof(IYKContactIMStatusEvt), GUID_NULL, nullptr, m_contactStatus);
}

CVezzoFileMgr::~CVezzoFileMgr()
{
    Util::Core::Unadvise(__uuidof(IYKContactIMStatusEvt), m_contactStatus);
}

STDMETHODIMP CVezzoFileMgr::OnInit()
try {
    if (!Util::Core::GetService<IYKVezzoFileLoader>())
        VEZZO_LOG_ASSERT(L"Util::Core::GetService( &m_pVezzoFileLoader ) 失败");
    if (!Util::Core::GetService<IVezzo2FileLoader>())
        VEZZO_LOG_ASSERT(L"Util::Core::GetService( &m_pVezzo2FileLoader ) 失败");
    m_gifLoaderEvt.Bind(&CVezzoFileMgr::OnVezzoFileReady);
    m_loaderCallback.Bind(&CVezzoFileMgr::OnVezzo2FileReady);
    return S_OK;
}
COM_CATCH_RETURN()

// A loader's answer that still comes does nothing.
STDMETHODIMP CVezzoFileMgr::OnUnInit()
{
    m_gifLoaderEvt.Unbind();
    m_loaderCallback.Unbind();
    return S_OK;
}

STDMETHODIMP CVezzoFileMgr::GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension)
{
    if (point == __uuidof(ILinkExt))
        return Com::HandOut(m_link.Get(), extension);
    if (point == __uuidof(IYKSYSReceiver))
        return Com::HandOut(m_sysReceiver.Get(), extension);
    if (extension)
        *extension = nullptr;
    return S_OK;
}

// Refreshes

// A user with a dressed-up avatar and an older player has his GIF fetched as well, for the still picture.
STDMETHODIMP CVezzoFileMgr::UpdateVezzo(DWORD uin, BOOL force)
try {
    VEZZO_PERF_SCOPE(1, L"*.CVezzoFileMgr::UpdateVezzo");
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    if (VezzoHelper::IsVezzo2User(uin)) {
        if (const auto loader = Util::Core::GetService<IVezzo2FileLoader>())
            loader->GetFile(uin, force, m_loaderCallback);
        BOOL tooOld = TRUE;
        CheckFlashVersion(&tooOld);
        if (!tooOld)
            return S_OK;
        VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：检查flash版本，发现版本太低，需要拉取gif文件");
    }
    const auto gifLoader = Util::Core::GetService<IYKVezzoFileLoader>();
    if (!gifLoader)
        return S_OK;
    if (VezzoHelper::IsRegistered(uin)) {
        VEZZO_LOG(LogKey::Vezzolog, L"VezzoGIF：开始拉取%lu的gif文件", uin);
        gifLoader->GetFile(uin, m_gifLoaderEvt, force);
    }
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoFileMgr::CheckFlashVersion(BOOL* tooOld)
try {
    VEZZO_PERF_SCOPE(1, L"*.CVezzoFileMgr::CheckFlashVersion");
    if (!tooOld)
        return E_POINTER;
    *tooOld = TRUE;
    DWORD versionMS = 0;
    DWORD versionLS = 0;
    {
        // A client that never loads a movie owns no engine and no window.
        CFlashAvatar probe;
        probe.GetFlashVersionChecked(&versionMS, &versionLS);
    }
    if (versionMS >= Flash::kVersion9)
        *tooOld = FALSE;
    return S_OK;
}
COM_CATCH_RETURN()

// The GIF path

STDMETHODIMP CVezzoFileMgr::GetGifFile(DWORD uin, BSTR* file, BOOL* isDefault)
{
    const auto gifLoader = Util::Core::GetService<IYKVezzoFileLoader>();
    if (!gifLoader)
        return E_FAIL;
    gifLoader->GetGifFile(uin, file, isDefault);
    return S_OK;
}

STDMETHODIMP CVezzoFileMgr::GetGifOrDefault(DWORD uin, BSTR* file)
{
    if (const auto gifLoader = Util::Core::GetService<IYKVezzoFileLoader>())
        gifLoader->GetGifOrDefault(uin, file);
    return S_OK;
}

HRESULT CVezzoFileMgr::OnVezzoFileReady(long eventType, DWORD uin, BSTR file)
{
    FireExtensions<IVezzoEvtExt>(VEZZO_HERE, L"OnImageChangeEvent(dwUin,eEvtType,bsFileName)",
                                 [&](IVezzoEvtExt* extension) { extension->OnImageChangeEvent(uin, eventType, file); });
    return S_OK;
}

// The Flash path

STDMETHODIMP CVezzoFileMgr::GetVezzo2XmlFiles(DWORD uin, BSTR* avatarXml, BSTR* functionXml, BOOL* complete)
try {
    CVezzoFileAccessTimeModify::GetInstance().AddFile(uin, TRUE);
    const auto loader = Util::Core::GetService<IVezzo2FileLoader>();
    if (!loader)
        return E_FAIL;
    return loader->GetXmlFiles(uin, avatarXml, functionXml, complete);
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoFileMgr::GetXmlInfo(DWORD uin, DWORD* avatarXmlTimeStamp, DWORD* functionXmlTimeStamp)
{
    if (!avatarXmlTimeStamp || !functionXmlTimeStamp)
        return E_INVALIDARG;
    const auto loader = Util::Core::GetService<IVezzo2FileLoader>();
    if (!loader)
        return E_FAIL;
    return loader->GetXmlInfo(uin, avatarXmlTimeStamp, functionXmlTimeStamp);
}

// A style that cannot be read leaves the caller's value alone, and says so.
STDMETHODIMP CVezzoFileMgr::GetUserStyle(DWORD uin, DWORD* style)
try {
    if (!style)
        return E_POINTER;
    const CYKStringW path = CVezzo2FileLoader::GetXmlPath(uin, XmlKind::Avatar);
    if (!FS::IsFileExist(path))
        return E_FAIL;
    const ComPtr<IYKData> avatar = Util::Convert::ConvertXMLToYKData(path);
    if (!avatar)
        return E_FAIL;
    const std::vector<ComPtr<IYKData>> users = Bag::Children(avatar, L"user");
    if (users.empty())
        return E_FAIL;
    *style = Util::Convert::StringToDWord(Bag::GetString(users.front(), L"style"));
    return S_OK;
}
COM_CATCH_RETURN()

// A failed refresh still tells the listeners, as nothing new, so that they keep what they show.
HRESULT CVezzoFileMgr::OnVezzo2FileReady(long result, DWORD uin, IYKData* answer)
try {
    const auto loader = Util::Core::GetService<IVezzo2FileLoader>();
    if (!loader)
        return E_FAIL;
    CYKBSTR avatarXml;
    CYKBSTR functionXml;
    BOOL complete = FALSE;
    loader->GetXmlFiles(uin, avatarXml.Put(), functionXml.Put(), &complete);

    const ComPtr<IYKData> update = Util::Data::CreateYKData({
        {LoaderAnswer::kImageFilePath, avatarXml.Text()},
        {LoaderAnswer::kXmlFunc, functionXml.Text()},
    });
    const bool succeeded = result == CallbackResult::Succeeded;
    bool noNeedUpdate = true;
    if (succeeded) {
        noNeedUpdate = Bag::Get<bool>(answer, LoaderAnswer::kNoNeedUpdate, false);
        update->Set(LoaderAnswer::kNoNeedUpdate, noNeedUpdate);
        update->Set(LoaderAnswer::kDownloadResult,
                    Bag::Get<int>(answer, LoaderAnswer::kDownloadResult, DownloadResult::NoUpdate));
        update->Set(LoaderAnswer::kAVXmlTimeStamp, Bag::Get<DWORD>(answer, LoaderAnswer::kAVXmlTimeStamp, 0));
        update->Set(LoaderAnswer::kFTXmlTimeStamp, Bag::Get<DWORD>(answer, LoaderAnswer::kFTXmlTimeStamp, 0));
    } else {
        update->Set(LoaderAnswer::kNoNeedUpdate, true);
        update->Set(LoaderAnswer::kDownloadResult, DownloadResult::Failed);
    }

    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    FireExtensions<IVezzoUpdateExt>(VEZZO_HERE, L"OnVezzoUpdateEvent(dwKey, pData)", [&](IVezzoUpdateExt* extension) {
        extension->OnVezzoUpdateEvent(uin, update.Get());
    });

    if (!succeeded)
        CReportHelper::ReportOutcome(VEZZO_HERE, L"用户更新形象失败！", kUpdateFailedReport);
    else if (!noNeedUpdate)
        CReportHelper::ReportOutcome(VEZZO_HERE, L"用户更新形象成功！", kUpdateSucceededReport);
    return S_OK;
}
COM_CATCH_RETURN()

// The server's push and the own status

HRESULT CVezzoFileMgr::OnSysDataCome(WORD type, IYKData*, IYKBuffer* body)
try {
    if (type != kVezzoUpdateSysMsg)
        return S_OK;
    const auto codec = Com::Make<CVezzoUpdateCodec>();
    ComPtr<IYKData> decoded;
    if (codec->DecodeBuffer(body, &decoded) != S_OK || !decoded)
        return E_FAIL;
    UpdateVezzo(Util::Contact::GetSelfUin(), TRUE);
    return S_OK;
}
COM_CATCH_RETURN()

// Coming back online is a new log-in for the contacts' time stamps.
HRESULT CVezzoFileMgr::OnContactIMStatusEvt(DWORD kind, DWORD uin, IYKData* status)
{
    if (uin != Util::Contact::GetSelfUin() || kind != StatusEvent::Changed || !status)
        return E_INVALIDARG;
    const WORD previous = Bag::Get<WORD>(status, L"wPreviousStatus", 0);
    const WORD current = Bag::Get<WORD>(status, L"wStatus", 0);
    if (previous == ContactStatus::Offline && current != ContactStatus::Offline) {
        if (const auto timeStamps = Util::Core::GetService<IVezzo2TSMgr>())
            timeStamps->BulkFetchAtLogin();
    }
    return S_OK;
}

// The tip that the player is too old

STDMETHODIMP CVezzoFileMgr::ShowFlashVersionOldTip(IYKMsgPack** message)
try {
    if (!message)
        return E_POINTER;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const ComPtr<IYKData> linkData =
        Util::Data::CreateYKData({{kVersionOldKey, TextOf(LoadPluginString(kVersionOldUrl))}});
    const ComPtr<IYKMsgPack> tip = Util::Msg::CreateMsgPack({
        MsgImage{Util::Misc::GetTipIconFile(TipIcon::Warning)},
        MsgText{Format(L" %d:%02d:%02d", now.wHour, now.wMinute, now.wSecond), std::nullopt, nullptr},
        MsgText{L"\r\n", std::nullopt, nullptr},
        MsgText{TextOf(LoadPluginString(kVersionOldText)), std::nullopt,
                Util::Data::CreateYKData({{L"bTextNeedIndent", true}})},
        MsgText{TextOf(LoadPluginString(kVersionOldLinkText)),
                MsgLink{kPluginLink, Util::Core::GetPluginName(), linkData}, nullptr},
        MsgText{L"\r\n", std::nullopt, nullptr},
    });
    if (!tip)
        return E_FAIL;
    *message = ComPtr<IYKMsgPack>(tip).Detach();
    return S_OK;
}
COM_CATCH_RETURN()

HRESULT CVezzoFileMgr::OnLinkExecute(IYKData* linkData)
{
    const CYKStringW url = Bag::GetString(linkData, kVersionOldKey);
    if (!url.empty())
        Util::URL::OpenUrlInIM(url, UrlModifyLevel::None, L"vezzo");
    return S_OK;
}
