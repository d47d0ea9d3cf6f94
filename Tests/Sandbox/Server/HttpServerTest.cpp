/*
 * Downloads from the sandbox's HTTP server through the client's own download class and checks what
 * arrives. Fetch starts one download, lets the host's loop settle and returns the error with the
 * body; OnDownloadComplete collects the outcomes in errors, which the upload shares. The tests
 * cover staged files, answers put over them, paths that lead out of the folder, and injected
 * faults with their order and lifetime.
 */
#include "Server/HttpServer.h"
#include "Support/HostTest.h"

#include "Sdk/Http.h"

#include <filesystem>
#include <fstream>

namespace {

class HttpServerTest : public HostTest, public CYKHttpDownloadSink {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        server = std::make_unique<Sandbox::HttpServer>();
        download.SetUIInterface(this);
    }

    void TearDown() override
    {
        server.reset();
        HostTest::TearDown();
    }

    void OnDownloadComplete(CYKHttpDownload*, DWORD error) override { errors.push_back(error); }

    // The outcome of one download of the path, with the body it brought.
    std::pair<DWORD, std::string> Fetch(std::string_view path)
    {
        // Cleared so that the size check below counts this download alone; an outcome left from
        // before would pass for the new one.
        errors.clear();
        EXPECT_TRUE(download.Download(server->Url(path)));
        EXPECT_TRUE(host().loop.Settle());
        EXPECT_EQ(errors.size(), 1u);
        const std::wstring file = dataFolder() + L"fetched.bin";
        std::filesystem::remove(file);
        // No completion at all gives 0xFFFFFFFF, and an error gives an empty body.
        if (errors.empty() || errors.front() != HttpError::None || !download.MoveDownloadFile(file))
            return {errors.empty() ? ~DWORD{0} : errors.front(), ""};
        std::ifstream stream(std::filesystem::path(file), std::ios::binary);
        return {HttpError::None, {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()}};
    }

    std::unique_ptr<Sandbox::HttpServer> server;
    CYKHttpDownload download;
    std::vector<DWORD> errors;
};

std::string StagedFile(const std::wstring& name)
{
    std::ifstream stream(std::filesystem::path(Sandbox::HttpServer::StagedContent()) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST_F(HttpServerTest, ServesItsFolderAndWhatItIsGiven)
{
    const std::string staged = StagedFile(L"items\\101-1.png");
    ASSERT_FALSE(staged.empty());
    EXPECT_EQ(Fetch("/items/101-1.png"), std::pair(HttpError::None, staged));

    // Put hides the staged file of the same path, and Remove brings it back.
    server->Put("/items/101-1.png", {.body = "given"});
    EXPECT_EQ(Fetch("/items/101-1.png"), std::pair(HttpError::None, std::string("given")));
    server->Remove("/items/101-1.png");
    EXPECT_EQ(Fetch("/items/101-1.png"), std::pair(HttpError::None, staged));

    server->Put("/posted", {.status = 201, .body = "made"});
    CYKHttpUploadBuffer upload;
    upload.SetUIInterface(this);
    errors.clear();
    // The server splits the address: /posted finds the answer, and uin=1 is recorded apart as the
    // query.
    ASSERT_TRUE(upload.UploadFile(server->Url("/posted?uin=1"), "a=1"));
    ASSERT_TRUE(host().loop.Settle());
    EXPECT_THAT(errors, testing::ElementsAre(HttpError::None));
    EXPECT_EQ(upload.GetStatusCode(), 201u);
    const auto requests = server->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().path, "/posted");
    EXPECT_EQ(requests.back().query, "uin=1");
    EXPECT_EQ(requests.back().body, "a=1");
}

TEST_F(HttpServerTest, ServesNothingOutsideItsFolder)
{
    // The program itself lies two folders above the content.
    for (const char* path :
         {"/%2e%2e/%2e%2e/VezzoTests.exe", "/items/..%5c..%5c..%5cVezzoTests.exe",
          "/items%5c..%5c..%5c..%5cVezzoTests.exe", "/C:%5cwindows%5cwin.ini", "/items/", "/items"}) {
        // In these paths %2e is a dot and %5c a backslash, so three steps up from items end two
        // folders above the content. The last two paths name a folder, which is answered like a
        // missing file.
        SCOPED_TRACE(path);
        EXPECT_EQ(Fetch(path).first, HttpError::Status);
        EXPECT_EQ(download.GetStatusCode(), 404u);
    }
}

TEST_F(HttpServerTest, FaultsSpoilTheAnswersTheyAreMeantFor)
{
    server->Put("/a", {.body = "0123456789", .headers = {{"Server", "Item-Srv"}, {"X-Extra", "1"}}});
    server->Put("/b", {.body = "0123456789"});
    server->Inject("", {.status = 503});
    // The empty value removes X-Extra, and count 2 limits this fault to two answers; the one above
    // has no count and stays until ClearFaults.
    server->Inject("/a", {.headers = {{"Server", "Other"}, {"X-Extra", ""}}, .count = 2});

    // The path's own fault comes first and wears out; the one for every path remains.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Fetch("/a").first, HttpError::None);
        CYKStringW value;
        EXPECT_TRUE(download.QueryInfo(L"Server", &value));
        EXPECT_EQ(value, L"Other");
        EXPECT_FALSE(download.QueryInfo(L"X-Extra", &value));
    }
    // The third request for /a has outlived its own fault and falls to the 503 for every path, as
    // /b does at once.
    EXPECT_EQ(Fetch("/a").first, HttpError::Status);
    EXPECT_EQ(Fetch("/b").first, HttpError::Status);
    EXPECT_EQ(download.GetStatusCode(), 503u);

    server->ClearFaults();
    server->Inject("/b", {.corrupt = true, .count = 1});
    const auto [error, corrupted] = Fetch("/b");
    EXPECT_EQ(error, HttpError::None);
    // Corruption changes bytes but keeps the length, so the size alone would not show it.
    EXPECT_EQ(corrupted.size(), 10u);
    EXPECT_NE(corrupted, "0123456789");
    EXPECT_EQ(Fetch("/b"), std::pair(HttpError::None, std::string("0123456789")));
}

} // namespace
