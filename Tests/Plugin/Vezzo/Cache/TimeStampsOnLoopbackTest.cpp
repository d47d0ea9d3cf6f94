// The time-stamp managers inside the started plug-in, through the host's datagrams to the sandbox's avatar service on
// loopback. The managers that they hand their results to are the test's.

#include "Core/HostAccess.h"
#include "Server/Service.h"
#include "Services/IMiscTSFetcher.h"
#include "Services/IVezzo2TSMgr.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"
#include "TimeStampFakes.h"

#include <gmock/gmock.h>

using testing::Contains;
using testing::ElementsAre;
using testing::Pair;

namespace {

using namespace TimeStampFakes;
using Sandbox::Service;

constexpr wchar_t kSucceeded[] = L"6D0A7947-1738-4b3c-B064-88927E558898";
constexpr wchar_t kFailed[] = L"B634DC81-067D-48a1-A969-913B970EB197";
// Avatar users whom the service does not know.
constexpr DWORD kStranger = 20001;
constexpr DWORD kStrangers = 60;

bool IsUserStamps(const Sandbox::UdpRequest& request)
{
    return request.body.size() > 1 && request.body[0] == Service::kUserStamps;
}

class TimeStampsOnLoopbackTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        service = std::make_unique<Service>();
        ASSERT_EQ(kSelfUin, Service::kAmy);
        ASSERT_TRUE(host().udp.Connect(service->Udp().Address()));
        ASSERT_TRUE(host().loop.RunUntil([this] { return host().udp.IsConnected(); }));
        files = Com::Make<Files>();
        images = Com::Make<Images>();
        owners = Com::Make<Owners>();
        reports = Com::Make<Reports>();
        host().core.SetService(__uuidof(IVezzoFileMgr), files.Get());
        host().core.SetService(__uuidof(IContactImageMgr), images.Get());
        for (const IID& iid : {__uuidof(IMainFilmMgr), __uuidof(IVezzoSnapShotMgr), __uuidof(IYKVezzoActionMgr),
                               __uuidof(IYKBaseImageUpdateMgr)})
            host().core.SetService(iid, static_cast<IMainFilmMgr*>(owners.Get()));
        host().core.Advise(__uuidof(IReportExt), reports.Get());
        for (const DWORD uin : {Service::kAmy, Service::kBen, Service::kCleo, Service::kDan})
            host().contacts.Add(uin).vasFlags.insert(VasFlag::Avatar);
        for (DWORD uin = kStranger; uin < kStranger + kStrangers; ++uin)
            host().contacts.Add(uin).vasFlags.insert(VasFlag::Avatar);
        ASSERT_EQ(StartInstalledPlugin(host(), true), S_OK);
        manager = Util::Core::GetService<IVezzo2TSMgr>();
        ASSERT_TRUE(manager);
        // The shared files' answer comes first, the log-in fetch a second later.
        ASSERT_TRUE(host().loop.AdvanceUntil([this] { return Cached(Service::kDan).has_value(); }, 5000));
    }

    void TearDown() override
    {
        manager.Reset();
        host().core.StopPlugin();
        files.Reset();
        images.Reset();
        owners.Reset();
        reports.Reset();
        service.reset();
        HostTest::TearDown();
    }

    std::optional<std::pair<DWORD, DWORD>> Cached(DWORD uin) const
    {
        VezzoTimeStamp timeStamp{};
        BOOL found = FALSE;
        manager->QueryTimeStamp(uin, &timeStamp, &found);
        return found ? std::optional(std::pair(timeStamp.dwAVTS, timeStamp.dwFTTS)) : std::nullopt;
    }

    std::pair<DWORD, DWORD> ServerStamps(DWORD uin) const
    {
        const Service::User user = service->FindUser(uin).value();
        return {user.avatar.stamp, user.function.stamp};
    }

    std::unique_ptr<Service> service;
    ComPtr<Files> files;
    ComPtr<Images> images;
    ComPtr<Owners> owners;
    ComPtr<Reports> reports;
    ComPtr<IVezzo2TSMgr> manager;
};

TEST_F(TimeStampsOnLoopbackTest, AtLogInTheSharedFilesAndTheUsersStampsAreFetched)
{
    const std::wstring digest = Util::Encode::Encode16(
        std::span(reinterpret_cast<const BYTE*>(service->Shared(Service::SharedType::ClientMovie).digest.data()), 16));
    EXPECT_THAT(owners->handedOver,
                Contains(Format(L"MainFilm %lu:%s", service->Shared(Service::SharedType::ClientMovie).stamp, digest)));
    ASSERT_EQ(owners->handedOver.size(), 4u);
    EXPECT_TRUE(owners->handedOver.back().starts_with(L"BaseImage"));

    const auto asked = service->StampRequests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].size(), 50u);
    EXPECT_EQ(asked[1].size(), 4 + kStrangers - 50);
    EXPECT_THAT(std::vector(asked[0].begin(), asked[0].begin() + 4),
                ElementsAre(Service::kAmy, Service::kBen, Service::kCleo, Service::kDan));
    for (const DWORD uin : {Service::kAmy, Service::kBen, Service::kCleo, Service::kDan})
        EXPECT_EQ(Cached(uin), ServerStamps(uin));
    EXPECT_EQ(Cached(kStranger), std::nullopt);
    EXPECT_THAT(reports->heard, Contains(kSucceeded));
    EXPECT_THAT(images->updates, ElementsAre(Pair(Service::kAmy, FALSE)));
}

TEST_F(TimeStampsOnLoopbackTest, APushOfANewOutfitRefreshesAnOpenChat)
{
    host().chats.Open(Service::kBen);
    const DWORD functionStamp = ServerStamps(Service::kCleo).second;

    const DWORD benStamp = service->ChangeOutfit(Service::kBen, L"ben_sport.xml");
    ASSERT_TRUE(host().loop.RunUntil([this] { return !files->updates.empty(); }));
    // The push for a contact without a chat changes the cache alone.
    const DWORD cleoStamp = service->ChangeOutfit(Service::kCleo, L"amy_party.xml");
    ASSERT_TRUE(host().loop.RunUntil([&] { return Cached(Service::kCleo)->first == cleoStamp; }));

    EXPECT_THAT(files->updates, ElementsAre(Pair(Service::kBen, FALSE)));
    EXPECT_EQ(Cached(Service::kBen), std::pair(benStamp, ServerStamps(Service::kBen).second));
    EXPECT_EQ(Cached(Service::kCleo)->second, functionStamp);
}

TEST_F(TimeStampsOnLoopbackTest, ASpoiltAnswerFailsTheFetchAndTheNextOneSucceeds)
{
    const struct {
        const char* name;
        Sandbox::UdpFault fault;
    } cases[] = {
        {"lost", {.drop = true}},
        {"too short", {.cutAfter = 4}},
        {"held back past the time-out", {.delay = Sandbox::UdpFault::kForever}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Sandbox::UdpFault once = test.fault;
        once.count = 1;
        once.when = IsUserStamps;
        service->Udp().Inject(Service::kStampCommand, once);
        service->SetUser(Service::kDan, L"dan.xml");
        const auto spoilt = Com::Make<Answers>();
        const size_t before = service->StampRequests().size();
        ASSERT_EQ(manager->FetchSingle(Service::kDan, spoilt.Get()), S_OK);
        ASSERT_TRUE(host().loop.RunUntil([&] { return service->StampRequests().size() > before; }));
        host().loop.Advance(kUdpTimeoutMs);
        service->Udp().Release();

        EXPECT_THAT(spoilt->heard, ElementsAre(Pair(CallbackResult::Failed, Service::kDan)));
        EXPECT_EQ(reports->heard.back(), kFailed);
        EXPECT_NE(Cached(Service::kDan), ServerStamps(Service::kDan));

        const auto next = Com::Make<Answers>();
        ASSERT_EQ(manager->FetchSingle(Service::kDan, next.Get()), S_OK);
        ASSERT_TRUE(host().loop.RunUntil([&] { return !next->heard.empty(); }));
        EXPECT_THAT(next->heard, ElementsAre(Pair(CallbackResult::Succeeded, Service::kDan)));
        EXPECT_EQ(Cached(Service::kDan), ServerStamps(Service::kDan));
    }
}

TEST_F(TimeStampsOnLoopbackTest, ASharedFilesAnswerThatIsLostHandsNothingOverUntilTheNextFetch)
{
    std::vector<std::wstring> logged;
    host().journal.onLog = [&](const Host::LogLine& line) { logged.push_back(line.text); };
    const auto fetcher = Util::Core::GetService<IMiscTSFetcher>();
    ASSERT_TRUE(fetcher);
    owners->handedOver.clear();
    for (const Sandbox::UdpFault& fault : {Sandbox::UdpFault{.drop = true}, Sandbox::UdpFault{.cutAfter = 10}}) {
        Sandbox::UdpFault once = fault;
        once.count = 1;
        once.when = [](const Sandbox::UdpRequest& request) { return !IsUserStamps(request); };
        service->Udp().Inject(Service::kStampCommand, once);
        const size_t before = service->Udp().Requests().size();
        EXPECT_EQ(fetcher->Start(), S_OK);
        host().loop.Advance(3000);
        ASSERT_TRUE(host().loop.RunUntil([&] { return service->Udp().Requests().size() > before; }));
        host().loop.Advance(kUdpTimeoutMs);
        EXPECT_THAT(owners->handedOver, testing::IsEmpty());
        EXPECT_THAT(logged, Contains(L"miscTS:Time out"));
        logged.clear();
    }

    EXPECT_EQ(fetcher->Start(), S_OK);
    ASSERT_TRUE(host().loop.AdvanceUntil([&] { return owners->handedOver.size() == 4; }, 3000));
}

} // namespace
