#include "Flash/FlashAvatar.h"

#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Core/VezzoHelper.h"
#include "Flash/FlashVersion.h"
#include "Sdk/Files.h"

namespace {

// The notify codes, both ways.
namespace NotifyCode {
constexpr int DynamicShowOn = 1001;
constexpr int DynamicShowOff = 1002;
constexpr int Face = 1003;
constexpr int Online = 1004;
constexpr int Typing = 1005;
constexpr int Offset = 1006;
constexpr int Downloaded = 1007;
constexpr int MarketUrl = 1011;
constexpr int DropOverlay = 2003;
constexpr int AvatarComplete = 2004;
constexpr int DropOverlayToo = 2005;
} // namespace NotifyCode

constexpr int kClientVersion = 2;

// The server keys of the movie's downloads; the one key that has no setting of its own shares another's server.
constexpr int kBaseUrlCount = 8;
constexpr int kSharedBaseUrl = 5;
constexpr int kSharedWith = 1;

CYKStringW BaseUrl(int key)
{
    return TextOf(
        LoadPluginString(Format(L"VEZZO2_MOVIE_BASE_URL_%d", key == kSharedBaseUrl ? kSharedWith : key).c_str()));
}

} // namespace

CFlashAvatar::CFlashAvatar()
{
    for (int key = 0; key < kBaseUrlCount; ++key)
        m_baseUrls[key] = BaseUrl(key);
    m_download.SetUIInterface(this);
}

CFlashAvatar::~CFlashAvatar()
{
    m_owner.Reset();
    m_messages.Detach();
    CloseAndDelayRelease(m_engine);
    m_download.SetUIInterface(nullptr);
}

HRESULT CFlashAvatar::GetFlashVersionChecked(DWORD* versionMS, DWORD* versionLS)
{
    if (!versionMS || !versionLS)
        return E_INVALIDARG;
    GetFlashVersion(versionMS, versionLS);
    return S_OK;
}

HRESULT CFlashAvatar::LoadFlash(IGFElement* parent, LPCWSTR mainMovie, LPCWSTR overlayMovie, const RECT* rect,
                                const POINT* offset, DWORD restricted, IVezzoBusiness* owner)
try {
    if (!rect || !offset)
        return E_POINTER;
    RECT bounds = *rect;
    POINT origin = *offset;
    m_messages.Detach();
    CloseAndDelayRelease(m_engine);

    ComPtr<IFlashEngine> engine = CreateFlashEngine();
    if (!engine)
        return E_FAIL;
    if (FAILED(engine->Create(parent, &bounds, &origin, this))) {
        CloseAndDelayRelease(engine);
        return E_FAIL;
    }
    m_engine = engine;
    m_messages.Attach(engine.Get());
    m_messages.AddHandler(engine.Get(), GFMsg::Paint, &CFlashAvatar::OnOverlayUnload);

    DWORD versionMS = 0;
    DWORD versionLS = 0;
    GetFlashVersion(&versionMS, &versionLS);
    m_playerReady = versionMS >= Flash::kVersion8;
    m_unloadOverlay = FALSE;
    m_overlayMovie = TextOf(overlayMovie);
    m_avatarWidth = kAvatarWidth;
    m_avatarHeight = kAvatarHeight;
    m_elementWidth = bounds.right - bounds.left;
    m_elementHeight = bounds.bottom - bounds.top;
    m_offsetX = origin.x;
    m_offsetY = origin.y;
    m_restricted = restricted;
    m_owner = owner;

    const CYKStringW overlay = m_overlayMovie;
    const auto life = m_life.Watch();
    if (m_playerReady) {
        engine->LoadMovie(0, MakeYKBSTR(TextOf(mainMovie)));
        if (!overlay.empty() && !life.expired())
            engine->LoadMovie(1, MakeYKBSTR(overlay));
    } else if (!overlay.empty()) {
        engine->LoadMovie(0, MakeYKBSTR(overlay));
    }
    return S_OK;
}
COM_CATCH_RETURN()

template <class... Args>
HRESULT CFlashAvatar::Command(LPCWSTR function, LPCWSTR types, const Args&... args)
{
    if (!m_engine || !m_playerReady)
        return E_NOTIMPL;
    const CYKStringW request = VezzoHelper::GenerateCallFunctionCmd(nullptr, function, types, args...);
    if (request.empty())
        return E_FAIL;
    // The movie's answer may close the engine and delete this object.
    const ComPtr<IFlashEngine> engine = m_engine;
    return engine->CallFunction(MakeYKBSTR(request));
}

HRESULT CFlashAvatar::InitFlash(FlashInitParams params)
try {
    const CYKStringW avatarXml = params.avatarXml ? TextOf(params.avatarXml) : L"_blank";
    const CYKStringW functionXml = params.functionXml ? TextOf(params.functionXml) : L"_blank";
    const auto life = m_life.Watch();
    const HRESULT result =
        Command(L"initFlash", L"%s%s%s%b%s%b%s%b%d%d%d%d%d%d%d%d%d", avatarXml, functionXml, TextOf(params.selfUin),
                params.firstSwitch, TextOf(params.marketUrl), params.secondSwitch, TextOf(params.baseFolder), true,
                m_avatarWidth, m_avatarHeight, m_elementWidth, m_elementHeight, m_offsetX, m_offsetY,
                params.avatarTimeStamp, params.functionTimeStamp, GetRegulatedTime32());
    if (SUCCEEDED(result) && !life.expired())
        SetClientVersion();
    return result;
}
COM_CATCH_RETURN()

HRESULT CFlashAvatar::SetClientVersion()
try {
    return Command(L"SetClientVersion", L"%d", kClientVersion);
}
COM_CATCH_RETURN()

HRESULT CFlashAvatar::AttachItem(LPCWSTR itemMovie, int item, int x, int y)
try {
    return Command(L"attachItem", L"%s%d%d%d", TextOf(itemMovie), item, x, y);
}
COM_CATCH_RETURN()

HRESULT CFlashAvatar::AttachEnv(LPCWSTR name, LPCWSTR value)
try {
    return Command(L"attachEnv", L"%s%s", TextOf(name), TextOf(value));
}
COM_CATCH_RETURN()

HRESULT CFlashAvatar::NotifyStatus(LPCWSTR name, LPCWSTR value)
try {
    if (!m_engine || !m_playerReady)
        return E_NOTIMPL;
    const CYKStringW kind = TextOf(name);
    int code = 0;
    if (kind == L"ONLINE")
        code = NotifyCode::Online;
    else if (kind == L"FACE")
        code = NotifyCode::Face;
    else if (kind == L"INPUT")
        code = NotifyCode::Typing;
    else
        return S_OK;
    return Command(L"notify", L"%d%d", code, Util::Convert::StringToInt(TextOf(value)));
}
COM_CATCH_RETURN()

HRESULT CFlashAvatar::NotifyDynaShowOn()
try {
    return Command(L"notify", L"%d", NotifyCode::DynamicShowOn);
}
COM_CATCH_RETURN()

HRESULT CFlashAvatar::NotifyDynaShowOff()
try {
    return Command(L"notify", L"%d", NotifyCode::DynamicShowOff);
}
COM_CATCH_RETURN()

HRESULT CFlashAvatar::NotifyMarketUrl(LPCWSTR url)
try {
    return Command(L"notify", L"%d%s", NotifyCode::MarketUrl, TextOf(url));
}
COM_CATCH_RETURN()

HRESULT CFlashAvatar::SetRect(const RECT* rect, const POINT* offset)
try {
    if (!m_engine || !m_playerReady)
        return E_NOTIMPL;
    if (!rect || !offset)
        return E_POINTER;
    const RECT bounds = *rect;
    const POINT origin = *offset;
    const ComPtr<IFlashEngine> engine = m_engine;
    const HRESULT sent = Command(L"notify", L"%d%d%d", NotifyCode::Offset, origin.x, origin.y);
    engine->SetRect(&bounds, &origin);
    return FAILED(sent) ? sent : S_OK;
}
COM_CATCH_RETURN()

HRESULT CFlashAvatar::GetEngine(IFlashEngine** engine)
{
    if (!engine)
        return E_INVALIDARG;
    if (!m_engine)
        return E_FAIL;
    return Com::HandOut(m_engine, engine);
}

HRESULT CFlashAvatar::CloseEngine()
{
    m_messages.Detach();
    CloseAndDelayRelease(m_engine);
    return S_OK;
}

HRESULT CFlashAvatar::ReleaseOwner()
{
    m_owner.Reset();
    return S_OK;
}

void CFlashAvatar::OnOverlayUnload()
{
    if (!m_engine || !m_unloadOverlay || m_overlayMovie.empty())
        return;
    m_unloadOverlay = FALSE;
    const ComPtr<IFlashEngine> engine = m_engine;
    engine->LoadMovie(1, MakeYKBSTR(L""));
}

HRESULT CFlashAvatar::OnEvent(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*)
try {
    if (dispid != Flash::Event::FlashCall)
        return E_NOTIMPL;
    const CYKStringW request = MovieCall::RequestOf(params);
    TiXmlDocument document;
    if (!MovieCall::Parse(document, request))
        return E_FAIL;
    VEZZO_LOG(LogKey::Vezzo, L"收到Vezzo主影片回调事件，请求内容为:%s\r\n", request);
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* arguments = root ? root->FirstChildElement("arguments") : nullptr;
    if (!arguments)
        return E_FAIL;
    const char* nameAttribute = root->Attribute("name");
    const CYKStringW name = nameAttribute ? Util::Convert::Utf8ToUnicode(nameAttribute) : CYKStringW();
    const Arguments values = MovieCall::Arguments(arguments);

    // In this order; names are compared without case.
    if (EqualsNoCase(name, L"openMagicMovie"))
        return AnalyseCmd_OpenMagicMovie(values);
    if (EqualsNoCase(name, L"onReady") || EqualsNoCase(name, L"onSceneInited") || EqualsNoCase(name, L"onCompleted"))
        return S_OK;
    if (EqualsNoCase(name, L"notify"))
        return AnalyseCmd_Notify(values);
    if (EqualsNoCase(name, L"onExecute"))
        return AnalyseCmd_Execute(values);
    if (EqualsNoCase(name, L"download"))
        return AnalyseCmd_Download(values);
    if (EqualsNoCase(name, L"setvalue") || EqualsNoCase(name, L"getvalue"))
        return E_NOTIMPL;
    if (EqualsNoCase(name, L"showminibar"))
        return AnalyseCmd_ShowMinibar(values);
    if (EqualsNoCase(name, L"openquickpanel"))
        return AnalyseCmd_OpenQuickPanel(values);
    if (EqualsNoCase(name, L"closemagicmovie"))
        return AnalyseCmd_CloseMagicMovie(values);
    if (EqualsNoCase(name, L"refreshMovie"))
        return AnalyseCmd_RefreshMovie();
    if (EqualsNoCase(name, L"toggleWin"))
        return AnalyseCmd_ToggleWin(values);
    return S_OK;
}
COM_CATCH_RETURN()

// Each handler makes its owner call last: the owner may delete this object.

HRESULT CFlashAvatar::AnalyseCmd_OpenMagicMovie(const Arguments& arguments)
{
    if (m_restricted || !m_owner)
        return E_INVALIDARG;
    if (arguments.size() < 5)
        return E_FAIL;
    const int width = MovieCall::NumberOf(arguments[1]);
    const int height = MovieCall::NumberOf(arguments[2]);
    const int x = MovieCall::NumberOf(arguments[3]);
    const int y = MovieCall::NumberOf(arguments[4]);
    const RECT rect{x, y, x + width, y + height};
    const ComPtr<IVezzoBusiness> owner = m_owner;
    owner->OpenMagicMovie(MakeYKBSTR(MovieCall::TextOf(arguments[0])), &rect);
    return S_OK;
}

HRESULT CFlashAvatar::AnalyseCmd_Notify(const Arguments& arguments)
{
    if (!m_owner)
        return E_INVALIDARG;
    if (arguments.empty())
        return E_FAIL;
    switch (MovieCall::NumberOf(arguments[0])) {
    case NotifyCode::DropOverlay:
    case NotifyCode::DropOverlayToo:
        m_unloadOverlay = TRUE;
        break;
    case NotifyCode::AvatarComplete: {
        const ComPtr<IVezzoBusiness> owner = m_owner;
        owner->OnAvatarComplete();
        break;
    }
    default:
        break;
    }
    return S_OK;
}

HRESULT CFlashAvatar::AnalyseCmd_Execute(const Arguments& arguments)
{
    if (m_restricted || !m_owner)
        return E_INVALIDARG;
    if (arguments.empty())
        return E_FAIL;
    const CYKStringW command = MovieCall::TextOf(arguments[0]);
    const ComPtr<IVezzoBusiness> owner = m_owner;
    if (EqualsNoCase(command, L"showFastPage")) {
        owner->ShowFastPage();
    } else if (EqualsNoCase(command, L"openURL")) {
        if (arguments.size() < 2)
            return E_FAIL;
        owner->OpenURL(MakeYKBSTR(MovieCall::TextOf(arguments[1])));
    } else {
        VEZZO_LOG_ASSERT(L"Flash Avatar OnEvent:Not Support this Cmd. CmdName=%s", command);
    }
    return S_OK;
}

HRESULT CFlashAvatar::AnalyseCmd_Download(const Arguments& arguments)
{
    if (m_downloading)
        return S_FALSE;
    if (arguments.size() < 3)
        return E_FAIL;
    const auto base = m_baseUrls.find(MovieCall::NumberOf(arguments[0]));
    if (base == m_baseUrls.end())
        return E_FAIL;
    const CYKStringW path = MovieCall::TextOf(arguments[1]);
    const CYKStringW fileName = MovieCall::TextOf(arguments[2]);
    // The movie names a file of the data folder, and nothing outside it.
    if (!MovieCall::StaysInFolder(fileName))
        return E_FAIL;

    m_downloading = TRUE;
    m_downloadUrl = base->second + L"/" + path;
    m_downloadFile = GetGlobalDataMiscDir() + fileName;
    VEZZO_LOG(LogKey::Vezzo, L"----Vezzo主影片回调事件----download，请求内容(url:%s),(FileName:%s)\r\n", m_downloadUrl,
              fileName);
    if (!m_download.Download(m_downloadUrl)) {
        m_downloading = FALSE;
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CFlashAvatar::AnalyseCmd_ShowMinibar(const Arguments& arguments)
{
    if (arguments.empty())
        return E_FAIL;
    // The argument is <true/> or <false/>: its tag is its value.
    const CYKStringW value = Util::Convert::Utf8ToUnicode(arguments[0]->Value());
    VEZZO_LOG(LogKey::Vezzo, L"----Vezzo主影片回调事件----ShowMinibar，请求内容(value:%s)\r\n", value);
    const ComPtr<IVezzoBusiness> owner = m_owner;
    if (!owner)
        return S_OK;
    if (EqualsNoCase(value, L"true"))
        owner->ShowMinibar(TRUE);
    else if (EqualsNoCase(value, L"false"))
        owner->ShowMinibar(FALSE);
    return S_OK;
}

HRESULT CFlashAvatar::AnalyseCmd_OpenQuickPanel(const Arguments& arguments)
{
    if (arguments.empty())
        return E_FAIL;
    const CYKStringW url = MovieCall::TextOf(arguments[0]);
    VEZZO_LOG(LogKey::Vezzo, L"----Vezzo主影片回调事件----OpenQuickPanel，请求内容(url:%s)\r\n", url);
    const ComPtr<IVezzoBusiness> owner = m_owner;
    if (owner && !url.empty())
        owner->OpenQuickPanel(MakeYKBSTR(url));
    return S_OK;
}

HRESULT CFlashAvatar::AnalyseCmd_CloseMagicMovie(const Arguments& arguments)
{
    if (arguments.empty())
        return E_FAIL;
    VEZZO_LOG(LogKey::Vezzo, L"----Vezzo主影片回调事件----CloseMagicMovie，请求内容(value:%s)\r\n",
              MovieCall::TextOf(arguments[0]));
    const ComPtr<IVezzoBusiness> owner = m_owner;
    if (owner)
        owner->CloseMagicMovie();
    return S_OK;
}

HRESULT CFlashAvatar::AnalyseCmd_RefreshMovie()
{
    VEZZO_LOG(LogKey::Vezzo, L"----Vezzo主影片回调事件----RefreshMovie\r\n");
    const ComPtr<IVezzoBusiness> owner = m_owner;
    if (owner)
        owner->RefreshMovie();
    return S_OK;
}

HRESULT CFlashAvatar::AnalyseCmd_ToggleWin(const Arguments& arguments)
{
    if (arguments.empty())
        return E_FAIL;
    const ComPtr<IVezzoBusiness> owner = m_owner;
    if (owner)
        owner->ToggleWin(MovieCall::NumberOf(arguments[0]));
    return S_OK;
}

void CFlashAvatar::OnDownloadComplete(CYKHttpDownload* download, DWORD error)
try {
    if (!download)
        return;
    m_downloading = FALSE;
    if (error != 0) {
        Command(L"notify", L"%d%b", NotifyCode::Downloaded, false);
        return;
    }
    VEZZO_LOG(LogKey::Vezzo, L"----Vezzo主影片回调事件----下载完成，http返回码为(err:%d),文件名为(url:%s)\r\n",
              download->GetStatusCode(), m_downloadFile);
    // A file that could not be put in place is not reported as the download's, even when an older one is there.
    const std::optional<DWORD> size = [&]() -> std::optional<DWORD> {
        DWORD length = 0;
        const ComPtr<IYKFile> file =
            download->MoveDownloadFile(m_downloadFile) ? FS::CreateFileW(m_downloadFile, FS::OpenMode::Read) : nullptr;
        if (!file || FAILED(file->GetSize(&length)))
            return std::nullopt;
        return length;
    }();
    if (!size) {
        Command(L"notify", L"%d%b", NotifyCode::Downloaded, false);
        return;
    }
    // The address and the file's path came from outside: they go to the movie escaped, as XML text.
    Command(L"notify", L"%d%b%s%s%u", NotifyCode::Downloaded, true, Util::Convert::StringToXml(m_downloadUrl),
            Util::Convert::StringToXml(FS::ConvertToPureFile(m_downloadFile)), *size);
} catch (...) {
    m_downloading = FALSE;
}
