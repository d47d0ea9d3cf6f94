/*
 * Counts through the data report helpers and checks the bodies that the host collects. Counters
 * are kept by report id and name; Collect first lets advised sinks add to them, then has
 * registered codecs turn them into bytes.
 */
#include "Support/HostTest.h"

namespace {

constexpr DWORD kReport = 0x20000007;
constexpr DWORD kOtherReport = 0x20000009;

class Codec final : public CYKDataReportCodecBase {
protected:
    // Serves both reports but codes no field for the other one, which yields an empty body rather
    // than no entry.
    void Code(DWORD reportId) override
    {
        if (reportId != kReport)
            return;
        CodeWord(1, L"wFirst");
        CodeWord(2, L"wSecond");
    }
};

// Adds to a counter at the last moment before the reports are collected.
class LastMinute final : public Com::Object<IYKDataReportEvent> {
public:
    STDMETHODIMP OnPreReport(DWORD) override
    {
        Util::DataReport::IncHelper(kReport, L"wSecond", 1);
        return S_OK;
    }
    STDMETHODIMP OnDownloadStrategyFinish() override { return S_OK; }
};

using DataReportsTest = HostTest;

TEST_F(DataReportsTest, CollectsTheCountersThroughTheirCodecs)
{
    ComPtr<IHostDataReport> service;
    EXPECT_HRESULT_SUCCEEDED(host().core.Interface()->GetService(__uuidof(IHostDataReport),
                                                                 reinterpret_cast<void**>(service.GetAddressOf())));
    EXPECT_TRUE(service);

    const auto codec = Com::Make<Codec>();
    EXPECT_TRUE(Util::DataReport::RegisterCodec(kReport, codec.Get()));
    EXPECT_TRUE(Util::DataReport::RegisterCodec(kOtherReport, codec.Get()));
    EXPECT_FALSE(Util::DataReport::RegisterCodec(kReport, nullptr));
    host().core.Advise(__uuidof(IYKDataReportEvent), Com::Make<LastMinute>().Get());

    Util::DataReport::IncHelper(kReport, L"wFirst", 2);
    Util::DataReport::IncHelper(kReport, L"wFirst", 0x101);
    Util::DataReport::IncHelper(0x38000008, L"wCounted", 1);
    EXPECT_EQ(host().dataReports.Value(0x38000008, L"wCounted"), 1u);

    const auto bodies = host().dataReports.Collect();
    // 2 + 0x101 is 0x103, coded after its field number 1 as 0x01, 0x03, high byte first. The 1 in
    // wSecond comes from LastMinute alone. Report 0x38000008 was counted but has no codec, so it
    // has no body.
    EXPECT_EQ(bodies,
              (std::map<DWORD, std::vector<BYTE>>{{kReport, {1, 0x01, 0x03, 2, 0x00, 0x01}}, {kOtherReport, {}}}));

    Util::DataReport::UnRegisterCodec(codec.Get());
    EXPECT_TRUE(host().dataReports.Collect().empty());
}

TEST_F(DataReportsTest, CountersStopAtTheirTopAndBitsOutsideAWordAreIgnored)
{
    host().dataReports.SetValue(kReport, L"dwCount", 0xFFFFFFF0);
    // The sum would wrap round to 0xF0; the counter stays at its top instead.
    Util::DataReport::IncHelper(kReport, L"dwCount", 0x100);
    EXPECT_EQ(host().dataReports.Value(kReport, L"dwCount"), 0xFFFFFFFFu);

    // Bits 0, 4 and 31 give 0x1 + 0x10 + 0x80000000; 32 and -1 change nothing.
    for (const int bit : {0, 4, 31, 32, -1})
        Util::DataReport::SetDataReportBit(kReport, L"dwBits", bit);
    EXPECT_EQ(host().dataReports.Value(kReport, L"dwBits"), 0x80000011u);
}

} // namespace
