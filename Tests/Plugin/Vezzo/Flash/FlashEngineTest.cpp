/*
 * Drives a flash engine against fake player elements and checks what it passes down to the player
 * and up to its owner. A server switch picks one of two paths, the windowless element or a control
 * inside a container, and several tests run the same steps on both. The switch must be set before
 * the engine is created, because creation makes the element. Calls go down and are recorded by the
 * fake; the movie's calls come up as events and end in the recording sink until the engine is
 * closed.
 */
#include "Plugin/Vezzo/Flash/FlashFixture.h"

#include "Core/VezzoHelper.h"

using namespace FlashTesting;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

const RECT kRect{10, 10, 150, 236};
const POINT kOffset{5, 7};

class FlashEngineTest : public FlashTest {
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        UseFakeWindowless();
        UseFakeContainer();
    }

    // A live engine on the chosen path, whose calls reach the recorder.
    ComPtr<IFlashEngine> CreateEngine(bool windowlessPath)
    {
        UseWindowless(windowlessPath);
        ComPtr<IFlashEngine> engine = CreateFlashEngine();
        EXPECT_TRUE(engine);
        if (engine) {
            // A failed creation is reported here, but the engine is still returned, so a caller
            // gets a null pointer only when the object itself could not be made.
            EXPECT_EQ(engine->Create(parent.Get(), &kRect, &kOffset, &sink), S_OK);
        }
        return engine;
    }

    // What the movie's own call looks like on the path.
    HRESULT SendCall(bool windowlessPath, const std::wstring& request)
    {
        // An event raised on the element brings no answer back, so this path gives a fixed S_OK.
        // The container's path returns what the engine answered.
        if (windowlessPath) {
            windowless->SendCall(request);
            return S_OK;
        }
        return container->Fire(Flash::Event::FlashCall, {request});
    }

    SinkRecorder sink;
};

TEST_F(FlashEngineTest, CreatesOnlyThePlayerElementOfThePathThatTheServerChose)
{
    for (const bool windowlessPath : {true, false}) {
        SCOPED_TRACE(windowlessPath);
        // Both pointers are emptied, so that the one set afterwards shows which element the host
        // was asked for in this round.
        windowless.Reset();
        container.Reset();
        const ComPtr<IFlashEngine> engine = CreateEngine(windowlessPath);
        ASSERT_TRUE(engine);
        EXPECT_EQ(windowless != nullptr, windowlessPath);
        EXPECT_EQ(container != nullptr, !windowlessPath);

        ComPtr<IUnknown> control;
        ASSERT_EQ(engine->GetControl(&control), S_OK);
        if (windowlessPath) {
            EXPECT_TRUE(Com::IsSameObject(control, windowless));
            EXPECT_THAT(windowless->calls, ElementsAre(L"put_Scale NoBorder", L"put_SAlign LT"));
        } else {
            EXPECT_TRUE(Com::IsSameObject(control, container));
            // The engine registers itself with the container as the target of the control's
            // events.
            EXPECT_TRUE(Com::IsSameObject(container->target, engine));
            EXPECT_THAT(container->control->calls, ElementsAre(L"put_Scale NoBorder", L"put_SAlign LT"));
        }
        // An engine that already has its player refuses to be created a second time.
        EXPECT_EQ(engine->Create(parent.Get(), &kRect, &kOffset, &sink), E_FAIL);
        EXPECT_EQ(engine->GetControl(nullptr), E_INVALIDARG);
        engine->Close();
        engine->Destroy();
    }
}

TEST_F(FlashEngineTest, WithoutAPlayerElementCreationFailsAndEveryOperationIsRefused)
{
    // Takes away the class that SetUp registered, so the host has no player element to give.
    host().core.SetClass(__uuidof(IGFFlashElement), nullptr);
    const ComPtr<IFlashEngine> engine = CreateFlashEngine();
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->LoadMovie(0, MakeYKBSTR(L"movie.swf")), E_NOTIMPL);

    EXPECT_EQ(engine->Create(parent.Get(), &kRect, &kOffset, &sink), E_FAIL);
    ComPtr<IUnknown> control;
    EXPECT_EQ(engine->GetControl(&control), E_FAIL);
    EXPECT_EQ(engine->CallFunction(MakeYKBSTR(Invoke(L"initFlash"))), E_NOTIMPL);
    // The failed creation leaves the engine attached to no parent.
    EXPECT_FALSE(engine->GetParent());
}

TEST_F(FlashEngineTest, LiesAtTheOffsetWithTheSizeOfTheRectangle)
{
    const ComPtr<IFlashEngine> engine = CreateEngine(true);
    EXPECT_EQ(Edges(engine->GetBounds()), Edges({5, 7, 145, 233}));

    const RECT moved{300, 300, 320, 330};
    const POINT offset{1, 2};
    EXPECT_EQ(engine->SetRect(&moved, &offset), S_OK);
    // The rectangle gives only its size, 20 by 30. Its corner at 300,300 is ignored, and the
    // offset 1,2 gives the edges 1,2,21,32.
    EXPECT_EQ(Edges(engine->GetBounds()), Edges({1, 2, 21, 32}));
    // The player covers the engine.
    const ComPtr<IGFElement> player = windowless.Get();
    // The player's bounds are relative to the engine, so they start at 0,0 and follow its new
    // size.
    EXPECT_EQ(Edges(player->GetBounds()), Edges({0, 0, 20, 30}));
    engine->Close();
}

TEST_F(FlashEngineTest, RelaysTheMoviesCallsToTheOwnerUntilClosed)
{
    const std::wstring request = Invoke(L"notify", L"<number>2004</number>");
    for (const bool windowlessPath : {true, false}) {
        SCOPED_TRACE(windowlessPath);
        sink.events.clear();
        const ComPtr<IFlashEngine> engine = CreateEngine(windowlessPath);

        // An answer other than the default S_OK, so that a relayed answer can be told from a fixed
        // one.
        sink.answer = E_NOTIMPL;
        const HRESULT relayed = SendCall(windowlessPath, request);
        ASSERT_EQ(sink.events.size(), 1u);
        EXPECT_EQ(sink.events[0].dispid, Flash::Event::FlashCall);
        EXPECT_THAT(sink.events[0].arguments, ElementsAre(request));
        // The container hears the owner's answer.
        EXPECT_EQ(relayed, windowlessPath ? S_OK : E_NOTIMPL);

        engine->Close();
        SendCall(windowlessPath, request);
        // The count stays at the one call from before Close, on either path.
        EXPECT_EQ(sink.events.size(), 1u);
        if (!windowlessPath) {
            EXPECT_FALSE(container->target);
        }
        engine->Destroy();
    }
}

TEST_F(FlashEngineTest, AnFscommandCarriesTheCommandFirst)
{
    const ComPtr<IFlashEngine> engine = CreateEngine(true);
    windowless->RaiseEvent(
        Flash::ElementEvent::FSCommand,
        Util::Data::CreateYKData({{L"command", CYKStringW(L"quit")}, {L"args", CYKStringW(L"now")}}).Get());
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].dispid, Flash::Event::FSCommand);
    // The sink lists the arguments as they lie in the array, so the command is at index 0. In the
    // usual dispatch order, last argument first, it would come second.
    EXPECT_THAT(sink.events[0].arguments, ElementsAre(L"quit", L"now"));
    engine->Close();
}

TEST_F(FlashEngineTest, TheContainerClosingStopsItsEventsButTheWindowlessElementsDoNot)
{
    for (const bool windowlessPath : {true, false}) {
        SCOPED_TRACE(windowlessPath);
        sink.events.clear();
        const ComPtr<IFlashEngine> engine = CreateEngine(windowlessPath);
        ComPtr<IUnknown> control;
        engine->GetControl(&control);
        // The control itself announces its closing while the engine is still open, so a silence
        // afterwards is not the work of Close.
        Com::Query<IGFEventSource>(control)->RaiseEvent(GFEvent::Closing, nullptr);

        SendCall(windowlessPath, Invoke(L"onReady"));
        EXPECT_EQ(sink.events.size(), windowlessPath ? 1u : 0u);
        engine->Close();
        engine->Destroy();
    }
}

TEST_F(FlashEngineTest, PassesThePlayerOperationsOnAndGuardsTheControl)
{
    const ComPtr<IFlashEngine> engine = CreateEngine(false);
    const CYKBSTR url(L"movie.swf");
    EXPECT_EQ(engine->LoadMovie(1, url), S_OK);
    EXPECT_EQ(engine->put_Movie(url), S_OK);
    EXPECT_EQ(engine->Play(), S_OK);
    // This operation is refused even with a working player behind the engine.
    EXPECT_EQ(engine->Reserved(1, 2, 3), E_NOTIMPL);
    // Creation already recorded the scale and alignment calls, so the list is only required to
    // contain these three.
    EXPECT_THAT(container->control->calls,
                testing::IsSupersetOf({L"LoadMovie 1 movie.swf", L"put_Movie movie.swf", L"Play"}));

    // A control that throws is a failure of the call, and the engine goes on.
    container->control->throws = true;
    // The fake throws a C++ exception, which must not leave the engine; the caller sees E_FAIL.
    // The next call succeeds, so the control was not given up.
    EXPECT_EQ(engine->Stop(), E_FAIL);
    container->control->throws = false;
    EXPECT_EQ(engine->Stop(), S_OK);
    engine->Close();
    engine->Destroy();

    // A control that is no player refuses every operation, but the engine stands.
    controlIsPlayer = false;
    const ComPtr<IFlashEngine> other = CreateEngine(false);
    EXPECT_EQ(other->CallFunction(MakeYKBSTR(Invoke(L"initFlash"))), E_NOTIMPL);
    EXPECT_EQ(other->LoadMovie(0, url), E_NOTIMPL);
    // Not even the scale and alignment set at creation reached this control.
    EXPECT_THAT(container->control->calls, IsEmpty());
    other->Close();
}

TEST_F(FlashEngineTest, TheWindowlessElementAnswersItsOperations)
{
    const ComPtr<IFlashEngine> engine = CreateEngine(true);
    windowless->calls.clear();
    // The fake records the call and returns this value, so the engine must hand the player's own
    // failure back to the caller.
    windowless->answer = E_FAIL;
    EXPECT_EQ(engine->TGotoLabel(MakeYKBSTR(L"root"), MakeYKBSTR(L"end")), E_FAIL);
    windowless->answer = S_OK;
    EXPECT_EQ(engine->SetVariable(MakeYKBSTR(L"winState"), MakeYKBSTR(L"1")), S_OK);
    EXPECT_EQ(engine->TPlay(MakeYKBSTR(L"root")), S_OK);
    EXPECT_THAT(windowless->calls, ElementsAre(L"TGotoLabel root end", L"SetVariable winState 1", L"TPlay root"));
    engine->Close();
}

TEST_F(FlashEngineTest, LogsEachCallAndTellsTheMovieWhenItGoes)
{
    ComPtr<IFlashEngine> engine = CreateEngine(true);
    const ComPtr<FakeFlashElement> player = windowless;
    const std::wstring request = Invoke(L"attachEnv", L"<string>isAIO</string><string>Y</string>");
    EXPECT_EQ(engine->CallFunction(MakeYKBSTR(request)), S_OK);

    engine->Close();
    engine->Destroy();
    engine.Reset();
    // The request 1010 is the engine's farewell. It is read after Close, Destroy and the last
    // release, so the check does not depend on which of them sends it.
    EXPECT_THAT(player->TakeRequests(),
                ElementsAre(request, VezzoHelper::GenerateCallFunctionCmd(nullptr, L"notify", L"%d", 1010)));
    EXPECT_THAT(LogTexts(L"CFlashEngine::CallFunction"),
                ElementsAre(L"调用Vezzo主影片CallFunction(bsRequest:" + request + L")\r\n",
                            L"调用Vezzo主影片CallFunction(bsRequest:" +
                                VezzoHelper::GenerateCallFunctionCmd(nullptr, L"notify", L"%d", 1010) + L")\r\n"));
}

TEST_F(FlashEngineTest, PassesASignedRequestOnWholeButLogsItMasked)
{
    const std::wstring signature = Util::Misc::Get32ByteValueAddedSign();
    // An empty signature would be found at position 0 of any text, and the search in the log line
    // below would then prove nothing about masking.
    ASSERT_FALSE(signature.empty());
    ComPtr<IFlashEngine> engine = CreateEngine(true);
    const ComPtr<FakeFlashElement> player = windowless;
    const std::wstring request =
        Invoke(L"notify", L"<number>1011</number><string>http://market/?sign=" + signature + L"</string>");
    EXPECT_EQ(engine->CallFunction(MakeYKBSTR(request)), S_OK);
    EXPECT_THAT(player->TakeRequests(), ElementsAre(request));

    const std::vector<std::wstring> logged = LogTexts(L"CFlashEngine::CallFunction");
    // The log is read before Close, so the farewell request is not yet among the lines and exactly
    // one is expected.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(L"http://market/?sign="), std::wstring::npos);
    EXPECT_EQ(logged[0].find(signature), std::wstring::npos);
    engine->Close();
    engine->Destroy();
}

} // namespace
