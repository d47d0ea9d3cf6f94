// The file manager inside the host, with the loaders and the time-stamp manager as scripted services: which loader a
// refresh goes to, the two avatar events and the reports, the server's push, the own status, the look-ups and the
// Flash-too-old tip with its link.
#include "Cache/VezzoFileMgr.h"

#include "Core/HostAccess.h"
#include "Player/PlayerSetup.h"
#include "Sdk/Files.h"
#include "Sdk/Report.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IVezzo2TSMgr.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

constexpr DWORD kFriend = 20002;
constexpr wchar_t kSucceededReport[] = L"637FF720-9A13-4fdc-A57D-AB66C7827872";
constexpr wchar_t kFailedReport[] = L"D2682D8B-43DF-406e-A061-5721CF7A1358";

// Everything that reaches the scripted side, one line each, in order.
using Lines = std::vector<std::wstring>;

// Stands in for the avatar loader. It notes each request and keeps the callback, so that the test
// decides when and with what the loader answers.
class FakeFlashLoader final : public Com::Object<IVezzo2FileLoader> {
public:
    // The list belongs to the fixture and is held by reference, so it has to outlive the fake; all
    // fakes and the listener write to the same one, which keeps their calls in order.
    explicit FakeFlashLoader(Lines& lines) : m_lines(lines) {}

    STDMETHODIMP GetFile(DWORD uin, BOOL force, ICallback* callback) override
    {
        // The force flag is written as a number, so TRUE shows as 1 and a forced refresh of 20002
        // reads as flash 20002 1.
        m_lines.push_back(L"flash " + std::to_wstring(uin) + L" " + std::to_wstring(force));
        this->callback = callback;
        return S_OK;
    }
    STDMETHODIMP GetXmlFiles(DWORD, BSTR* avatarXml, BSTR* functionXml, BOOL* complete) override
    {
        *avatarXml = SysAllocString(L"GlobalDataMisc:Vezzo\\xml2\\20002.xml");
        // When switched off, the output is left untouched while the call still succeeds, as for a
        // user without a function XML.
        if (withFunctionXml)
            *functionXml = SysAllocString(L"GlobalDataMisc:Vezzo\\xml2\\20002_func.xml");
        *complete = TRUE;
        return S_OK;
    }
    STDMETHODIMP ExtractCab(BSTR, BSTR) override { return E_NOTIMPL; }
    // Two different numbers, so that a mix-up of the two outputs would be noticed.
    STDMETHODIMP GetXmlInfo(DWORD, DWORD* avatarTimeStamp, DWORD* functionTimeStamp) override
    {
        *avatarTimeStamp = 7;
        *functionTimeStamp = 8;
        return S_OK;
    }
    STDMETHODIMP GetItemFileList(DWORD, BOOL, std::vector<CYKStringW>*) override { return E_NOTIMPL; }

    ComPtr<ICallback> callback;
    bool withFunctionXml = true;

private:
    Lines& m_lines;
};

// Stands in for the GIF loader in the same way: requests are noted, and the sink is kept for the
// test to call.
class FakeGifLoader final : public Com::Object<IYKVezzoFileLoader> {
public:
    explicit FakeGifLoader(Lines& lines) : m_lines(lines) {}

    STDMETHODIMP GetFile(DWORD uin, IYKVezzoFileLoaderEvt* sink, BOOL force) override
    {
        m_lines.push_back(L"gif " + std::to_wstring(uin) + L" " + std::to_wstring(force));
        this->sink = sink;
        return S_OK;
    }
    STDMETHODIMP GetGifFile(DWORD, BSTR* path, BOOL* isDefault) override
    {
        *path = SysAllocString(L"default.swf");
        *isDefault = TRUE;
        // S_FALSE marks a default, as the real loader does; the manager's callers are expected to
        // see S_OK instead.
        return S_FALSE;
    }
    STDMETHODIMP GetGifOrDefault(DWORD, BSTR* path) override
    {
        *path = SysAllocString(L"vezzo2_girl.gif");
        return S_FALSE;
    }
    STDMETHODIMP GetLocalTimeStamp(DWORD, DWORD*) override { return E_NOTIMPL; }

    ComPtr<IYKVezzoFileLoaderEvt> sink;

private:
    Lines& m_lines;
};

// Of this service the tests look at the bulk fetch alone, so the other calls are refused with
// E_NOTIMPL.
class FakeTimeStamps final : public Com::Object<IVezzo2TSMgr> {
public:
    explicit FakeTimeStamps(Lines& lines) : m_lines(lines) {}

    STDMETHODIMP BulkFetchAtLogin() override
    {
        m_lines.push_back(L"bulk fetch");
        return S_OK;
    }
    STDMETHODIMP Fetch(std::vector<DWORD>) override { return E_NOTIMPL; }
    STDMETHODIMP FetchSingle(DWORD, ICallback*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryTimeStamp(DWORD, VezzoTimeStamp*, BOOL*) override { return E_NOTIMPL; }

private:
    Lines& m_lines;
};

// The listeners of both avatar events and of the reports.
class Listener final : public Com::Object<IVezzoUpdateExt, IVezzoEvtExt, IReportExt> {
public:
    explicit Listener(Lines& lines) : m_lines(lines) {}

    STDMETHODIMP OnVezzoUpdateEvent(DWORD uin, IYKData* result) override
    {
        std::vector<CYKStringW> keys;
        result->GetKeys(&keys);
        // Sorting makes the line independent of the order in which the data object lists its keys,
        // so the expected texts name the keys in alphabetical order.
        std::ranges::sort(keys);
        std::wstring line = L"update " + std::to_wstring(uin);
        for (const CYKStringW& key : keys) {
            line += L" " + key + L"=";
            // Numbers carry the name of their type, so 0 stored as an int and 0 stored as a DWORD
            // give different lines. A type not handled here shows as a question mark.
            const YKValue& value = *result->Find(key.c_str());
            if (const auto* text = std::get_if<CYKStringW>(&value))
                line += *text;
            else if (const auto* flag = std::get_if<bool>(&value))
                line += *flag ? L"true" : L"false";
            else if (const auto* number = std::get_if<int>(&value))
                line += L"int:" + std::to_wstring(*number);
            else if (const auto* word = std::get_if<DWORD>(&value))
                line += L"dword:" + std::to_wstring(*word);
            else
                line += L"?";
        }
        m_lines.push_back(line);
        return S_OK;
    }
    STDMETHODIMP OnImageChangeEvent(DWORD uin, long eventType, BSTR file) override
    {
        m_lines.push_back(L"image " + std::to_wstring(uin) + L" " + std::to_wstring(eventType) + L" " + TextOf(file));
        return S_OK;
    }
    STDMETHODIMP OnReport(LPCWSTR report) override
    {
        m_lines.push_back(L"report " + TextOf(report));
        return S_OK;
    }

private:
    Lines& m_lines;
};

// Runs the real file manager between scripted services below and a listener above. All that either
// side sees lands in lines, so a test compares one ordered list.
class VezzoFileMgrTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(Sandbox::Player::Use(9));
        // Log lines of these three modules join the list and others are ignored. With Assert among
        // them, an unexpected assertion breaks an exact comparison.
        host().journal.onLog = [this](const Host::LogLine& line) {
            if (line.module == L"Vezzolog" || line.module == L"VezzoReport" || line.module == L"Assert")
                lines.push_back(L"log " + line.text);
        };
        flashLoader = Com::Make<FakeFlashLoader>(lines);
        gifLoader = Com::Make<FakeGifLoader>(lines);
        timeStamps = Com::Make<FakeTimeStamps>(lines);
        listener = Com::Make<Listener>(lines);
        // The fakes and the listener are in place before the plugin starts, so its calls while
        // starting reach them too.
        host().core.SetService(ComPtr<IVezzo2FileLoader>(flashLoader));
        host().core.SetService(ComPtr<IYKVezzoFileLoader>(gifLoader));
        host().core.SetService(ComPtr<IVezzo2TSMgr>(timeStamps));
        for (const GUID& point : {__uuidof(IVezzoUpdateExt), __uuidof(IVezzoEvtExt), __uuidof(IReportExt)})
            host().core.Advise(point, Com::Query<IUnknown>(listener.Get()).Get());
        ASSERT_EQ(StartInstalledPlugin(host(), true), S_OK);
        manager = Util::Core::GetService<IVezzoFileMgr>();
        ASSERT_TRUE(manager);
        // Whatever was noted while starting is thrown away, so each test begins with an empty
        // list.
        lines.clear();
    }

    void TearDown() override
    {
        manager.Reset();
        host().core.StopPlugin();
        for (const GUID& point : {__uuidof(IVezzoUpdateExt), __uuidof(IVezzoEvtExt), __uuidof(IReportExt)})
            host().core.Unadvise(point, Com::Query<IUnknown>(listener.Get()).Get());
        // The handler captures the fixture and writes to its list, so it must be gone before the
        // fixture is.
        host().journal.onLog = nullptr;
        flashLoader.Reset();
        gifLoader.Reset();
        timeStamps.Reset();
        listener.Reset();
        HostTest::TearDown();
        // The chosen player outlasts the host, so it is put back to none for the tests that
        // follow.
        EXPECT_TRUE(Sandbox::Player::Use(0));
    }

    // A user of the kinds given, on the contact list.
    void AddFriend(bool dressedUp, bool withGif)
    {
        Host::Contact& contact = host().contacts.Add(kFriend);
        // Cases of one test share the contact, so the kinds of the case before are cleared first;
        // the flags below are assigned, not added, for the same reason.
        contact.vasFlags.clear();
        if (dressedUp)
            contact.vasFlags.insert(VasFlag::Avatar);
        contact.flags = withGif ? ContactFlag::Registered : 0;
    }

    // The extension that the host asks the manager for.
    template <class I>
    ComPtr<I> Extension()
    {
        const auto component = Com::Query<IPluginComponentExt>(manager.Get());
        ComPtr<IUnknown> extension;
        // The result alone says little, as an interface that is not served also gives S_OK;
        // callers have to test the pointer they get back.
        EXPECT_EQ(component->GetExtension(__uuidof(I), 0, 0, &extension), S_OK);
        return Com::Query<I>(extension.Get());
    }

    // Wraps the bytes with their length, so zero bytes are allowed. An empty text gives a buffer
    // of length 0, which is not the same as no buffer.
    static ComPtr<IYKBuffer> Body(std::string_view bytes)
    {
        return Util::Data::CreateYKBuffer(std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
    }

    // Declared before the fakes and the listener, which hold references to it: members are
    // destroyed in reverse order, so the list goes last.
    Lines lines;
    ComPtr<FakeFlashLoader> flashLoader;
    ComPtr<FakeGifLoader> gifLoader;
    ComPtr<FakeTimeStamps> timeStamps;
    ComPtr<Listener> listener;
    ComPtr<IVezzoFileMgr> manager;
};

TEST_F(VezzoFileMgrTest, ARefreshGoesToTheFlashPathUnlessThePlayerIsTooOldAndTheUserHasAGif)
{
    const std::wstring tooOld = L"log Vezzo快照：检查flash版本，发现版本太低，需要拉取gif文件";
    const std::wstring gifLog = L"log VezzoGIF：开始拉取20002的gif文件";
    // The avatar loader is asked first and the version is checked after that. With both kinds and
    // player 8 the list is the flash request, the too-old note, then the GIF request; with player
    // 9 it ends after the first line. A user with a GIF alone goes to the GIF loader whatever the
    // player.
    const struct {
        const char* name;
        int player;
        bool dressedUp;
        bool withGif;
        Lines expected;
    } cases[] = {
        {"both kinds, player 8", 8, true, true, {L"flash 20002 1", tooOld, gifLog, L"gif 20002 1"}},
        {"both kinds, player 9", 9, true, true, {L"flash 20002 1"}},
        {"dressed up only, player 8", 8, true, false, {L"flash 20002 1", tooOld}},
        {"dressed up only, no player", 0, true, false, {L"flash 20002 1", tooOld}},
        {"a GIF only, player 9", 9, false, true, {gifLog, L"gif 20002 1"}},
        {"neither", 9, false, false, {}},
    };
    for (const auto& [name, player, dressedUp, withGif, expected] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Sandbox::Player::Use(player));
        AddFriend(dressedUp, withGif);
        // Cleared after the player and the contact are set, so that the list holds what the
        // refresh itself causes.
        lines.clear();
        EXPECT_EQ(manager->UpdateVezzo(kFriend, TRUE), S_OK);
        EXPECT_EQ(lines, expected);
    }

    // The force flag goes on as it came; without the avatar loader the version is still checked.
    ASSERT_TRUE(Sandbox::Player::Use(8));
    AddFriend(true, true);
    // Removing the service stands for a loader that is not there: the flash line is missing and
    // the rest follows unchanged.
    host().core.SetService(__uuidof(IVezzo2FileLoader), nullptr);
    lines.clear();
    EXPECT_EQ(manager->UpdateVezzo(kFriend, FALSE), S_OK);
    EXPECT_THAT(lines, ElementsAre(tooOld, gifLog, L"gif 20002 0"));
}

TEST_F(VezzoFileMgrTest, TheFlashVersionIsTooOldBelowNineOrWithoutAPlayer)
{
    for (const auto& [player, expected] : {std::pair{0, TRUE}, {7, TRUE}, {8, TRUE}, {9, FALSE}}) {
        SCOPED_TRACE(player);
        ASSERT_TRUE(Sandbox::Player::Use(player));
        // Neither TRUE nor FALSE, so an output that was not written would fail the comparison.
        BOOL tooOld = 2;
        EXPECT_EQ(manager->CheckFlashVersion(&tooOld), S_OK);
        EXPECT_EQ(tooOld, expected);
    }
    EXPECT_EQ(manager->CheckFlashVersion(nullptr), E_POINTER);
}

TEST_F(VezzoFileMgrTest, TheAvatarLoadersAnswerBecomesTheUpdateEventAndItsReport)
{
    AddFriend(true, false);
    ASSERT_EQ(manager->UpdateVezzo(kFriend, FALSE), S_OK);
    // An own reference keeps the callback alive for the calls at the end, after the manager has
    // been un-initialised.
    const ComPtr<ICallback> callback = flashLoader->callback;
    ASSERT_TRUE(callback);
    // The loader's answer has no paths in it; the manager fetches them with GetXmlFiles, and they
    // appear in every event, the failed one included.
    const std::wstring paths = L"strImageFilePath=GlobalDataMisc:Vezzo\\xml2\\20002.xml "
                               L"strXmlFunc=GlobalDataMisc:Vezzo\\xml2\\20002_func.xml";
    using Util::Data::CreateYKData;
    // Values missing from a successful answer are filled in: bNoNeedUpdate as false,
    // nDownloadReulst as 2 and the time stamps as 0. A failure sets bNoNeedUpdate to true and
    // leaves the time stamps out, although the answer holds one. When nothing is new the event
    // still goes out, but without log line or report.
    const struct {
        const char* name;
        long result;
        ComPtr<IYKData> answer;
        Lines expected;
    } cases[] = {
        {"updated",
         CallbackResult::Succeeded,
         CreateYKData({{L"nDownloadReulst", 0}, {L"dwAVXmlTimeStamp", DWORD{5}}, {L"dwFTXmlTimeStamp", DWORD{6}}}),
         {L"update 20002 bNoNeedUpdate=false dwAVXmlTimeStamp=dword:5 dwFTXmlTimeStamp=dword:6 nDownloadReulst=int:0 " +
              paths,
          L"log 用户更新形象成功！", L"report " + std::wstring(kSucceededReport)}},
        {"nothing new",
         CallbackResult::Succeeded,
         CreateYKData({{L"bNoNeedUpdate", true}, {L"nDownloadReulst", 2}, {L"dwAVXmlTimeStamp", DWORD{5}}}),
         {L"update 20002 bNoNeedUpdate=true dwAVXmlTimeStamp=dword:5 dwFTXmlTimeStamp=dword:0 nDownloadReulst=int:2 " +
          paths}},
        {"succeeded without a result",
         CallbackResult::Succeeded,
         CreateYKData(),
         {L"update 20002 bNoNeedUpdate=false dwAVXmlTimeStamp=dword:0 dwFTXmlTimeStamp=dword:0 nDownloadReulst=int:2 " +
              paths,
          L"log 用户更新形象成功！", L"report " + std::wstring(kSucceededReport)}},
        {"failed",
         CallbackResult::Failed,
         CreateYKData({{L"nDownloadReulst", 1}, {L"dwAVXmlTimeStamp", DWORD{5}}}),
         {L"update 20002 bNoNeedUpdate=true nDownloadReulst=int:1 " + paths, L"log 用户更新形象失败！",
          L"report " + std::wstring(kFailedReport)}},
    };
    for (const auto& [name, result, answer, expected] : cases) {
        SCOPED_TRACE(name);
        lines.clear();
        EXPECT_EQ(callback->OnCallback(result, kFriend, answer.Get()), S_OK);
        EXPECT_EQ(lines, expected);
    }

    // A function XML that is not there is an empty path.
    flashLoader->withFunctionXml = false;
    lines.clear();
    // A null answer is accepted like one without values.
    callback->OnCallback(CallbackResult::Succeeded, kFriend, nullptr);
    // Asserted and not just expected, since front() on an empty list is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines.front(), testing::EndsWith(L"strXmlFunc="));

    // Without the loader nothing goes out; after un-initialising, nothing is heard.
    host().core.SetService(__uuidof(IVezzo2FileLoader), nullptr);
    lines.clear();
    EXPECT_EQ(callback->OnCallback(CallbackResult::Succeeded, kFriend, nullptr), E_FAIL);
    // The loader is put back first. Without it the call below would return E_FAIL for that reason,
    // and the S_OK would not show that un-initialising is what silences the callback.
    host().core.SetService(ComPtr<IVezzo2FileLoader>(flashLoader));
    ASSERT_EQ(Com::Query<IPluginComponent>(manager.Get())->OnUnInit(), S_OK);
    EXPECT_EQ(callback->OnCallback(CallbackResult::Succeeded, kFriend, nullptr), S_OK);
    EXPECT_THAT(lines, IsEmpty());
}

TEST_F(VezzoFileMgrTest, TheGifLoadersAnswerBecomesTheImageChangeEvent)
{
    AddFriend(false, true);
    ASSERT_EQ(manager->UpdateVezzo(kFriend, FALSE), S_OK);
    ASSERT_TRUE(gifLoader->sink);
    lines.clear();
    const CYKBSTR file(L"GlobalDataMisc:Vezzo\\vezzo2\\vezzo_20002.gif");
    // UNCHANGED appears as 2 in the event, and the type and the path are handed on as they came.
    EXPECT_EQ(gifLoader->sink->OnVezzoFileReady(VezzoFileLoaderEvt::UNCHANGED, kFriend, file), S_OK);
    EXPECT_THAT(lines, ElementsAre(L"image 20002 2 GlobalDataMisc:Vezzo\\vezzo2\\vezzo_20002.gif"));

    // The look-ups pass through; without the GIF loader one says so and the other stays quiet.
    CYKBSTR path;
    BOOL isDefault = FALSE;
    // The loader returned S_FALSE for its default; the manager turns this into S_OK, so a caller
    // learns of the default from the flag.
    EXPECT_EQ(manager->GetGifFile(kFriend, path.Put(), &isDefault), S_OK);
    EXPECT_EQ(path.Text(), L"default.swf");
    EXPECT_TRUE(isDefault);
    EXPECT_EQ(manager->GetGifOrDefault(kFriend, path.Put()), S_OK);
    EXPECT_EQ(path.Text(), L"vezzo2_girl.gif");
    host().core.SetService(__uuidof(IYKVezzoFileLoader), nullptr);
    EXPECT_EQ(manager->GetGifFile(kFriend, path.Put(), &isDefault), E_FAIL);
    // Success with a null path: without the loader, the caller has to look at the path and not at
    // the result.
    EXPECT_EQ(manager->GetGifOrDefault(kFriend, path.Put()), S_OK);
    EXPECT_EQ(path, nullptr);
}

TEST_F(VezzoFileMgrTest, ThePushOfTheOwnRefreshForcesOneAndOtherMessagesAreLeftAlone)
{
    // The avatar flag sends the own refresh to the avatar loader; with neither kind no loader
    // would be asked.
    host().contacts.Self().vasFlags.insert(VasFlag::Avatar);
    const auto receiver = Extension<IYKSYSReceiver>();
    ASSERT_TRUE(receiver);
    EXPECT_EQ(receiver->OnSysDataCome(0x32, nullptr, Body("any").Get()), S_OK);
    // The right message without a buffer is an error, while one with an empty buffer is accepted
    // below.
    EXPECT_EQ(receiver->OnSysDataCome(0x33, nullptr, nullptr), E_FAIL);
    EXPECT_THAT(lines, IsEmpty());
    // The content of the message plays no part: three bytes and none at all both force a refresh
    // of the own user, 10001.
    for (const std::string_view body : {"\x01\x02\x03", ""}) {
        lines.clear();
        EXPECT_EQ(receiver->OnSysDataCome(0x33, nullptr, Body(body).Get()), S_OK);
        EXPECT_THAT(lines, ElementsAre(L"flash 10001 1"));
    }

    // Nothing else is served.
    const auto component = Com::Query<IPluginComponentExt>(manager.Get());
    // An interface that is not served gives S_OK with a null pointer. The pointer starts out
    // filled, so the null checked below is not just its initial value.
    ComPtr<IUnknown> other = Com::Query<IUnknown>(listener.Get());
    EXPECT_EQ(component->GetExtension(__uuidof(IReportExt), 0, 0, &other), S_OK);
    EXPECT_EQ(other, nullptr);
}

TEST_F(VezzoFileMgrTest, TheOwnUserComingOnlineRestartsTheBulkFetch)
{
    host().contacts.Add(kFriend);
    // The steps build on each other, so their order matters. Leaving Offline for Away counts as
    // coming online and fetches once; going on from Away to Online does not fetch again, and
    // changes of a friend are ignored.
    const struct {
        DWORD uin;
        WORD status;
        Lines expected;
    } steps[] = {
        {kSelfUin, ContactStatus::Offline, {}},
        {kSelfUin, ContactStatus::Offline, {}},
        {kFriend, ContactStatus::Offline, {}},
        {kFriend, ContactStatus::Online, {}},
        {kSelfUin, ContactStatus::Away, {L"bulk fetch"}},
        {kSelfUin, ContactStatus::Online, {}},
    };
    for (const auto& [uin, status, expected] : steps) {
        SCOPED_TRACE(testing::Message() << uin << " to " << status);
        lines.clear();
        host().contacts.SetStatus(uin, status);
        EXPECT_EQ(lines, expected);
    }
    host().core.SetService(__uuidof(IVezzo2TSMgr), nullptr);
    // Going offline first makes the next step a real return, one that would fetch if the service
    // were there.
    host().contacts.SetStatus(kSelfUin, ContactStatus::Offline);
    host().contacts.SetStatus(kSelfUin, ContactStatus::Online);
    EXPECT_THAT(lines, IsEmpty());
}

TEST_F(VezzoFileMgrTest, LooksUpTheUsersFilesAndStyle)
{
    CYKBSTR avatarXml;
    CYKBSTR functionXml;
    BOOL complete = FALSE;
    EXPECT_EQ(manager->GetVezzo2XmlFiles(kFriend, avatarXml.Put(), functionXml.Put(), &complete), S_OK);
    EXPECT_EQ(avatarXml.Text(), L"GlobalDataMisc:Vezzo\\xml2\\20002.xml");
    DWORD avatarTimeStamp = 0;
    DWORD functionTimeStamp = 0;
    EXPECT_EQ(manager->GetXmlInfo(kFriend, &avatarTimeStamp, &functionTimeStamp), S_OK);
    EXPECT_EQ(avatarTimeStamp, 7u);
    EXPECT_EQ(functionTimeStamp, 8u);
    host().core.SetService(__uuidof(IVezzo2FileLoader), nullptr);
    // With the loader gone as well, the missing output is what gets reported: the arguments are
    // checked before the loader is looked up.
    EXPECT_EQ(manager->GetXmlInfo(kFriend, &avatarTimeStamp, nullptr), E_INVALIDARG);
    EXPECT_EQ(manager->GetXmlInfo(kFriend, &avatarTimeStamp, &functionTimeStamp), E_FAIL);
    EXPECT_EQ(manager->GetVezzo2XmlFiles(kFriend, avatarXml.Put(), functionXml.Put(), &complete), E_FAIL);

    const std::wstring path = GetGlobalDataMiscDir() + L"xml2\\20002.xml";
    // The first user element decides, so the style is 2 although a later one says 3. A style that
    // is absent or no number reads as 0 with success. Without a user element, a well-formed text
    // or the file itself, the call fails and the output keeps its 99.
    const struct {
        const char* name;
        std::optional<std::string> xml;
        HRESULT result;
        DWORD style;
    } cases[] = {
        {"style 2", "<avatar><item/><user style=\"2\" sex=\"1\"/><user style=\"3\"/></avatar>", S_OK, 2},
        {"no style", "<avatar><user sex=\"1\"/></avatar>", S_OK, 0},
        {"style not a number", "<avatar><user style=\"x\"/></avatar>", S_OK, 0},
        {"no user", "<avatar><item/></avatar>", E_FAIL, 99},
        {"broken", "<avatar><user style=\"2\"", E_FAIL, 99},
        {"missing", std::nullopt, E_FAIL, 99},
    };
    for (const auto& [name, xml, result, style] : cases) {
        SCOPED_TRACE(name);
        // The path is the same in all cases, so the file of the one before is removed; the last
        // case depends on there being none.
        FS::DeleteFileW(path);
        if (xml) {
            ASSERT_TRUE(
                Util::FS::WriteWholeFile(path, std::span(reinterpret_cast<const BYTE*>(xml->data()), xml->size())));
        }
        DWORD read = 99;
        EXPECT_EQ(manager->GetUserStyle(kFriend, &read), result);
        EXPECT_EQ(read, style);
    }
}

TEST_F(VezzoFileMgrTest, TheTooOldTipCarriesItsUpgradeLinkWhichOpensTheAddress)
{
    // The tip's text, its link's text and the address all come from the string table, so they are
    // set before the tip is asked for.
    host().strings.Set(L"Vezzo:IDS_VEZZO_FLASH_VERSION_OLD", L"The player is too old.");
    host().strings.Set(L"Vezzo:IDS_VEZZO_FLASH_VERSION_OLD_LINK", L"Upgrade");
    host().strings.Set(L"Vezzo:VEZZO2_VERSION_OLD", L"http://127.0.0.1/upgrade?v=1");
    ComPtr<IYKMsgPack> tip;
    ASSERT_EQ(manager->ShowFlashVersionOldTip(&tip), S_OK);
    ASSERT_TRUE(tip);
    const std::vector<MsgElement> elements = tip->GetElements();
    // Icon, time, line break, text, link and line break; the indexes below rely on this order.
    ASSERT_EQ(elements.size(), 6u);
    EXPECT_EQ(std::get<MsgImage>(elements[0]).file, Util::Misc::GetTipIconFile(TipIcon::Warning));
    const std::wstring time = std::get<MsgText>(elements[1]).text;
    int hour = -1;
    int minute = -1;
    int second = -1;
    EXPECT_EQ(swscanf(time.c_str(), L" %d:%d:%d", &hour, &minute, &second), 3) << time;
    // The scan above would also accept 9:5:7. Counted from the first colon there must be six
    // characters, two colons and four digits: for a space and 9:05:07 the colon is at 2 and the
    // length is 8.
    EXPECT_EQ(time.size(), time.find(L':') + 6) << "minutes and seconds have two digits: " << time;
    EXPECT_EQ(std::get<MsgText>(elements[2]).text, L"\r\n");
    const MsgText& text = std::get<MsgText>(elements[3]);
    EXPECT_EQ(text.text, L"The player is too old.");
    EXPECT_TRUE(Bag::Get<bool>(text.properties, L"bTextNeedIndent"));
    const MsgText& link = std::get<MsgText>(elements[4]);
    EXPECT_EQ(link.text, L"Upgrade");
    // The link is optional and is read below, so the test stops here if there is none.
    ASSERT_TRUE(link.link);
    EXPECT_EQ(link.link->kind, kPluginLink);
    EXPECT_EQ(link.link->pluginName, L"Vezzo");
    EXPECT_EQ(std::get<MsgText>(elements[5]).text, L"\r\n");

    // A click goes through the host to the manager, which opens the address.
    EXPECT_EQ(host().links.Click(kFriend, *link.link), S_OK);
    EXPECT_THAT(host().urls.opened,
                ElementsAre(Host::OpenedUrl{L"http://127.0.0.1/upgrade?v=1", UrlModifyLevel::None, L"vezzo"}));
    const auto handler = Extension<ILinkExt>();
    ASSERT_TRUE(handler);
    // Data that names no link is accepted and ignored: the list of opened addresses still has the
    // one entry from the click.
    EXPECT_EQ(handler->Execute(Util::Data::CreateYKData().Get()), S_OK);
    EXPECT_EQ(host().urls.opened.size(), 1u);
}

} // namespace
