// Asks the server, once per log-in, for the time stamps and digests of the files that every user shares: the client
// movie, the snapshot movie, the face-action map and the four default avatars. The request tells the server what is
// held locally; each answer goes to the manager of that file, which compares and downloads. There is no retry.
// Created by the host as a component, started by the entry. User-interface thread.
#pragma once

#include "Core/Holders.h"
#include "Services/IMiscTSFetcher.h"

#include <array>

class CMiscTSFetcher final : public Com::CoClass<IMiscTSFetcher, IPluginComponent> {
public:
    // IMiscTSFetcher
    STDMETHODIMP Start() override;

    // IPluginComponent
    STDMETHODIMP OnInit() override { return S_OK; }
    STDMETHODIMP OnUnInit() override { return S_OK; }

private:
    static constexpr size_t kBaseImageCount = 4;

    HRESULT OnTimer(UINT id);
    HRESULT OnRecvReply(IYKData* reply, IYKData* request);
    HRESULT OnTimeout(IYKData* request);

    HRESULT FetchGlobalTSMD5V2();
    void ProcessTSArray(IYKArray* answers);
    void ProcessMainFileTS(DWORD timeStamp, IYKBuffer* digest);
    void ProcessSnapShotTS(DWORD timeStamp, IYKBuffer* digest);
    void ProcessCharFaceMapTS(DWORD timeStamp, IYKBuffer* digest);
    void ProcessNoLoginTS(DWORD timeStamp, IYKBuffer* digest, size_t index);

    // The default avatars are handed over together, once the answers of all four have come.
    std::array<DWORD, kBaseImageCount> m_baseImageTimeStamps{};
    std::array<CYKBuffer, kBaseImageCount> m_baseImageDigests;

    CYKNetSendSink<CMiscTSFetcher> m_netSink{this, &CMiscTSFetcher::OnRecvReply, &CMiscTSFetcher::OnTimeout};
    CYKTimerCallback<CMiscTSFetcher> m_timer{this, &CMiscTSFetcher::OnTimer};
};
