// The message channel inside the started plug-in, against the sandbox's avatar service on loopback: the time-stamp
// queries over the manager's own datagram component, the POST of the users with news, the records it stores and the
// announcements it makes. Only the far side is scripted.

#include "News/VezzoMsgChannelMgr.h"
#include "Core/HostAccess.h"
#include "News/MsgChannelInfo.h"
#include "Server/Service.h"
#include "Services/IVezzoMsgChannelMgr.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using Sandbox::NewsChannel;
using Sandbox::Service;

constexpr DWORD kBen = Service::kBen;
constexpr DWORD kCleo = Service::kCleo;
constexpr DWORD kDan = Service::kDan;
constexpr DWORD kRefreshLimitMs = 3 * 60000;

class Announcements final : public Com::Object<IYKVezzoMsgChannelEvt> {
public:
    STDMETHODIMP OnFriendMsgChannelUpdate(DWORD uin, DWORD reserved) override
    {
        heard.push_back(uin);
        reservedValues.push_back(reserved);
        return S_OK;
    }

    std::vector<DWORD> heard;
    std::vector<DWORD> reservedValues;
};

// A record as the store holds it; what is absent reads as a key that is not there.
struct Record {
    std::optional<DWORD> serverTS, localTS, type;
    std::optional<bool> hasNew, clicked, showedInChat, showedInList;
    CYKStringW title, titleUrl, text, textUrl;
};

class VezzoMsgChannelMgrTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        service = std::make_unique<Service>();
        AddUsers();
    }

    // The user and his three contacts with avatars, as the service knows them.
    void AddUsers()
    {
        for (const DWORD uin : {kBen, kCleo, kDan})
            host().contacts.Add(uin).vasFlags.insert(VasFlag::Avatar);
        host().contacts.Self().vasFlags.insert(VasFlag::Avatar);
    }

    void TearDown() override
    {
        Stop();
        service.reset();
        HostTest::TearDown();
    }

    // As the entry starts the manager at log-in.
    void Start()
    {
        ASSERT_TRUE(service->Serve(host()));
        announcements = Com::Make<Announcements>();
        host().core.Advise(__uuidof(IYKVezzoMsgChannelEvt), announcements.Get());
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        manager = Util::Core::GetService<IVezzoMsgChannelMgr>();
        ASSERT_TRUE(manager);
        ASSERT_EQ(manager->UpdateMsgChannelInfo(), S_OK);
    }

    void Stop()
    {
        manager.Reset();
        host().core.StopPlugin();
        announcements.Reset();
    }

    // Lets the minute pass and the refresh run until the posted news has been announced.
    bool RunUntilAnnounced(size_t count)
    {
        return host().loop.AdvanceUntil([&] { return announcements->heard.size() >= count; }, kRefreshLimitMs);
    }

    // Lets the refresh run to its end, whatever it finds.
    void RunRefresh()
    {
        host().loop.AdvanceUntil([] { return false; }, kRefreshLimitMs);
    }

    Record Read(DWORD uin)
    {
        ComPtr<IYKData> bag;
        EXPECT_EQ(manager->GetMsgChannelInfo(uin, &bag), S_OK);
        return {.serverTS = Bag::Find<DWORD>(bag, L"dwServerTS"),
                .localTS = Bag::Find<DWORD>(bag, L"dwLocalTS"),
                .type = Bag::Find<DWORD>(bag, L"type"),
                .hasNew = Bag::Find<bool>(bag, L"bHasNewInfo"),
                .clicked = Bag::Find<bool>(bag, L"bClickFlag"),
                .showedInChat = Bag::Find<bool>(bag, L"bShowedInChatFrame"),
                .showedInList = Bag::Find<bool>(bag, L"bShowedInContactList"),
                .title = Bag::GetString(bag, L"title"),
                .titleUrl = Bag::GetString(bag, L"titleurl"),
                .text = Bag::GetString(bag, L"text"),
                .textUrl = Bag::GetString(bag, L"texturl")};
    }

    // The document that the POST answers from now on.
    void AnswerPost(std::string document) { service->Http().Put(NewsChannel::kPath, {.body = std::move(document)}); }

    std::unique_ptr<Service> service;
    ComPtr<Announcements> announcements;
    ComPtr<IVezzoMsgChannelMgr> manager;
};

} // namespace

TEST_F(VezzoMsgChannelMgrTest, NewsIsFetchedOnceAMinuteAfterLogInStoredAndAnnounced)
{
    Start();
    host().loop.Advance(CYKVezzoMsgChannelMgr::kStartDelayMs - 1);
    EXPECT_THAT(service->News().Queries(), IsEmpty());
    ASSERT_TRUE(RunUntilAnnounced(3));

    EXPECT_THAT(service->News().Queries(), ElementsAre(ElementsAre(kSelfUin, kBen, kCleo, kDan)));
    EXPECT_THAT(service->News().Posts(), ElementsAre(ElementsAre(kBen, kCleo, kDan)));
    EXPECT_THAT(announcements->heard, ElementsAre(kBen, kCleo, kDan));
    EXPECT_THAT(announcements->reservedValues, ElementsAre(0u, 0u, 0u));

    const NewsChannel::News ben = service->News().Find(kBen).value();
    const Record record = Read(kBen);
    EXPECT_EQ(record.serverTS, ben.stamp);
    EXPECT_EQ(record.localTS, ben.stamp);
    EXPECT_EQ(record.type, ben.type);
    EXPECT_EQ(record.hasNew, true);
    EXPECT_EQ(record.clicked, false);
    EXPECT_EQ(record.showedInChat, false);
    EXPECT_EQ(record.showedInList, false);
    EXPECT_EQ(record.title, ben.title);
    EXPECT_EQ(record.titleUrl, ben.titleUrl);
    EXPECT_EQ(record.text, ben.text);
    EXPECT_EQ(record.textUrl, ben.textUrl);
    // The server escapes the texts twice; the markup characters arrive as they were written.
    EXPECT_EQ(Read(kCleo).title, L"Cleo & friends");
    EXPECT_EQ(Read(kCleo).text, L"Three new hats <for the winter>");
    // The user himself has no news: his stamp is not asked again, and nothing is stored of him.
    EXPECT_EQ(Read(kSelfUin).hasNew, std::nullopt);
    EXPECT_FALSE(FS::IsFileExist(GetGlobalDataMiscDir() + kMsgChannelFileName));

    // One refresh in the manager's life.
    ASSERT_EQ(manager->UpdateMsgChannelInfo(), S_OK);
    RunRefresh();
    EXPECT_EQ(service->News().Queries().size(), 1u);
    EXPECT_EQ(service->News().Posts().size(), 1u);
}

TEST_F(VezzoMsgChannelMgrTest, TheRequestsCarryTheUserAndTheClientAsTheServiceExpects)
{
    Start();
    ASSERT_TRUE(RunUntilAnnounced(3));
    const std::vector<Sandbox::HttpRequest> requests = service->Http().Requests();
    const auto post = std::ranges::find(requests, std::string(NewsChannel::kPath), &Sandbox::HttpRequest::path);
    ASSERT_NE(post, requests.end());
    EXPECT_EQ(post->method, "POST");
    EXPECT_EQ(post->body, "uinlist=10002-10003-10004");
    EXPECT_EQ(post->Header("ToviClientVer"), std::to_string(Version::GetClientVersion()));
    EXPECT_EQ(post->Header("ToviLCID"), std::to_string(YKI18N::GetLCID()));
    EXPECT_THAT(post->Header("Cookie").value_or(""), testing::HasSubstr("uin = 10001"));
}

TEST_F(VezzoMsgChannelMgrTest, TwoHundredAndFiftyUsersAreAskedInThreeQueriesAndOnePost)
{
    constexpr DWORD kFirst = 30001;
    std::vector<DWORD> users = {kSelfUin, kBen, kCleo, kDan};
    for (DWORD uin = kFirst; users.size() < 250; ++uin) {
        host().contacts.Add(uin).vasFlags.insert(VasFlag::Avatar);
        service->News().Publish(uin, {.title = L"News", .text = Format(L"of %lu", uin)});
        users.push_back(uin);
    }
    // Neither a contact without an avatar nor the user himself on his own contact list is asked for.
    host().contacts.Add(40001);
    host().contacts.Add(kSelfUin);
    service->News().Publish(kSelfUin, {.title = L"Me", .text = L"My news"});

    Start();
    ASSERT_TRUE(RunUntilAnnounced(250));
    const auto queries = service->News().Queries();
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(queries[0].size(), 100u);
    EXPECT_EQ(queries[1].size(), 100u);
    EXPECT_EQ(queries[2].size(), 50u);
    std::vector<DWORD> asked;
    for (const auto& query : queries)
        asked.insert(asked.end(), query.begin(), query.end());
    EXPECT_EQ(asked, users);
    ASSERT_EQ(service->News().Posts().size(), 1u);
    EXPECT_EQ(service->News().Posts()[0].size(), 250u);
    EXPECT_EQ(announcements->heard.size(), 250u);
    EXPECT_EQ(Read(kFirst + 100).text, L"of 30101");
}

// A lost reply counts as an answer, so that one lost datagram does not lose everyone's news.
TEST_F(VezzoMsgChannelMgrTest, AQueryThatGetsNoReplyDoesNotHoldBackTheOthersNews)
{
    for (DWORD uin = 30001; uin < 30150; ++uin) {
        host().contacts.Add(uin).vasFlags.insert(VasFlag::Avatar);
        service->News().Publish(uin, {.title = L"News", .text = L"text"});
    }
    service->Udp().Inject(NewsChannel::kQueryCommand, {.drop = true, .count = 1});
    Start();
    RunRefresh();
    ASSERT_EQ(service->News().Queries().size(), 2u);
    ASSERT_EQ(service->News().Posts().size(), 1u);
    EXPECT_EQ(service->News().Posts()[0], service->News().Queries()[1]);
    EXPECT_EQ(announcements->heard.size(), 53u);
}

TEST_F(VezzoMsgChannelMgrTest, NewsThatTheUserHasSeenIsNotFetchedAgainNorFlaggedAfterARestart)
{
    Start();
    ASSERT_TRUE(RunUntilAnnounced(3));
    {
        CMsgChannelInfo ben(kBen);
        ben.MarkClicked();
    }
    Stop();
    Restart();
    AddUsers();
    Start();
    RunRefresh();

    EXPECT_EQ(service->News().Queries().size(), 2u);
    EXPECT_EQ(service->News().Posts().size(), 1u);
    EXPECT_THAT(announcements->heard, IsEmpty());
    EXPECT_EQ(Read(kBen).hasNew, false);
    EXPECT_EQ(Read(kBen).clicked, true);
    EXPECT_EQ(Read(kCleo).hasNew, true);

    // News that changes later is news again.
    Stop();
    const DWORD stamp = service->News().Publish(kBen, {.title = L"Ben again", .text = L"Another outfit"});
    Restart();
    host().contacts.Add(kBen).vasFlags.insert(VasFlag::Avatar);
    Start();
    ASSERT_TRUE(RunUntilAnnounced(1));
    EXPECT_THAT(service->News().Posts().back(), ElementsAre(kBen));
    const Record ben = Read(kBen);
    EXPECT_EQ(ben.localTS, stamp);
    EXPECT_EQ(ben.hasNew, true);
    EXPECT_EQ(ben.clicked, false);
    EXPECT_EQ(ben.title, L"Ben again");
}

TEST_F(VezzoMsgChannelMgrTest, TheRefreshWaitsForTheValueAddedServicesAndRunsOnlyWhileTheFeatureIsOn)
{
    host().contacts.SetVasState(VasState::Updating);
    host().client.SetBit(ControlBit::MessageChannel, false);
    Start();
    host().loop.Advance(2 * CYKVezzoMsgChannelMgr::kStartDelayMs);
    EXPECT_THAT(service->News().Queries(), IsEmpty());

    // Announced while the feature is off: nothing is sent, and the next announcement tries again.
    host().contacts.SetVasState(VasState::UpToDate);
    host().loop.Settle();
    EXPECT_THAT(service->News().Queries(), IsEmpty());
    host().client.SetBit(ControlBit::MessageChannel, true);
    host().contacts.SetVasState(VasState::Updating);
    host().contacts.SetVasState(VasState::UpToDate);
    ASSERT_TRUE(RunUntilAnnounced(3));
    EXPECT_EQ(service->News().Queries().size(), 1u);
}

// Whatever the far side sends, nothing is read past what it holds, and nothing is stored that it does not say.
TEST_F(VezzoMsgChannelMgrTest, SpoiltRepliesAndAnswersAreReadNoFurtherThanTheyGo)
{
    const struct {
        const char* name;
        std::optional<Sandbox::UdpFault> reply;
        std::optional<std::string> document;
        // The users whose news is announced.
        std::vector<DWORD> announced;
        CYKStringW cleoTitle;
    } cases[] = {
        {"empty reply", Sandbox::UdpFault{.cutAfter = 0}, std::nullopt, {}, L""},
        {"reply cut in its head", Sandbox::UdpFault{.cutAfter = 3}, std::nullopt, {}, L""},
        // The count says three users; the data hold Ben, and half of Cleo.
        {"count past the data", Sandbox::UdpFault{.cutAfter = 4 + 8 + 6}, std::nullopt, {kBen}, L""},
        {"broken XML", std::nullopt, "<msgchannel><userinfo><uin>10002</uin>", {}, L""},
        {"external entity",
         std::nullopt,
         "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file:///c:/windows/win.ini\">]>"
         "<m><userinfo><uin>10002</uin><title>&x;</title><text>t</text></userinfo></m>",
         {},
         L""},
        {"items without a valid user number",
         std::nullopt,
         "<m><userinfo><title>none</title></userinfo><userinfo><uin>abc</uin></userinfo>"
         "<userinfo><uin>99999999999</uin></userinfo><x><userinfo><uin>10003</uin><title>deep</title></userinfo></x></"
         "m>",
         {kCleo},
         L"deep"},
    };
    // Each case on a data folder of its own, as two services may give the same time stamps.
    const std::wstring folder = dataFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        options().dataFolder = folder + L"\\" + std::to_wstring(&c - cases);
        Restart();
        AddUsers();
        service = std::make_unique<Service>();
        if (c.reply)
            service->Udp().Inject(NewsChannel::kQueryCommand, *c.reply);
        if (c.document)
            AnswerPost(*c.document);
        Start();
        RunRefresh();
        EXPECT_EQ(announcements->heard, c.announced);
        EXPECT_EQ(service->Http().RequestCount(NewsChannel::kPath), c.document ? 1u : c.announced.size());
        if (c.document) {
            EXPECT_EQ(Read(kBen).title, L"");
        }
        EXPECT_EQ(Read(kCleo).title, c.cleoTitle);
        Stop();
    }
    options().dataFolder = folder;
    Restart();
}

TEST_F(VezzoMsgChannelMgrTest, ALinkThatIsNotAWebAddressIsStoredButNeverOpened)
{
    service->News().Publish(kBen, {.title = L"Ben",
                                   .titleUrl = L"file:///c:/windows/system32/calc.exe",
                                   .text = L"text",
                                   .textUrl = L"javascript:alert(1)"});
    Start();
    ASSERT_TRUE(RunUntilAnnounced(3));
    CMsgChannelInfo ben(kBen);
    ben.OpenTitleUrl();
    ben.OpenTextUrl();
    CMsgChannelInfo cleo(kCleo);
    cleo.OpenTextUrl();
    ASSERT_EQ(host().urls.opened.size(), 1u);
    EXPECT_EQ(host().urls.opened[0].url, service->News().Find(kCleo)->textUrl);
    EXPECT_EQ(host().urls.opened[0].level, UrlModifyLevel::Full);
    EXPECT_EQ(host().urls.opened[0].tag, L"vezzo");
}

// A contact of whom nothing is known counts as shown and clicked, whether the message channel is missing or has no
// news of him.
TEST_F(VezzoMsgChannelMgrTest, WithoutNewsARecordReadsAsShownAndClicked)
{
    const auto expectDefaults = [](DWORD uin) {
        CMsgChannelInfo info(uin);
        CYKBSTR title(L"kept");
        EXPECT_FALSE(info.GetTitle(title));
        EXPECT_FALSE(info.HasNewInfo());
        EXPECT_TRUE(info.GetClickFlag());
        EXPECT_TRUE(info.GetShowedInChatFrame());
        EXPECT_TRUE(info.GetShowedInContactList());
        EXPECT_EQ(info.GetServerTS(), 0u);
        EXPECT_EQ(info.TestType(MsgChannelType::ChatFrame | MsgChannelType::ContactList), 0u);
        return title.Text();
    };
    EXPECT_EQ(expectDefaults(kBen), L"kept");
    Start();
    expectDefaults(40001);

    {
        CMsgChannelInfo info(40001);
        info.SetShowedInContactList(FALSE);
        info.SetHasNewInfo(TRUE);
    }
    {
        CMsgChannelInfo info(40001);
        EXPECT_FALSE(info.GetShowedInContactList());
        EXPECT_TRUE(info.HasNewInfo());
        info.MarkClicked();
    }
    const Record record = Read(40001);
    EXPECT_EQ(record.clicked, true);
    EXPECT_EQ(record.hasNew, false);
    EXPECT_EQ(record.showedInChat, true);
    EXPECT_EQ(record.showedInList, false);
}

// The answer of a POST that is still under way when the component is shut down reaches nobody.
TEST_F(VezzoMsgChannelMgrTest, AnAnswerAfterTheShutDownIsNeitherStoredNorAnnounced)
{
    service->Http().Inject(NewsChannel::kPath, {.delay = Sandbox::HttpFault::kForever});
    Start();
    // The held answer counts as work under way, so the clock is moved by hand.
    host().loop.Advance(CYKVezzoMsgChannelMgr::kStartDelayMs);
    ASSERT_TRUE(host().loop.RunUntil([&] { return service->Http().RequestCount(NewsChannel::kPath) == 1; }));
    const auto component = Com::Query<IPluginComponent>(manager);
    ASSERT_TRUE(component);
    ASSERT_EQ(component->OnUnInit(), S_OK);
    service->Http().Release();
    RunRefresh();
    EXPECT_THAT(announcements->heard, IsEmpty());
    EXPECT_EQ(Read(kBen).title, L"");
    EXPECT_EQ(Read(kBen).hasNew, true);
}

// However its queries end, a refresh without news ends: the datagram component is let go a second after the last
// query ended. With nobody to ask nothing is sent, and the component is kept until the shut-down.
TEST_F(VezzoMsgChannelMgrTest, WithoutNewsTheDatagramComponentIsLetGoOnceEveryQueryHasEnded)
{
    enum class Owners { Nobody, Self, Everybody };
    // A reply that says it failed, though it carries a new time stamp for Ben.
    const std::vector<BYTE> failed = {
        1, 0, 0, 1, HIBYTE(HIWORD(kBen)), LOBYTE(HIWORD(kBen)), HIBYTE(LOWORD(kBen)), LOBYTE(LOWORD(kBen)), 0, 0, 0, 5};
    const struct {
        const char* name;
        // Who owns an avatar: the user and his three contacts, or fewer.
        Owners owners;
        std::function<void(Service&)> farSide;
        size_t queries;
        bool released;
    } cases[] = {
        {"nobody owns an avatar", Owners::Nobody, nullptr, 0, false},
        {"every time stamp is current", Owners::Self, nullptr, 1, true},
        {"the reply says it failed", Owners::Everybody,
         [&](Service& server) {
             server.Udp().Handle(NewsChannel::kQueryCommand, [failed](const Sandbox::UdpRequest&) { return failed; });
         },
         1, true},
        {"no reply comes", Owners::Everybody,
         [](Service& server) { server.Udp().Inject(NewsChannel::kQueryCommand, {.drop = true}); }, 1, true},
    };
    const std::wstring folder = dataFolder();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case on a data folder of its own, so that none reads what another stored.
        options().dataFolder = folder + L"\\" + std::to_wstring(&c - cases);
        Restart();
        service = std::make_unique<Service>();
        if (c.owners == Owners::Everybody)
            AddUsers();
        else if (c.owners == Owners::Self)
            host().contacts.Self().vasFlags.insert(VasFlag::Avatar);
        if (c.farSide)
            c.farSide(*service);
        size_t releases = 0;
        host().journal.onLog = [&](const Host::LogLine& line) {
            releases += line.module == L"Vezzo" && line.text == L"销毁Vezzo消息通道使用的udp组件";
        };
        Start();
        RunRefresh();
        const std::vector<Sandbox::UdpRequest> requests = service->Udp().Requests();
        EXPECT_EQ(std::ranges::count(requests, NewsChannel::kQueryCommand, &Sandbox::UdpRequest::command), c.queries);
        EXPECT_EQ(releases, c.released ? 1u : 0u);
        EXPECT_EQ(service->Http().RequestCount(NewsChannel::kPath), 0u);
        EXPECT_THAT(announcements->heard, IsEmpty());
        EXPECT_EQ(Read(kBen).serverTS, std::nullopt);
        host().journal.onLog = nullptr;
        Stop();
    }
    options().dataFolder = folder;
    Restart();
}

// The type is a mask whose bits are tested one by one; a record without a text link gives none and opens none.
TEST_F(VezzoMsgChannelMgrTest, TheTypeIsTestedBitByBitAndAnEmptyLinkOpensNothing)
{
    constexpr DWORD kUin = 40001;
    const struct {
        DWORD type, mask, tested;
    } cases[] = {{3, 2, 2}, {2, 1, 0}, {3, 1, 1}, {0, 3, 0}};
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(Format(L"type %lu, mask %lu", c.type, c.mask));
        {
            ComPtr<IYKData> record;
            ASSERT_EQ(manager->GetMsgChannelInfo(kUin, &record), S_OK);
            record->Set(L"type", c.type);
            record->Set(L"texturl", CYKStringW());
            OpenMsgChannelStore()->PutRecord(kUin, record.Get());
        }
        CMsgChannelInfo info(kUin);
        EXPECT_EQ(info.GetType(), c.type);
        EXPECT_EQ(info.TestType(c.mask), c.tested);
        CYKBSTR link(L"kept");
        EXPECT_FALSE(info.GetTextUrl(link));
        info.OpenTextUrl();
    }
    EXPECT_THAT(host().urls.opened, IsEmpty());
}
