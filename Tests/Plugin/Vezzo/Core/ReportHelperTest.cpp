/*
 * Checks the two jobs of the report helper: announcing reports to extensions, and counting values
 * that are later coded into bodies for the host's report service. The fixture makes the host's
 * core known to the plug-in and subscribes a listener that notes each announced report, while the
 * journal supplies the performance marks. Counting goes through static functions that register a
 * codec with the host, so the codec has to be released after each test.
 */
#include "Core/ReportHelper.h"

#include "Core/HostAccess.h"
#include "Support/HostTest.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class Reports final : public Com::Object<IReportExt> {
public:
    STDMETHODIMP OnReport(LPCWSTR report) override
    {
        heard.push_back(report);
        return S_OK;
    }

    std::vector<std::wstring> heard;
};

class ReportTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        reports = Com::Make<Reports>();
        Util::Core::SetCore(host().core.Interface());
        host().core.Advise(__uuidof(IReportExt), reports.Get());
        host().journal.onPerfMark = [this](const Host::PerfMark& mark) { marks.push_back(mark); };
    }

    void TearDown() override
    {
        // The codec is given back while the core is still set. It was registered through static
        // functions, so no object's destructor would do this, and the next test would start with
        // it.
        CReportHelper::ReleaseCodec();
        Util::Core::SetCore(nullptr);
        reports.Reset();
        HostTest::TearDown();
    }

    ComPtr<Reports> reports;
    std::vector<Host::PerfMark> marks;
};

TEST_F(ReportTest, AnnouncesAClickByItsReportGuid)
{
    // 1 and 52 are the two ends of the click table; the next test shows that 0 and 53 already fall
    // outside.
    CReportHelper::ReportClickData(1);
    CReportHelper::ReportClickData(52);

    EXPECT_THAT(reports->heard,
                ElementsAre(L"2A2AF775-703C-4445-B97F-E8FB63A736A5", L"4208F99A-96C4-42bd-89A2-7EC7584727A3"));
    // Each click writes a begin and an end mark, hence four.
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[0].name, L"*.ExtPt-CallExten<OnReport(bsReport)>.Begin");
    EXPECT_EQ(marks[0].function, L"CReportHelper::ReportClickData");
}

TEST_F(ReportTest, IgnoresClicksOutsideTheTable)
{
    // An id outside the table must stop before the performance scope, or marks would be written
    // for a report that is never sent.
    for (const int id : {0, -1, 53})
        CReportHelper::ReportClickData(id);

    EXPECT_THAT(reports->heard, IsEmpty());
    EXPECT_THAT(marks, IsEmpty());
}

// A component's own outcome: logged, then announced under the component's function, not the helper's.
struct Downloader {
    static void Finish()
    {
        // VEZZO_HERE is expanded here, so the log line and the marks carry this function. The text
        // ends in a percent sign, which must not be read as a format.
        CReportHelper::ReportOutcome(VEZZO_HERE, L"下载成功 100%", L"7FEC1724-08BB-4368-8b24-F61A89444B69");
    }
};

TEST_F(ReportTest, AnOutcomeIsLoggedAndAnnouncedUnderTheReportingFunction)
{
    std::vector<Host::LogLine> logs;
    host().journal.onLog = [&](const Host::LogLine& line) { logs.push_back(line); };

    Downloader::Finish();

    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].level, 3);
    EXPECT_EQ(logs[0].module, L"VezzoReport");
    EXPECT_EQ(logs[0].function, L"{anonymous}::Downloader::Finish");
    EXPECT_EQ(logs[0].text, L"下载成功 100%");
    EXPECT_THAT(reports->heard, ElementsAre(L"7FEC1724-08BB-4368-8b24-F61A89444B69"));
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].level, 2);
    EXPECT_EQ(marks[0].function, L"{anonymous}::Downloader::Finish");
    // The mark holds the report's id as a quoted literal, whereas a click's mark shows only the
    // parameter name bsReport.
    EXPECT_EQ(marks[0].name, L"*.ExtPt-CallExten<OnReport(L\"7FEC1724-08BB-4368-8b24-F61A89444B69\")>.Begin");
    EXPECT_EQ(marks[1].name, L"*.ExtPt-CallExten<OnReport(L\"7FEC1724-08BB-4368-8b24-F61A89444B69\")>.End");
}

TEST_F(ReportTest, CountsAndCodesTheCountersInTheServersOrder)
{
    // The amounts differ, so a counter coded into the wrong field would show. Silence is counted
    // twice, 7 + 0x100 = 263, to prove that amounts add up and that the high byte is kept: 263 is
    // 1 * 256 + 7. A field is coded as its number, the high byte and the low byte, so field 7
    // becomes 7, 1, 7.
    const std::pair<int, DWORD> counts[] = {
        {ReportCounter::StatusOnline, 1},  {ReportCounter::StatusAway, 2},        {ReportCounter::StatusInvisible, 3},
        {ReportCounter::StatusOffline, 4}, {ReportCounter::StatusBusy, 5},        {ReportCounter::StatusZumi, 6},
        {ReportCounter::StatusSilence, 7}, {ReportCounter::StatusSilence, 0x100}, {ReportCounter::InputAction, 9},
        {ReportCounter::FaceAction, 8},
    };
    for (const auto& [counter, amount] : counts)
        CReportHelper::IncReportData(counter, amount);

    // The sum can be read by name before the bodies are collected.
    EXPECT_EQ(host().dataReports.Value(ReportId::Status, L"wCountVezzoStatusOffline"), 4u);
    const auto bodies = host().dataReports.Collect();
    ASSERT_TRUE(bodies.contains(ReportId::Status));
    // Offline is field 3 and Invisible field 4.
    EXPECT_THAT(bodies.at(ReportId::Status),
                ElementsAre(1, 0, 1, 2, 0, 2, 3, 0, 4, 4, 0, 3, 5, 0, 6, 6, 0, 5, 7, 1, 7));
    // Counters that were never raised are sent as zeros, not left out. At three bytes a field, the
    // 9 and 21 bytes checked below are three and seven fields.
    EXPECT_THAT(bodies.at(ReportId::Snapshots), ElementsAre(1, 0, 0, 2, 0, 0, 3, 0, 0));
    EXPECT_EQ(bodies.at(ReportId::Features).size(), 9u);
    EXPECT_EQ(bodies.at(ReportId::SnapshotResults).size(), 21u);
    // The face actions and the typing counted by the avatar movie are sent too.
    ASSERT_TRUE(bodies.contains(ReportId::Actions));
    // FaceAction is field 1 and InputAction field 2, although the test counts them the other way
    // round: the order comes from the table, not from the calls.
    EXPECT_THAT(bodies.at(ReportId::Actions), ElementsAre(1, 0, 8, 2, 0, 9));
}

TEST_F(ReportTest, ACounterOutsideTheTableRegistersTheCodecButCountsNothing)
{
    // 52 is a valid click id but not a valid counter, so the two tables have different limits.
    // Registration happens before the counter is looked up, which is why the codecs are there
    // while the seven status fields stay zero.
    CReportHelper::IncReportData(75, 1);
    CReportHelper::IncReportData(52, 1);

    EXPECT_EQ(host().dataReports.codecs.size(), 5u);
    EXPECT_THAT(host().dataReports.Collect().at(ReportId::Status),
                ElementsAre(1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 6, 0, 0, 7, 0, 0));
}

TEST_F(ReportTest, WithoutTheReportServiceCountsAndRegistersLater)
{
    // With the service gone no codec can be registered, but that must not cost the count: the 2 is
    // still stored.
    host().core.SetService(__uuidof(IHostDataReport), nullptr);
    CReportHelper::IncReportData(ReportCounter::FaceAction, 2);

    EXPECT_TRUE(host().dataReports.codecs.empty());
    EXPECT_EQ(host().dataReports.Value(ReportId::Actions, L"wCountVezzoFaceActionCount"), 2u);
}

TEST_F(ReportTest, TheComponentHandsOutItsCodecAndWithdrawsTheRegisteredOne)
{
    const ComPtr<CReportHelper> helper = Com::Make<CReportHelper>();
    ComPtr<IUnknown> codec;
    EXPECT_EQ(helper->GetExtension(__uuidof(IYKDataReportCodecExt), 0, 0, &codec), S_OK);
    // The component is its own codec, so COM identity is compared and not the raw pointers, which
    // may belong to different interfaces of one object.
    EXPECT_TRUE(Com::IsSameObject(codec, static_cast<IPluginComponent*>(helper.Get())));
    // Starts out holding the codec, so the null check shows that a refused request does not leave
    // the old pointer in place.
    ComPtr<IUnknown> other = codec;
    EXPECT_EQ(helper->GetExtension(__uuidof(IReportExt), 0, 0, &other), E_NOINTERFACE);
    EXPECT_EQ(other.Get(), nullptr);
    EXPECT_EQ(helper->GetExtension(__uuidof(IYKDataReportCodecExt), 0, 0, nullptr), E_INVALIDARG);

    CReportHelper::IncReportData(ReportCounter::SnapShot, 1);
    ASSERT_EQ(host().dataReports.codecs.size(), 5u);
    // The codecs were registered by the static function and not by this instance, yet its OnUnInit
    // withdraws all five.
    EXPECT_EQ(helper->OnUnInit(), S_OK);
    EXPECT_TRUE(host().dataReports.codecs.empty());
}

} // namespace
