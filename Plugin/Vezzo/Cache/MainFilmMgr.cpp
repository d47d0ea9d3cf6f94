#include "Cache/MainFilmMgr.h"

#include "Cache/VezzoFileAccessTimeModify.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Sdk/Files.h"

CMainFilmMgr::CMainFilmMgr()
{
    m_downloader.SetUIInterface(this);
}

CMainFilmMgr::~CMainFilmMgr()
{
    m_downloader.CancelDownload();
}

// The stored digest is not compared with anything: with equal time stamps only the movie on disk decides.
STDMETHODIMP CMainFilmMgr::UpdateMainFilm(DWORD serverTimeStamp, IYKBuffer* serverHash)
{
    m_serverTimeStamp = serverTimeStamp;
    m_serverHash.Assign(serverHash);

    DWORD localTimeStamp = 0;
    ComPtr<IYKBuffer> localHash;
    if (FAILED(GetLocalMainFilmInfo(&localTimeStamp, &localHash)))
        return S_OK;
    VEZZO_LOG(LogKey::Vezzo, L"miscTS-MainFilm:本地时间戳为%lu,服务器时间戳为%lu", localTimeStamp, serverTimeStamp);

    if (localTimeStamp != serverTimeStamp) {
        VEZZO_LOG(LogKey::Vezzo, L"miscTS-MainFilm:时间戳不一样，启动主影片拉取");
        StartDownload();
    } else if (m_movie.IsInUse() && IsMainFilmMatch(m_serverHash)) {
        VEZZO_LOG(LogKey::Vezzo, L"miscTS-MainFilm:主影片无更新");
    } else {
        VEZZO_LOG(LogKey::Vezzo, L"miscTS-MainFilm:主影片不存在或者校验文件HASH失败，启动主影片拉取");
        StartDownload();
    }
    return S_OK;
}

STDMETHODIMP CMainFilmMgr::GetMainFilmPath(BSTR* path)
{
    if (!path)
        return E_POINTER;
    const CYKStringW found = m_movie.PathToLoad();
    return found.empty() ? E_FAIL : HandOutText(found, path);
}

STDMETHODIMP CMainFilmMgr::GetMainFilmDir(BSTR* folder)
{
    return HandOutText(Util::FS::GetParentDir(m_movie.InUsePath()), folder);
}

STDMETHODIMP CMainFilmMgr::GetLocalMainFilmInfo(DWORD* timeStamp, IYKBuffer** hash)
{
    return ReadSharedVersion(kVersionKeys, timeStamp, hash);
}

STDMETHODIMP CMainFilmMgr::OnInit()
{
    CheckMainFilmTemp();
    return S_OK;
}

STDMETHODIMP CMainFilmMgr::OnUnInit()
{
    return S_OK;
}

// The copy in use stays untouched until the next start, because a player may have it open.
void CMainFilmMgr::OnDownloadComplete(CYKHttpDownload* download, DWORD error)
{
    if (error != 0) {
        VEZZO_LOG(LogKey::Vezzo, L"miscTS-MainFilm:主影片下载失败");
        download->CancelDownload();
        return;
    }
    VEZZO_LOG(LogKey::Vezzo, L"miscTS-MainFilm:主影片下载成功");
    if (m_movie.StageVerified(*download, m_serverHash))
        SaveMainFilmInfo(m_serverTimeStamp, m_movie.WaitingPath());
}

void CMainFilmMgr::CheckMainFilmTemp()
{
    m_movie.PromoteWaiting();
    const CYKStringW path = m_movie.InUsePath();
    CVezzoFileAccessTimeModify::GetInstance().AddFile(path, TRUE);
    VEZZO_LOG(LogKey::AccessTime, L"将主影片文件(path=%s)加入修改最后访问时间队列", path);
}

void CMainFilmMgr::StartDownload()
{
    CFmtString url;
    url.PropertyDWord(L"LANG", YKI18N::GetLCID());
    m_downloader.Download(url.DoFormat(TextOf(LoadPluginString(kUrlKey))));
}

// Only a file that has the server's digest is described as the new movie; any other is deleted.
BOOL CMainFilmMgr::SaveMainFilmInfo(DWORD timeStamp, const CYKStringW& path)
{
    return SaveSharedVersion(kVersionKeys, timeStamp, path, m_serverHash);
}

BOOL CMainFilmMgr::IsMainFilmMatch(const CYKBuffer& hash) const
{
    return m_movie.InUseMatches(hash);
}
