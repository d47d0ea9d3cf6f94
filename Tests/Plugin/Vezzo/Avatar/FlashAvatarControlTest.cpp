// The avatar control: the still picture at once, the movie built after the delay and shown once it has drawn the
// avatar, its place in narrow controls, the players too old for it, the movie's variables, clicks and keys, the magic
// movie, and windows closed at each stage.
#include "Plugin/Vezzo/Avatar/AvatarControlFixture.h"

#include "Core/ReportHelper.h"
#include "Sdk/Contacts.h"
#include "Sdk/Files.h"
#include "Sdk/Report.h"

using namespace AvatarTesting;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

namespace {

// One precondition is left out per pass: first the uin is 0 with a business object set, then the
// uin is 20002 with none. Create must refuse both before it joins the frame or builds a child, so
// neither a parent nor a still picture may be found afterwards.
TEST_F(AvatarControlTest, IsNotCreatedWithoutAUserOrABusinessObject)
{
    // A refused control is simply replaced in the next pass, as it was never put into the frame.
    for (const bool withUser : {false, true}) {
        control = Com::Make<TestControl>();
        control->SetUp(withUser ? kFriend : 0, AvatarScene::ChatWindow);
        if (!withUser)
            control->SetBusiness(business.Get());
        EXPECT_EQ(control->Create(frame.Get()), E_FAIL);
        EXPECT_FALSE(control->GetParent());
        EXPECT_FALSE(Still());
    }
}

// The file manager answers "incomplete" here, its default, so this also covers the fallback
// avatar. The stages are told apart by the loop's clock and by the direct call to
// OnAvatarComplete, which stands in for the movie's own report.
TEST_F(AvatarControlTest, ShowsTheStillPictureAtOnceAndTheMovieOnlyOnceItHasDrawnTheAvatar)
{
    ASSERT_EQ(Place(kFriend, AvatarScene::ChatWindow), S_OK);
    const ComPtr<IGFImage> still = Still();
    ASSERT_TRUE(still);
    EXPECT_FALSE(still->IsHidden());
    EXPECT_FALSE(still->GetPicture().empty());
    EXPECT_TRUE(FS::IsFileExist(still->GetPicture())) << still->GetPicture();
    EXPECT_EQ(Edges(still->GetBounds()), Edges({0, 0, 140, 226}));

    // Stopping one millisecond short pins the delay exactly: no avatar and no player element at
    // kDelayLoadMs - 1, both at kDelayLoadMs.
    host().loop.Advance(CFlashAvatarControl::kDelayLoadMs - 1);
    EXPECT_FALSE(Avatar());
    EXPECT_FALSE(windowless);
    host().loop.Advance(1);
    ASSERT_TRUE(Avatar());
    const ComPtr<IFlashEngine> engine = Engine();
    ASSERT_TRUE(engine);
    // Built is not the same as shown: the engine stays hidden until the avatar is complete,
    // although IsMovieActive already answers yes.
    EXPECT_TRUE(engine->IsHidden());
    EXPECT_TRUE(control->IsMovieActive());

    // The files are not all there: the default avatar is the movie's item, the still picture lies over it.
    ASSERT_TRUE(windowless);
    // The player is given plain file paths, while the still picture may carry a path in the host's
    // notation, so it is converted before the comparison.
    const std::wstring stillFile = FS::ConvertToPureFile(still->GetPicture());
    EXPECT_THAT(windowless->calls, Contains(L"LoadMovie 1 " + stillFile));
    // Taking the requests empties the record. They are kept in a local because two different
    // functions are looked up in the same batch.
    const Calls requests = Requests();
    const std::vector<std::wstring> init = Find(requests, L"initFlash");
    // Find answers an empty list when the function was not called, so the size check proves the
    // call and also guards the indexing below.
    ASSERT_EQ(init.size(), 17u);
    // With incomplete files GetVezzo2XmlFiles hands out no names, and "_blank" takes the place of
    // both the avatar's and the function's XML.
    EXPECT_EQ(init[0], L"_blank");
    EXPECT_EQ(init[1], L"_blank");
    EXPECT_EQ(init[2], std::to_wstring(kSelfUin));
    EXPECT_THAT(init[4], StartsWith(L"https://"));
    // These two are the time stamps that ScriptedFileMgr::GetXmlInfo answers, avatar first and
    // function second.
    EXPECT_EQ(init[14], L"111");
    EXPECT_EQ(init[15], L"222");
    const std::vector<std::wstring> item = Find(requests, L"attachItem");
    ASSERT_EQ(item.size(), 4u);
    EXPECT_THAT(item[0], testing::EndsWith(L".swf"));
    EXPECT_EQ(item[1], L"1");
    EXPECT_TRUE(FS::IsFileExist(item[0])) << item[0];

    control->OnAvatarComplete();
    EXPECT_FALSE(engine->IsHidden());
    EXPECT_TRUE(still->IsHidden());

    // A new load goes back to the still picture and builds the movie anew.
    control->Load();
    EXPECT_FALSE(control->IsMovieActive());
    EXPECT_FALSE(still->IsHidden());
    // Taken after Load and before the delay has run again, and used for comparison only; it must
    // not be dereferenced once the new movie is built.
    CFlashAvatar* const first = Avatar();
    BuildMovie();
    EXPECT_NE(Avatar(), first);
    EXPECT_TRUE(Engine()->IsHidden());
}

TEST_F(AvatarControlTest, GivesTheMovieTheUsersFilesWhenTheyAreComplete)
{
    // Set before the control is placed, so that the answer is the same whenever the control asks
    // for it.
    files->complete = TRUE;
    ASSERT_EQ(Place(kFriend, AvatarScene::FriendTip), S_OK);
    BuildMovie();
    ASSERT_TRUE(windowless);
    for (const std::wstring& call : windowless->calls)
        EXPECT_THAT(call, Not(StartsWith(L"LoadMovie 1"))) << "no overlay over complete files";
    const Calls requests = Requests();
    const std::vector<std::wstring> init = Find(requests, L"initFlash");
    ASSERT_EQ(init.size(), 17u);
    EXPECT_EQ(init[0], FS::ConvertToPureFile(L"GlobalDataMisc:Vezzo\\20002.xml"));
    EXPECT_EQ(init[1], FS::ConvertToPureFile(L"GlobalDataMisc:Vezzo\\20002_func.xml"));
    // An empty result means that no fallback item was attached: the movie draws the avatar from
    // the XML files alone.
    EXPECT_THAT(Find(requests, L"attachItem"), IsEmpty());
}

// A control 100 wide keeps the movie at its full 140x226 and shifts it by (100 - 140) / 2 = -20,
// so both sides are cut equally. Style 1 lowers the avatar by 20 more: 0 becomes 20, and -24
// becomes -4. A control 200 wide gets a movie of its own size with no shift, except that size
// state 1 raises the height from 180 to 226.
TEST_F(AvatarControlTest, CentresTheAvatarInANarrowControl)
{
    struct Case {
        SIZE size;
        int sizeState;
        DWORD style;
        // Left and top are 0 in every case; right and bottom are what the movie receives as its
        // width and height.
        RECT movie;
        // Negative values push the avatar out over the left or top edge of the control.
        POINT offset;
    };
    const Case cases[] = {
        {{100, 226}, 0, 0, {0, 0, 140, 226}, {-20, 0}},   {{100, 226}, 0, 1, {0, 0, 140, 226}, {-20, 20}},
        {{100, 140}, 0, 0, {0, 0, 140, 226}, {-20, -24}}, {{100, 140}, 0, 1, {0, 0, 140, 226}, {-20, -4}},
        {{200, 180}, 0, 0, {0, 0, 200, 180}, {0, 0}},     {{200, 180}, 1, 0, {0, 0, 200, 226}, {0, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.size.cx << "x" << test.size.cy << " state " << test.sizeState
                                        << " style " << test.style);
        // Must come before Place: the still picture's bounds are checked before the movie is
        // built, and they already depend on the style.
        files->style = test.style;
        ASSERT_EQ(Place(kFriend, AvatarScene::FriendInfo, test.size, test.sizeState), S_OK);
        // The still picture follows the same shift as the movie: an offset of -20, -24 gives the
        // edges -20, -24, 120, 202.
        if (test.size.cx < CFlashAvatarControl::kNarrowWidth) {
            EXPECT_EQ(Edges(Still()->GetBounds()),
                      Edges({test.offset.x, test.offset.y, test.offset.x + 140, test.offset.y + 226}));
        }
        BuildMovie();
        const std::vector<std::wstring> init = Find(Requests(), L"initFlash");
        ASSERT_EQ(init.size(), 17u);
        EXPECT_EQ(init[10], std::to_wstring(test.movie.right));
        EXPECT_EQ(init[11], std::to_wstring(test.movie.bottom));
        EXPECT_EQ(init[12], std::to_wstring(test.offset.x));
        EXPECT_EQ(init[13], std::to_wstring(test.offset.y));
        EXPECT_EQ(control->GetAvatarOffset().x, test.offset.x);
        EXPECT_EQ(control->GetAvatarOffset().y, test.offset.y);
        // Place overwrites the pointer without destroying the control it replaces, so each pass
        // clears its own away before the next one enters the same frame.
        control->Destroy();
        control.Reset();
        DrainDelayedRelease();
    }
}

TEST_F(AvatarControlTest, BuildsTheMovieForPlayer8AndKeepsTheStillPictureForAnOlderPlayerOrNone)
{
    for (const int major : {8, 7, 0}) {
        SCOPED_TRACE(major);
        // Replaces the player 9 that SetUp registered; 0 leaves none registered. It has to precede
        // the delay, since the movie is built then.
        ASSERT_TRUE(Sandbox::Player::Use(major));
        ASSERT_EQ(Place(kFriend, AvatarScene::ChatWindow), S_OK);
        BuildMovie();
        if (major == 8) {
            ASSERT_TRUE(Avatar());
            EXPECT_TRUE(control->IsMovieActive());
            EXPECT_TRUE(Engine()->IsHidden());
        } else {
            EXPECT_FALSE(Avatar());
            EXPECT_FALSE(control->IsMovieActive());
            EXPECT_FALSE(Still()->IsHidden());
            // Nothing is tried again by itself; a new load tries once more.
            EXPECT_EQ(control->OnTimer_DelayLoad(CFlashAvatarControl::kDelayLoadTimerId), E_FAIL);
            // The timer's id is judged first: a foreign id is an invalid argument, even after the
            // load has failed for its own timer.
            EXPECT_EQ(control->OnTimer_DelayLoad(1), E_INVALIDARG);
        }
        control->Destroy();
        control.Reset();
        DrainDelayedRelease();
    }
}

TEST_F(AvatarControlTest, HandsTheMovieItsVariablesInTheChatWindowAndElsewhere)
{
    Host::Contact& shown = host().contacts.Add(kFriend);
    shown.vasFlags = {VasFlag::Vip, VasFlag::Service40, VasFlag::Avatar};
    host().contacts.Self().vasFlags = {VasFlag::Service26};
    // The frame is made the chat window with the friend before the control is placed in it, as the
    // messenger would have it.
    host().chats.Open(kFriend, frame.Get());

    // The last argument is the window state, which comes back below as "winState=1".
    ASSERT_EQ(Place(kFriend, AvatarScene::ChatWindow, {140, 226}, 0, 1), S_OK);
    BuildMovie();
    const std::vector<std::wstring> inChat = Variables(Requests());
    // The movie knows the chat by its window handle, written in decimal; the cast to a 64-bit type
    // keeps the format right in 32-bit and 64-bit builds.
    const std::wstring window =
        Format(L"win%llu", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(frame->GetWindowHandle())));
    const std::vector<std::wstring> chatExpected = {
        L"buddyNumber=20002",           L"aioID=" + window,       L"aioTyp=2", L"aioState=1", L"winState=1",
        L"buddyDiamInfo=0|0|0|0|1|0|0", L"diamInfo=1|0|0|0|0|1|0"};
    // Keeps the range below from running past the end when fewer variables were sent.
    ASSERT_GE(inChat.size(), chatExpected.size());
    // The leading variables are held to their exact order and values, while those after them need
    // only be present somewhere.
    EXPECT_EQ(std::vector(inChat.begin(), inChat.begin() + chatExpected.size()), chatExpected);
    EXPECT_THAT(inChat, Contains(L"isAIO=Y"));
    EXPECT_THAT(inChat, Contains(L"Encoding=3"));
    EXPECT_THAT(inChat, Contains(StartsWith(L"ToviClientNo=")));
    EXPECT_THAT(inChat, Contains(StartsWith(L"LangID=")));

    // The window's activation reaches the movie.
    for (const bool active : {false, true}) {
        // The batch taken above already held "aioState=1", so going inactive first makes both
        // passes a real change. Each pass empties the record, and exactly one variable per message
        // may follow.
        GFMessage activate{.id = GFMsg::Activate, .state = active};
        Util::GF::DispatchFrameMsg(frame.Get(), activate);
        EXPECT_THAT(Variables(Requests()), ElementsAre(active ? L"aioState=1" : L"aioState=0"));
    }
    control->Destroy();
    control.Reset();

    ASSERT_EQ(Place(kFriend, AvatarScene::FriendTip), S_OK);
    BuildMovie();
    const std::vector<std::wstring> inTip = Variables(Requests());
    ASSERT_FALSE(inTip.empty());
    // Outside a chat the whole leading group is missing, so the list starts with what follows that
    // group in the chat window.
    EXPECT_THAT(inTip.front(), StartsWith(L"ToviClientNo="));
    EXPECT_THAT(inTip, Contains(L"isAIO=N"));
    for (const std::wstring& variable : inTip)
        EXPECT_THAT(variable, Not(StartsWith(L"buddyNumber=")));
}

TEST_F(AvatarControlTest, OpensTheMarketFromTheStillPictureAndPassesItToTheMovieOnceItShows)
{
    ASSERT_EQ(Place(kFriend, AvatarScene::FriendTip), S_OK);
    // The delay has not run yet, so the click lands on the still picture and the control opens the
    // address itself.
    ASSERT_TRUE(automation->Click(Still().Get()));
    ASSERT_EQ(host().urls.opened.size(), 1u);
    EXPECT_THAT(host().urls.opened[0].url, StartsWith(L"https://"));
    EXPECT_NE(host().urls.opened[0].url.find(L"FriendTip"), std::wstring::npos) << host().urls.opened[0].url;
    EXPECT_NE(host().urls.opened[0].url.find(L"20002"), std::wstring::npos) << host().urls.opened[0].url;
    host().urls.opened.clear();

    BuildMovie();
    control->OnAvatarComplete();
    // Called for its effect: it throws away the requests made while the movie was built, so that
    // the count below covers the click alone.
    Requests();
    ASSERT_TRUE(automation->Click(control.Get()));
    // With the movie shown the control opens nothing itself; it hands the address over as the
    // variable "transURL" and leaves the opening to the movie.
    EXPECT_THAT(host().urls.opened, IsEmpty());
    const std::vector<std::wstring> variables = Variables(Requests());
    ASSERT_EQ(variables.size(), 1u);
    EXPECT_THAT(variables[0], StartsWith(L"transURL=https://"));
    EXPECT_NE(variables[0].find(L"FriendTip"), std::wstring::npos);

    // Enter opens the market with the movie shown.
    control->Focus();
    // The key goes straight to OnEvent. Nothing has been opened since the list was cleared, so the
    // single address found below comes from Enter.
    GFMessage enter{.id = GFMsg::KeyDown, .key = VK_RETURN};
    control->OnEvent(control.Get(), enter);
    EXPECT_TRUE(enter.handled);
    ASSERT_EQ(host().urls.opened.size(), 1u);
    EXPECT_EQ(host().urls.opened[0].level, UrlModifyLevel::Medium);
    // Keys the control has no use for must stay unhandled, so that others can still act on them.
    GFMessage other{.id = GFMsg::KeyDown, .key = 'A'};
    control->OnEvent(control.Get(), other);
    EXPECT_FALSE(other.handled);
}

TEST_F(AvatarControlTest, ReportsAClickOnTheMovieByItsSceneAndTheShownUser)
{
    const auto reports = Com::Make<Reports>();
    host().core.Advise(__uuidof(IReportExt), reports.Get());
    struct Case {
        int scene;
        DWORD uin;
        std::vector<std::wstring> heard;
    };
    // Turns a click number into the GUID that is expected at the report point.
    const auto click = [](int id) { return std::wstring(CReportHelper::ClickReport(id)); };
    // In the chat window the shown user decides: 1 for the friend, 2 for oneself. MyInfo announces
    // a second GUID after its own, and the order counts. MemberTip announces nothing, yet its
    // click still reaches the movie.
    const Case cases[] = {
        {AvatarScene::ChatWindow, kFriend, {click(1)}},
        {AvatarScene::ChatWindow, kSelfUin, {click(2)}},
        {AvatarScene::MyInfo, kSelfUin, {click(5), L"56618501-7DCA-4943-8494-443AFF4009A8"}},
        {AvatarScene::FriendInfo, kFriend, {click(6)}},
        {AvatarScene::MyTip, kSelfUin, {click(3)}},
        {AvatarScene::FriendTip, kFriend, {click(4)}},
        {AvatarScene::MemberTip, kFriend, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.scene << " " << test.uin);
        ASSERT_EQ(Place(test.uin, test.scene), S_OK);
        BuildMovie();
        control->OnAvatarComplete();
        Requests();
        // Reports from placing and building are dropped here, so the exact comparison below sees
        // the click's alone.
        reports->heard.clear();
        ASSERT_TRUE(automation->Click(control.Get()));
        EXPECT_EQ(reports->heard, test.heard);
        EXPECT_THAT(Variables(Requests()), ElementsAre(StartsWith(L"transURL=https://")));
        EXPECT_THAT(host().urls.opened, IsEmpty());
        control->Destroy();
        control.Reset();
        DrainDelayedRelease();
    }
    // The listener is a local object, so the host's report point is told to let go of it before
    // the test ends.
    host().core.Unadvise(__uuidof(IReportExt), reports.Get());
}

TEST_F(AvatarControlTest, MarksAContactOnAMobileClientAndOpensTheMarksPageFromIt)
{
    const auto reports = Com::Make<Reports>();
    host().core.Advise(__uuidof(IReportExt), reports.Get());
    struct Case {
        MobileUserType type;
        LPCWSTR overlay;
        LPCWSTR page;
        std::vector<std::wstring> heard;
    };
    const Case cases[] = {
        {MobileUserType::Wap, L"wireless_overlay_wap.swf", L"/mobile/wap", {}},
        {MobileUserType::ThirdGeneration,
         L"wireless_overlay_3g.swf",
         L"/mobile/3g",
         {L"91D5BE4E-25E3-4E71-A21B-1581AE4FE0F0"}},
        {MobileUserType::Mobile, L"wireless_overlay.swf", L"/mobile/phone", {L"C7D75EE2-19D2-4525-970B-721874E09EED"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.type));
        host().contacts.Add(kFriend).mobileType = test.type;
        ASSERT_EQ(Place(kFriend, AvatarScene::ChatWindow), S_OK);
        BuildMovie();
        // Find would not do here: the user's files are incomplete, so the fallback avatar is also
        // sent with "attachItem" and could be found first. The mark is told apart by its second
        // argument, 10000, where the fallback has 1.
        const std::vector<std::wstring> overlay = [&] {
            for (const std::wstring& request : Requests()) {
                const auto arguments = ArgumentsOf(request);
                if (FunctionOf(request) == L"attachItem" && arguments.at(1) == L"10000")
                    return arguments;
            }
            return std::vector<std::wstring>();
        }();
        ASSERT_EQ(overlay.size(), 4u);
        EXPECT_THAT(overlay[0], testing::EndsWith(test.overlay));
        // The mark is placed at x -2, y 163, which is why the clicks below begin at the control's
        // left edge.
        EXPECT_EQ(overlay[2], L"-2");
        EXPECT_EQ(overlay[3], L"163");
        control->OnAvatarComplete();

        // The mark reaches from the left edge to x 24, and from y 163 to 202. Each click on the movie is reported, and
        // for the 3G and mobile clients once more.
        for (const auto& [spot, opens] : {std::pair{POINT{1, 170}, true}, std::pair{POINT{24, 202}, true},
                                          std::pair{POINT{25, 170}, false}, std::pair{POINT{10, 203}, false}}) {
            SCOPED_TRACE(testing::Message() << spot.x << "," << spot.y);
            host().urls.opened.clear();
            reports->heard.clear();
            ASSERT_TRUE(automation->Click(control.Get(), spot));
            std::vector<std::wstring> heard{CReportHelper::ClickReport(1)};
            heard.insert(heard.end(), test.heard.begin(), test.heard.end());
            EXPECT_EQ(reports->heard, heard);
            // The far edges belong to the mark: 24,202 opens the page, while one step further, at
            // x 25 or y 203, does not.
            ASSERT_EQ(host().urls.opened.size(), opens ? 1u : 0u);
            if (opens) {
                EXPECT_THAT(host().urls.opened[0].url, testing::HasSubstr(test.page));
                EXPECT_THAT(host().urls.opened[0].url, testing::HasSubstr(L"IMChatWindow"));
            }
        }
        control->Destroy();
        control.Reset();
        DrainDelayedRelease();
    }
    host().core.Unadvise(__uuidof(IReportExt), reports.Get());
}

TEST_F(AvatarControlTest, OpensAndClosesTheMagicMovieOverTheAvatar)
{
    const RECT place{0, 0, 120, 80};
    const POINT origin{350, 150};
    ASSERT_EQ(Place(kFriend, AvatarScene::ChatWindow), S_OK);
    // Without a movie there is nothing to lay the magic movie over, and deleting answers E_NOTIMPL
    // whenever none is open.
    EXPECT_EQ(control->CreateMagicMovie(&origin, &place, L"ab-c.swf"), E_FAIL);
    EXPECT_EQ(control->DeleteMagicMovie(), E_NOTIMPL);

    BuildMovie();
    ASSERT_EQ(control->CreateMagicMovie(&origin, &place, L"ab-c.swf"), S_OK);
    const ComPtr<IGFFrame> magic = automation->FindFrame(L"FlashPlay");
    ASSERT_TRUE(magic);
    // The origin is in screen coordinates and the place gives the size: 350 + 120 = 470 and 150 +
    // 80 = 230.
    EXPECT_EQ(Edges(magic->GetScreenBounds()), Edges({350, 150, 470, 230}));
    EXPECT_EQ(control->DeleteMagicMovie(), S_OK);
    // The second answer proves that the first call really closed it.
    EXPECT_EQ(control->DeleteMagicMovie(), E_NOTIMPL);

    // A new load closes it.
    ASSERT_EQ(control->CreateMagicMovie(&origin, &place, L"ab-c.swf"), S_OK);
    control->Load();
    EXPECT_EQ(control->DeleteMagicMovie(), E_NOTIMPL);
}

// Most of the proof is that the loop can run on without a crash after each closing, as little is
// asserted once the objects are gone.
TEST_F(AvatarControlTest, ClosingTheWindowAtAnyStageLeavesNothingBehind)
{
    enum class Stage { BeforeTheDelay, WhileTheMovieLoads, InsideTheMoviesCall, WithTheMagicMovie };
    for (const Stage stage :
         {Stage::BeforeTheDelay, Stage::WhileTheMovieLoads, Stage::InsideTheMoviesCall, Stage::WithTheMagicMovie}) {
        SCOPED_TRACE(static_cast<int>(stage));
        // The first pass uses the frame from SetUp; each pass ends by dropping its frame, so later
        // ones need a new one.
        if (!frame) {
            frame = Util::GF::CreateObject<IGFFrame>();
            frame->SetBounds({300, 100, 700, 500});
            frame->Create(nullptr);
        }
        ASSERT_EQ(Place(kFriend, AvatarScene::ChatWindow), S_OK);
        // OnAvatarComplete is not called, so the movie is built but still hidden when the window
        // closes.
        if (stage != Stage::BeforeTheDelay)
            BuildMovie();
        if (stage == Stage::WithTheMagicMovie) {
            const RECT place{0, 0, 50, 50};
            const POINT origin{0, 0};
            ASSERT_EQ(control->CreateMagicMovie(&origin, &place, L"ab-c.swf"), S_OK);
        }
        if (stage == Stage::InsideTheMoviesCall) {
            // The window closes from inside the movie's call, as its owner lets go of everything.
            business->during = [&] {
                // This runs while the control's own code is still on the call stack. The frame
                // goes first, then the link to the business object, and last the test's reference,
                // so the control has to outlive the call by its own means.
                frame->Destroy();
                control->SetBusiness(nullptr);
                control.Reset();
            };
            // The movie's report 2004, that it has drawn the avatar, leads to the business object,
            // which runs the closing above.
            windowless->SendCall(Invoke(L"notify", L"<number>2004</number>"));
            // The business object serves the later passes too and must not run the closing again.
            business->during = nullptr;
            // Empty only if the closing really ran inside the call.
            EXPECT_FALSE(control);
        } else {
            frame->Destroy();
            control.Reset();
        }
        frame.Reset();
        // Lets the full delay pass with everything gone: a load timer left over from a control
        // closed before its delay would fire here.
        host().loop.Advance(CFlashAvatarControl::kDelayLoadMs);
        DrainDelayedRelease();
        host().loop.Pump();
    }
}

} // namespace
