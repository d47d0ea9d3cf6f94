// The time-stamp managers inside the started plug-in, through the host's datagrams to a server on loopback. Only the
// server's answers are the test's.
#include "ObjectMap.h"

#include "Core/HostAccess.h"
#include "Include/IContactImageMgr.h"
#include "Sdk/Packets.h"
#include "Sdk/Report.h"
#include "Server/UdpServer.h"
#include "Services/IVezzo2TSMgr.h"
#include "Services/IVezzoFileMgr.h"
#include "Support/HostTest.h"

#include <gmock/gmock.h>

#include <map>

using testing::Contains;
using testing::ElementsAre;
using testing::Pair;

namespace {

constexpr WORD kStampCommand = 0x14D;
constexpr DWORD kFriend = 20001;
constexpr wchar_t kFailed[] = L"B634DC81-067D-48a1-A969-913B970EB197";

class Reports final : public Com::Object<IReportExt> {
public:
    std::vector<std::wstring> heard;

    STDMETHODIMP OnReport(LPCWSTR report) override
    {
        heard.push_back(report);
        return S_OK;
    }
};

class Files final : public Com::Object<IVezzoFileMgr> {
public:
    std::vector<std::pair<DWORD, BOOL>> updates;

    STDMETHODIMP UpdateVezzo(DWORD uin, BOOL force) override
    {
        updates.emplace_back(uin, force);
        return S_OK;
    }
    STDMETHODIMP GetGifFile(DWORD, BSTR*, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetGifOrDefault(DWORD, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP ShowFlashVersionOldTip(IYKMsgPack**) override { return E_NOTIMPL; }
    STDMETHODIMP CheckFlashVersion(BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetVezzo2XmlFiles(DWORD, BSTR*, BSTR*, BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetUserStyle(DWORD, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP GetXmlInfo(DWORD, DWORD*, DWORD*) override { return E_NOTIMPL; }
};

class Answers final : public Com::Object<ICallback> {
public:
    std::vector<std::pair<long, DWORD>> heard;

    STDMETHODIMP OnCallback(long result, DWORD key, IYKData*) override
    {
        heard.emplace_back(result, key);
        return S_OK;
    }
};

HRESULT STDAPICALLTYPE GetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return Com::GetClassObject(Vezzo::ObjectMap(), clsid, iid, out);
}

// The server's avatar XML time stamp of each user; that of his function XML is one more.
DWORD StampOf(DWORD uin)
{
    return uin * 3;
}

// Answers the users' time stamps as the server does: each user asked for, with the result the test sets.
std::vector<BYTE> AnswerUserStamps(const Sandbox::UdpRequest& request, BYTE result)
{
    CYKCommPack asked(request.body);
    BYTE subCommand = 0;
    WORD count = 0;
    asked.GetByte(&subCommand);
    asked.JumpByte();
    asked.JumpByte();
    asked.GetWord(&count);
    CYKCommPack reply;
    reply.AddByte(subCommand).AddByte(result).AddByte(0).AddWord(count);
    for (DWORD uin = 0; count-- > 0 && asked.GetDWord(&uin);)
        reply.AddDWord(uin).AddDWord(StampOf(uin)).AddDWord(StampOf(uin) + 1);
    return {reply.Bytes().begin(), reply.Bytes().end()};
}

class TimeStampsOnLoopbackTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        server = std::make_unique<Sandbox::UdpServer>();
        server->Handle(kStampCommand, [this](const Sandbox::UdpRequest& request) -> std::optional<std::vector<BYTE>> {
            if (request.body.empty() || request.body[0] != 1)
                return std::nullopt;
            return AnswerUserStamps(request, result);
        });
        ASSERT_TRUE(host().udp.Connect(server->Address()));
        ASSERT_TRUE(host().loop.RunUntil([this] { return host().udp.IsConnected(); }));
        files = Com::Make<Files>();
        reports = Com::Make<Reports>();
        host().core.SetService(__uuidof(IVezzoFileMgr), files.Get());
        host().core.Advise(__uuidof(IReportExt), reports.Get());
        for (DWORD uin = kFriend; uin < kFriend + 60; ++uin)
            host().contacts.Add(uin).vasFlags.insert(VasFlag::Avatar);
        ASSERT_EQ(host().core.StartPlugin(Host::ProgramFolder() + L"Sandbox\\Vezzo", GetClassObject, true), S_OK);
        manager = Util::Core::GetService<IVezzo2TSMgr>();
        ASSERT_TRUE(manager);
    }

    void TearDown() override
    {
        manager.Reset();
        host().core.StopPlugin();
        files.Reset();
        reports.Reset();
        server.reset();
        HostTest::TearDown();
    }

    std::optional<std::pair<DWORD, DWORD>> Cached(DWORD uin) const
    {
        VezzoTimeStamp timeStamp{};
        BOOL found = FALSE;
        manager->QueryTimeStamp(uin, &timeStamp, &found);
        return found ? std::optional(std::pair(timeStamp.dwAVTS, timeStamp.dwFTTS)) : std::nullopt;
    }

    std::vector<std::vector<BYTE>> UserStampBodies() const
    {
        std::vector<std::vector<BYTE>> bodies;
        for (const Sandbox::UdpRequest& request : server->Requests()) {
            if (request.command == kStampCommand && !request.body.empty() && request.body[0] == 1)
                bodies.push_back(request.body);
        }
        return bodies;
    }

    // Read by the server's thread; set only while no request is under way.
    std::atomic<BYTE> result = 0;
    std::unique_ptr<Sandbox::UdpServer> server;
    ComPtr<Files> files;
    ComPtr<Reports> reports;
    ComPtr<IVezzo2TSMgr> manager;
};

TEST_F(TimeStampsOnLoopbackTest, TheLogInFetchAndAPushReachTheCache)
{
    ASSERT_TRUE(host().loop.AdvanceUntil([this] { return Cached(kFriend + 59).has_value(); }, 5000));

    const auto bodies = UserStampBodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0].size(), 5u + 4 * 50);
    EXPECT_EQ(bodies[1].size(), 5u + 4 * 10);
    EXPECT_EQ(Cached(kFriend), std::pair(StampOf(kFriend), StampOf(kFriend) + 1));
    EXPECT_THAT(reports->heard, Contains(L"6D0A7947-1738-4b3c-B064-88927E558898"));

    // A new avatar time stamp alone for a friend whose chat is open.
    host().chats.Open(kFriend);
    CYKCommPack push;
    push.AddByte(0).AddByte(0).AddDWord(kFriend).AddDWord(77).AddDWord(0);
    ASSERT_TRUE(server->Push(kSelfUin, 0xCA, {push.Bytes().begin(), push.Bytes().end()}));
    ASSERT_TRUE(host().loop.RunUntil([this] { return !files->updates.empty(); }));

    EXPECT_THAT(files->updates, ElementsAre(Pair(kFriend, FALSE)));
    EXPECT_EQ(Cached(kFriend), std::pair(77ul, StampOf(kFriend) + 1));
}

TEST_F(TimeStampsOnLoopbackTest, ASpoiltAnswerFailsTheFetchAndTheNextOneSucceeds)
{
    const struct {
        const char* name;
        Sandbox::UdpFault fault;
        BYTE result;
    } cases[] = {
        {"lost", {.drop = true}, 0},
        {"too short", {.cutAfter = 4}, 0},
        {"refused by the server", {}, 1},
    };
    ASSERT_TRUE(host().loop.AdvanceUntil([this] { return Cached(kFriend).has_value(); }, 5000));
    DWORD uin = 30000;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ++uin;
        Sandbox::UdpFault once = test.fault;
        once.count = 1;
        server->Inject(kStampCommand, once);
        result = test.result;
        const auto spoilt = Com::Make<Answers>();
        const size_t before = server->Requests().size();
        ASSERT_EQ(manager->FetchSingle(uin, spoilt.Get()), S_OK);
        ASSERT_TRUE(host().loop.RunUntil([&] { return server->Requests().size() > before; }));
        // An answer that cannot be read ends as lost, with the time-out.
        if (test.result == 0)
            host().loop.Advance(kUdpTimeoutMs);
        ASSERT_TRUE(host().loop.RunUntil([&] { return !spoilt->heard.empty(); }));
        EXPECT_THAT(spoilt->heard, ElementsAre(Pair(CallbackResult::Failed, uin)));
        EXPECT_EQ(reports->heard.back(), kFailed);
        EXPECT_EQ(Cached(uin), std::nullopt);

        result = 0;
        const auto next = Com::Make<Answers>();
        ASSERT_EQ(manager->FetchSingle(uin, next.Get()), S_OK);
        ASSERT_TRUE(host().loop.RunUntil([&] { return !next->heard.empty(); }));
        EXPECT_THAT(next->heard, ElementsAre(Pair(CallbackResult::Succeeded, uin)));
        EXPECT_EQ(Cached(uin), std::pair(StampOf(uin), StampOf(uin) + 1));
    }
}

} // namespace
