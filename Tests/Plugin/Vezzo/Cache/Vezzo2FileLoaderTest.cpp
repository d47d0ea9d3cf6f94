/*
 * Drives CVezzo2FileLoader against a sandbox HTTP server, with time stamps and snapshots that the
 * tests control, and checks its cache files, stored stamps, requests and answers. The usual path
 * is to set a user's stamps, serve his XML, call Refresh and then CompleteSnapshot; where a new
 * snapshot is due, the sink stays empty until that last call. Tests that need requests to overlap
 * call GetFile directly and run the loop themselves. Tests on RefreshedLoaderTest start with Ben's
 * cache filled and count requests from there, while those on LoaderTest fill the cache as they go.
 */
#include "LoaderFixture.h"

#include "Sdk/Client.h"
#include "Server/Service.h"
#include "Services/IYKVezzoActionMgr.h"
#include "Support/FileFaults.h"

#include <random>

using testing::AllOf;
using testing::Each;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Not;
using testing::Pair;
using testing::UnorderedElementsAre;

namespace {

// These are the reports that the fault test expects in its event list, where their order counts.
// kXmlDownloaded comes before a digest or extraction report, and kXmlFailed before the network or
// logic report that gives the reason.
constexpr wchar_t kXmlDownloaded[] = L"D01BF484-E5EA-4710-B617-4A74CE37005C";
constexpr wchar_t kXmlNoDigest[] = L"7753B544-322B-49ba-995B-A3688236156C";
constexpr wchar_t kXmlDigestMismatch[] = L"CB0F0DC7-244B-4934-A987-C5195C4775D9";
constexpr wchar_t kXmlNotExtracted[] = L"64DFA2B4-3A1E-4547-BE8A-2F3B8A0A0C28";
constexpr wchar_t kXmlFailed[] = L"7B58C51E-48FF-4230-B055-9046982C2467";
constexpr wchar_t kXmlNetworkFailure[] = L"53478D40-DF86-443d-83F9-98C173954E58";
constexpr wchar_t kXmlLogicFailure[] = L"41D83413-43B0-4348-A4F9-8EA1905559C1";

std::wstring AvatarXml(DWORD uin)
{
    return CVezzo2FileLoader::GetXmlPath(uin, XmlKind::Avatar);
}

std::wstring FunctionXml(DWORD uin)
{
    return CVezzo2FileLoader::GetXmlPath(uin, XmlKind::Function);
}

// The result is optional so that one comparison covers both whether the file is there and its
// bytes.
std::optional<std::vector<BYTE>> Content(const std::wstring& path)
{
    return Util::FS::ReadWholeFile(path);
}

// The keys of the bag with their values as text, so that an answer reads as a whole.
std::map<std::wstring, std::wstring> Describe(IYKData* bag)
{
    // A null bag gives an empty map, which equals none of the expected answers, so a lost bag
    // shows as a mismatch instead of a crash.
    std::map<std::wstring, std::wstring> described;
    std::vector<CYKStringW> keys;
    if (bag)
        bag->GetKeys(&keys);
    for (const CYKStringW& key : keys) {
        // The lookup is dereferenced without a check because the key has just come from the same
        // bag.
        described[key] = std::visit(
            [](const auto& value) -> std::wstring {
                using T = std::decay_t<decltype(value)>;
                // The types are compared exactly and numbers carry their type in the text. A
                // result stored as a DWORD would read "dword 0" instead of "int 0" and fail,
                // although the number is the same.
                if constexpr (std::is_same_v<T, CYKStringW>)
                    return value;
                else if constexpr (std::is_same_v<T, bool>)
                    return value ? L"true" : L"false";
                else if constexpr (std::is_same_v<T, int>)
                    return L"int " + std::to_wstring(value);
                else if constexpr (std::is_same_v<T, DWORD>)
                    return L"dword " + std::to_wstring(value);
                else
                    return L"?";
            },
            *bag->Find(key.c_str()));
    }
    return described;
}

// Answers are compared as whole maps, so an extra or absent key fails too. Without a function XML
// the strXmlFunc key is still expected, with an empty text.
std::map<std::wstring, std::wstring> UpdatedAnswer(DWORD uin, DWORD avatarStamp, DWORD functionStamp, bool withFunction)
{
    return {
        {L"strImageFilePath", AvatarXml(uin)},
        {L"strXmlFunc", withFunction ? FunctionXml(uin) : L""},
        {L"nDownloadReulst", L"int 0"},
        {L"dwAVXmlTimeStamp", L"dword " + std::to_wstring(avatarStamp)},
        {L"dwFTXmlTimeStamp", L"dword " + std::to_wstring(functionStamp)},
    };
}

// Differs from the answer after an update in two places: the result is 2 instead of 0, and
// bNoNeedUpdate is added, a key that an updated answer must not have.
std::map<std::wstring, std::wstring> NoUpdateAnswer(DWORD uin, DWORD avatarStamp, DWORD functionStamp,
                                                    bool withFunction)
{
    auto answer = UpdatedAnswer(uin, avatarStamp, functionStamp, withFunction);
    answer[L"nDownloadReulst"] = L"int 2";
    answer[L"bNoNeedUpdate"] = L"true";
    return answer;
}

// A failed answer has the result and nothing else: no paths and no time stamps, even when an older
// XML is still in the cache.
const std::map<std::wstring, std::wstring> kFailedAnswer = {{L"nDownloadReulst", L"int 1"}};

// Ben's avatar: one item of his function set he also wears, and file layers and types of one and two digits.
const std::initializer_list<TestItem> kBenAvatar = {{705, 2, 9}, {706, 12, 1, 12}};
// The fields are item number, file layer, time stamp and a type that is 3 when left out. {800, 0,
// 4} is requested as /item/800-99-03, because layer 0 is written as 99 in an address, but is
// stored as 0\800-0.swf, in the folder of the number's last digit.
const std::initializer_list<TestItem> kBenFunction = {{706, 12, 1, 12}, {800, 0, 4}};

TEST_F(LoaderTest, BringsAnEmptyCacheUpToDateAndAnswersOnceTheSnapshotIsMade)
{
    stamps->Set(kBen, 100, 200);
    ServeXml(kBen, XmlKind::Avatar, kBenAvatar);
    ServeXml(kBen, XmlKind::Function, kBenFunction);

    const auto sink = Refresh(kBen);
    EXPECT_THAT(sink->answers, IsEmpty()) << "before the snapshot";
    // Once, or twice when the avatar's items are in before the function XML brings one more.
    EXPECT_THAT(snapshots->asked, AllOf(Not(IsEmpty()), Each(Pair(kBen, L"GlobalDataMisc:Vezzo\\xml2\\10002.xml"))));
    EXPECT_EQ(AvatarXml(kBen), L"GlobalDataMisc:Vezzo\\xml2\\10002.xml");
    EXPECT_EQ(FunctionXml(kBen), L"GlobalDataMisc:Vezzo\\xml2\\10002_f.xml");
    const std::string outfit = Outfit(kBenAvatar);
    // What is installed is the XML from inside the cabinet, byte for byte, not the cabinet that
    // the server sent.
    EXPECT_EQ(Content(AvatarXml(kBen)), std::optional(std::vector<BYTE>(outfit.begin(), outfit.end())));
    // Item 706 is in both XML files, so a count of one also shows that the second mention starts
    // no second download.
    for (const char* item : {"/item/705-02-03", "/item/706-12-12", "/item/800-99-03"})
        EXPECT_EQ(server->RequestCount(item), 1u) << item;
    for (const wchar_t* file : {L"5\\705-2.swf", L"6\\706-12.swf", L"0\\800-0.swf"})
        EXPECT_TRUE(FS::IsFileExist(GetGlobalDataMiscDir() + file)) << file;
    // The pair holds the avatar stamp first and the function stamp second, here and in the other
    // tests.
    EXPECT_EQ(StoredStamps(kBen), std::pair(100ul, 200ul));

    // What the service is told of the request.
    const auto requests = server->Requests();
    const auto avatarRequest = std::ranges::find(requests, XmlPath(kBen, XmlKind::Avatar), &Sandbox::HttpRequest::path);
    // This must be an ASSERT, because the iterator is dereferenced in the lines below.
    ASSERT_NE(avatarRequest, requests.end());
    EXPECT_EQ(avatarRequest->Header("TimeStamp"), "100");
    EXPECT_EQ(avatarRequest->Header("ClientUin"), std::to_string(kSelfUin));
    EXPECT_EQ(avatarRequest->Header("ClientVersion"), std::to_string(Version::GetClientVersion()));
    // Case is ignored, so the test accepts either case of letters in the encoded signature.
    EXPECT_TRUE(EqualsNoCase(Util::Convert::Utf8ToUnicode(avatarRequest->Header("ClientKey").value_or("")),
                             Util::Encode::Encode16(host().contacts.Signature())));

    CompleteSnapshot(kBen);
    ASSERT_EQ(sink->answers.size(), 1u);
    EXPECT_EQ(sink->answers[0].result, CallbackResult::Succeeded);
    EXPECT_EQ(Describe(sink->answers[0].data.Get()), UpdatedAnswer(kBen, 100, 200, true));
    EXPECT_FALSE(FS::IsFileExist(GetUserSysWinTempDir() + L"10002.xml")) << "the received cabinet stays behind";
    EXPECT_FALSE(FS::IsFileExist(GetUserSysWinTempDir() + L"10002_f_.xml")) << "the extracted XML stays behind";
}

TEST_F(LoaderTest, AfterARestartTheSameRefreshAsksTheServerNothing)
{
    stamps->Set(kBen, 100, 200);
    ServeXml(kBen, XmlKind::Avatar, kBenAvatar);
    ServeXml(kBen, XmlKind::Function, kBenFunction);
    Refresh(kBen);
    CompleteSnapshot(kBen);
    // The baseline is taken before the restart. An equal count afterwards means that neither an
    // XML nor an item was requested again.
    const size_t requests = server->Requests().size();
    snapshots->asked.clear();

    RestartPlugin();
    // The same stamps are given to the restarted plugin, so it can find Ben up to date only by
    // comparing them with what was kept from before the restart.
    stamps->Set(kBen, 100, 200);
    const auto sink = Refresh(kBen);
    EXPECT_EQ(server->Requests().size(), requests);
    EXPECT_THAT(snapshots->asked, IsEmpty());
    // The answer is there without CompleteSnapshot, since the snapshot made before the restart
    // still fits the avatar's stamp.
    ASSERT_EQ(sink->answers.size(), 1u);
    EXPECT_EQ(sink->answers[0].result, CallbackResult::Succeeded);
    EXPECT_EQ(Describe(sink->answers[0].data.Get()), NoUpdateAnswer(kBen, 100, 200, true));
}

TEST_F(LoaderTest, ServerFaultsLeaveTheCacheAsItWasAndTheNextRefreshSucceeds)
{
    // Version 100 is installed first, so that every fault below has an XML and a stored stamp that
    // it could damage.
    stamps->Set(kBen, 100, 0);
    ServeXml(kBen, XmlKind::Avatar, {{705, 2, 9}});
    Refresh(kBen);
    CompleteSnapshot(kBen);

    // The text starts like a cabinet but has no usable header behind the signature. Sent with its
    // own digest it passes the digest check and fails only at extraction.
    const auto brokenCabinet = std::string("MSCF") + std::string(60, '\x01');
    const struct {
        const char* name;
        Sandbox::HttpFault fault;
        // True where the transfer itself fails: the caller then hears a failure. When the download
        // completes but its content is refused or cannot be installed, the caller hears nothing
        // and goes on waiting.
        bool answered;
        std::vector<std::wstring> reports;
        // When set, replaces the served cabinet. It is sent with a matching digest unless the
        // fault overrides that header.
        std::optional<std::string> body = std::nullopt;
        // Keeps the installed XML open during the refresh, so that download, digest and extraction
        // succeed and only the replacement fails.
        bool lockInstalled = false;
        // The digest of the XML inside, not of the cabinet that was sent.
        bool digestOfContent = false;
    } cases[] = {
        {"time-out", {.delay = std::chrono::milliseconds(3000)}, true, {kXmlFailed, kXmlNetworkFailure}},
        {"404", {.status = 404}, true, {kXmlFailed, kXmlLogicFailure}},
        {"500", {.status = 500}, true, {kXmlFailed, kXmlLogicFailure}},
        {"short body", {.cutAfter = 10}, true, {kXmlFailed, kXmlNetworkFailure}},
        {"no digest", {.headers = {{"Content-MD5", ""}}}, false, {kXmlDownloaded, kXmlNoDigest}},
        {"wrong digest",
         {.headers = {{"Content-MD5", Sandbox::Base64(Sandbox::Md5("another"))}}},
         false,
         {kXmlDownloaded, kXmlDigestMismatch}},
        {"broken cabinet", {}, false, {kXmlDownloaded, kXmlNotExtracted}, brokenCabinet},
        // Spoilt on its way: the digest is compared before the cabinet is opened.
        {"cabinet spoilt on its way",
         {.headers = {{"Content-MD5", Sandbox::Base64(Sandbox::Md5("the cabinet as it was made"))}}},
         false,
         {kXmlDownloaded, kXmlDigestMismatch},
         brokenCabinet},
        {"XML in use", {}, false, {kXmlDownloaded}, std::nullopt, true},
        {"digest of the XML inside", {}, false, {kXmlDownloaded, kXmlDigestMismatch}, std::nullopt, false, true},
    };
    // Raised before use, so the first row serves 101 over the installed 100 and each later row is
    // newer than what the row before it left. With an equal stamp the XML would not be requested
    // at all.
    DWORD stamp = 100;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const auto installed = Content(AvatarXml(kBen));
        const auto stored = StoredStamps(kBen);
        stamps->Set(kBen, ++stamp, 0);
        // The item has the row's stamp too. If a rejected XML were used after all, its item would
        // be out of date and its download would show in the count below.
        ServeXml(kBen, XmlKind::Avatar, {{705, 2, stamp}});
        if (row.body)
            server->Put(XmlPath(kBen, XmlKind::Avatar),
                        {.body = *row.body, .headers = {{"Content-MD5", Sandbox::Base64(Sandbox::Md5(*row.body))}}});
        Sandbox::HttpFault fault = row.fault;
        // This digest cannot stand in the table, because the XML contains the stamp, which changes
        // with the row.
        if (row.digestOfContent)
            fault.headers = {{"Content-MD5", Sandbox::Base64(Sandbox::Md5(Outfit({{705, 2, stamp}})))}};
        server->Inject(XmlPath(kBen, XmlKind::Avatar), fault);
        // The delayed answer takes 3000 ms, so a limit of 300 ms is certain to expire first. The
        // other rows get the normal limit back.
        host().http.SetTimeout(row.fault.delay.count() ? 300 : CYKHttpDownload::kTimeoutMs);
        // Share mode 0 denies every other open of the file, so the loader cannot replace it while
        // the handle is held.
        const HANDLE lock = row.lockInstalled ? CreateFileW(FS::ConvertToPureFile(AvatarXml(kBen)).c_str(),
                                                            GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                                              : INVALID_HANDLE_VALUE;
        // Cleared last before the refresh, since the preceding row's successful refresh has left
        // its own reports.
        events.clear();
        // An item's address does not contain its stamp, so earlier rows have already counted on
        // this path. Only the difference across this refresh matters.
        const size_t itemRequests = server->RequestCount(ItemPath({705, 2, stamp}));
        const auto failed = Refresh(kBen);
        // The handle must be closed before the installed XML is read back below, because it shuts
        // out the test's own reading as well.
        if (lock != INVALID_HANDLE_VALUE)
            CloseHandle(lock);

        EXPECT_EQ(events, row.reports);
        if (row.answered) {
            ASSERT_EQ(failed->answers.size(), 1u);
            EXPECT_EQ(failed->answers[0].result, CallbackResult::Failed);
            EXPECT_EQ(Describe(failed->answers[0].data.Get()), kFailedAnswer);
        } else {
            EXPECT_THAT(failed->answers, IsEmpty());
        }
        EXPECT_EQ(Content(AvatarXml(kBen)), installed);
        EXPECT_EQ(StoredStamps(kBen), stored);
        EXPECT_EQ(server->RequestCount(ItemPath({705, 2, stamp})), itemRequests) << "an item of a rejected XML came";
        // Both temporary names are checked: the received cabinet and the XML extracted from it,
        // whose name ends in an underscore.
        for (const wchar_t* left : {L"10002.xml", L"10002_.xml"})
            EXPECT_FALSE(FS::IsFileExist(GetUserSysWinTempDir() + left)) << left;

        // The fault is lifted and the good cabinet served again, since a row may have replaced it.
        // The stored stamp is still the old one, and that is why the next refresh downloads
        // without being forced.
        server->ClearFaults();
        ServeXml(kBen, XmlKind::Avatar, {{705, 2, stamp}});
        const auto next = Refresh(kBen);
        CompleteSnapshot(kBen);
        ASSERT_EQ(next->answers.size(), 1u);
        EXPECT_EQ(Describe(next->answers[0].data.Get()), UpdatedAnswer(kBen, stamp, 0, false));
    }
}

TEST_F(LoaderTest, TwentyUsersAtOnceWithTheAnswersInShuffledOrderAllEndCompleteWithTheirOwnTimeStamps)
{
    // A constant seed makes the delays and the shuffled order the same on every run, so that a
    // failure can be repeated.
    std::mt19937 random(20);
    const auto delay = [&] { return std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 40)(random)); };
    std::vector<DWORD> users;
    for (DWORD uin = 20001; uin <= 20020; ++uin) {
        users.push_back(uin);
        AddAvatarUser(uin);
        // Stamps are derived from the user's number, 21001 and 22001 for user 20001, so an answer
        // that carries another user's stamp, or swaps the two kinds, cannot match.
        stamps->Set(uin, 1000 + uin, 2000 + uin);
        // Everybody also wears item 5000.
        ServeXml(uin, XmlKind::Avatar, {{uin * 10 + 1, 1, 1}, {5000, 1, 1}});
        // User 20001 has items 200011 and 200012 to himself, one in each XML. Item 5000 is in both
        // XML files of all twenty users.
        ServeXml(uin, XmlKind::Function, {{uin * 10 + 2, 1, 1}, {5000, 1, 1}});
        for (const std::string& path : {XmlPath(uin, XmlKind::Avatar), XmlPath(uin, XmlKind::Function),
                                        ItemPath({uin * 10 + 1, 1, 1}), ItemPath({uin * 10 + 2, 1, 1})})
            server->Inject(path, {.delay = delay()});
    }
    std::vector<ComPtr<AnswerSink>> sinks;
    // GetFile is called for all users before the loop runs, so the refreshes overlap. Refresh
    // would bring each one to its end before the next began.
    for (const DWORD uin : users) {
        sinks.push_back(Com::Make<AnswerSink>());
        EXPECT_EQ(loader->GetFile(uin, FALSE, sinks.back().Get()), S_OK);
    }
    Settle();
    // Forty mentions of item 5000 must lead to a single download, whichever XML arrives first.
    EXPECT_EQ(server->RequestCount(ItemPath({5000, 1, 1})), 1u);
    // Each user at least once: the last of his items may come before his function XML, which brings more.
    std::set<DWORD> asked;
    for (const auto& [uin, xml] : snapshots->asked) {
        EXPECT_EQ(xml, AvatarXml(uin));
        asked.insert(uin);
    }
    EXPECT_THAT(asked, ElementsAreArray(users));

    // The snapshots end in another order than the requests were made, so answers handed out by
    // position instead of by user would reach the wrong sinks.
    std::vector<DWORD> order = users;
    std::ranges::shuffle(order, random);
    for (const DWORD uin : order)
        CompleteSnapshot(uin);
    for (size_t i = 0; i < users.size(); ++i) {
        SCOPED_TRACE(users[i]);
        ASSERT_EQ(sinks[i]->answers.size(), 1u);
        EXPECT_EQ(sinks[i]->answers[0].uin, users[i]);
        EXPECT_EQ(Describe(sinks[i]->answers[0].data.Get()),
                  UpdatedAnswer(users[i], 1000 + users[i], 2000 + users[i], true));
    }
}

TEST_F(LoaderTest, RunsAtMostEightItemDownloadsAndFetchesASharedItemOnce)
{
    std::vector<TestItem> items;
    // Ten items are two more than may be downloaded at once, so a missing limit would show as nine
    // or ten requests.
    for (DWORD no = 1; no <= 10; ++no)
        items.push_back({no, 1, 1});
    // Ben and Cleo wear the same ten items.
    for (const DWORD uin : {kBen, kCleo}) {
        stamps->Set(uin, 100, 0);
        std::string xml = "<avatar>";
        for (const TestItem& item : items)
            xml += "<item flyr=\"1\"><file id=\"" + Text(item.no) + "\" t=\"3\" ts=\"1\"/></item>";
        xml += "</avatar>";
        const auto cabinet = Sandbox::MakeCabinet({{"a.xml", xml}});
        ASSERT_TRUE(cabinet);
        server->Put(XmlPath(uin, XmlKind::Avatar),
                    {.body = *cabinet, .headers = {{"Content-MD5", Sandbox::Base64(Sandbox::Md5(*cabinet))}}});
    }
    for (const TestItem& item : items) {
        // The Server header matters: an item that comes without the expected tag is refused, as
        // the test of failed items shows.
        server->Put(ItemPath(item), {.body = "item", .headers = {{"Server", kServerTag}}});
        // Held downloads never give up their place, which keeps the number of requests at the
        // limit until the test releases them.
        server->Inject(ItemPath(item), {.delay = Sandbox::HttpFault::kForever});
    }
    const auto itemRequests = [&] {
        size_t count = 0;
        for (const TestItem& item : items)
            count += server->RequestCount(ItemPath(item));
        return count;
    };

    const auto ben = Com::Make<AnswerSink>();
    const auto cleo = Com::Make<AnswerSink>();
    loader->GetFile(kBen, FALSE, ben.Get());
    loader->GetFile(kCleo, FALSE, cleo.Get());
    ASSERT_TRUE(host().loop.RunUntil([&] { return itemRequests() == 8; }));
    // Reaching eight does not prove that it stops there. The extra rounds give the loader the
    // chance to start a ninth download while the eight are still held.
    for (int i = 0; i < 20; ++i)
        host().loop.Pump();
    EXPECT_EQ(itemRequests(), 8u);

    // Release frees the downloads that are held now. Clearing the faults keeps the last two items,
    // which are requested only afterwards, from being held in their turn.
    server->Release();
    server->ClearFaults();
    Settle();
    // Both users list all ten items, yet each item is requested once: the second user waits for
    // the download that the first one started.
    for (const TestItem& item : items)
        EXPECT_EQ(server->RequestCount(ItemPath(item)), 1u) << item.no;
    EXPECT_THAT(snapshots->asked, UnorderedElementsAre(Pair(kBen, AvatarXml(kBen)), Pair(kCleo, AvatarXml(kCleo))));
}

// Ben with his avatar and function XML and all their items in the cache, the snapshot made from them.
class RefreshedLoaderTest : public LoaderTest {
protected:
    void SetUp() override
    {
        // The base must come first, since it sets up what the lines below use.
        LoaderTest::SetUp();
        stamps->Set(kBen, 100, 200);
        ServeXml(kBen, XmlKind::Avatar, kBenAvatar);
        ServeXml(kBen, XmlKind::Function, kBenFunction);
        Refresh(kBen);
        CompleteSnapshot(kBen);
        // Both records are reset after the refresh is complete, so that the tests see only what
        // they cause themselves.
        snapshots->asked.clear();
        requests = server->Requests().size();
    }

    // The number of requests that SetUp has caused. The server's list is not emptied, so tests
    // compare with this value, or with this value plus what they expect.
    size_t requests = 0;
};

TEST_F(RefreshedLoaderTest, AnswersWithTheSnapshotWhenItIsMissingOrOfAnotherVersion)
{
    const struct {
        const char* name;
        bool removeJpg;
        DWORD madeFrom;
        BOOL tooOld;
    } cases[] = {
        {"no snapshot", true, 100, FALSE},
        {"snapshot of another version", false, 99, FALSE},
        {"Flash player too old for snapshots", true, 100, TRUE},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        if (row.removeJpg)
            FS::DeleteFileW(snapshots->JpgPath(kBen));
        // Ben's avatar has stamp 100, so a snapshot recorded as made from 99 counts as out of date
        // even though its file exists.
        snapshots->made[kBen] = row.madeFrom;
        snapshots->tooOld = row.tooOld;
        snapshots->asked.clear();

        const auto sink = Refresh(kBen);
        EXPECT_EQ(server->Requests().size(), requests) << "nothing is downloaded";
        // With a player that is too old nothing would ever complete a snapshot, so the answer must
        // come at once and without one being asked for.
        if (row.tooOld) {
            EXPECT_THAT(snapshots->asked, IsEmpty());
        } else {
            EXPECT_THAT(snapshots->asked, ElementsAre(Pair(kBen, AvatarXml(kBen))));
            EXPECT_THAT(sink->answers, IsEmpty());
            CompleteSnapshot(kBen);
        }
        ASSERT_EQ(sink->answers.size(), 1u);
        // The answer is the one for an update although nothing was downloaded.
        EXPECT_EQ(Describe(sink->answers[0].data.Get()), UpdatedAnswer(kBen, 100, 200, true));
    }
}

TEST_F(RefreshedLoaderTest, AFailedSnapshotAnswersNobodyAndTheNextRefreshStartsOver)
{
    FS::DeleteFileW(snapshots->JpgPath(kBen));
    const auto failed = Refresh(kBen);
    // The second argument makes the snapshot end with an error. The caller is not told of it and
    // stays registered.
    CompleteSnapshot(kBen, 3);
    EXPECT_THAT(failed->answers, IsEmpty());

    const auto next = Refresh(kBen);
    // One was asked for by the refresh that failed and one by the next. If the failed snapshot
    // still counted as under way, the second would not be asked for.
    EXPECT_EQ(snapshots->asked.size(), 2u);
    CompleteSnapshot(kBen);
    // The first caller still waited, and hears the answer once.
    EXPECT_EQ(failed->answers.size(), 1u);
    EXPECT_EQ(next->answers.size(), 1u);
}

TEST_F(RefreshedLoaderTest, WithOnlyTheFunctionXmlStaleTheCallerIsAnsweredAtOnce)
{
    // Only the function stamp rises, from 200 to 201. The avatar and its snapshot are still
    // current, and that is enough to answer the caller.
    stamps->Set(kBen, 100, 201);
    ServeXml(kBen, XmlKind::Function, {{706, 12, 1, 12}, {900, 1, 1}});
    const auto sink = Com::Make<AnswerSink>();
    loader->GetFile(kBen, FALSE, sink.Get());
    // Checked before the loop runs, so the answer must come from within GetFile. It still gives
    // function stamp 200, the version that is in the cache at that moment.
    ASSERT_EQ(sink->answers.size(), 1u);
    EXPECT_EQ(Describe(sink->answers[0].data.Get()), NoUpdateAnswer(kBen, 100, 200, true));

    Settle();
    // The download goes on behind the answer. When it ends, the new stamp is stored and item 900
    // fetched, but the caller must not be called a second time.
    EXPECT_EQ(sink->answers.size(), 1u);
    EXPECT_EQ(StoredStamps(kBen), std::pair(100ul, 201ul));
    EXPECT_EQ(server->RequestCount("/item/900-01-03"), 1u);
}

TEST_F(RefreshedLoaderTest, AFunctionXmlThatComesLastWithNothingToFetchEndsTheRefresh)
{
    // Cleo wears what Ben's refresh brought; her function XML is held back until her avatar XML has come.
    stamps->Set(kCleo, 101, 201);
    ServeXml(kCleo, XmlKind::Avatar, kBenAvatar);
    ServeXml(kCleo, XmlKind::Function, kBenAvatar);
    server->Inject(XmlPath(kCleo, XmlKind::Function), {.delay = Sandbox::HttpFault::kForever});
    const auto sink = Com::Make<AnswerSink>();
    loader->GetFile(kCleo, FALSE, sink.Get());
    // Released only once it is held, so that the release cannot come first.
    ASSERT_TRUE(host().loop.RunUntil([&] {
        // A stored avatar stamp of 101 shows that the avatar XML is installed, and the count shows
        // that the function request has reached the server.
        return StoredStamps(kCleo).first == 101 && server->RequestCount(XmlPath(kCleo, XmlKind::Function)) == 1;
    }));
    EXPECT_THAT(snapshots->asked, IsEmpty()) << "her function XML is missing";

    server->Release();
    Settle();
    EXPECT_EQ(server->Requests().size(), requests + 2) << "only the two XML files";
    EXPECT_THAT(snapshots->asked, ElementsAre(Pair(kCleo, AvatarXml(kCleo))));
    CompleteSnapshot(kCleo);
    ASSERT_EQ(sink->answers.size(), 1u);
    EXPECT_EQ(Describe(sink->answers[0].data.Get()), UpdatedAnswer(kCleo, 101, 201, true));
}

TEST_F(RefreshedLoaderTest, TellsWhereAUsersFilesAreFromTheItemCookies)
{
    const auto files = [&](DWORD uin) {
        CYKBSTR avatar;
        CYKBSTR function;
        BOOL complete = TRUE;
        const HRESULT result = loader->GetXmlFiles(uin, avatar.Put(), function.Put(), &complete);
        return std::tuple(result, avatar.Text(), function.Text(), complete);
    };
    EXPECT_EQ(files(kBen), std::tuple(S_OK, AvatarXml(kBen), FunctionXml(kBen), TRUE));

    // Once the items are known complete, only the XML is looked for.
    FS::DeleteFileW(CVezzo2FileLoader::GetItemFilePath(705, 2));
    EXPECT_EQ(files(kBen), std::tuple(S_OK, AvatarXml(kBen), FunctionXml(kBen), TRUE));

    // A function XML that is gone gives an empty path, but the result stays S_OK and the items
    // still count as complete.
    FS::DeleteFileW(FunctionXml(kBen));
    EXPECT_EQ(files(kBen), std::tuple(S_OK, AvatarXml(kBen), std::wstring(), TRUE));

    // The list starts with an entry to show that the calls append and do not clear it. Over both
    // calls only the file of item 706 is added: that of 705 was deleted above, and so was the
    // function XML.
    std::vector<CYKStringW> list = {L"kept"};
    EXPECT_EQ(loader->GetItemFileList(kBen, TRUE, &list), S_FALSE);
    EXPECT_EQ(loader->GetItemFileList(kBen, FALSE, &list), S_OK);
    EXPECT_THAT(list, ElementsAre(L"kept", CVezzo2FileLoader::GetItemFilePath(706, 12)));

    // The reference changes the host's own record of the contact. Ben's XML is still on disk, yet
    // without his flags the files are no longer reported.
    Host::Contact& ben = *host().contacts.Find(kBen);
    ben.flags = 0;
    ben.vasFlags.clear();
    EXPECT_EQ(std::get<0>(files(kBen)), S_FALSE) << "no longer an avatar user";
    EXPECT_EQ(std::get<3>(files(kBen)), FALSE);

    // The values start at 1 so that the zeros below prove that both are written even when the call
    // fails, as it does for Cleo, of whom nothing is stored.
    DWORD avatar = 1;
    DWORD function = 1;
    EXPECT_EQ(loader->GetXmlInfo(kCleo, &avatar, &function), E_FAIL);
    EXPECT_EQ(std::pair(avatar, function), std::pair(0ul, 0ul));
    EXPECT_EQ(loader->GetXmlInfo(kBen, nullptr, &function), E_POINTER);
}

TEST_F(RefreshedLoaderTest, FetchesTheTimeStampsOnceForForcedRefreshesAndAnswersFailures)
{
    // Two forced refreshes before the server answers share its answer.
    const auto first = Refresh(kBen, TRUE);
    // This call joins the fetch that the first one started, so the single answer below serves both
    // callers.
    const auto second = Refresh(kBen, TRUE);
    EXPECT_EQ(stamps->fetches, 1);
    stamps->Answer(true);
    Settle();
    for (const auto& sink : {first, second}) {
        ASSERT_EQ(sink->answers.size(), 1u);
        EXPECT_EQ(Describe(sink->answers[0].data.Get()), NoUpdateAnswer(kBen, 100, 200, true));
    }

    const auto failed = Refresh(kBen, TRUE);
    stamps->Answer(false);
    ASSERT_EQ(failed->answers.size(), 1u);
    EXPECT_EQ(failed->answers[0].result, CallbackResult::Failed);
    EXPECT_EQ(Describe(failed->answers[0].data.Get()), kFailedAnswer);

    stamps->refuse = true;
    // The third argument is the result expected of GetFile. A fetch that cannot even be started
    // fails the call and still gives the caller his failed answer.
    const auto refused = Refresh(kBen, TRUE, E_FAIL);
    ASSERT_EQ(refused->answers.size(), 1u);
    EXPECT_EQ(Describe(refused->answers[0].data.Get()), kFailedAnswer);

    // A user whose time stamps are not cached yet is fetched too.
    stamps->refuse = false;
    stamps->cached.erase(kBen);
    const auto uncached = Refresh(kBen);
    // One fetch for the two that shared it, then the failed one, the refused one and this one make
    // four. A refused attempt counts as well.
    EXPECT_EQ(stamps->fetches, 4);
    stamps->Answer(true);
    EXPECT_EQ(uncached->answers.size(), 1u);
    EXPECT_EQ(server->Requests().size(), requests);
}

TEST_F(LoaderTest, TakesTheXmlTasksLastInFirstOutAndKeepsTheTimeStampsOfDownloadsUnderWay)
{
    const std::vector<DWORD> later = {10004, 10005, 10006};
    // The suffixes are needed because a braced list in a for loop must have one element type, and
    // kBen is a DWORD.
    for (const DWORD uin : {kBen, 10004ul, 10005ul, 10006ul}) {
        stamps->Set(uin, 100, 0);
        ServeXml(uin, XmlKind::Avatar, {{uin, 1, 1}});
    }
    // Ben's download is held so that the XML requests made after it have to wait on the stack,
    // where their order can be seen.
    server->Inject(XmlPath(kBen, XmlKind::Avatar), {.delay = Sandbox::HttpFault::kForever});
    const auto ben = Com::Make<AnswerSink>();
    loader->GetFile(kBen, FALSE, ben.Get());
    ASSERT_TRUE(host().loop.RunUntil([&] { return server->RequestCount(XmlPath(kBen, XmlKind::Avatar)) == 1; }));
    for (const DWORD uin : later)
        loader->GetFile(uin, FALSE, nullptr);
    // A user who waits on the stack already keeps his place, and the time stamp he was pushed with.
    stamps->Set(10004, 150, 0);
    loader->GetFile(10004, FALSE, nullptr);

    server->Release();
    server->ClearFaults();
    Settle();
    std::vector<std::string> order;
    // Item requests fall between those for the XML files, so only the outfit paths are kept.
    for (const Sandbox::HttpRequest& request : server->Requests()) {
        if (request.path.starts_with("/outfit/"))
            order.push_back(request.path);
    }
    // Users 10004, 10005 and 10006 were pushed in that order and come off in reverse, after Ben,
    // whose download was under way before them.
    EXPECT_THAT(order, ElementsAre(XmlPath(kBen, 1), XmlPath(10006, 1), XmlPath(10005, 1), XmlPath(10004, 1)));
    const auto requests = server->Requests();
    const auto first10004 = std::ranges::find(requests, XmlPath(10004, 1), &Sandbox::HttpRequest::path);
    // The request goes out with the stamp that was pushed, 100, while the stamp stored after the
    // download is the newer 150.
    EXPECT_EQ(first10004->Header("TimeStamp"), "100");
    EXPECT_EQ(StoredStamps(10004), std::pair(150ul, 0ul));
    EXPECT_EQ(StoredStamps(kBen), std::pair(100ul, 0ul)) << "the other users' requests dropped Ben's";
    EXPECT_EQ(snapshots->asked.size(), 4u);
}

TEST_F(LoaderTest, AFailedItemReleasesItsCallersAndIsFetchedAgainByTheNextRefresh)
{
    stamps->Set(kBen, 100, 0);
    ServeXml(kBen, XmlKind::Avatar, {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}});
    // Item 2 comes from elsewhere than the item servers; item 3 cannot be put where it belongs.
    server->Put(ItemPath({2, 1, 1}), {.body = "item", .headers = {{"Server", "Other"}}});
    const std::wstring blocked = CVezzo2FileLoader::GetItemFilePath(3, 1);
    // A directory with the item's own file name makes the download succeed and the move into the
    // cache fail.
    ASSERT_TRUE(FS::CreateDirectoryW(blocked));

    const auto sink = Refresh(kBen);
    EXPECT_THAT(sink->answers, IsEmpty());
    EXPECT_THAT(snapshots->asked, IsEmpty());
    // Item 1 is kept although the refresh as a whole has failed, so the next one need not fetch it
    // again.
    EXPECT_TRUE(FS::IsFileExist(CVezzo2FileLoader::GetItemFilePath(1, 1)));
    EXPECT_FALSE(FS::IsFileExist(CVezzo2FileLoader::GetItemFilePath(2, 1)));
    CYKBSTR avatar;
    CYKBSTR function;
    BOOL complete = TRUE;
    EXPECT_EQ(loader->GetXmlFiles(kBen, avatar.Put(), function.Put(), &complete), S_FALSE);
    // An incomplete set is reported through both the result and the flag. The flag starts as TRUE,
    // so it must really have been written.
    EXPECT_FALSE(complete);

    // Serving the XML again also puts item 2 back with the server tag that the loader accepts.
    ServeXml(kBen, XmlKind::Avatar, {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}});
    RemoveDirectoryW(FS::ConvertToPureFile(blocked).c_str());
    const auto next = Refresh(kBen);
    // Item 1 is in the cache and stays at one request. Items 2 and 3 reach two, so a failed item
    // is not remembered as fetched or as under way.
    EXPECT_EQ(server->RequestCount(ItemPath({1, 1, 1})), 1u);
    EXPECT_EQ(server->RequestCount(ItemPath({2, 1, 1})), 2u);
    EXPECT_EQ(server->RequestCount(ItemPath({3, 1, 1})), 2u);
    CompleteSnapshot(kBen);
    ASSERT_EQ(next->answers.size(), 1u);
    EXPECT_EQ(Describe(next->answers[0].data.Get()), UpdatedAnswer(kBen, 100, 0, false));
    // Unlike the caller of a failed snapshot, the first caller was dropped when the items failed
    // and does not hear of the later success.
    EXPECT_THAT(sink->answers, IsEmpty());
}

// The faces that the user's avatar can act out follow his outfit, also when the new one brings no item to fetch.
TEST_F(LoaderTest, ANewOutfitGivesTheUserItsFacesAlsoWithNothingToFetch)
{
    const auto actions = Util::Core::GetService<IYKVezzoActionMgr>();
    ASSERT_TRUE(actions);
    const auto faces = [&] {
        std::vector<DWORD> kept;
        actions->GetUserActionFace(kBen, &kept, FALSE);
        return kept;
    };
    stamps->Set(kBen, 100, 0);
    // The fourth field repeats the usual type 3 so that the fifth, the faces separated by bars,
    // can be given.
    ServeXml(kBen, XmlKind::Avatar, {{705, 2, 9, 3, "5|7"}});
    Refresh(kBen);
    CompleteSnapshot(kBen);
    ASSERT_THAT(faces(), ElementsAre(5u, 7u));

    // The same item, current in the cache, now with other faces.
    stamps->Set(kBen, 101, 0);
    // The avatar stamp rises but the item keeps stamp 9, so the XML is fetched and the item is
    // not. The faces must then be taken from the XML and not from an item's arrival.
    ServeXml(kBen, XmlKind::Avatar, {{705, 2, 9, 3, "12"}});
    Refresh(kBen);
    CompleteSnapshot(kBen);
    EXPECT_EQ(server->RequestCount("/item/705-02-03"), 1u);
    EXPECT_EQ(StoredStamps(kBen), std::pair(101ul, 0ul));
    // The new outfit replaces the earlier faces 5 and 7 and does not add to them.
    EXPECT_THAT(faces(), ElementsAre(12u));
}

TEST_F(LoaderTest, AnswersAUserWithoutAnAvatarAtOnce)
{
    host().contacts.Add(10009);
    // The refresh is forced, yet no time stamps are fetched: whether the user has an avatar is
    // decided before that.
    const auto sink = Refresh(10009, TRUE);
    ASSERT_EQ(sink->answers.size(), 1u);
    EXPECT_EQ(sink->answers[0].result, CallbackResult::Succeeded);
    const auto answer = Describe(sink->answers[0].data.Get());
    EXPECT_EQ(answer.at(L"bNoNeedUpdate"), L"true");
    EXPECT_EQ(answer.at(L"nDownloadReulst"), L"int 2");
    EXPECT_EQ(stamps->fetches, 0);
    EXPECT_THAT(server->Requests(), IsEmpty());
}

TEST_F(LoaderTest, RefusesRequestsWithoutItsStores)
{
    // The loader is released before its plugin stops, and the service is taken away before the
    // plugin starts again, so the new loader never gets to see the stores.
    loader.Reset();
    host().core.StopPlugin();
    host().core.SetService(__uuidof(IHostDataStores), nullptr);
    ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
    Prepare();
    stamps->Set(kBen, 100, 0);
    const auto sink = Refresh(kBen, FALSE, E_FAIL);
    // The refusal is told by the E_FAIL of the call alone, unlike a refused stamp fetch, which
    // also answers the caller.
    EXPECT_THAT(sink->answers, IsEmpty());
    EXPECT_THAT(server->Requests(), IsEmpty());
}

// A cabinet made by gcab, holding outfit.xml.
const std::string kGcabCabinet(
    "\x4d\x53\x43\x46\x00\x00\x00\x00\x92\x00\x00\x00\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x00\x00\x00\x03\x01\x01\x00"
    "\x01\x00\x00\x00\x00\x00\x00\x00\x47\x00\x00\x00\x01\x00\x01\x00\x4c\x00\x00\x00\x00\x00\x00\x00\x00\x00\x9d\x5d"
    "\xda\x64\x20\x00\x6f\x75\x74\x66\x69\x74\x2e\x78\x6d\x6c\x00\x62\x74\xd2\x3d\x43\x00\x4c\x00\x43\x4b\xb3\x49\x2c"
    "\x4b\x2c\x49\x2c\xb2\xb3\xc9\x2c\x49\xcd\x55\xc8\xa9\x2c\xb2\x55\x32\x54\x52\x48\x03\x33\x8c\x94\xec\x6c\xd2\x32"
    "\x73\x52\x15\x32\x53\x6c\x95\xcc\x0d\x4c\x95\x14\x4a\x6c\x95\x8c\x81\x64\xb1\xad\x92\xa5\x92\xbe\x9d\x8d\x3e\x48"
    "\x13\x90\x82\x9a\x01\x00",
    146);
// The XML that the cabinet above extracts to. The array ends with a null character that is not
// part of the file, so comparisons leave off the last byte.
constexpr char kGcabContent[] =
    "<avatar><item lyr=\"1\" flyr=\"2\"><file id=\"705\" t=\"3\" ts=\"9\"/></item></avatar>";

TEST_F(LoaderTest, AcceptsACabinetMadeByGcab)
{
    stamps->Set(kBen, 100, 0);
    // The cabinet comes from another tool than the ones made by the sandbox, so this shows that
    // the loader does not depend on the sandbox's way of writing them.
    server->Put(XmlPath(kBen, XmlKind::Avatar),
                {.body = kGcabCabinet, .headers = {{"Content-MD5", Sandbox::Base64(Sandbox::Md5(kGcabCabinet))}}});
    server->Put(ItemPath({705, 2, 9}), {.body = "item", .headers = {{"Server", kServerTag}}});
    Refresh(kBen);
    EXPECT_EQ(Content(AvatarXml(kBen)),
              std::optional(std::vector<BYTE>(std::begin(kGcabContent), std::end(kGcabContent) - 1)));
    EXPECT_THAT(snapshots->asked, ElementsAre(Pair(kBen, AvatarXml(kBen))));
}

TEST_F(LoaderTest, ExtractsTheFirstFileOfACabinetUnderTheTargetsName)
{
    const std::wstring folder = FS::ConvertToPureFile(GetGlobalDataMiscDir());
    // Writes through the root key, but returns the plain path, which is the form that ExtractCab
    // is given for both source and target.
    const auto write = [&](const std::wstring& name, const std::string& bytes) {
        Util::FS::WriteWholeFile(GetOSRootKey() + folder + name, std::vector<BYTE>(bytes.begin(), bytes.end()));
        return folder + name;
    };
    // Two files in one cabinet show that the first is chosen by its place and that its own name is
    // not used for the target.
    const std::wstring two =
        write(L"two.cab", *Sandbox::MakeCabinet({{"first.xml", "first"}, {"second.xml", "second"}}));
    const std::wstring gcab = write(L"gcab.cab", kGcabCabinet);
    const std::wstring broken = write(L"broken.cab", "MSCF and nothing more");
    const std::wstring target = folder + L"out\\target.xml";
    const auto extract = [&](const std::wstring& source, const std::wstring& to) {
        return loader->ExtractCab(MakeYKBSTR(source), MakeYKBSTR(to));
    };

    EXPECT_EQ(extract(two, target), S_OK);
    EXPECT_EQ(Content(GetOSRootKey() + target), std::optional(std::vector<BYTE>{'f', 'i', 'r', 's', 't'}));
    EXPECT_FALSE(FS::IsFileExist(GetOSRootKey() + folder + L"out\\second.xml"));
    // The target exists from the extraction before, so this also covers replacing an earlier file.
    EXPECT_EQ(extract(gcab, target), S_OK);
    EXPECT_EQ(Content(GetOSRootKey() + target)->size(), sizeof(kGcabContent) - 1);

    EXPECT_EQ(extract(broken, target), E_FAIL);
    // A failed extraction must remove the target that the previous one left, or a caller who looks
    // only for the file would take old content for new.
    EXPECT_FALSE(FS::IsFileExist(GetOSRootKey() + target)) << "an earlier result passes for this one";
    EXPECT_EQ(extract(folder + L"missing.cab", target), E_FAIL);
    // The name is filled up to exactly MAX_PATH characters, which leaves no room for the
    // terminating null character.
    const std::wstring tooLong = folder + std::wstring(MAX_PATH - folder.size(), L'x');
    EXPECT_EQ(extract(two, tooLong), E_FAIL);
    // The helper may refuse to make a cabinet without files. The case is then skipped, and the "no
    // files" row below covers a count of zero.
    if (const auto empty = Sandbox::MakeCabinet({})) {
        EXPECT_EQ(extract(write(L"empty.cab", *empty), target), E_FAIL);
    }

    // Headers that contradict themselves or the file; the first made the library read through a null pointer.
    const std::string whole = *Sandbox::MakeCabinet({{"first.xml", "first"}});
    // The offsets are those of the cabinet header: its total size at 8, the number of folders at
    // 26 and the number of files at 28.
    const struct {
        const char* name;
        size_t at;
        char value;
    } spoilt[] = {{"files without a folder", 26, 0}, {"a size other than the file's", 8, 1}, {"no files", 28, 0}};
    for (const auto& row : spoilt) {
        SCOPED_TRACE(row.name);
        std::string cabinet = whole;
        cabinet[row.at] = row.value;
        // The fields are little-endian, so the two bytes together set a 16-bit value: 1 for the
        // size and 0 for either count.
        cabinet[row.at + 1] = 0;
        EXPECT_EQ(extract(write(L"spoilt.cab", cabinet), target), E_FAIL);
        EXPECT_FALSE(FS::IsFileExist(GetOSRootKey() + target));
    }
}

// The library may report success for a file it could not write whole: whatever operation fails, the target is the
// whole file or absent.
TEST_F(LoaderTest, AnExtractionThatABadDiskCutsShortLeavesNoTarget)
{
    const std::wstring folder = FS::ConvertToPureFile(GetGlobalDataMiscDir());
    // A cabinet block holds at most 32768 bytes of content, so 100000 bytes take at least four
    // blocks. A fault can therefore strike when part of the target is already written.
    const std::string content(100000, 'x');
    const std::string cabinet = *Sandbox::MakeCabinet({{"first.xml", content}});
    Util::FS::WriteWholeFile(GetOSRootKey() + folder + L"big.cab", std::vector<BYTE>(cabinet.begin(), cabinet.end()));
    const std::wstring target = folder + L"out\\target.xml";
    FileFaults faults(folder);
    // Run n makes the nth file operation in the folder fail. The loop ends with the first run
    // whose fault did not fire, which means that n has passed the number of operations.
    for (unsigned n = 1;; ++n) {
        SCOPED_TRACE(n);
        faults.Arm(FileFaults::Mode::Fail, n);
        const HRESULT result = loader->ExtractCab(MakeYKBSTR(folder + L"big.cab"), MakeYKBSTR(target));
        // Disarmed before the target is read, so that the fault cannot strike the test's own
        // reading.
        faults.Disarm();
        const auto extracted = Content(GetOSRootKey() + target);
        // Success is allowed even when a fault fired, as long as the target is whole.
        if (result == S_OK)
            EXPECT_EQ(extracted, std::optional(std::vector<BYTE>(content.begin(), content.end())));
        else
            EXPECT_FALSE(extracted);
        if (!faults.Fired())
            break;
    }
}

TEST_F(LoaderTest, ReadsTheItemsOfAnXmlUntilAnItemWithoutFiles)
{
    const std::wstring path = GetGlobalDataMiscDir() + L"read.xml";
    const auto parse = [&](const std::string& xml) {
        Util::FS::WriteWholeFile(path, std::vector<BYTE>(xml.begin(), xml.end()));
        return CVezzo2FileLoader::ParseItemXml(path);
    };
    // The first item has two files, which both get its layers 3 and 4. The second has no layers
    // and gives zeros. The fourth has no file and ends the reading, so number 99 must not appear.
    const auto records = parse("<avatar>"
                               "<item lyr=\"3\" flyr=\"4\"><file id=\"1\" t=\"5\" ts=\"6\" url=\"u\"/>"
                               "<file id=\"2\" t=\"7\" ts=\"8\"/></item>"
                               "<item><file id=\"9\" t=\"1\" ts=\"1\"/></item>"
                               "<item lyr=\"1\" flyr=\"1\"/>"
                               "<item lyr=\"1\" flyr=\"1\"><file id=\"99\" t=\"1\" ts=\"1\"/></item>"
                               "</avatar>");
    ASSERT_TRUE(records);
    std::vector<std::tuple<DWORD, DWORD, DWORD, std::wstring, DWORD, DWORD>> read;
    for (const ItemRecord& record : *records)
        read.emplace_back(record.itemNo, record.type, record.timeStamp, record.url, record.layer, record.fileLayer);
    EXPECT_THAT(read, UnorderedElementsAre(std::tuple(1ul, 5ul, 6ul, L"u", 3ul, 4ul),
                                           std::tuple(2ul, 7ul, 8ul, L"", 3ul, 4ul),
                                           std::tuple(9ul, 1ul, 1ul, L"", 0ul, 0ul)));
    // An XML without items is valid and gives an empty list. A malformed or missing file gives no
    // list, so callers can tell the two apart.
    EXPECT_THAT(parse("<avatar/>"), testing::Optional(IsEmpty()));
    EXPECT_EQ(parse("<avatar><item"), std::nullopt);
    EXPECT_EQ(CVezzo2FileLoader::ParseItemXml(GetGlobalDataMiscDir() + L"missing.xml"), std::nullopt);
}

TEST_F(LoaderTest, NamesTheCacheFilesAndItemAddresses)
{
    EXPECT_EQ(CVezzo2FileLoader::GetItemFilePath(705, 2), L"GlobalDataMisc:Vezzo\\5\\705-2.swf");
    EXPECT_EQ(CVezzo2FileLoader::GetXmlPath(123, XmlKind::Avatar), L"GlobalDataMisc:Vezzo\\xml3\\123.xml");
    EXPECT_EQ(CVezzo2FileLoader::GetXmlPath(123, XmlKind::Function), L"GlobalDataMisc:Vezzo\\xml3\\123_f.xml");
    // A kind that is neither avatar nor function gives an empty path.
    EXPECT_EQ(CVezzo2FileLoader::GetXmlPath(123, 3), L"");
    // A short pattern with the placeholders next to each other shows exactly how each one is
    // filled in.
    host().strings.Set(L"Vezzo:VEZZO2_ITEM_URL", L"item:$ITEMNO$/$LAYERNO$/$TYPE$/$LANG$");
    const std::wstring lang = std::to_wstring(YKI18N::GetLCID());
    // Layer and type are padded to two digits, so type 0 becomes 00, while layer 0 becomes 99. The
    // item number is not padded.
    EXPECT_EQ(CVezzo2FileLoader::GetItemUrl(705, 0, 0), L"item:705/99/00/" + lang);
    EXPECT_EQ(CVezzo2FileLoader::GetItemUrl(705, 7, 3), L"item:705/07/03/" + lang);
    EXPECT_EQ(CVezzo2FileLoader::GetItemUrl(705, 12, 12), L"item:705/12/12/" + lang);
}

TEST_F(RefreshedLoaderTest, AnItemIsCurrentWhenStoredWithTheSameOrANewerVersion)
{
    // Item 705 is stored with version 9.
    stamps->Set(kBen, 101, 200);
    // The XML asks for version 5 and 9 is stored, so the count stays at the one request made in
    // SetUp. The avatar stamp still has to rise, or the XML would not be read at all.
    ServeXml(kBen, XmlKind::Avatar, {{705, 2, 5}, {706, 12, 1, 12}});
    Refresh(kBen);
    EXPECT_EQ(server->RequestCount(ItemPath({705, 2, 5})), 1u);

    stamps->Set(kBen, 102, 200);
    ServeXml(kBen, XmlKind::Avatar, {{705, 2, 10}, {706, 12, 1, 12}});
    Refresh(kBen);
    // Version 10 is newer than the stored 9, so the item is fetched a second time. The address is
    // the same for both versions.
    EXPECT_EQ(server->RequestCount(ItemPath({705, 2, 10})), 2u);
}

TEST_F(LoaderTest, LoadsTheSandboxUsersAvatarsFromTheService)
{
    Sandbox::Service service;
    // The service supplies the addresses, which replace those the loader would use for the
    // fixture's server.
    for (const auto& [id, text] : service.Settings())
        host().strings.Set(L"Vezzo:" + id, text);
    const auto allItemsCached = [&](DWORD uin, int kind) {
        const auto records = CVezzo2FileLoader::ParseItemXml(CVezzo2FileLoader::GetXmlPath(uin, kind));
        // The check for an empty list is needed because all_of is true for one, and an XML without
        // items would pass as cached.
        return records && !records->empty() && std::ranges::all_of(*records, [](const ItemRecord& item) {
                   return FS::IsFileExist(CVezzo2FileLoader::GetItemFilePath(item.itemNo, item.fileLayer));
               });
    };
    const auto refresh = [&](DWORD uin) {
        SCOPED_TRACE(uin);
        AddAvatarUser(uin);
        const auto user = service.FindUser(uin);
        // Ends only the lambda, so a user who is not found does not keep the others from being
        // refreshed.
        ASSERT_TRUE(user);
        stamps->Set(uin, user->avatar.stamp, user->function.stamp);
        const auto sink = Refresh(uin);
        CompleteSnapshot(uin);
        ASSERT_EQ(sink->answers.size(), 1u);
        // A function stamp of 0 stands for a user without a function XML. The answer then has an
        // empty path, and no items of that kind may be found below.
        EXPECT_EQ(Describe(sink->answers[0].data.Get()),
                  UpdatedAnswer(uin, user->avatar.stamp, user->function.stamp, user->function.stamp != 0));
        EXPECT_TRUE(allItemsCached(uin, XmlKind::Avatar));
        EXPECT_EQ(allItemsCached(uin, XmlKind::Function), user->function.stamp != 0);
    };
    for (const DWORD uin :
         {Sandbox::Service::kAmy, Sandbox::Service::kBen, Sandbox::Service::kCleo, Sandbox::Service::kDan})
        refresh(uin);

    // Ben is refreshed again from a full cache. The lambda looks him up anew, so it expects the
    // stamps that belong to the changed outfit.
    service.ChangeOutfit(Sandbox::Service::kBen, L"ben_sport.xml");
    refresh(Sandbox::Service::kBen);
}

TEST_F(LoaderTest, WithoutTheSignatureAnXmlIsNotAskedForAndTheNextRefreshAsksAgain)
{
    // Kept so that the same signature can be given back below.
    const std::vector<BYTE> signature = host().contacts.Signature();
    host().contacts.SetSignature({});
    stamps->Set(kBen, 100, 0);
    ServeXml(kBen, XmlKind::Avatar, {{705, 2, 9}});
    const auto unsigned_ = Refresh(kBen);
    EXPECT_THAT(server->Requests(), IsEmpty());
    // No answer comes, not even a failed one. The caller stays registered and is served together
    // with the next one.
    EXPECT_THAT(unsigned_->answers, IsEmpty());

    host().contacts.SetSignature(signature);
    const auto next = Refresh(kBen);
    // The attempt without a signature must not leave the XML marked as under way or as current, or
    // this request would never be made.
    EXPECT_EQ(server->RequestCount(XmlPath(kBen, XmlKind::Avatar)), 1u);
    CompleteSnapshot(kBen);
    EXPECT_EQ(next->answers.size(), 1u);
    EXPECT_EQ(unsigned_->answers.size(), 1u) << "a caller that got no answer still waits";
}

} // namespace
