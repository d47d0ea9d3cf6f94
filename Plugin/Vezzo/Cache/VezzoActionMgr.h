// The face actions: when a chat message carries a system face or a known text, the writer's avatar acts it out. The
// manager keeps the face map (texts to action faces) current from the global time stamps, works out from a user's
// avatar XML which action faces his avatar can play and keeps that list in a store, answers which face a message
// plays, and carries the feature's switch, item 33 of the configuration centre, with the two extensions through which
// the user turns it on and off: an entry of the host's menu and a checkbox of its configuration centre.
//
// A new map is downloaded as a cabinet whose digest must be the server's before anything is unpacked; it is used at
// once and takes the place of the map file at the next start. Created by the host as a component; user-interface
// thread.
#pragma once

#include "Core/Holders.h"
#include "Sdk/Http.h"
#include "Sdk/Stores.h"
#include "Services/IYKVezzoActionMgr.h"

#include <map>

class CYKVezzoActionMgr final : public Com::CoClass<IYKVezzoActionMgr, IPluginComponentExt>,
                                private CYKHttpDownloadSink {
public:
    static constexpr wchar_t kMapFileName[] = L"VezzoCharFaceMap.xml";
    static constexpr wchar_t kNewMapFileName[] = L"VezzoCharFaceMap_Temp.xml";
    static constexpr wchar_t kSection[] = L"VezzoCharFaceXml";
    static constexpr wchar_t kTimeStampKey[] = L"VezzoCharFaceTimeStamp";
    static constexpr wchar_t kHashKey[] = L"VezzoCharFaceFileHash";
    static constexpr wchar_t kStore[] = L"VezzoActionEmotion";
    static constexpr wchar_t kFaceArray[] = L"datFaceArray";
    static constexpr wchar_t kUrlKey[] = L"VEZZO2_CHARFACEXML_URL";
    static constexpr wchar_t kMenuTextKey[] = L"IDS_VEZZO_MENU_FACEACTION_SETTING";

    CYKVezzoActionMgr();
    ~CYKVezzoActionMgr() override;

    // IYKVezzoActionMgr
    STDMETHODIMP UpdateCharFaceMapXml(DWORD serverTimeStamp, IYKBuffer* serverHash) override;
    STDMETHODIMP GetActionFaceFromMsg(IYKData* message, DWORD uin, int* face) override;
    STDMETHODIMP HasUserActionFace(int face, DWORD uin, BOOL* has) override;
    STDMETHODIMP GetUserActionFace(DWORD uin, std::vector<DWORD>* faces, BOOL forceReload) override;
    STDMETHODIMP IsFaceActionEnabled(BOOL* enabled) override;
    STDMETHODIMP GetLocalCharFaceInfo(DWORD* timeStamp, IYKBuffer** hash) override;

    // IPluginComponent
    STDMETHODIMP OnInit() override;
    STDMETHODIMP OnUnInit() override;

    // IPluginComponentExt: the menu entry and the configuration centre's checkbox.
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

private:
    void OnDownloadComplete(CYKHttpDownload* download, DWORD error) override;

    void DownloadCharFaceMapXml();
    CYKStringW GetCharFaceMapPath(BOOL dataFolderOnly) const;
    // The verified new map, in the data folder, and the cabinet that it came in, in the temporary folder.
    CYKStringW GetNewCharFaceMapPath() const;
    CYKStringW GetCharFaceMapTempPath() const;
    void CheckCharFaceMapTemp();
    void InitStroage();
    HRESULT SaveLocalCharFaceInfo(DWORD timeStamp, const CYKStringW& path);
    void LoadCharFaceMap(const CYKStringW& path, BOOL force);
    int MatchFaceStr(const CYKStringW& text, DWORD uin, BOOL* found);
    static void MakeFaceStrToVector(const CYKStringW& text, std::vector<DWORD>* faces);
    bool IsUserFace(int face, DWORD uin);
    bool IsEnabled();
    void SetEnabled(bool enabled);

    HRESULT GetMenuProperties(REFGUID, LPCWSTR, IYKData*, IYKData** properties);
    HRESULT OnMenuEvent(REFGUID, DWORD event, IYKData*);
    HRESULT GetConfigCenterProperties(REFGUID, LPCWSTR, IYKData*, IYKData** properties);
    HRESULT OnConfigCenterEvent(REFGUID, DWORD event, IYKData* values);
    void OnConfigCenterCheckboxEvent(IYKData* values);

    CYKHttpDownload m_downloader;
    DWORD m_dwServerTimeStamp = 0;
    CYKBuffer m_serverFileHash;
    std::map<CYKStringW, DWORD> m_faceMap;
    ComPtr<IHostDataStore> m_pStore;
    BOOL m_bMapLoaded = FALSE;
    CGFElementExt<CYKVezzoActionMgr> m_pMenuExt{this};
    CGFElementExt<CYKVezzoActionMgr> m_pConfigCenterExt{this};
};
