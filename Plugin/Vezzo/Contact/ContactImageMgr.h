// Decides what kind of picture every contact shows, keeps one record per user number in the plug-in's store "Image",
// and refreshes a contact's picture on request: the own user and contacts who cannot be asked go to the avatar refresh
// when they show the avatar; a contact whose client can answer is first asked for his image type, once a run. An
// unforced refresh of someone refreshed lately waits for the one-minute replay. Created by the host as a component,
// found by others through IContactImageMgr; it also receives the commands of other clients. User-interface thread.
#pragma once

#include "Contact/ContactImageHolders.h"
#include "Core/Holders.h"
#include "Include/IContactImageMgr.h"
#include "Sdk/Stores.h"

#include <map>
#include <set>

class CContactImageMgr final : public Com::CoClass<IContactImageMgr, IPluginComponentExt> {
public:
    static constexpr DWORD kReplayIntervalMs = 60000;
    static constexpr UINT kReplayTimerId = 0;
    // Held-back refreshes replayed at each tick, lowest user numbers first.
    static constexpr size_t kReplaysPerTick = 11;
    // The first client version that knows the image-type request.
    static constexpr WORD kFirstAskableVersion = 2013;

    CContactImageMgr();
    ~CContactImageMgr() override;

    // IContactImageMgr
    STDMETHODIMP GetDisplayImageType(DWORD uin, BYTE* type) override;
    STDMETHODIMP IsPelmoUser(DWORD uin, BOOL* pelmoUser) override;
    STDMETHODIMP SetSelfContactImage(BYTE type, IYKData* info) override;
    STDMETHODIMP UpdateContactImage(DWORD uin, BOOL force) override;
    STDMETHODIMP GetContactData(DWORD uin, IYKData** record) override;
    STDMETHODIMP SetImageType(DWORD uin, BYTE type) override;
    STDMETHODIMP Commit() override { return S_OK; }

    // IPluginComponent
    STDMETHODIMP OnInit() override;
    STDMETHODIMP OnUnInit() override;

    // IPluginComponentExt: the receiver of other clients' commands.
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

    // The record's test; false without a record. For the own user the host's product decides, not the record.
    static bool IsPelmoUserByData(DWORD uin, IYKData* record);

private:
    // Writes the shown type when the rule gives another, and then tells the listeners when asked to. Nothing for a
    // record that has no shown type yet.
    void UpdateDisplayImageType(DWORD uin, IYKData* record, BOOL fire);
    // Null when the store is not open or there is no record.
    ComPtr<IYKData> FindStoredRecord(DWORD uin) const;
    void UpdateMode(DWORD uin);
    void RefreshAvatar(DWORD uin, BOOL force);
    HRESULT SendImageTypePull(DWORD uin);

    HRESULT OnCCExDataCome(WORD command, IYKData* header, IYKBuffer* body);
    HRESULT OnImageTypePull(IYKData* header);
    HRESULT OnContactImage(IYKData* header, IYKBuffer* body);
    HRESULT OnTimeout(IYKData* request);
    HRESULT OnTimer(UINT id);
    HRESULT OnModeUpdate(DWORD uin);
    HRESULT OnModeChange();
    HRESULT OnIMContactInfoEvt(DWORD kind, DWORD uin);

    ComPtr<IHostDataStore> m_store;
    std::map<DWORD, BOOL> m_mapPendingUpdate;
    std::set<DWORD> m_setRecentUpdate;
    std::set<DWORD> m_setHadSendCC;
    std::map<DWORD, BOOL> m_mapWaitReply;

    CYKCCReceiverExExt<CContactImageMgr> m_ccReceiver{this, &CContactImageMgr::OnCCExDataCome};
    CYKModeMgrExt<CContactImageMgr> m_modeMgr{this, &CContactImageMgr::OnModeUpdate};
    CModeEventExt<CContactImageMgr> m_modeEvent{this, &CContactImageMgr::OnModeChange};
    CYKIMContactInfoEvtExt<CContactImageMgr> m_contactInfo{this, &CContactImageMgr::OnIMContactInfoEvt};
    CYKTimerCallback<CContactImageMgr> m_timer{this, &CContactImageMgr::OnTimer};
    CYKNetSendSink<CContactImageMgr> m_replySink{this, nullptr, &CContactImageMgr::OnTimeout};
};
