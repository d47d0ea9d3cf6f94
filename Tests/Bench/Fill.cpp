// Filling the cache with a forty-item avatar against the bare downloads of its files, and refreshing it once current
// against reading its XML files and probing their items.
#include "Bench.h"

#include "Core/HostAccess.h"
#include "Sdk/Files.h"
#include "Sdk/Http.h"
#include "Sdk/Xml.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IVezzoFileMgr.h"

#include <filesystem>

namespace Bench {

namespace {

using Sandbox::Service;

// A user's cache can be filled from empty just once, so each run has its own user and outfit. Must
// not exceed the eight outfits that Content() writes.
constexpr int kFillRuns = 5;
// Eight refreshes for each of the five users.
constexpr int kRefreshRuns = 40;
constexpr DWORD kFirstUser = 50000;
constexpr auto kServerDelay = std::chrono::milliseconds(20);
// As many item downloads as the loader runs at once.
constexpr size_t kParallelDownloads = 8;
constexpr double kFillGoal = 1.25;
constexpr double kRefreshGoal = 4;
constexpr double kLimitMs = 30000;

// For an even count this is the upper of the two middle values: of 40, the one at index 20. No
// values give 0.
double Median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values.empty() ? 0 : values[values.size() / 2];
}

// The files fetched with the host's downloads and no cache: the first address alone, then the others, so many at a
// time; each file is stored as it comes.
class BareFetch final : public CYKHttpDownloadSink {
public:
    BareFetch(std::vector<std::wstring> urls, std::wstring folder)
        : m_urls(std::move(urls)), m_folder(std::move(folder))
    {}

    // How long it took, in milliseconds; negative when a file failed.
    double Run(TimedLoop& loop)
    {
        // The clock starts before the download objects are made, so their setup counts as part of
        // the bare time.
        const double begin = NowMs();
        m_downloads.resize(kParallelDownloads);
        for (auto& download : m_downloads)
            download = std::make_unique<CYKHttpDownload>();
        for (auto& download : m_downloads)
            download->SetUIInterface(this);
        // Starts one download; its completion sets the others going. Every object already has its
        // sink by then.
        Start(*m_downloads[0]);
        const bool done = loop.RunUntil([this] { return m_done == m_urls.size(); }, kLimitMs);
        const double took = NowMs() - begin;
        // The downloads go while their sink, this object, still exists, and after the time has
        // been taken.
        m_downloads.clear();
        // Running into the limit and a single failed file both give -1.
        return done && m_failed == 0 ? took : -1;
    }

    void OnDownloadComplete(CYKHttpDownload* download, DWORD error) override
    {
        // Read before Start gives this object its next address and overwrites the entry. The index
        // also ends the stored file's name.
        const size_t index = m_urlOf[download];
        if (error != 0 || !download->MoveDownloadFile((m_folder + std::to_wstring(index)).c_str()))
            ++m_failed;
        // A failed file counts as done too, so that the wait ends and Run can answer -1 instead of
        // sitting out the limit.
        ++m_done;
        // The first file releases all eight objects, this one included; without the return it
        // would be started twice.
        if (index == 0) {
            for (auto& other : m_downloads)
                Start(*other);
            return;
        }
        // An object that finishes takes the next address at once, which keeps eight running until
        // the addresses run out.
        Start(*download);
    }

private:
    void Start(CYKHttpDownload& download)
    {
        if (m_next >= m_urls.size())
            return;
        // Noted before the download begins, so that a completion finds its index however early it
        // comes.
        m_urlOf[&download] = m_next;
        download.Download(m_urls[m_next++].c_str());
    }

    const std::vector<std::wstring> m_urls;
    const std::wstring m_folder;
    std::vector<std::unique_ptr<CYKHttpDownload>> m_downloads;
    std::map<CYKHttpDownload*, size_t> m_urlOf;
    size_t m_next = 0;
    size_t m_done = 0;
    size_t m_failed = 0;
};

// The two XML files read and each of their items looked for once, as a refresh of a current avatar needs at least.
double ReadAndProbe(const std::vector<std::wstring>& xmlFiles, const std::vector<CYKStringW>& items)
{
    // A missing file makes the count fall short and the answer -1, so a quick failure does not
    // pass for a quick read.
    const double begin = NowMs();
    size_t found = 0;
    for (const std::wstring& file : xmlFiles)
        found += Util::FS::LoadXmlByName(file.c_str()) ? 1 : 0;
    for (const CYKStringW& item : items)
        found += GetFileAttributesW(item.c_str()) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
    const double took = NowMs() - begin;
    return found == xmlFiles.size() + items.size() ? took : -1;
}

} // namespace

// Returns the fill and writes the refresh through the pointer, which must not be null. The fill
// has to come first: the refresh half relies on the files that it leaves in the cache.
Result FillAndRefresh(Result* refresh)
{
    Result fill{.measure = L"filling the cache with a 40-item avatar, server delay 20 ms",
                .goal = L"<= " + Fixed(kFillGoal, 2) + L" x the bare downloads"};
    *refresh = {.measure = L"refreshing a current avatar",
                .goal = L"<= " + Fixed(kRefreshGoal, 0) + L" x reading and probing; no HTTP request"};

    StageOptions options{.functions = true};
    for (int n = 0; n < kFillRuns; ++n) {
        // Both lists grow together, so the stage, which deals out outfits by index, dresses user
        // 50000 + n in forty-n.xml.
        options.contacts.push_back(kFirstUser + n);
        options.outfits.push_back(FortyItemOutfit(n));
    }
    Stage stage(options);
    if (!stage.StartPlugin() || !stage.LogIn()) {
        fill.figure = refresh->figure = L"the log-in did not end";
        return fill;
    }
    // From here on the bare downloads and the plug-in's meet the same delay.
    stage.Service().Http().Inject("", {.delay = kServerDelay});
    const auto files = Util::Core::GetService<IVezzoFileMgr>();
    const auto loader = Util::Core::GetService<IVezzo2FileLoader>();
    const std::wstring bareFolder = stage.DataFolder() + L"bare\\";
    std::filesystem::create_directories(bareFolder);

    std::vector<double> bare, filled, answered;
    for (int n = 0; n < kFillRuns; ++n) {
        const DWORD uin = kFirstUser + n;
        // The XML must stand first, because BareFetch loads its first address alone. With the
        // forty items that makes 41 addresses.
        std::vector<std::wstring> urls = {stage.Service().Http().Url(Service::XmlPath(uin, Service::XmlKind::Avatar))};
        for (const DWORD item : FortyItems(n))
            urls.push_back(stage.Service().Http().Url(Service::ItemPath(item, 1, 3)));
        // The prefix keeps the runs apart: file 17 of run 0 is stored as "0-17".
        bare.push_back(BareFetch(urls, bareFolder + std::to_wstring(n) + L"-").Run(stage.loop));

        // The log-in may already have brought events for this user; waiting for a higher count
        // accepts just the one that follows.
        const size_t before = stage.Updates(uin);
        // Clears the mark of an earlier completion, so that 0 below means that none was logged
        // during this fill.
        stage.ForgetItemsComplete();
        const double begin = NowMs();
        files->UpdateVezzo(uin, TRUE);
        const bool updated = stage.loop.RunUntil([&] { return stage.Updates(uin) > before; }, kLimitMs);
        const double end = NowMs();
        if (!updated || stage.LastResult(uin) != 0 || stage.ItemsCompleteAt() == 0) {
            fill.figure = L"the refresh of " + std::to_wstring(uin) + L" failed";
            return fill;
        }
        // Ends at the last stored item, which is comparable with the bare downloads. The other
        // time runs on until the update event.
        filled.push_back(stage.ItemsCompleteAt() - begin);
        answered.push_back(end - begin);
    }
    const double bareMs = Median(bare), filledMs = Median(filled), answeredMs = Median(answered);
    // Checked before the ratio is formed, since a failed run's -1 would distort the median.
    if (std::ranges::any_of(bare, [](double ms) { return ms < 0; })) {
        fill.figure = L"a bare download failed";
        return fill;
    }
    const double fillRatio = filledMs / bareMs;
    fill.figure = Fixed(fillRatio, 2) + L" x";
    fill.met = fillRatio <= kFillGoal;
    fill.notes = {L"median of " + std::to_wstring(kFillRuns) + L": " + Fixed(filledMs, 0) +
                      L" ms until the last item is stored, " + Fixed(bareMs, 0) + L" ms the bare downloads",
                  L"the avatar-update event, after the player has drawn the snapshot: " + Fixed(answeredMs, 0) +
                      L" ms"};

    // Each user again, now that his files are current.
    std::vector<double> refreshed, probed;
    // Taken after the fills, so that the difference at the end covers the refreshes alone.
    const size_t requests = stage.Service().Http().Requests().size();
    for (int run = 0; run < kRefreshRuns; ++run) {
        // The users take turns: runs 0, 5 and 10 are user 50000.
        const DWORD uin = kFirstUser + run % kFillRuns;
        CYKBSTR avatarXml, functionXml;
        BOOL complete = FALSE;
        std::vector<CYKStringW> items;
        loader->GetXmlFiles(uin, avatarXml.Put(), functionXml.Put(), &complete);
        loader->GetItemFileList(uin, FALSE, &items);
        loader->GetItemFileList(uin, TRUE, &items);
        std::vector<std::wstring> xmlFiles;
        // The paths are converted before ReadAndProbe starts its clock, so this work does not
        // inflate the baseline.
        for (const CYKBSTR* xml : {&avatarXml, &functionXml})
            xmlFiles.push_back(FS::ConvertToPureFile(xml->Text()).c_str());
        for (CYKStringW& item : items)
            item = FS::ConvertToPureFile(item);
        // Baseline and refresh alternate on the same user, so a change in the machine's load falls
        // on both.
        probed.push_back(ReadAndProbe(xmlFiles, items));

        const size_t before = stage.Updates(uin);
        const double begin = NowMs();
        files->UpdateVezzo(uin, FALSE);
        const bool updated = stage.loop.RunUntil([&] { return stage.Updates(uin) > before; }, kLimitMs);
        refreshed.push_back(NowMs() - begin);
        // A current avatar is answered with 2, where a fill is answered with 0. The XML files must
        // also have been reported complete, or the baseline would have read less than the refresh
        // needs.
        if (!updated || stage.LastResult(uin) != 2 || !complete) {
            refresh->figure = L"the refresh of " + std::to_wstring(uin) + L" did not answer that it is current";
            return fill;
        }
    }
    const size_t asked = stage.Service().Http().Requests().size() - requests;
    const double refreshedMs = Median(refreshed), probedMs = Median(probed);
    const double refreshRatio = refreshedMs / probedMs;
    refresh->figure = Fixed(refreshRatio, 2) + L" x, " + std::to_wstring(asked) + L" requests";
    // The last condition keeps out failed probes: a median of -1 would give a negative ratio,
    // which is below the goal of 4.
    refresh->met = refreshRatio <= kRefreshGoal && asked == 0 && probedMs > 0;
    refresh->notes = {L"median of " + std::to_wstring(kRefreshRuns) + L": " + Fixed(refreshedMs, 2) +
                      L" ms the refresh, " + Fixed(probedMs, 2) + L" ms reading and probing"};
    return fill;
}

} // namespace Bench
