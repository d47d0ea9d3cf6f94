// The message channel: the avatar service's small news item (a title and a text, each with a link, and a type) for
// the user and for each contact who owns a dressed-up avatar, refreshed once in the manager's life.
//
// A minute after log-in, once the host's value-added-service information is current, it asks its own datagram
// component for the server time stamp of each such user's item (command 0x43, at most 100 users a request, all
// requests back to back), marks every user whose stamp differs from the one stored with his last item, fetches the
// items of those users with one HTTP POST that answers an XML document, stores each in the user's record of the store
// "VezzoMsgChannel" (MsgChannelInfo.h) and announces it with IYKVezzoMsgChannelEvt::OnFriendMsgChannelUpdate. A query
// that fails or times out counts as answered, so that one lost datagram does not hold back everyone's news. The
// feature runs only while the server's control bit 30 is on.
//
// Created by the host as a component, started by the entry. User-interface thread.
#pragma once

#include "Core/Holders.h"
#include "Sdk/Http.h"
#include "Sdk/Stores.h"

#include <deque>
#include <vector>

class CYKVezzoMsgChannelMgr final : public Com::CoClass<IVezzoMsgChannelMgr, IPluginComponent>,
                                    private CYKHttpDownloadSink {
public:
    static constexpr BYTE kQueryCommand = 0x43;
    static constexpr size_t kMaxUinsPerQuery = 100;
    static constexpr WORD kDefaultPort = 8000;
    static constexpr DWORD kStartDelayMs = 60000;
    static constexpr DWORD kReleaseDelayMs = 1000;
    static constexpr wchar_t kServerKey[] = L"IDS_VEZZO_MSGCHANNEL";
    static constexpr wchar_t kUrlKey[] = L"IDS_VEZZO_MSGCHANNEL_HTTP";

    CYKVezzoMsgChannelMgr();
    ~CYKVezzoMsgChannelMgr() override;

    // IVezzoMsgChannelMgr
    STDMETHODIMP UpdateMsgChannelInfo() override;
    STDMETHODIMP HasNewInfo(DWORD uin, BOOL* pbHasNewInfo) override;
    STDMETHODIMP GetMsgChannelInfo(DWORD uin, IYKData** record) override;

    // IPluginComponent
    STDMETHODIMP OnInit() override;
    STDMETHODIMP OnUnInit() override;

private:
    struct MsgChannelInfoItem {
        DWORD uin = 0;
        DWORD type = 0;
        CYKStringW title;
        CYKStringW titleurl;
        CYKStringW text;
        CYKStringW texturl;
    };

    HRESULT OnTimer(UINT id);
    HRESULT OnAllContactInfoUpdated(DWORD kind, IYKData* data);
    HRESULT AnalyseBuffer(DWORD key, BYTE command, IYKBuffer* datagram, IYKData** result);
    HRESULT OnUDPResult(long nResult, DWORD dwKey, IYKData* pData);
    void OnDownloadComplete(CYKHttpDownload* download, DWORD error) override;

    HRESULT InitUDPFetcher();
    void ReleaseUDPFetcher();
    void Internal_UpdateMsgChannelInfo();
    void SendQueries();
    HRESULT BuildQueryQueue();
    HRESULT SendNextQuery();
    void ParseQueryReply(DWORD key, IYKBuffer* reply);
    void OnAllQueriesAnswered();
    HRESULT PostInfoRequest();
    CYKStringA BuildUinListBody() const;
    void SetRequestCookie(const CYKStringW& url) const;
    HRESULT ParseInfoXml(const CYKStringW& path, std::vector<DWORD>& list);
    void SaveMsgChannelInfo(const MsgChannelInfoItem& item);
    void UpdateUI(std::vector<DWORD>& list);
    HRESULT CommitStore();

    void SetServerTS(DWORD uin, DWORD timeStamp);
    void SetHasNewInfo(DWORD uin, BOOL hasNew);
    DWORD GetLocalTS(DWORD uin);
    void SetRecordValue(DWORD uin, LPCWSTR key, const YKValue& value);
    void PutRecord(DWORD uin, IYKData* record);

    ComPtr<IUDPFetcher> m_pUDPFetcher;
    CYKCallbackKey<CYKVezzoMsgChannelMgr> m_pCallbackKey{this};
    YKUDPBufferAnalyser<CYKVezzoMsgChannelMgr> m_pAnalyser{this};
    CYKHttpUploadBuffer m_upload;
    // The key of the requests, 16 bits; the first request is 1.
    DWORD m_dwSeq = 0;
    // Requests sent and not yet answered, failed or timed out.
    int m_nPendingReplies = 0;
    // Set once the queries went out, and never cleared: one refresh in the object's life.
    BOOL m_bQueried = FALSE;
    CYKTimerCallback<CYKVezzoMsgChannelMgr> m_pTimer{this};
    ComPtr<IHostDataStore> m_pStore;
    CYKIMContactInfoEvtExt<CYKVezzoMsgChannelMgr> m_pContactInfoEvt{this};
    std::deque<DWORD> m_dqQueryUins;
    // Users whose server time stamp differs from their stored one, in arrival order: those of the POST.
    std::vector<DWORD> m_vecNewInfoUins;
};
