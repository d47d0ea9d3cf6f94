// The avatar control's refresh from its buttons and its menu, and the update tips: their texts and links for the own
// avatar and a friend's, one at a time in the chat window, and none elsewhere.
#include "Plugin/Vezzo/Avatar/BusinessFixture.h"

#include "Core/ReportHelper.h"
#include "Services/IVezzo2FileLoader.h"

using namespace BusinessTesting;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

namespace {

using TipTest = BusinessTest;

constexpr wchar_t kOwnCardRefresh[] = L"170899F8-D1A7-49DD-8600-1B115D201D00";

std::wstring ClickReport(int id)
{
    return CReportHelper::ClickReport(id);
}

TEST_F(TipTest, RefreshesFromThePanelAndTellsTheUserHowItWent)
{
    host().contacts.Self().vasFlags.insert(VasFlag::Avatar);
    ASSERT_EQ(Place(kSelfUin, AvatarScene::ChatWindow, true), S_OK);
    ShowMovie();
    ASSERT_TRUE(automation->Hover(wrapper.Get()));
    ASSERT_TRUE(automation->Click(Util::GF::GetChildElement(wrapper.Get(), L"Refresh").Get()));
    EXPECT_THAT(reports->heard, Contains(ClickReport(9)));
    EXPECT_THAT(images->updates, ElementsAre(std::pair<DWORD, BOOL>(kSelfUin, TRUE)));
    // The face actions that the new outfit allows are read again.
    EXPECT_THAT(actions->reloads, ElementsAre(std::pair<DWORD, BOOL>(kSelfUin, TRUE)));
    EXPECT_TRUE(wrapper->IsRefreshPending());
    EXPECT_THAT(Tips(), ElementsAre(L"Updating your Vezzo..."));

    FireUpdate(kSelfUin, {{LoaderAnswer::kDownloadResult, DownloadResult::Updated}});
    EXPECT_THAT(Tips(), ElementsAre(L"Updated. My outfit"));
    EXPECT_FALSE(wrapper->IsRefreshPending());
}

TEST_F(TipTest, RefreshesFromTheButtonAndTheMenuWithTheirReports)
{
    const struct {
        DWORD uin;
        int scene;
        bool menu;
        // A click report, or 0; the report of the own card's refresh.
        int click;
        bool ownCard;
        LPCWSTR tip;
    } cases[] = {
        {kFriend, AvatarScene::FriendTip, false, 10, false, nullptr},
        {kSelfUin, AvatarScene::MyInfo, false, 0, true, nullptr},
        {kFriend, AvatarScene::ChatWindow, false, 0, false, L"Updating this Vezzo..."},
        {kFriend, AvatarScene::ChatWindow, true, 25, false, L"Updating this Vezzo..."},
        {kSelfUin, AvatarScene::ChatWindow, true, 18, false, L"Updating your Vezzo..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uin << " " << c.scene << " " << c.menu);
        ASSERT_EQ(Place(c.uin, c.scene, true), S_OK);
        ShowMovie();
        host().loop.Advance(5000);
        reports->heard.clear();
        images->updates.clear();
        if (c.menu) {
            ASSERT_TRUE(automation->RightClick(wrapper.Get()));
            ASSERT_TRUE(automation->ChooseMenuItem(L"RMenu_Refresh"));
        } else {
            ASSERT_TRUE(automation->Hover(wrapper.Get()));
            ASSERT_TRUE(automation->Click(Util::GF::GetChildElement(wrapper.Get(), L"VezzoRefreshButtonNoWnd").Get()));
        }
        EXPECT_THAT(images->updates, ElementsAre(std::pair<DWORD, BOOL>(c.uin, TRUE)));
        EXPECT_TRUE(wrapper->IsRefreshPending());
        if (c.click)
            EXPECT_THAT(reports->heard, Contains(ClickReport(c.click)));
        else
            EXPECT_THAT(reports->heard, Not(Contains(ClickReport(10))));
        EXPECT_EQ(std::ranges::count(reports->heard, kOwnCardRefresh), c.ownCard ? 1 : 0);
        if (c.tip)
            EXPECT_THAT(Tips(), ElementsAre(c.tip));
        else
            EXPECT_THAT(Tips(), IsEmpty());
    }
}

TEST_F(TipTest, RefreshesNothingWithoutTheContactImages)
{
    host().core.SetService(__uuidof(IContactImageMgr), nullptr);
    ASSERT_EQ(Place(kFriend, AvatarScene::ChatWindow, true), S_OK);
    ShowMovie();
    ASSERT_TRUE(automation->RightClick(wrapper.Get()));
    ASSERT_TRUE(automation->ChooseMenuItem(L"RMenu_Refresh"));
    EXPECT_THAT(reports->heard, Contains(ClickReport(25)));
    EXPECT_FALSE(wrapper->IsRefreshPending());
    EXPECT_THAT(Tips(), IsEmpty());
}

TEST_F(TipTest, WritesTheTextAndLinkOfEachStateIntoTheChat)
{
    const struct {
        DWORD uin;
        int state;
        LPCWSTR text;
        LPCWSTR link;
        GUID kind;
    } cases[] = {
        {kFriend, 0, L"Updating this Vezzo...", nullptr, GUID_NULL},
        {kSelfUin, 0, L"Updating your Vezzo...", nullptr, GUID_NULL},
        {kFriend, 1, L"Updated. See outfit", L"See outfit", AvatarInfoLink::kFriend},
        {kSelfUin, 1, L"Updated. My outfit", L"My outfit", AvatarInfoLink::kOwn},
        {kFriend, 2, L"Update failed. Try later.", nullptr, GUID_NULL},
        {kFriend, 3, L"Nothing new. See outfit", L"See outfit", AvatarInfoLink::kFriend},
        {kSelfUin, 3, L"Up to date. My outfit", L"My outfit", AvatarInfoLink::kOwn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.uin << " " << c.state);
        ASSERT_EQ(Place(c.uin), S_OK);
        wrapper->ShowUpdateTip(c.state);
        ASSERT_EQ(Tips().size(), 1u);
        const Host::ChatTip& tip = *LastTip();
        EXPECT_EQ(tip.text, c.text);
        EXPECT_EQ(Bag::Get<int>(tip.record, L"nIconIndex", -1), 0);
        EXPECT_EQ(Bag::Get<int>(tip.record, L"nLifetime"), 5000);
        EXPECT_EQ(Bag::Get<int>(tip.record, L"nMaxLineCount"), 2);
        if (!c.link) {
            EXPECT_THAT(tip.links, IsEmpty());
            EXPECT_FALSE(Bag::GetArray(tip.record, L"parrSubItems"));
        } else {
            ASSERT_EQ(tip.links.size(), 1u);
            EXPECT_EQ(tip.links[0].text, c.link);
            EXPECT_EQ(tip.links[0].link->kind, c.kind);
            EXPECT_EQ(tip.links[0].link->pluginName, L"Vezzo");
            EXPECT_THAT(Bag::Items<CYKStringW>(Bag::GetArray(tip.record, L"parrSubItems")), ElementsAre(c.link));
        }
        // The tip goes by itself.
        host().loop.Advance(5000);
        EXPECT_THAT(Tips(), IsEmpty());
    }
}

TEST_F(TipTest, ReplacesItsLastTipAndShowsNothingForAnUnknownState)
{
    ASSERT_EQ(Place(kFriend), S_OK);
    wrapper->ShowUpdateTip(0);
    host().loop.Advance(1000);
    wrapper->ShowUpdateTip(3);
    EXPECT_THAT(Tips(), ElementsAre(L"Nothing new. See outfit"));
    for (const int state : {-1, 4})
        wrapper->ShowUpdateTip(state);
    EXPECT_THAT(Tips(), ElementsAre(L"Nothing new. See outfit"));

    // Another control's tip stays.
    const ComPtr<CVezzoUIWrapper> first = wrapper;
    const ComPtr<CVezzoBusiness> firstBusiness = business;
    wrapper.Reset();
    business.Reset();
    ASSERT_EQ(Place(kSelfUin), S_OK);
    wrapper->ShowUpdateTip(0);
    EXPECT_THAT(Tips(), ElementsAre(L"Nothing new. See outfit", L"Updating your Vezzo..."));
    firstBusiness->SetControl(nullptr);
    first->SetBusiness(nullptr);
    first->Destroy();
}

TEST_F(TipTest, WritesNoTipOutsideAChatWindow)
{
    for (const int scene : {AvatarScene::MyInfo, AvatarScene::FriendTip}) {
        ASSERT_EQ(Place(kFriend, scene), S_OK);
        wrapper->ShowUpdateTip(1);
        EXPECT_THAT(Tips(), IsEmpty()) << scene;
    }

    // A frame that shows no chat has no partner to write to.
    ComPtr<IGFFrame> card = Util::GF::CreateObject<IGFFrame>();
    card->SetBounds({100, 100, 400, 400});
    ASSERT_HRESULT_SUCCEEDED(card->Create(nullptr));
    std::swap(frame, card);
    ASSERT_EQ(Place(kFriend), S_OK);
    wrapper->ShowUpdateTip(1);
    EXPECT_THAT(Tips(), IsEmpty());
    Remove();
    std::swap(frame, card);
    card->Destroy();
}

} // namespace
