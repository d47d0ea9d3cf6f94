// The avatar loader of the Flash path. Asked to bring a user's avatar up to date, it compares the user's server time
// stamps with what the cache holds, downloads and verifies a stale avatar XML or function XML, fetches the item
// movies they list that are missing or old, has the snapshot service make a new still of the avatar, and then answers
// every callback that waits for the user with one result bag. It remembers in two stores which version of each file
// it holds. Created by the host as a component and found through IVezzo2FileLoader; it owns its downloads.
// User-interface thread.
#pragma once

#include "Core/Holders.h"
#include "Core/UinCallbackMap.h"
#include "Sdk/Http.h"
#include "Sdk/Stores.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IVezzo2HttpDownloader.h"
#include "Services/IVezzo2TSMgr.h"
#include "Services/IVezzoSnapShotMgr.h"

#include <deque>
#include <map>
#include <optional>
#include <set>

// One movie file of an item, as an avatar or function XML lists it.
struct ItemRecord {
    DWORD itemNo = 0;
    DWORD type = 0;
    DWORD timeStamp = 0;
    CYKStringW url;
    DWORD layer = 0;
    DWORD fileLayer = 0;
    // Taken in place of the item URL template when it is not empty; the reader leaves it empty.
    CYKStringW downloadUrl;
};

// An XML download waiting on its stack: the user and the server's time stamp when it was pushed.
struct XmlTask {
    DWORD uin;
    DWORD timeStamp;
};

// "705-2" for item 705 in file layer 2: how the care list and the item store name an item.
CYKStringW MakeItemKey(DWORD itemNo, DWORD fileLayer);

// Extracts the first file of the cabinet under the target's name, whatever its name inside; both are paths of the
// operating system. Fails for a cabinet without files and for a target that a cabinet's file name cannot hold.
BOOL ExtractCabFile(LPCWSTR source, LPCWSTR target);

class CVezzo2FileLoader final : public Com::CoClass<IVezzo2FileLoader, IPluginComponent, IVezzo2DownloadCallback>,
                                private CYKHttpDownloadSink {
public:
    static constexpr size_t kMaxItemDownloads = 8;

    CVezzo2FileLoader();
    ~CVezzo2FileLoader() override;

    // IVezzo2FileLoader
    STDMETHODIMP GetFile(DWORD uin, BOOL forceUpdate, ICallback* callback) override;
    STDMETHODIMP GetXmlFiles(DWORD uin, BSTR* avatarXml, BSTR* functionXml, BOOL* complete) override;
    STDMETHODIMP ExtractCab(BSTR source, BSTR target) override;
    STDMETHODIMP GetXmlInfo(DWORD uin, DWORD* avatarTimeStamp, DWORD* functionTimeStamp) override;
    STDMETHODIMP GetItemFileList(DWORD uin, BOOL function, std::vector<CYKStringW>* files) override;

    // IPluginComponent
    STDMETHODIMP OnInit() override;
    STDMETHODIMP OnUnInit() override;

    // IVezzo2DownloadCallback
    STDMETHODIMP OnDownloadCallback(long result, CYKHttpDownload* download, const ItemDownloadEntry* entry) override;

    // Where the cache keeps a user's XML of a kind (empty for another kind) and an item's movie.
    static CYKStringW GetXmlPath(DWORD uin, int kind);
    static CYKStringW GetItemFilePath(DWORD itemNo, DWORD fileLayer);
    static CYKStringW GetItemUrl(DWORD itemNo, DWORD fileLayer, DWORD type);
    // The item records of an XML, in no meaningful order; nothing when the file is missing or no XML. The reading
    // ends at the first item without files.
    static std::optional<std::vector<ItemRecord>> ParseItemXml(const CYKStringW& path);

private:
    // Bits of a pending record's flags: the XML of that kind is on its way.
    static constexpr DWORD kFetchAvatarXml = 0x1;
    static constexpr DWORD kFetchFunctionXml = 0x2;

    // The downloads of one kind of XML: a stack of tasks, last in first out, and one download at a time.
    struct XmlStack {
        int kind;
        std::vector<XmlTask> tasks;
        CYKHttpDownload download;
        bool downloading = false;
        DWORD currentUin = 0;
    };

    // Requests and completion.
    BOOL IsAvatarUser(DWORD uin);
    HRESULT FetchTimeStamp(DWORD uin);
    HRESULT OnTimeStampCallback(long result, DWORD uin, IYKData* data);
    HRESULT ProcessTimeStamp(DWORD uin);
    DWORD CheckLocalXml(const VezzoTimeStamp& record);
    BOOL AreXmlItemsComplete(DWORD uin, int kind);
    // The item test of the user's XML of that kind, stored as its item cookie; nothing when the XML is missing or
    // unreadable, and then nothing is stored.
    std::optional<bool> TestXmlItems(DWORD uin, int kind);
    // Has the snapshot made once the items of both XML files are complete, as a downloaded XML finds them.
    void SnapshotWhenComplete(DWORD uin);
    HRESULT GetSnapShot(DWORD uin);
    HRESULT OnVezzoSnapShotComplete(DWORD uin, int result);
    BOOL NotifyNoNeedUpdate(DWORD uin);
    void NotifyUpdated(DWORD uin);
    void NotifyFailed(DWORD uin);
    void Answer(long result, DWORD uin, IYKData* data);
    ComPtr<IYKData> MakeAnswer(DWORD uin, int downloadResult);
    bool IsXmlPending(DWORD uin, DWORD flag) const;

    // XML downloads and verification.
    static void PushXmlTask(XmlStack& stack, const XmlTask& task);
    void StartDownload(XmlStack& stack);
    HRESULT DownloadNext(XmlStack& stack);
    void OnDownloadComplete(CYKHttpDownload* download, DWORD error) override;
    void OnXmlDownloaded(XmlStack& stack);
    void OnXmlFailed(XmlStack& stack, DWORD error);
    BOOL IsItemCared(const ItemRecord& record) const;

    // Items and the care list.
    bool IsItemCurrent(const ItemRecord& record);
    BOOL IsItemFileExist(DWORD itemNo, DWORD fileLayer) const;
    BOOL QueueMissingItems(DWORD uin, const CYKStringW& xmlPath, DWORD* queued = nullptr);
    BOOL QueueItem(DWORD uin, DWORD seq, const ItemRecord& record);
    BOOL AddToCareItemUserList(DWORD uin, const ItemRecord& record);
    int DownloadNext();
    BOOL NotifyDownloadCompleteItem(BOOL failed, const CYKStringW& key);
    bool IsWaitingForItems(DWORD uin) const;
    // The face actions that the user's avatar can play are worked out anew from his avatar XML.
    void RefreshActionFaces(DWORD uin);

    // The stores.
    BOOL SetItemTimeStamp(DWORD itemNo, DWORD fileLayer, DWORD timeStamp);
    std::optional<DWORD> GetItemTimeStamp(const CYKStringW& key);
    BOOL GetUserInfo(DWORD uin, DWORD* avatarTimeStamp, ComPtr<IYKBuffer>* avatarHash, DWORD* functionTimeStamp,
                     ComPtr<IYKBuffer>* functionHash);
    BOOL SetUserInfo(DWORD uin, int kind, DWORD timeStamp, IYKBuffer* hash);
    BOOL GetItemCookie(DWORD uin, int kind, int* cookie);
    BOOL SetItemCookie(DWORD uin, int kind, BOOL value);
    ComPtr<IYKData> OpenUserRecord(DWORD uin);
    bool HasStores() const { return m_pItemInfoStore && m_pUserTimeStampStore; }

    ComPtr<IHostDataStore> m_pItemInfoStore;
    ComPtr<IHostDataStore> m_pUserTimeStampStore;
    CUinCallbackMap m_uinCallbackMap;
    std::map<DWORD, VezzoTimeStamp> m_mapPendingTimeStamp;
    std::set<DWORD> m_setFetchingUin;
    CYKCallbackKey<CVezzo2FileLoader> m_pTimeStampCallback{this, &CVezzo2FileLoader::OnTimeStampCallback};
    CVezzoSnapShotExt<CVezzo2FileLoader> m_pLoaderSnapShotExt{this};

    XmlStack m_avXml{XmlKind::Avatar};
    XmlStack m_ftXml{XmlKind::Function};

    DWORD m_dwItemSeq = 1;
    // The care list: the items that each user still waits for.
    std::map<DWORD, std::set<CYKStringW>> m_mapItemIDUin;
    std::deque<ItemDownloadEntry> m_dqItemDownload;
    std::vector<std::pair<ComPtr<IVezzo2HttpDownloader>, CYKStringW>> m_vDownloadList;
};
