#include "Core/ElementHolders.h"
#include "Core/Holders.h"

#include "Support/HostTest.h"

#include <gmock/gmock.h>

#include <regex>

namespace {

class HolderTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        host().journal.onPerfMark = [this](const Host::PerfMark& mark) { marks.push_back(mark); };
    }

    std::vector<Host::PerfMark> marks;
};

class Fetcher {
public:
    HRESULT OnTimer(UINT id)
    {
        fired.push_back(id);
        return id == 2 ? E_ABORT : S_OK;
    }
    HRESULT OnRecvReply(IYKData*, IYKData*)
    {
        ++replies;
        return S_FALSE;
    }

    std::vector<UINT> fired;
    int replies = 0;
    CYKTimerCallback<Fetcher> timer{this, &Fetcher::OnTimer};
    CYKNetSendSink<Fetcher> sink{this, &Fetcher::OnRecvReply};
};

class Loader {
public:
    HRESULT OnTimer(UINT) { return S_OK; }

    CYKTimerCallback<Loader> timer{this, &Loader::OnTimer};
};

ULONG CountOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

TEST_F(HolderTest, ForwardsToTheOwnerAndReturnsItsResult)
{
    Fetcher fetcher;

    EXPECT_EQ(fetcher.timer.Get()->OnTimer(1), S_OK);
    EXPECT_EQ(fetcher.timer.Get()->OnTimer(2), E_ABORT);
    EXPECT_EQ(fetcher.sink.Get()->OnRecvReply(nullptr, nullptr), S_FALSE);

    EXPECT_THAT(fetcher.fired, testing::ElementsAre(1u, 2u));
    EXPECT_EQ(fetcher.replies, 1);
}

TEST_F(HolderTest, AnOperationWithoutHandlerAnswersSuccess)
{
    Fetcher fetcher;

    EXPECT_EQ(fetcher.sink.Get()->OnTimeOut(nullptr), S_OK);
    EXPECT_THAT(marks, testing::IsEmpty());
}

TEST_F(HolderTest, OutlivesItsOwnerAndThenDoesNothing)
{
    ComPtr<IYKTimerCallback> kept;
    {
        Fetcher fetcher;
        kept = fetcher.timer.Get();
    }

    EXPECT_EQ(kept->OnTimer(2), S_OK);
    EXPECT_THAT(marks, testing::IsEmpty());
}

TEST_F(HolderTest, AnswersItsInterfaceAndNoOther)
{
    Fetcher fetcher;
    ComPtr<IUnknown> unknown;
    ComPtr<ICallback> callback;

    EXPECT_EQ(fetcher.timer.Get()->QueryInterface(IID_PPV_ARGS(&unknown)), S_OK);
    EXPECT_EQ(fetcher.timer.Get()->QueryInterface(IID_PPV_ARGS(&callback)), E_NOINTERFACE);
    EXPECT_EQ(callback.Get(), nullptr);
}

TEST_F(HolderTest, TheMemberHoldsOneReferenceAndTheOwnerFreesIt)
{
    const long before = Com::Module::LiveObjects();
    auto fetcher = std::make_unique<Fetcher>();
    EXPECT_EQ(Com::Module::LiveObjects(), before + 2);
    IYKTimerCallback* const timer = fetcher->timer;
    EXPECT_EQ(CountOf(timer), 1u);

    YKTimer::SetTimeout(100, timer, 1);
    EXPECT_GT(CountOf(timer), 1u);
    host().loop.Advance(100);
    EXPECT_EQ(CountOf(timer), 1u);
    EXPECT_THAT(fetcher->fired, testing::ElementsAre(1u));

    fetcher.reset();
    EXPECT_EQ(Com::Module::LiveObjects(), before);
}

TEST_F(HolderTest, TracesUnderTheOwnerClassAndTheHandlerAddress)
{
    Fetcher fetcher;
    Loader loader;

    fetcher.timer.Get()->OnTimer(1);
    loader.timer.Get()->OnTimer(1);

    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[0].function, L"CYKTimerCallback<class {anonymous}::Fetcher>::OnTimer");
    EXPECT_EQ(marks[2].function, L"CYKTimerCallback<class {anonymous}::Loader>::OnTimer");
    EXPECT_EQ(marks[0].level, 2);
    const std::wregex name(L"\\*\\.COMSINK-OnTimer<Addr-0x[1-9a-f][0-9a-f]*>\\.(Begin|End)");
    for (const Host::PerfMark& mark : marks)
        EXPECT_TRUE(std::regex_match(mark.name, name)) << mark.name;
    EXPECT_EQ(marks[0].name.substr(0, marks[0].name.size() - 6), marks[1].name.substr(0, marks[1].name.size() - 4));
    EXPECT_NE(marks[0].name, marks[2].name);
}

// An owner may bind later, and unbind before it goes.
class Listener {
public:
    Listener() { events.Bind(&Listener::OnGFEvent); }
    HRESULT OnGFEvent(UINT event, IGFElement*, IYKData*)
    {
        heard.push_back(event);
        return S_OK;
    }

    std::vector<UINT> heard;
    CGFEventListener<Listener> events{this};
};

TEST_F(HolderTest, BindsAndUnbindsWhileTheOwnerLives)
{
    Listener listener;
    listener.events.Get()->OnGFEvent(1, nullptr, nullptr);
    listener.events.Unbind();
    listener.events.Get()->OnGFEvent(2, nullptr, nullptr);
    listener.events.Bind(&Listener::OnGFEvent);
    listener.events.Get()->OnGFEvent(3, nullptr, nullptr);

    EXPECT_THAT(listener.heard, testing::ElementsAre(1u, 3u));
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(listener.events.Get()->QueryInterface(IID_PPV_ARGS(&dispatch)), S_OK);
}

// Every kind forwards to its owner; each is instantiated here.
class EveryKind {
public:
    template <class... Args>
    HRESULT Any(Args...)
    {
        ++calls;
        return S_FALSE;
    }

    int calls = 0;
    CYKIdleCallback<EveryKind> idle{this, &EveryKind::Any<UINT>};
    CYKCallbackKey<EveryKind> key{this, &EveryKind::Any<long, DWORD, IYKData*>};
    CYKSYSReceiverExt<EveryKind> sys{this, &EveryKind::Any<WORD, IYKData*, IYKBuffer*>};
    CYKReportExt<EveryKind> report{this, &EveryKind::Any<LPCWSTR>};
    CYKPluginEventExt<EveryKind> startup{this, &EveryKind::Any<BSTR>};
    CGFElementExt<EveryKind> element{this, nullptr, nullptr, &EveryKind::Any<REFGUID, DWORD, IYKData*>};
    CYKIMContactFlagEvent<EveryKind> flags{this, nullptr, &EveryKind::Any<>};
    CAFChatFrameExt<EveryKind> chat{this, nullptr, &EveryKind::Any<DWORD, BOOL*>};
    CGFElementDestroyListener<EveryKind> destroyed{this, &EveryKind::Any<IGFElement*>};
    CGFMessageListener<EveryKind> messages{this, &EveryKind::Any<IGFElement*, GFMessage&>};
    YKUDPBufferAnalyser<EveryKind> analyser{this};
    CYKLongConnectionSink<EveryKind> connection{this, nullptr, &EveryKind::Any<IYKLongConnection*, ConnectionEvent>};
    CYKWebBrowserEvents<EveryKind> browser{this, &EveryKind::Any<LPCWSTR, VARIANT_BOOL*>};
    CYKFileSenderSink<EveryKind> sender{this, &EveryKind::Any<IYKFileSender*, FileTransferResult>};
};

TEST_F(HolderTest, EveryKindForwardsItsOperations)
{
    EveryKind owner;
    GFMessage message;
    BOOL canClose = TRUE;
    const HRESULT results[] = {
        owner.idle.Get()->OnIdle(1),
        owner.key.Get()->OnCallback(CallbackResult::Succeeded, 1, nullptr),
        owner.sys.Get()->OnSysDataCome(0xCA, nullptr, nullptr),
        owner.report.Get()->OnReport(L"r"),
        owner.startup.Get()->OnPluginStartup(nullptr),
        owner.element.Get()->OnEvent(GUID_NULL, 0, nullptr),
        owner.flags.Get()->OnIMContactFlagUpdateFinish(),
        owner.chat.Get()->OnComfirmCanCloseCF(1, &canClose),
        owner.destroyed.Get()->OnGFElementDestroy(nullptr),
        owner.messages.Get()->OnMessage(nullptr, message),
        owner.connection.Get()->OnConnectionEvent(nullptr, ConnectionEvent{}),
        owner.browser.Get()->BeforeNavigate2(L"http://a/", nullptr),
        owner.sender.Get()->OnComplete(nullptr, FileTransferResult{}),
    };
    for (const HRESULT result : results)
        EXPECT_EQ(result, S_FALSE);
    EXPECT_EQ(owner.calls, static_cast<int>(std::size(results)));

    IYKData* result = nullptr;
    EXPECT_EQ(owner.element.Get()->GetControl(nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(owner.flags.Get()->OnIMContactFlagChange(2, nullptr, 0), S_OK);
    EXPECT_EQ(owner.analyser.Get()->AnalyseBuffer(1, 2, nullptr, &result), S_OK);
    EXPECT_EQ(owner.connection.Get()->OnRecvData(nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(owner.calls, static_cast<int>(std::size(results)));
}

} // namespace
