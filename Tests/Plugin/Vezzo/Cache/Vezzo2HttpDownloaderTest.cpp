#include "Cache/Vezzo2HttpDownloader.h"

#include "CacheFixture.h"

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

constexpr wchar_t kDownloaded[] = L"7FEC1724-08BB-4368-8B24-F61A89444B69";
constexpr wchar_t kServerMatched[] = L"1B550490-AB90-4402-B174-CFF9B2D5263B";
constexpr wchar_t kServerRejected[] = L"0F2182E1-A7DD-46a9-8D44-25B4891095A8";
constexpr wchar_t kFailed[] = L"30C62ACF-8BF1-45b6-AB71-E8F5832D82E1";
constexpr wchar_t kNetworkFailure[] = L"78E283A4-7D66-4fc5-8F62-91491C0D2ED6";
constexpr wchar_t kLogicFailure[] = L"CBDE009B-A06F-43eb-92D2-1525DED5B8DF";

// Notes the result among the reports and, as the loader does, lets go of the downloader from inside the call.
class Callback final : public Com::Object<IVezzo2DownloadCallback> {
public:
    Callback(std::vector<std::wstring>& events, ComPtr<IVezzo2HttpDownloader>& downloader)
        : m_events(events), m_downloader(downloader)
    {}

    STDMETHODIMP OnDownloadCallback(long result, CYKHttpDownload* download, const ItemDownloadEntry* entry) override
    {
        m_events.push_back(L"result " + std::to_wstring(result));
        entries.push_back(*entry);
        body = download && result == 0 && download->MoveDownloadFile(path);
        m_downloader.Reset();
        return S_OK;
    }

    std::vector<ItemDownloadEntry> entries;
    std::wstring path;
    bool body = false;

private:
    std::vector<std::wstring>& m_events;
    ComPtr<IVezzo2HttpDownloader>& m_downloader;
};

class DownloaderTest : public CacheTest {
protected:
    // The result and reports of one item fetched from the path.
    std::vector<std::wstring> Fetch(const std::string& path)
    {
        events.clear();
        ComPtr<IVezzo2HttpDownloader> downloader = Com::Make<CVezzo2HttpDownloader>();
        const auto callback = Com::Make<Callback>(events, downloader);
        callback->path = dataFolder() + L"item.swf";
        const ItemDownloadEntry entry{.url = server->Url(path), .itemNo = 705, .fileLayer = 2, .timeStamp = 9};
        EXPECT_EQ(downloader->Download(&entry, callback.Get()), S_OK);
        Settle();
        EXPECT_FALSE(downloader) << "no result came";
        EXPECT_EQ(callback->entries.size(), 1u);
        if (!callback->entries.empty()) {
            EXPECT_EQ(callback->entries[0].url, entry.url);
            EXPECT_EQ(callback->entries[0].timeStamp, 9u);
        }
        body = callback->body;
        return events;
    }

    bool body = false;
};

TEST_F(DownloaderTest, AcceptsAnItemOnlyFromTheItemServers)
{
    const struct {
        std::vector<std::pair<std::string, std::string>> headers;
        bool accepted;
    } cases[] = {
        {{{"Server", "VezzoItems"}}, true},      {{{"Server", "vEZZOiTEMS"}}, true}, {{}, false},
        {{{"Server", "VezzoItems/2.0"}}, false}, {{{"Server", "Vezzo"}}, false},
    };
    for (const auto& [headers, accepted] : cases) {
        SCOPED_TRACE(testing::PrintToString(headers));
        server->Put("/item", {.body = "layers", .headers = headers});
        if (accepted)
            EXPECT_THAT(Fetch("/item"), ElementsAre(kDownloaded, L"result 0", kServerMatched));
        else
            EXPECT_THAT(Fetch("/item"), ElementsAre(kDownloaded, L"result 5", kServerRejected));
        EXPECT_EQ(body, accepted);
    }
}

TEST_F(DownloaderTest, HandsOnTheTransfersErrorWithItsReports)
{
    server->Put("/item", {.body = "0123456789", .headers = {{"Server", kServerTag}}});
    server->Put("/missing", {.status = 404});
    server->Put("/failing", {.status = 500});
    server->Put("/unavailable", {.status = 503});
    const struct {
        std::string path;
        Sandbox::HttpFault fault;
        std::vector<std::wstring> events;
    } cases[] = {
        {"/missing", {}, {kFailed, kLogicFailure, L"result 2"}},
        {"/failing", {}, {kFailed, kLogicFailure, L"result 2"}},
        {"/unavailable", {}, {kFailed, L"result 2"}},
        {"/item", {.cutAfter = 3}, {kFailed, kNetworkFailure, L"result 5"}},
        {"/item", {.drop = true}, {kFailed, kNetworkFailure, L"result 3"}},
        {"/item", {.status = 404}, {kFailed, kLogicFailure, L"result 2"}},
    };
    for (const auto& [path, fault, expected] : cases) {
        SCOPED_TRACE(path);
        server->Inject(path, fault);
        EXPECT_THAT(Fetch(path), ElementsAreArray(expected));
        EXPECT_FALSE(body);
        server->ClearFaults();
    }
}

TEST_F(DownloaderTest, IsRegisteredUnderItsOwnNameAndRefusesAggregation)
{
    const auto rows = Vezzo::ObjectMap();
    const auto row = std::ranges::find(rows, std::wstring_view(L"CVezzo2HttpDownloader"), &Com::ClassEntry::name);
    ASSERT_NE(row, rows.end());
    EXPECT_EQ(row->ProgId(), L"Vezzo.Vezzo2HttpDownloader.1");
    EXPECT_EQ(row->VersionIndependentProgId(), L"Vezzo.Vezzo2HttpDownloader");
    EXPECT_FALSE(row->options.aggregatable);
}

} // namespace
