// The avatar helpers inside the host: the installed player's version, the still picture that stands for an avatar,
// the two attributes read from a user's avatar XML, and the chat partner of an element.
#include "Core/VezzoHelper.h"

#include "Core/GFUtil.h"
#include "Core/HostAccess.h"
#include "Player/PlayerSetup.h"
#include "Sdk/Files.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IVezzoSnapShotMgr.h"
#include "Services/IYKBaseImageUpdateMgr.h"
#include "Services/IYKVezzoActionMgr.h"
#include "Services/IYKVezzoFileLoader.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include <gmock/gmock.h>

namespace {

constexpr DWORD kFriend = 20002;

// The managers that the helpers ask, each answering what the test sets.
class FakeLoader final : public Com::Object<IVezzo2FileLoader> {
public:
    STDMETHODIMP GetFile(DWORD, BOOL, ICallback*) override { return E_NOTIMPL; }
    STDMETHODIMP GetXmlFiles(DWORD, BSTR* avatarXml, BSTR*, BOOL* complete) override
    {
        *avatarXml = SysAllocString(xml.c_str());
        *complete = this->complete;
        return this->complete ? S_OK : S_FALSE;
    }
    STDMETHODIMP ExtractCab(BSTR, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetXmlInfo(DWORD, DWORD* avatarTimeStamp, DWORD* functionTimeStamp) override
    {
        *avatarTimeStamp = xmlTimeStamp;
        *functionTimeStamp = 0;
        return S_OK;
    }
    STDMETHODIMP GetItemFileList(DWORD, BOOL, std::vector<CYKStringW>*) override { return E_NOTIMPL; }

    std::wstring xml = L"GlobalDataMisc:Vezzo\\xml2\\20002.xml";
    BOOL complete = TRUE;
    DWORD xmlTimeStamp = 0;
};

class FakeSnapShots final : public Com::Object<IVezzoSnapShotMgr> {
public:
    STDMETHODIMP GetSnapShot(DWORD, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetSnapShotFromSwf(DWORD, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetSnapShotMoviePath(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateSnapShotMovie(DWORD, IYKBuffer*) override { return E_NOTIMPL; }
    STDMETHODIMP GetUserSnapShot(DWORD, BSTR* jpg, DWORD* timeStamp) override
    {
        *jpg = SysAllocString(kJpg);
        *timeStamp = this->timeStamp;
        return S_OK;
    }
    STDMETHODIMP GetLocalSnapShotMovieInfo(DWORD*, IYKBuffer**) override { return E_NOTIMPL; }

    static constexpr wchar_t kJpg[] = L"GlobalDataMisc:Vezzo\\vezzo2\\vezzo_20002.jpg";
    static constexpr wchar_t kGif[] = L"GlobalDataMisc:Vezzo\\vezzo2\\vezzo_20002.gif";
    DWORD timeStamp = 0;
};

class FakeDefaults final : public Com::Object<IYKBaseImageUpdateMgr> {
public:
    STDMETHODIMP UpdateBaseImage(std::vector<DWORD>, std::vector<CYKBuffer>) override { return E_NOTIMPL; }
    STDMETHODIMP GetDefaultAvatarPath(DWORD, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP GetDefaultSnapShotPath(DWORD, BSTR* path, BOOL gifIfNoJpg, BOOL temporary) override
    {
        *path = SysAllocString(gifIfNoJpg && !temporary ? L"default still" : L"wrong arguments");
        return S_OK;
    }
    STDMETHODIMP GetLocalTimeStamp(int, DWORD*, IYKBuffer**) override { return E_NOTIMPL; }
};

class FakeGifLoader final : public Com::Object<IYKVezzoFileLoader> {
public:
    STDMETHODIMP GetFile(DWORD, IYKVezzoFileLoaderEvt*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetGifFile(DWORD, BSTR*, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetGifOrDefault(DWORD, BSTR* path) override
    {
        *path = SysAllocString(FakeSnapShots::kGif);
        return S_OK;
    }
    STDMETHODIMP GetLocalTimeStamp(DWORD, DWORD*) override { return E_NOTIMPL; }
};

class AvatarHelpersTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ASSERT_TRUE(Sandbox::Player::Use(9));
        loader = Com::Make<FakeLoader>();
        snapshots = Com::Make<FakeSnapShots>();
        defaults = Com::Make<FakeDefaults>();
        gifs = Com::Make<FakeGifLoader>();
        host().core.SetService(ComPtr<IVezzo2FileLoader>(loader));
        host().core.SetService(ComPtr<IVezzoSnapShotMgr>(snapshots));
        host().core.SetService(ComPtr<IYKBaseImageUpdateMgr>(defaults));
        host().core.SetService(ComPtr<IYKVezzoFileLoader>(gifs));
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
    }

    void TearDown() override
    {
        host().core.StopPlugin();
        loader.Reset();
        snapshots.Reset();
        defaults.Reset();
        gifs.Reset();
        HostTest::TearDown();
        EXPECT_TRUE(Sandbox::Player::Use(0));
    }

    Host::Contact& Friend(bool dressedUp, bool withGif, Gender gender = Gender::Unknown)
    {
        Host::Contact& contact = host().contacts.Add(kFriend);
        contact.vasFlags.clear();
        if (dressedUp)
            contact.vasFlags.insert(VasFlag::Avatar);
        contact.flags = withGif ? ContactFlag::Registered : 0;
        contact.gender = gender;
        return contact;
    }

    static void Write(const std::wstring& path, std::string_view content)
    {
        ASSERT_TRUE(
            Util::FS::WriteWholeFile(path, std::span(reinterpret_cast<const BYTE*>(content.data()), content.size())));
    }

    ComPtr<FakeLoader> loader;
    ComPtr<FakeSnapShots> snapshots;
    ComPtr<FakeDefaults> defaults;
    ComPtr<FakeGifLoader> gifs;
};

TEST_F(AvatarHelpersTest, TheInstalledPlayersVersionIsItsVersionProperty)
{
    for (const auto& [player, version] : {std::pair{0, 0ul}, {8, 0x80000ul}, {9, 0x90000ul}}) {
        SCOPED_TRACE(player);
        ASSERT_TRUE(Sandbox::Player::Use(player));
        EXPECT_EQ(VezzoHelper::GetInstalledFlashVersion() & 0xFFFF0000, version);
    }
}

TEST_F(AvatarHelpersTest, TheStillIsTheSnapshotOfTheCurrentAvatarElseAGifElseTheDefault)
{
    const std::wstring jpg = FakeSnapShots::kJpg;
    const std::wstring gif = FakeSnapShots::kGif;
    const struct {
        const char* name;
        int player;
        bool dressedUp;
        DWORD snapshotTimeStamp;
        DWORD xmlTimeStamp;
        bool jpgThere;
        bool gifThere;
        std::wstring still;
    } cases[] = {
        {"current snapshot", 9, true, 5, 5, true, true, jpg},
        {"snapshot of an older avatar", 9, true, 4, 5, true, true, L"default still"},
        {"its JPG missing", 9, true, 5, 5, false, true, gif},
        {"nothing cached yet", 9, true, 0, 0, true, true, gif},
        {"nothing cached and no GIF", 9, true, 0, 0, true, false, L"default still"},
        {"no avatar at all", 9, false, 5, 5, true, true, L"default still"},
        {"older player: the GIF", 8, true, 5, 5, true, true, gif},
        {"no player and no GIF", 0, true, 5, 5, true, false, L"default still"},
    };
    for (const auto& [name, player, dressedUp, snapshotTimeStamp, xmlTimeStamp, jpgThere, gifThere, still] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Sandbox::Player::Use(player));
        Friend(dressedUp, false);
        snapshots->timeStamp = snapshotTimeStamp;
        loader->xmlTimeStamp = xmlTimeStamp;
        FS::DeleteFileW(jpg);
        FS::DeleteFileW(gif);
        if (jpgThere)
            Write(jpg, "jpg");
        if (gifThere)
            Write(gif, "gif");
        EXPECT_EQ(VezzoHelper::GetStillImagePath(kFriend).Text(), still);
    }
}

TEST_F(AvatarHelpersTest, ReadsStyleAndSexFromTheAvatarXmlOfADressedUpUser)
{
    const struct {
        const char* name;
        bool dressedUp;
        Gender gender;
        BOOL complete;
        std::string xml;
        BOOL style1;
        int sex;
    } cases[] = {
        {"style 01, sex 1", true, Gender::Male, TRUE, "<a><item/><user style=\"01\" sex=\"1\"/></a>", TRUE, 1},
        {"style 2, sex 0", true, Gender::Female, TRUE, "<a><user style=\"2\" sex=\"0\"/></a>", FALSE, 0},
        {"only the first user counts", true, Gender::Male, TRUE, "<a><user/><user style=\"1\" sex=\"1\"/></a>", FALSE,
         0},
        {"no user: the public gender", true, Gender::Female, TRUE, "<a><item style=\"1\"/></a>", FALSE, 1},
        {"files not complete", true, Gender::Male, FALSE, "<a><user style=\"1\" sex=\"1\"/></a>", FALSE, 0},
        {"unreadable", true, Gender::Unknown, TRUE, "<a><user style=", FALSE, -1},
        {"no dressed-up avatar, female", false, Gender::Female, TRUE, "<a><user style=\"1\" sex=\"0\"/></a>", FALSE, 1},
        {"no dressed-up avatar, unknown", false, Gender::Unknown, TRUE, "<a><user style=\"1\" sex=\"0\"/></a>", FALSE,
         -1},
    };
    for (const auto& [name, dressedUp, gender, complete, xml, style1, sex] : cases) {
        SCOPED_TRACE(name);
        Friend(dressedUp, false, gender);
        loader->complete = complete;
        Write(loader->xml, xml);
        EXPECT_EQ(VezzoHelper::IsUserStyle1(kFriend), style1);
        EXPECT_EQ(VezzoHelper::GetUserSex(kFriend), sex);
    }
}

TEST_F(AvatarHelpersTest, TheSnapshotMovieIsTheCachedCopyElseTheShippedOne)
{
    const std::wstring cached = GetGlobalDataMiscDir() + L"vezzo2.0_snapshot.swf";
    CYKBSTR path;
    ASSERT_EQ(VezzoHelper::GetSnapshotSwfPath(path.Put()), S_OK);
    EXPECT_EQ(path.Text(), GetPluginMiscKey() + L"vezzo2.0_snapshot.swf");
    Write(cached, "downloaded movie");
    ASSERT_EQ(VezzoHelper::GetSnapshotSwfPath(path.Put()), S_OK);
    EXPECT_EQ(path.Text(), cached);
    EXPECT_EQ(VezzoHelper::GetHeadPreviewPath(), GetGlobalSysTempDir() + L"VezzoHeadPreview.jpg");

    // Without the plug-in's name no folder key names a file.
    host().core.StopPlugin();
    CYKBSTR untouched(L"as it was");
    BSTR out = untouched;
    EXPECT_EQ(VezzoHelper::GetSnapshotSwfPath(&out), E_FAIL);
    EXPECT_EQ(out, static_cast<BSTR>(untouched));
}

TEST_F(AvatarHelpersTest, UserClassesAndTheFaceActionSwitchWithoutItsManager)
{
    Host::Contact& contact = Friend(false, true);
    EXPECT_TRUE(VezzoHelper::IsVezzoUser(kFriend));
    EXPECT_FALSE(VezzoHelper::IsVezzo2User(kFriend));
    contact.flags = 0;
    EXPECT_FALSE(VezzoHelper::IsVezzoUser(kFriend));
    contact.vasFlags = {VasFlag::Vip, VasFlag::Service18};
    EXPECT_TRUE(VezzoHelper::IsVip(kFriend));
    EXPECT_TRUE(VezzoHelper::IsVASFlag18User(kFriend));
    EXPECT_FALSE(VezzoHelper::IsVezzoUser(kFriend));
    host().core.SetService(__uuidof(IYKVezzoActionMgr), nullptr);
    EXPECT_FALSE(VezzoHelper::IsFaceActionEnabled());
}

TEST_F(AvatarHelpersTest, TheChatPartnerIsThatOfAOneToOneChatOnly)
{
    const ComPtr<IUnknown> window = host().ui.Create(__uuidof(IGFWindow));
    const auto frame = Com::Query<IGFElement>(window.Get());
    ASSERT_TRUE(frame);
    ASSERT_HRESULT_SUCCEEDED(frame->Create(nullptr));
    const auto element = Util::GF::CreateObject<IGFElement>();
    ASSERT_HRESULT_SUCCEEDED(element->Create(frame.Get()));
    EXPECT_EQ(VezzoHelper::GetUinFromChatWnd(element.Get()), 0u) << "no chat yet";
    for (const auto& [type, partner] :
         {std::pair{ChatType::Contact, kFriend}, {ChatType::Temporary, kFriend}, {ChatType::Group, 0ul}}) {
        SCOPED_TRACE(type);
        host().chats.Open(kFriend, window.Get(), type);
        EXPECT_EQ(VezzoHelper::GetUinFromChatWnd(element.Get()), partner);
        EXPECT_EQ(VezzoHelper::IsInChatWnd(element.Get()), partner != 0);
        host().chats.Close(kFriend);
    }
    EXPECT_EQ(VezzoHelper::GetUinFromChatWnd(nullptr), 0u);
    frame->Destroy();
}

} // namespace
