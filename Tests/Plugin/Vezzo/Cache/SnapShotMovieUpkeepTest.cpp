#include "Cache/SnapShotMovieUpkeep.h"

#include "SharedFileFixture.h"

namespace {

using SharedFileTesting::SharedFileTest;

constexpr wchar_t kInUse[] = L"GlobalDataMisc:Vezzo\\vezzo2.0_snapshot.swf";
constexpr wchar_t kWaiting[] = L"GlobalDataMisc:Vezzo\\vezzo2.0_snapshot.swf.tmp";
constexpr wchar_t kShipped[] = L"Vezzomisc:vezzo2.0_snapshot.swf";
constexpr char kOldMovie[] = "snapshot movie 1";
constexpr char kNewMovie[] = "snapshot movie 2";

class SnapShotMovieUpkeepTest : public SharedFileTest {
protected:
    void SetUp() override
    {
        SharedFileTest::SetUp();
        server->Put("/snapshot", {.body = kNewMovie});
        upkeep.emplace();
        upkeep->OnInit();
    }

    void TearDown() override
    {
        upkeep.reset();
        SharedFileTest::TearDown();
    }

    void StoreVersion(DWORD timeStamp, std::string_view movie)
    {
        const auto section = Section(CSnapShotMovieUpkeep::kSection);
        section->Set(CSnapShotMovieUpkeep::kTimeStampKey, timeStamp);
        section->Set(CSnapShotMovieUpkeep::kHashKey, ComPtr<IYKBuffer>(Md5(movie).GetBuffer()));
    }

    // The number of downloads that the update started.
    size_t Update(DWORD timeStamp, const CYKBuffer& hash)
    {
        const size_t before = server->RequestCount("/snapshot");
        CYKBuffer copy = hash;
        EXPECT_EQ(upkeep->UpdateSnapShotMovie(timeStamp, hash.GetLength() ? copy.GetBuffer() : nullptr), S_OK);
        Settle();
        return server->RequestCount("/snapshot") - before;
    }

    std::wstring MoviePath()
    {
        CYKBSTR path;
        EXPECT_EQ(upkeep->GetSnapShotMovieFile(path.Put(), FALSE), S_OK);
        return path.Text();
    }

    std::optional<CSnapShotMovieUpkeep> upkeep;
};

TEST_F(SnapShotMovieUpkeepTest, DownloadsUnlessTheDataFolderHoldsTheServersMovieOfThatTimeStamp)
{
    const struct {
        const char* name;
        DWORD serverTimeStamp;
        const char* inDataFolder;
        size_t downloads;
    } cases[] = {
        {"current", 3, kOldMovie, 0},
        {"other time stamp", 4, kOldMovie, 1},
        {"only the shipped copy", 3, nullptr, 1},
        {"another movie", 3, kNewMovie, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        StoreVersion(3, kOldMovie);
        if (test.inDataFolder)
            Write(kInUse, test.inDataFolder);
        else
            FS::DeleteFileW(kInUse);

        EXPECT_EQ(Update(test.serverTimeStamp, Md5(kOldMovie)), test.downloads);
        FS::DeleteFileW(kWaiting);
    }
}

TEST_F(SnapShotMovieUpkeepTest, AnAcceptedMovieWaitsWhileSnapshotsGoOnWithTheOldOneUntilTheNextStart)
{
    EXPECT_EQ(MoviePath(), kShipped);

    EXPECT_EQ(Update(9, Md5(kNewMovie)), 1u);

    EXPECT_EQ(Read(kWaiting), kNewMovie);
    EXPECT_EQ(MoviePath(), kShipped);
    DWORD timeStamp = 0;
    ComPtr<IYKBuffer> hash;
    EXPECT_EQ(upkeep->GetLocalSnapShotMovieInfo(&timeStamp, &hash), S_OK);
    EXPECT_EQ(timeStamp, 9u);
    EXPECT_EQ(SharedFileTesting::Text(Bag::Bytes(hash)), SharedFileTesting::Text(Md5(kNewMovie).Bytes()));
    // The stored version is the new one, but the movie in use is not, so it is fetched again.
    EXPECT_EQ(Update(9, Md5(kNewMovie)), 1u);

    upkeep.reset();
    RestartPlugin();
    upkeep.emplace();
    upkeep->OnInit();

    EXPECT_EQ(MoviePath(), kInUse);
    EXPECT_EQ(Read(kInUse), kNewMovie);
    EXPECT_FALSE(FS::IsFileExist(kWaiting));
    EXPECT_EQ(Update(9, Md5(kNewMovie)), 0u);
}

TEST_F(SnapShotMovieUpkeepTest, KeepsNothingThatCannotBeVerified)
{
    const struct {
        const char* name;
        Sandbox::HttpFault fault;
        bool withDigest;
    } cases[] = {
        {"digest differs", {.corrupt = true}, true},
        {"no digest", {}, false},
        {"not found", {.status = 404}, true},
        {"short body", {.cutAfter = 4}, true},
    };
    StoreVersion(3, kOldMovie);
    Write(kInUse, kOldMovie);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        server->Inject("/snapshot", test.fault);

        EXPECT_EQ(Update(4, test.withDigest ? Md5(kNewMovie) : CYKBuffer()), 1u);

        EXPECT_FALSE(FS::IsFileExist(kWaiting));
        EXPECT_EQ(Read(kInUse), kOldMovie);
        DWORD timeStamp = 0;
        ComPtr<IYKBuffer> hash;
        EXPECT_EQ(upkeep->GetLocalSnapShotMovieInfo(&timeStamp, &hash), S_OK);
        EXPECT_EQ(timeStamp, 3u);
    }
}

TEST_F(SnapShotMovieUpkeepTest, NamesTheDataFolderOnlyWhenAskedOrWhenItHoldsTheMovie)
{
    CYKBSTR path;
    EXPECT_EQ(upkeep->GetSnapShotMovieFile(path.Put(), TRUE), S_OK);
    EXPECT_EQ(path.Text(), kInUse);
    EXPECT_FALSE(upkeep->IsSnapShotMovieInDataFolder());
    DWORD timeStamp = 1;
    ComPtr<IYKBuffer> hash;
    EXPECT_EQ(upkeep->GetLocalSnapShotMovieInfo(&timeStamp, &hash), S_OK);
    EXPECT_EQ(timeStamp, 0u);
    EXPECT_EQ(upkeep->GetLocalSnapShotMovieInfo(nullptr, &hash), E_POINTER);
}

} // namespace
