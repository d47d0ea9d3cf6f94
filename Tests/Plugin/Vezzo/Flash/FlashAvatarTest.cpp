// The avatar movie client against a windowless element that records what the movie is asked, with the sandbox's
// players registered for their versions.
#include "Plugin/Vezzo/Flash/FlashFixture.h"

#include "Core/VezzoHelper.h"
#include "Flash/FlashAvatar.h"
#include "Player/PlayerSetup.h"
#include "Sandbox/Player/PlayerFixture.h"
#include "Sdk/Contacts.h"
#include "Sdk/Files.h"
#include "Server/HttpServer.h"

using namespace FlashTesting;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The size is 140 by 226. The rectangle's own corner, 10,10, shows up in no expected result below;
// only the offset decides where the engine lies.
const RECT kRect{10, 10, 150, 236};
const POINT kOffset{5, 7};

template <class... Args>
std::wstring Command(const std::wstring& function, LPCWSTR types, const Args&... args)
{
    // Expected requests come from VezzoHelper's generator, so a case states the function, the type
    // of each argument and its value, and leaves the XML spelling to the helper.
    return VezzoHelper::GenerateCallFunctionCmd(nullptr, function, types, args...);
}

// Holds one client and one owner for each test. The host makes a new fake element whenever an
// engine asks for one, so after Load the member windowless is the newest player.
class FlashAvatarTest : public FlashTest {
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        ASSERT_TRUE(Sandbox::Player::Use(9));
        business = Com::Make<FakeBusiness>();
        avatar = std::make_unique<CFlashAvatar>();
        UseFakeWindowless();
        UseWindowless(true);
    }
    void TearDown() override
    {
        // The client goes first, while the plug-in still runs and the parent still exists. The
        // base TearDown then destroys the parent, drains the delayed releases and stops the
        // plug-in.
        avatar.reset();
        business.Reset();
        FlashTest::TearDown();
        EXPECT_TRUE(Sandbox::Player::Use(0));
    }

    HRESULT Load(LPCWSTR overlay = L"still.jpg", DWORD restricted = 0)
    {
        return avatar->LoadFlash(parent.Get(), L"main.swf", overlay, &kRect, &kOffset, restricted, business.Get());
    }

    // What the movie was asked since the last look.
    Calls Requests() { return windowless->TakeRequests(); }

    std::unique_ptr<CFlashAvatar> avatar;
    ComPtr<FakeBusiness> business;
};

TEST_F(FlashAvatarTest, LoadsTheMovieAndItsOverlayOnlyForAPlayerOfVersion8OrNewer)
{
    // 8 is the lowest version that is accepted and 7 the first that is not. For 7 the overlay
    // takes layer 0 in place of the movie, and the commands below answer E_NOTIMPL.
    for (const int major : {9, 8, 7}) {
        SCOPED_TRACE(major);
        ASSERT_TRUE(Sandbox::Player::Use(major));
        // A new client for each version, so that nothing the last one kept can decide this round.
        avatar = std::make_unique<CFlashAvatar>();
        ASSERT_EQ(Load(), S_OK);
        const bool ready = major >= 8;
        EXPECT_EQ(avatar->IsPlayerReady(), ready);
        EXPECT_EQ(Com::Query<IVezzoBusiness>(avatar->Owner()), business);
        if (ready) {
            EXPECT_THAT(windowless->calls, ElementsAre(L"put_Scale NoBorder", L"put_SAlign LT", L"LoadMovie 0 main.swf",
                                                       L"LoadMovie 1 still.jpg"));
        } else {
            EXPECT_THAT(windowless->calls,
                        ElementsAre(L"put_Scale NoBorder", L"put_SAlign LT", L"LoadMovie 0 still.jpg"));
        }
        windowless->calls.clear();

        const HRESULT expected = ready ? S_OK : E_NOTIMPL;
        EXPECT_EQ(avatar->InitFlash({}), expected);
        EXPECT_EQ(avatar->NotifyDynaShowOn(), expected);
        const RECT moved{0, 0, 140, 140};
        const POINT offset{3, 4};
        EXPECT_EQ(avatar->SetRect(&moved, &offset), expected);
        ComPtr<IFlashEngine> engine;
        ASSERT_EQ(avatar->GetEngine(&engine), S_OK);
        // An accepted SetRect puts the 140 by 140 area at 3,4, which ends at 143,144. A refused
        // one leaves the place from Load: 5,7 plus 140 by 226 gives 145,233.
        EXPECT_EQ(Edges(engine->GetBounds()), ready ? Edges({3, 4, 143, 144}) : Edges({5, 7, 145, 233}));
        // Four requests: InitFlash sends initFlash and SetClientVersion, NotifyDynaShowOn sends
        // one notify and SetRect another.
        EXPECT_EQ(Requests().size(), ready ? 4u : 0u);
    }
}

TEST_F(FlashAvatarTest, WithoutAnEngineEveryCommandIsRefused)
{
    EXPECT_EQ(avatar->InitFlash({}), E_NOTIMPL);
    EXPECT_EQ(avatar->AttachEnv(L"isAIO", L"Y"), E_NOTIMPL);
    EXPECT_EQ(avatar->NotifyStatus(L"ONLINE", L"1"), E_NOTIMPL);
    ComPtr<IFlashEngine> engine;
    // Neither an engine nor an out pointer exists here, and the answer is E_INVALIDARG, so the
    // null pointer counts before the absent engine.
    EXPECT_EQ(avatar->GetEngine(nullptr), E_INVALIDARG);
    EXPECT_EQ(avatar->GetEngine(&engine), E_FAIL);

    ASSERT_EQ(Load(), S_OK);
    // This reference keeps the engine alive past CloseEngine, so that its parent can still be
    // looked at below.
    ASSERT_EQ(avatar->GetEngine(&engine), S_OK);
    EXPECT_EQ(avatar->CloseEngine(), S_OK);
    EXPECT_EQ(avatar->AttachEnv(L"isAIO", L"Y"), E_NOTIMPL);
    ComPtr<IFlashEngine> none;
    EXPECT_EQ(avatar->GetEngine(&none), E_FAIL);
    // The closed engine hears the movie no more.
    windowless->SendCall(Invoke(L"refreshMovie"));
    // The fixture's own reference keeps the fake element alive, so the event is really raised. A
    // relayed refreshMovie would have been recorded as RefreshMovie.
    EXPECT_THAT(business->calls, IsEmpty());
    EXPECT_FALSE(engine->GetParent()) << "it waits for its release outside the control";
}

TEST_F(FlashAvatarTest, InitialisesTheMovieWithTheUsersFilesAndTheGeometryThenGivesTheClientVersion)
{
    // The loop's server time is the last argument of the initFlash requests expected below.
    host().loop.SetServerTime(1767000000);
    ASSERT_EQ(Load(), S_OK);
    windowless->calls.clear();
    const CYKBSTR self(L"10001");
    const CYKBSTR market(L"https://market/?cuin=20002");
    const CYKBSTR base(L"C:\\movies\\");
    // The two XML paths stay unset for the first call, and the movie is then given _blank for each
    // of them.
    FlashInitParams params;
    params.selfUin = self;
    params.firstSwitch = TRUE;
    params.marketUrl = market;
    params.secondSwitch = TRUE;
    params.baseFolder = base;
    params.avatarTimeStamp = 100;
    params.functionTimeStamp = 200;
    ASSERT_EQ(avatar->InitFlash(params), S_OK);

    const CYKBSTR xml(L"C:\\cache\\20002.xml");
    const CYKBSTR functions(L"C:\\cache\\20002_f.xml");
    params.avatarXml = xml;
    params.functionXml = functions;
    ASSERT_EQ(avatar->InitFlash(params), S_OK);

    // Eight strings and flags come first, then nine numbers: the size 140 by 226 twice, the offset
    // 5,7, the two time stamps and the server time. A type that does not match its argument would
    // spoil the expected text.
    const LPCWSTR types = L"%s%s%s%b%s%b%s%b%d%d%d%d%d%d%d%d%d";
    const std::wstring version = Command(L"SetClientVersion", L"%d", 2);
    // Nothing was taken between the two calls, so this list covers both and also checks that each
    // version notice directly follows its own initFlash.
    EXPECT_THAT(Requests(), ElementsAre(Command(L"initFlash", types, L"_blank", L"_blank", L"10001", true,
                                                L"https://market/?cuin=20002", true, L"C:\\movies\\", true, 140, 226,
                                                140, 226, 5, 7, 100, 200, 1767000000),
                                        version,
                                        Command(L"initFlash", types, L"C:\\cache\\20002.xml", L"C:\\cache\\20002_f.xml",
                                                L"10001", true, L"https://market/?cuin=20002", true, L"C:\\movies\\",
                                                true, 140, 226, 140, 226, 5, 7, 100, 200, 1767000000),
                                        version));

    // A refused initialisation is followed by nothing.
    windowless->answer = E_FAIL;
    // The fake records a request before it answers, so the refused initFlash is still counted. One
    // request in all means that SetClientVersion was not sent.
    EXPECT_EQ(avatar->InitFlash(params), E_FAIL);
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(FlashAvatarTest, SendsEachCommandWithItsArguments)
{
    ASSERT_EQ(Load(), S_OK);
    windowless->calls.clear();
    const RECT moved{0, 0, 140, 140};
    const POINT offset{30, 40};
    // NotifyStatus turns the name into a code and the text into a number: ONLINE with "7" becomes
    // notify 1004, 7. A name it does not know, or one in another case, still answers S_OK, so only
    // the empty request list shows that nothing was sent.
    const struct {
        const char* name;
        std::function<HRESULT()> send;
        std::vector<std::wstring> requests;
    } cases[] = {
        {"item",
         [&] { return avatar->AttachItem(L"C:\\default.swf", 1, 0, 0); },
         {Command(L"attachItem", L"%s%d%d%d", L"C:\\default.swf", 1, 0, 0)}},
        {"variable",
         [&] { return avatar->AttachEnv(L"winState", L"1"); },
         {Command(L"attachEnv", L"%s%s", L"winState", L"1")}},
        {"online", [&] { return avatar->NotifyStatus(L"ONLINE", L"7"); }, {Command(L"notify", L"%d%d", 1004, 7)}},
        {"face", [&] { return avatar->NotifyStatus(L"FACE", L"12"); }, {Command(L"notify", L"%d%d", 1003, 12)}},
        {"typing", [&] { return avatar->NotifyStatus(L"INPUT", L"1"); }, {Command(L"notify", L"%d%d", 1005, 1)}},
        {"names are exact", [&] { return avatar->NotifyStatus(L"online", L"1"); }, {}},
        {"unknown name", [&] { return avatar->NotifyStatus(L"AWAY", L"1"); }, {}},
        {"show on", [&] { return avatar->NotifyDynaShowOn(); }, {Command(L"notify", L"%d", 1001)}},
        {"show off", [&] { return avatar->NotifyDynaShowOff(); }, {Command(L"notify", L"%d", 1002)}},
        {"market",
         [&] { return avatar->NotifyMarketUrl(L"https://m/?a=1"); },
         {Command(L"notify", L"%d%s", 1011, L"https://m/?a=1")}},
        {"place", [&] { return avatar->SetRect(&moved, &offset); }, {Command(L"notify", L"%d%d%d", 1006, 30, 40)}},
        {"client version", [&] { return avatar->SetClientVersion(); }, {Command(L"SetClientVersion", L"%d", 2)}},
    };
    for (const auto& [name, send, requests] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(send(), S_OK);
        // Taking the requests also empties the recorder, so each case is compared with its own
        // requests alone.
        EXPECT_EQ(Requests(), requests);
    }
    ComPtr<IFlashEngine> engine;
    avatar->GetEngine(&engine);
    // The movie was told only the offset 30,40. The engine itself took the size too: 30+140 and
    // 40+140 give 170,180.
    EXPECT_EQ(Edges(engine->GetBounds()), Edges({30, 40, 170, 180}));
}

TEST_F(FlashAvatarTest, TurnsTheMoviesCallsIntoCallsOnTheOwner)
{
    ASSERT_EQ(Load(), S_OK);
    // Names of functions, of onExecute commands and of the boolean tags are read in any case. The
    // magic movie's numbers are width, height, left and top: 200, 150, 10, 20 become the edges
    // 10,20,210,170. A minibar argument that is no boolean and an empty panel address answer S_OK
    // without a call, while setvalue and getvalue answer E_NOTIMPL although the owner has such
    // methods.
    const struct {
        std::wstring request;
        HRESULT answer;
        std::vector<std::wstring> calls;
    } cases[] = {
        {Invoke(L"openMagicMovie",
                L"<string>m-01.swf</string><number>200</number><number>150</number><number>10</number>"
                L"<number>20</number>"),
         S_OK,
         {L"OpenMagicMovie m-01.swf 10,20,210,170"}},
        {Invoke(L"notify", L"<number>2004</number>"), S_OK, {L"OnAvatarComplete"}},
        {Invoke(L"notify", L"<number>2001</number>"), S_OK, {}},
        {Invoke(L"onExecute", L"<string>openURL</string><string>https://www/?a=1&amp;b=2</string>"),
         S_OK,
         {L"OpenURL https://www/?a=1&b=2"}},
        {Invoke(L"onExecute", L"<string>SHOWFASTPAGE</string>"), S_OK, {L"ShowFastPage"}},
        {Invoke(L"onExecute", L"<string>dance</string>"), S_OK, {}},
        {Invoke(L"showminibar", L"<true/>"), S_OK, {L"ShowMinibar 1"}},
        {Invoke(L"showminibar", L"<False/>"), S_OK, {L"ShowMinibar 0"}},
        {Invoke(L"showminibar", L"<string>true</string>"), S_OK, {}},
        {Invoke(L"OPENQUICKPANEL", L"<string>https://quick/</string>"), S_OK, {L"OpenQuickPanel https://quick/"}},
        {Invoke(L"openquickpanel", L"<string></string>"), S_OK, {}},
        {Invoke(L"closemagicmovie", L"<string>now</string>"), S_OK, {L"CloseMagicMovie"}},
        {Invoke(L"refreshMovie"), S_OK, {L"RefreshMovie"}},
        {Invoke(L"toggleWin", L"<number>1</number>"), S_OK, {L"ToggleWin 1"}},
        {Invoke(L"onReady"), S_OK, {}},
        {Invoke(L"onSceneInited"), S_OK, {}},
        {Invoke(L"onCompleted"), S_OK, {}},
        {Invoke(L"setvalue", L"<string>a</string>"), E_NOTIMPL, {}},
        {Invoke(L"getvalue", L"<string>a</string>"), E_NOTIMPL, {}},
        {Invoke(L"somethingNew"), S_OK, {}},
    };
    for (const auto& [request, answer, calls] : cases) {
        SCOPED_TRACE(testing::PrintToString(request));
        business->calls.clear();
        EXPECT_EQ(CallSink(*avatar, request), answer);
        EXPECT_EQ(business->calls, calls);
    }
    // The same well-formed request under another event id is not read as a call.
    EXPECT_EQ(CallSink(*avatar, Invoke(L"refreshMovie"), Flash::Event::FSCommand), E_NOTIMPL);
    // The exact match also shows that openURL and SHOWFASTPAGE, which ran earlier in the table,
    // left no line under this function.
    EXPECT_THAT(LogTexts(L"CFlashAvatar::AnalyseCmd_Execute"),
                ElementsAre(L"Flash Avatar OnEvent:Not Support this Cmd. CmdName=dance"));
    // The first line belongs to the first showminibar case, the one with the true element; the
    // later cases logged after it.
    EXPECT_THAT(LogTexts(L"CFlashAvatar::AnalyseCmd_ShowMinibar").front(),
                L"----Vezzo主影片回调事件----ShowMinibar，请求内容(value:true)\r\n");

    // And so they arrive from the movie.
    business->calls.clear();
    // CallSink went straight to the client. This call takes the whole way, from the element's
    // event through the engine to the client and its owner.
    windowless->SendCall(Invoke(L"toggleWin", L"<number>0</number>"));
    EXPECT_THAT(business->calls, ElementsAre(L"ToggleWin 0"));
}

TEST_F(FlashAvatarTest, RefusesMalformedCallsAndReachesNoOwner)
{
    ASSERT_EQ(Load(L"still.jpg", 0), S_OK);
    // Builds one chain of elements, each inside the one before, so the argument is the depth of
    // the tree and not the number of siblings.
    const auto nested = [](size_t depth) {
        std::wstring nest;
        for (size_t i = 0; i < depth; ++i)
            nest += L"<item>";
        for (size_t i = 0; i < depth; ++i)
            nest += L"</item>";
        return nest;
    };
    // Some cases fail as XML and the others for want of arguments. An invoke without an arguments
    // element is refused even for refreshMovie, which passes with an empty one. openURL needs its
    // address, while showFastPage stands alone.
    const struct {
        std::wstring request;
        HRESULT answer;
    } cases[] = {
        {L"not xml at all", E_FAIL},
        // Read to its depth, it would take the thread's whole stack.
        {Invoke(L"notify", L"<number>2004</number>" + nested(20000)), E_FAIL},
        {L"<invoke name=\"refreshMovie\"><arguments>", E_FAIL},
        {L"", E_FAIL},
        {L"<invoke name=\"refreshMovie\"/>", E_FAIL},
        {Invoke(L"openMagicMovie", L"<string>m-01.swf</string><number>200</number><number>150</number>"), E_FAIL},
        {Invoke(L"notify"), E_FAIL},
        {Invoke(L"onExecute"), E_FAIL},
        {Invoke(L"onExecute", L"<string>openURL</string>"), E_FAIL},
        {Invoke(L"download", L"<number>1</number><string>a.swf</string>"), E_FAIL},
        {Invoke(L"showminibar"), E_FAIL},
        {Invoke(L"openquickpanel"), E_FAIL},
        {Invoke(L"closemagicmovie"), E_FAIL},
        {Invoke(L"toggleWin"), E_FAIL},
    };
    for (const auto& [request, answer] : cases) {
        // The deep case is about 260,000 characters long, 13 for each of 20,000 levels, so the
        // trace shows only its start.
        SCOPED_TRACE(testing::PrintToString(request.substr(0, 200)));
        EXPECT_EQ(CallSink(*avatar, request), answer);
    }
    // The deep request began with a valid 2004, so an empty list also proves that nothing is
    // carried out before the whole text is accepted.
    EXPECT_THAT(business->calls, IsEmpty());
    // Nesting that a movie may send, and self-closed elements however many, are still read.
    std::wstring flat;
    for (int i = 0; i < 200; ++i)
        flat += L"<false/>";
    // The 200 siblings outnumber the 60 levels and still pass, so depth is what is limited. The
    // first argument alone decides the answer, and the rest is ignored.
    EXPECT_EQ(CallSink(*avatar, Invoke(L"showminibar", L"<true/>" + nested(60) + flat)), S_OK);
    EXPECT_THAT(business->calls, ElementsAre(L"ShowMinibar 1"));
    business->calls.clear();

    // Restricted: no magic movies and no executions.
    ASSERT_EQ(Load(L"", 1), S_OK);
    // All five arguments are present, so the E_INVALIDARG below comes from the restriction and not
    // from a malformed call, which would answer E_FAIL.
    const std::wstring magic = Invoke(L"openMagicMovie", L"<string>m-01.swf</string><number>1</number><number>1"
                                                         L"</number><number>1</number><number>1</number>");
    EXPECT_EQ(CallSink(*avatar, magic), E_INVALIDARG);
    EXPECT_EQ(CallSink(*avatar, Invoke(L"onExecute", L"<string>showFastPage</string>")), E_INVALIDARG);
    EXPECT_EQ(CallSink(*avatar, Invoke(L"notify", L"<number>2004</number>")), S_OK);

    // Without an owner these three are refused, and the rest do nothing.
    avatar->ReleaseOwner();
    // The restriction let this very call through just above, so its refusal here is due to the
    // owner that was released.
    EXPECT_EQ(CallSink(*avatar, Invoke(L"notify", L"<number>2004</number>")), E_INVALIDARG);
    // Loaded without the restriction, so that the two refusals below can only come from the absent
    // owner.
    ASSERT_EQ(avatar->LoadFlash(parent.Get(), L"main.swf", L"", &kRect, &kOffset, 0, nullptr), S_OK);
    EXPECT_EQ(CallSink(*avatar, magic), E_INVALIDARG);
    EXPECT_EQ(CallSink(*avatar, Invoke(L"onExecute", L"<string>showFastPage</string>")), E_INVALIDARG);
    EXPECT_EQ(CallSink(*avatar, Invoke(L"refreshMovie")), S_OK);
    // The single entry is from the restricted load, where notify still reached the owner. Nothing
    // was added after ReleaseOwner.
    EXPECT_THAT(business->calls, ElementsAre(L"OnAvatarComplete"));
}

TEST_F(FlashAvatarTest, DropsTheOverlayAtTheNextPaintOnceTheMovieAsks)
{
    for (const LPCWSTR overlay : {L"still.jpg", L""}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(overlay)));
        ASSERT_EQ(Load(overlay), S_OK);
        ComPtr<IFlashEngine> engine;
        avatar->GetEngine(&engine);
        // Hands the paint message straight to the engine, so the test decides when a paint happens
        // and needs no window to be drawn.
        const auto paint = [&] {
            GFMessage message;
            message.id = GFMsg::Paint;
            Util::GF::DispatchFrameMsg(engine.Get(), message);
        };
        // One paint before the movie has asked for anything; what it and the load recorded is
        // cleared, so the checks see only what the notices cause.
        paint();
        windowless->calls.clear();
        // Both codes ask for the same thing. The second is sent after the overlay is already gone
        // and still leads to one more load of layer 1.
        for (const int code : {2003, 2005}) {
            EXPECT_EQ(CallSink(*avatar, Invoke(L"notify", L"<number>" + std::to_wstring(code) + L"</number>")), S_OK);
            EXPECT_THAT(windowless->calls, IsEmpty()) << "only a flag until the paint";
            // Two paints against one expected call: the first must clear the flag, or the second
            // would load the layer again.
            paint();
            paint();
            if (*overlay) {
                EXPECT_THAT(windowless->calls, ElementsAre(L"LoadMovie 1 ")) << code;
            } else {
                EXPECT_THAT(windowless->calls, IsEmpty());
            }
            windowless->calls.clear();
        }
    }
}

TEST_F(FlashAvatarTest, AnOwnerThatDeletesTheClientInsideTheMoviesCallIsSafe)
{
    ASSERT_EQ(Load(), S_OK);
    for (const std::wstring& request :
         {Invoke(L"closemagicmovie", L"<string>x</string>"), Invoke(L"notify", L"<number>2004</number>")}) {
        SCOPED_TRACE(testing::PrintToString(request));
        // The first request deleted the client, so the second needs a new one, loaded with the
        // same owner.
        if (!avatar) {
            avatar = std::make_unique<CFlashAvatar>();
            ASSERT_EQ(Load(), S_OK);
        }
        // The owner runs this inside the call it receives, so the client is destroyed while its
        // own event handler is still on the stack.
        business->during = [&] { avatar.reset(); };
        windowless->SendCall(request);
        EXPECT_FALSE(avatar);
        // The owner outlives the client and serves the next round, so the callback must not stay
        // behind.
        business->during = nullptr;
    }
    // A command whose answer deletes the client sends nothing after it.
    avatar = std::make_unique<CFlashAvatar>();
    ASSERT_EQ(Load(), S_OK);
    windowless->calls.clear();
    // Set only after Load, because loading makes recorded calls of its own and the callback would
    // run inside the first of them.
    windowless->during = [&] { avatar.reset(); };
    // The callback empties the unique_ptr while InitFlash is still running, so the call goes
    // through a plain pointer taken beforehand.
    CFlashAvatar* const client = avatar.get();
    EXPECT_EQ(client->InitFlash({}), S_OK);
    windowless->during = nullptr;
    const Calls requests = windowless->TakeRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with(L"<invoke name=\"initFlash\"")) << "and no client version after it";
}

// The movie's downloads, from a server on loopback that stands for the data server.
class FlashAvatarDownloadTest : public FlashAvatarTest {
protected:
    void SetUp() override
    {
        FlashAvatarTest::SetUp();
        server = std::make_unique<Sandbox::HttpServer>();
        server->Put("/files/a.swf", {.body = "0123456789"});
        host().strings.Set(L"Vezzo:VEZZO2_MOVIE_BASE_URL_1", server->Url(""));
        // The base SetUp made a client before the server's address was known, so it is replaced
        // once the address is in place.
        avatar = std::make_unique<CFlashAvatar>();
        ASSERT_EQ(Load(), S_OK);
        windowless->calls.clear();
    }
    void TearDown() override
    {
        server.reset();
        FlashAvatarTest::TearDown();
    }

    static std::wstring Download(int key, const std::wstring& path, const std::wstring& name)
    {
        // The path goes into the XML as it is, so a caller must write an ampersand in its escaped
        // form.
        return Invoke(L"download", L"<number>" + std::to_wstring(key) + L"</number><string>" + path +
                                       L"</string><string>" + name + L"</string>");
    }

    // The movie's notice of the download's end.
    std::wstring AwaitNotice()
    {
        // Each look takes all requests, so those that are not the 1007 notice are dropped. If the
        // wait fails, the expectation reports it and the result is empty.
        std::wstring notice;
        EXPECT_TRUE(host().loop.RunUntil([&] {
            for (const std::wstring& request : windowless->TakeRequests()) {
                if (request.find(L"<number>1007</number>") != std::wstring::npos)
                    notice = request;
            }
            return !notice.empty();
        }));
        return notice;
    }

    std::unique_ptr<Sandbox::HttpServer> server;
};

TEST_F(FlashAvatarDownloadTest, DownloadsOneFileAtATimeIntoTheDataFolderAndTellsTheMovie)
{
    // The address carries the user's signature and a character that XML escapes.
    const std::wstring path = L"files/a.swf?key=" + Util::Misc::Get32ByteValueAddedSign() + L"&amp;v=2";
    // The escaped ampersand arrives as a plain one, and a slash joins the server's address to the
    // movie's path.
    const std::wstring url = server->Url("") + L"/files/a.swf?key=" + Util::Misc::Get32ByteValueAddedSign() + L"&v=2";
    // The answer tells only that the download has started; its end comes later as a notice, once
    // the loop runs. Keys 5 and 1 both lead to the one server set up here.
    EXPECT_EQ(CallSink(*avatar, Download(5, path, L"dl\\a.swf")), S_OK);
    EXPECT_EQ(CallSink(*avatar, Download(1, L"files/a.swf", L"dl\\b.swf")), S_FALSE) << "one at a time";

    const std::wstring file = FS::ConvertToPureFile(GetGlobalDataMiscDir() + L"dl\\a.swf");
    // A success carries the address, the file and its size, 10 for the ten digits served. Address
    // and file are escaped again for the request's XML.
    EXPECT_EQ(AwaitNotice(), Command(L"notify", L"%d%b%s%s%u", 1007, true, Util::Convert::StringToXml(url),
                                     Util::Convert::StringToXml(file), 10));
    EXPECT_EQ(PlayerTesting::ReadBytes(file), "0123456789");
    // A count of one shows that the call answered with S_FALSE was dropped and not queued for
    // later.
    EXPECT_EQ(server->RequestCount("/files/a.swf"), 1u);
    // The movie's notice holds the signed address whole, but no log line from any function may
    // contain the signature.
    for (const Host::LogLine& line : logs)
        EXPECT_EQ(line.text.find(Util::Misc::Get32ByteValueAddedSign()), std::wstring::npos) << line.text;

    // A key that names no server changes nothing; a failed download is told as such.
    EXPECT_EQ(CallSink(*avatar, Download(8, L"files/a.swf", L"dl\\c.swf")), E_FAIL);
    // S_OK and not S_FALSE: neither the finished download nor the refused key still holds the
    // single place.
    EXPECT_EQ(CallSink(*avatar, Download(1, L"files/missing.swf", L"dl\\d.swf")), S_OK);
    // A failure's notice stops after the flag and names no address, file or size.
    EXPECT_EQ(AwaitNotice(), Command(L"notify", L"%d%b", 1007, false));
    EXPECT_FALSE(FS::IsFileExist(GetGlobalDataMiscDir() + L"dl\\d.swf"));
}

TEST_F(FlashAvatarDownloadTest, ANameThatLeavesTheDataFolderIsRefusedAndNothingIsFetched)
{
    // The names climb with either slash, also from inside a subfolder, or start from a drive, a
    // root or a named folder. Each must fail in the call itself, before any request is made.
    for (const std::wstring name : {L"..\\x.swf", L"../x.swf", L"dl\\..\\..\\x.swf", L"dl/../../x.swf", L"...\\x.swf",
                                    L"C:\\x.swf", L"C:x.swf", L"\\x.swf", L"/x.swf", L"GlobalSysTemp:x.swf"}) {
        SCOPED_TRACE(testing::PrintToString(name));
        EXPECT_EQ(CallSink(*avatar, Download(1, L"files/a.swf", name)), E_FAIL);
    }
    // The loop runs until it is quiet, so a fetch that had been started would have reached the
    // server before the checks.
    EXPECT_TRUE(host().loop.Settle());
    EXPECT_TRUE(server->Requests().empty());
    EXPECT_TRUE(windowless->TakeRequests().empty());

    // The refusals left no download running.
    EXPECT_EQ(CallSink(*avatar, Download(1, L"files/a.swf", L"inside\\..x.swf")), S_OK);
    EXPECT_NE(AwaitNotice().find(L"<true/>"), std::wstring::npos);
}

} // namespace
