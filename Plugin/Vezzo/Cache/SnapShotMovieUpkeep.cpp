#include "Cache/SnapShotMovieUpkeep.h"

#include "Cache/VezzoFileAccessTimeModify.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Sdk/Files.h"

CSnapShotMovieUpkeep::CSnapShotMovieUpkeep()
{
    m_downloader.SetUIInterface(this);
}

CSnapShotMovieUpkeep::~CSnapShotMovieUpkeep()
{
    m_downloader.CancelDownload();
}

void CSnapShotMovieUpkeep::OnInit()
{
    switch (m_movie.PromoteWaiting()) {
    case CSharedCacheFile::Promotion::NothingWaiting:
        VEZZO_LOG(LogKey::Snapshot, L"SNAPSHOT临时文件不存在！");
        break;
    case CSharedCacheFile::Promotion::Replaced:
        VEZZO_LOG(LogKey::Snapshot, L"SNAPSHOT临时文件存在！");
        VEZZO_LOG(LogKey::Snapshot, L"替换SNAPSHOT文件成功，删除临时文件！");
        break;
    case CSharedCacheFile::Promotion::Failed:
        VEZZO_LOG(LogKey::Snapshot, L"SNAPSHOT临时文件存在！");
        VEZZO_LOG(LogKey::Snapshot, L"替换SNAPSHOT文件不成功");
        break;
    }
    const CYKStringW path = m_movie.InUsePath();
    CVezzoFileAccessTimeModify::GetInstance().AddFile(path, TRUE);
    VEZZO_LOG(LogKey::AccessTime, L"将快照主影片文件(path=%s)加入修改最后访问时间队列", path);
}

// The stored digest is not compared with anything: with equal time stamps only the movie on disk decides.
HRESULT CSnapShotMovieUpkeep::UpdateSnapShotMovie(DWORD serverTimeStamp, IYKBuffer* serverHash)
{
    m_serverHash.Assign(serverHash);
    m_serverTimeStamp = serverTimeStamp;

    DWORD localTimeStamp = 0;
    ComPtr<IYKBuffer> localHash;
    if (FAILED(GetLocalSnapShotMovieInfo(&localTimeStamp, &localHash)))
        return E_FAIL;
    VEZZO_LOG(LogKey::Vezzo, L"miscTS-Vezzo本地快照主影片Server时间戳为%lu, 本地时间戳为%lu", serverTimeStamp,
              localTimeStamp);

    if (serverTimeStamp != localTimeStamp) {
        VEZZO_LOG(LogKey::Vezzo, L"miscTS-Vezzo本地快照主影片时间戳不一致，启动拉取");
    } else if (!IsSnapShotMovieInDataFolder() || !VerifySnapShotMovieHash(m_serverHash)) {
        VEZZO_LOG(LogKey::Vezzo, L"miscTS-Vezzo本地快照主影片不存在或者HASH不一致，启动拉取");
    } else {
        VEZZO_LOG(LogKey::Vezzo, L"miscTS-Vezzo本地快照主影片无更新");
        return S_OK;
    }
    GetSnapShotMovieByHttp();
    return S_OK;
}

HRESULT CSnapShotMovieUpkeep::GetLocalSnapShotMovieInfo(DWORD* timeStamp, IYKBuffer** hash) const
{
    return ReadSharedVersion(kVersionKeys, timeStamp, hash);
}

HRESULT CSnapShotMovieUpkeep::GetSnapShotMovieFile(BSTR* path, BOOL dataFolderOnly) const
{
    if (!path)
        return E_POINTER;
    const CYKStringW found = dataFolderOnly ? m_movie.InUsePath() : m_movie.PathToLoad();
    return found.empty() ? E_FAIL : HandOutText(found, path);
}

BOOL CSnapShotMovieUpkeep::IsSnapShotMovieInDataFolder() const
{
    return m_movie.IsInUse();
}

// Only a movie with the server's digest waits for the next start; any other is dropped unwritten.
void CSnapShotMovieUpkeep::OnDownloadComplete(CYKHttpDownload* download, DWORD error)
{
    VEZZO_LOG(LogKey::Vezzo, L"Vezzo快照：快照主影片Http拉取完成，错误码为%lu", error);
    if (error != 0) {
        download->CancelDownload();
        return;
    }
    if (m_movie.StageVerified(*download, m_serverHash))
        SaveLocalSnapShotMovieInfo(m_serverTimeStamp, m_movie.WaitingPath());
}

// The movie that snapshots are made with, which is the data folder's copy whenever that exists.
BOOL CSnapShotMovieUpkeep::VerifySnapShotMovieHash(const CYKBuffer& hash) const
{
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：调用VerifySnapShotMovieHash比较Hash");
    CYKBSTR path;
    CYKBuffer actual;
    if (FAILED(GetSnapShotMovieFile(path.Put(), FALSE)) || !HashOfFile(path.Text(), &actual))
        return FALSE;
    if (hash.GetLength() != 0 && actual == hash) {
        VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：Hash比较，结果一致");
        return TRUE;
    }
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：Hash比较，结果不一致");
    return FALSE;
}

void CSnapShotMovieUpkeep::GetSnapShotMovieByHttp()
{
    CFmtString url;
    url.PropertyDWord(L"LANG", YKI18N::GetLCID());
    m_downloader.Download(url.DoFormat(TextOf(LoadPluginString(kUrlKey))));
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：开始Http拉取合成快照的主影片");
}

HRESULT CSnapShotMovieUpkeep::SaveLocalSnapShotMovieInfo(DWORD timeStamp, const CYKStringW& path)
{
    return SaveSharedVersion(kVersionKeys, timeStamp, path, m_serverHash) ? S_OK : E_FAIL;
}
