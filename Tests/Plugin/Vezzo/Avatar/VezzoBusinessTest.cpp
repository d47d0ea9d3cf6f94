// The business object beside the avatar control in a chat window: the movie shown a second after it has drawn the
// avatar, status, typing and face notices, the avatar's refreshes with their tips, the tips' links, the movie's own
// requests, and a control that has been unlinked or has gone.
#include "Plugin/Vezzo/Avatar/BusinessFixture.h"

#include "Core/ReportHelper.h"
#include "Sdk/Stores.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IYKVezzoFileLoader.h"

using namespace BusinessTesting;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// Both counters sit under ReportId::Actions. A status notice raises the face counter too, not only
// a face that the movie plays.
constexpr wchar_t kFaceActions[] = L"wCountVezzoFaceActionCount";
constexpr wchar_t kInputActions[] = L"wCountVezzoInputActionCount";

// Packs the text as a single text item. A face needs no item of its own here: the tests write it
// as "/smile" inside the text, and the business object finds it there.
ComPtr<IYKMsgPack> Message(LPCWSTR text)
{
    return Util::Msg::CreateMsgPack({MsgText{text, std::nullopt, nullptr}});
}

// Each pass places a fresh control and steps the sandbox's clock by hand, so the delays are
// checked to the millisecond and no real time is waited for.
TEST_F(BusinessTest, ShowsTheMovieASecondAfterItHasDrawnTheAvatar)
{
    for (const bool dynamicShow : {false, true}) {
        host().client.SetBit(ControlBit::DynamicShow, dynamicShow);
        ASSERT_EQ(Place(kFriend), S_OK);
        // The movie is built by a delayed load. Until this much time has passed there is no engine
        // to ask for.
        host().loop.Advance(CFlashAvatarControl::kDelayLoadMs);
        ComPtr<IFlashEngine> engine;
        ASSERT_TRUE(Avatar() && SUCCEEDED(Avatar()->GetEngine(&engine)));
        // Reading the notices also empties the list, so what the movie was told while loading does
        // not count in the checks below.
        Notices();
        ASSERT_TRUE(Movie());
        // The movie itself reports here that the avatar is drawn, and this call starts the delay.
        // Building the movie is not enough to make it show.
        Movie()->SendCall(Invoke(L"notify", L"<number>2004</number>"));
        // One millisecond short of the delay nothing may have changed: the still picture stands
        // and the movie has been told nothing. The single millisecond that follows must bring both
        // the swap and the notices.
        host().loop.Advance(CVezzoBusiness::kShowDelayMs - 1);
        EXPECT_TRUE(engine->IsHidden());
        EXPECT_FALSE(Still()->IsHidden());
        EXPECT_THAT(Notices(), IsEmpty());

        host().loop.Advance(1);
        EXPECT_FALSE(engine->IsHidden());
        EXPECT_TRUE(Still()->IsHidden());
        // The friend's status, and the dynamic show's start unless the server shows it by itself.
        if (dynamicShow)
            EXPECT_THAT(Notices(), ElementsAre(L"1004 1"));
        else
            EXPECT_THAT(Notices(), ElementsAre(L"1004 1", L"1001"));

        // Once per notice: the timer is not left armed.
        host().loop.Advance(10 * CVezzoBusiness::kShowDelayMs);
        EXPECT_THAT(Notices(), IsEmpty());
    }
}

// All rows run on one placed control, so each status is a change from the row before. Status 11
// has no name in the table and stands for the fallback: it is told and counted as online, and
// writes no log line.
TEST_F(BusinessTest, TellsTheMovieTheFriendsStatusWithItsCodeAndCountsIt)
{
    const struct {
        WORD status;
        LPCWSTR notice;
        LPCWSTR counter;
        LPCWSTR log;
    } cases[] = {
        {ContactStatus::Away, L"1004 4", L"wCountVezzoStatusAway", L"设置20002的Vezzo状态为离开！"},
        {ContactStatus::Zumi, L"1004 2", L"wCountVezzoStatusZumi", L"设置20002的Vezzo状态为Zumi！"},
        {ContactStatus::Offline, L"1004 7", L"wCountVezzoStatusOffline", L"设置20002的Vezzo状态为离线！"},
        {ContactStatus::Muted, L"1004 5", L"wCountVezzoStatusSilence", L"设置20002的Vezzo状态为静音！"},
        {11, L"1004 1", L"wCountVezzoStatusOnline", nullptr},
    };
    ASSERT_EQ(Place(kFriend), S_OK);
    ShowMovie();
    Notices();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // The counters add up over the rows, so each row takes their values first and then expects
        // exactly one more. The online counter in particular may have been raised when the movie
        // was shown.
        const DWORD counted = Counter(ReportId::Status, c.counter);
        const DWORD faces = Counter(ReportId::Actions, kFaceActions);
        logs.clear();
        host().contacts.SetStatus(kFriend, c.status);
        EXPECT_THAT(Notices(), ElementsAre(c.notice));
        EXPECT_EQ(Counter(ReportId::Status, c.counter), counted + 1);
        // One status change raises two counters: the one of the status itself and the common one
        // for face actions.
        EXPECT_EQ(Counter(ReportId::Actions, kFaceActions), faces + 1);
        const auto texts = LogTexts(L"CVezzoBusiness::SetAvatarVarForStatusInfo");
        if (c.log)
            EXPECT_THAT(texts, ElementsAre(c.log));
        else
            EXPECT_THAT(texts, IsEmpty());
    }

    // Another user's status, or a change to the same status, is not the movie's.
    host().contacts.SetStatus(kOther, ContactStatus::Busy);
    // The event is fired by hand with Busy as both the previous and the new status. It names the
    // right user, so only the comparison of the two fields can hold it back.
    const ComPtr<IYKData> same =
        Util::Data::CreateYKData({{L"wPreviousStatus", ContactStatus::Busy}, {L"wStatus", ContactStatus::Busy}});
    host().core.Fire<IYKContactIMStatusEvt>(
        [&](IYKContactIMStatusEvt* sink) { sink->OnContactIMStatusEvt(StatusEvent::Changed, kFriend, same.Get()); });
    EXPECT_THAT(Notices(), IsEmpty());
}

// Three things hold a status back, taken in turn: no movie yet, the client's StatusNotices bit,
// and the actions setting. In the first and last case the status counters are checked as well,
// since a status that is not told must not be counted.
TEST_F(BusinessTest, SendsNoStatusWhileTheMovieLoadsOrTheNoticesAreOff)
{
    ASSERT_EQ(Place(kFriend), S_OK);
    // The control is placed but its movie is not shown yet, so there is nobody to tell. The status
    // is dropped without being counted.
    host().contacts.SetStatus(kFriend, ContactStatus::Away);
    EXPECT_EQ(Counter(ReportId::Status, L"wCountVezzoStatusAway"), 0u);

    ShowMovie();
    Notices();
    host().client.SetBit(ControlBit::StatusNotices, false);
    host().contacts.SetStatus(kFriend, ContactStatus::Busy);
    host().contacts.SetTyping(kFriend, true);
    EXPECT_THAT(Notices(), IsEmpty());

    // The bit goes back on before the other switch goes off, so that each of the two is seen to be
    // enough by itself.
    host().client.SetBit(ControlBit::StatusNotices, true);
    actions->enabled = FALSE;
    host().contacts.SetStatus(kFriend, ContactStatus::Online);
    host().contacts.SetTyping(kFriend, true);
    EXPECT_THAT(Notices(), IsEmpty());
    // Just one line each, although status and typing changed with the bit off as well. Only the
    // actions setting leaves this trace in the log; the client's bit stops the notice silently.
    EXPECT_THAT(LogTexts(L"CVezzoBusiness::OnContactIMStatusEvt"), ElementsAre(L"设置关闭，所以不传递在线状态"));
    EXPECT_THAT(LogTexts(L"CVezzoBusiness::OnBuddyInputing"), ElementsAre(L"设置关闭，所以不传递"));
    EXPECT_EQ(Counter(ReportId::Status, L"wCountVezzoStatusBusy"), 0u);
}

// The source of the typing notice depends on whose avatar is shown. A friend's avatar follows that
// friend's typing event, while the own avatar follows whether the chat's edit box holds text.
TEST_F(BusinessTest, ShowsTheFriendTypingAndTheOwnAvatarTypingWhileTheEditBoxHoldsText)
{
    ASSERT_EQ(Place(kFriend), S_OK);
    ShowMovie();
    Notices();
    host().contacts.SetTyping(kFriend, true);
    host().contacts.SetTyping(kOther, true);
    // Comes between the friend's start and stop on purpose: if the edit box moved the friend's
    // avatar, a third notice would stand in the list.
    host().chats.SetEditHasText(kFriend, true);
    host().contacts.SetTyping(kFriend, false);
    EXPECT_THAT(Notices(), ElementsAre(L"1005 1", L"1005 0"));
    // The stop counts like the start: "1005 1" and "1005 0" make two.
    EXPECT_EQ(Counter(ReportId::Actions, kInputActions), 2u);

    ASSERT_EQ(Place(kSelfUin), S_OK);
    ShowMovie();
    Notices();
    // The uin names the chat whose edit box changes, not the user shown. The own avatar stands in
    // the chat with kFriend.
    host().chats.SetEditHasText(kFriend, true);
    host().contacts.SetTyping(kFriend, true);
    host().chats.SetEditHasText(kFriend, false);
    EXPECT_THAT(Notices(), ElementsAre(L"1005 1", L"1005 0"));
}

TEST_F(BusinessTest, PlaysTheFaceOfTheShownUsersMessages)
{
    ASSERT_EQ(Place(kFriend), S_OK);
    ShowMovie();
    Notices();
    // The first uin is the chat, the second the sender. The sender decides whether the avatar
    // shown plays the face.
    host().chats.Say(kFriend, kFriend, Message(L"hello /smile").Get());
    EXPECT_THAT(Notices(), ElementsAre(L"1003 7"));
    EXPECT_THAT(LogTexts(L"CVezzoBusiness::OnChatFrameEvent"), ElementsAre(L"收到20002发的消息"));

    // A message without a face, and the own user's message, play nothing on the friend's avatar.
    host().chats.Say(kFriend, kFriend, Message(L"hello").Get());
    host().chats.Say(kFriend, kSelfUin, Message(L"/smile").Get());
    EXPECT_THAT(Notices(), IsEmpty());
    // The log covers the whole test so far: 7 for "/smile", then -1 for "hello", which holds no
    // face. The own user's message adds no third line, because it is dropped before its face is
    // looked up.
    EXPECT_THAT(LogTexts(L"CVezzoBusiness::FireDynamicExpression"),
                ElementsAre(L"得到随动的表情id为7发的消息", L"得到随动的表情id为-1发的消息"));

    ASSERT_EQ(Place(kSelfUin), S_OK);
    ShowMovie();
    Notices();
    host().chats.Say(kFriend, kFriend, Message(L"/smile").Get());
    host().chats.Say(kFriend, kSelfUin, Message(L"/smile").Get());
    // Two messages with the same face were said, but only the one from the own user plays, since
    // the own avatar is shown now.
    EXPECT_THAT(Notices(), ElementsAre(L"1003 7"));
    // Face actions do not wait for the status notices.
    host().client.SetBit(ControlBit::StatusNotices, false);
    host().chats.Say(kFriend, kSelfUin, Message(L"/smile").Get());
    EXPECT_THAT(Notices(), ElementsAre(L"1003 7"));
}

// Whether the user asked changes the result. "Nothing new" without a request does nothing, but
// with one it tells a tip and still reloads. A failure is told and leaves the standing movie
// alone.
TEST_F(BusinessTest, ReloadsTheAvatarAfterItsRefreshAndTellsTheUserWhoAskedForIt)
{
    using namespace LoaderAnswer;
    const struct {
        LPCWSTR name;
        bool pending;
        int result;
        bool noNeedUpdate;
        LPCWSTR tip;
        bool reloads;
        LPCWSTR report;
    } cases[] = {
        {L"nothing new", false, DownloadResult::NoUpdate, true, nullptr, false, nullptr},
        {L"updated", false, DownloadResult::Updated, false, nullptr, true, nullptr},
        {L"asked, updated", true, DownloadResult::Updated, false, L"Updated. See outfit", true,
         L"1F379561-DA96-40c9-A70F-D20C213CCDD1"},
        {L"asked, failed", true, DownloadResult::Failed, true, L"Update failed. Try later.", false,
         L"57755851-3294-4d13-A520-C5953F6DF5E0"},
        {L"asked, nothing new", true, DownloadResult::NoUpdate, true, L"Nothing new. See outfit", true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Place(kFriend), S_OK);
        ShowMovie();
        // The fixture keeps every movie element, so that a new one cannot take an old one's place.
        const FakeFlashElement* const shown = Movie();
        wrapper->SetRefreshPending(c.pending);
        reports->heard.clear();
        // Tips of earlier rows may still stand, so a row that must stay silent is judged by the
        // count not growing.
        const size_t tips = Tips().size();

        FireUpdate(kFriend, {{kNoNeedUpdate, c.noNeedUpdate}, {kDownloadResult, c.result}});
        // The pending mark goes with every outcome, a failure included; otherwise a later update
        // that nobody asked for would be told as if it had been.
        EXPECT_FALSE(wrapper->IsRefreshPending());
        // The movie that stands goes on taking notices until the new one is built, but for the user who asked.
        EXPECT_EQ(wrapper->IsMovieActive(), !(c.pending && c.reloads));
        if (c.tip)
            EXPECT_EQ(Tips().back(), c.tip);
        else
            EXPECT_EQ(Tips().size(), tips);
        if (c.report)
            EXPECT_THAT(reports->heard, ElementsAre(c.report));
        else
            EXPECT_THAT(reports->heard, IsEmpty());

        // A reload shows the still picture again and builds a new movie.
        EXPECT_EQ(!Still()->IsHidden(), c.reloads);
        // The reload goes through the same delayed load as the first build, so a new movie can be
        // there only after this delay. In rows without a reload the same wait shows that none was
        // started.
        host().loop.Advance(CFlashAvatarControl::kDelayLoadMs);
        EXPECT_EQ(Movie() != shown, c.reloads);
    }

    // Another user's refresh is not this control's.
    ASSERT_EQ(Place(kFriend), S_OK);
    ShowMovie();
    wrapper->SetRefreshPending(TRUE);
    FireUpdate(kOther, {{kDownloadResult, DownloadResult::Updated}});
    // The mark must outlive the other user's event, or the outcome the user waits for would come
    // without its tip.
    EXPECT_TRUE(wrapper->IsRefreshPending());
    EXPECT_TRUE(Still()->IsHidden());
}

// The same three tips as for the movie avatar, reached by another event: here the outcome comes as
// a VezzoFileLoaderEvt code and not as a bag of values.
TEST_F(BusinessTest, TellsTheUserWhoAskedHowTheGifAvatarsRefreshWent)
{
    // Without the avatar flag the friend counts as having no movie avatar of his own. The flags
    // change before the control is placed.
    host().contacts.Add(kFriend).vasFlags.clear();
    host().contacts.Add(kFriend).flags = ContactFlag::Registered;
    const struct {
        long event;
        LPCWSTR tip;
        bool reloads;
    } cases[] = {
        {VezzoFileLoaderEvt::SUCCEEDED, L"Updated. See outfit", true},
        {VezzoFileLoaderEvt::FAILED, L"Update failed. Try later.", false},
        {VezzoFileLoaderEvt::UNCHANGED, L"Nothing new. See outfit", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        ASSERT_EQ(Place(kFriend), S_OK);
        ShowMovie();
        wrapper->SetRefreshPending(TRUE);
        FireImageChange(kFriend, c.event);
        EXPECT_FALSE(wrapper->IsRefreshPending());
        EXPECT_EQ(Tips().back(), c.tip);
        EXPECT_EQ(!Still()->IsHidden(), c.reloads);
    }

    // Nobody asked: nothing is told, nothing reloaded.
    ASSERT_EQ(Place(kFriend), S_OK);
    ShowMovie();
    // Gives the tips of the rows above time to expire, so that an empty list afterwards means that
    // nothing was told.
    host().loop.Advance(5000);
    ASSERT_THAT(Tips(), IsEmpty());
    FireImageChange(kFriend, VezzoFileLoaderEvt::SUCCEEDED);
    EXPECT_THAT(Tips(), IsEmpty());
    // Unlike an unasked update of the movie avatar, an unasked picture change does not reload: the
    // movie goes on showing.
    EXPECT_TRUE(Still()->IsHidden());
}

// A null opuin marks a link that must open nothing. The link has to fit the avatar shown: the
// friend's link does nothing while the own avatar stands, even in that friend's chat.
TEST_F(BusinessTest, OpensTheAvatarsInformationFromTheTipsLinkAndPassesTheClickOn)
{
    const struct {
        DWORD shown;
        GUID link;
        LPCWSTR opuin;
        int click;
    } cases[] = {
        {kFriend, AvatarInfoLink::kFriend, L"opuin=20002", 30},
        {kSelfUin, AvatarInfoLink::kOwn, L"opuin=10001", 29},
        // A link that is not of the avatar shown opens nothing.
        {kSelfUin, AvatarInfoLink::kFriend, nullptr, 0},
        {kFriend, kWebLink, nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        ASSERT_EQ(Place(c.shown), S_OK);
        host().urls.opened.clear();
        reports->heard.clear();
        lowerFilter->links.clear();

        host().links.Click(kFriend, {c.link, L"Vezzo", nullptr});
        if (c.opuin) {
            ASSERT_EQ(host().urls.opened.size(), 1u);
            EXPECT_THAT(host().urls.opened[0].url, HasSubstr(c.opuin));
            EXPECT_EQ(host().urls.opened[0].level, UrlModifyLevel::Full);
            EXPECT_EQ(host().urls.opened[0].tag, L"vezzo");
            EXPECT_THAT(reports->heard, ElementsAre(CReportHelper::ClickReport(c.click)));
        } else {
            EXPECT_THAT(host().urls.opened, IsEmpty());
            EXPECT_THAT(reports->heard, IsEmpty());
        }
        // The next filter sees every click, whether or not the avatar's information was opened, so
        // handling a link must not swallow it for the others.
        EXPECT_THAT(lowerFilter->links, ElementsAre(c.link));
    }

    // The link of a tip that the control wrote.
    ASSERT_EQ(Place(kFriend), S_OK);
    // The rows above use links made by hand. This one clicks the link that the tip itself carries,
    // so the writer of the tip and the handler of the click are checked against each other.
    wrapper->ShowUpdateTip(1);
    ASSERT_TRUE(LastTip());
    ASSERT_EQ(LastTip()->links.size(), 1u);
    host().urls.opened.clear();
    host().links.Click(kFriend, *LastTip()->links[0].link);
    EXPECT_EQ(host().urls.opened.size(), 1u);
}

TEST_F(BusinessTest, TellsTheMovieTheMarketsAddressWhenTheSignatureChanges)
{
    ASSERT_EQ(Place(kFriend), S_OK);
    ShowMovie();
    Notices();
    host().contacts.SetSignature(std::vector<BYTE>(32, 0x5A));
    const auto notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    // Only the start is compared. It fixes the address and the shown user's uin and leaves the
    // rest of the query open.
    EXPECT_THAT(notices[0], testing::StartsWith(L"1011 https://www.vezzo.invalid/market?cuin=20002"));
}

// The name's form and its path both count. A subfolder is accepted, while a parent step with
// either slash, a drive or a network path is refused. "a-bc.swf" and "abc.swf" fail although they
// hold no path at all.
TEST_F(BusinessTest, OpensAMagicMovieOfTheMoviesFolderOnly)
{
    const struct {
        LPCWSTR name;
        HRESULT result;
    } cases[] = {
        {L"ab-c.swf", S_OK},       {L"magic\\ab-c.swf", S_OK},      {L"a-bc.swf", E_FAIL},
        {L"abc.swf", E_FAIL},      {L"..\\ab-c.swf", E_FAIL},       {L"fx/../../ab-c.swf", E_FAIL},
        {L"C:\\ab-c.swf", E_FAIL}, {L"\\\\host\\ab-c.swf", E_FAIL},
    };
    ASSERT_EQ(Place(kFriend), S_OK);
    ShowMovie();
    const RECT rect{10, 10, 110, 90};
    DWORD counted = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(business->OpenMagicMovie(CYKBSTR(c.name), &rect), c.result);
        // Deleting doubles as a probe: E_NOTIMPL means that no magic movie stood, so a refused
        // name opened nothing. After an accepted name it also clears the way for the next row.
        EXPECT_EQ(wrapper->DeleteMagicMovie(), c.result == S_OK ? S_OK : E_NOTIMPL);
        // Adds 1 for an opened movie and 0 for a refused one, so the counter has to stay at 2 from
        // the second row to the last.
        counted += c.result == S_OK;
        EXPECT_EQ(Counter(ReportId::Features, L"wCountVezzoFStartUpOutsideAnimate"), counted);
    }

    // The movie closes it from the chat window only.
    ASSERT_EQ(business->OpenMagicMovie(CYKBSTR(L"ab-c.swf"), &rect), S_OK);
    EXPECT_EQ(business->CloseMagicMovie(), S_OK);
    // E_NOTIMPL shows that the close request had already taken the magic movie away.
    EXPECT_EQ(wrapper->DeleteMagicMovie(), E_NOTIMPL);
}

// Outside the chat window the requests still return S_OK, so the movie sees no error; only their
// effect is missing. That is why the effects are checked and not just the results.
TEST_F(BusinessTest, ActsOnTheMoviesRequestsInTheChatWindowOnly)
{
    for (const int scene : {AvatarScene::ChatWindow, AvatarScene::FriendInfo}) {
        SCOPED_TRACE(scene);
        ASSERT_EQ(Place(kFriend, scene), S_OK);
        ShowMovie();
        images->updates.clear();
        const SIZE size = wrapper->GetSize();
        EXPECT_EQ(business->RefreshMovie(), S_OK);
        // Asking for state 0 leaves the height as it is in either scene. Only the change to 1
        // resizes the control, and only in the chat window.
        EXPECT_EQ(business->ToggleWin(0), S_OK);
        EXPECT_EQ(wrapper->GetSize().cy, size.cy);
        EXPECT_EQ(business->ToggleWin(1), S_OK);
        if (scene == AvatarScene::ChatWindow) {
            EXPECT_THAT(images->updates, ElementsAre(std::pair<DWORD, BOOL>(kFriend, TRUE)));
            EXPECT_NE(wrapper->GetSize().cy, size.cy);
        } else {
            EXPECT_THAT(images->updates, IsEmpty());
            EXPECT_EQ(wrapper->GetSize().cy, size.cy);
        }
        EXPECT_EQ(business->ShowMinibar(TRUE), S_OK);
        EXPECT_EQ(business->CloseMagicMovie(), S_OK);
    }

    host().urls.opened.clear();
    // The control left by the last pass stands in the FriendInfo scene, so opening an address is
    // not bound to the chat window. It goes out with level Medium and no tag, unlike the tip's
    // link with Full and "vezzo".
    EXPECT_EQ(business->OpenURL(CYKBSTR(L"https://www.vezzo.invalid/shop")), S_OK);
    EXPECT_THAT(host().urls.opened,
                ElementsAre(Host::OpenedUrl{L"https://www.vezzo.invalid/shop", UrlModifyLevel::Medium, L""}));
}

TEST_F(BusinessTest, KeepsTheMoviesValuesForTheShownUser)
{
    ASSERT_EQ(Place(kFriend), S_OK);
    EXPECT_EQ(business->SetValue(CYKBSTR(L"outfit"), CYKBSTR(L"red")), S_OK);
    CYKBSTR value;
    EXPECT_EQ(business->GetValue(CYKBSTR(L"outfit"), value.Put()), S_OK);
    EXPECT_EQ(value.Text(), L"red");
    CYKBSTR missing;
    // An unknown name is no error: the call succeeds and hands back a null string, so a caller has
    // to look at the value and not at the result.
    EXPECT_EQ(business->GetValue(CYKBSTR(L"hat"), missing.Put()), S_OK);
    EXPECT_EQ(static_cast<BSTR>(missing), nullptr);

    const auto stores = Util::Core::GetService<IHostDataStores>();
    ComPtr<IHostDataStore> store;
    // Reads the value behind the business object's back. It lies in a store of user scope, in a
    // record keyed by the shown user's uin, and that key is what keeps two avatars' values apart.
    ASSERT_TRUE(stores && SUCCEEDED(stores->OpenStore(L"Vezzo", L"LocalCookie", StoreScope::User, &store)));
    ComPtr<IYKData> record;
    ASSERT_HRESULT_SUCCEEDED(store->GetRecord(kFriend, &record));
    EXPECT_EQ(Bag::GetString(record, L"outfit"), L"red");

    // Another control's user has values of his own.
    ASSERT_EQ(Place(kSelfUin), S_OK);
    CYKBSTR other;
    EXPECT_EQ(business->GetValue(CYKBSTR(L"outfit"), other.Put()), S_OK);
    EXPECT_EQ(static_cast<BSTR>(other), nullptr);
}

// The window closes while the movie's own call is still on the stack. The business object and the
// control must stay usable until that call has returned, although the test drops its references in
// the middle of it.
TEST_F(BusinessTest, AWindowClosedInsideTheMoviesRequestLeavesNothingBehind)
{
    ASSERT_EQ(Place(kFriend), S_OK);
    ShowMovie();
    // A plain pointer is enough, since the fixture keeps every movie element. The movie is still
    // there when SendCall comes back, after the control has gone.
    FakeFlashElement* const movie = Movie();
    ASSERT_TRUE(movie);
    // As the contact's picture drops the two when its window closes.
    images->during = [this] {
        // Both links are cut before the control is destroyed, so neither object can reach the
        // other while it is being taken down.
        business->SetControl(nullptr);
        wrapper->SetBusiness(nullptr);
        wrapper->Destroy();
        wrapper.Reset();
        business.Reset();
    };
    movie->SendCall(Invoke(L"refreshMovie"));
    EXPECT_THAT(images->updates, ElementsAre(std::pair<DWORD, BOOL>(kFriend, TRUE)));
    // Runs past the delayed load and the show delay together, so that a timer left armed by either
    // object would fire now, with both gone.
    host().loop.Advance(CFlashAvatarControl::kDelayLoadMs + CVezzoBusiness::kShowDelayMs);
    DrainDelayedRelease();
}

// The control must not be reached through the business object once it is unlinked or destroyed, whatever arrives.
TEST_F(BusinessTest, IgnoresEverythingOnceTheControlIsUnlinkedOrGone)
{
    for (const bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed);
        ASSERT_EQ(Place(kFriend), S_OK);
        ShowMovie();
        // Holds the business object alive past its control, as a late caller might. Everything
        // below goes through this reference.
        const ComPtr<CVezzoBusiness> kept = business;
        const DWORD away = Counter(ReportId::Status, L"wCountVezzoStatusAway");
        if (destroyed) {
            // Nobody calls SetControl(nullptr) in this pass: the object has to notice by itself
            // that its control has gone. The pump and the drain below let the delayed releases run
            // before it is called.
            wrapper->Destroy();
            wrapper.Reset();
            frame->Destroy();
            host().loop.Pump();
            DrainDelayedRelease();
        } else {
            business->SetControl(nullptr);
        }

        const RECT rect{0, 0, 10, 10};
        CYKBSTR value;
        // Requests that need the control fail with E_FAIL. None of them may report success for
        // something that was not done.
        EXPECT_EQ(kept->OpenMagicMovie(CYKBSTR(L"ab-c.swf"), &rect), E_FAIL);
        EXPECT_EQ(kept->ShowFastPage(), E_FAIL);
        EXPECT_EQ(kept->SetValue(CYKBSTR(L"a"), CYKBSTR(L"b")), E_FAIL);
        EXPECT_EQ(kept->GetValue(CYKBSTR(L"a"), value.Put()), E_FAIL);
        EXPECT_EQ(kept->ShowMinibar(TRUE), E_FAIL);
        EXPECT_EQ(kept->OpenQuickPanel(CYKBSTR(L"https://www.vezzo.invalid/")), E_FAIL);
        EXPECT_EQ(kept->CloseMagicMovie(), E_FAIL);
        EXPECT_EQ(kept->RefreshMovie(), E_FAIL);
        EXPECT_EQ(kept->ToggleWin(1), E_FAIL);
        // The exception: the movie's completion is accepted without a control. The advance by
        // kShowDelayMs further down gives any timer it started the time to fire.
        EXPECT_EQ(kept->OnAvatarComplete(), S_OK);

        // The second pass needs another status, because the friend is still Away from the first
        // and setting Away again would be no change. Hence the two counters checked below.
        host().contacts.SetStatus(kFriend, destroyed ? ContactStatus::Busy : ContactStatus::Away);
        host().contacts.SetTyping(kFriend, true);
        host().contacts.SetSignature(std::vector<BYTE>(32, 0x11));
        FireUpdate(kFriend, {{LoaderAnswer::kDownloadResult, DownloadResult::Updated}});
        FireImageChange(kFriend, VezzoFileLoaderEvt::SUCCEEDED);
        host().links.Click(kFriend, {AvatarInfoLink::kFriend, L"Vezzo", nullptr});
        host().loop.Advance(CVezzoBusiness::kShowDelayMs);
        EXPECT_THAT(images->updates, IsEmpty());
        EXPECT_EQ(Counter(ReportId::Status, L"wCountVezzoStatusAway"), away);
        EXPECT_EQ(Counter(ReportId::Status, L"wCountVezzoStatusBusy"), 0u);
        EXPECT_THAT(host().urls.opened, IsEmpty());

        // This pass took the fixture's frame down with the control, so a new one is put in its
        // place.
        if (destroyed) {
            frame = Util::GF::CreateObject<IGFFrame>();
            frame->Create(nullptr);
        }
    }
}

} // namespace
