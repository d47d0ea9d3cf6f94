#include "Server/HttpServer.h"
#include "Support/HostTest.h"

#include "Sdk/Files.h"
#include "Sdk/Http.h"

#include <wininet.h>

namespace {

using Sandbox::HttpFault;

// Counts the completions, and does what a test asks from inside them.
struct Sink final : CYKHttpDownloadSink {
    void OnDownloadComplete(CYKHttpDownload* download, DWORD error) override
    {
        errors.push_back(error);
        if (then)
            then(download);
    }

    std::vector<DWORD> errors;
    std::function<void(CYKHttpDownload*)> then;
};

std::vector<BYTE> Bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// The MD5 digest of "vezzo", and its base64 form.
const std::vector<BYTE> kBodyDigest = {0x79, 0xAE, 0x43, 0x47, 0xAE, 0x2E, 0x41, 0x48,
                                       0xFE, 0x30, 0x99, 0x8E, 0x66, 0x87, 0x38, 0x18};
constexpr char kBody[] = "vezzo";
constexpr char kBodyDigestBase64[] = "ea5DR64uQUj+MJmOZoc4GA==";

class HttpDownloadTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        server = std::make_unique<Sandbox::HttpServer>();
        server->Put("/body", {.body = kBody});
        download.SetUIInterface(&sink);
    }

    // The server goes first, so that the answers it holds back let the workers end.
    void TearDown() override
    {
        server.reset();
        download.CancelDownload();
        HostTest::TearDown();
    }

    // Waits until nothing is under way, so that any completion still owed has come.
    void Settle() { ASSERT_TRUE(host().loop.Settle()); }

    std::unique_ptr<Sandbox::HttpServer> server;
    Sink sink;
    CYKHttpDownload download;
};

TEST_F(HttpDownloadTest, CompletesExactlyOnceWithTheOutcome)
{
    server->Put("/missing-file", {.status = 404});
    server->Inject("/failing", {.status = 500});
    server->Inject("/short", {.cutAfter = 2});
    server->Inject("/dropped", {.drop = true});
    server->Put("/moved", {.status = 302, .headers = {{"Location", "/body"}}});
    for (const char* path : {"/failing", "/short", "/dropped"})
        server->Put(path, {.body = "0123456789"});
    const std::wstring nobody = [] {
        Sandbox::HttpServer gone;
        return gone.Url("/body");
    }();

    const struct {
        std::wstring url;
        DWORD error;
        DWORD status;
    } cases[] = {
        {server->Url("/body"), HttpError::None, 200},
        {server->Url("/moved"), HttpError::None, 200},
        {server->Url("/missing-file"), HttpError::Status, 404},
        {server->Url("/failing"), HttpError::Status, 500},
        {server->Url("/short"), HttpError::Interrupted, 200},
        {server->Url("/dropped"), HttpError::Unreachable, 0},
        {nobody, HttpError::Unreachable, 0},
        {L"ftp://127.0.0.1/body", HttpError::BadRequest, 0},
        {server->Url("/body\r\nX-Injected: 1"), HttpError::BadRequest, 0},
        {L"not an address", HttpError::BadRequest, 0},
    };
    for (const auto& [url, error, status] : cases) {
        SCOPED_TRACE(testing::PrintToString(url));
        sink.errors.clear();
        ASSERT_TRUE(download.Download(url));
        EXPECT_TRUE(sink.errors.empty()) << "completed from inside the call";
        Settle();
        EXPECT_THAT(sink.errors, testing::ElementsAre(error));
        EXPECT_EQ(download.GetStatusCode(), status);

        CYKBuffer hash;
        EXPECT_EQ(download.GetDownloadHash(&hash), error == HttpError::None);
        EXPECT_EQ(download.MoveDownloadFile(dataFolder() + L"received.bin"), error == HttpError::None);
    }
    EXPECT_EQ(server->RequestCount("/body\r\nX-Injected: 1"), 0u);
}

TEST_F(HttpDownloadTest, TheAnswerStaysUntilTheNextStartOrACancel)
{
    server->Put("/body", {.body = kBody, .headers = {{"Server", "Item-Srv"}}});
    ASSERT_TRUE(download.Download(server->Url("/body")));
    EXPECT_EQ(download.GetStatusCode(), 0u) << "before the answer is delivered";
    Settle();

    CYKStringW value;
    ASSERT_TRUE(download.QueryInfo(L"server", &value));
    EXPECT_EQ(value, L"Item-Srv");
    EXPECT_FALSE(download.QueryInfo(L"X-Absent", &value));
    CYKBuffer hash;
    ASSERT_TRUE(download.GetDownloadHash(&hash));
    EXPECT_THAT(hash.Bytes(), testing::ElementsAreArray(kBodyDigest));

    // A move creates the folders and replaces what is there; it can be made twice.
    const CYKStringW target = L"GlobalDataMisc:Vezzo\\5\\705-2.swf";
    ASSERT_TRUE(Util::FS::WriteWholeFile(target, Bytes("older")));
    ASSERT_TRUE(download.MoveDownloadFile(target));
    ASSERT_TRUE(download.MoveDownloadFile(L"GlobalDataMisc:Vezzo\\copy.swf"));
    EXPECT_EQ(Util::FS::ReadWholeFile(target), Bytes(kBody));

    download.CancelDownload();
    EXPECT_EQ(download.GetStatusCode(), 0u);
    EXPECT_FALSE(download.QueryInfo(L"Server", &value));
    EXPECT_FALSE(download.MoveDownloadFile(target));
}

TEST_F(HttpDownloadTest, AFailedMoveLeavesTheTargetAlone)
{
    const CYKStringW target = L"GlobalDataMisc:Vezzo\\kept.swf";
    ASSERT_TRUE(Util::FS::WriteWholeFile(target, Bytes("older")));
    ASSERT_TRUE(download.Download(server->Url("/body")));
    Settle();
    host().files.admit = [](Host::FileOperation operation, const std::wstring&) {
        return operation != Host::FileOperation::Move;
    };
    EXPECT_FALSE(download.MoveDownloadFile(target));
    host().files.admit = nullptr;
    EXPECT_EQ(Util::FS::ReadWholeFile(target), Bytes("older"));
}

TEST_F(HttpDownloadTest, TimesOutWhenTheServerHoldsTheAnswerBack)
{
    // The one test on the real clock: the server's silence is real.
    host().http.SetTimeout(300);
    server->Inject("/body", {.delay = HttpFault::kForever});
    ASSERT_TRUE(download.Download(server->Url("/body")));
    ASSERT_TRUE(host().loop.RunUntil([&] { return !sink.errors.empty(); }));
    server->Release();
    Settle();
    EXPECT_THAT(sink.errors, testing::ElementsAre(HttpError::Interrupted));
}

TEST_F(HttpDownloadTest, AnAnswerThatIsOnlyLateArrives)
{
    server->Inject("/body", {.delay = std::chrono::milliseconds(50)});
    ASSERT_TRUE(download.Download(server->Url("/body")));
    Settle();
    EXPECT_THAT(sink.errors, testing::ElementsAre(HttpError::None));
}

TEST_F(HttpDownloadTest, ACancelledOrDestroyedDownloadNeverCompletes)
{
    server->Inject("/body", {.delay = HttpFault::kForever});
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "cancelled");
        auto running = std::make_unique<CYKHttpDownload>();
        running->SetUIInterface(&sink);
        const size_t asked = server->RequestCount("/body");
        ASSERT_TRUE(running->Download(server->Url("/body")));
        ASSERT_TRUE(host().loop.RunUntil([&] { return server->RequestCount("/body") > asked; }));
        if (destroy)
            running.reset();
        else
            running->CancelDownload();
        server->Release();
        Settle();
        EXPECT_TRUE(sink.errors.empty());
        if (running) {
            EXPECT_EQ(running->GetStatusCode(), 0u);
        }
    }
}

TEST_F(HttpDownloadTest, ANewDownloadCancelsTheRunningOne)
{
    server->Put("/slow", {.body = "slow"});
    // Held for a while rather than for ever: the cancelled request may reach the server at any moment, or never.
    server->Inject("/slow", {.delay = std::chrono::milliseconds(500)});
    ASSERT_TRUE(download.Download(server->Url("/slow")));
    ASSERT_TRUE(download.Download(server->Url("/body")));
    ASSERT_TRUE(host().loop.RunUntil([&] { return !sink.errors.empty(); }));
    Settle();
    EXPECT_THAT(sink.errors, testing::ElementsAre(HttpError::None));
    CYKBuffer hash;
    ASSERT_TRUE(download.GetDownloadHash(&hash));
    EXPECT_THAT(hash.Bytes(), testing::ElementsAreArray(kBodyDigest));
}

TEST_F(HttpDownloadTest, EightAtOnceCompleteOnceEach)
{
    server->Put("/item", {.body = kBody, .headers = {{"Server", "Item-Srv"}}});
    // Held a little, so that all eight are under way together.
    server->Inject("/item", {.delay = std::chrono::milliseconds(100)});
    std::vector<std::unique_ptr<CYKHttpDownload>> downloads;
    std::vector<CYKHttpDownload*> completed;
    sink.then = [&](CYKHttpDownload* finished) { completed.push_back(finished); };
    for (int i = 0; i < 8; ++i) {
        downloads.push_back(std::make_unique<CYKHttpDownload>());
        downloads.back()->SetUIInterface(&sink);
        ASSERT_TRUE(downloads.back()->Download(server->Url("/item")));
    }
    Settle();

    EXPECT_THAT(sink.errors, testing::Each(HttpError::None));
    std::ranges::sort(completed);
    std::vector<CYKHttpDownload*> expected;
    for (const auto& download : downloads)
        expected.push_back(download.get());
    std::ranges::sort(expected);
    EXPECT_EQ(completed, expected);
    for (const auto& download : downloads) {
        CYKStringW server;
        EXPECT_TRUE(download->QueryInfo(L"Server", &server));
        EXPECT_EQ(server, L"Item-Srv");
    }
}

TEST_F(HttpDownloadTest, TheSinkMayDestroyOrRestartItsDownload)
{
    auto owned = std::make_unique<CYKHttpDownload>();
    owned->SetUIInterface(&sink);
    sink.then = [&](CYKHttpDownload* finished) {
        EXPECT_EQ(finished, owned.get());
        owned.reset();
    };
    ASSERT_TRUE(owned->Download(server->Url("/body")));
    Settle();
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(sink.errors.size(), 1u);

    sink.errors.clear();
    sink.then = [&](CYKHttpDownload* finished) {
        if (sink.errors.size() == 1) {
            EXPECT_TRUE(finished->Download(server->Url("/missing")));
        }
    };
    ASSERT_TRUE(download.Download(server->Url("/body")));
    ASSERT_TRUE(host().loop.RunUntil([&] { return sink.errors.size() == 2; }));
    Settle();
    EXPECT_THAT(sink.errors, testing::ElementsAre(HttpError::None, HttpError::Status));
    EXPECT_EQ(download.GetStatusCode(), 404u);
}

TEST_F(HttpDownloadTest, ContentMd5IsTheBase64OfTheDigest)
{
    const struct {
        const char* header;
        bool read;
    } cases[] = {
        {kBodyDigestBase64, true},
        {"ea5DR64uQUj+MJmOZoc4GA", true},
        {"  ea5DR64uQUj+MJmOZoc4GA==  ", true},
        {"ea5DR64uQUj+MJmOZoc4", false},
        {"ea5DR64uQUj+MJmOZoc4GA==ea==", false},
        {"ea5DR64uQUj+MJmOZoc4G*==", false},
        {"79ae4347ae2e4148fe30998e66873818", false},
        {"", false},
    };
    for (const auto& [header, read] : cases) {
        SCOPED_TRACE(header);
        server->Put("/body", {.body = kBody, .headers = {{"Content-MD5", header}}});
        ASSERT_TRUE(download.Download(server->Url("/body")));
        Settle();
        std::array<BYTE, 16> digest{};
        ASSERT_EQ(download.QueryInfo(L"Content-MD5", digest.data(), 16), read);
        if (read) {
            EXPECT_THAT(digest, testing::ElementsAreArray(kBodyDigest));
        }
    }
    EXPECT_FALSE(download.QueryInfo(L"Content-MD5", nullptr, 16));
}

TEST_F(HttpDownloadTest, FieldsGoWithTheNextRequestOnly)
{
    const BYTE key[] = {0x0A, 0x1B, 0xFF};
    download.AddInfo(L"ClientKey", std::span(key));
    download.AddInfo(L"ClientUin", DWORD{10001});
    download.AddInfo(L"Note", CYKStringW(L"plain text"));
    ASSERT_TRUE(download.Download(server->Url("/body")));
    Settle();
    ASSERT_TRUE(download.Download(server->Url("/body")));
    Settle();

    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("ClientKey"), "0A1BFF");
    EXPECT_EQ(requests[0].Header("ClientUin"), "10001");
    EXPECT_EQ(requests[0].Header("Note"), "plain text");
    EXPECT_EQ(requests[1].Header("ClientUin"), std::nullopt);
    EXPECT_THAT(sink.errors, testing::ElementsAre(HttpError::None, HttpError::None));
}

TEST_F(HttpDownloadTest, AFieldThatCannotBeAHeaderSendsNothing)
{
    const struct {
        const wchar_t* name;
        const wchar_t* value;
    } cases[] = {
        {L"Note", L"one\r\nX-Injected: 1"},
        {L"Two Words", L"value"},
        {L"Colon:", L"value"},
        {L"", L"value"},
        {L"Note", L"\u4E2D"},
    };
    for (const auto& [name, value] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(value)));
        sink.errors.clear();
        download.AddInfo(name, CYKStringW(value));
        ASSERT_TRUE(download.Download(server->Url("/body")));
        Settle();
        EXPECT_THAT(sink.errors, testing::ElementsAre(HttpError::BadRequest));
    }
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(HttpDownloadTest, AnUploadPostsItsFormAndReceivesTheAnswer)
{
    server->Put("/channel", {.body = "<userinfo/>"});
    CYKHttpUploadBuffer upload;
    upload.SetUIInterface(&sink);
    upload.AddInfo(L"ToviLCID", DWORD{2052});
    // The cookie that a caller sets through WinINet goes with the request.
    ASSERT_TRUE(InternetSetCookieW(server->Url("/channel").c_str(), nullptr, L"uin = 10001;"));
    ASSERT_TRUE(upload.UploadFile(server->Url("/channel"), "uinlist=1,2"));
    Settle();

    ASSERT_THAT(sink.errors, testing::ElementsAre(HttpError::None));
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "uinlist=1,2");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("ToviLCID"), "2052");
    EXPECT_THAT(requests[0].Header("Cookie").value_or(std::string()), testing::HasSubstr("uin"));
    ASSERT_TRUE(upload.MoveDownloadFile(dataFolder() + L"VezzoMsgChannel.xml"));
    EXPECT_EQ(Util::FS::ReadWholeFile(dataFolder() + L"VezzoMsgChannel.xml"), Bytes("<userinfo/>"));
}

TEST_F(HttpDownloadTest, ABodyPastTheLimitFails)
{
    server->Put("/large", {.body = std::string(CYKHttpDownload::kMaxBodySize + 1, 'x')});
    ASSERT_TRUE(download.Download(server->Url("/large")));
    Settle();
    EXPECT_THAT(sink.errors, testing::ElementsAre(HttpError::TooLarge));
    CYKBuffer hash;
    EXPECT_FALSE(download.GetDownloadHash(&hash));
}

TEST(HttpDownloadWithoutHost, RefusesAndNeverCompletes)
{
    Sink sink;
    CYKHttpDownload download;
    download.SetUIInterface(&sink);
    EXPECT_FALSE(download.Download(L"http://127.0.0.1:1/body"));
    EXPECT_EQ(download.GetStatusCode(), 0u);
    EXPECT_TRUE(sink.errors.empty());
}

} // namespace
