// The second client's pictures of every user: the index of his system picture and the path of his custom picture,
// kept in the contact-image service's records. It answers a contact who asks which picture the own user shows, takes
// in a contact's answer, fetches a contact's custom picture from his client when its digest differs from the stored
// copy, and serves the own picture to a contact who connects for it; one transfer task per peer does the fetching and
// the serving. Listeners hear of changes through IPelmoShowEvt. Created by the host as a component, found by others
// through IPelmoShow. User-interface thread.
#pragma once

#include "Contact/CustomPelmoShowTaskMgr.h"
#include "Core/Holders.h"
#include "Include/IPelmoShow.h"

#include <map>
#include <memory>

class CPelmoShowMgr final : public Com::CoClass<IPelmoShow, IPluginComponentExt> {
public:
    // System pictures are numbered from 1; the index drawn for a user who has none is below this.
    static constexpr int kSystemPictureCount = 12;
    // The first client version that understands the contact-image answer.
    static constexpr WORD kFirstAnsweredVersion = 2013;

    CPelmoShowMgr();
    ~CPelmoShowMgr() override;

    // IPelmoShow
    STDMETHODIMP GetPelmoShowInfo(DWORD uin, IYKData** info) override;
    STDMETHODIMP SetSelfInfo(IYKData* info) override;
    STDMETHODIMP SendContactImage(DWORD toUin) override;
    STDMETHODIMP ReceivePelmoShow(DWORD uin, IYKData* body) override;
    STDMETHODIMP SetCustomPelmoShow(DWORD uin, BSTR path) override;

    // IPluginComponent
    STDMETHODIMP OnInit() override { return S_OK; }
    STDMETHODIMP OnUnInit() override;

    // IPluginComponentExt: the notice that a peer asks for a connection.
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

    // The peer's task, made on first need; null for user number 0.
    CCustomPelmoShowTaskMgr* GetOrCreateTask(DWORD uin);

private:
    HRESULT OnBeRequested(REFGUID app, DWORD request, DWORD uin);

    BOOL m_bInfoInited = FALSE;
    std::map<DWORD, std::unique_ptr<CCustomPelmoShowTaskMgr>> m_mapTask;
    CYKLongCnnAppBeRequestedExt<CPelmoShowMgr> m_beRequested{this, &CPelmoShowMgr::OnBeRequested};
};
