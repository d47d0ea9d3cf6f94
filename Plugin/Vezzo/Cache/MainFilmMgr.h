// Keeps the client movie, which draws every avatar, current in the plug-in's data folder, and tells the display where
// it lies. The global time-stamp fetch hands it the server's time stamp and digest once per log-in; a newer movie is
// downloaded, verified and left waiting until the next start, when it replaces the one in use before anything loads
// it. Created by the host as a component; user-interface thread.
#pragma once

#include "Cache/SharedCacheFile.h"
#include "Sdk/Core.h"
#include "Services/IMainFilmMgr.h"

class CMainFilmMgr final : public Com::CoClass<IMainFilmMgr, IPluginComponent>, private CYKHttpDownloadSink {
public:
    static constexpr wchar_t kFileName[] = L"vezzo2.0_clientV2.swf";
    static constexpr wchar_t kSection[] = L"MainFilm";
    static constexpr wchar_t kTimeStampKey[] = L"MainFilmTimeStampV2";
    static constexpr wchar_t kHashKey[] = L"MainFilmFileHashV2";
    static constexpr wchar_t kUrlKey[] = L"VEZZO2_MAINFILM_URL_V2";
    static constexpr SharedVersionKeys kVersionKeys{kSection, kTimeStampKey, kHashKey};

    CMainFilmMgr();
    ~CMainFilmMgr() override;

    // IMainFilmMgr
    STDMETHODIMP UpdateMainFilm(DWORD serverTimeStamp, IYKBuffer* serverHash) override;
    STDMETHODIMP GetMainFilmPath(BSTR* path) override;
    STDMETHODIMP GetMainFilmDir(BSTR* folder) override;
    STDMETHODIMP GetLocalMainFilmInfo(DWORD* timeStamp, IYKBuffer** hash) override;

    // IPluginComponent
    STDMETHODIMP OnInit() override;
    STDMETHODIMP OnUnInit() override;

private:
    void OnDownloadComplete(CYKHttpDownload* download, DWORD error) override;
    void CheckMainFilmTemp();
    void StartDownload();
    BOOL SaveMainFilmInfo(DWORD timeStamp, const CYKStringW& path);
    BOOL IsMainFilmMatch(const CYKBuffer& hash) const;

    const CSharedCacheFile m_movie{kFileName};
    DWORD m_serverTimeStamp = 0;
    CYKBuffer m_serverHash;
    CYKHttpDownload m_downloader;
};
