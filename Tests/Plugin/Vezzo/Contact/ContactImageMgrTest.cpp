#include "Contact/ContactImageMgr.h"

#include "ContactFakes.h"
#include "Server/UdpServer.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

namespace {

using namespace ContactFakes;

constexpr WORD kAsk = 0xAF;
constexpr WORD kAnswer = 0xAD;

// The service as the host runs it, from the installed manifest, talking to other clients through the sandbox's
// datagram server, which plays them.
class ContactImageMgrTest : public HostTest {
protected:
    static constexpr DWORD kFriend = 20001;

    void SetUp() override
    {
        HostTest::SetUp();
        files = Com::Make<Files>();
        events = Com::Make<ImageEvents>();
        host().core.SetService(__uuidof(IVezzoFileMgr), files.Get());
        host().core.Advise(__uuidof(IContactImageEvt), events.Get());
        server = std::make_unique<Sandbox::UdpServer>();
        ASSERT_TRUE(host().udp.Connect(server->Address()));
        ASSERT_TRUE(host().loop.RunUntil([this] { return host().udp.IsConnected(); }));
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        images = Com::Query<IContactImageMgr>(host().core.FindService(__uuidof(IContactImageMgr)));
        ASSERT_TRUE(images);
    }

    void TearDown() override
    {
        images.Reset();
        host().core.StopPlugin();
        host().core.Unadvise(__uuidof(IContactImageEvt), events.Get());
        server.reset();
        files.Reset();
        events.Reset();
        pelmoShow.Reset();
        HostTest::TearDown();
    }

    void InstallPelmoShow()
    {
        pelmoShow = Com::Make<PelmoShow>();
        host().core.SetService(__uuidof(IPelmoShow), pelmoShow.Get());
    }

    // A contact whose client cannot be asked.
    void AddOldClient(DWORD uin) { host().contacts.Add(uin).version = 2012; }

    BYTE Read(DWORD uin, LPCWSTR key)
    {
        ComPtr<IYKData> record;
        EXPECT_EQ(images->GetContactData(uin, &record), S_OK);
        return Bag::Get<BYTE>(record, key, 0);
    }

    BYTE Shown(DWORD uin)
    {
        BYTE type = 0;
        EXPECT_EQ(images->GetDisplayImageType(uin, &type), S_OK);
        return type;
    }

    // The other client answers the image-type request with that body; none for no answer but the receipt.
    void PlayFriend(const std::optional<std::vector<BYTE>>& answer)
    {
        server->SetPeer(kFriend, true);
        server->HandlePeers([this, answer](const Sandbox::ClientCommand& command) {
            if (command.command == kAsk && answer)
                server->SendCommand({command.to, command.from, kAnswer, *answer});
        });
    }

    HRESULT Deliver(WORD command, std::optional<DWORD> from, std::vector<BYTE> body)
    {
        const auto component = Com::Query<IPluginComponentExt>(images);
        ComPtr<IUnknown> extension;
        EXPECT_EQ(component->GetExtension(__uuidof(IYKCCReceiverEx), 0, 0, &extension), S_OK);
        const auto receiver = Com::Query<IYKCCReceiverEx>(extension);
        const ComPtr<IYKData> header =
            from ? Util::Data::CreateYKData({{L"dwUin", *from}}) : Util::Data::CreateYKData();
        return receiver->OnCCExDataCome(command, header.Get(), Util::Data::CreateYKBuffer(body).Get());
    }

    std::unique_ptr<Sandbox::UdpServer> server;
    ComPtr<Files> files;
    ComPtr<ImageEvents> events;
    ComPtr<PelmoShow> pelmoShow;
    ComPtr<IContactImageMgr> images;
};

TEST_F(ContactImageMgrTest, ARecordIsFilledFromTheHostAtItsFirstUseWithoutAnEvent)
{
    const struct {
        const char* name;
        BYTE product, mode;
        BYTE storedProduct, storedMode;
    } cases[] = {
        {"what the host knows", IMProduct::Pelmo, IMMode::Pelmo, IMProduct::Pelmo, IMMode::Pelmo},
        {"what the host does not know yet", IMProduct::Unknown, IMMode::Unknown, IMProduct::Main, IMMode::Standard},
    };
    DWORD uin = kFriend;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        host().contacts.Add(++uin).product = test.product;
        host().contacts.Add(uin).mode = test.mode;
        EXPECT_EQ(Read(uin, ContactRecord::ImageType), ImageType::System);
        EXPECT_EQ(Read(uin, ContactRecord::ProductType), test.storedProduct);
        EXPECT_EQ(Read(uin, ContactRecord::Mode), test.storedMode);
    }
    // The main client shows a Pelmo user's system picture, and the avatar of anyone else.
    EXPECT_EQ(Shown(kFriend + 1), ImageType::System);
    EXPECT_EQ(Shown(kFriend + 2), ImageType::Avatar);
    EXPECT_THAT(events->heard, IsEmpty());

    // Kept for the next run, but for the shown type, which is worked out again.
    ComPtr<IYKData> record;
    ASSERT_EQ(images->GetContactData(kFriend + 2, &record), S_OK);
    record->Set(ContactRecord::ImageType, ImageType::Custom);
    images.Reset();
    Restart();
    ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
    images = Com::Query<IContactImageMgr>(host().core.FindService(__uuidof(IContactImageMgr)));
    host().contacts.Add(kFriend + 2).product = IMProduct::Pelmo;
    EXPECT_EQ(Read(kFriend + 2, ContactRecord::ImageType), ImageType::Custom);
    EXPECT_EQ(Read(kFriend + 2, ContactRecord::ProductType), IMProduct::Pelmo);
    EXPECT_EQ(Shown(kFriend + 2), ImageType::System);
}

TEST_F(ContactImageMgrTest, TheShownTypeFollowsWhichClientEachSideRuns)
{
    const struct {
        const char* name;
        BYTE selfProduct;
        BYTE product, mode;
        BYTE chosen, shown;
        // Events of the choice; a record begins with the system picture, which is worked out without one.
        size_t told;
    } cases[] = {
        {"both in the second client", IMProduct::Pelmo, IMProduct::Pelmo, IMMode::Standard, ImageType::Custom,
         ImageType::Custom, 1},
        {"a main client in its mode", IMProduct::Pelmo, IMProduct::Main, IMMode::Pelmo, ImageType::Avatar,
         ImageType::Avatar, 1},
        {"only this side", IMProduct::Pelmo, IMProduct::Main, IMMode::Standard, ImageType::Avatar, ImageType::System,
         0},
        {"only the contact", IMProduct::Main, IMProduct::Pelmo, IMMode::Standard, ImageType::Custom, ImageType::System,
         0},
        {"only the contact, with the avatar", IMProduct::Main, IMProduct::Pelmo, IMMode::Standard, ImageType::Avatar,
         ImageType::Avatar, 1},
        {"neither", IMProduct::Main, IMProduct::Main, IMMode::Standard, ImageType::System, ImageType::Avatar, 0},
    };
    DWORD uin = kFriend;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        host().contacts.Self().product = test.selfProduct;
        host().contacts.Add(++uin).product = test.product;
        host().contacts.Add(uin).mode = test.mode;
        events->heard.clear();
        ASSERT_EQ(images->SetImageType(uin, test.chosen), S_OK);
        EXPECT_EQ(Shown(uin), test.shown);
        // Only a change is told, once.
        ASSERT_EQ(images->SetImageType(uin, test.chosen), S_OK);
        EXPECT_EQ(events->heard.size(), test.told);
    }

    // The own user: the avatar in the main client, his choice in the second.
    host().contacts.Self().product = IMProduct::Main;
    ASSERT_EQ(images->SetImageType(kSelfUin, ImageType::Custom), S_OK);
    EXPECT_EQ(Shown(kSelfUin), ImageType::Avatar);
    BOOL pelmo = TRUE;
    EXPECT_EQ(images->IsPelmoUser(kSelfUin, &pelmo), S_OK);
    EXPECT_FALSE(pelmo);
    host().contacts.Self().product = IMProduct::Pelmo;
    ASSERT_EQ(images->SetImageType(kSelfUin, ImageType::Custom), S_OK);
    EXPECT_EQ(Shown(kSelfUin), ImageType::Custom);
    EXPECT_EQ(images->IsPelmoUser(kSelfUin, &pelmo), S_OK);
    EXPECT_TRUE(pelmo);
    EXPECT_EQ(images->IsPelmoUser(kSelfUin, nullptr), E_FAIL);

    // A user of the live service always shows the avatar, whatever his record says.
    host().contacts.Add(kFriend).farvioUser = true;
    host().contacts.Add(kFriend).product = IMProduct::Pelmo;
    ASSERT_EQ(images->SetImageType(kFriend, ImageType::System), S_OK);
    EXPECT_EQ(Shown(kFriend), ImageType::Avatar);
    EXPECT_EQ(Read(kFriend, ContactRecord::DisplayImageType), ImageType::System);
}

TEST_F(ContactImageMgrTest, HostChangesOfModeAndClientRecomputeStoredRecordsOnly)
{
    Read(kFriend, ContactRecord::ImageType);
    ASSERT_EQ(images->SetImageType(kFriend, ImageType::System), S_OK);
    ASSERT_THAT(events->heard, IsEmpty());
    EXPECT_EQ(Shown(kFriend), ImageType::Avatar);

    // The contact's client switches to the second client's manner.
    host().contacts.SetMode(kFriend, IMMode::Pelmo);
    EXPECT_THAT(events->heard, ElementsAre(Pair(kFriend, ImageType::System)));
    host().contacts.SetMode(kFriend, IMMode::Standard);
    host().contacts.SetProduct(kFriend, IMProduct::Pelmo);
    EXPECT_EQ(Read(kFriend, ContactRecord::ProductType), IMProduct::Pelmo);

    // This client becomes a second client: every stored contact is looked at again.
    host().contacts.Add(kFriend + 1);
    Read(kFriend + 1, ContactRecord::ImageType);
    events->heard.clear();
    host().contacts.Self().product = IMProduct::Pelmo;
    host().contacts.SetMode(kSelfUin, IMMode::Pelmo);
    EXPECT_THAT(events->heard, ElementsAre(Pair(kFriend + 1, ImageType::System)));

    // Nobody unknown to the store gets a record from a host event.
    host().contacts.SetMode(kFriend + 5, IMMode::Pelmo);
    ComPtr<IHostDataStore> store = host().stores.Store(host().core.PluginName(), L"Image", StoreScope::User);
    ComPtr<IYKData> none;
    EXPECT_TRUE(FAILED(store->GetRecord(kFriend + 5, &none)));
}

// A record kept from an earlier run has no shown type yet: the host's changes leave it for its first use, which takes
// the contact's client afresh from the host.
TEST_F(ContactImageMgrTest, ARecordFromAnEarlierRunIsLeftToItsFirstUseByTheHostsChanges)
{
    host().contacts.Add(kFriend).product = IMProduct::Pelmo;
    host().contacts.Add(kFriend + 1).product = IMProduct::Pelmo;
    ASSERT_EQ(Read(kFriend, ContactRecord::ProductType), IMProduct::Pelmo);
    ASSERT_EQ(Read(kFriend + 1, ContactRecord::ProductType), IMProduct::Pelmo);
    images.Reset();
    host().core.StopPlugin();
    Restart();
    host().core.SetService(__uuidof(IVezzoFileMgr), files.Get());
    host().core.Advise(__uuidof(IContactImageEvt), events.Get());
    ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
    images = Com::Query<IContactImageMgr>(host().core.FindService(__uuidof(IContactImageMgr)));
    ASSERT_TRUE(images);

    // Both have gone back to the main client since, which the host knows without having said so.
    host().contacts.Add(kFriend).product = IMProduct::Main;
    host().contacts.Add(kFriend + 1).product = IMProduct::Main;
    host().contacts.SetMode(kFriend + 1, IMMode::Pelmo);
    host().contacts.SetMode(kFriend + 1, IMMode::Standard);
    host().contacts.SetMode(kSelfUin, IMMode::Pelmo);
    EXPECT_THAT(events->heard, IsEmpty());
    for (const DWORD uin : {kFriend, kFriend + 1}) {
        EXPECT_EQ(Shown(uin), ImageType::Avatar) << uin;
        EXPECT_EQ(Read(uin, ContactRecord::ProductType), IMProduct::Main) << uin;
    }
}

TEST_F(ContactImageMgrTest, ARepeatedRefreshWaitsForTheReplayElevenAMinute)
{
    for (DWORD uin = kFriend; uin < kFriend + 15; ++uin)
        AddOldClient(uin);
    // Someone who shows no avatar is never refreshed.
    host().contacts.Add(kFriend + 20).product = IMProduct::Pelmo;
    AddOldClient(kFriend + 20);

    ASSERT_EQ(images->UpdateContactImage(kFriend, FALSE), S_OK);
    ASSERT_EQ(images->UpdateContactImage(kFriend + 20, FALSE), S_OK);
    EXPECT_THAT(files->updates, ElementsAre(Pair(kFriend, FALSE)));
    ASSERT_EQ(images->UpdateContactImage(kFriend, FALSE), S_OK);
    ASSERT_EQ(images->UpdateContactImage(kFriend, TRUE), S_OK);
    EXPECT_THAT(files->updates, ElementsAre(Pair(kFriend, FALSE), Pair(kFriend, TRUE)));

    for (DWORD uin = kFriend; uin < kFriend + 15; ++uin) {
        images->UpdateContactImage(uin, TRUE);
        images->UpdateContactImage(uin, FALSE);
    }
    files->updates.clear();
    host().loop.Advance(CContactImageMgr::kReplayIntervalMs);
    ASSERT_EQ(files->updates.size(), 11u);
    EXPECT_THAT(files->updates.front(), Pair(kFriend, FALSE));
    EXPECT_THAT(files->updates.back(), Pair(kFriend + 10, FALSE));
    host().loop.Advance(CContactImageMgr::kReplayIntervalMs);
    ASSERT_EQ(files->updates.size(), 15u);
    EXPECT_THAT(files->updates.back(), Pair(kFriend + 14, FALSE));
    host().loop.Advance(CContactImageMgr::kReplayIntervalMs);
    EXPECT_EQ(files->updates.size(), 15u);

    // The own avatar is refreshed at once, and never by asking anybody.
    files->updates.clear();
    ASSERT_EQ(images->UpdateContactImage(kSelfUin, TRUE), S_OK);
    EXPECT_THAT(files->updates, ElementsAre(Pair(kSelfUin, TRUE)));
    EXPECT_THAT(server->Commands(), IsEmpty());
}

TEST_F(ContactImageMgrTest, AContactIsAskedForHisTypeOnceARunAndHisAnswerRefreshesHim)
{
    const struct {
        const char* name;
        std::vector<BYTE> answer;
        BOOL force;
    } cases[] = {
        {"asked with force", {ImageType::Avatar}, TRUE},
        {"asked without", {ImageType::Avatar}, FALSE},
    };
    DWORD uin = kFriend;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        host().contacts.Add(++uin);
        server->SetPeer(uin, true);
        server->HandlePeers([this, answer = test.answer](const Sandbox::ClientCommand& command) {
            if (command.command == kAsk)
                server->SendCommand({command.to, command.from, kAnswer, answer});
        });
        files->updates.clear();
        ASSERT_EQ(images->UpdateContactImage(uin, test.force), S_OK);
        EXPECT_THAT(files->updates, IsEmpty());
        ASSERT_TRUE(host().loop.RunUntil([&] { return !files->updates.empty(); }));
        EXPECT_THAT(files->updates, ElementsAre(Pair(uin, test.force)));
        EXPECT_EQ(Read(uin, ContactRecord::ImageType), ImageType::Avatar);

        // Not asked again: straight to the avatar refresh.
        ASSERT_EQ(images->UpdateContactImage(uin, TRUE), S_OK);
        EXPECT_THAT(files->updates, ElementsAre(Pair(uin, test.force), Pair(uin, TRUE)));
    }
    const std::vector<Sandbox::ClientCommand> asked = server->Commands();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], (Sandbox::ClientCommand{kSelfUin, kFriend + 1, kAsk, {}}));

    // An answer that nobody asked for refreshes with force.
    files->updates.clear();
    EXPECT_EQ(Deliver(kAnswer, kFriend + 9, {ImageType::Avatar}), S_OK);
    EXPECT_THAT(files->updates, ElementsAre(Pair(kFriend + 9, TRUE)));

    // A client older than the request, or offline, is never asked.
    AddOldClient(kFriend + 7);
    host().contacts.Add(kFriend + 8).status = ContactStatus::Offline;
    images->UpdateContactImage(kFriend + 7, FALSE);
    images->UpdateContactImage(kFriend + 8, FALSE);
    EXPECT_EQ(server->Commands().size(), 2u);

    // Without the host's connection the request cannot be sent.
    host().contacts.Add(kFriend + 6);
    host().udp.Disconnect();
    EXPECT_EQ(images->UpdateContactImage(kFriend + 6, FALSE), E_FAIL);
}

TEST_F(ContactImageMgrTest, AnUnansweredRequestRefreshesWithoutForceUnlessTheServiceHasStopped)
{
    // A request that the other client received waits for his answer.
    host().contacts.Add(kFriend);
    PlayFriend(std::nullopt);
    ASSERT_EQ(images->UpdateContactImage(kFriend, TRUE), S_OK);
    ASSERT_TRUE(host().loop.Settle());
    host().loop.Advance(kUdpTimeoutMs);
    EXPECT_THAT(files->updates, IsEmpty());

    // Without a receipt the host gives up after its time.
    host().udp.SetTimeout(1000);
    host().contacts.Add(kFriend + 1);
    ASSERT_EQ(images->UpdateContactImage(kFriend + 1, TRUE), S_OK);
    ASSERT_TRUE(host().loop.RunUntil([&] { return server->Commands().size() == 2; }));
    host().loop.Advance(1000);
    EXPECT_THAT(files->updates, ElementsAre(Pair(kFriend + 1, FALSE)));

    host().contacts.Add(kFriend + 2);
    ASSERT_EQ(images->UpdateContactImage(kFriend + 2, TRUE), S_OK);
    ASSERT_TRUE(host().loop.RunUntil([&] { return server->Commands().size() == 3; }));
    Com::Query<IPluginComponent>(images)->OnUnInit();
    host().loop.Advance(1000);
    EXPECT_EQ(files->updates.size(), 1u);
}

TEST_F(ContactImageMgrTest, AShortOrUnknownCommandGetsItsErrorAndChangesNoRecord)
{
    InstallPelmoShow();
    const struct {
        const char* name;
        WORD command;
        std::optional<DWORD> from;
        std::vector<BYTE> body;
        HRESULT result;
    } cases[] = {
        {"an empty answer", kAnswer, kFriend, {}, E_FAIL},
        {"a system picture without its index", kAnswer, kFriend, {ImageType::System}, E_FAIL},
        {"a type that does not exist", kAnswer, kFriend, {5}, E_FAIL},
        {"an answer without its sender", kAnswer, std::nullopt, {ImageType::Avatar}, E_FAIL},
        {"a request without its sender", kAsk, std::nullopt, {}, E_FAIL},
        {"another command", 0xAE, kFriend, {ImageType::Avatar}, E_NOTIMPL},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Deliver(test.command, test.from, test.body), test.result);
    }
    EXPECT_THAT(files->updates, IsEmpty());
    EXPECT_THAT(pelmoShow->received, IsEmpty());
    EXPECT_THAT(pelmoShow->asked, IsEmpty());
    std::vector<DWORD> stored;
    host().stores.Store(host().core.PluginName(), L"Image", StoreScope::User)->GetKeys(&stored);
    EXPECT_THAT(stored, IsEmpty());
}

TEST_F(ContactImageMgrTest, PicturesOfTheSecondClientGoToItsService)
{
    // Without that service they cannot be taken in.
    host().core.SetService(__uuidof(IPelmoShow), nullptr);
    EXPECT_EQ(Deliver(kAnswer, kFriend, {ImageType::System, 4}), E_FAIL);
    EXPECT_EQ(Deliver(kAsk, kFriend, {}), S_OK);

    InstallPelmoShow();
    host().contacts.Add(kFriend).product = IMProduct::Pelmo;
    EXPECT_EQ(Deliver(kAsk, kFriend, {}), S_OK);
    EXPECT_THAT(pelmoShow->asked, ElementsAre(kFriend));

    EXPECT_EQ(Deliver(kAnswer, kFriend, {ImageType::System, 4}), S_OK);
    ASSERT_EQ(pelmoShow->received.size(), 1u);
    EXPECT_EQ(Bag::Get<BYTE>(pelmoShow->received[0].second, L"cImageIndex"), 4);
    EXPECT_EQ(Read(kFriend, ContactRecord::ImageType), ImageType::System);

    // A custom picture counts only once its file is here.
    const std::vector<BYTE> custom = {ImageType::Custom, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(Deliver(kAnswer, kFriend, custom), S_OK);
    EXPECT_EQ(Bag::Bytes(Bag::GetBuffer(pelmoShow->received.at(1).second, L"bufFileHash")).size(), 16u);
    EXPECT_EQ(Read(kFriend, ContactRecord::ImageType), ImageType::System);
    ASSERT_EQ(images->SetImageType(kFriend, ImageType::Custom), S_OK);
    EXPECT_EQ(Deliver(kAnswer, kFriend, {ImageType::Custom}), S_OK);
    EXPECT_EQ(Read(kFriend, ContactRecord::ImageType), ImageType::Custom);
    EXPECT_THAT(files->updates, IsEmpty());
}

TEST_F(ContactImageMgrTest, TheOwnChoiceGoesToTheSecondClientOnlyForItsPictures)
{
    host().core.SetService(__uuidof(IPelmoShow), nullptr);
    const ComPtr<IYKData> info = Util::Data::CreateYKData({{L"cSystemIndex", BYTE{3}}});
    EXPECT_EQ(images->SetSelfContactImage(ImageType::System, info.Get()), E_INVALIDARG);
    for (const BYTE wrong : {BYTE{0}, BYTE{4}})
        EXPECT_EQ(images->SetSelfContactImage(wrong, info.Get()), E_INVALIDARG);
    EXPECT_EQ(images->SetSelfContactImage(ImageType::Avatar, nullptr), E_INVALIDARG);

    ASSERT_EQ(images->SetSelfContactImage(ImageType::Avatar, info.Get()), S_OK);
    EXPECT_EQ(Read(kSelfUin, ContactRecord::ImageType), ImageType::Avatar);
    InstallPelmoShow();
    ASSERT_EQ(images->SetSelfContactImage(ImageType::System, info.Get()), S_OK);
    EXPECT_THAT(pelmoShow->selfInfos, ElementsAre(info));
    EXPECT_EQ(Read(kSelfUin, ContactRecord::ImageType), ImageType::System);

    ComPtr<IUnknown> none;
    EXPECT_EQ(Com::Query<IPluginComponentExt>(images)->GetExtension(__uuidof(IYKSYSReceiver), 0, 0, &none), E_FAIL);
    EXPECT_FALSE(none);
}

} // namespace
