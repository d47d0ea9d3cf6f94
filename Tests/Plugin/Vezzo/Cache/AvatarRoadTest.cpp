// The whole road of an avatar refresh, with nothing scripted but the far side: the plug-in as the host starts it at
// log-in, the avatar service's datagrams and downloads on loopback, and the sandbox's player making the snapshots. A
// refresh is asked of the file manager, as the contact-image service asks it, and ends in the avatar-update event.
#include "Server/Cabinet.h"
#include "Server/Service.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include "Core/HostAccess.h"
#include "Player/PlayerSetup.h"
#include "Sdk/Files.h"
#include "Sdk/Report.h"
#include "Services/IVezzo2TSMgr.h"
#include "Services/IVezzoFileMgr.h"
#include "Services/IVezzoSnapShotMgr.h"

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

using testing::IsEmpty;

namespace {

using Sandbox::Service;

constexpr DWORD kAmy = Service::kAmy;
constexpr DWORD kBen = Service::kBen;
constexpr DWORD kDan = Service::kDan;
constexpr wchar_t kSucceededReport[] = L"637FF720-9A13-4fdc-A57D-AB66C7827872";
constexpr wchar_t kFailedReport[] = L"D2682D8B-43DF-406e-A061-5721CF7A1358";

// What an avatar-update event said.
struct Update {
    bool noNeedUpdate = false;
    int downloadResult = -1;
    DWORD avatarStamp = 0;
    DWORD functionStamp = 0;
    std::wstring avatarXml;
    std::wstring functionXml;
};

// Hears the avatar updates, by user, and the file manager's two outcome reports, in order.
class RoadListener final : public Com::Object<IVezzoUpdateExt, IReportExt> {
public:
    STDMETHODIMP OnVezzoUpdateEvent(DWORD uin, IYKData* result) override
    {
        updates[uin].push_back({Bag::Get<bool>(result, L"bNoNeedUpdate"), Bag::Get<int>(result, L"nDownloadReulst", -1),
                                Bag::Get<DWORD>(result, L"dwAVXmlTimeStamp"),
                                Bag::Get<DWORD>(result, L"dwFTXmlTimeStamp"),
                                Bag::GetString(result, L"strImageFilePath"), Bag::GetString(result, L"strXmlFunc")});
        return S_OK;
    }
    STDMETHODIMP OnReport(LPCWSTR report) override
    {
        const std::wstring text = TextOf(report);
        if (text == kSucceededReport || text == kFailedReport)
            outcomes.push_back(text == kSucceededReport ? L"succeeded" : L"failed");
        return S_OK;
    }

    std::map<DWORD, std::vector<Update>> updates;
    std::vector<std::wstring> outcomes;
};

// The item paths that an outfit of the service's content asks for, as the service names them.
std::set<std::string> ItemPaths(const std::wstring& outfit)
{
    std::ifstream file(std::filesystem::path(Sandbox::HttpServer::StagedContent()) / L"outfits" / outfit);
    const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::regex item(R"re(<item[^>]*flyr="(\d+)"[^>]*>\s*<file id="(\d+)"[^>]* t="(\d+)")re");
    std::set<std::string> paths;
    for (auto match = std::sregex_iterator(xml.begin(), xml.end(), item); match != std::sregex_iterator(); ++match)
        paths.insert(Service::ItemPath(std::stoul((*match)[2]), std::stoul((*match)[1]), std::stoul((*match)[3])));
    return paths;
}

class AvatarRoadTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(Sandbox::Player::Use(9));
        service = std::make_unique<Service>();
        StartPlugin();
    }

    // The server goes first, so that the answers it holds back let the transfers end.
    void TearDown() override
    {
        service.reset();
        StopPlugin();
        HostTest::TearDown();
        EXPECT_TRUE(Sandbox::Player::Use(0));
    }

    // The messenger's start with the user logged in: his own avatar and three contacts' are dressed up.
    void StartPlugin()
    {
        for (const DWORD uin : {kAmy, Service::kBen, Service::kCleo, Service::kDan})
            AddAvatarUser(uin);
        for (const DWORD uin : extraUsers)
            AddAvatarUser(uin);
        listener = Com::Make<RoadListener>();
        for (const GUID& point : {__uuidof(IVezzoUpdateExt), __uuidof(IReportExt)})
            host().core.Advise(point, Com::Query<IUnknown>(listener.Get()).Get());
        ASSERT_TRUE(host().udp.Connect(service->Udp().Address()));
        ASSERT_TRUE(host().loop.RunUntil([this] { return host().udp.IsConnected(); }));
        ASSERT_EQ(StartInstalledPlugin(host(), true), S_OK);
        for (const auto& [id, text] : service->Settings())
            host().strings.Set(L"Vezzo:" + id, text);
    }

    // The renderers' engines go to the delayed release, which must let them go while their host still runs.
    void StopPlugin()
    {
        host().core.StopPlugin();
        DrainDelayedRelease();
        if (listener) {
            for (const GUID& point : {__uuidof(IVezzoUpdateExt), __uuidof(IReportExt)})
                host().core.Unadvise(point, Com::Query<IUnknown>(listener.Get()).Get());
        }
        listener.Reset();
    }

    // A new run of the messenger on the same data folder.
    void NextStart()
    {
        StopPlugin();
        Restart();
        StartPlugin();
    }

    void AddAvatarUser(DWORD uin)
    {
        Host::Contact& contact = uin == kSelfUin ? host().contacts.Self() : host().contacts.Add(uin);
        contact.vasFlags.insert(VasFlag::Avatar);
        contact.flags |= ContactFlag::Registered;
    }

    // The fetches that the log-in starts: the shared files' time stamps, then the contacts'.
    void LogIn()
    {
        host().loop.Advance(3000);
        ASSERT_TRUE(host().loop.Settle());
        host().loop.Advance(1000);
        ASSERT_TRUE(host().loop.Settle());
    }

    // Asks the file manager to refresh each user, and waits until each has his update.
    void Refresh(std::initializer_list<DWORD> uins, BOOL force = FALSE) { Refresh(std::vector<DWORD>(uins), force); }
    void Refresh(const std::vector<DWORD>& uins, BOOL force = FALSE)
    {
        std::map<DWORD, size_t> before;
        for (const DWORD uin : uins)
            before[uin] = listener->updates[uin].size();
        AskRefresh(uins, force);
        EXPECT_TRUE(host().loop.AdvanceUntil(
            [&] {
                return std::ranges::all_of(uins,
                                           [&](DWORD uin) { return listener->updates[uin].size() > before[uin]; });
            },
            120000));
    }

    void AskRefresh(const std::vector<DWORD>& uins, BOOL force = FALSE)
    {
        const auto files = Util::Core::GetService<IVezzoFileMgr>();
        ASSERT_TRUE(files);
        for (const DWORD uin : uins)
            EXPECT_EQ(files->UpdateVezzo(uin, force), S_OK);
    }

    // A push comes unasked, so nothing waits for it but this.
    void WaitForPush(DWORD uin, DWORD avatarStamp)
    {
        const auto stamps = Util::Core::GetService<IVezzo2TSMgr>();
        ASSERT_TRUE(stamps);
        EXPECT_TRUE(host().loop.RunUntil([&] {
            VezzoTimeStamp record{};
            BOOL found = FALSE;
            stamps->QueryTimeStamp(uin, &record, &found);
            return found && record.dwAVTS == avatarStamp;
        }));
    }

    Update LastUpdate(DWORD uin)
    {
        const auto& updates = listener->updates[uin];
        return updates.empty() ? Update{} : updates.back();
    }

    // The user's update after his files came: both XML time stamps as the service has them.
    void ExpectUpdated(DWORD uin)
    {
        SCOPED_TRACE(uin);
        const auto user = service->FindUser(uin);
        ASSERT_TRUE(user);
        const Update update = LastUpdate(uin);
        EXPECT_FALSE(update.noNeedUpdate);
        EXPECT_EQ(update.downloadResult, 0);
        EXPECT_EQ(update.avatarStamp, user->avatar.stamp);
        EXPECT_EQ(update.functionStamp, user->function.stamp);
        EXPECT_TRUE(FS::IsFileExist(update.avatarXml)) << update.avatarXml;
        EXPECT_EQ(update.functionXml.empty(), user->function.stamp == 0);
        EXPECT_EQ(SnapshotStamp(uin), user->avatar.stamp);
        const auto jpg = Util::FS::ReadWholeFile(SnapshotPath(uin));
        ASSERT_TRUE(jpg && jpg->size() > 2);
        EXPECT_EQ((*jpg)[0], 0xFF);
        EXPECT_EQ((*jpg)[1], 0xD8);
    }

    std::wstring SnapshotPath(DWORD uin)
    {
        CYKBSTR path;
        DWORD stamp = 0;
        if (const auto snapshots = Util::Core::GetService<IVezzoSnapShotMgr>())
            snapshots->GetUserSnapShot(uin, path.Put(), &stamp);
        return path.Text();
    }

    DWORD SnapshotStamp(DWORD uin)
    {
        CYKBSTR path;
        DWORD stamp = 0;
        if (const auto snapshots = Util::Core::GetService<IVezzoSnapShotMgr>())
            snapshots->GetUserSnapShot(uin, path.Put(), &stamp);
        return stamp;
    }

    size_t RequestCount(const std::set<std::string>& paths) const
    {
        size_t count = 0;
        for (const std::string& path : paths)
            count += service->Http().RequestCount(path);
        return count;
    }

    std::unique_ptr<Service> service;
    ComPtr<RoadListener> listener;
    // Further users with dressed-up avatars, on the contact list.
    std::vector<DWORD> extraUsers;
};

TEST_F(AvatarRoadTest, FromAnEmptyCacheALogInBringsTheAvatarsAndTheirSnapshotsAndARestartAsksForNothing)
{
    // The log-in fetches every avatar user's time stamps, and then refreshes the own avatar.
    LogIn();
    ASSERT_FALSE(service->StampRequests().empty());
    EXPECT_THAT(service->StampRequests().front(), testing::IsSupersetOf({kAmy, kBen, kDan}));
    ASSERT_TRUE(host().loop.AdvanceUntil([&] { return !listener->updates[kAmy].empty(); }, 120000));
    ExpectUpdated(kAmy);

    // Ben's and Dan's items are held back at the server: never more than eight are under way.
    std::set<std::string> items = ItemPaths(L"ben.xml");
    items.merge(ItemPaths(L"dan.xml"));
    ASSERT_EQ(items.size(), 16u) << "one item is in both outfits";
    ASSERT_EQ(ItemPaths(L"ben.xml").size(), 8u);
    for (const std::string& path : items)
        service->Http().Inject(path, {.delay = Sandbox::HttpFault::kForever});
    // Amy's outfit shares an item with Dan's, which she brought already.
    const size_t before = RequestCount(items);
    AskRefresh({kBen, kDan});
    ASSERT_TRUE(host().loop.RunUntil([&] { return RequestCount(items) >= before + 8; }));
    const auto waited = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    host().loop.RunUntil([&] { return RequestCount(items) > before + 8 || std::chrono::steady_clock::now() > waited; });
    EXPECT_EQ(RequestCount(items), before + 8);
    service->Http().ClearFaults();
    service->Http().Release();
    ASSERT_TRUE(host().loop.AdvanceUntil(
        [&] { return !listener->updates[kBen].empty() && !listener->updates[kDan].empty(); }, 120000));

    ExpectUpdated(kBen);
    ExpectUpdated(kDan);
    EXPECT_EQ(listener->outcomes, std::vector<std::wstring>(3, L"succeeded"));
    // Each item once, a shared one too.
    for (const std::string& path : items)
        EXPECT_EQ(service->Http().RequestCount(path), 1u) << path;
    for (const DWORD uin : {kAmy, kBen, kDan})
        EXPECT_EQ(service->Http().RequestCount(Service::XmlPath(uin, Service::XmlKind::Avatar)), 1u);
    EXPECT_EQ(service->Http().RequestCount(Service::XmlPath(kAmy, Service::XmlKind::Function)), 1u);

    // The next run finds everything current: not one request, and the answer that nothing changed.
    const size_t requests = service->Http().Requests().size();
    NextStart();
    // The snapshot movie that the first log-in brought waited for this start, and is now the one in use.
    CYKBSTR movie;
    ASSERT_EQ(Util::Core::GetService<IVezzoSnapShotMgr>()->GetSnapShotMoviePath(movie.Put()), S_OK);
    EXPECT_EQ(movie.Text(), GetGlobalDataMiscDir() + L"vezzo2.0_snapshot.swf");
    const auto inUse = Util::FS::ReadWholeFile(movie.Text());
    ASSERT_TRUE(inUse);
    EXPECT_EQ(std::string(inUse->begin(), inUse->end()), service->Shared(Service::SharedType::SnapshotMovie).content);
    LogIn();
    Refresh({kAmy, kBen, kDan});
    for (const DWORD uin : {kAmy, kBen, kDan}) {
        SCOPED_TRACE(uin);
        const Update update = LastUpdate(uin);
        EXPECT_TRUE(update.noNeedUpdate);
        EXPECT_EQ(update.downloadResult, 2);
        EXPECT_EQ(update.avatarStamp, service->FindUser(uin)->avatar.stamp);
    }
    EXPECT_EQ(service->Http().Requests().size(), requests);
    EXPECT_THAT(listener->outcomes, IsEmpty());
}

TEST_F(AvatarRoadTest, TwentyUsersRefreshedAtOnceWithShuffledAnswersAllEndCompleteWithTheirOwnTimeStamps)
{
    const std::wstring outfits[] = {L"amy.xml", L"ben.xml", L"cleo.xml", L"dan.xml", L"ben_sport.xml"};
    std::vector<DWORD> users;
    for (DWORD i = 0; i < 20; ++i) {
        const DWORD uin = 30000 + i;
        service->SetUser(uin, outfits[i % std::size(outfits)], i % 3 == 0 ? L"functions.xml" : L"");
        users.push_back(uin);
        // The answers leave in another order than the requests came.
        service->Http().Inject(Service::XmlPath(uin, Service::XmlKind::Avatar),
                               {.delay = std::chrono::milliseconds((i * 7) % 20 * 15)});
    }
    extraUsers = users;
    NextStart();
    LogIn();

    Refresh(users);
    for (const DWORD uin : users)
        ExpectUpdated(uin);
    const auto files = Util::Core::GetService<IVezzoFileMgr>();
    for (const DWORD uin : users) {
        DWORD avatar = 0;
        DWORD function = 0;
        EXPECT_EQ(files->GetXmlInfo(uin, &avatar, &function), S_OK);
        EXPECT_EQ(avatar, service->FindUser(uin)->avatar.stamp) << uin;
        EXPECT_EQ(function, service->FindUser(uin)->function.stamp) << uin;
    }
}

TEST_F(AvatarRoadTest, ServerFaultsGetTheirAnswersLeaveTheCacheAsItWasAndTheNextRefreshSucceeds)
{
    LogIn();
    Refresh({kBen});
    ExpectUpdated(kBen);
    const std::string xmlPath = Service::XmlPath(kBen, Service::XmlKind::Avatar);
    const std::string brokenCabinet = std::string("MSCF") + std::string(60, '\x01');

    const struct {
        const char* name;
        std::function<void()> spoil;
        // Whether the refresh ends in an update that says it failed, or in none.
        bool answered;
        BOOL force = FALSE;
    } cases[] = {
        {"time-out",
         [&] {
             host().http.SetTimeout(300);
             service->Http().Inject(xmlPath, {.delay = std::chrono::milliseconds(3000)});
         },
         true},
        {"404", [&] { service->Http().Inject(xmlPath, {.status = 404}); }, true},
        {"500", [&] { service->Http().Inject(xmlPath, {.status = 500}); }, true},
        {"short body", [&] { service->Http().Inject(xmlPath, {.cutAfter = 10}); }, true},
        {"no digest",
         [&] {
             service->Http().Inject(xmlPath, {.headers = {{"Content-MD5", ""}}});
         },
         false},
        {"wrong digest",
         [&] {
             service->Http().Inject(xmlPath,
                                    {.headers = {{"Content-MD5", Sandbox::Base64(Sandbox::Md5("another cabinet"))}}});
         },
         false},
        {"broken cabinet", [&] { service->SetCabinet(kBen, Service::XmlKind::Avatar, brokenCabinet); }, false},
        {"short packet",
         [&] {
             service->Udp().Inject(Service::kStampCommand,
                                   {.cutAfter = 4, .when = Service::Asking(Service::kUserStamps)});
         },
         true, TRUE},
    };
    bool sport = false;
    for (const auto& [name, spoil, answered, force] : cases) {
        SCOPED_TRACE(name);
        sport = !sport;
        const Update before = LastUpdate(kBen);
        const auto installed = Util::FS::ReadWholeFile(before.avatarXml);
        ASSERT_TRUE(installed);
        const DWORD snapshotStamp = SnapshotStamp(kBen);
        // A new outfit, whose time stamp the service pushes to the plug-in.
        const DWORD stamp = service->ChangeOutfit(kBen, sport ? L"ben_sport.xml" : L"ben.xml");
        WaitForPush(kBen, stamp);
        const std::set<std::string> newItems = ItemPaths(sport ? L"ben_sport.xml" : L"ben.xml");
        const size_t itemRequests = RequestCount(newItems);
        spoil();
        listener->updates[kBen].clear();
        listener->outcomes.clear();

        const size_t stampRequests = service->StampRequests().size();
        AskRefresh({kBen}, force);
        if (force) {
            // A reply too short to read is no reply: the request ends at its time-out.
            ASSERT_TRUE(host().loop.RunUntil([&] { return service->StampRequests().size() > stampRequests; }));
            host().loop.Advance(kUdpTimeoutMs);
        }
        if (answered) {
            EXPECT_TRUE(host().loop.AdvanceUntil([&] { return !listener->updates[kBen].empty(); }, 60000));
        } else {
            ASSERT_TRUE(host().loop.Settle());
            host().loop.Advance(1000);
            ASSERT_TRUE(host().loop.Settle());
        }

        if (answered) {
            ASSERT_EQ(listener->updates[kBen].size(), 1u);
            EXPECT_TRUE(LastUpdate(kBen).noNeedUpdate);
            EXPECT_EQ(LastUpdate(kBen).downloadResult, 1);
            EXPECT_EQ(LastUpdate(kBen).avatarXml, before.avatarXml);
            EXPECT_EQ(listener->outcomes, std::vector<std::wstring>{L"failed"});
        } else {
            EXPECT_THAT(listener->updates[kBen], IsEmpty());
            EXPECT_THAT(listener->outcomes, IsEmpty());
        }
        EXPECT_EQ(Util::FS::ReadWholeFile(before.avatarXml), installed);
        EXPECT_EQ(SnapshotStamp(kBen), snapshotStamp);
        EXPECT_EQ(RequestCount(newItems), itemRequests) << "an item of a rejected XML came";

        host().http.SetTimeout(CYKHttpDownload::kTimeoutMs);
        service->Http().ClearFaults();
        service->Udp().ClearFaults();
        WaitForPush(kBen, service->ChangeOutfit(kBen, sport ? L"ben_sport.xml" : L"ben.xml"));
        Refresh({kBen});
        ExpectUpdated(kBen);
        EXPECT_NE(LastUpdate(kBen).avatarStamp, stamp);
    }
}

// An item from a server that is not one of the item servers fails: nobody is answered, and the item is not kept.
TEST_F(AvatarRoadTest, AnItemFromAnotherServerIsRefusedAndFetchedAgainNextTime)
{
    LogIn();
    const std::set<std::string> items = ItemPaths(L"ben.xml");
    const std::string refused = *items.begin();
    service->Http().Inject(refused, {.headers = {{"Server", "SomeoneElse"}}});
    AskRefresh({kBen});
    ASSERT_TRUE(host().loop.Settle());
    host().loop.Advance(1000);
    ASSERT_TRUE(host().loop.Settle());
    EXPECT_THAT(listener->updates[kBen], IsEmpty());
    EXPECT_EQ(SnapshotStamp(kBen), 0u);

    service->Http().ClearFaults();
    Refresh({kBen});
    ExpectUpdated(kBen);
    EXPECT_EQ(service->Http().RequestCount(refused), 2u);
}

// The server's pushes: a contact's new outfit refreshes his open chat's avatar, and 0x33 the user's own.
TEST_F(AvatarRoadTest, ThePushesRefreshAnOpenChatsAvatarAndTheOwnOne)
{
    LogIn();
    Refresh({kBen});
    ASSERT_TRUE(host().loop.AdvanceUntil([&] { return !listener->updates[kAmy].empty(); }, 120000));
    host().chats.Open(kBen);
    // Nothing holds the virtual clock for a push on its way, so each is awaited before time passes.
    WaitForPush(kBen, service->ChangeOutfit(kBen, L"ben_sport.xml"));
    EXPECT_TRUE(host().loop.AdvanceUntil([&] { return listener->updates[kBen].size() == 2; }, 120000));
    ExpectUpdated(kBen);

    // The log-in brought the own avatar already; the push forces its time stamps to be asked again.
    const size_t ownUpdates = listener->updates[kAmy].size();
    ASSERT_EQ(ownUpdates, 1u);
    const size_t stampRequests = service->StampRequests().size();
    ASSERT_TRUE(service->PushRefreshOwn(kAmy));
    ASSERT_TRUE(host().loop.RunUntil([&] { return service->StampRequests().size() > stampRequests; }));
    EXPECT_TRUE(host().loop.AdvanceUntil([&] { return listener->updates[kAmy].size() > ownUpdates; }, 120000));
    EXPECT_EQ(service->StampRequests().back(), std::vector<DWORD>{kAmy});
    EXPECT_TRUE(LastUpdate(kAmy).noNeedUpdate);
    EXPECT_EQ(LastUpdate(kAmy).downloadResult, 2);
    EXPECT_EQ(LastUpdate(kAmy).avatarStamp, service->FindUser(kAmy)->avatar.stamp);
    host().chats.Close(kBen);
}

} // namespace
