#include "News/ContactNodeProvider.h"

#include "NewsFixture.h"
#include "Sdk/Chat.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using namespace News;

class ContactNodeProviderTest : public NewsTest {
protected:
    HRESULT NodeProperties(DWORD uin, LPCWSTR key, ComPtr<IYKData>* out, REFGUID element = kNodeFlagElement)
    {
        return Extension(ExtPtContactNodeFlag)
            ->GetProperties(element, key, Util::Data::CreateYKData({{L"dwUin", uin}}).Get(),
                            out->ReleaseAndGetAddressOf());
    }

    ComPtr<IYKData> TipFlag(REFGUID element, DWORD uin, DWORD place)
    {
        ComPtr<IYKData> properties;
        EXPECT_EQ(Extension(ExtPtContactTipsVASFlag)
                      ->GetProperties(element, L"default",
                                      Util::Data::CreateYKData({{L"dwUin", uin}, {L"dwContainType", place}}).Get(),
                                      &properties),
                  S_OK);
        return properties;
    }

    HRESULT ClickTipFlag(REFGUID element, DWORD uin, DWORD place, const std::wstring& adtag)
    {
        return Extension(ExtPtContactTipsVASFlag)
            ->OnEvent(
                element, kSlotEventClick,
                Util::Data::CreateYKData({{L"dwUin", uin}, {L"dwContainType", place}, {L"strAdtag", CYKStringW(adtag)}})
                    .Get());
    }

    static std::vector<std::wstring> Icons(IYKData* properties)
    {
        std::vector<std::wstring> icons;
        for (const CYKStringW& icon : Bag::Items<CYKStringW>(Bag::GetArray(properties, L"arIcons")))
            icons.push_back(icon.substr(icon.find(L':') + 1));
        return icons;
    }
};

TEST_F(ContactNodeProviderTest, HandsOutOneObjectForEachOfItsSlotsAndEvents)
{
    const GUID points[] = {ExtPtContactNodeFlag,       ExtPtContactTipsVASFlag,    __uuidof(IAFChatFrameExt),
                           ExtPtChatMsgChannelLine[0], ExtPtChatMsgChannelLine[1], __uuidof(IYKVezzoMsgChannelEvt)};
    std::vector<ComPtr<IUnknown>> objects;
    for (const GUID& point : points) {
        ComPtr<IUnknown> extension;
        EXPECT_EQ(provider->GetExtension(point, 0, 0, &extension), S_OK);
        ASSERT_TRUE(extension);
        for (const ComPtr<IUnknown>& other : objects)
            EXPECT_FALSE(Com::IsSameObject(extension, other));
        objects.push_back(extension);
    }
    EXPECT_TRUE(Com::Query<IAFChatFrameExt>(objects[2]));
    EXPECT_TRUE(Com::Query<IYKVezzoMsgChannelEvt>(objects[5]));

    IUnknown* untouched = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(provider->GetExtension(__uuidof(IReportExt), 0, 0, &untouched), E_NOINTERFACE);
    EXPECT_EQ(untouched, reinterpret_cast<IUnknown*>(0x1));
}

TEST_F(ContactNodeProviderTest, TheNodeFlagShowsOnlyListNewsOfAnAvatarUser)
{
    StoreNews(kFriend);
    StoreNews(kOther);
    StoreNews(kSelfUin, {.type = 1});
    const GUID elsewhere = Com::Guid("{11111111-2222-3333-4444-555555555555}");
    const struct {
        const char* name;
        DWORD uin;
        GUID element;
        HRESULT result;
    } cases[] = {
        {"another element", kFriend, elsewhere, E_FAIL},
        {"a contact without the avatar", kOther, kNodeFlagElement, E_INVALIDARG},
        {"news for the chat window only", kSelfUin, kNodeFlagElement, E_INVALIDARG},
        {"the user himself, by 8888", kSlotSelfUin, kNodeFlagElement, E_INVALIDARG},
        {"a contact without a record", 20009, kNodeFlagElement, E_INVALIDARG},
    };
    host().contacts.Add(20009).vasFlags.insert(VasFlag::Avatar);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ComPtr<IYKData> properties;
        EXPECT_EQ(NodeProperties(test.uin, L"default", &properties, test.element), test.result);
        EXPECT_FALSE(properties);
    }
    const auto node = Extension(ExtPtContactNodeFlag);
    ComPtr<IYKData> properties;
    EXPECT_EQ(node->GetProperties(kNodeFlagElement, L"default", Util::Data::CreateYKData().Get(), &properties),
              E_INVALIDARG);
    EXPECT_EQ(node->GetProperties(kNodeFlagElement, L"default", nullptr, &properties), E_INVALIDARG);

    // 8888 reads the user's own record.
    StoreNews(kSelfUin, {.type = 2});
    EXPECT_EQ(NodeProperties(kSlotSelfUin, L"default", &properties), S_OK);
    EXPECT_TRUE(Flag(kSelfUin, L"bShowedInContactList"));
}

TEST_F(ContactNodeProviderTest, TheNodeFlagAnimatesUnseenNewsOnceThenStandsStill)
{
    StoreNews(kFriend, {.age = 7200});
    ComPtr<IYKData> properties;
    ASSERT_EQ(NodeProperties(kFriend, L"timestamp", &properties), S_OK);
    std::vector<CYKStringW> keys;
    properties->GetKeys(&keys);
    EXPECT_THAT(keys, ElementsAre(L"dwTimeStamp"));
    EXPECT_EQ(Bag::Get<DWORD>(properties, L"dwTimeStamp"), static_cast<DWORD>(kNow) - 7200);
    EXPECT_FALSE(Flag(kFriend, L"bShowedInContactList"));

    ASSERT_EQ(NodeProperties(kFriend, L"default", &properties), S_OK);
    EXPECT_THAT(Icons(properties.Get()),
                ElementsAre(L"flash\\Vezzo_update_03.bmp", L"flash\\Vezzo_update_03.bmp", L"flash\\Vezzo_update_04.bmp",
                            L"flash\\Vezzo_update_04.bmp", L"flash\\Vezzo_update_03.bmp", L"flash\\Vezzo_update_03.bmp",
                            L"flash\\Vezzo_update_02.bmp", L"flash\\Vezzo_update_02.bmp"));
    EXPECT_EQ(Bag::GetString(properties, L"toolTip"),
              TextOf(LoadPluginString(L"IDS_VEZZO_CONTACTNODE_UPDATEFLAG_TIPS")));
    EXPECT_EQ(Bag::GetString(properties, L"text"), L"Spring outfit:Amy wears the new jacket");
    EXPECT_EQ(Bag::GetString(properties, L"textToolTip"), L"Spring outfit:Amy wears the new jacket");
    EXPECT_TRUE(Flag(kFriend, L"bShowedInContactList"));
    // Every icon lies in the plug-in's pictures.
    for (const CYKStringW& icon : Bag::Items<CYKStringW>(Bag::GetArray(properties, L"arIcons")))
        EXPECT_TRUE(icon.starts_with(GetPluginResKey())) << icon;

    ASSERT_EQ(NodeProperties(kFriend, L"default", &properties), S_OK);
    EXPECT_THAT(Icons(properties.Get()), ElementsAre(L"flash\\Vezzo_update_03.bmp"));

    // Without a text the node shows no news text.
    StoreNews(kFriend, {.text = L""});
    ASSERT_EQ(NodeProperties(kFriend, L"default", &properties), S_OK);
    EXPECT_FALSE(properties->Find(L"text"));
    EXPECT_FALSE(properties->Find(L"textToolTip"));
}

TEST_F(ContactNodeProviderTest, AClickOnTheNodeOpensTheNewsAndClearsTheFlagForGood)
{
    StoreNews(kFriend);
    const auto node = Extension(ExtPtContactNodeFlag);
    const auto click = Util::Data::CreateYKData({{L"dwUin", kFriend}});
    EXPECT_EQ(node->OnEvent(kNodeFlagElement, 1, click.Get()), S_OK);
    EXPECT_EQ(node->OnEvent(kDunkoFlagElement, kSlotEventClick, click.Get()), E_FAIL);
    EXPECT_EQ(node->OnEvent(kNodeFlagElement, kSlotEventClick, nullptr), E_INVALIDARG);
    EXPECT_EQ(node->OnEvent(kNodeFlagElement, kSlotEventClick, Util::Data::CreateYKData().Get()), E_INVALIDARG);
    EXPECT_TRUE(Flag(kFriend, L"bHasNewInfo"));
    EXPECT_THAT(TakeRedraws(), IsEmpty());

    EXPECT_EQ(node->OnEvent(kNodeFlagElement, kSlotEventClick, click.Get()), S_OK);
    EXPECT_THAT(OpenedUrls(), ElementsAre(L"https://news.vezzo.invalid/text"));
    EXPECT_FALSE(Flag(kFriend, L"bHasNewInfo"));
    EXPECT_TRUE(Flag(kFriend, L"bClickFlag"));
    EXPECT_TRUE(Flag(kFriend, L"bShowedInChatFrame"));
    EXPECT_FALSE(Flag(kFriend, L"bShowedInContactList"));
    EXPECT_THAT(reports->heard, ElementsAre(ClickReport(43)));
    EXPECT_EQ(TakeRedraws(), NodeRedraws(kFriend));
    ComPtr<IYKData> properties;
    EXPECT_EQ(NodeProperties(kFriend, L"default", &properties), E_INVALIDARG);

    // The next run of the messenger finds it clicked.
    RestartHost();
    EXPECT_EQ(NodeProperties(kFriend, L"default", &properties), E_INVALIDARG);
    EXPECT_TRUE(Flag(kFriend, L"bClickFlag"));
    EXPECT_EQ(Bag::GetString(Record(kFriend), L"title"), L"Spring outfit");
}

TEST_F(ContactNodeProviderTest, ALinkThatIsNoWebAddressIsNotOpened)
{
    StoreNews(kFriend, {.textUrl = L"file:///C:/Windows/notepad.exe"});
    EXPECT_EQ(Extension(ExtPtContactNodeFlag)
                  ->OnEvent(kNodeFlagElement, kSlotEventClick, Util::Data::CreateYKData({{L"dwUin", kFriend}}).Get()),
              S_OK);
    EXPECT_THAT(OpenedUrls(), IsEmpty());
    EXPECT_TRUE(Flag(kFriend, L"bClickFlag"));
}

TEST_F(ContactNodeProviderTest, StoredNewsHasTheNodeReadAgain)
{
    ComPtr<IUnknown> sink;
    ASSERT_EQ(provider->GetExtension(__uuidof(IYKVezzoMsgChannelEvt), 0, 0, &sink), S_OK);
    EXPECT_EQ(Com::Query<IYKVezzoMsgChannelEvt>(sink)->OnFriendMsgChannelUpdate(kFriend, 0), S_OK);
    EXPECT_EQ(TakeRedraws(), NodeRedraws(kFriend));
}

TEST_F(ContactNodeProviderTest, TheAvatarVipFlagIsLitForVipsAndOffersItselfToTheUser)
{
    Host::Contact& vip = host().contacts.Add(20003);
    vip.vasFlags.insert(VasFlag::Vip);
    vip.vipLevel = 0;
    Host::Contact& senior = host().contacts.Add(20004);
    senior.vasFlags.insert(VasFlag::Vip);
    senior.vipLevel = 7;

    EXPECT_FALSE(TipFlag(kVipFlagElement, kFriend, 1));

    const auto own = TipFlag(kVipFlagElement, kSelfUin, 2);
    ASSERT_TRUE(own);
    EXPECT_FALSE(Bag::Get<bool>(own, L"bLighting", true));
    EXPECT_EQ(Bag::GetString(own, L"toolTip"), TextOf(LoadPluginString(L"IDS_VEZZO_ContactTipsVASFlagExt_VezzoVip")));
    EXPECT_EQ(Bag::GetString(own, L"texture"), GetPluginResKey() + L"VASFlag\\ContactTipsVASFlagExt_VezzoVip.png");
    EXPECT_EQ(Bag::Get<int>(own, L"nFlagType", -1), 0);
    EXPECT_EQ(Bag::Get<DWORD>(own, L"dwMaskFlagKey"), 1u);

    const struct {
        DWORD uin;
        DWORD place;
        const wchar_t* image;
        const wchar_t* exposal;
    } cases[] = {
        {20003, 1, L"ContactTipsVASFlagExt_ravelle_level1.png", L"3350DA14-3592-494A-9736-878B9DD74BA0"},
        {20004, 2, L"ContactTipsVASFlagExt_ravelle_level7.png", L"7A835C8F-1207-46E7-BE3F-73DE72FF3896"},
        {20004, 0, L"ContactTipsVASFlagExt_ravelle_level7.png", nullptr},
        {kSelfUin, 2, L"ContactTipsVASFlagExt_VezzoVip.png", L"FB0540D8-4766-419C-88FB-D5A9E2CFA5FF"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.uin << " in " << test.place);
        const auto flag = TipFlag(kVipFlagElement, test.uin, test.place);
        ASSERT_TRUE(flag);
        EXPECT_EQ(Bag::GetString(flag, L"texture"), GetPluginResKey() + L"VASFlag\\" + test.image);
        if (test.exposal)
            EXPECT_EQ(Bag::GetString(flag, L"exposalId"), test.exposal);
        else
            EXPECT_FALSE(flag->Find(L"exposalId"));
    }
    const auto lit = TipFlag(kVipFlagElement, 20004, 1);
    EXPECT_TRUE(Bag::Get<bool>(lit, L"bLighting"));
    EXPECT_EQ(Bag::GetString(lit, L"toolTip"),
              CFmtString()
                  .PropertyDWord(L"COUNT", 7)
                  .DoFormat(TextOf(LoadPluginString(L"IDS_VEZZO_ContactTipsVASFlagExt_VezzoVip_level"))));
    EXPECT_NE(Bag::GetString(lit, L"toolTip").find(L'7'), std::wstring::npos);
}

TEST_F(ContactNodeProviderTest, TheDunkoFlagIsGivenForEveryoneAndLitByTheHostsFlag)
{
    host().contacts.Find(kFriend)->maskFlags.insert(MaskFlag::Dunko);
    for (const auto& [uin, lit] : {std::pair{kFriend, true}, std::pair{kOther, false}}) {
        const auto flag = TipFlag(kDunkoFlagElement, uin, 1);
        ASSERT_TRUE(flag);
        EXPECT_EQ(Bag::Get<bool>(flag, L"bLighting", !lit), lit);
        EXPECT_EQ(Bag::Get<DWORD>(flag, L"dwMaskFlagKey"), 80u);
        EXPECT_EQ(Bag::GetString(flag, L"texture"), GetPluginResKey() + L"VASFlag\\ContactTipsVASFlagExt_Dunko.png");
        EXPECT_EQ(Bag::GetString(flag, L"toolTip"), TextOf(LoadPluginString(L"IDS_ContactTips_DunkoTips")));
    }
    EXPECT_FALSE(TipFlag(kNodeFlagElement, kFriend, 1));
    ComPtr<IYKData> properties;
    EXPECT_EQ(Extension(ExtPtContactTipsVASFlag)->GetProperties(kDunkoFlagElement, L"default", nullptr, &properties),
              E_INVALIDARG);
}

TEST_F(ContactNodeProviderTest, AVipFlagClickReportsByPlaceAndTheUsersOwnStanding)
{
    host().contacts.Add(20003).vasFlags.insert(VasFlag::Vip);
    const struct {
        DWORD uin;
        DWORD place;
        bool ownVip;
        std::vector<std::wstring> heard;
    } cases[] = {
        {kSelfUin, 1, true, {ClickReport(31)}},
        {kSelfUin, 1, false, {ClickReport(32)}},
        {20003, 1, true, {ClickReport(33)}},
        {20003, 1, false, {ClickReport(34)}},
        {kSelfUin, 2, true, {ClickReport(35), L"8194F3CE-3B40-4391-B6E2-9354D78D5A4F"}},
        {20003, 2, false, {ClickReport(38), L"D7D44755-FB47-48A8-9A26-D2613E2C0ABA"}},
        {20003, 3, true, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << test.uin << " in " << test.place << (test.ownVip ? " as a VIP" : ""));
        if (test.ownVip)
            host().contacts.Self().vasFlags.insert(VasFlag::Vip);
        else
            host().contacts.Self().vasFlags.erase(VasFlag::Vip);
        reports->heard.clear();
        host().urls.opened.clear();
        EXPECT_EQ(ClickTipFlag(kVipFlagElement, test.uin, test.place, L"FriendTip"), S_OK);
        EXPECT_EQ(reports->heard, test.heard);
        ASSERT_EQ(host().urls.opened.size(), 1u);
        const Host::OpenedUrl& opened = host().urls.opened[0];
        EXPECT_NE(opened.url.find(L"/ravelle/" + std::wstring(test.uin == kSelfUin ? L"own" : L"friend")),
                  std::wstring::npos)
            << opened.url;
        EXPECT_NE(opened.url.find(L"cuin=" + std::to_wstring(test.uin)), std::wstring::npos) << opened.url;
        EXPECT_EQ(opened.level, UrlModifyLevel::Low);
        EXPECT_EQ(opened.tag, L"FriendTip");
    }
    EXPECT_EQ(Extension(ExtPtContactTipsVASFlag)->OnEvent(kVipFlagElement, 1, Util::Data::CreateYKData().Get()),
              E_NOTIMPL);
    EXPECT_EQ(Extension(ExtPtContactTipsVASFlag)->OnEvent(kVipFlagElement, kSlotEventClick, nullptr), E_NOTIMPL);
}

TEST_F(ContactNodeProviderTest, ADunkoClickOpensTheOwnPageAndReportsByItsPlace)
{
    const struct {
        const wchar_t* adtag;
        std::vector<std::wstring> heard;
    } cases[] = {
        {L"MyTip", {L"0x8001b9f"}},
        {L"FriendTip", {L"0x8001b9f"}},
        {L"MyInfo_PersonalInfo", {L"0x8001ba0"}},
        {L"FriendInfo_PersonalInfo", {L"0x8001ba0"}},
        {L"", {}},
    };
    // What the co-branded flag logs under its own module, at the level of progress.
    const auto logged = std::make_shared<std::vector<std::wstring>>();
    host().journal.onLog = [logged](const Host::LogLine& line) {
        if (line.module == L"DunkoIco" && line.level == 3)
            logged->push_back(line.text);
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message() << "tag " << Util::Convert::UnicodeToUtf8(test.adtag).c_str());
        reports->heard.clear();
        host().urls.opened.clear();
        logged->clear();
        EXPECT_EQ(ClickTipFlag(kDunkoFlagElement, kFriend, 1, test.adtag), S_OK);
        EXPECT_EQ(reports->heard, test.heard);
        EXPECT_EQ(*logged, test.heard);
        ASSERT_EQ(host().urls.opened.size(), 1u);
        EXPECT_NE(host().urls.opened[0].url.find(L"uin=" + std::to_wstring(kSelfUin)), std::wstring::npos);
        EXPECT_EQ(host().urls.opened[0].level, UrlModifyLevel::Full);
        EXPECT_EQ(host().urls.opened[0].tag, L"");
    }
}

TEST_F(ContactNodeProviderTest, AChangeOfTheCoBrandedFlagsRedrawsTheOwnDunkoFlag)
{
    host().contacts.SetMaskFlag(kFriend, MaskFlag::Dunko, true);
    EXPECT_THAT(TakeRedraws(), ElementsAre(Redraw{ExtPtContactTipsVASFlag, kDunkoFlagElement, L"default", kSelfUin}));

    // Other kinds of change, or of flag, leave it. The provider is the one that listens.
    const auto flags =
        Com::Query<IYKIMContactFlagEvent>(host().core.Extensions(__uuidof(IYKIMContactFlagEvent)).at(0)->object);
    ASSERT_TRUE(flags);
    const auto change = Util::Data::CreateYKData({{L"dwUin", kFriend}});
    EXPECT_EQ(flags->OnIMContactFlagChange(kMaskFlagType, change.Get(), 3), S_FALSE);
    EXPECT_EQ(flags->OnIMContactFlagChange(1, change.Get(), FlagChange::Modified), S_FALSE);
    EXPECT_EQ(flags->OnIMContactFlagChange(kMaskFlagType, nullptr, FlagChange::Modified), E_INVALIDARG);
    EXPECT_THAT(TakeRedraws(), IsEmpty());
}

} // namespace
