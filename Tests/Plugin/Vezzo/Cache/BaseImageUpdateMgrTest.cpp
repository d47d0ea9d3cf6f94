#include "Cache/BaseImageUpdateMgr.h"

#include "Services/IVezzoFileMgr.h"
#include "SharedFileFixture.h"

#include <mutex>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr DWORD kFriend = 20002;
// The index is the image type, 0 to 3. An odd type is the girl, and types 2 and 3 are shown for
// contacts where 0 and 1 are shown for the user himself.
constexpr const wchar_t* kStems[] = {L"default_av_boy", L"default_av_girl", L"default_av_boy_friend",
                                     L"default_av_girl_friend"};

// Builds the path of a downloaded file from its type, which must be 0 to 3 because it indexes the
// stems. Type 1 with ".jpg" gives "GlobalDataMisc:Vezzo\default_av_girl.jpg".
std::wstring DataFile(int type, const wchar_t* suffix)
{
    return L"GlobalDataMisc:Vezzo\\" + std::wstring(kStems[type]) + suffix;
}

// The server's answers, the installed files and the expected digests all come from this text, so
// they agree exactly when type and version do.
std::string Movie(int type, int version)
{
    return "default movie " + std::to_string(type) + " version " + std::to_string(version);
}

// The snapshot service as far as the manager uses it: it notes each request and, as the renderer would, writes the
// still to the path that the manager names for it. The test announces the result.
class Snapshots final : public Com::Object<IVezzoSnapShotMgr> {
public:
    STDMETHODIMP GetSnapShot(DWORD, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetSnapShotFromSwf(DWORD key, BSTR movie) override
    {
        requests.emplace_back(key, TextOf(movie));
        CYKBSTR output;
        // Calls back into the manager for the path, with no GIF fallback and the temporary name:
        // key 2 gives the "default_av_boy_friend.jpg.tmp" file. The still is therefore on disk
        // before the test announces any result.
        if (const auto defaults = Util::Core::GetService<IYKBaseImageUpdateMgr>())
            defaults->GetDefaultSnapShotPath(key, output.Put(), FALSE, TRUE);
        const std::string still = "still of " + std::to_string(key);
        Util::FS::WriteWholeFile(output.Text(), std::span(reinterpret_cast<const BYTE*>(still.data()), still.size()));
        return S_OK;
    }
    STDMETHODIMP GetSnapShotMoviePath(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateSnapShotMovie(DWORD, IYKBuffer*) override { return E_NOTIMPL; }
    STDMETHODIMP GetUserSnapShot(DWORD, BSTR*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetLocalSnapShotMovieInfo(DWORD*, IYKBuffer**) override { return E_NOTIMPL; }

    std::vector<std::pair<DWORD, std::wstring>> requests;
};

// The file manager's Flash version check.
class FileManager final : public Com::Object<IVezzoFileMgr> {
public:
    STDMETHODIMP UpdateVezzo(DWORD, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetGifFile(DWORD, BSTR*, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetGifOrDefault(DWORD, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP ShowFlashVersionOldTip(IYKMsgPack**) override { return E_NOTIMPL; }
    STDMETHODIMP CheckFlashVersion(BOOL* tooOld) override
    {
        *tooOld = playerTooOld;
        return S_OK;
    }
    STDMETHODIMP GetVezzo2XmlFiles(DWORD, BSTR*, BSTR*, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetUserStyle(DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetXmlInfo(DWORD, DWORD*, DWORD*) override { return E_NOTIMPL; }

    BOOL playerTooOld = FALSE;
};

class BaseImageTest : public SharedFileTesting::SharedFileTest {
protected:
    void SetUp() override
    {
        SharedFileTest::SetUp();
        // The type is the single digit at index 5 of the query. It is logged before the answer
        // goes out, so a download that a fault later spoils can still show up in the log.
        server->Handle("/default", [this](const Sandbox::HttpRequest& request) {
            const int type = request.query[5] - '0';
            std::lock_guard lock(served);
            types.push_back(type);
            return Sandbox::HttpAnswer{.body = Movie(type, serving)};
        });
        snapshots = Com::Make<Snapshots>();
        fileManager = Com::Make<FileManager>();
        UseServices();
    }

    void TearDown() override
    {
        manager.Reset();
        snapshots.Reset();
        fileManager.Reset();
        SharedFileTest::TearDown();
    }

    void UseServices()
    {
        host().core.SetService(__uuidof(IVezzoSnapShotMgr), snapshots.Get());
        host().core.SetService(__uuidof(IVezzoFileMgr), fileManager.Get());
        manager = Util::Core::GetService<IYKBaseImageUpdateMgr>();
        ASSERT_TRUE(manager);
    }

    void Restart()
    {
        manager.Reset();
        RestartPlugin();
        UseServices();
    }

    // The types that were downloaded, in order.
    std::vector<int> Downloaded()
    {
        std::lock_guard lock(served);
        // Empties the log as it reads it, so each call reports just the downloads since the
        // previous one.
        return std::exchange(types, {});
    }

    // Every type at version 1, the movie in use and its snapshot made from it.
    void InstallVersion1()
    {
        const auto section = Section(CYKBaseImageUpdateMgr::kSection);
        for (int type = 0; type < 4; ++type) {
            Write(DataFile(type, L".swf"), Movie(type, 1));
            Write(DataFile(type, L".jpg"), "still");
            // A still counts as made from the movie in use when its own time stamp equals the
            // movie's; here both are 100.
            section->Set(Format(L"vezzo_unregister_timestamp_type_%d", type).c_str(), DWORD(100));
            section->Set(Format(L"vezzo_unregister_timestamp_type_%d_snapshot", type).c_str(), DWORD(100));
        }
    }

    // Makes one digest per time stamp, calls the manager and then settles, so the downloads and
    // snapshot requests are over on return. The result is that of the call alone: a failed
    // download still gives S_OK.
    HRESULT Update(const std::vector<DWORD>& timeStamps, int version)
    {
        std::vector<CYKBuffer> hashes;
        for (int type = 0; type < static_cast<int>(timeStamps.size()); ++type)
            hashes.push_back(Md5(Movie(type, version)));
        const HRESULT result = manager->UpdateBaseImage(timeStamps, hashes);
        Settle();
        return result;
    }

    // Pairs the stored time stamp with the digest of the movie on disk. The two can belong to
    // different versions while a download waits for the next start.
    std::pair<DWORD, std::string> LocalVersion(int type)
    {
        DWORD timeStamp = 0;
        ComPtr<IYKBuffer> hash;
        EXPECT_EQ(manager->GetLocalTimeStamp(type, &timeStamp, &hash), S_OK);
        return {timeStamp, SharedFileTesting::Text(Bag::Bytes(hash))};
    }

    static std::string Hash(int type, int version)
    {
        return SharedFileTesting::Text(Md5(Movie(type, version)).Bytes());
    }

    // Plays the renderer's completion event for one type. A result of 0 means the still was made;
    // any other value leaves it counted as not made.
    void Announce(DWORD type, int result)
    {
        host().core.Fire<IVezzoSnapShotExt>(
            [&](IVezzoSnapShotExt* sink) { sink->OnSnapshotFromSWFCompleted(type, result); });
    }

    std::wstring SnapshotPath(DWORD uinOrType, BOOL gifIfNoJpg, BOOL temporary)
    {
        CYKBSTR path;
        EXPECT_EQ(manager->GetDefaultSnapShotPath(uinOrType, path.Put(), gifIfNoJpg, temporary), S_OK);
        return path.Text();
    }

    std::wstring AvatarPath(DWORD uin)
    {
        CYKBSTR path;
        EXPECT_EQ(manager->GetDefaultAvatarPath(uin, path.Put()), S_OK);
        return path.Text();
    }

    // The version that the server has; the lock guards it and the types asked for.
    std::mutex served;
    // One version ahead of what InstallVersion1 puts on disk, so a test finds a newer movie on the
    // server unless it changes this.
    int serving = 2;
    std::vector<int> types;
    ComPtr<Snapshots> snapshots;
    ComPtr<FileManager> fileManager;
    ComPtr<IYKBaseImageUpdateMgr> manager;
};

TEST_F(BaseImageTest, RefusesListsThatDoNotHoldFourOfEach)
{
    InstallVersion1();
    std::vector<CYKBuffer> three(3), four(4);

    EXPECT_EQ(manager->UpdateBaseImage({1, 2, 3}, three), E_INVALIDARG);
    EXPECT_EQ(manager->UpdateBaseImage({1, 2, 3, 4}, three), E_INVALIDARG);
    EXPECT_EQ(manager->UpdateBaseImage({1, 2, 3, 4, 5}, four), E_INVALIDARG);
    // Gives a download that was started despite the refusal time to reach the log before the
    // checks below.
    Settle();

    EXPECT_THAT(Downloaded(), IsEmpty());
    EXPECT_THAT(snapshots->requests, IsEmpty());
    EXPECT_EQ(LocalVersion(0).first, 100u);
}

// Each row starts from version 1 with time stamp 100 and changes all four types alike, so the
// expected counts are 4 or 0.
TEST_F(BaseImageTest, ComparesEachTypeWithTheServer)
{
    const struct {
        const char* name;
        DWORD serverTimeStamp;
        std::function<void()> change;
        bool downloads;
        // Marks a still requested for the movie already in use. A download brings its own still
        // request, so the check below expects four requests for either flag.
        bool snapshot;
    } cases[] = {
        {"current", 100, nullptr, false, false},
        {"other time stamp", 101, nullptr, true, false},
        {"movie missing", 100,
         [] {
             for (int t = 0; t < 4; ++t)
                 FS::DeleteFileW(DataFile(t, L".swf"));
         },
         true, false},
        {"movie damaged", 100,
         [] {
             for (int t = 0; t < 4; ++t)
                 Write(DataFile(t, L".swf"), "bad");
         },
         true, false},
        {"snapshot of another movie", 100,
         [] {
             for (int t = 0; t < 4; ++t)
                 Section(CYKBaseImageUpdateMgr::kSection)
                     ->Set(Format(L"vezzo_unregister_timestamp_type_%d_snapshot", t).c_str(), DWORD(99));
         },
         false, true},
        {"snapshot missing", 100,
         [] {
             for (int t = 0; t < 4; ++t)
                 FS::DeleteFileW(DataFile(t, L".jpg"));
         },
         false, true},
        {"no time stamp from the server", 0,
         [] {
             for (int t = 0; t < 4; ++t)
                 FS::DeleteFileW(DataFile(t, L".jpg"));
         },
         false, false},
        {"no time stamp, movie missing", 0,
         [] {
             for (int t = 0; t < 4; ++t)
                 FS::DeleteFileW(DataFile(t, L".swf"));
         },
         true, false},
    };
    {
        // The lock is held only for this assignment. The handler and Downloaded take the same
        // mutex, so holding it through the loop would block both.
        std::lock_guard lock(served);
        serving = 1;
    }
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        InstallVersion1();
        if (test.change)
            test.change();
        snapshots->requests.clear();

        // Version 1 is what the server has.
        EXPECT_EQ(Update(std::vector<DWORD>(4, test.serverTimeStamp), 1), S_OK);

        EXPECT_EQ(Downloaded().size(), test.downloads ? 4u : 0u);
        EXPECT_EQ(snapshots->requests.size(), test.downloads || test.snapshot ? 4u : 0u);
        // InstallVersion1 does not touch the temporary movies, so they are removed here to keep
        // one row's download from influencing the next.
        for (int t = 0; t < 4; ++t)
            FS::DeleteFileW(DataFile(t, L".swf.tmp"));
    }
}

TEST_F(BaseImageTest, DownloadsOneTypeAfterAnotherAndPutsThemInUseAtTheNextStart)
{
    InstallVersion1();

    // The server's 200 differs from the stored 100, and its digests are those of version 2, so all
    // four types are stale.
    EXPECT_EQ(Update({200, 200, 200, 200}, 2), S_OK);

    EXPECT_THAT(Downloaded(), ElementsAre(0, 1, 2, 3));
    ASSERT_THAT(snapshots->requests, testing::SizeIs(4));
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        EXPECT_EQ(Read(DataFile(type, L".swf.tmp")), Movie(type, 2));
        EXPECT_EQ(snapshots->requests[type], std::pair(DWORD(type), DataFile(type, L".swf.tmp")));
        // The stored time stamp is the new one, the movie on disk still the old one.
        EXPECT_EQ(LocalVersion(type), std::pair(DWORD(200), Hash(type, 1)));
    }
    // A waiting download does not change the movie in use: the path still names the installed
    // file, not the temporary one.
    EXPECT_EQ(AvatarPath(kSelfUin), DataFile(0, L".swf"));
    // Type 0 succeeds, type 1 fails with 3, and types 2 and 3 are never announced, which gives the
    // three situations checked after the restart.
    Announce(0, 0);
    Announce(1, 3);

    Restart();

    for (int type = 0; type < 4; ++type) {
        EXPECT_EQ(Read(DataFile(type, L".swf")), Movie(type, 2));
        EXPECT_EQ(Read(DataFile(type, L".jpg")), "still of " + std::to_string(type));
        EXPECT_FALSE(FS::IsFileExist(DataFile(type, L".swf.tmp")));
        EXPECT_FALSE(FS::IsFileExist(DataFile(type, L".jpg.tmp")));
    }
    // Only the snapshots that were announced as made count as made from the new movies.
    snapshots->requests.clear();
    EXPECT_EQ(Update({200, 200, 200, 200}, 2), S_OK);
    EXPECT_THAT(Downloaded(), IsEmpty());
    std::vector<DWORD> asked;
    for (const auto& request : snapshots->requests)
        asked.push_back(request.first);
    // Type 0 now has 200 for both movie and still. The others have a movie at 200 but a still
    // recorded at 100, so they are asked for again although their files exist.
    EXPECT_THAT(asked, ElementsAre(1, 2, 3));
}

TEST_F(BaseImageTest, AFailedOrUnverifiedDownloadKeepsItsTypeStaleAndTheOthersGoOn)
{
    InstallVersion1();
    // The fault applies to one request only. Types are fetched in order, so it hits type 0 and
    // spares the other three.
    server->Inject("/default", {.corrupt = true, .count = 1});

    EXPECT_EQ(Update({200, 200, 200, 200}, 2), S_OK);

    EXPECT_THAT(Downloaded(), ElementsAre(0, 1, 2, 3));
    EXPECT_FALSE(FS::IsFileExist(DataFile(0, L".swf.tmp")));
    EXPECT_EQ(LocalVersion(0), std::pair(DWORD(100), Hash(0, 1)));
    EXPECT_EQ(Read(DataFile(1, L".swf.tmp")), Movie(1, 2));
    // Types 1, 2 and 3 get a still; the rejected movie of type 0 must not lead to a request.
    EXPECT_EQ(snapshots->requests.size(), 3u);

    for (const Sandbox::HttpFault& fault : {Sandbox::HttpFault{.status = 404}, Sandbox::HttpFault{.cutAfter = 5}}) {
        server->Inject("/default", fault);
        EXPECT_EQ(Update({200, 200, 200, 200}, 2), S_OK);
        EXPECT_FALSE(FS::IsFileExist(DataFile(0, L".swf.tmp")));
        EXPECT_EQ(LocalVersion(0).first, 100u);
        // The verified movie of type 1 has to outlast later updates in which the server only gives
        // errors or bodies cut after five bytes.
        EXPECT_EQ(Read(DataFile(1, L".swf.tmp")), Movie(1, 2));
    }
    server->ClearFaults();
    // Type 0 kept its old time stamp of 100 through the failures, so the same update is enough to
    // fetch it once the server recovers.
    EXPECT_EQ(Update({200, 200, 200, 200}, 2), S_OK);
    EXPECT_EQ(Read(DataFile(0, L".swf.tmp")), Movie(0, 2));
}

// An old player stops only the snapshot requests; the four movies are still downloaded.
TEST_F(BaseImageTest, AsksForNoSnapshotWithAPlayerOlderThanNine)
{
    InstallVersion1();
    fileManager->playerTooOld = TRUE;

    EXPECT_EQ(Update({200, 200, 200, 200}, 2), S_OK);

    EXPECT_THAT(Downloaded(), testing::SizeIs(4));
    EXPECT_THAT(snapshots->requests, IsEmpty());
}

TEST_F(BaseImageTest, NamesTheDefaultMovieAndStillByUserGenderAndAvatar)
{
    host().contacts.Self().gender = Gender::Female;
    host().contacts.Add(kFriend).gender = Gender::Male;
    constexpr DWORD kAvatarUser = 30003;
    host().contacts.Add(kAvatarUser).vasFlags.insert(VasFlag::Avatar);
    host().contacts.Find(kAvatarUser)->gender = Gender::Female;

    // Nothing is downloaded yet, so the names fall back to the files under "Vezzomisc:". A contact
    // with the avatar flag gets a "vezzo2" movie instead of a default one.
    EXPECT_EQ(AvatarPath(kSelfUin), L"Vezzomisc:default_av_girl.swf");
    EXPECT_EQ(AvatarPath(kFriend), L"Vezzomisc:default_av_boy_friend.swf");
    EXPECT_EQ(AvatarPath(kAvatarUser), L"Vezzomisc:vezzo2_girl.swf");
    Write(DataFile(1, L".swf"), "downloaded");
    EXPECT_EQ(AvatarPath(kSelfUin), DataFile(1, L".swf"));

    // A value from 0 to 3 is taken as a type, and other values as a user. Without the GIF fallback
    // the JPG is named even though it does not exist. For the avatar user both flags are ignored,
    // and the plain GIF is named.
    const struct {
        DWORD uinOrType;
        BOOL gifIfNoJpg;
        BOOL temporary;
        std::wstring path;
    } cases[] = {
        {kSelfUin, FALSE, FALSE, DataFile(1, L".jpg")},
        {kSelfUin, TRUE, FALSE, L"Vezzomisc:default_av_girl.gif"},
        {kFriend, TRUE, TRUE, L"Vezzomisc:default_av_boy_friend.gif.tmp"},
        {3, FALSE, TRUE, DataFile(3, L".jpg.tmp")},
        {0, TRUE, FALSE, L"Vezzomisc:default_av_boy.gif"},
        {kAvatarUser, FALSE, TRUE, L"Vezzomisc:vezzo2_girl.gif"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(SnapshotPath(test.uinOrType, test.gifIfNoJpg, test.temporary), test.path);
    }
    // With the JPG on disk, the same call that named the GIF in the table now names the JPG.
    Write(DataFile(0, L".jpg"), "still");
    EXPECT_EQ(SnapshotPath(0, TRUE, FALSE), DataFile(0, L".jpg"));
}

TEST_F(BaseImageTest, ReportsTheStoredTimeStampWithoutADigestWhenTheMovieIsMissing)
{
    // Starts at 9 to prove that the call writes 0 when no time stamp is stored, rather than
    // leaving the variable alone.
    DWORD timeStamp = 9;
    ComPtr<IYKBuffer> hash;
    EXPECT_EQ(manager->GetLocalTimeStamp(2, &timeStamp, &hash), S_OK);
    EXPECT_EQ(timeStamp, 0u);
    EXPECT_FALSE(hash);
    EXPECT_EQ(manager->GetLocalTimeStamp(2, nullptr, &hash), E_FAIL);
    // Types end at 3, so 4 is the first value out of range.
    EXPECT_EQ(manager->GetLocalTimeStamp(4, &timeStamp, &hash), E_INVALIDARG);
}

} // namespace
