/*
 * Compares the server's time stamps and digests with what is stored and on disk, fetches the
 * movies that differ, and has their stills rendered again. The type number ties it together: it
 * indexes the file stems and the server arrays and is part of the storage keys. UpdateBaseImage
 * fills the queue and starts one download; each completion starts the next, with m_nCurType
 * telling the callback which type it is about, or -1 when idle. Stills are finished through a
 * separate event, which records their own time stamp. OnInit has to come first, since it opens the
 * storage and binds that event.
 */
#include "Cache/BaseImageUpdateMgr.h"

#include "Cache/VezzoFileAccessTimeModify.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Core/VezzoHelper.h"
#include "Sdk/Contacts.h"
#include "Sdk/Files.h"
#include "Sdk/Stores.h"
#include "Services/IVezzoFileMgr.h"

namespace {

// The file names of each type, without their suffix.
constexpr const wchar_t* kStems[BaseImageType::Count] = {L"default_av_boy", L"default_av_girl",
                                                         L"default_av_boy_friend", L"default_av_girl_friend"};

// The default movies and stills of users who have an avatar of their own, which are never downloaded.
constexpr wchar_t kAvatarUserBoy[] = L"vezzo2_boy";
constexpr wchar_t kAvatarUserGirl[] = L"vezzo2_girl";

// Also tells a type from a user number in GetDefaultSnapShotPath: the few values below Count are
// taken as types, all others as users.
bool IsType(DWORD value)
{
    return value < BaseImageType::Count;
}

bool IsFemale(DWORD uin)
{
    return Util::Contact::GetPublicGender(uin) == Gender::Female;
}

// The result indexes kStems, so the order of the stems must follow the values of BaseImageType.
int TypeOfUser(DWORD uin)
{
    const bool self = uin == Util::Contact::GetSelfUin();
    if (IsFemale(uin))
        return self ? BaseImageType::SelfFemale : BaseImageType::FriendFemale;
    return self ? BaseImageType::SelfMale : BaseImageType::FriendMale;
}

CSharedCacheFile Movie(int type)
{
    return CSharedCacheFile(CYKStringW(kStems[type]) + L".swf");
}

CSharedCacheFile Snapshot(int type)
{
    return CSharedCacheFile(CYKStringW(kStems[type]) + L".jpg");
}

// For type 2 the key is "vezzo_unregister_timestamp_type_2", and the still's key adds "_snapshot"
// to that. The two are kept apart because a movie may be current while its still is not.
CYKStringW MovieTimeStampKey(int type)
{
    return Format(L"%s_%d", CYKBaseImageUpdateMgr::kTimeStampWord, type);
}

CYKStringW SnapshotTimeStampKey(int type)
{
    return Format(L"%s_%d_snapshot", CYKBaseImageUpdateMgr::kTimeStampWord, type);
}

} // namespace

CYKBaseImageUpdateMgr::CYKBaseImageUpdateMgr()
{
    m_downloader.SetUIInterface(this);
}

// Ends a running download before the members go, as the downloader calls back into this object.
CYKBaseImageUpdateMgr::~CYKBaseImageUpdateMgr()
{
    m_downloader.CancelDownload();
}

STDMETHODIMP CYKBaseImageUpdateMgr::UpdateBaseImage(std::vector<DWORD> timeStamps, std::vector<CYKBuffer> hashes)
try {
    // Both lists must hold one entry for each type, in type order; anything else is refused before
    // any state changes.
    if (timeStamps.size() != BaseImageType::Count || hashes.size() != timeStamps.size())
        return E_INVALIDARG;
    m_downloadQueue.clear();
    // The server's values are copied to members because OnDownloadComplete needs the digest and
    // the time stamp long after this call has returned.
    for (int type = 0; type < BaseImageType::Count; ++type) {
        m_dwServerTimeStamp[type] = timeStamps[type];
        m_serverFileHash[type] = hashes[type];
    }

    for (int type = 0; type < BaseImageType::Count; ++type) {
        const DWORD server = m_dwServerTimeStamp[type];
        const DWORD local = ReadStored(MovieTimeStampKey(type));
        const CSharedCacheFile movie = Movie(type);
        VEZZO_LOG(LogKey::Vezzo, L"miscTS-剪影:处理的剪影索引为%d", type);
        VEZZO_LOG(LogKey::Vezzo, L"miscTS-剪影:本地时间戳为%lu，服务器时间戳为%lu", local, server);
        // The tests run from the cheapest to the dearest, and the first that applies decides. With
        // local 7 and server 9 the movie is queued without a look at the file. A server stamp of 0
        // never counts as a difference, but a missing file or a wrong digest still queues the
        // movie.
        if (server != 0 && local != server) {
            VEZZO_LOG(LogKey::Vezzo, L"miscTS-剪影:时间戳不一致，加入下载队列");
            m_downloadQueue.push_back(type);
        } else if (!movie.IsInUse()) {
            VEZZO_LOG(LogKey::Vezzo, L"miscTS-剪影:文件不存在，加入下载队列");
            m_downloadQueue.push_back(type);
        } else if (!movie.InUseMatches(m_serverFileHash[type])) {
            VEZZO_LOG(LogKey::Vezzo, L"miscTS-剪影:MD5校验失败，加入下载队列");
            m_downloadQueue.push_back(type);
        } else if (server == 0) {
            continue;
        } else if (ReadStored(SnapshotTimeStampKey(type)) != server) {
            VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照： 未注册形象的快照时间戳不一致，触发快照合成");
            MakeBaseImageSnapShot(type, movie.InUsePath());
        } else if (!Snapshot(type).IsInUse()) {
            VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照： 本地未注册形象的快照文件不存在，触发快照合成");
            MakeBaseImageSnapShot(type, movie.InUsePath());
        }
    }

    // Only the first download starts here; OnDownloadComplete works through the rest.
    if (!m_downloadQueue.empty())
        DownloadNextBaseImage();
    else
        m_nCurType = -1;
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CYKBaseImageUpdateMgr::GetDefaultAvatarPath(DWORD uin, BSTR* path)
try {
    CYKStringW name;
    if (VezzoHelper::IsVezzo2User(uin))
        name = CYKStringW(IsFemale(uin) ? kAvatarUserGirl : kAvatarUserBoy) + L".swf";
    else
        name = CYKStringW(kStems[TypeOfUser(uin)]) + L".swf";
    const CSharedCacheFile movie(name);
    // Until a downloaded copy is in use, the movie that came with the plug-in is handed out.
    return HandOutText(movie.IsInUse() ? movie.InUsePath() : movie.ShippedPath(), path);
}
COM_CATCH_RETURN()

STDMETHODIMP CYKBaseImageUpdateMgr::GetDefaultSnapShotPath(DWORD uinOrType, BSTR* path, BOOL gifIfNoJpg, BOOL temporary)
try {
    int type = 0;
    if (IsType(uinOrType)) {
        type = static_cast<int>(uinOrType);
    } else if (VezzoHelper::IsVezzo2User(uinOrType)) {
        const CYKStringW name = CYKStringW(IsFemale(uinOrType) ? kAvatarUserGirl : kAvatarUserBoy) + L".gif";
        return HandOutText(GetPluginMiscKey() + name, path);
    } else {
        type = TypeOfUser(uinOrType);
    }
    const CSharedCacheFile snapshot = Snapshot(type);
    // Without gifIfNoJpg the .jpg path is handed out even when no such file exists yet, so a
    // caller can learn where it belongs.
    CYKStringW found = snapshot.InUsePath();
    if (gifIfNoJpg && !snapshot.IsInUse())
        found = GetPluginMiscKey() + kStems[type] + L".gif";
    // The suffix goes on whichever path was chosen: type 1 without a .jpg and with both flags set
    // gives "default_av_girl.gif.tmp".
    if (temporary)
        found += L".tmp";
    return HandOutText(found, path);
}
COM_CATCH_RETURN()

STDMETHODIMP CYKBaseImageUpdateMgr::GetLocalTimeStamp(int type, DWORD* timeStamp, IYKBuffer** hash)
try {
    if (!timeStamp || !hash)
        return E_FAIL;
    if (type < 0 || type >= BaseImageType::Count)
        return E_INVALIDARG;
    *timeStamp = ReadStored(MovieTimeStampKey(type));
    CYKBuffer digest;
    if (const CSharedCacheFile movie = Movie(type); movie.IsInUse() && HashOfFile(movie.InUsePath(), &digest)) {
        // The hash pointer is read as well as written: an old buffer is released before the new
        // one takes its place, so the caller must pass null or a valid reference. Without a
        // readable movie it stays untouched and the call still returns S_OK.
        if (*hash)
            (*hash)->Release();
        *hash = ComPtr<IYKBuffer>(digest.GetBuffer()).Detach();
    }
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CYKBaseImageUpdateMgr::OnInit()
try {
    m_pStorage = OpenSharedSection(kSection);
    if (!m_pStorage)
        return E_FAIL;
    // The handler is bound before the subscription, so that the first event already finds its
    // target; OnUnInit unbinds first for the same reason in reverse.
    m_pSnapShotExt.Bind(nullptr, &CYKBaseImageUpdateMgr::OnSnapshotFromSWFCompleted);
    Util::Core::Advise(__uuidof(IVezzoSnapShotExt), GUID_NULL, nullptr, m_pSnapShotExt);
    CheckBaseImageTemp();
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CYKBaseImageUpdateMgr::OnUnInit()
{
    m_pSnapShotExt.Bind();
    Util::Core::Unadvise(__uuidof(IVezzoSnapShotExt), m_pSnapShotExt);
    return S_OK;
}

// A movie takes its waiting name only with the server's digest, so that nothing unverified is put in use; its
// snapshot is made from it at once and waits beside the one in use too.
void CYKBaseImageUpdateMgr::OnDownloadComplete(CYKHttpDownload* download, DWORD error)
{
    const int type = m_nCurType;
    if (type >= 0 && type < BaseImageType::Count) {
        const CSharedCacheFile movie = Movie(type);
        VEZZO_LOG(LogKey::Vezzo, L"未注册形象HTTP下载回调，当前下载路径：%s", movie.WaitingPath());
        if (error != 0) {
            VEZZO_LOG(LogKey::Vezzo, L"未注册形象HTTP下载回调失败！失败码为:%lu", error);
            download->CancelDownload();
        } else if (movie.StageVerified(*download, m_serverFileHash[type])) {
            MakeBaseImageSnapShot(type, movie.WaitingPath());
            // The stamp is stored only for a verified movie. After an error or a wrong digest the
            // old one remains, and a later comparison with the server queues the type again.
            WriteStored(MovieTimeStampKey(type), m_dwServerTimeStamp[type]);
            VEZZO_LOG(LogKey::Vezzo, L"未注册形象HTTP下载回调成功，校验文件成功！");
        } else {
            VEZZO_LOG(LogKey::Vezzo, L"未注册形象HTTP下载回调成功，校验文件失败，删除！");
        }
    }
    // The next download starts whether this one succeeded or not, so one bad file does not hold up
    // the others.
    if (!m_downloadQueue.empty())
        DownloadNextBaseImage();
    else
        m_nCurType = -1;
}

// Marks the still as made from the movie whose time stamp is stored now. A failed rendering writes
// nothing, so the stamps stay apart and UpdateBaseImage asks for the still again.
HRESULT CYKBaseImageUpdateMgr::OnSnapshotFromSWFCompleted(DWORD type, int result)
{
    if (result == 0 && IsType(type))
        WriteStored(SnapshotTimeStampKey(static_cast<int>(type)),
                    ReadStored(MovieTimeStampKey(static_cast<int>(type))));
    return S_OK;
}

// Puts the files left waiting by an earlier run in use. OnInit calls it before any new download
// can begin.
void CYKBaseImageUpdateMgr::CheckBaseImageTemp()
{
    for (int type = 0; type < BaseImageType::Count; ++type) {
        const CSharedCacheFile movie = Movie(type);
        movie.PromoteWaiting();
        VEZZO_LOG(LogKey::AccessTime, L"将未注册形象swf文件(path=%s)加入修改最后访问时间队列", movie.InUsePath());
        CVezzoFileAccessTimeModify::GetInstance().AddFile(movie.InUsePath(), TRUE);

        const CSharedCacheFile snapshot = Snapshot(type);
        snapshot.PromoteWaiting();
        VEZZO_LOG(LogKey::AccessTime, L"将未注册形象快照文件(path=%s)加入修改最后访问时间队列", snapshot.InUsePath());
        CVezzoFileAccessTimeModify::GetInstance().AddFile(snapshot.InUsePath(), TRUE);
    }
}

// The queue must not be empty, as front() has no defined result then; both callers test it. The
// type is set before the download starts because the callback reads it.
void CYKBaseImageUpdateMgr::DownloadNextBaseImage()
{
    m_nCurType = m_downloadQueue.front();
    m_downloadQueue.pop_front();
    CFmtString url;
    url.PropertyDWord(L"TYPE", static_cast<DWORD>(m_nCurType)).PropertyDWord(L"LANG", YKI18N::GetLCID());
    m_downloader.Download(url.DoFormat(TextOf(LoadPluginString(kUrlKey))));
}

// The snapshot service renders the movie into the type's waiting snapshot and announces the result later.
HRESULT CYKBaseImageUpdateMgr::MakeBaseImageSnapShot(int type, const CYKStringW& movie)
{
    if (const auto fileManager = Util::Core::GetService<IVezzoFileMgr>()) {
        // Starts as TRUE, so a check that leaves it unset counts as too old. Without the file
        // manager the version is not checked at all.
        BOOL tooOld = TRUE;
        fileManager->CheckFlashVersion(&tooOld);
        if (tooOld)
            return E_FAIL;
    }
    const auto snapshots = Util::Core::GetService<IVezzoSnapShotMgr>();
    if (!snapshots)
        return E_FAIL;
    return snapshots->GetSnapShotFromSwf(static_cast<DWORD>(type), MakeYKBSTR(movie));
}

DWORD CYKBaseImageUpdateMgr::ReadStored(const CYKStringW& key) const
{
    return Bag::Get<DWORD>(m_pStorage, key.c_str());
}

// Without an open storage the value is dropped silently.
void CYKBaseImageUpdateMgr::WriteStored(const CYKStringW& key, DWORD value)
{
    if (m_pStorage)
        m_pStorage->Set(key.c_str(), value);
}
