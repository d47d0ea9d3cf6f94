// The older GIF loader: keeps the one GIF picture of each user of the older avatar service (contact flag 512) current
// in the plug-in's data folder, and tells where a user's GIF, or a default picture in its place, lies.
//
// For a user asked for it sends the time-stamp query (command 6) over its own datagram component, compares the
// server's time stamp and digest with the cached file and the time stamp stored when that was fetched, asks where a
// stale GIF lies (command 5), downloads it over HTTP, one download at a time, and answers every sink that waits for the
// user once: a new file, the cached file current, or a failure. Every request ends in one of these, so that a sink is
// never left waiting and the user can be asked for again.
//
// Created by the host as a component; user-interface thread.
#pragma once

#include "Cache/VezzoFileLoaderCodec.h"
#include "Core/Holders.h"
#include "Sdk/Http.h"
#include "Services/IYKVezzoFileLoader.h"

#include <deque>
#include <map>
#include <vector>

class CYKVezzoFileLoader final : public Com::CoClass<IYKVezzoFileLoader, IPluginComponent>,
                                 private CYKHttpDownloadSink {
public:
    static constexpr wchar_t kSection[] = L"Vezzo";
    static constexpr wchar_t kTimeStampArray[] = L"aryTimeStamp";
    static constexpr wchar_t kServerKey[] = L"IDS_VEZZO_TIMESTAMP_UDP";
    static constexpr WORD kDefaultPort = 8000;

    CYKVezzoFileLoader();
    ~CYKVezzoFileLoader() override;

    // IYKVezzoFileLoader
    STDMETHODIMP GetFile(DWORD uin, IYKVezzoFileLoaderEvt* sink, BOOL force) override;
    STDMETHODIMP GetGifFile(DWORD uin, BSTR* path, BOOL* isDefault) override;
    STDMETHODIMP GetGifOrDefault(DWORD uin, BSTR* path) override;
    STDMETHODIMP GetLocalTimeStamp(DWORD uin, DWORD* timeStamp) override;

    // IPluginComponent
    STDMETHODIMP OnInit() override;
    STDMETHODIMP OnUnInit() override;

    // Where the user's GIF is cached, whether or not it is there.
    static CYKStringW GetGifCachePath(DWORD uin);

private:
    struct GifDownloadEntry {
        CYKStringW url;
        DWORD dwUin = 0;
        // Stored once the file is in place.
        DWORD dwTimeStamp = 0;
    };
    using PendingGroup = std::map<DWORD, GifPackets::StampRecord>;

    void OnDownloadComplete(CYKHttpDownload* download, DWORD error) override;
    HRESULT OnUDPResult(long result, DWORD key, IYKData* data);
    HRESULT AnalyseBuffer(DWORD key, BYTE command, IYKBuffer* datagram, IYKData** result);

    HRESULT SendTimeStampQuery(DWORD uin);
    HRESULT ParseTimeStampReply(DWORD key, DWORD askedUin, IYKBuffer* reply);
    void SendServerQuery(DWORD key, const GifPackets::StampRecord& record);
    HRESULT ParseServerReply(DWORD key, DWORD askedUin, IYKBuffer* reply);
    void ProcessTimeStamps();
    bool IsGifStale(const GifPackets::StampRecord& record);
    HRESULT SaveLocalTimeStamp(DWORD uin, DWORD timeStamp);
    void QueueGifDownload(DWORD seq, const GifPackets::ServerAddress& address);
    void StartNextDownload();
    void FireFileReady(long eventType, DWORD uin, const CYKStringW& path);
    void FireFailed(DWORD uin);
    BOOL CheckGifFlag(DWORD uin);

    CYKHttpDownload m_httpDownload;
    ComPtr<IUDPFetcher> m_pUDPFetcher;
    CYKCallbackKey<CYKVezzoFileLoader> m_pCallbackKey{this};
    YKUDPBufferAnalyser<CYKVezzoFileLoader> m_pAnalyser{this};
    DWORD m_dwSeq = 0;
    // The users that time-stamp replies listed and that have no answer yet, by the query's sequence number.
    std::map<DWORD, PendingGroup> m_mapPending;
    bool m_bDownloading = false;
    // The front entry is the one running.
    std::deque<GifDownloadEntry> m_dqDownload;
    // The sinks waiting for each user, in the order they came, each once.
    std::map<DWORD, std::vector<ComPtr<IYKVezzoFileLoaderEvt>>> m_mapSinks;
};
