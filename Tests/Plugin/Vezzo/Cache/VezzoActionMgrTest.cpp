// The face actions inside the host, started from the plug-in's manifest: which face a message plays, which faces a
// user's avatar has, the face map's download and the switch in the menu and the configuration centre.
#include "Cache/VezzoActionMgr.h"

#include "Core/HostAccess.h"
#include "Core/ReportHelper.h"
#include "Core/VezzoHelper.h"
#include "Sdk/Files.h"
#include "Sdk/Report.h"
#include "Sdk/Settings.h"
#include "Sdk/Slots.h"
#include "Server/Cabinet.h"
#include "Server/HttpServer.h"
#include "Server/Service.h"
#include "Services/IVezzoFileMgr.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"
#include "TimeStampFakes.h"

#include <gmock/gmock.h>

namespace {

// The number is spelled out again in the file name of kAvatarXml, so the two must change together.
constexpr DWORD kWriter = 20002;
constexpr wchar_t kAvatarXml[] = L"GlobalDataMisc:Vezzo\\xml2\\20002.xml";
constexpr wchar_t kMap[] = L"GlobalDataMisc:Vezzo\\VezzoCharFaceMap.xml";
// A verified download waits under this name while the plug-in runs; the next start moves it to
// kMap.
constexpr wchar_t kNewMap[] = L"GlobalDataMisc:Vezzo\\VezzoCharFaceMap_Temp.xml";

// The keys in the map's order: "a" < "ab" < "boo" < "hi". The writer's avatar has 5, 7 and 12, not 9.
constexpr char kMapXml[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<CharFaceMap><StrFace>"
                           "<Face str=\"ab\" id=\"7\"/><Face str=\"a\" id=\"5\"/>"
                           "<Face str=\"boo\" id=\"9\"/><Face str=\"hi\" id=\"12\"/><Face str=\"\" id=\"3\"/>"
                           "</StrFace></CharFaceMap>";

// Wraps the items in the root and user element that the tests' avatar files share, so that a test
// states only the items it is about.
std::string AvatarXml(const std::string& items)
{
    return "<?xml version=\"1.0\"?><avatar><user style=\"0\" sex=\"0\"/>" + items + "</avatar>";
}

// Faces are expected from the "emotion" and "emotionface" items: 5 and 7 from the first, 12 from
// the second. The body item's 4 is there to show that the vars of other items are not taken for
// faces.
const std::string kWriterAvatar = AvatarXml(R"(<item typ="body"><file id="202" vars="4"/></item>)"
                                            R"(<item typ="emotion"><file id="302" vars="5|7"/></item>)"
                                            R"(<item typ="emotionface"><file id="303" vars="12"/></item>)");

// The writer's avatar files, as complete as the test says.
class Files final : public Com::Object<IVezzoFileMgr> {
public:
    STDMETHODIMP UpdateVezzo(DWORD, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetGifFile(DWORD, BSTR*, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetGifOrDefault(DWORD, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP ShowFlashVersionOldTip(IYKMsgPack**) override { return E_NOTIMPL; }
    STDMETHODIMP CheckFlashVersion(BOOL*) override { return E_NOTIMPL; }
    // Answers S_OK for an incomplete avatar too, so only the done flag tells the manager not to
    // use the file. The second path is left unwritten.
    STDMETHODIMP GetVezzo2XmlFiles(DWORD uin, BSTR* avatarXml, BSTR*, BOOL* done) override
    {
        ++asked;
        *avatarXml = SysAllocString(uin == kWriter ? kAvatarXml : L"GlobalDataMisc:Vezzo\\none.xml");
        *done = complete;
        return S_OK;
    }
    STDMETHODIMP GetUserStyle(DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetXmlInfo(DWORD, DWORD*, DWORD*) override { return E_NOTIMPL; }

    BOOL complete = TRUE;
    // Counts the questions, which is how a test tells a face list kept in the user's record from
    // one that was read again.
    int asked = 0;
};

class VezzoActionMgrTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // The avatar is on disk before a test starts the plug-in; a test that needs other items
        // overwrites the file later.
        Write(kAvatarXml, kWriterAvatar);
    }

    void TearDown() override
    {
        // The plug-in is stopped before the server that it may be downloading from goes, and both
        // are gone before the base class takes the host down.
        Stop();
        server.reset();
        HostTest::TearDown();
    }

    // The fakes are registered before the plug-in starts, so that whatever it looks up while
    // starting already finds them. A failed ASSERT leaves only this function, and the test body
    // would go on without a manager.
    void Start(bool loggedIn = false)
    {
        files = Com::Make<Files>();
        reports = Com::Make<TimeStampFakes::Reports>();
        host().core.SetService(ComPtr<IVezzoFileMgr>(files));
        host().core.Advise(__uuidof(IReportExt), reports.Get());
        // Without this flag the manager answers S_OK for the contact and plays nothing, so every
        // test about the writer's faces depends on it.
        host().contacts.Add(kWriter).vasFlags.insert(VasFlag::Avatar);
        ASSERT_EQ(StartInstalledPlugin(host(), loggedIn), S_OK);
        manager = Util::Core::GetService<IYKVezzoActionMgr>();
        ASSERT_TRUE(manager);
    }

    // May run twice, since some tests stop the plug-in themselves and TearDown stops it again.
    void Stop()
    {
        // The fixture's own reference goes first, so that it does not hold the manager beyond the
        // plug-in's stop.
        manager.Reset();
        host().core.StopPlugin();
        // Empty on a second call, or when Start was never reached; then there is no subscription
        // to take back.
        if (reports)
            host().core.Unadvise(__uuidof(IReportExt), reports.Get());
        files.Reset();
        reports.Reset();
    }

    // A new run of the messenger on the same data folder.
    void RestartPlugin()
    {
        // Start makes new fakes, so files->asked and reports->heard begin again from nothing. The
        // served map's HTTP server is not touched and keeps its request counts.
        Stop();
        Restart();
        Start();
    }

    static void Write(const std::wstring& path, std::string_view content)
    {
        ASSERT_TRUE(
            Util::FS::WriteWholeFile(path, std::span(reinterpret_cast<const BYTE*>(content.data()), content.size())));
    }

    // The face that the message plays, or what GetActionFaceFromMsg answered when it failed.
    int FaceOf(const std::vector<MsgElement>& elements, DWORD uin = kWriter, HRESULT* result = nullptr)
    {
        const ComPtr<IYKMsgPack> pack = Util::Msg::CreateMsgPack();
        for (const MsgElement& element : elements)
            pack->Add(element);
        const auto message = Util::Data::CreateYKData({{L"iMsgPack", ComPtr<IUnknown>(pack)}});
        // A value that stands for "not written": the manager gives -1 when it looked and found no
        // face, while -100 still here means that it returned before choosing one.
        int face = -100;
        const HRESULT answered = manager->GetActionFaceFromMsg(message.Get(), uin, &face);
        if (result)
            *result = answered;
        return face;
    }

    std::vector<DWORD> Faces(BOOL force = FALSE)
    {
        // Starts with a face that nobody has, so that an expected list, the empty one included,
        // also proves that the call replaces what the vector held.
        std::vector<DWORD> faces{99};
        EXPECT_EQ(manager->GetUserActionFace(kWriter, &faces, force), S_OK);
        return faces;
    }

    // Goes the way the host does, by the extension point's id; an object that is not an
    // IGFElementExt, or none at all, comes back as a null pointer.
    ComPtr<IGFElementExt> Extension(REFGUID point)
    {
        ComPtr<IUnknown> extension;
        EXPECT_EQ(Com::Query<IPluginComponentExt>(manager)->GetExtension(point, 0, 0, &extension), S_OK);
        return Com::Query<IGFElementExt>(extension);
    }

    BOOL Enabled()
    {
        // Neither TRUE nor FALSE, so a call that leaves the variable alone is not mistaken for a
        // switch that is off.
        BOOL enabled = 7;
        EXPECT_EQ(manager->IsFaceActionEnabled(&enabled), S_OK);
        return enabled;
    }

    // The face map served by the avatar service: a cabinet of the XML.
    std::string ServeMap(std::string_view xml)
    {
        // Made once and used again by later calls, so that the request counts run on through a
        // restart of the plug-in.
        if (!server)
            server = std::make_unique<Sandbox::HttpServer>();
        // The packed bytes are returned because the digest that announces a map is that of the
        // cabinet, not of the XML inside.
        const std::string cabinet = *Sandbox::MakeCabinet({{"VezzoCharFaceMap.xml", std::string(xml)}});
        server->Put("/facemap", {.body = cabinet});
        // The address carries a query with a placeholder for the language, while the tests serve
        // and count requests by the bare path.
        host().strings.Set(L"Vezzo:VEZZO2_CHARFACEXML_URL", server->Url("/facemap?lang=$LANG$"));
        return cabinet;
    }

    void Update(DWORD timeStamp, std::string_view digest)
    {
        const auto hash =
            Util::Data::CreateYKBuffer(std::span(reinterpret_cast<const BYTE*>(digest.data()), digest.size()));
        EXPECT_EQ(manager->UpdateCharFaceMapXml(timeStamp, hash.Get()), S_OK);
        // Runs the host's loop until it is quiet, so that the download and whatever follows it are
        // over when the caller looks at the files.
        ASSERT_TRUE(host().loop.Settle());
    }

    // Gives 0 as long as no downloaded map has been accepted.
    DWORD StoredTimeStamp()
    {
        DWORD timeStamp = 0;
        ComPtr<IYKBuffer> hash;
        EXPECT_EQ(manager->GetLocalCharFaceInfo(&timeStamp, &hash), S_OK);
        return timeStamp;
    }

    ComPtr<Files> files;
    ComPtr<TimeStampFakes::Reports> reports;
    ComPtr<IYKVezzoActionMgr> manager;
    std::unique_ptr<Sandbox::HttpServer> server;
};

// Spares the cases the two other members of MsgText, which the face rules tested here do not need.
MsgElement Text(LPCWSTR text)
{
    return MsgText{text, std::nullopt, nullptr};
}

// Owned faces go before unowned ones, and within each group a system face goes before a text. In
// "xab" both "a" and "ab" are found at place 1, and "a", first in the map's order, gives 5. In
// "boo! hi" the unowned 9 at the start is passed over for the owned 12 further on.
TEST_F(VezzoActionMgrTest, AMessagePlaysTheFaceThatTheMatchingRulesChoose)
{
    // With a map in the data folder the shipped one is not used, so the expected numbers depend on
    // kMapXml alone.
    Write(kMap, kMapXml);
    Start();
    const struct {
        const char* name;
        std::vector<MsgElement> message;
        int face;
    } cases[] = {
        {"keys found at the same place: the first in the map's order", {Text(L"xab")}, 5},
        {"an owned key at the start wins at once", {Text(L"hi, a")}, 12},
        {"an unowned key at the start does not end the walk", {Text(L"boo! hi")}, 12},
        {"no owned key: the earliest unowned one", {Text(L"well, boo")}, 9},
        {"an owned key in a later text", {Text(L"boo"), Text(L"hi")}, 12},
        {"an owned system face comes first", {Text(L"hi"), MsgFace{7}}, 7},
        {"an owned text beats an unowned system face", {MsgFace{3}, Text(L"a")}, 5},
        {"an unowned system face beats an unowned text", {Text(L"boo"), MsgFace{3}}, 3},
        {"an empty key is not in the map", {Text(L"xyz")}, -1},
        {"a picture plays nothing", {MsgImage{L"photo.jpg"}}, -1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Begins as an error so that S_OK must come from the call. Finding no face is a success
        // too: the face is then -1.
        HRESULT result = E_UNEXPECTED;
        EXPECT_EQ(FaceOf(test.message, kWriter, &result), test.face);
        EXPECT_EQ(result, S_OK);
    }
}

// Two kinds of refusal are told apart. A user without the avatar and a switch turned off are
// ordinary cases, with S_OK and the face left unwritten; a missing message and the control bit
// turned off give E_FAIL.
TEST_F(VezzoActionMgrTest, NothingIsPlayedForWhomTheFeatureDoesNotServe)
{
    Write(kMap, kMapXml);
    Start();
    HRESULT result = S_OK;
    // A contact that lacks VasFlag::Avatar, which Start gives to the writer only.
    host().contacts.Add(kWriter + 1);
    EXPECT_EQ(FaceOf({Text(L"hi")}, kWriter + 1, &result), -100) << "a user without the dressed-up avatar";
    EXPECT_EQ(result, S_OK);

    int face = -100;
    EXPECT_EQ(manager->GetActionFaceFromMsg(Util::Data::CreateYKData().Get(), kWriter, &face), E_FAIL)
        << "a bag without a message";
    EXPECT_EQ(manager->GetActionFaceFromMsg(nullptr, kWriter, &face), E_FAIL);

    host().client.SetBit(ControlBit::FaceActions, false);
    EXPECT_EQ(FaceOf({Text(L"hi")}, kWriter, &result), -100);
    EXPECT_EQ(result, E_FAIL);
    // Put back so that the last case fails to play because of the switch alone, and its S_OK can
    // be told from the bit's E_FAIL.
    host().client.SetBit(ControlBit::FaceActions, true);

    const auto centre = Util::Core::GetService<IHostConfigCenter>();
    ASSERT_EQ(centre->SetValue(ConfigItem::FaceAction, FALSE), S_OK);
    EXPECT_EQ(FaceOf({Text(L"hi")}, kWriter, &result), -100) << "the switch off";
    EXPECT_EQ(result, S_OK);
}

TEST_F(VezzoActionMgrTest, ATextPlaysNothingFromAMapThatIsBrokenOrNamesAnEntity)
{
    // The file that the external entity below names. It is a well-formed map in itself, so nothing
    // but the refusal of entities keeps its face out.
    Write(L"GlobalDataMisc:Vezzo\\faces.xml",
          "<CharFaceMap><StrFace><Face str=\"hi\" id=\"12\"/></StrFace></CharFaceMap>");
    const struct {
        const char* name;
        const char* xml;
    } cases[] = {
        {"cut short", "<CharFaceMap><StrFace><Face str=\"hi\" id=\"12\"/></StrFa"},
        {"not XML", "\x01\x02 hi 12"},
        {"an external entity", "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY more SYSTEM \"faces.xml\">]>"
                               "<CharFaceMap>&more;<StrFace><Face str=\"hi\" id=\"12\"/></StrFace></CharFaceMap>"},
        {"no faces", "<CharFaceMap><Other/></CharFaceMap>"},
    };
    // Each case has a run of its own, with the bad map written before the start. The entity case
    // also holds "hi" directly, so -1 shows that the whole map is dropped and not just the
    // entity's part.
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Write(kMap, test.xml);
        Start();
        EXPECT_EQ(FaceOf({Text(L"hi there")}), -1);
        // A system face carries its number in the message and needs no map; 12 is also among the
        // writer's own faces.
        EXPECT_EQ(FaceOf({MsgFace{12}}), 12) << "system faces still play";
        Stop();
    }
}

TEST_F(VezzoActionMgrTest, TheUsersFacesComeFromTheEmotionItemsOfHisAvatarOnce)
{
    Start();
    EXPECT_EQ(Faces(), (std::vector<DWORD>{5, 7, 12}));
    // Kept in the user's record, which the first question made: the XML is not read again until a reload is forced.
    Write(kAvatarXml, AvatarXml(R"(<item typ="emotion"><file vars="12|7|12"/><file vars="3|"/></item>)"));
    EXPECT_EQ(Faces(), (std::vector<DWORD>{5, 7, 12}));
    // Two questions, one look at the files: the second was answered from the record.
    EXPECT_EQ(files->asked, 1);
    // Faces keep the order in which they first appear and repeats are dropped: "12|7|12" gives 12
    // and 7, and "3|" gives 3 and, for the empty piece after the bar, 0.
    EXPECT_EQ(Faces(TRUE), (std::vector<DWORD>{12, 7, 3, 0}));
    BOOL has = FALSE;
    // Answered from the list that the forced reload has just stored; 3 was not in the first one.
    EXPECT_EQ(manager->HasUserActionFace(3, kWriter, &has), S_OK);
    EXPECT_TRUE(has);
    EXPECT_EQ(manager->HasUserActionFace(3, kWriter, nullptr), E_FAIL);

    // An emotion item without any file ends the reading: the 8 of the item after it is not taken,
    // and the empty answer is not kept. An empty vars, unlike the trailing bar above, adds no 0,
    // and that empty answer is kept.
    const struct {
        const char* name;
        std::string items;
        std::vector<DWORD> faces;
        bool kept;
    } cases[] = {
        {"no emotion items", R"(<item typ="body"><file vars="4"/></item>)", {}, true},
        {"an emotion item without files",
         R"(<item typ="emotion"/><item typ="emotionface"><file vars="8"/></item>)",
         {},
         false},
        {"an emotion item with no faces", R"(<item typ="emotion"><file vars=""/></item>)", {}, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Write(kAvatarXml, AvatarXml(test.items));
        EXPECT_EQ(Faces(TRUE), test.faces);
        // Taken after the forced read, so that the plain question that follows shows by the count
        // whether it was answered from the record or went to the files again.
        const int asked = files->asked;
        Faces();
        EXPECT_EQ(files->asked, test.kept ? asked : asked + 1) << "whether the answer is kept";
    }

    files->complete = FALSE;
    EXPECT_EQ(Faces(TRUE), std::vector<DWORD>{}) << "incomplete files give nothing";
}

// A download goes through fixed stages: fetched, compared with the digest, put in the temporary
// folder, unpacked to kNewMap and used, and at the next start moved to kMap. The test first breaks
// it at several stages and then lets it through.
TEST_F(VezzoActionMgrTest, AVerifiedMapIsUsedAtOnceAndInstalledAtTheNextStart)
{
    Start();
    EXPECT_EQ(FaceOf({Text(L"hi")}), -1);
    // The shipped map knows "haha" but not "hi", which makes "hi" the probe for whether the served
    // map is in use.
    EXPECT_EQ(FaceOf({Text(L"haha")}), 12) << "the shipped map while the data folder has none";
    const std::string cabinet = ServeMap(kMapXml);

    // Nothing is unpacked, stored or used from a failed download, a digest that is not the cabinet's, a cabinet
    // that comes with no time stamp, or one that cannot be put in the temporary folder, where a cabinet that an
    // earlier run left does not stay either; each later update asks again.
    constexpr wchar_t kCabinet[] = L"UserSysWinTemp:Vezzo\\VezzoCharFaceMap_Temp.xml";
    // Resolved because the file hook below is given real paths, not the host's prefixed ones.
    const std::wstring cabinetFile = host().files.Resolve(kCabinet);
    const struct {
        const char* name;
        int status;
        DWORD timeStamp;
        std::string digest;
        bool cabinetRefused = false;
    } refused[] = {
        {"the download fails", 404, 40, Sandbox::Md5(cabinet)},
        {"another digest", 200, 40, Sandbox::Md5("another map")},
        {"no time stamp", 200, 0, Sandbox::Md5(cabinet)},
        {"the cabinet cannot be put in place", 200, 40, Sandbox::Md5(cabinet), true},
    };
    size_t asked = 0;
    for (const auto& test : refused) {
        SCOPED_TRACE(test.name);
        server->Put("/facemap", {.status = test.status, .body = cabinet});
        if (test.cabinetRefused) {
            // Plays the part of the cabinet left by an earlier run; it must be gone afterwards
            // even though the new one cannot take its place.
            Write(kCabinet, cabinet);
            // Refuses only the move that concerns the cabinet and admits all other file
            // operations, so the download itself still succeeds.
            host().files.admit = [&](Host::FileOperation operation, const std::wstring& path) {
                return !(operation == Host::FileOperation::Move && path == cabinetFile);
            };
        }
        Update(test.timeStamp, test.digest);
        // Taken off before the checks, and so that the good update after the loop can put its
        // cabinet in place.
        host().files.admit = nullptr;
        // One request for each case, although three of them announce the same stamp 40: a refused
        // map stores no stamp, so the next update cannot take it for one it already has.
        EXPECT_EQ(server->RequestCount("/facemap"), ++asked);
        EXPECT_FALSE(FS::IsFileExist(kNewMap));
        EXPECT_FALSE(FS::IsFileExist(kCabinet));
        EXPECT_EQ(StoredTimeStamp(), 0u);
        EXPECT_EQ(FaceOf({Text(L"hi")}), -1);
    }
    server->Put("/facemap", {.body = cabinet});

    Update(41, Sandbox::Md5(cabinet));
    EXPECT_EQ(StoredTimeStamp(), 41u);
    EXPECT_EQ(FaceOf({Text(L"hi")}), 12) << "the new map at once";
    EXPECT_TRUE(FS::IsFileExist(kNewMap));
    // The running plug-in leaves the installed name alone; the move is left to the next start.
    EXPECT_FALSE(FS::IsFileExist(kMap));
    EXPECT_FALSE(FS::IsFileExist(L"UserSysWinTemp:Vezzo\\VezzoCharFaceMap_Temp.xml"));

    RestartPlugin();
    EXPECT_TRUE(FS::IsFileExist(kMap));
    EXPECT_FALSE(FS::IsFileExist(kNewMap));
    EXPECT_EQ(FaceOf({Text(L"hi")}), 12);
    // The restarted host needs the address again. The server is the same one, so its count
    // includes the earlier requests and is read just before the update.
    ServeMap(kMapXml);
    asked = server->RequestCount("/facemap");
    Update(41, Sandbox::Md5(cabinet));
    EXPECT_EQ(server->RequestCount("/facemap"), asked) << "the same time stamp, and the map is there";
    // A new stamp would call for a download, but without a digest there is nothing to verify it
    // by, so the call is refused.
    EXPECT_EQ(manager->UpdateCharFaceMapXml(42, nullptr), E_INVALIDARG);
}

// The avatar service's own map, packed and announced as it serves it, reaches the manager by the log-in's fetch.
TEST_F(VezzoActionMgrTest, TheServicesMapComesWithTheGlobalTimeStamps)
{
    // Lives only as long as the test body, which is why the plug-in is stopped at the end of it
    // and not left to TearDown.
    const Sandbox::Service service;
    ASSERT_TRUE(service.Serve(host()));
    Start(true);
    // The unpacked map appears only after the digest has been accepted, so waiting for this file
    // waits for the whole path from the log-in on.
    ASSERT_TRUE(host().loop.AdvanceUntil([] { return FS::IsFileExist(kNewMap); }, 5000));
    EXPECT_EQ(StoredTimeStamp(), service.Shared(Sandbox::Service::SharedType::FaceMap).stamp);
    EXPECT_EQ(FaceOf({Text(L"haha, sure")}), 12);
    // The writer has 5, 7 and 12, so 3 is played as an unowned face, which a text may give when no
    // owned one matches.
    EXPECT_EQ(FaceOf({Text(L"wow")}), 3) << "a face that no outfit has";
    Stop();
}

// The menu entry, the checkbox, the manager and the avatar's helpers are four views of one stored
// value; the test changes it through one and reads it through the others.
TEST_F(VezzoActionMgrTest, TheSwitchTurnsFromTheMenuAndTheConfigurationCentreAndOutlivesARestart)
{
    Start();
    EXPECT_TRUE(Enabled()) << "on while nothing is stored";
    EXPECT_TRUE(VezzoHelper::IsFaceActionEnabled());
    EXPECT_EQ(manager->IsFaceActionEnabled(nullptr), E_FAIL);

    const ComPtr<IGFElementExt> menu = Extension(FaceActionMenuExtension);
    const ComPtr<IGFElementExt> checkbox = Extension(FaceActionConfigCenterExtension);
    ASSERT_TRUE(menu && checkbox);
    ComPtr<IUnknown> none = menu;
    // A point that the manager does not serve is answered with S_OK and no object, so a caller has
    // to look at the pointer. The settings entry in a later test answers E_FAIL instead.
    EXPECT_EQ(Com::Query<IPluginComponentExt>(manager)->GetExtension(ExtPtFacePickerLink, 0, 0, &none), S_OK);
    EXPECT_FALSE(none);

    const auto properties = [](IGFElementExt* extension) {
        ComPtr<IYKData> bag;
        EXPECT_EQ(extension->GetProperties(GUID_NULL, L"default", nullptr, &bag), S_OK);
        return bag;
    };
    EXPECT_EQ(Bag::GetString(properties(menu.Get()), FaceActionSwitch::kMenuText), L"Let Vezzo act out emoticons");
    EXPECT_EQ(Bag::Find<bool>(properties(menu.Get()), FaceActionSwitch::kMenuCheck), true);
    EXPECT_EQ(menu->GetProperties(GUID_NULL, L"default", nullptr, nullptr), E_FAIL);

    // The menu flips the switch at each click, and reports the new value.
    ASSERT_EQ(menu->OnEvent(GUID_NULL, kSlotEventClick, nullptr), S_OK);
    EXPECT_FALSE(Enabled());
    EXPECT_FALSE(VezzoHelper::IsFaceActionEnabled()) << "the avatar's helpers ask the same switch";
    EXPECT_EQ(Bag::Find<bool>(properties(checkbox.Get()), FaceActionSwitch::kCheckboxValue), false);
    ASSERT_EQ(menu->OnEvent(GUID_NULL, kSlotEventClick, nullptr), S_OK);
    EXPECT_TRUE(Enabled());
    // An event other than the click neither flips the switch nor sends a report, as the list below
    // confirms.
    menu->OnEvent(GUID_NULL, kSlotEventClick + 5, nullptr);
    EXPECT_TRUE(Enabled());
    // The click that turned the switch off sent 41 and the one that turned it on again sent 42.
    EXPECT_THAT(reports->heard, testing::ElementsAre(CReportHelper::ClickReport(41), CReportHelper::ClickReport(42)));

    // The checkbox tells the choice; a choice equal to the value only sends its click report.
    reports->heard.clear();
    const auto choose = [&](bool value) {
        const auto values = Util::Data::CreateYKData({{FaceActionSwitch::kCheckboxSaved, value}});
        EXPECT_EQ(checkbox->OnEvent(GUID_NULL, FaceActionSwitch::kCheckboxEvent, values.Get()), S_OK);
    };
    // The switch is already on, so this choice changes nothing and sends 40 alone.
    choose(true);
    choose(false);
    // The checkbox listens to its own event and not to the click that the menu takes: no report,
    // no change.
    checkbox->OnEvent(GUID_NULL, kSlotEventClick, nullptr);
    EXPECT_FALSE(Enabled());
    // The second choice does change the value, and the report of the change comes before its click
    // report 39.
    EXPECT_THAT(reports->heard,
                testing::ElementsAre(CReportHelper::ClickReport(40), L"B65175D6-6FFF-4e60-86D8-FA6C997BEE12",
                                     CReportHelper::ClickReport(39)));
    EXPECT_EQ(Bag::GetString(properties(checkbox.Get()), FaceActionSwitch::kCheckboxText),
              L"Let Vezzo act out emoticons");

    // While the host shuts down the menu entry is gone, and the configuration centre still takes the user's choice.
    ASSERT_EQ(Com::Query<IPluginComponent>(manager)->OnUnInit(), S_OK);
    // Still S_OK, but the switch stays off: after OnUnInit the manager ignores the menu's click.
    EXPECT_EQ(menu->OnEvent(GUID_NULL, kSlotEventClick, nullptr), S_OK);
    EXPECT_FALSE(Enabled());
    choose(true);
    EXPECT_TRUE(Enabled());
    // Left off on purpose: on is the default, so only off can show after the restart that the
    // value was stored.
    choose(false);

    RestartPlugin();
    EXPECT_FALSE(Enabled());
}

TEST_F(VezzoActionMgrTest, TheSettingsEntryUploadsOnlyAValueOffItsDefault)
{
    Start();
    // The settings entry is a service of its own, found by its id, and shares only the stored item
    // with the manager.
    const auto entry =
        Com::Query<IAdvConfigExt>(host().core.FindService(Com::Guid("{AAA9B79F-3A3F-466D-8BC3-ACB66B191C75}")));
    ASSERT_TRUE(entry);
    ComPtr<IUnknown> other;
    EXPECT_EQ(Com::Query<IPluginComponentExt>(entry)->GetExtension(FaceActionMenuExtension, 0, 0, &other), E_FAIL);
    // Gives the value that would be uploaded, or nullopt when the collection holds no item that
    // decodes. TRUE, the default, is left out, so nullopt is what a switch turned on looks like
    // here.
    const auto collected = [&] {
        const ComPtr<IYKData> collection = Util::Data::CreateYKData();
        EXPECT_EQ(entry->CollectValues(collection.Get()), S_OK);
        BOOL value = 7;
        return AdvConfig::API::DecodeServerData_BoolValue(
                   ConfigItem::FaceAction, AdvConfig::API::GetItem(collection.Get(), ConfigItem::FaceAction).Get(),
                   &value)
                   ? std::optional<BOOL>(value)
                   : std::nullopt;
    };
    BOOL value = 7;
    EXPECT_EQ(entry->GetValue(ConfigItem::FaceAction, 0, &value), S_OK);
    EXPECT_EQ(value, TRUE);
    EXPECT_EQ(collected(), std::nullopt);
    // The entry answers for one item only; its neighbour's number is refused for reading and for
    // writing.
    EXPECT_EQ(entry->GetValue(ConfigItem::FaceAction + 1, 0, &value), E_FAIL);
    EXPECT_EQ(entry->SetValue(ConfigItem::FaceAction + 1, 0, &value, nullptr), E_FAIL);

    // Off first and on last, so that the checks after the loop start from a switch that is on and
    // can see it change.
    for (const BOOL chosen : {FALSE, TRUE}) {
        SCOPED_TRACE(chosen);
        const ComPtr<IYKData> upload = Util::Data::CreateYKData();
        BOOL set = chosen;
        EXPECT_EQ(entry->SetValue(ConfigItem::FaceAction, 0, &set, upload.Get()), S_OK);
        BOOL uploaded = 7;
        // A choice just made is put in the upload even when it equals the default; only
        // CollectValues leaves the default out.
        EXPECT_TRUE(AdvConfig::API::DecodeServerData_BoolValue(
            ConfigItem::FaceAction, AdvConfig::API::GetItem(upload.Get(), ConfigItem::FaceAction).Get(), &uploaded));
        EXPECT_EQ(uploaded, chosen);
        EXPECT_EQ(collected(), chosen ? std::nullopt : std::optional<BOOL>(FALSE)) << "collected while off";
        EXPECT_EQ(Enabled(), chosen) << "the manager reads the same item";
    }

    // A server answer without the item leaves the stored value as it is.
    EXPECT_EQ(entry->UpdateValues(Util::Data::CreateYKData().Get()), S_OK);
    EXPECT_TRUE(Enabled());
    const auto server = Util::Data::CreateYKData();
    // Filed under the right item but coded for its neighbour, so the decoding fails and the switch
    // must keep its value.
    AdvConfig::API::PutItem(server.Get(), ConfigItem::FaceAction,
                            AdvConfig::API::CodeServerData_BoolValue(ConfigItem::FaceAction + 1, FALSE).Get());
    EXPECT_EQ(entry->UpdateValues(server.Get()), S_OK);
    EXPECT_TRUE(Enabled()) << "an item that does not decode";
    AdvConfig::API::PutItem(server.Get(), ConfigItem::FaceAction,
                            AdvConfig::API::CodeServerData_BoolValue(ConfigItem::FaceAction, FALSE).Get());
    EXPECT_EQ(entry->UpdateValues(server.Get()), S_OK);
    EXPECT_FALSE(Enabled());
    // A value that came from the server is stored without being sent back, unlike one that the
    // user chose.
    EXPECT_FALSE(AdvConfig::API::GetItem(host().settings.uploaded.Get(), ConfigItem::FaceAction))
        << "what the server said goes nowhere";
}

} // namespace
