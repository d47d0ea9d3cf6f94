// Keeps the snapshot movie, with which the snapshot service renders every snapshot, current in the plug-in's data
// folder. The copy there is used whenever it exists, else the one shipped with the plug-in. The global time-stamp
// fetch reads the stored version and hands over the server's; a newer movie is downloaded, verified and left waiting
// until the next start.
//
// Owned by the snapshot service, which answers its IVezzoSnapShotMgr operations for the movie through it and runs
// OnInit from its own. User-interface thread.
#pragma once

#include "Cache/SharedCacheFile.h"

class CSnapShotMovieUpkeep final : private CYKHttpDownloadSink {
public:
    static constexpr wchar_t kFileName[] = L"vezzo2.0_snapshot.swf";
    // Shared with the client movie. The keys keep the spelling that stored settings have.
    static constexpr wchar_t kSection[] = L"MainFilm";
    static constexpr wchar_t kTimeStampKey[] = L"SanpShotTimeStamp";
    static constexpr wchar_t kHashKey[] = L"SanpShotFileHash";
    static constexpr wchar_t kUrlKey[] = L"IDS_VEZZO_SNAPSHOT_URL";
    static constexpr SharedVersionKeys kVersionKeys{kSection, kTimeStampKey, kHashKey};

    CSnapShotMovieUpkeep();
    ~CSnapShotMovieUpkeep();
    CSnapShotMovieUpkeep(const CSnapShotMovieUpkeep&) = delete;
    CSnapShotMovieUpkeep& operator=(const CSnapShotMovieUpkeep&) = delete;

    // At the service's initialisation: a waiting movie replaces the one in use, which goes to the access-time
    // refresher.
    void OnInit();

    // IVezzoSnapShotMgr::UpdateSnapShotMovie: downloads the movie when the time stamps differ or the data folder's
    // copy does not have the server's digest. E_FAIL when the stored version cannot be read.
    HRESULT UpdateSnapShotMovie(DWORD serverTimeStamp, IYKBuffer* serverHash);
    // IVezzoSnapShotMgr::GetLocalSnapShotMovieInfo.
    HRESULT GetLocalSnapShotMovieInfo(DWORD* timeStamp, IYKBuffer** hash) const;
    // IVezzoSnapShotMgr::GetSnapShotMoviePath is this with dataFolderOnly FALSE: the data folder's copy, else the
    // shipped one, else E_FAIL. With dataFolderOnly the data folder's path, whether or not the file is there.
    HRESULT GetSnapShotMovieFile(BSTR* path, BOOL dataFolderOnly) const;
    BOOL IsSnapShotMovieInDataFolder() const;

private:
    void OnDownloadComplete(CYKHttpDownload* download, DWORD error) override;
    BOOL VerifySnapShotMovieHash(const CYKBuffer& hash) const;
    void GetSnapShotMovieByHttp();
    HRESULT SaveLocalSnapShotMovieInfo(DWORD timeStamp, const CYKStringW& path);

    const CSharedCacheFile m_movie{kFileName};
    DWORD m_serverTimeStamp = 0;
    CYKBuffer m_serverHash;
    CYKHttpDownload m_downloader;
};
