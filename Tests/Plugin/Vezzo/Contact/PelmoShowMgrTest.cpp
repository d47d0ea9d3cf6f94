/*
 * Tests the picture service of the second client from both ends, over real connections to a
 * datagram server and a scripted peer. As receiver, the service gets an answer with an image type
 * and an index or digest; for a digest it does not hold yet, it calls the peer, requests the file,
 * checks and stores it, updates the contact's record and fires an event. As owner, it answers such
 * questions and sends its file to a friend who connects. Everything moves forward on the host's
 * loop, so tests wait through Await or Settle before they look at files, records and events.
 */
#include "Contact/PelmoShowMgr.h"

#include "ContactFakes.h"
#include "Platform/Host/Net/ScriptedPeer.h"
#include "Server/UdpServer.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include "Sdk/Files.h"

#include <gmock/gmock.h>

#include <filesystem>

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;

namespace {

using namespace ContactFakes;

// The question travels with an empty body. The answer's body starts with the image type, followed
// by the index of a system picture or the digest of a custom one.
constexpr WORD kAsk = 0xAF;
constexpr WORD kAnswer = 0xAD;

class PelmoEvents final : public Com::Object<IPelmoShowEvt> {
public:
    std::vector<std::pair<DWORD, BYTE>> indexes;
    std::vector<std::pair<DWORD, std::wstring>> files;

    STDMETHODIMP OnSystemIndexUpdate(DWORD uin, BYTE index) override
    {
        indexes.emplace_back(uin, index);
        return S_OK;
    }
    STDMETHODIMP OnCustomFileUpdate(DWORD uin, BSTR path) override
    {
        // A null BSTR counts as an empty string, and a std::wstring cannot be built from null.
        files.emplace_back(uin, path ? path : L"");
        return S_OK;
    }
};

// Content that depends on the seed alone: 'a' gives the bytes 97, 110, 123 and so on, wrapping at
// 256. Pictures with different seeds and equal sizes differ at every position, so a mix of two
// files cannot pass for either.
std::string Picture(char seed, size_t size = 120000)
{
    std::string content(size, '\0');
    for (size_t i = 0; i < size; ++i)
        content[i] = static_cast<char>(seed + i * 13);
    return content;
}

// Both clients run the second client. The far one is played twice: its host's command answers by the sandbox's
// datagram server, its long connections by a scripted peer over TCP.
class PelmoShowMgrTest : public HostTest {
protected:
    static constexpr DWORD kFriend = 20001;

    void SetUp() override
    {
        HostTest::SetUp();
        host().contacts.Self().product = IMProduct::Pelmo;
        host().contacts.Add(kFriend).product = IMProduct::Pelmo;
        files = Com::Make<Files>();
        events = Com::Make<PelmoEvents>();
        host().core.SetService(__uuidof(IVezzoFileMgr), files.Get());
        host().core.Advise(__uuidof(IPelmoShowEvt), events.Get());
        // The friend is the one user who can be reached, at the scripted peer's port. For anybody
        // else there is no address to call.
        host().peers.SetFinder(
            [this](DWORD uin) { return uin == kFriend ? std::optional(peer.Port()) : std::nullopt; });
        server = std::make_unique<Sandbox::UdpServer>();
        ASSERT_TRUE(host().udp.Connect(server->Address()));
        // The datagram connection has to stand before the plug-in starts, so that the tests begin
        // with a client that is online.
        ASSERT_TRUE(host().loop.RunUntil([this] { return host().udp.IsConnected(); }));
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        images = Com::Query<IContactImageMgr>(host().core.FindService(__uuidof(IContactImageMgr)));
        pelmoShow = Com::Query<IPelmoShow>(host().core.FindService(__uuidof(IPelmoShow)));
        ASSERT_TRUE(images && pelmoShow);
    }

    // The service references go before the plug-in stops. The event sink is unregistered while
    // events still holds it.
    void TearDown() override
    {
        images.Reset();
        pelmoShow.Reset();
        host().core.StopPlugin();
        host().core.Unadvise(__uuidof(IPelmoShowEvt), events.Get());
        server.reset();
        files.Reset();
        events.Reset();
        HostTest::TearDown();
    }

    // Runs the host's loop until the condition holds. Connections and transfers advance in that
    // loop, so blocking in any other way would stop the very thing awaited. Callers assert on the
    // result.
    bool Await(const std::function<bool()>& condition) { return host().loop.RunUntil(condition); }

    ComPtr<IYKData> Record(DWORD uin)
    {
        ComPtr<IYKData> record;
        EXPECT_EQ(images->GetContactData(uin, &record), S_OK);
        return record;
    }

    // The path comes back as it was stored, possibly with a folder alias in front, so tests pass
    // it through ConvertToPureFile before they compare it.
    std::wstring Stored(DWORD uin) { return Bag::GetString(Record(uin), ContactRecord::CustomPelmoShow); }
    BYTE Type(DWORD uin) { return Bag::Get<BYTE>(Record(uin), ContactRecord::ImageType, 0); }

    // An unreadable file gives nullopt and an empty one an empty string, so the two cannot be
    // confused.
    std::optional<std::string> Content(const std::wstring& path)
    {
        const auto bytes = Util::FS::ReadWholeFile(path);
        return bytes ? std::optional(std::string(bytes->begin(), bytes->end())) : std::nullopt;
    }

    // The hash function works on files, so the content takes a detour through a scratch file. That
    // file is deleted again because FilesInDataFolder would otherwise list it.
    std::vector<BYTE> Digest(const std::string& content)
    {
        const std::wstring scratch = dataFolder() + L"digest.tmp";
        Util::FS::WriteWholeFile(scratch, std::vector<BYTE>(content.begin(), content.end()));
        CYKBuffer hash;
        Util::FS::GetFileHash(scratch, &hash);
        FS::DeleteFileW(scratch);
        return {hash.Bytes().begin(), hash.Bytes().end()};
    }

    // The answer in the form the service receives it, which lets a test skip the datagram
    // exchange.
    ComPtr<IYKData> CustomAnswer(const std::string& content)
    {
        const std::vector<BYTE> digest = Digest(content);
        return Util::Data::CreateYKData(
            {{L"cImageType", ImageType::Custom}, {L"bufFileHash", Util::Data::CreateYKBuffer(digest)}});
    }

    // Where the friend's picture is kept.
    std::wstring FriendFile()
    {
        return FS::ConvertToPureFile(L"UserDataMisc:Vezzo\\pelmoshow_" + std::to_wstring(kFriend) + L".gif");
    }

    // The friend's client takes the call and reads the request: the asker's number as UTF-16 text, command 15.
    void TakeCallAndRequest()
    {
        std::optional<ScriptedPeer::Frame> hello;
        // The frame is kept as soon as Next yields one, because the condition may run many times
        // and each frame is handed out once.
        ASSERT_TRUE(Await([&] { return peer.Called() && (hello = peer.Next()).has_value(); }));
        ASSERT_EQ(hello->kind, ScriptedPeer::Hello);
        EXPECT_EQ(std::memcmp(hello->payload.data(), &ScriptedPeer::kPelmoApp, sizeof(GUID)), 0);
        peer.Send(ScriptedPeer::Welcome);
        std::optional<ScriptedPeer::Frame> request;
        ASSERT_TRUE(Await([&] { return (request = peer.Next()).has_value(); }));
        EXPECT_EQ(request->kind, ScriptedPeer::Data);
        // The request is the bytes 0 and 15 followed by the digits, two bytes each with the low
        // one first; ten bytes of text are five UTF-16 units.
        std::vector<BYTE> expected{0, 15};
        const auto text = ScriptedPeer::Utf16(std::to_wstring(kSelfUin));
        expected.insert(expected.end(), text.begin(), text.end());
        EXPECT_EQ(request->payload, expected);
        EXPECT_EQ(text.size(), 10u);
    }

    // The name is what the peer offers. The receiver keeps the picture under FriendFile whatever
    // it is called.
    void ServePicture(const std::string& content, const std::wstring& name = L"mine.gif")
    {
        TakeCallAndRequest();
        peer.SendFile(name, content);
    }

    // The friend's picture as stored before, and the record that names it.
    void StoreOldPicture(const std::string& content)
    {
        // The file is written before the record names it. The events are cleared last, so that
        // storing the old picture does not count as an arrival in the test.
        ASSERT_TRUE(Util::FS::WriteWholeFile(FriendFile(), std::vector<BYTE>(content.begin(), content.end())));
        ASSERT_EQ(pelmoShow->SetCustomPelmoShow(kFriend, CYKBSTR(FriendFile())), S_OK);
        events->files.clear();
    }

    // Every file in the data folder but the stores.
    std::set<std::wstring> FilesInDataFolder()
    {
        // Collects bare names from all subfolders, so a leftover of a broken transfer shows up
        // wherever it lies. The stores are left out, as they may change with any record.
        std::set<std::wstring> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dataFolder())) {
            if (entry.is_regular_file() && entry.path().extension() != L".dat" && entry.path().extension() != L".xml")
                names.insert(entry.path().filename().wstring());
        }
        return names;
    }

    ScriptedPeer peer;
    std::unique_ptr<Sandbox::UdpServer> server;
    ComPtr<Files> files;
    ComPtr<PelmoEvents> events;
    ComPtr<IContactImageMgr> images;
    ComPtr<IPelmoShow> pelmoShow;
};

// The whole way through: question by datagram, answer with the digest, call, request, file,
// receipt. The digest in the answer has to be that of the bytes sent later, otherwise the file
// would be turned down.
TEST_F(PelmoShowMgrTest, OneClientAsksTheOtherAnswersAndTheCustomPictureArrivesByteForByte)
{
    const std::string picture = Picture('a');
    const std::vector<BYTE> digest = Digest(picture);
    server->SetPeer(kFriend, true);
    server->HandlePeers([&](const Sandbox::ClientCommand& command) {
        std::vector<BYTE> answer{ImageType::Custom};
        answer.insert(answer.end(), digest.begin(), digest.end());
        // Sender and receiver are swapped, since the friend is the one who answers.
        if (command.command == kAsk)
            server->SendCommand({command.to, command.from, kAnswer, answer});
    });
    ASSERT_EQ(images->UpdateContactImage(kFriend, TRUE), S_OK);

    ServePicture(picture);
    // The record changes to the custom type once the picture is stored, which makes it the sign
    // that the file can be read.
    ASSERT_TRUE(Await([&] { return Type(kFriend) == ImageType::Custom; }));
    EXPECT_EQ(Content(FriendFile()), picture);
    EXPECT_EQ(FS::ConvertToPureFile(Stored(kFriend)), FriendFile());
    ASSERT_EQ(events->files.size(), 1u);
    EXPECT_EQ(events->files[0].first, kFriend);
    std::optional<ScriptedPeer::Frame> receipt;
    ASSERT_TRUE(Await([&] { return (receipt = peer.Next()).has_value(); }));
    EXPECT_EQ(receipt->kind, ScriptedPeer::FileStored);
    ASSERT_TRUE(Await([&] { return peer.HungUp(); }));
}

TEST_F(PelmoShowMgrTest, WithAnEqualDigestNoConnectionIsMade)
{
    const std::string picture = Picture('b');
    StoreOldPicture(picture);
    // Set back to the system type, so that the custom type found at the end must come from the
    // answer.
    images->SetImageType(kFriend, ImageType::System);
    ASSERT_EQ(pelmoShow->ReceivePelmoShow(kFriend, CustomAnswer(picture).Get()), S_OK);
    // Gives a connection the chance to be made, since without this the check for a waiting call
    // would pass too early.
    host().loop.Settle();
    EXPECT_FALSE(peer.CallWaiting());
    EXPECT_EQ(Type(kFriend), ImageType::Custom);
}

// Each case breaks the fetch in another way, checks that file, record, events and folder are as
// before, and then repeats the same answer with a peer that behaves. The second half shows that a
// failed task does not block the next one.
TEST_F(PelmoShowMgrTest, AFailedOrForeignFetchKeepsTheOldPictureWritesNothingElsewhereAndTheNextAttemptWorks)
{
    const std::string old = Picture('o', 5000);
    const std::string fresh = Picture('n');
    const struct {
        const char* name;
        std::function<void()> play;
        // How far the host's clock has to move before the task gives up. Zero marks the cases in
        // which the connection ends without a time-out.
        DWORD advanceMs;
    } cases[] = {
        {"the peer never answers", [&] { ASSERT_TRUE(Await([&] { return peer.Called(); })); },
         CCustomPelmoShowTaskMgr::kTimeoutMs},
        {"the peer hangs up mid-file",
         [&] {
             TakeCallAndRequest();
             // Half of 120000 bytes, so 60000 arrive and the file is left incomplete.
             peer.SendFile(L"mine.gif", fresh, fresh.size() / 2);
             peer.Hangup();
         },
         0},
        {"the peer stalls mid-file",
         [&] {
             TakeCallAndRequest();
             peer.SendFile(L"mine.gif", fresh, fresh.size() / 2);
         },
         kFileTransferStallMs},
        {"the peer sends a whole picture other than the one he announced",
         [&] {
             TakeCallAndRequest();
             // As long as the announced picture, so the size gives nothing away and the digest has
             // to tell them apart.
             peer.SendFile(L"mine.gif", Picture('m'));
             ASSERT_TRUE(Await([&] { return peer.HungUp(); }));
         },
         0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        StoreOldPicture(old);
        // Taken after the old picture is in place, so that an equal list afterwards means no
        // partial file was left behind.
        const std::set<std::wstring> before = FilesInDataFolder();
        ASSERT_EQ(pelmoShow->ReceivePelmoShow(kFriend, CustomAnswer(fresh).Get()), S_OK);
        test.play();
        // The task lets go of its connection, unless the peer has.
        if (test.advanceMs != 0) {
            ASSERT_TRUE(
                host().loop.AdvanceUntil([&] { return peer.Called() && peer.HungUp(); }, test.advanceMs + 1000));
        }
        host().loop.Settle();
        EXPECT_EQ(Content(FriendFile()), old);
        EXPECT_EQ(FS::ConvertToPureFile(Stored(kFriend)), FriendFile());
        EXPECT_THAT(events->files, IsEmpty());
        EXPECT_EQ(FilesInDataFolder(), before);
        // Ends the old connection on the peer's side as well, so that the next call is met by a
        // fresh one.
        peer.Hangup();

        ASSERT_EQ(pelmoShow->ReceivePelmoShow(kFriend, CustomAnswer(fresh).Get()), S_OK);
        ServePicture(fresh);
        // The list was emptied when the old picture was stored and found empty again above, so an
        // entry now belongs to this attempt.
        ASSERT_TRUE(Await([&] { return !events->files.empty(); }));
        EXPECT_EQ(Content(FriendFile()), fresh);
        ASSERT_TRUE(Await([&] { return peer.HungUp(); }));
        peer.Hangup();
    }
}

// The second answer comes while the first still waits for its connection. It has to join the
// running task: one call, one file, one event.
TEST_F(PelmoShowMgrTest, AnAnswerRepeatedWhileTheConnectionIsMadeOpensNoSecondOne)
{
    const std::string picture = Picture('r');
    ASSERT_EQ(pelmoShow->ReceivePelmoShow(kFriend, CustomAnswer(picture).Get()), S_OK);
    ASSERT_EQ(pelmoShow->ReceivePelmoShow(kFriend, CustomAnswer(picture).Get()), S_OK);
    ServePicture(picture);
    ASSERT_TRUE(Await([&] { return Type(kFriend) == ImageType::Custom; }));
    host().loop.Settle();
    EXPECT_FALSE(peer.CallWaiting());
    EXPECT_EQ(events->files.size(), 1u);
}

TEST_F(PelmoShowMgrTest, AnOfferedNameWithAPathIsNotUsed)
{
    const std::string picture = Picture('p');
    const std::set<std::wstring> before = FilesInDataFolder();
    ASSERT_EQ(pelmoShow->ReceivePelmoShow(kFriend, CustomAnswer(picture).Get()), S_OK);
    ServePicture(picture, L"..\\..\\..\\evil.gif");
    ASSERT_TRUE(Await([&] { return Type(kFriend) == ImageType::Custom; }));
    EXPECT_EQ(Content(FriendFile()), picture);
    // The one new file allowed is the friend's picture under its usual name.
    std::set<std::wstring> expected = before;
    expected.insert(L"pelmoshow_" + std::to_wstring(kFriend) + L".gif");
    EXPECT_EQ(FilesInDataFolder(), expected);
    // The listing covers the data folder alone, so a place outside it is looked at separately.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dataFolder()).parent_path().parent_path() / "evil.gif"));
}

// The own side: a friend connects for the own picture.
class PelmoShowOwnerTest : public PelmoShowMgrTest {
protected:
    void SetUp() override
    {
        PelmoShowMgrTest::SetUp();
        // The path is recorded but no file is written yet. Each test decides whether and when the
        // file exists.
        ownFile = dataFolder() + L"own.gif";
        const ComPtr<IYKData> info = Util::Data::CreateYKData({{PelmoShowInfo::CustomFile, CYKStringW(ownFile)}});
        ASSERT_EQ(images->SetSelfContactImage(ImageType::Custom, info.Get()), S_OK);
    }

    // The friend calls; true once welcomed.
    bool Call(GUID app = ScriptedPeer::kPelmoApp)
    {
        EXPECT_TRUE(peer.Call(host().peers.Port()));
        peer.SendHello(app, 4005, kFriend, kSelfUin);
        std::optional<ScriptedPeer::Frame> answer;
        // AnswerVouch runs on every turn because the host may want the caller confirmed before it
        // replies. Waiting ends with a frame or with the host hanging up, and in the latter case
        // Call returns false.
        EXPECT_TRUE(Await([&] {
            peer.AnswerVouch();
            return (answer = peer.Next()).has_value() || peer.HungUp();
        }));
        return answer && answer->kind == ScriptedPeer::Welcome;
    }

    // The number asked for is independent of the one in the hello, so a test can have the friend
    // ask in another user's name.
    void Ask(DWORD asker)
    {
        std::vector<BYTE> request{0, 15};
        const auto text = ScriptedPeer::Utf16(std::to_wstring(asker));
        request.insert(request.end(), text.begin(), text.end());
        peer.Send(ScriptedPeer::Data, request);
    }

    std::wstring ownFile;
};

TEST_F(PelmoShowOwnerTest, TheOwnPictureIsSentOnceToTheFriendWhoAsksForItself)
{
    const std::string picture = Picture('s', 300000);
    ASSERT_TRUE(Util::FS::WriteWholeFile(ownFile, std::vector<BYTE>(picture.begin(), picture.end())));
    ASSERT_TRUE(Call());
    Ask(kFriend);
    // Sent before the first transfer is confirmed. It must not lead to a second offer.
    Ask(kFriend);
    ScriptedPeer::File file;
    ASSERT_TRUE(Await([&] { return peer.Gather(file); }));
    EXPECT_EQ(file.content, picture);
    // The receipt ends the transfer on the owner's side; until then further requests are dropped.
    peer.Send(ScriptedPeer::FileStored);
    host().loop.Settle();
    // Takes in whatever else has arrived, so that a second offer would be counted before the
    // check.
    peer.Gather(file);
    EXPECT_EQ(peer.offers, 1);

    // Once it is done, the friend may ask again.
    Ask(kFriend);
    ScriptedPeer::File again;
    ASSERT_TRUE(Await([&] { return peer.Gather(again); }));
    EXPECT_EQ(again.content, picture);
}

TEST_F(PelmoShowOwnerTest, ARequestForAnotherUserOrOnAnotherApplicationsConnectionGetsNoFile)
{
    ASSERT_TRUE(Util::FS::WriteWholeFile(ownFile, std::vector<BYTE>{'g', 'i', 'f'}));
    int heard = 0;
    // Counts the log lines for received data. Silence proves something once both requests are
    // known to have been heard.
    host().journal.onLog = [&](const Host::LogLine& line) { heard += line.text.starts_with(L"收到数据"); };
    ASSERT_TRUE(Call());
    Ask(kFriend + 1);
    // The text reads "2x", which is not a number.
    peer.Send(ScriptedPeer::Data, {0, 15, '2', 0, 'x', 0});
    ASSERT_TRUE(Await([&] { return heard == 2; }));
    // The hook refers to a local variable, so it is removed before that goes out of scope.
    host().journal.onLog = nullptr;
    host().loop.Settle();
    EXPECT_FALSE(peer.Next().has_value());

    peer.Hangup();
    EXPECT_FALSE(Call(GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}));
    EXPECT_TRUE(peer.HungUp());
}

TEST_F(PelmoShowOwnerTest, AFriendToWhomNoCommandsMayGoIsNotAnswered)
{
    ASSERT_TRUE(Util::FS::WriteWholeFile(ownFile, std::vector<BYTE>{'g', 'i', 'f'}));
    host().contacts.Add(kFriend).allowsCCCommands = false;
    EXPECT_FALSE(Call());
}

TEST_F(PelmoShowOwnerTest, ASendThatCannotStartLetsTheNextRequestThrough)
{
    // The picture is known, and its file then goes.
    ASSERT_TRUE(Util::FS::WriteWholeFile(ownFile, std::vector<BYTE>{'g', 'i', 'f'}));
    ComPtr<IYKData> info;
    // This look-up happens while the file exists. Made after the deletion, a first look-up would
    // clear the picture from the record, and the test would no longer reach the failing send.
    ASSERT_EQ(pelmoShow->GetPelmoShowInfo(kSelfUin, &info), S_OK);
    ASSERT_TRUE(FS::DeleteFileW(ownFile));
    bool refused = false;
    host().journal.onLog = [&](const Host::LogLine& line) {
        refused = refused || line.text.find(L"失败发送") != std::wstring::npos;
    };
    ASSERT_TRUE(Call());
    Ask(kFriend);
    ASSERT_TRUE(Await([&] { return refused; }));
    host().journal.onLog = nullptr;
    EXPECT_FALSE(peer.Next().has_value());

    const std::string picture = Picture('l');
    ASSERT_TRUE(Util::FS::WriteWholeFile(ownFile, std::vector<BYTE>(picture.begin(), picture.end())));
    // Asked on the same connection as the failed send, so that state left over from it would show
    // up as a missing file.
    Ask(kFriend);
    ScriptedPeer::File file;
    ASSERT_TRUE(Await([&] { return peer.Gather(file); }));
    EXPECT_EQ(file.content, picture);
}

// With index 7 the body is the type and 7, with a custom picture the type and its digest, and with
// the file gone the type byte alone.
TEST_F(PelmoShowOwnerTest, TheAnswerToAnAskingFriendCarriesTheIndexOrTheDigest)
{
    server->SetPeer(kFriend, true);
    const std::string picture = Picture('d');
    const std::vector<BYTE> digest = Digest(picture);
    const struct {
        const char* name;
        BYTE type;
        std::optional<std::string> file;
        std::vector<BYTE> body;
    } cases[] = {
        {"a system picture", ImageType::System, {}, {ImageType::System, 7}},
        {"a custom picture", ImageType::Custom, picture,
         [&] {
             std::vector<BYTE> body{ImageType::Custom};
             body.insert(body.end(), digest.begin(), digest.end());
             return body;
         }()},
        {"a custom picture whose file is gone", ImageType::Custom, {}, {ImageType::Custom}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Removed at the start of each case, so that the file's presence depends on the table and
        // not on the case before.
        FS::DeleteFileW(ownFile);
        if (test.file) {
            ASSERT_TRUE(Util::FS::WriteWholeFile(ownFile, std::vector<BYTE>(test.file->begin(), test.file->end())));
        }
        const ComPtr<IYKData> info = test.type == ImageType::System
                                         ? Util::Data::CreateYKData({{PelmoShowInfo::SystemIndex, BYTE{7}}})
                                         : Util::Data::CreateYKData({{PelmoShowInfo::CustomFile, CYKStringW(ownFile)}});
        ASSERT_EQ(images->SetSelfContactImage(test.type, info.Get()), S_OK);
        // The count is taken before the question goes out, so the next command to arrive is known
        // to be the answer.
        const size_t sent = server->Commands().size();
        ASSERT_TRUE(server->SendCommand({kFriend, kSelfUin, kAsk, {}}));
        ASSERT_TRUE(Await([&] { return server->Commands().size() == sent + 1; }));
        const Sandbox::ClientCommand answer = server->Commands().back();
        EXPECT_EQ(answer.command, kAnswer);
        EXPECT_EQ(answer.to, kFriend);
        EXPECT_EQ(answer.body, test.body);
    }
}

// The same answer twice gives one event, as the second changes nothing. An answer with type 5 is
// refused with E_FAIL.
TEST_F(PelmoShowMgrTest, ASystemIndexIsStoredAndToldOnlyWhenItChanges)
{
    const ComPtr<IYKData> answer =
        Util::Data::CreateYKData({{L"cImageType", ImageType::System}, {L"cImageIndex", BYTE{4}}});
    ASSERT_EQ(pelmoShow->ReceivePelmoShow(kFriend, answer.Get()), S_OK);
    ASSERT_EQ(pelmoShow->ReceivePelmoShow(kFriend, answer.Get()), S_OK);
    EXPECT_THAT(events->indexes, ElementsAre(Pair(kFriend, 4)));
    ComPtr<IYKData> info;
    ASSERT_EQ(pelmoShow->GetPelmoShowInfo(kFriend, &info), S_OK);
    EXPECT_EQ(Bag::Get<BYTE>(info, PelmoShowInfo::SystemIndex, 0), 4);
    EXPECT_EQ(pelmoShow->ReceivePelmoShow(kFriend, Util::Data::CreateYKData({{L"cImageType", BYTE{5}}}).Get()), E_FAIL);
}

TEST_F(PelmoShowMgrTest, TheFirstLookUpDrawsTheOwnIndexOnceAndClearsAPictureWhoseFileHasGone)
{
    ComPtr<IYKData> info;
    ASSERT_EQ(pelmoShow->GetPelmoShowInfo(kSelfUin, &info), S_OK);
    const BYTE drawn = Bag::Get<BYTE>(info, PelmoShowInfo::SystemIndex, 0);
    // The draw gives 1 to 11 and leaves out 0, although index 0 has a picture too. The result is
    // kept in the user's record, so later look-ups return the same one.
    EXPECT_GE(drawn, 1);
    EXPECT_LE(drawn, 11);
    ASSERT_EQ(pelmoShow->GetPelmoShowInfo(kSelfUin, &info), S_OK);
    EXPECT_EQ(Bag::Get<BYTE>(info, PelmoShowInfo::SystemIndex, 0), drawn);
    EXPECT_EQ(Bag::Get<BYTE>(Record(kSelfUin), ContactRecord::PelmoShowIndex, 0), drawn);

    // The next run, whose first look is at a friend whose picture has gone.
    StoreOldPicture("x");
    // The test's own references have to go before the plug-in stops; they are fetched again after
    // the restart, and TearDown releases those.
    images.Reset();
    pelmoShow.Reset();
    host().core.StopPlugin();
    FS::DeleteFileW(FriendFile());
    ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
    images = Com::Query<IContactImageMgr>(host().core.FindService(__uuidof(IContactImageMgr)));
    pelmoShow = Com::Query<IPelmoShow>(host().core.FindService(__uuidof(IPelmoShow)));
    // The record still says custom after the restart. It is the look-up below that finds the file
    // gone, empties the path and falls back to the system type.
    ASSERT_EQ(Type(kFriend), ImageType::Custom);
    ASSERT_EQ(pelmoShow->GetPelmoShowInfo(kFriend, &info), S_OK);
    EXPECT_EQ(Bag::GetString(info, PelmoShowInfo::CustomFile), L"");
    EXPECT_EQ(Stored(kFriend), L"");
    EXPECT_EQ(Type(kFriend), ImageType::System);
}

} // namespace

namespace {

TEST_F(PelmoShowMgrTest, AFetchThatCannotStartIsTriedAfreshNextTime)
{
    // Reaches behind the interface to the class, because GetOrCreateTask is not part of
    // IPelmoShow.
    auto* const service = dynamic_cast<CPelmoShowMgr*>(pelmoShow.Get());
    ASSERT_TRUE(service);
    EXPECT_EQ(service->GetOrCreateTask(0), nullptr);
    // One task per contact: the second call returns the task made by the first, which is what lets
    // repeated answers share a fetch. User 0 gets none.
    EXPECT_EQ(service->GetOrCreateTask(kFriend), service->GetOrCreateTask(kFriend));

    // Nobody can call himself.
    CCustomPelmoShowTaskMgr task(kSelfUin);
    EXPECT_EQ(FS::ConvertToPureFile(task.FilePath()),
              FS::ConvertToPureFile(L"UserDataMisc:Vezzo\\pelmoshow_" + std::to_wstring(kSelfUin) + L".gif"));
    // Tried twice because a failed start must not leave the task looking busy: the second call has
    // to attempt the start again and report the failure, not claim that a fetch is under way.
    EXPECT_FALSE(task.StartRequestForRecving({}));
    EXPECT_FALSE(task.StartRequestForRecving({}));
}

} // namespace
