// Keeps the four default avatars current in the plug-in's data folder: the movies shown for users who have no avatar
// of their own, each with a still snapshot that the snapshot service renders from it. Names the default movie and
// still to show for a user. The global time-stamp fetch hands it the server's time stamps and digests once per log-in;
// what is stale is downloaded one movie at a time, verified, and left waiting with its new snapshot until the next
// start. Created by the host as a component; user-interface thread.
#pragma once

#include "Cache/SharedCacheFile.h"
#include "Core/Holders.h"
#include "Sdk/Core.h"
#include "Services/IVezzoSnapShotMgr.h"
#include "Services/IYKBaseImageUpdateMgr.h"

#include <array>
#include <deque>

class CYKBaseImageUpdateMgr final : public Com::CoClass<IYKBaseImageUpdateMgr, IPluginComponent>,
                                    private CYKHttpDownloadSink {
public:
    static constexpr wchar_t kSection[] = L"VezzoBaseImage";
    // Followed by "_<type>" for the movie's time stamp, and then "_snapshot" for the one its snapshot was made from.
    static constexpr wchar_t kTimeStampWord[] = L"vezzo_unregister_timestamp_type";
    static constexpr wchar_t kUrlKey[] = L"IDS_VEZZO_BASEIMAGE_URL";

    CYKBaseImageUpdateMgr();
    ~CYKBaseImageUpdateMgr() override;

    // IYKBaseImageUpdateMgr
    STDMETHODIMP UpdateBaseImage(std::vector<DWORD> timeStamps, std::vector<CYKBuffer> hashes) override;
    STDMETHODIMP GetDefaultAvatarPath(DWORD uin, BSTR* path) override;
    STDMETHODIMP GetDefaultSnapShotPath(DWORD uinOrType, BSTR* path, BOOL gifIfNoJpg, BOOL temporary) override;
    STDMETHODIMP GetLocalTimeStamp(int type, DWORD* timeStamp, IYKBuffer** hash) override;

    // IPluginComponent
    STDMETHODIMP OnInit() override;
    STDMETHODIMP OnUnInit() override;

private:
    void OnDownloadComplete(CYKHttpDownload* download, DWORD error) override;
    HRESULT OnSnapshotFromSWFCompleted(DWORD type, int result);
    void CheckBaseImageTemp();
    void DownloadNextBaseImage();
    HRESULT MakeBaseImageSnapShot(int type, const CYKStringW& movie);

    DWORD ReadStored(const CYKStringW& key) const;
    void WriteStored(const CYKStringW& key, DWORD value);

    CYKHttpDownload m_downloader;
    std::deque<int> m_downloadQueue;
    ComPtr<IYKData> m_pStorage;
    int m_nCurType = -1;
    std::array<DWORD, BaseImageType::Count> m_dwServerTimeStamp{};
    std::array<CYKBuffer, BaseImageType::Count> m_serverFileHash;
    CVezzoSnapShotExt<CYKBaseImageUpdateMgr> m_pSnapShotExt{this};
};
