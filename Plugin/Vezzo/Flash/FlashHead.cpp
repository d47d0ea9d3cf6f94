#include "Flash/FlashHead.h"

#include "Core/HostAccess.h"
#include "Core/VezzoHelper.h"
#include "Flash/FlashVersion.h"
#include "Flash/MovieCall.h"
#include "Sdk/Client.h"
#include "Sdk/Contacts.h"
#include "Sdk/Files.h"
#include "Sdk/Url.h"

namespace {

constexpr wchar_t kImageCall[] = L"onImageData";
constexpr wchar_t kBoundsCall[] = L"onSelectedBounds";
constexpr wchar_t kInitCall[] = L"initEditor";

// Whether the request names the call anywhere after its first character.
bool Names(const CYKStringW& request, LPCWSTR call)
{
    return request.find(call, 1) != CYKStringW::npos;
}

// Reads a call's arguments straight from its text, in order, without parsing it as XML.
class RawArguments {
public:
    explicit RawArguments(const CYKStringW& request) : m_request(request) {}

    // The next <number>; 0 when it is missing or no decimal number.
    long Number()
    {
        const std::optional<CYKStringW> text = Next(L"<number>", L"</number>");
        return text ? _wtol(text->c_str()) : 0;
    }
    // The next <string>; empty when it is missing.
    CYKStringW String() { return Next(L"<string>", L"</string>").value_or(CYKStringW()); }

private:
    std::optional<CYKStringW> Next(std::wstring_view open, std::wstring_view close)
    {
        const size_t start = m_request.find(open, m_position);
        if (start == CYKStringW::npos)
            return std::nullopt;
        const size_t begin = start + open.size();
        const size_t end = m_request.find(close, begin);
        if (end == CYKStringW::npos)
            return std::nullopt;
        m_position = end + close.size();
        return m_request.substr(begin, end - begin);
    }

    const CYKStringW& m_request;
    size_t m_position = 0;
};

// A plain path, as the movie is given it, in the form that the host's file functions take.
CYKStringW HostPath(const CYKStringW& path)
{
    return FS::IsFileSystemFile(path) ? path : L"OSRoot:" + path;
}

} // namespace

CFlashHead::CFlashHead() = default;

CFlashHead::~CFlashHead()
{
    m_messages.Detach();
    ReleaseEngine();
    m_sink.Reset();
}

// The owner may go inside one of the movie's calls, which the engine is still making.
void CFlashHead::ReleaseEngine()
{
    CloseAndDelayRelease(m_engine);
}

HRESULT CFlashHead::Init(LPCWSTR movie, LPCWSTR outputFile, IGFElement* parent, const RECT* rect, const POINT* offset,
                         int mode, LPCWSTR userNumber, BOOL isAvatarUser, BOOL isVip, int vasLevel, LPCWSTR dataFolder,
                         LPCWSTR clientVersion, LPCWSTR infoUrl, IFlashHeadSink* sink, LPCWSTR previewFile)
try {
    if (!movie || !userNumber || !dataFolder || !clientVersion || !infoUrl)
        return E_INVALIDARG;
    m_sink = sink;

    if (!m_engine) {
        ComPtr<IFlashEngine> engine = CreateFlashEngine();
        const RECT bounds = rect ? *rect : RECT{};
        const POINT origin = offset ? *offset : POINT{};
        if (!engine)
            return E_FAIL;
        if (FAILED(engine->Create(parent, &bounds, &origin, this))) {
            CloseAndDelayRelease(engine);
            return E_FAIL;
        }
        m_engine = engine;
    }

    DWORD versionMS = 0;
    DWORD versionLS = 0;
    GetFlashVersion(&versionMS, &versionLS);
    if (versionMS < Flash::kVersion9) {
        m_messages.Detach();
        ReleaseEngine();
        return E_FAIL;
    }

    m_outputFile = TextOf(outputFile);
    const ComPtr<IFlashEngine> engine = m_engine;
    engine->LoadMovie(0, MakeYKBSTR(TextOf(movie)));

    // The player shows no menu of its own.
    ComPtr<IUnknown> control;
    engine->GetControl(&control);
    if (const auto player = Com::Query<IGFElement>(control); player && SUCCEEDED(m_messages.Attach(player.Get())))
        m_messages.Swallow(player.Get(), GFMsg::RButtonUp);

    const CYKStringW request =
        VezzoHelper::GenerateCallFunctionCmd(nullptr, kInitCall, L"%d%s%b%b%d%s%s%s%s", mode, userNumber, isAvatarUser,
                                             isVip, vasLevel, dataFolder, clientVersion, infoUrl, TextOf(previewFile));
    return engine->CallFunction(MakeYKBSTR(request));
}
COM_CATCH_RETURN()

HRESULT CFlashHead::ReleaseSink()
{
    m_sink.Reset();
    return S_OK;
}

HRESULT CFlashHead::OnEvent(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*)
try {
    if (dispid != Flash::Event::FlashCall)
        return E_NOTIMPL;
    const CYKStringW request = MovieCall::RequestOf(params);
    if (Names(request, kImageCall))
        return OnImageData(request);
    if (Names(request, kBoundsCall))
        return OnSelectedBounds(request);
    return E_NOTIMPL;
}
COM_CATCH_RETURN()

HRESULT CFlashHead::OnImageData(const CYKStringW& request)
{
    RawArguments arguments(request);
    long result = arguments.Number();
    if (result == HeadImageResult::Written) {
        const long count = arguments.Number();
        const CYKStringW payload = arguments.String();
        const size_t length = std::wstring_view(payload.c_str()).size();
        if (count <= 0 || length != static_cast<size_t>(count))
            result = HeadImageResult::BadPayload;
        else
            result = WritePicture(payload, length);
    }
    if (const ComPtr<IFlashHeadSink> sink = m_sink)
        sink->OnImageData(result);
    return S_OK;
}

long CFlashHead::WritePicture(const CYKStringW& payload, size_t count)
{
    const std::vector<BYTE> bytes = MovieCall::DecodePayload(payload.substr(0, count));
    const CYKStringW file = HostPath(m_outputFile);
    FS::DeleteFileW(file);
    const ComPtr<IYKFile> output = FS::CreateFileW(file, FS::OpenMode::Write);
    if (!output || FAILED(output->Write(bytes.data(), static_cast<DWORD>(bytes.size()))))
        return HeadImageResult::NotStored;
    return HeadImageResult::Written;
}

HRESULT CFlashHead::OnSelectedBounds(const CYKStringW& request)
{
    RawArguments arguments(request);
    const long x = arguments.Number();
    const long y = arguments.Number();
    const long width = arguments.Number();
    const long height = arguments.Number();
    if (x < 0 || y < 0 || width < 0 || height < 0)
        return E_FAIL;
    if (const ComPtr<IFlashHeadSink> sink = m_sink)
        sink->OnSelectedBounds(x, y, width, height);
    return S_OK;
}

namespace VezzoHelper {

HRESULT InitFlashHead(CFlashHead* head, IGFElement* parent, const RECT* rect, const POINT* offset, int mode,
                      IFlashHeadSink* sink)
try {
    if (!head || !sink)
        return E_INVALIDARG;
    CYKBSTR movie;
    if (FAILED(GetSnapshotSwfPath(movie.Put())))
        return E_FAIL;
    const CYKStringW moviePath = FS::ConvertToPureFile(TextOf(movie));

    const CYKStringW preview = GetHeadPreviewPath();
    const CYKStringW previewFolder = preview.substr(0, preview.find_last_of(L'\\') + 1);
    if (!FS::IsDirectoryExist(previewFolder))
        FS::CreateDirectoryW(previewFolder);
    const CYKStringW previewPath = FS::ConvertToPureFile(preview);

    const DWORD self = Util::Contact::GetSelfUin();
    const CYKStringW selfText = Format(L"%lu", self);
    const BOOL avatarUser = IsVezzo2User(self);
    const BOOL vip = IsVip(self);
    const auto vasLevel = static_cast<int>(Util::Contact::IsVASFlagValidEx(self, VasValue::VipLevel));
    const CYKStringW dataFolder = FS::ConvertToPureFile(GetGlobalDataMiscDir());
    const CYKStringW version = Format(L"%u", Version::GetClientVersion() & 0xFFFF);

    CFmtString format = Util::URL::GetSignFmt();
    format.PropertyDWord(L"OPUIN", self);
    const CYKStringW infoUrl =
        Util::Convert::StringToXml(format.DoFormat(TextOf(LoadPluginString(L"IDS_VEZZO_INFO_URL"))));

    const HRESULT started =
        head->Init(moviePath.c_str(), previewPath.c_str(), parent, rect, offset, mode, selfText.c_str(), avatarUser,
                   vip, vasLevel, dataFolder.c_str(), version.c_str(), infoUrl.c_str(), sink, previewPath.c_str());
    return SUCCEEDED(started) ? S_OK : E_FAIL;
}
COM_CATCH_RETURN()

} // namespace VezzoHelper
