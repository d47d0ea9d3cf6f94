// Fetches one item movie for the avatar loader and accepts it only from one of the service's item servers, which name
// themselves in the "Server" header. Every outcome is reported. Made by the loader for one item and never reused; the
// loader keeps it until it has heard the result. User-interface thread.
#pragma once

#include "Services/IVezzo2HttpDownloader.h"

class CVezzo2HttpDownloader final : public Com::CoClass<IVezzo2HttpDownloader>, private CYKHttpDownloadSink {
public:
    // The "Server" header that the item servers send, a setting of the deployment.
    static constexpr wchar_t kServerTagKey[] = L"VEZZO2_ITEM_SERVER_TAG";
    // What the loader hears when the answer came from elsewhere.
    static constexpr long kResultWrongServer = 5;

    CVezzo2HttpDownloader();
    ~CVezzo2HttpDownloader() override;

    // IVezzo2HttpDownloader
    STDMETHODIMP Download(const ItemDownloadEntry* entry, IVezzo2DownloadCallback* callback) override;

private:
    void OnDownloadComplete(CYKHttpDownload* download, DWORD error) override;
    bool IsFromItemServer() const;
    void LogResult(long result) const;

    IVezzo2DownloadCallback* m_callback = nullptr;
    ItemDownloadEntry m_entry;
    CYKHttpDownload m_download;
};
