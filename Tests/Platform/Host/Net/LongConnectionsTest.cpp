#include "Platform/Host/Net/ScriptedPeer.h"
#include "Server/PeerDirectory.h"
#include "Support/HostTest.h"

#include "Sdk/Files.h"
#include "Sdk/Peers.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace {

constexpr DWORD kPeer = 20001;

class ConnectionSink final : public Com::Object<IYKLongConnectionSink> {
public:
    std::vector<std::string> heard;
    std::vector<std::string> data;

    STDMETHODIMP OnRecvData(IYKLongConnection*, const BYTE* bytes, DWORD size) override
    {
        data.emplace_back(reinterpret_cast<const char*>(bytes), size);
        return S_OK;
    }
    STDMETHODIMP OnConnectionEvent(IYKLongConnection*, ConnectionEvent event) override
    {
        heard.push_back(event == ConnectionEvent::Connected ? "connected" : "lost");
        return S_OK;
    }
    STDMETHODIMP OnHandShakeEvent(IYKLongConnection*, HandShakeEvent event) override
    {
        static const char* const names[] = {"started", "accepted", "failed"};
        heard.push_back(names[static_cast<int>(event)]);
        return S_OK;
    }
};

class ReceiverSink final : public Com::Object<IYKFileReceiverSink> {
public:
    std::vector<std::wstring> offered;
    std::optional<FileTransferResult> result;
    // Where an offered file is taken; none takes nothing.
    std::wstring acceptAt;

    STDMETHODIMP OnFileRequest(IYKFileReceiver* receiver, LPCWSTR name) override
    {
        offered.emplace_back(name);
        return acceptAt.empty() ? S_OK : receiver->AcceptFile(acceptAt.c_str());
    }
    STDMETHODIMP OnComplete(IYKFileReceiver*, FileTransferResult outcome) override
    {
        EXPECT_FALSE(result) << "completed twice";
        result = outcome;
        return S_OK;
    }
};

class SenderSink final : public Com::Object<IYKFileSenderSink> {
public:
    std::optional<FileTransferResult> result;

    STDMETHODIMP OnComplete(IYKFileSender*, FileTransferResult outcome) override
    {
        EXPECT_FALSE(result) << "completed twice";
        result = outcome;
        return S_OK;
    }
};

// Takes every connection that a peer asks for, and accepts it unless told not to.
class Answerer final : public Com::Object<IYKLongCnnAppBeRequested> {
public:
    bool take = true;
    std::vector<DWORD> askers;
    ComPtr<IYKLongConnection> taken;
    ComPtr<IHostLongConnectionFactory> factory;

    STDMETHODIMP OnBeRequested(REFGUID, DWORD request, DWORD uin) override
    {
        askers.push_back(uin);
        if (!take)
            return S_OK;
        EXPECT_EQ(factory->CreateConnection(request, &taken), S_OK);
        return taken->Accept();
    }
};

class LongConnectionsTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        sink = Com::Make<ConnectionSink>();
        host().peers.SetFinder([this](DWORD uin) { return uin == kPeer ? std::optional(peer.Port()) : std::nullopt; });
        factory = Com::Query<IHostLongConnectionFactory>(host().core.FindService(__uuidof(IHostLongConnectionFactory)));
        ASSERT_TRUE(factory);
    }

    void TearDown() override
    {
        connection.Reset();
        sink.Reset();
        factory.Reset();
        HostTest::TearDown();
    }

    // An outgoing connection to the peer, which the peer answers with its welcome.
    void Connect(DWORD to = kPeer)
    {
        ASSERT_EQ(factory->CreateConnection(0, &connection), S_OK);
        ASSERT_EQ(connection->Advise(sink.Get()), S_OK);
        ComPtr<IYKLongConnectionInfo> info;
        ASSERT_EQ(connection->GetInfo(&info), S_OK);
        info->SetAppGuid(ScriptedPeer::kPelmoApp);
        info->SetAppNumber(4005);
        info->SetPeerUin(to);
        ASSERT_EQ(connection->RequestHandShake(), S_OK);
    }

    void ConnectAndWelcome()
    {
        Connect();
        ASSERT_TRUE(Await([&] { return peer.Called() && peer.Next().has_value(); }));
        peer.Send(ScriptedPeer::Welcome);
        ASSERT_TRUE(Await([&] { return sink->heard.size() == 3; }));
    }

    bool Await(const std::function<bool()>& condition) { return host().loop.RunUntil(condition); }

    template <class I>
    ComPtr<I> Make()
    {
        return Com::Query<I>(host().core.Create(__uuidof(I)));
    }

    std::wstring Target() { return dataFolder() + L"picture.gif"; }

    ScriptedPeer peer;
    ComPtr<IHostLongConnectionFactory> factory;
    ComPtr<IYKLongConnection> connection;
    ComPtr<ConnectionSink> sink;
};

TEST_F(LongConnectionsTest, ACallReachesThePeerWithTheApplicationAndBothUsersAndCarriesDataBothWays)
{
    Connect();
    ScriptedPeer::Frame hello;
    ASSERT_TRUE(Await([&] {
        if (!peer.Called())
            return false;
        const auto frame = peer.Next();
        return frame && (hello = *frame, true);
    }));
    ASSERT_EQ(hello.kind, ScriptedPeer::Hello);
    // Then the call's token.
    ASSERT_EQ(hello.payload.size(), 28u + 16u);
    EXPECT_EQ(std::memcmp(hello.payload.data(), &ScriptedPeer::kPelmoApp, 16), 0);
    EXPECT_EQ(ScriptedPeer::DWordAt(hello.payload, 16), 4005u);
    EXPECT_EQ(ScriptedPeer::DWordAt(hello.payload, 20), kSelfUin);
    EXPECT_EQ(ScriptedPeer::DWordAt(hello.payload, 24), kPeer);

    LongConnectionState state{};
    connection->GetState(&state);
    EXPECT_LT(state, LongConnectionState::Connected);
    peer.Send(ScriptedPeer::Welcome);
    ASSERT_TRUE(Await([&] { return sink->heard.size() == 3; }));
    EXPECT_THAT(sink->heard, ElementsAre("started", "accepted", "connected"));
    connection->GetState(&state);
    EXPECT_EQ(state, LongConnectionState::Connected);

    const ComPtr<IYKData> sendInfo = Util::Data::CreateYKData({{L"wCmd_SendInfo", WORD{15}}});
    ASSERT_EQ(connection->SendData(sendInfo.Get(), reinterpret_cast<const BYTE*>("hi"), 2), S_OK);
    std::optional<ScriptedPeer::Frame> data;
    ASSERT_TRUE(Await([&] { return (data = peer.Next()).has_value(); }));
    EXPECT_EQ(data->kind, ScriptedPeer::Data);
    EXPECT_EQ(data->payload, (std::vector<BYTE>{0, 15, 'h', 'i'}));

    peer.Send(ScriptedPeer::Data, {0, 15, 'y', 'o'});
    ASSERT_TRUE(Await([&] { return !sink->data.empty(); }));
    EXPECT_THAT(sink->data, ElementsAre("yo"));

    peer.Hangup();
    ASSERT_TRUE(Await([&] { return sink->heard.size() == 4; }));
    EXPECT_EQ(sink->heard.back(), "lost");
}

TEST_F(LongConnectionsTest, ACallThatCannotBeMadeFailsAndAClosedConnectionIsHeardNoMore)
{
    Connect(kPeer + 1);
    ASSERT_TRUE(Await([&] { return sink->heard.size() == 2; }));
    EXPECT_THAT(sink->heard, ElementsAre("started", "failed"));

    sink = Com::Make<ConnectionSink>();
    ConnectAndWelcome();
    const ComPtr<IYKData> sendInfo = Util::Data::CreateYKData();
    EXPECT_EQ(connection->Close(), S_OK);
    EXPECT_EQ(connection->SendData(sendInfo.Get(), reinterpret_cast<const BYTE*>("x"), 1), E_FAIL);
    ASSERT_TRUE(Await([&] { return peer.HungUp(); }));
    host().loop.Settle();
    EXPECT_EQ(sink->heard.size(), 3u);
}

TEST_F(LongConnectionsTest, APeerIsAnsweredOnlyForTheOwnUserAndOnlyWhenAnExtensionTakesItsCall)
{
    const auto answerer = Com::Make<Answerer>();
    answerer->factory = factory;
    host().core.Advise(__uuidof(IYKLongCnnAppBeRequested), answerer.Get());
    const struct {
        const char* name;
        DWORD to;
        bool take;
        bool welcomed;
    } cases[] = {
        {"taken", kSelfUin, true, true},
        {"nobody takes it", kSelfUin, false, false},
        {"for another user", kSelfUin + 5, true, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        answerer->take = test.take;
        answerer->askers.clear();
        ASSERT_TRUE(peer.Call(host().peers.Port()));
        peer.SendHello(ScriptedPeer::kPelmoApp, 4005, kPeer, test.to);
        std::optional<ScriptedPeer::Frame> answer;
        ASSERT_TRUE(Await([&] {
            peer.AnswerVouch();
            return (answer = peer.Next()).has_value() || peer.HungUp();
        }));
        EXPECT_EQ(answer.has_value() && answer->kind == ScriptedPeer::Welcome, test.welcomed);
        EXPECT_EQ(answerer->askers.size(), test.to == kSelfUin ? 1u : 0u);
        if (test.welcomed) {
            ComPtr<IYKLongConnectionInfo> info;
            DWORD from = 0;
            answerer->taken->GetInfo(&info);
            info->GetPeerUin(&from);
            EXPECT_EQ(from, kPeer);
        }
        answerer->taken.Reset();
    }
    host().core.Unadvise(__uuidof(IYKLongCnnAppBeRequested), answerer.Get());
}

TEST_F(LongConnectionsTest, AReceivedFileTakesOnlyItsGivenPlaceOnceWholeAndTheSenderHearsSo)
{
    ConnectAndWelcome();
    const auto receiver = Make<IYKFileReceiver>();
    const auto files = Com::Make<ReceiverSink>();
    files->acceptAt = Target();
    ASSERT_EQ(receiver->Attach(connection.Get()), S_OK);
    receiver->Advise(files.Get());
    std::string content(200000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);

    peer.SendFile(L"..\\..\\elsewhere.gif", content);
    ASSERT_TRUE(Await([&] { return files->result.has_value(); }));
    EXPECT_EQ(*files->result, FileTransferResult::Succeeded);
    EXPECT_THAT(files->offered, ElementsAre(L"..\\..\\elsewhere.gif"));
    const auto stored = Util::FS::ReadWholeFile(Target());
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->begin(), stored->end()), content);
    EXPECT_FALSE(FS::IsFileExist(dataFolder() + L"..\\..\\elsewhere.gif"));
    EXPECT_FALSE(FS::IsFileExist(dataFolder() + L"elsewhere.gif"));
    // A connection closed at once still lets the receipt go.
    connection->Close();
    std::optional<ScriptedPeer::Frame> receipt;
    ASSERT_TRUE(Await([&] { return (receipt = peer.Next()).has_value(); }));
    EXPECT_EQ(receipt->kind, ScriptedPeer::FileStored);
}

TEST_F(LongConnectionsTest, AFailedReceptionLeavesWhatIsAtItsPlace)
{
    const struct {
        const char* name;
        std::function<void(ScriptedPeer&)> play;
        FileTransferResult result;
    } cases[] = {
        {"the peer hangs up mid-file",
         [](ScriptedPeer& other) {
             other.SendFile(L"a.gif", std::string(90000, 'n'), 70000);
             other.Hangup();
         },
         FileTransferResult::ConnectionLost},
        {"the peer stalls mid-file",
         [](ScriptedPeer& other) { other.SendFile(L"a.gif", std::string(90000, 'n'), 70000); },
         FileTransferResult::Stalled},
        {"the peer offers nothing", [](ScriptedPeer&) {}, FileTransferResult::Stalled},
        {"the offer passes 3 MB",
         [](ScriptedPeer& other) { other.SendFile(L"a.gif", "x", 0, kMaxFileTransferSize + 1); },
         FileTransferResult::TooLarge},
        {"more comes than was offered",
         [](ScriptedPeer& other) { other.SendFile(L"a.gif", std::string(10, 'n'), {}, 4); },
         FileTransferResult::TooLarge},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(Util::FS::WriteWholeFile(Target(), std::vector<BYTE>{'o', 'l', 'd'}));
        sink = Com::Make<ConnectionSink>();
        ConnectAndWelcome();
        const auto receiver = Make<IYKFileReceiver>();
        const auto files = Com::Make<ReceiverSink>();
        files->acceptAt = Target();
        ASSERT_EQ(receiver->Attach(connection.Get()), S_OK);
        receiver->Advise(files.Get());
        test.play(peer);
        ASSERT_TRUE(host().loop.AdvanceUntil([&] { return files->result.has_value(); }, kFileTransferStallMs + 1000));
        EXPECT_EQ(*files->result, test.result);
        EXPECT_EQ(Util::FS::ReadWholeFile(Target()), (std::vector<BYTE>{'o', 'l', 'd'}));
        connection->Close();
        connection.Reset();
        peer.Hangup();
    }
}

TEST_F(LongConnectionsTest, ASenderOffersTheFileByItsNameAndCompletesWhenThePeerHasStoredIt)
{
    const auto answerer = Com::Make<Answerer>();
    answerer->factory = factory;
    host().core.Advise(__uuidof(IYKLongCnnAppBeRequested), answerer.Get());
    ASSERT_TRUE(peer.Call(host().peers.Port()));
    peer.SendHello(ScriptedPeer::kPelmoApp, 4005, kPeer, kSelfUin);
    ASSERT_TRUE(Await([&] {
        peer.AnswerVouch();
        return peer.Next().has_value();
    }));

    const auto sender = Make<IYKFileSender>();
    const auto files = Com::Make<SenderSink>();
    ASSERT_EQ(sender->Attach(answerer->taken.Get()), S_OK);
    sender->Advise(files.Get());
    EXPECT_EQ(sender->SendFile((dataFolder() + L"missing.gif").c_str()), E_FAIL);
    ASSERT_TRUE(Util::FS::WriteWholeFile(dataFolder() + L"huge.gif", std::vector<BYTE>(kMaxFileTransferSize + 1)));
    EXPECT_EQ(sender->SendFile((dataFolder() + L"huge.gif").c_str()), E_FAIL);

    const std::string content(150000, 'p');
    ASSERT_TRUE(Util::FS::WriteWholeFile(Target(), std::vector<BYTE>(content.begin(), content.end())));
    ASSERT_EQ(sender->SendFile(Target().c_str()), S_OK);
    ScriptedPeer::File file;
    ASSERT_TRUE(Await([&] { return peer.Gather(file); }));
    EXPECT_EQ(file.name, L"picture.gif");
    EXPECT_EQ(file.content, content);
    host().loop.Settle();
    EXPECT_FALSE(files->result);
    peer.Send(ScriptedPeer::FileStored);
    ASSERT_TRUE(Await([&] { return files->result.has_value(); }));
    EXPECT_EQ(*files->result, FileTransferResult::Succeeded);

    answerer->taken.Reset();
    host().core.Unadvise(__uuidof(IYKLongCnnAppBeRequested), answerer.Get());
}

// A caller is taken at his word only when the host where his user is found has that very call under way.
TEST_F(LongConnectionsTest, ACallerIsHeardOnlyWhenTheHostOfHisUserVouchesForTheCall)
{
    const auto answerer = Com::Make<Answerer>();
    answerer->factory = factory;
    host().core.Advise(__uuidof(IYKLongCnnAppBeRequested), answerer.Get());
    const struct {
        const char* name;
        DWORD from;
        bool vouch;
        bool welcomed;
    } cases[] = {
        {"his host vouches", kPeer, true, true},
        {"his host knows nothing of the call", kPeer, false, false},
        {"his user is nowhere to be found", kPeer + 1, true, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        answerer->askers.clear();
        ASSERT_TRUE(peer.Call(host().peers.Port()));
        peer.SendHello(ScriptedPeer::kPelmoApp, 4005, test.from, kSelfUin);
        bool asked = false;
        std::optional<ScriptedPeer::Frame> answer;
        ASSERT_TRUE(Await([&] {
            asked = peer.AnswerVouch(test.vouch) || asked;
            return (answer = peer.Next()).has_value() || peer.HungUp();
        }));
        EXPECT_EQ(answer.has_value() && answer->kind == ScriptedPeer::Welcome, test.welcomed);
        EXPECT_EQ(answerer->askers.size(), test.welcomed ? 1u : 0u);
        EXPECT_EQ(asked, test.from == kPeer);
        if (asked) {
            std::vector<BYTE> question(std::begin(ScriptedPeer::kToken), std::end(ScriptedPeer::kToken));
            ScriptedPeer::PutDWord(question, kPeer);
            ScriptedPeer::PutDWord(question, kSelfUin);
            EXPECT_EQ(peer.vouchQuestion.kind, ScriptedPeer::Vouch);
            EXPECT_EQ(peer.vouchQuestion.payload, question);
        }
        answerer->taken.Reset();
        peer.Hangup();
    }
    host().core.Unadvise(__uuidof(IYKLongCnnAppBeRequested), answerer.Get());
}

TEST_F(LongConnectionsTest, TheHostVouchesOnlyForItsOwnCallWhileItWaitsForTheAnswer)
{
    Connect();
    std::optional<ScriptedPeer::Frame> hello;
    ASSERT_TRUE(Await([&] { return peer.Called() && (hello = peer.Next()).has_value(); }));
    ASSERT_EQ(hello->payload.size(), sizeof(GUID) + 12 + 16);
    const std::vector<BYTE> token(hello->payload.end() - 16, hello->payload.end());
    const auto ask = [&](std::vector<BYTE> askedToken, DWORD caller, DWORD callee) {
        ScriptedPeer asker;
        EXPECT_TRUE(asker.Call(host().peers.Port()));
        ScriptedPeer::PutDWord(askedToken, caller);
        ScriptedPeer::PutDWord(askedToken, callee);
        asker.Send(ScriptedPeer::Vouch, askedToken);
        std::optional<ScriptedPeer::Frame> answer;
        EXPECT_TRUE(Await([&] { return (answer = asker.Next()).has_value() || asker.HungUp(); }));
        return answer ? answer->kind : 0;
    };
    std::vector<BYTE> otherToken = token;
    otherToken[3] ^= 1;
    EXPECT_EQ(ask(token, kSelfUin, kPeer), ScriptedPeer::Vouched);
    EXPECT_EQ(ask(otherToken, kSelfUin, kPeer), ScriptedPeer::NotVouched);
    EXPECT_EQ(ask(token, kSelfUin, kPeer + 1), ScriptedPeer::NotVouched);
    EXPECT_EQ(ask(token, kPeer, kPeer), ScriptedPeer::NotVouched);

    // Once answered, the call is no longer under way.
    peer.Send(ScriptedPeer::Welcome);
    ASSERT_TRUE(Await([&] { return sink->heard.size() == 3; }));
    EXPECT_EQ(ask(token, kSelfUin, kPeer), ScriptedPeer::NotVouched);
}

// One line to the directory, as another host says it; its answer.
std::string TellDirectory(WORD port, const std::string& line)
{
    const SOCKET handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(port)};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        send(handle, line.data(), static_cast<int>(line.size()), 0) == static_cast<int>(line.size())) {
        char c = 0;
        while (recv(handle, &c, 1, 0) == 1 && c != '\n')
            answer.push_back(c);
    }
    closesocket(handle);
    return answer;
}

TEST_F(LongConnectionsTest, HostsFindEachOtherThroughTheDirectory)
{
    Sandbox::PeerDirectory directory;
    const WORD directoryPort =
        static_cast<WORD>(std::stoi(directory.Address().substr(directory.Address().find(L':') + 1)));
    ASSERT_TRUE(host().peers.Join(directory.Address()));
    EXPECT_EQ(directory.Find(kSelfUin), host().peers.Port());
    EXPECT_EQ(TellDirectory(directoryPort, "WHERE " + std::to_string(kSelfUin) + "\n"),
              "AT " + std::to_string(host().peers.Port()));
    EXPECT_EQ(host().peers.Find(kPeer), std::nullopt);

    // The peer registers as its host does, and is then called where it listens.
    EXPECT_EQ(TellDirectory(directoryPort, "HERE " + std::to_string(kPeer) + " " + std::to_string(peer.Port()) + "\n"),
              "OK");
    EXPECT_EQ(host().peers.Find(kPeer), peer.Port());
    ConnectAndWelcome();
    EXPECT_THAT(sink->heard, ElementsAre("started", "accepted", "connected"));

    EXPECT_FALSE(host().peers.Join(L"127.0.0.1:1"));

    // Where a directory already listens, another finds the port taken and its hosts join the first.
    Sandbox::PeerDirectory second(directoryPort);
    EXPECT_FALSE(second.IsListening());
    EXPECT_EQ(second.Address(), directory.Address());
}

} // namespace
