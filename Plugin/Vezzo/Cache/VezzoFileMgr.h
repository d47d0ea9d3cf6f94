// The one service through which the plug-in refreshes a user's avatar and reads where his local avatar files are. It
// downloads nothing itself: a refresh goes to the Flash-path loader for a user with a dressed-up avatar, and to the
// older GIF loader for a user with a GIF when there is no dressed-up avatar or the Flash player is older than version
// 9. It turns the loaders' answers into the avatar-update and image-change events, reports each Flash-path outcome,
// answers the server's push that asks for a refresh of the own avatar, restarts the bulk time-stamp fetch when the
// own user comes online again, and builds the chat tip that the player is too old.
//
// Created by the host as a component; every request stands alone, and nothing is remembered between them.
// User-interface thread.
#pragma once

#include "Core/Holders.h"
#include "Services/IVezzoFileMgr.h"
#include "Services/IYKVezzoFileLoader.h"

class CVezzoFileMgr final : public Com::CoClass<IVezzoFileMgr, IPluginComponentExt> {
public:
    CVezzoFileMgr();
    ~CVezzoFileMgr() override;

    // IVezzoFileMgr
    STDMETHODIMP UpdateVezzo(DWORD uin, BOOL force) override;
    STDMETHODIMP GetGifFile(DWORD uin, BSTR* file, BOOL* isDefault) override;
    STDMETHODIMP GetGifOrDefault(DWORD uin, BSTR* file) override;
    STDMETHODIMP ShowFlashVersionOldTip(IYKMsgPack** message) override;
    STDMETHODIMP CheckFlashVersion(BOOL* tooOld) override;
    STDMETHODIMP GetVezzo2XmlFiles(DWORD uin, BSTR* avatarXml, BSTR* functionXml, BOOL* complete) override;
    STDMETHODIMP GetUserStyle(DWORD uin, DWORD* style) override;
    STDMETHODIMP GetXmlInfo(DWORD uin, DWORD* avatarXmlTimeStamp, DWORD* functionXmlTimeStamp) override;

    // IPluginComponent
    STDMETHODIMP OnInit() override;
    STDMETHODIMP OnUnInit() override;

    // IPluginComponentExt: the tip's link and the system messages. Any other point gets nothing, with S_OK.
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

private:
    HRESULT OnVezzoFileReady(long eventType, DWORD uin, BSTR file);
    HRESULT OnVezzo2FileReady(long result, DWORD uin, IYKData* answer);
    HRESULT OnLinkExecute(IYKData* linkData);
    HRESULT OnSysDataCome(WORD type, IYKData* header, IYKBuffer* body);
    HRESULT OnContactIMStatusEvt(DWORD kind, DWORD uin, IYKData* status);

    // Bound while the component is initialised.
    CYKVezzoFileLoaderEvt<CVezzoFileMgr> m_gifLoaderEvt{this};
    CYKCallbackKey<CVezzoFileMgr> m_loaderCallback{this};
    CYKLinkExt<CVezzoFileMgr> m_link{this, &CVezzoFileMgr::OnLinkExecute};
    CYKSYSReceiverExt<CVezzoFileMgr> m_sysReceiver{this, &CVezzoFileMgr::OnSysDataCome};
    CYKContactIMStatusEvtExt<CVezzoFileMgr> m_contactStatus{this, &CVezzoFileMgr::OnContactIMStatusEvt};
};
