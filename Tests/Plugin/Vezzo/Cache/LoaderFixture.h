// The avatar loader as the plug-in runs it, with the services it asks scripted: the time-stamp manager, the snapshot
// service and the file manager's Flash check. The service's XML cabinets and items are served from loopback.
#pragma once

#include "Cache/Vezzo2FileLoader.h"
#include "CacheFixture.h"
#include "Server/Cabinet.h"

#include "Core/HostAccess.h"
#include "Sdk/Files.h"
#include "Services/IVezzoFileMgr.h"

// The server's time stamps: what a fetch brings, and what is cached until then.
class FakeStamps final : public Com::Object<IVezzo2TSMgr> {
public:
    std::map<DWORD, VezzoTimeStamp> cached;
    std::map<DWORD, VezzoTimeStamp> server;
    std::vector<std::pair<DWORD, ComPtr<ICallback>>> fetching;
    int fetches = 0;
    bool refuse = false;

    void Set(DWORD uin, DWORD avatar, DWORD function) { cached[uin] = server[uin] = {uin, avatar, function, 0}; }

    // Ends every fetch under way.
    void Answer(bool succeeded)
    {
        for (const auto& [uin, callback] : std::exchange(fetching, {})) {
            if (succeeded && server.contains(uin))
                cached[uin] = server[uin];
            callback->OnCallback(succeeded ? CallbackResult::Succeeded : CallbackResult::Failed, uin, nullptr);
        }
    }

    STDMETHODIMP BulkFetchAtLogin() override { return S_OK; }
    STDMETHODIMP Fetch(std::vector<DWORD>) override { return S_OK; }
    STDMETHODIMP FetchSingle(DWORD uin, ICallback* callback) override
    {
        ++fetches;
        if (refuse)
            return E_FAIL;
        fetching.emplace_back(uin, callback);
        return S_OK;
    }
    STDMETHODIMP QueryTimeStamp(DWORD uin, VezzoTimeStamp* timeStamp, BOOL* found) override
    {
        const auto record = cached.find(uin);
        *timeStamp = record == cached.end() ? VezzoTimeStamp{} : record->second;
        *found = record != cached.end();
        return S_OK;
    }
};

// The snapshot service and the file manager's Flash check.
class FakeSnapshots final : public Com::Object<IVezzoSnapShotMgr, IVezzoFileMgr> {
public:
    explicit FakeSnapshots(std::wstring folder) : m_folder(std::move(folder)) {}

    // The avatar XML of each request, by user.
    std::vector<std::pair<DWORD, std::wstring>> asked;
    // The avatar XML time stamp that each user's snapshot was made from.
    std::map<DWORD, DWORD> made;
    BOOL tooOld = FALSE;

    std::wstring JpgPath(DWORD uin) const { return m_folder + std::to_wstring(uin) + L".jpg"; }

    STDMETHODIMP GetSnapShot(DWORD uin, BSTR avatarXml) override
    {
        asked.emplace_back(uin, TextOf(avatarXml));
        return S_OK;
    }
    STDMETHODIMP GetSnapShotFromSwf(DWORD, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetSnapShotMoviePath(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateSnapShotMovie(DWORD, IYKBuffer*) override { return E_NOTIMPL; }
    STDMETHODIMP GetUserSnapShot(DWORD uin, BSTR* jpg, DWORD* timeStamp) override
    {
        *timeStamp = made.contains(uin) ? made[uin] : 0;
        return HandOutText(JpgPath(uin), jpg);
    }
    STDMETHODIMP GetLocalSnapShotMovieInfo(DWORD*, IYKBuffer**) override { return E_NOTIMPL; }

    STDMETHODIMP UpdateVezzo(DWORD, BOOL) override { return S_OK; }
    STDMETHODIMP GetGifFile(DWORD, BSTR*, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetGifOrDefault(DWORD, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP ShowFlashVersionOldTip(IYKMsgPack**) override { return E_NOTIMPL; }
    STDMETHODIMP CheckFlashVersion(BOOL* old) override
    {
        *old = tooOld;
        return S_OK;
    }
    // As the file manager serves the face actions: the loader's own answer.
    STDMETHODIMP GetVezzo2XmlFiles(DWORD uin, BSTR* avatarXml, BSTR* functionXml, BOOL* complete) override
    {
        const auto loader = Util::Core::GetService<IVezzo2FileLoader>();
        return loader ? loader->GetXmlFiles(uin, avatarXml, functionXml, complete) : E_FAIL;
    }
    STDMETHODIMP GetUserStyle(DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetXmlInfo(DWORD, DWORD*, DWORD*) override { return E_NOTIMPL; }

private:
    std::wstring m_folder;
};

struct LoaderAnswerRecord {
    long result;
    DWORD uin;
    ComPtr<IYKData> data;
};

class AnswerSink final : public Com::Object<ICallback> {
public:
    std::vector<LoaderAnswerRecord> answers;

    STDMETHODIMP OnCallback(long result, DWORD uin, IYKData* data) override
    {
        answers.push_back({result, uin, data});
        return S_OK;
    }
};

// One item movie of an XML; with faces, an emotion item that plays them.
struct TestItem {
    DWORD no;
    DWORD fileLayer;
    DWORD timeStamp;
    DWORD type = 3;
    std::string faces = {};
};

class LoaderTest : public CacheTest {
protected:
    static constexpr DWORD kBen = 10002;
    static constexpr DWORD kCleo = 10003;

    void SetUp() override
    {
        CacheTest::SetUp();
        Prepare();
    }

    void TearDown() override
    {
        loader.Reset();
        stamps.Reset();
        snapshots.Reset();
        CacheTest::TearDown();
    }

    // The scripted services and the contacts, again after a restart.
    void Prepare()
    {
        host().strings.Set(L"Vezzo:VEZZO2_USER_XML_URL", server->Url("/outfit/$UIN$-$TYPE$"));
        host().strings.Set(L"Vezzo:VEZZO2_ITEM_URL", server->Url("/item/$ITEMNO$-$LAYERNO$-$TYPE$"));
        if (!stamps)
            stamps = Com::Make<FakeStamps>();
        if (!snapshots)
            snapshots = Com::Make<FakeSnapshots>(dataFolder());
        host().core.SetService<IVezzo2TSMgr>(stamps);
        host().core.SetService<IVezzoSnapShotMgr>(snapshots);
        host().core.SetService<IVezzoFileMgr>(snapshots);
        for (const DWORD uin : {kBen, kCleo, 10004ul, 10005ul, 10006ul})
            AddAvatarUser(uin);
        loader = Util::Core::GetService<IVezzo2FileLoader>();
        ASSERT_TRUE(loader);
    }

    void AddAvatarUser(DWORD uin)
    {
        Host::Contact& contact = host().contacts.Add(uin);
        contact.flags |= ContactFlag::Registered;
        contact.vasFlags.insert(VasFlag::Avatar);
    }

    // A new run of the messenger on the same data folder.
    void RestartPlugin()
    {
        loader.Reset();
        host().core.StopPlugin();
        Restart();
        host().core.Advise(__uuidof(IReportExt), reports.Get());
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        Prepare();
    }

    static std::string XmlPath(DWORD uin, int kind) { return "/outfit/" + Text(uin) + "-" + Text(kind); }

    static std::string ItemPath(const TestItem& item)
    {
        const auto twoDigits = [](DWORD value) { return (value < 10 ? "0" : "") + Text(value); };
        return "/item/" + Text(item.no) + "-" + (item.fileLayer == 0 ? "99" : twoDigits(item.fileLayer)) + "-" +
               twoDigits(item.type);
    }

    static std::string Outfit(std::initializer_list<TestItem> items)
    {
        std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><avatar>";
        for (const TestItem& item : items)
            xml += "<item lyr=\"1\" flyr=\"" + Text(item.fileLayer) + "\"" +
                   (item.faces.empty() ? "" : " typ=\"emotion\"") + "><file id=\"" + Text(item.no) + "\" t=\"" +
                   Text(item.type) + "\" ts=\"" + Text(item.timeStamp) + "\" url=\"x\" domain=\"d\"" +
                   (item.faces.empty() ? "" : " vars=\"" + item.faces + "\"") + "/></item>";
        return xml + "</avatar>";
    }

    template <class T>
    static std::string Text(T number)
    {
        return std::to_string(number);
    }

    // The XML as the service sends it: a cabinet with its digest. Its items are served too.
    void ServeXml(DWORD uin, int kind, std::initializer_list<TestItem> items)
    {
        const auto cabinet = Sandbox::MakeCabinet({{"outfit.xml", Outfit(items)}});
        ASSERT_TRUE(cabinet);
        server->Put(XmlPath(uin, kind),
                    {.body = *cabinet, .headers = {{"Content-MD5", Sandbox::Base64(Sandbox::Md5(*cabinet))}}});
        for (const TestItem& item : items)
            server->Put(ItemPath(item), {.body = ItemPath(item), .headers = {{"Server", kServerTag}}});
    }

    // What the snapshot service does when it has made the snapshot it was asked for.
    void CompleteSnapshot(DWORD uin, int result = 0)
    {
        if (result == 0) {
            Util::FS::WriteWholeFile(snapshots->JpgPath(uin), std::vector<BYTE>{0xFF, 0xD8});
            DWORD avatar = 0;
            DWORD function = 0;
            loader->GetXmlInfo(uin, &avatar, &function);
            snapshots->made[uin] = avatar;
        }
        host().core.Fire<IVezzoSnapShotExt>(
            [&](IVezzoSnapShotExt* extension) { extension->OnVezzoSnapShotComplete(uin, result); });
    }

    // A refresh of the user, with its answers so far.
    ComPtr<AnswerSink> Refresh(DWORD uin, BOOL force = FALSE, HRESULT expected = S_OK)
    {
        auto sink = Com::Make<AnswerSink>();
        EXPECT_EQ(loader->GetFile(uin, force, sink.Get()), expected);
        Settle();
        return sink;
    }

    std::pair<DWORD, DWORD> StoredStamps(DWORD uin)
    {
        DWORD avatar = 0;
        DWORD function = 0;
        loader->GetXmlInfo(uin, &avatar, &function);
        return {avatar, function};
    }

    ComPtr<IVezzo2FileLoader> loader;
    ComPtr<FakeStamps> stamps;
    ComPtr<FakeSnapshots> snapshots;
};
