/*
 * Drives the host's datagram code against a server that the test itself runs on loopback, in both
 * directions: requests, commands to other clients and fetches go out, pushes and commands come in.
 * Requests pass through a codec into a body, the server's handler answers or an injected fault
 * spoils the answer, and what ends a request lands in a recording object that the test then
 * inspects. Nothing is delivered unless the test turns the host's loop, and time-outs come from
 * advancing the loop's clock. The usual order is therefore send, run the loop until the recorder
 * has something, then advance past the time-out to show that nothing comes twice.
 */
#include "Server/UdpServer.h"
#include "Support/HostTest.h"

#include "Sdk/Udp.h"

namespace {

using Sandbox::UdpFault;
using Sandbox::UdpRequest;

constexpr WORD kCommand = 0x14D;
// Compared with the last byte of a body alone, so the value 0xEE, coded as 00 00 00 EE, triggers
// it.
constexpr BYTE kWrongSubCommand = 0xEE;

// Request: BYTE "cSubCmd", DWORD "dwValue". Reply: BYTE "cSubCmd", which must be 1, then DWORD "dwValue".
class TestCodec final : public CCmdCodecBase {
    // The order of the calls is the order of the bytes: value 0x01020304 becomes 01 01 02 03 04
    // when cSubCmd is 1.
    void Code() override
    {
        CodeNumber<BYTE>(L"cSubCmd");
        CodeNumber<DWORD>(L"dwValue");
    }
    // The check stands between the two reads, so a reply with another sub-command stops before
    // dwValue is read and its bag has no such key.
    void Decode() override
    {
        CheckValue(DecodeNumber<BYTE>(L"cSubCmd") == 1);
        DecodeNumber<DWORD>(L"dwValue");
    }
};

// Records every call, and does what a test asks from inside a reply.
class Sink final : public Com::Object<IYKNetSendSink> {
public:
    // Records first and runs the hook afterwards, so a hook already sees this reply counted. The
    // exchange empties the hook before it runs, which keeps it to one reply even if it sends again
    // or sets a new hook.
    STDMETHODIMP OnRecvReply(IYKData* reply, IYKData* request) override
    {
        replies.emplace_back(reply, request);
        if (then)
            std::exchange(then, nullptr)();
        return S_OK;
    }
    STDMETHODIMP OnTimeOut(IYKData* request) override
    {
        timeouts.emplace_back(request);
        return S_OK;
    }

    // Counts both ways a request can end, so a total of exactly 1 after the time-out has passed
    // shows that it ended once.
    size_t Calls() const { return replies.size() + timeouts.size(); }

    // The reply comes first and the request it answers second. Both are held by reference, so a
    // test can read them after the call has returned.
    std::vector<std::pair<ComPtr<IYKData>, ComPtr<IYKData>>> replies;
    std::vector<ComPtr<IYKData>> timeouts;
    std::function<void()> then;
};

class Receiver final : public Com::Object<IYKSYSReceiver> {
public:
    // Copies the bytes out of the body, so the record does not depend on how long the buffer
    // lives.
    STDMETHODIMP OnSysDataCome(WORD type, IYKData* header, IYKBuffer* body) override
    {
        const auto bytes = Bag::Bytes(body);
        messages.push_back({type, Bag::Get<DWORD>(header, L"dwUin"), {bytes.begin(), bytes.end()}});
        return S_OK;
    }

    struct Message {
        WORD type;
        DWORD uin;
        std::vector<BYTE> body;
        // Lets a test compare a whole list of messages at once, which checks type, user, body and
        // order together.
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> messages;
};

// The colon belongs to the command's key. The other two entries have the types and names that
// TestCodec codes, and must change together with it.
ComPtr<IYKData> Request(DWORD value)
{
    return Util::Data::CreateYKData({{L"wCsCmdNo:", kCommand}, {L"cSubCmd", BYTE{1}}, {L"dwValue", value}});
}

class UdpTest : public HostTest {
protected:
    // The handler is in place before the host connects, and a test starts only once the log-in has
    // been answered. Connect returning true means no more than that the attempt has begun.
    void SetUp() override
    {
        HostTest::SetUp();
        codec = Com::Make<TestCodec>();
        sink = Com::Make<Sink>();
        server = std::make_unique<Sandbox::UdpServer>();
        // Answers with sub-command 1 and the value plus one; a value that ends in kWrongSubCommand with sub-command 2.
        server->Handle(kCommand, [](const UdpRequest& request) -> std::optional<std::vector<BYTE>> {
            // Starts from the request's own bytes, so value 5 arrives as 01 00 00 00 05 and leaves
            // as 01 00 00 00 06. The body must not be empty, which TestCodec ensures by writing
            // five bytes.
            std::vector<BYTE> reply = request.body;
            if (reply.back() == kWrongSubCommand)
                reply.front() = 2;
            // Raises the last byte without a carry: 0xFF would come back as 0x00, so "value plus
            // one" holds only for values that do not end in FF. It comes after the comparison
            // above, which needs the byte as it was sent.
            ++reply.back();
            return reply;
        });
        ASSERT_TRUE(host().udp.Connect(server->Address()));
        ASSERT_TRUE(host().loop.RunUntil([this] { return host().udp.IsConnected(); }));
        sender = Com::Query<IHostUdpSender>(host().core.FindService(__uuidof(IHostUdpSender)));
        ASSERT_TRUE(sender);
    }

    // Lets go of the fixture's references and the server before the base class tears down. Left to
    // the destructor, they would outlive that step.
    void TearDown() override
    {
        sender.Reset();
        sink.Reset();
        codec.Reset();
        server.reset();
        HostTest::TearDown();
    }

    // The request's bag is a temporary here, yet the sink gets a request back much later, so the
    // tests rely on the sender to keep what it will hand back.
    HRESULT Send(DWORD value, Sink* to) { return sender->Send(Request(value).Get(), codec.Get(), to); }

    // A failed assertion leaves only this helper, and the calling test goes on, so callers must
    // not take a reply for granted afterwards. It waits for at least the given number of calls; a
    // test that cares about extra ones has to compare the count itself.
    void WaitFor(const Sink* sink, size_t calls)
    {
        ASSERT_TRUE(host().loop.RunUntil([&] { return sink->Calls() >= calls; }));
    }

    std::unique_ptr<Sandbox::UdpServer> server;
    ComPtr<IHostUdpSender> sender;
    ComPtr<IYKCmdCodec> codec;
    ComPtr<Sink> sink;
};

TEST_F(UdpTest, AnswersARequestOnceAndNeverFromInsideTheSend)
{
    const ComPtr<Sink> second = Com::Make<Sink>();
    ASSERT_EQ(Send(0x01020304, sink.Get()), S_OK);
    // The loop has not turned since the send, so a call counted here could only have come from
    // inside Send.
    EXPECT_EQ(sink->Calls(), 0u);
    // The sink's call may send again.
    sink->then = [&] { EXPECT_EQ(Send(7, second.Get()), S_OK); };
    WaitFor(sink.Get(), 1);
    WaitFor(second.Get(), 1);

    ASSERT_EQ(sink->replies.size(), 1u);
    EXPECT_EQ(Bag::Get<DWORD>(sink->replies[0].first, L"dwValue"), 0x01020305u);
    EXPECT_EQ(Bag::Get<DWORD>(sink->replies[0].second, L"dwValue"), 0x01020304u);
    EXPECT_EQ(Bag::Get<DWORD>(second->replies.at(0).first, L"dwValue"), 8u);

    // The header of each request: command, a sequence of its own, the user; then the codec's body, big-endian.
    const std::vector<UdpRequest> requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, kCommand);
    EXPECT_EQ(requests[0].uin, kSelfUin);
    EXPECT_NE(requests[0].sequence, requests[1].sequence);
    EXPECT_EQ(requests[0].body, (std::vector<BYTE>{1, 1, 2, 3, 4}));

    // Twice the time-out is enough for a timer left running by either request to fire and show up
    // as a second call.
    host().loop.Advance(kUdpTimeoutMs * 2);
    EXPECT_EQ(sink->Calls(), 1u);
    EXPECT_EQ(second->Calls(), 1u);
}

TEST_F(UdpTest, ABrokenOrLostReplyEndsOnceAsTheCodecSays)
{
    const struct {
        const char* name;
        UdpFault fault;
        DWORD value;
        // A reply that failed the codec's value check, or that came corrupted, still reaches the sink as it is.
        bool replied;
    } cases[] = {
        {"too short for the codec", {.cutAfter = 3}, 5, false},
        {"dropped", {.drop = true}, 5, false},
        {"corrupted", {.corrupt = true}, 5, true},
        {"refused by the value check", {}, kWrongSubCommand, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The fault is limited to one reply, so that it hits the spoilt request and leaves the
        // probe after it alone.
        UdpFault once = test.fault;
        once.count = 1;
        server->Inject(kCommand, once);
        const ComPtr<Sink> spoilt = Com::Make<Sink>();
        const ComPtr<Sink> probe = Com::Make<Sink>();
        ASSERT_EQ(Send(test.value, spoilt.Get()), S_OK);
        ASSERT_EQ(Send(6, probe.Get()), S_OK);
        // The replies leave in order, so the spoilt one has been seen once the next one is in.
        WaitFor(probe.Get(), 1);
        host().loop.Pump();
        ASSERT_EQ(spoilt->replies.size(), test.replied ? 1u : 0u);
        if (test.replied) {
            const ComPtr<IYKData>& reply = spoilt->replies[0].first;
            // A refused value ends the bag.
            if (test.value == kWrongSubCommand) {
                // The sub-command is printed on failure to show whether the server's reply really
                // carried the refused 2.
                EXPECT_FALSE(reply->Find(L"dwValue")) << Bag::Get<BYTE>(reply, L"cSubCmd");
            } else {
                EXPECT_NE(Bag::Get<DWORD>(reply, L"dwValue"), test.value + 1);
            }
        }
        // Now the requests without a usable reply end, while those that had one must stay at a
        // single call.
        host().loop.Advance(kUdpTimeoutMs);
        EXPECT_EQ(spoilt->Calls(), 1u);
        EXPECT_EQ(spoilt->timeouts.size(), test.replied ? 0u : 1u);
        if (!test.replied) {
            EXPECT_EQ(Bag::Get<DWORD>(spoilt->timeouts.at(0), L"dwValue"), test.value);
        }
    }
}

TEST_F(UdpTest, AReplyAfterTheTimeOutIsDropped)
{
    // Holds the reply back until Release, so the test decides on which side of the time-out it
    // leaves.
    server->Inject(kCommand, {.delay = UdpFault::kForever, .count = 1});
    ASSERT_EQ(Send(1, sink.Get()), S_OK);
    ASSERT_TRUE(host().loop.RunUntil([&] { return server->Requests().size() == 1; }));
    // One millisecond short of the limit nothing may have ended; the single millisecond below tips
    // it over.
    host().loop.Advance(kUdpTimeoutMs - 1);
    EXPECT_EQ(sink->Calls(), 0u);
    host().loop.Advance(1);
    EXPECT_EQ(sink->timeouts.size(), 1u);

    // The late reply leaves before the next request is sent, and the host drops it.
    server->Release();
    ASSERT_TRUE(host().loop.RunUntil([&] { return server->Sent() == 1; }));
    const ComPtr<Sink> next = Com::Make<Sink>();
    ASSERT_EQ(Send(2, next.Get()), S_OK);
    WaitFor(next.Get(), 1);
    // The reply must be 3, from the value 2. Had the host taken the late reply for this request,
    // it would read 2, from the earlier value 1.
    EXPECT_EQ(Bag::Get<DWORD>(next->replies.at(0).first, L"dwValue"), 3u);
    EXPECT_EQ(sink->Calls(), 1u);
}

// A test that advances the clock until something holds waits for what loopback brings, but not for a lost reply.
TEST_F(UdpTest, TimePassesWhileNoReplyIsOnItsWay)
{
    ASSERT_EQ(Send(1, sink.Get()), S_OK);
    // The limit is well past the time-out, so a clock that ran ahead of loopback would end the
    // request with a time-out, and the check on replies below would fail.
    ASSERT_TRUE(host().loop.AdvanceUntil([&] { return sink->Calls() == 1; }, kUdpTimeoutMs * 2));
    EXPECT_EQ(sink->replies.size(), 1u);

    server->Inject(kCommand, {.drop = true});
    const ComPtr<Sink> lost = Com::Make<Sink>();
    ASSERT_EQ(Send(2, lost.Get()), S_OK);
    // Here no reply will come, so the clock must be allowed to move, and one time-out's length has
    // to suffice.
    ASSERT_TRUE(host().loop.AdvanceUntil([&] { return lost->Calls() == 1; }, kUdpTimeoutMs));
    EXPECT_EQ(lost->timeouts.size(), 1u);
}

TEST_F(UdpTest, RefusesWhileNotConnected)
{
    // Dropping the reply keeps the request open until Disconnect, with no answer racing it.
    server->Inject(kCommand, {.drop = true});
    ASSERT_EQ(Send(1, sink.Get()), S_OK);
    host().udp.Disconnect();
    EXPECT_FALSE(host().udp.IsConnected());
    EXPECT_EQ(Send(2, sink.Get()), E_FAIL);
    // What was under way ends with its time-out, and only once.
    EXPECT_EQ(sink->Calls(), 0u);
    // Moves no time and only runs what is already due: after a disconnect the open request ends on
    // the next turn of the loop, not from inside Disconnect and not after the full wait.
    host().loop.Advance(0);
    EXPECT_EQ(sink->timeouts.size(), 1u);
    // Covers the request's original time-out, which must not report it again. The refused send of
    // 2 must not have reached the sink either.
    host().loop.Advance(kUdpTimeoutMs);
    EXPECT_EQ(sink->Calls(), 1u);

    // A request without its command, or without a sink, is not sent.
    ASSERT_TRUE(host().udp.Connect(server->Address()));
    // Connected again, so that the refusals below come from the arguments and not from the missing
    // connection.
    ASSERT_TRUE(host().loop.RunUntil([this] { return host().udp.IsConnected(); }));
    EXPECT_EQ(sender->Send(Util::Data::CreateYKData({{L"cSubCmd", BYTE{1}}}).Get(), codec.Get(), sink.Get()),
              E_INVALIDARG);
    EXPECT_EQ(sender->Send(Request(1).Get(), codec.Get(), nullptr), E_INVALIDARG);

    // Nobody answers the log-in at a port where no server listens.
    const std::wstring nobody = [] {
        // The server lives only inside the lambda; its address outlasts it and names a port that
        // has just been given up.
        Sandbox::UdpServer gone;
        return gone.Address();
    }();
    ASSERT_TRUE(host().udp.Connect(nobody));
    host().loop.Advance(kUdpTimeoutMs);
    EXPECT_FALSE(host().udp.IsConnected());
    EXPECT_EQ(Send(3, sink.Get()), E_FAIL);
}

TEST_F(UdpTest, APushReachesEveryReceiver)
{
    const ComPtr<Receiver> first = Com::Make<Receiver>();
    const ComPtr<Receiver> second = Com::Make<Receiver>();
    host().core.Advise(__uuidof(IYKSYSReceiver), first.Get());
    host().core.Advise(__uuidof(IYKSYSReceiver), second.Get());

    ASSERT_TRUE(server->Push(kSelfUin, 0xCA, {0, 0, 0, 0, 0x27, 0x12}));
    ASSERT_TRUE(server->Push(kSelfUin, 0x33, {}));
    // Waits for the second receiver alone, so the comparison below also requires that the first
    // has had both messages by then.
    ASSERT_TRUE(host().loop.RunUntil([&] { return second->messages.size() == 2; }));
    const std::vector<Receiver::Message> expected = {{0xCA, kSelfUin, {0, 0, 0, 0, 0x27, 0x12}}, {0x33, kSelfUin, {}}};
    EXPECT_EQ(first->messages, expected);
    EXPECT_EQ(second->messages, expected);
    // Nobody else is pushed to.
    EXPECT_FALSE(server->Push(kSelfUin + 1, 0x33, {}));
    host().core.Unadvise(__uuidof(IYKSYSReceiver), first.Get());
    host().core.Unadvise(__uuidof(IYKSYSReceiver), second.Get());
}

// A command between clients: BYTE "cImageType".
class CommandCodec final : public CCmdCodecBase {
    void Code() override { CodeNumber<BYTE>(L"cImageType"); }
};

// Commands as the client of the user it is made for hears them.
class CommandReceiver final : public Com::Object<IYKCCReceiverEx> {
public:
    // The header names only the sender, so the addressee in each record is the user given here. A
    // matching addressee in a comparison therefore says nothing about what was on the wire.
    explicit CommandReceiver(DWORD self) : m_self(self) {}

    STDMETHODIMP OnCCExDataCome(WORD command, IYKData* header, IYKBuffer* body) override
    {
        const auto bytes = Bag::Bytes(body);
        commands.push_back({Bag::Get<DWORD>(header, L"dwUin"), m_self, command, {bytes.begin(), bytes.end()}});
        return S_OK;
    }

    std::vector<Sandbox::ClientCommand> commands;

private:
    const DWORD m_self;
};

constexpr DWORD kPeer = 20001;
constexpr WORD kAnswer = 0xAD;
constexpr WORD kAsk = 0xAF;

// Unlike Request, the command's key has no colon and the addressee is part of the bag.
// CommandCodec turns cImageType into the single body byte 3.
ComPtr<IYKData> Command(WORD number, DWORD to)
{
    return Util::Data::CreateYKData({{L"wCmdNo", number}, {L"dwToUin", to}, {L"cImageType", BYTE{3}}});
}

TEST_F(UdpTest, ACommandToAnotherClientEndsWithItsReceiptOrItsTimeOut)
{
    const auto commands = Com::Query<IHostCCSender>(host().core.FindService(__uuidof(IHostCCSender)));
    ASSERT_TRUE(commands);
    const ComPtr<IYKCmdCodec> commandCodec = Com::Make<CommandCodec>();
    server->SetPeer(kPeer, true);
    const struct {
        const char* name;
        DWORD to;
        std::optional<UdpFault> fault;
        bool received;
    } cases[] = {
        {"to a peer that is online", kPeer, {}, true},
        {"to nobody who is online", kPeer + 1, {}, false},
        {"whose receipt is lost", kPeer, UdpFault{.drop = true, .count = 1}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.fault)
            server->Inject(kAnswer, *test.fault);
        const ComPtr<Sink> answered = Com::Make<Sink>();
        const ComPtr<IYKData> command = Command(kAnswer, test.to);
        ASSERT_EQ(commands->Send(command.Get(), commandCodec.Get(), answered.Get()), S_OK);
        EXPECT_EQ(answered->Calls(), 0u);
        if (test.received) {
            WaitFor(answered.Get(), 1);
            std::vector<CYKStringW> keys;
            // A receipt carries no values, so the reply's bag has to be there but empty.
            answered->replies.at(0).first->GetKeys(&keys);
            EXPECT_TRUE(keys.empty());
            EXPECT_EQ(answered->replies[0].second, command);
        } else {
            // Makes sure the command got as far as the server, so the time-out below stands for a
            // missing receipt. The order of the cases matters: each one that waits here has
            // another addressee than the case before it, so an earlier command cannot satisfy the
            // wait.
            ASSERT_TRUE(host().loop.RunUntil(
                [&] { return server->Commands().size() > 0 && server->Commands().back().to == test.to; }));
        }
        host().loop.Advance(kUdpTimeoutMs);
        EXPECT_EQ(answered->Calls(), 1u);
        EXPECT_EQ(answered->timeouts.size(), test.received ? 0u : 1u);
    }
    EXPECT_EQ(server->Commands().at(0), (Sandbox::ClientCommand{kSelfUin, kPeer, kAnswer, {3}}));

    // Without a sink nothing comes back; without an addressee nothing goes.
    ASSERT_EQ(commands->Send(Command(kAnswer, kPeer).Get(), commandCodec.Get(), nullptr), S_OK);
    // The command's number is given and only dwToUin is left out, so the addressee is what the
    // refusal is about.
    EXPECT_EQ(commands->Send(Util::Data::CreateYKData({{L"wCmdNo", kAnswer}}).Get(), commandCodec.Get(), nullptr),
              E_INVALIDARG);
    host().udp.Disconnect();
    EXPECT_EQ(commands->Send(Command(kAnswer, kPeer).Get(), commandCodec.Get(), nullptr), E_FAIL);
}

TEST_F(UdpTest, ACommandFromAnotherClientReachesEveryReceiverAndIsAcknowledged)
{
    const ComPtr<CommandReceiver> first = Com::Make<CommandReceiver>(kSelfUin);
    const ComPtr<CommandReceiver> second = Com::Make<CommandReceiver>(kSelfUin);
    host().core.Advise(__uuidof(IYKCCReceiverEx), first.Get());
    host().core.Advise(__uuidof(IYKCCReceiverEx), second.Get());

    // The peer that the server plays answers the question about the image type.
    server->SetPeer(kPeer, true);
    // Sender and addressee change places for the answer, so it comes back to the host as a command
    // from kPeer.
    server->HandlePeers([this](const Sandbox::ClientCommand& command) {
        if (command.command == kAsk)
            server->SendCommand({command.to, command.from, kAnswer, {3}});
    });
    const auto commands = Com::Query<IHostCCSender>(host().core.FindService(__uuidof(IHostCCSender)));
    ASSERT_EQ(commands->Send(Util::Data::CreateYKData({{L"wCmdNo", kAsk}, {L"dwToUin", kPeer}}).Get(),
                             Com::Make<CCmdCodecBase>().Get(), sink.Get()),
              S_OK);
    // The host's own command is receipted and the peer's answer arrives as a separate message, so
    // both are awaited without assuming which comes first.
    ASSERT_TRUE(host().loop.RunUntil([&] { return second->commands.size() == 1 && sink->Calls() == 1; }));
    // The host's receipt still has to travel to the server, so it needs its own wait.
    ASSERT_TRUE(host().loop.RunUntil([&] { return server->Receipts() == 1; }));
    const std::vector<Sandbox::ClientCommand> expected = {{kPeer, kSelfUin, kAnswer, {3}}};
    EXPECT_EQ(first->commands, expected);
    EXPECT_EQ(second->commands, expected);
    EXPECT_EQ(sink->replies.size(), 1u);
    EXPECT_FALSE(server->SendCommand({kPeer, kSelfUin + 1, kAnswer, {}}));

    host().core.Unadvise(__uuidof(IYKCCReceiverEx), first.Get());
    host().core.Unadvise(__uuidof(IYKCCReceiverEx), second.Get());
}

class Callback final : public Com::Object<ICallback> {
public:
    STDMETHODIMP OnCallback(long result, DWORD key, IYKData* data) override
    {
        calls.push_back({result, key, data});
        return S_OK;
    }

    struct Call {
        long result;
        DWORD key;
        ComPtr<IYKData> data;
    };
    std::vector<Call> calls;
};

// Reads a reply whose first byte is 0, and hands on what follows it; refuses any other.
class Analyser final : public Com::Object<IYKUDPBufferAnalyser> {
public:
    // Notes the call before judging the bytes, so refused replies are counted in seen too. The
    // emptiness check has to come before the look at the first byte. For 0, 'o', 'k' the content
    // handed on is "ok".
    STDMETHODIMP AnalyseBuffer(DWORD key, BYTE command, IYKBuffer* datagram, IYKData** result) override
    {
        const auto bytes = Bag::Bytes(datagram);
        seen.emplace_back(key, command);
        if (bytes.empty() || bytes[0] != 0)
            return E_FAIL;
        return Com::HandOut(
            Util::Data::CreateYKData({{L"bufValidContent", Util::Data::CreateYKBuffer(bytes.subspan(1))}}), result);
    }

    std::vector<std::pair<DWORD, BYTE>> seen;
};

// Returns a copy, because the callers pass a temporary buffer and a view into it would not outlast
// the expression.
std::vector<BYTE> Bytes(const ComPtr<IYKBuffer>& buffer)
{
    const auto bytes = Bag::Bytes(buffer);
    return {bytes.begin(), bytes.end()};
}

TEST_F(UdpTest, AFetcherHandsEachReplyToItsAnalyserAndEndsEachRequestOnce)
{
    constexpr BYTE kFetchCommand = 6;
    // Answers the body with "ok" after its first byte.
    server->Handle(kFetchCommand, [](const UdpRequest& request) -> std::optional<std::vector<BYTE>> {
        if (!request.fetch)
            return std::nullopt;
        // Echoing the first byte lets the request choose its fate: a body starting with 0 gets a
        // reply that Analyser reads, one starting with 1 gets a reply that it refuses.
        return std::vector<BYTE>{request.body.at(0), 'o', 'k'};
    });
    auto fetcher = Com::Query<IUDPFetcher>(host().core.Create(__uuidof(IUDPFetcher)));
    ASSERT_TRUE(fetcher);
    const ComPtr<Callback> callback = Com::Make<Callback>();
    const ComPtr<Analyser> analyser = Com::Make<Analyser>();
    const ComPtr<IYKBuffer> readable = Util::Data::CreateYKBuffer(std::vector<BYTE>{0, 1, 2});
    const ComPtr<IYKBuffer> unreadable = Util::Data::CreateYKBuffer(std::vector<BYTE>{1, 1, 2});
    // Neither server nor analyser is set yet, so the send fails at once. The count of two calls
    // further down shows that this attempt never reached the callback.
    EXPECT_EQ(fetcher->Send(1, kFetchCommand, readable.Get(), callback.Get()), E_FAIL);

    ASSERT_EQ(fetcher->SetServer(L"127.0.0.1", server->Port()), S_OK);
    ASSERT_EQ(fetcher->SetAnalyser(analyser.Get()), S_OK);
    // The key needs more than 16 bits, so one cut to a WORD on the way would come back as 5 and
    // fail the check below.
    ASSERT_EQ(fetcher->Send(0x10005, kFetchCommand, readable.Get(), callback.Get()), S_OK);
    ASSERT_EQ(fetcher->Send(7, kFetchCommand, unreadable.Get(), callback.Get()), S_OK);
    EXPECT_TRUE(callback->calls.empty());
    // Waits on the analyser and not on the callback, because the second reply is seen there but
    // does not succeed.
    ASSERT_TRUE(host().loop.RunUntil([&] { return analyser->seen.size() == 2; }));
    host().loop.Advance(kUdpTimeoutMs);

    ASSERT_EQ(callback->calls.size(), 2u);
    EXPECT_EQ(callback->calls[0].result, CallbackResult::Succeeded);
    EXPECT_EQ(callback->calls[0].key, 0x10005u);
    EXPECT_EQ(Bag::Get<BYTE>(callback->calls[0].data, L"cUDPCmd"), kFetchCommand);
    // What the analyser hands out as bufValidContent reaches the callback under this other key,
    // already without its first byte.
    EXPECT_EQ(Bytes(Bag::GetBuffer(callback->calls[0].data, L"bufFileContent")), (std::vector<BYTE>{'o', 'k'}));
    EXPECT_EQ(Bytes(Bag::GetBuffer(callback->calls[0].data, L"bufRequest")), (std::vector<BYTE>{0, 1, 2}));
    // A reply that the analyser cannot read is no reply.
    EXPECT_EQ(callback->calls[1].result, CallbackResult::Failed);
    EXPECT_EQ(callback->calls[1].key, 7u);
    EXPECT_FALSE(callback->calls[1].data->Find(L"bufFileContent"));
    EXPECT_EQ(server->Requests().at(0).uin, kSelfUin);

    // Letting go of the component cancels what it has under way.
    server->Inject(kFetchCommand, {.drop = true});
    ASSERT_EQ(fetcher->Send(8, kFetchCommand, readable.Get(), callback.Get()), S_OK);
    // The reply is dropped, so only a time-out could still end the request; the count staying at 2
    // shows that the release cancelled that as well.
    fetcher.Reset();
    host().loop.Advance(kUdpTimeoutMs);
    EXPECT_EQ(callback->calls.size(), 2u);
}

TEST(StringToIPPortTest, SplitsHostAndPort)
{
    const struct {
        const wchar_t* text;
        // The port is both input and output: what it holds before the call serves as the default
        // when the text names none, so 8000 stays 8000, while 0 leaves no usable port and the call
        // fails.
        WORD portBefore;
        bool result;
        const wchar_t* host;
        WORD port;
    } cases[] = {
        {L"127.0.0.1:8000", 0, true, L"127.0.0.1", 8000},
        {L"stamps.vezzo.invalid", 8000, true, L"stamps.vezzo.invalid", 8000},
        {L"stamps.vezzo.invalid", 0, false, L"stamps.vezzo.invalid", 0},
        {L"host:65536", 1, false, L"host", 0},
        {L"host:80x", 1, false, L"host", 0},
        {L":80", 0, false, L"", 80},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(test.text)));
        CYKStringW host;
        WORD port = test.portBefore;
        // The outputs are checked on failure too. A port that is out of range or has trailing
        // letters replaces the earlier 1 with 0, and ":80" still yields 80 although the empty host
        // makes it fail.
        EXPECT_EQ(Util::Convert::StringToIPPort(test.text, &host, &port), test.result);
        EXPECT_EQ(host, test.host);
        EXPECT_EQ(port, test.port);
    }
}

} // namespace
