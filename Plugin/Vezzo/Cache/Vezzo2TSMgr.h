// The server's time stamps of each user's avatar XML and function XML. They are cached in memory from three sources:
// the bulk fetch of the own user and the contacts with avatars after log-in, single fetches for the avatar loader, and
// the server's push when a user's avatar changes, which also has the file manager refresh the avatar of an open chat.
// One fetch runs at a time; those asked for meanwhile wait in a queue. Created by the host as a component, and found
// by others through IVezzo2TSMgr. User-interface thread.
#pragma once

#include "Core/Holders.h"
#include "Core/UinCallbackMap.h"
#include "Sdk/Stores.h"
#include "Services/IVezzo2TSMgr.h"

#include <deque>
#include <map>

class CVezzo2TSMgr final : public Com::CoClass<IVezzo2TSMgr, IPluginComponentExt> {
public:
    CVezzo2TSMgr();
    ~CVezzo2TSMgr() override;

    // IVezzo2TSMgr
    STDMETHODIMP BulkFetchAtLogin() override;
    STDMETHODIMP Fetch(std::vector<DWORD> uins) override;
    STDMETHODIMP FetchSingle(DWORD uin, ICallback* callback) override;
    STDMETHODIMP QueryTimeStamp(DWORD uin, VezzoTimeStamp* timeStamp, BOOL* found) override;

    // IPluginComponent
    STDMETHODIMP OnInit() override;
    STDMETHODIMP OnUnInit() override;

    // IPluginComponentExt: the system-message receiver, through which the pushes come.
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

private:
    enum class FetchKind { None = 0, Bulk = 1, Single = 2 };

    struct Task {
        DWORD uin;
        FetchKind kind;
        ComPtr<ICallback> callback;
    };

    HRESULT OnRecvReply(IYKData* reply, IYKData* request);
    HRESULT OnTimeout(IYKData* request);
    HRESULT OnTimer(UINT id);
    HRESULT OnAllIMContactInfoUpdatedEvt(DWORD kind, IYKData* data);
    HRESULT OnContactIMStatusEvt(DWORD kind, DWORD uin, IYKData* status);
    HRESULT OnSysDataCome(WORD type, IYKData* header, IYKBuffer* body);

    void BulkFetchAtLogin_Internal();
    void StartBulkFetch();
    std::vector<DWORD> CollectBulkUins() const;
    HRESULT SendFetchRequest(std::span<const DWORD> batch);
    // Makes the fetch of one user the current one and sends it; on failure the manager is left busy with it.
    HRESULT StartSingleFetch(DWORD uin, ICallback* callback);
    void ProcessTagTSArray(IYKArray* timeStamps);
    // One request of the current fetch has ended; the last one ends the fetch.
    void OnRequestEnded(bool succeeded);
    void DoExtraJobAfterFetchTask(long result);
    void RunNextTask();
    void UpdateSelfVezzo();
    bool GetStoredUserTimeStamps(DWORD uin, DWORD* avTimeStamp, DWORD* ftTimeStamp) const;
    void BecomeIdle();
    // Stops hearing the host's events; done at shut-down, while the host's core still exists.
    void UnadviseEvents();

    std::map<DWORD, VezzoTimeStamp> m_cache;
    int m_outstanding = 0;
    BOOL m_busy = FALSE;
    DWORD m_currentUin = 0;
    FetchKind m_fetchKind = FetchKind::None;
    // A request of the current fetch failed, was refused, or timed out: the whole fetch has failed.
    bool m_fetchFailed = false;
    BOOL m_bulkDone = FALSE;
    bool m_contactInfoAdvised = false;
    bool m_contactStatusAdvised = false;
    std::deque<Task> m_tasks;
    CUinCallbackMap m_callbacks;
    ComPtr<IHostDataStore> m_userStore;

    CYKNetSendSink<CVezzo2TSMgr> m_netSink{this, &CVezzo2TSMgr::OnRecvReply, &CVezzo2TSMgr::OnTimeout};
    CYKTimerCallback<CVezzo2TSMgr> m_timer{this, &CVezzo2TSMgr::OnTimer};
    CYKIMContactInfoEvtExt<CVezzo2TSMgr> m_contactInfo{this, nullptr, nullptr,
                                                       &CVezzo2TSMgr::OnAllIMContactInfoUpdatedEvt};
    CYKContactIMStatusEvtExt<CVezzo2TSMgr> m_contactStatus{this, &CVezzo2TSMgr::OnContactIMStatusEvt};
    // Bound once the store is open.
    CYKSYSReceiverExt<CVezzo2TSMgr> m_sysReceiver{this};
};
