#include "Cache/MiscTSFetcher.h"

#include "Cache/MiscTSCodec.h"
#include "Cache/Vezzo2TSCodec.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Services/IMainFilmMgr.h"
#include "Services/IVezzoSnapShotMgr.h"
#include "Services/IYKBaseImageUpdateMgr.h"
#include "Services/IYKVezzoActionMgr.h"

namespace {

constexpr UINT kFetchTimerId = 1;
constexpr DWORD kFetchDelayMs = 3000;

// The resource types of the request and its answer, in the order in which the request lists them.
namespace GlobalType {
constexpr BYTE MainFilm = 9;
constexpr BYTE SnapShotMovie = 2;
constexpr BYTE CharFaceMap = 4;
constexpr BYTE FirstBaseImage = 5;
constexpr BYTE LastBaseImage = 8;
} // namespace GlobalType

constexpr BYTE kAbsent = 0xFF;

// What the request says of a file that is not held, or whose manager is missing.
ComPtr<IYKBuffer> PlaceholderDigest(ComPtr<IYKBuffer> digest = nullptr)
{
    if (!digest)
        digest = Util::Data::CreateYKBuffer();
    const BYTE zeros[kDigestLength] = {};
    digest->SetData(zeros, kDigestLength);
    return digest;
}

// The local time stamp and digest of one type, from its manager.
void GetLocalInfo(BYTE type, DWORD* timeStamp, ComPtr<IYKBuffer>* digest)
{
    switch (type) {
    case GlobalType::MainFilm:
        if (const auto owner = Util::Core::GetService<IMainFilmMgr>())
            owner->GetLocalMainFilmInfo(timeStamp, digest->ReleaseAndGetAddressOf());
        break;
    case GlobalType::SnapShotMovie:
        if (const auto owner = Util::Core::GetService<IVezzoSnapShotMgr>())
            owner->GetLocalSnapShotMovieInfo(timeStamp, digest->ReleaseAndGetAddressOf());
        break;
    case GlobalType::CharFaceMap:
        if (const auto owner = Util::Core::GetService<IYKVezzoActionMgr>())
            owner->GetLocalCharFaceInfo(timeStamp, digest->ReleaseAndGetAddressOf());
        break;
    default:
        if (const auto owner = Util::Core::GetService<IYKBaseImageUpdateMgr>())
            owner->GetLocalTimeStamp(type - GlobalType::FirstBaseImage, timeStamp, digest->ReleaseAndGetAddressOf());
        break;
    }
}

void LogLocalInfo(const LogSite& site, BYTE type, DWORD timeStamp, const CYKStringW& digest)
{
    switch (type) {
    case GlobalType::MainFilm:
        LogRecord(site, LogLevel::Progress, LogKey::Vezzo,
                  L"\tStep1 拉取主影片时间戳(cType:%d), (dwLocalTS:%d), (MD5:%s)", type, static_cast<int>(timeStamp),
                  digest);
        break;
    case GlobalType::SnapShotMovie:
        LogRecord(site, LogLevel::Progress, LogKey::Vezzo,
                  L"\tStep2 拉取快照主影片时间戳(cType:%d), (dwLocalTS:%d), (MD5:%s)", type,
                  static_cast<int>(timeStamp), digest);
        break;
    case GlobalType::CharFaceMap:
        LogRecord(site, LogLevel::Progress, LogKey::Vezzo,
                  L"\tStep3 拉取表情随动词表时间戳(cType:%d), (dwLocalTS:%d), (MD5:%s)", type,
                  static_cast<int>(timeStamp), digest);
        break;
    default:
        LogRecord(site, LogLevel::Progress, LogKey::Vezzo,
                  L"\tStep%d 拉取默认形象时间戳(cType:%d), (dwLocalTS:%d), (MD5:%s)",
                  type - GlobalType::FirstBaseImage + 4, type, static_cast<int>(timeStamp), digest);
        break;
    }
}

} // namespace

STDMETHODIMP CMiscTSFetcher::Start()
{
    YKTimer::SetTimeout(kFetchDelayMs, m_timer, kFetchTimerId);
    return S_OK;
}

HRESULT CMiscTSFetcher::OnTimer(UINT id)
{
    if (id != kFetchTimerId)
        return S_OK;
    YKTimer::EraseTimerCallback(m_timer, kFetchTimerId);
    FetchGlobalTSMD5V2();
    return S_OK;
}

HRESULT CMiscTSFetcher::FetchGlobalTSMD5V2()
{
    using namespace MiscTSField;
    VEZZO_LOG(LogKey::Vezzo, L"开始拉取Vezzo全局时间戳");
    m_baseImageTimeStamps.fill(0);
    const ComPtr<IYKData> request = Util::Data::CreateYKData({
        {Vezzo2TSField::kCommand, kTimeStampCommand},
        {kSubCommand, kGlobalTimeStampSubCommand},
        {kUin, Util::Contact::GetSelfUin()},
    });
    const ComPtr<IYKArray> types = Util::Data::CreateYKArray();
    for (const BYTE type : {GlobalType::MainFilm, GlobalType::SnapShotMovie, GlobalType::CharFaceMap, BYTE{5}, BYTE{6},
                            BYTE{7}, GlobalType::LastBaseImage}) {
        DWORD timeStamp = 0;
        ComPtr<IYKBuffer> digest = PlaceholderDigest();
        GetLocalInfo(type, &timeStamp, &digest);
        if (!digest || digest->GetLength() == 0)
            digest = PlaceholderDigest(digest);
        types->Add(Util::Data::CreateYKData({
            {kType, type},
            {kLocalTimeStamp, timeStamp},
            {kLocalDigest, digest},
        }));
        LogLocalInfo(VEZZO_HERE, type, timeStamp, Util::Encode::Encode16(Bag::Bytes(digest)));
    }
    request->Set(kTypes, types);

    const auto codec = Com::Make<CMiscTSCodec>();
    const auto sender = Util::Core::GetService<IHostUdpSender>();
    if (!sender || FAILED(sender->Send(request.Get(), codec.Get(), m_netSink)))
        return E_FAIL;
    VEZZO_LOG(LogKey::Vezzo, L"miscTS:Send data succeeded");
    return S_OK;
}

HRESULT CMiscTSFetcher::OnRecvReply(IYKData* reply, IYKData*)
{
    using namespace MiscTSField;
    if (!reply)
        return E_INVALIDARG;
    const BYTE subCommand = Bag::Get<BYTE>(reply, kSubCommand, kAbsent);
    if (subCommand != 0 && subCommand != kGlobalTimeStampSubCommand)
        return E_FAIL;
    VEZZO_LOG(LogKey::Vezzo, L"收到Vezzo全局时间戳回包");
    if (Bag::Get<BYTE>(reply, kResult, kAbsent) != 0 || Bag::Get<DWORD>(reply, kUin) != Util::Contact::GetSelfUin())
        return E_FAIL;
    if (const ComPtr<IYKArray> answers = Bag::GetArray(reply, kAnswers))
        ProcessTSArray(answers.Get());
    return S_OK;
}

HRESULT CMiscTSFetcher::OnTimeout(IYKData*)
{
    VEZZO_LOG(LogKey::Vezzo, L"miscTS:Time out");
    return S_OK;
}

void CMiscTSFetcher::ProcessTSArray(IYKArray* answers)
{
    using namespace MiscTSField;
    // An owner may drop the host's last reference to the fetcher.
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const UINT count = answers->GetCount();
    for (UINT i = 0; i < count; ++i) {
        const auto* item = std::get_if<ComPtr<IYKData>>(answers->At(i));
        if (!item || !*item)
            continue;
        const BYTE type = Bag::Get<BYTE>(*item, kType, kAbsent);
        const DWORD timeStamp = Bag::Get<DWORD>(*item, kTimeStamp);
        const ComPtr<IYKBuffer> digest = Bag::GetBuffer(*item, kDigest);
        VEZZO_LOG(LogKey::Vezzo, L"miscTS:Recv data %d: cType = %d, dwTS = %lu, bufMD16 = %s", static_cast<int>(i),
                  type, timeStamp, Util::Encode::Encode16(Bag::Bytes(digest)));
        switch (type) {
        case GlobalType::MainFilm:
            VEZZO_LOG(LogKey::Vezzo, L"miscTS:ProcessMainFileTS");
            ProcessMainFileTS(timeStamp, digest.Get());
            break;
        case GlobalType::SnapShotMovie:
            VEZZO_LOG(LogKey::Vezzo, L"miscTS:ProcessSnapShotTS");
            ProcessSnapShotTS(timeStamp, digest.Get());
            break;
        case GlobalType::CharFaceMap:
            VEZZO_LOG(LogKey::Vezzo, L"miscTS:ProcessCharFaceMapTS");
            ProcessCharFaceMapTS(timeStamp, digest.Get());
            break;
        default:
            if (type >= GlobalType::FirstBaseImage && type <= GlobalType::LastBaseImage) {
                const size_t index = type - GlobalType::FirstBaseImage;
                VEZZO_LOG(LogKey::Vezzo, L"miscTS:ProcessNoLoginTS(%d)", static_cast<int>(index));
                ProcessNoLoginTS(timeStamp, digest.Get(), index);
            }
            break;
        }
    }
}

namespace {

// The reply's digest, or an empty one when it carried none.
ComPtr<IYKBuffer> DigestOrEmpty(IYKBuffer* digest)
{
    return digest ? ComPtr<IYKBuffer>(digest) : Util::Data::CreateYKBuffer();
}

} // namespace

void CMiscTSFetcher::ProcessMainFileTS(DWORD timeStamp, IYKBuffer* digest)
{
    if (const auto owner = Util::Core::GetService<IMainFilmMgr>())
        owner->UpdateMainFilm(timeStamp, DigestOrEmpty(digest).Get());
}

void CMiscTSFetcher::ProcessSnapShotTS(DWORD timeStamp, IYKBuffer* digest)
{
    if (const auto owner = Util::Core::GetService<IVezzoSnapShotMgr>())
        owner->UpdateSnapShotMovie(timeStamp, DigestOrEmpty(digest).Get());
}

void CMiscTSFetcher::ProcessCharFaceMapTS(DWORD timeStamp, IYKBuffer* digest)
{
    if (const auto owner = Util::Core::GetService<IYKVezzoActionMgr>())
        owner->UpdateCharFaceMapXml(timeStamp, DigestOrEmpty(digest).Get());
}

void CMiscTSFetcher::ProcessNoLoginTS(DWORD timeStamp, IYKBuffer* digest, size_t index)
{
    if (index >= kBaseImageCount)
        return;
    m_baseImageTimeStamps[index] = timeStamp;
    m_baseImageDigests[index].Assign(digest);
    if (std::ranges::find(m_baseImageTimeStamps, DWORD{0}) != m_baseImageTimeStamps.end())
        return;
    const std::vector<DWORD> timeStamps(m_baseImageTimeStamps.begin(), m_baseImageTimeStamps.end());
    const std::vector<CYKBuffer> digests(m_baseImageDigests.begin(), m_baseImageDigests.end());
    if (const auto owner = Util::Core::GetService<IYKBaseImageUpdateMgr>())
        owner->UpdateBaseImage(timeStamps, digests);
}
