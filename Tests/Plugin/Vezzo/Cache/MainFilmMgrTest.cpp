/*
 * Drives the manager of the Flash client movie through IMainFilmMgr against a loopback server that
 * serves kNewMovie at /client. A verified download is first written beside the movie in use and
 * takes its place only when the plug-in starts again, so the tests look at both files, the stored
 * version and the number of requests. Most tests lay down files and a version, call Update and
 * compare what is on disk, while the restart tests also drop the manager and fetch it anew.
 */
#include "Cache/MainFilmMgr.h"

#include "SharedFileFixture.h"

namespace {

using SharedFileTesting::SharedFileTest;

constexpr wchar_t kInUse[] = L"GlobalDataMisc:Vezzo\\vezzo2.0_clientV2.swf";
constexpr wchar_t kWaiting[] = L"GlobalDataMisc:Vezzo\\vezzo2.0_clientV2.swf.tmp";
// Both movies have the same length, so only a comparison of the content or the digest can tell
// them apart.
constexpr char kOldMovie[] = "client movie 1";
constexpr char kNewMovie[] = "client movie 2";

class MainFilmMgrTest : public SharedFileTest {
protected:
    void SetUp() override
    {
        SharedFileTest::SetUp();
        server->Put("/client", {.body = kNewMovie});
        manager = Util::Core::GetService<IMainFilmMgr>();
        ASSERT_TRUE(manager);
    }

    void TearDown() override
    {
        manager.Reset();
        SharedFileTest::TearDown();
    }

    // The movie in use as an earlier download left it, with its stored version.
    void InstallOldMovie(DWORD timeStamp)
    {
        // File and stored hash come from the same text, so they agree after this call. A test that
        // wants a missing or damaged movie changes kInUse afterwards.
        Write(kInUse, kOldMovie);
        const auto section = Section(CMainFilmMgr::kSection);
        section->Set(CMainFilmMgr::kTimeStampKey, timeStamp);
        section->Set(CMainFilmMgr::kHashKey, ComPtr<IYKBuffer>(Md5(kOldMovie).GetBuffer()));
    }

    std::pair<DWORD, std::string> StoredVersion()
    {
        DWORD timeStamp = 0;
        ComPtr<IYKBuffer> hash;
        EXPECT_EQ(manager->GetLocalMainFilmInfo(&timeStamp, &hash), S_OK);
        return {timeStamp, SharedFileTesting::Text(Bag::Bytes(hash))};
    }

    // An empty hash goes in as a null buffer, which stands for a server that gave no digest. The
    // call only starts the work; Settle runs the loop until the download has ended, so callers can
    // check files and counts at once.
    void Update(DWORD timeStamp, const CYKBuffer& hash)
    {
        CYKBuffer copy = hash;
        EXPECT_EQ(manager->UpdateMainFilm(timeStamp, hash.GetLength() ? copy.GetBuffer() : nullptr), S_OK);
        Settle();
    }

    std::wstring PathToLoad()
    {
        CYKBSTR path;
        EXPECT_EQ(manager->GetMainFilmPath(path.Put()), S_OK);
        return path.Text();
    }

    ComPtr<IMainFilmMgr> manager;
};

TEST_F(MainFilmMgrTest, DownloadsOnlyWhenTheTimeStampDiffersOrTheMovieInUseIsNotTheServers)
{
    // The stored time stamp is 7 in each case. With 8 from the server the download runs although
    // the movie matches the hash; with 7 it runs only if the file is gone or its content no longer
    // has the stored hash.
    const struct {
        const char* name;
        DWORD serverTimeStamp;
        const char* movieInUse;
        bool downloads;
    } cases[] = {
        {"current", 7, kOldMovie, false},
        {"other time stamp, same movie", 8, kOldMovie, true},
        {"movie missing", 7, nullptr, true},
        {"movie damaged", 7, "client movie 1 with a bad byte", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        InstallOldMovie(7);
        if (test.movieInUse)
            Write(kInUse, test.movieInUse);
        else
            FS::DeleteFileW(kInUse);
        // The server counts over the whole test, so each case compares with the count before its
        // own update.
        const size_t before = server->RequestCount("/client");

        // The server sends kNewMovie while the hash is that of kOldMovie, so no download here can
        // pass the check. Only the request count matters, and InstallOldMovie sets the state up
        // again for the next case.
        Update(test.serverTimeStamp, Md5(kOldMovie));

        EXPECT_EQ(server->RequestCount("/client") - before, test.downloads ? 1u : 0u);
    }
}

TEST_F(MainFilmMgrTest, AVerifiedMovieWaitsUntilTheNextStartAndIsThenInUse)
{
    InstallOldMovie(7);

    Update(8, Md5(kNewMovie));

    EXPECT_EQ(Read(kWaiting), kNewMovie);
    EXPECT_EQ(Read(kInUse), kOldMovie);
    EXPECT_EQ(PathToLoad(), kInUse);
    // The stored version already describes the waiting movie, 8 and the new hash, while the old
    // movie is still the one to load.
    EXPECT_EQ(StoredVersion(), std::pair(DWORD(8), SharedFileTesting::Text(Md5(kNewMovie).Bytes())));
    ASSERT_THAT(server->Requests(), testing::SizeIs(1));
    EXPECT_THAT(server->Requests()[0].query, testing::StartsWith("lang="));

    // The pointer belongs to the run that ends here, so it is dropped before the restart and
    // fetched from the new run afterwards.
    manager.Reset();
    RestartPlugin();
    manager = Util::Core::GetService<IMainFilmMgr>();

    EXPECT_EQ(Read(kInUse), kNewMovie);
    EXPECT_FALSE(FS::IsFileExist(kWaiting));
    // Time stamp 8 and the hash now fit the movie in use, so the count stays at the one request
    // made before the restart.
    Update(8, Md5(kNewMovie));
    EXPECT_EQ(server->RequestCount("/client"), 1u);
}

// Nothing unverified is ever put in use: the movie in use, the waiting one and the stored version stay as they were,
// and the next fetch tries again.
TEST_F(MainFilmMgrTest, AFailedOrUnverifiedDownloadChangesNothing)
{
    // The case without a digest has no fault at all: the body arrives whole and is still refused,
    // because nothing can vouch for it.
    const struct {
        const char* name;
        Sandbox::HttpFault fault;
        bool withDigest;
    } cases[] = {
        {"digest differs", {.corrupt = true}, true}, {"no digest to check against", {}, false},
        {"not found", {.status = 404}, true},        {"server error", {.status = 500}, true},
        {"short body", {.cutAfter = 3}, true},       {"connection dropped", {.drop = true}, true},
    };
    InstallOldMovie(7);
    Write(kWaiting, "an earlier verified download");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        server->Inject("/client", test.fault);

        Update(8, test.withDigest ? Md5(kNewMovie) : CYKBuffer());

        EXPECT_EQ(Read(kInUse), kOldMovie);
        EXPECT_EQ(Read(kWaiting), "an earlier verified download");
        // As the stamp stays 7, the 8 of the next case differs again and leads to a new download.
        EXPECT_EQ(StoredVersion().first, 7u);
    }
    server->ClearFaults();
    Update(8, Md5(kNewMovie));
    // A verified download replaces a movie that was already waiting.
    EXPECT_EQ(Read(kWaiting), kNewMovie);
}

TEST_F(MainFilmMgrTest, AWaitingMovieThatCannotBePutInPlaceIsTriedAgainAtTheFollowingStart)
{
    Write(kInUse, kOldMovie);
    Write(kWaiting, kNewMovie);
    const std::wstring target = host().files.Resolve(kInUse);
    manager.Reset();
    host().core.StopPlugin();
    Restart();
    // Only a move onto the movie in use is refused; other file operations go through. The restart
    // is done in single steps so that this hook is in place before the plug-in starts and tries
    // the move.
    host().files.admit = [&](Host::FileOperation operation, const std::wstring& path) {
        return !(operation == Host::FileOperation::Move && path == target);
    };
    StartPlugin();
    manager = Util::Core::GetService<IMainFilmMgr>();

    EXPECT_EQ(Read(kInUse), kOldMovie);
    EXPECT_EQ(Read(kWaiting), kNewMovie);

    // With the hook gone, the next start finds the waiting file and moves it, though this test
    // never stored a version for it.
    host().files.admit = nullptr;
    manager.Reset();
    RestartPlugin();
    manager = Util::Core::GetService<IMainFilmMgr>();

    EXPECT_EQ(Read(kInUse), kNewMovie);
    EXPECT_FALSE(FS::IsFileExist(kWaiting));
}

TEST_F(MainFilmMgrTest, NamesTheShippedMovieUntilOneIsInTheDataFolderButAlwaysTheDataFolderAsTheBase)
{
    CYKBSTR folder;
    EXPECT_EQ(manager->GetMainFilmDir(folder.Put()), S_OK);
    EXPECT_EQ(folder.Text(), L"GlobalDataMisc:Vezzo\\");
    EXPECT_EQ(PathToLoad(), L"Vezzomisc:vezzo2.0_clientV2.swf");

    // The answer changes as soon as the file exists, with the same manager and no restart.
    Write(kInUse, kOldMovie);
    EXPECT_EQ(PathToLoad(), kInUse);
}

TEST_F(MainFilmMgrTest, ReportsNoStoredVersionOnAFirstRunAndRefusesNullOuts)
{
    // Starts at 5 so that the 0 below shows that the call wrote the value.
    DWORD timeStamp = 5;
    ComPtr<IYKBuffer> hash;
    EXPECT_EQ(manager->GetLocalMainFilmInfo(&timeStamp, &hash), S_OK);
    EXPECT_EQ(timeStamp, 0u);
    EXPECT_FALSE(hash);
    EXPECT_EQ(manager->GetLocalMainFilmInfo(nullptr, &hash), E_POINTER);
    EXPECT_EQ(manager->GetLocalMainFilmInfo(&timeStamp, nullptr), E_POINTER);
}

} // namespace
