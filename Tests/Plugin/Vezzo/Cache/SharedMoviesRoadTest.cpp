#include "Server/Service.h"
#include "SharedFileFixture.h"

#include "Services/IMainFilmMgr.h"
#include "Services/IMiscTSFetcher.h"
#include "Services/IVezzoSnapShotMgr.h"
#include "Services/IYKBaseImageUpdateMgr.h"

namespace {

using Sandbox::Service;
using SharedType = Service::SharedType;

constexpr wchar_t kClientMovie[] = L"GlobalDataMisc:Vezzo\\vezzo2.0_clientV2.swf";
constexpr wchar_t kSnapshotMovie[] = L"GlobalDataMisc:Vezzo\\vezzo2.0_snapshot.swf";
constexpr const wchar_t* kDefaultMovies[] = {
    L"GlobalDataMisc:Vezzo\\default_av_boy.swf", L"GlobalDataMisc:Vezzo\\default_av_girl.swf",
    L"GlobalDataMisc:Vezzo\\default_av_boy_friend.swf", L"GlobalDataMisc:Vezzo\\default_av_girl_friend.swf"};
constexpr SharedType kDefaultTypes[] = {SharedType::DefaultAvatar0, SharedType::DefaultAvatar1,
                                        SharedType::DefaultAvatar2, SharedType::DefaultAvatar3};

// The shared movies as a log-in keeps them, each manager being initialised at its first use, before the display
// loads anything: the global time-stamp fetch over datagrams to the avatar service on
// loopback, and the downloads from its HTTP side.
class SharedMoviesRoadTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        service = std::make_unique<Service>();
        StartPlugin();
    }

    void TearDown() override
    {
        service.reset();
        host().core.StopPlugin();
        HostTest::TearDown();
    }

    void StartPlugin()
    {
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        for (const auto& [id, text] : service->Settings())
            host().strings.Set(L"Vezzo:" + id, text);
        ASSERT_TRUE(host().udp.Connect(service->Udp().Address()));
        ASSERT_TRUE(host().loop.RunUntil([this] { return host().udp.IsConnected(); }));
    }

    void NextStart()
    {
        host().core.StopPlugin();
        Restart();
        StartPlugin();
    }

    // One log-in's fetch, and every download that it starts.
    void FetchAtLogIn()
    {
        const auto fetcher = Util::Core::GetService<IMiscTSFetcher>();
        ASSERT_TRUE(fetcher);
        ASSERT_EQ(fetcher->Start(), S_OK);
        host().loop.Advance(3000);
        ASSERT_TRUE(host().loop.Settle());
    }

    size_t Downloads() const
    {
        size_t count = service->Http().RequestCount(Service::SharedPath(SharedType::ClientMovie));
        for (SharedType type : kDefaultTypes)
            count += service->Http().RequestCount(Service::SharedPath(type));
        return count;
    }

    std::wstring ClientMoviePath()
    {
        CYKBSTR path;
        if (const auto movies = Util::Core::GetService<IMainFilmMgr>())
            movies->GetMainFilmPath(path.Put());
        return path.Text();
    }

    std::wstring SnapshotMoviePath()
    {
        CYKBSTR path;
        if (const auto snapshots = Util::Core::GetService<IVezzoSnapShotMgr>())
            snapshots->GetSnapShotMoviePath(path.Put());
        return path.Text();
    }

    static std::optional<std::string> Read(const std::wstring& path)
    {
        const auto bytes = Util::FS::ReadWholeFile(path);
        return bytes ? std::optional(SharedFileTesting::Text(*bytes)) : std::nullopt;
    }

    std::unique_ptr<Service> service;
};

TEST_F(SharedMoviesRoadTest, AnEmptyCacheIsFilledAtTheNextStartAndThenAsksForNothing)
{
    FetchAtLogIn();

    EXPECT_EQ(Downloads(), 5u);
    EXPECT_EQ(Read(kClientMovie + std::wstring(L".tmp")), service->Shared(SharedType::ClientMovie).content);
    EXPECT_EQ(ClientMoviePath(), L"Vezzomisc:vezzo2.0_clientV2.swf");

    NextStart();

    EXPECT_EQ(ClientMoviePath(), kClientMovie);
    EXPECT_EQ(Read(kClientMovie), service->Shared(SharedType::ClientMovie).content);
    ASSERT_TRUE(Util::Core::GetService<IYKBaseImageUpdateMgr>());
    for (int type = 0; type < 4; ++type)
        EXPECT_EQ(Read(kDefaultMovies[type]), service->Shared(kDefaultTypes[type]).content) << type;
    FetchAtLogIn();
    EXPECT_EQ(Downloads(), 5u);
}

TEST_F(SharedMoviesRoadTest, ANewClientMovieWaitsAndIsInUseAfterTheNextStart)
{
    FetchAtLogIn();
    NextStart();
    service->Publish(SharedType::ClientMovie, "client movie, second version");

    FetchAtLogIn();

    EXPECT_EQ(ClientMoviePath(), kClientMovie);
    EXPECT_NE(Read(kClientMovie), "client movie, second version");
    EXPECT_EQ(Read(kClientMovie + std::wstring(L".tmp")), "client movie, second version");

    NextStart();

    EXPECT_EQ(ClientMoviePath(), kClientMovie);
    EXPECT_EQ(Read(kClientMovie), "client movie, second version");
    const size_t before = Downloads();
    FetchAtLogIn();
    EXPECT_EQ(Downloads(), before);
}

TEST_F(SharedMoviesRoadTest, ANewSnapshotMovieAndDefaultAvatarWaitUntilTheNextStart)
{
    FetchAtLogIn();
    NextStart();
    EXPECT_EQ(SnapshotMoviePath(), kSnapshotMovie);
    service->Publish(SharedType::SnapshotMovie, "snapshot movie, second version");
    service->Publish(SharedType::DefaultAvatar3, "default avatar 3, second version");

    FetchAtLogIn();

    EXPECT_NE(Read(kSnapshotMovie), "snapshot movie, second version");
    EXPECT_EQ(Read(kSnapshotMovie + std::wstring(L".tmp")), "snapshot movie, second version");
    EXPECT_EQ(Read(kDefaultMovies[3] + std::wstring(L".tmp")), "default avatar 3, second version");

    NextStart();

    EXPECT_EQ(SnapshotMoviePath(), kSnapshotMovie);
    EXPECT_EQ(Read(kSnapshotMovie), "snapshot movie, second version");
    ASSERT_TRUE(Util::Core::GetService<IYKBaseImageUpdateMgr>());
    EXPECT_EQ(Read(kDefaultMovies[3]), "default avatar 3, second version");
}

} // namespace
