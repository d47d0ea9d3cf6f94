#include "Flash/FlashSnapshot.h"

#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Core/VezzoHelper.h"
#include "Flash/FlashVersion.h"
#include "Flash/MovieCall.h"
#include "Sdk/Files.h"

namespace {

constexpr wchar_t kAnswerName[] = L"onSnapshotData";
constexpr wchar_t kSwfAnswerName[] = L"onSnapshotDataFromSWF";

bool Contains(const CYKStringW& text, LPCWSTR part)
{
    return text.find(part) != CYKStringW::npos;
}

} // namespace

CFlashSnapshot::CFlashSnapshot() = default;

CFlashSnapshot::~CFlashSnapshot()
{
    CloseAndDelayRelease(m_engine);
    if (const ComPtr<IGFWindow> window = std::move(m_window))
        window->Destroy();
    m_sink.Reset();
}

HRESULT CFlashSnapshot::MakeSnapshot(LPCWSTR flashFile, LPCWSTR avatarXml, LPCWSTR baseUrl, LPCWSTR snapshot,
                                     IFlashSnapshotSink* sink)
try {
    RETURN_IF_FAILED(Prepare(false, flashFile, snapshot, sink));
    const CYKStringW request =
        VezzoHelper::GenerateCallFunctionCmd(nullptr, L"getSnapshot", L"%s%s", TextOf(avatarXml), TextOf(baseUrl));
    VEZZO_LOG(LogKey::Vezzo, L"快照CallFunction:strCmd = %s", request);
    const ComPtr<IFlashEngine> engine = m_engine;
    return engine->CallFunction(MakeYKBSTR(request));
}
COM_CATCH_RETURN()

HRESULT CFlashSnapshot::MakeSnapshotFromSWF(LPCWSTR flashFile, LPCWSTR swfUrl, LPCWSTR snapshot,
                                            IFlashSnapshotSink* sink)
try {
    RETURN_IF_FAILED(Prepare(true, flashFile, snapshot, sink));
    const CYKStringW request =
        VezzoHelper::GenerateCallFunctionCmd(nullptr, L"getSnapshotFromSWF", L"%s", TextOf(swfUrl));
    const ComPtr<IFlashEngine> engine = m_engine;
    return engine->CallFunction(MakeYKBSTR(request));
}
COM_CATCH_RETURN()

HRESULT CFlashSnapshot::Prepare(bool fromSwf, LPCWSTR flashFile, LPCWSTR snapshot, IFlashSnapshotSink* sink)
{
    m_sink = sink;
    if (!MakeWindowAndEngine())
        return FailEarly(fromSwf, SnapshotResult::Failed);

    DWORD versionMS = 0;
    DWORD versionLS = 0;
    GetFlashVersion(&versionMS, &versionLS);
    if (versionMS < Flash::kVersion9)
        return FailEarly(fromSwf, SnapshotResult::PlayerTooOld);

    m_outputFile = TextOf(snapshot);
    const ComPtr<IFlashEngine> engine = m_engine;
    if (FAILED(engine->LoadMovie(0, MakeYKBSTR(TextOf(flashFile)))))
        return FailEarly(fromSwf, SnapshotResult::MovieNotLoaded);
    return S_OK;
}

bool CFlashSnapshot::MakeWindowAndEngine()
{
    if (!m_window) {
        const ComPtr<IGFWindow> window = Util::Core::CreateInstance<IGFWindow>();
        if (!window)
            return false;
        window->SetBounds({0, 0, 0, 0});
        if (FAILED(window->Create(nullptr)))
            return false;
        window->Show(SW_HIDE);
        m_window = window;
    }
    if (!m_engine) {
        ComPtr<IFlashEngine> engine = CreateFlashEngine();
        const RECT rect{};
        const POINT offset{};
        if (!engine)
            return false;
        if (FAILED(engine->Create(m_window.Get(), &rect, &offset, this))) {
            CloseAndDelayRelease(engine);
            return false;
        }
        m_engine = engine;
    }
    return true;
}

void CFlashSnapshot::ReleaseEngine()
{
    CloseAndDelayRelease(m_engine);
}

HRESULT CFlashSnapshot::FailEarly(bool fromSwf, int result)
{
    ReleaseEngine();
    if (const ComPtr<IFlashSnapshotSink> sink = m_sink)
        fromSwf ? sink->OnSnapshotSWFComplete(result) : sink->OnSnapshotComplete(result);
    return E_FAIL;
}

HRESULT CFlashSnapshot::OnEvent(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*)
try {
    if (dispid != Flash::Event::FlashCall)
        return S_OK;
    VEZZO_LOG(LogKey::Vezzo, L"快照事件回调");
    const CYKStringW request = MovieCall::RequestOf(params);
    const std::optional<int> result = ReadAnswer(request);
    if (!result) {
        VEZZO_LOG(LogKey::Vezzo, L"快照回调失败:LoadTinyXmlByContent失败");
        return E_FAIL;
    }
    // The service may delete this object from inside its completion.
    const ComPtr<IFlashSnapshotSink> sink = m_sink;
    if (!sink)
        return S_OK;
    if (Contains(request, kSwfAnswerName))
        sink->OnSnapshotSWFComplete(*result);
    else if (Contains(request, kAnswerName))
        sink->OnSnapshotComplete(*result);
    return S_OK;
}
COM_CATCH_RETURN()

// The answer's code, having written the picture; nothing when the answer is no XML.
std::optional<int> CFlashSnapshot::ReadAnswer(const CYKStringW& request)
{
    TiXmlDocument document;
    if (!MovieCall::Parse(document, request))
        return std::nullopt;
    const TiXmlElement* root = document.RootElement();
    const char* name = root ? root->Attribute("name") : nullptr;
    if (!name || !Contains(Util::Convert::Utf8ToUnicode(name), kAnswerName))
        return SnapshotResult::Malformed;
    const std::vector<const TiXmlElement*> arguments = MovieCall::Arguments(root->FirstChildElement("arguments"));
    if (arguments.empty())
        return SnapshotResult::Malformed;
    if (const int result = MovieCall::NumberOf(arguments[0]); result != SnapshotResult::Success)
        return result;
    if (arguments.size() < 2)
        return SnapshotResult::Malformed;
    const int count = MovieCall::NumberOf(arguments[1]);
    if (count == 0)
        return SnapshotResult::JpgFailed;
    if (arguments.size() < 3)
        return SnapshotResult::Malformed;
    const std::optional<CYKStringW> payload = MovieCall::RawString(request);
    if (!payload || count < 0 || payload->size() != static_cast<size_t>(count))
        return SnapshotResult::JpgFailed;
    return WritePicture(*payload);
}

int CFlashSnapshot::WritePicture(const CYKStringW& payload)
{
    const std::vector<BYTE> bytes = MovieCall::DecodePayload(payload);
    // Written aside and renamed, since a picture cut short by a crash would pass for a snapshot.
    if (Util::FS::WriteWholeFile(m_outputFile, bytes))
        return SnapshotResult::Success;
    // Nor may the one before pass for this one.
    FS::DeleteFileW(m_outputFile);
    return SnapshotResult::NotStored;
}
