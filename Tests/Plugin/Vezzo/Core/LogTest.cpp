/*
 * Checks what the log macros and the performance scopes write to the host's journal. The fixture
 * hooks the journal and collects log lines and marks, which the tests compare by text, level,
 * module and function. The helpers that shorten a function signature, mask the value-added
 * signature and build a trace name are also called directly.
 */
#include "Core/Log.h"
#include "Core/PerfScope.h"

#include "Support/HostTest.h"

#include <gmock/gmock.h>

// At global scope, as the plug-in's classes are.
class LogSample {
public:
    void Work(int count, const CYKStringW& what)
    {
        // String objects are passed to %s as they are, without a conversion at the call.
        VEZZO_LOG(LogKey::Vezzolog, L"%d %s of %s", count, what, CYKBSTR(L"x"));
        // The assertion sits in a lambda, yet must be recorded under the enclosing
        // LogSample::Work.
        [&] { VEZZO_LOG_ASSERT(L"找不到%s", what); }();
    }

    void Early(bool leave)
    {
        // The end mark comes from leaving the scope, so the early return below needs no code of
        // its own.
        VEZZO_PERF_SCOPE(1, L"*.LogSample::Early");
        if (leave)
            return;
        VEZZO_LOG(LogKey::Vezzo, L"on");
    }
};

namespace {

class LogTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        host().journal.onLog = [this](const Host::LogLine& line) { logs.push_back(line); };
        host().journal.onPerfMark = [this](const Host::PerfMark& mark) { marks.push_back(mark); };
    }

    std::vector<Host::LogLine> logs;
    std::vector<Host::PerfMark> marks;
};

TEST_F(LogTest, RecordsTheLevelModuleFunctionAndFormattedText)
{
    LogSample().Work(2, L"items");

    // With no arguments the text must be written as it stands. Formatted, its %s and %d would read
    // arguments that were never passed.
    VEZZO_LOG(LogKey::Vezzo, L"http://a/?q=%s%d%20");

    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[2].text, L"http://a/?q=%s%d%20");
    EXPECT_EQ(logs[0].level, 3);
    EXPECT_EQ(logs[0].module, L"Vezzolog");
    EXPECT_EQ(logs[0].function, L"LogSample::Work");
    EXPECT_EQ(logs[0].text, L"2 items of x");
    EXPECT_EQ(logs[1].level, 2);
    EXPECT_EQ(logs[1].module, L"Assert");
    EXPECT_EQ(logs[1].function, L"LogSample::Work");
    EXPECT_EQ(logs[1].text, L"找不到items");
}

TEST(FunctionName, IsClassAndMethodOfTheSignature)
{
    // Return type, parameters, the "with" clause and a trailing lambda are cut off, while
    // namespaces and the class's template parameter stay. Cutting at the first space or bracket
    // would not do: the vector return type has "::" and a space inside its own angle brackets. An
    // empty signature gives an empty name.
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"virtual HRESULT CVezzoEntry::OnStartup(IHostCore*, BOOL)", L"CVezzoEntry::OnStartup"},
        {"void CReportHelper::ReportClickData(int)", L"CReportHelper::ReportClickData"},
        {"HRESULT Holders::TimerCallback<T>::OnTimer(UINT) [with T = CMiscTSFetcher]",
         L"Holders::TimerCallback<T>::OnTimer"},
        {"std::vector<Microsoft::WRL::ComPtr<T> > GetExtensionList() [with I = IReportExt]", L"GetExtensionList"},
        {"CVezzoEntry::OnStartup(IHostCore*, BOOL)::<lambda(IPluginEventExt*)>", L"CVezzoEntry::OnStartup"},
        {"CYKStringW Util::GF::PluginLayout(const CYKStringW&)", L"Util::GF::PluginLayout"},
        {"", L""},
    };
    for (const auto& [signature, name] : cases)
        EXPECT_EQ(FunctionName(signature), name) << signature;
}

TEST_F(LogTest, NeverWritesTheSignature)
{
    const CYKStringW signature = Util::Misc::Get32ByteValueAddedSign();
    ASSERT_EQ(signature.size(), 64u);
    const CYKStringW lower = ToLower(signature);

    VEZZO_LOG(LogKey::Vezzo, L"http://a/?key=%s&k2=%s&end", signature, lower);
    // Two signatures in a row, one in lower case, must both be masked: 128 characters become two
    // runs of eight asterisks, 16 in all.
    LogRecordText(L"file", 1, L"F", 3, LogKey::VezzoUrl, L"callFlash(" + lower + signature + L")");

    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].text, L"http://a/?key=********&k2=********&end");
    EXPECT_EQ(logs[1].text, L"callFlash(****************)");
    EXPECT_EQ(MaskSignature(L"no signature here"), L"no signature here");
    // One character short of the full 64 is no match, so the text stays unchanged.
    EXPECT_EQ(MaskSignature(signature.substr(0, 63)), signature.substr(0, 63));
}

TEST_F(LogTest, AScopeWritesItsTwoMarksHoweverItIsLeft)
{
    LogSample().Early(true);
    LogSample().Early(false);

    ASSERT_EQ(marks.size(), 4u);
    // Two calls give four marks: even indexes are begins and odd ones ends, so the scopes do not
    // overlap.
    for (size_t i = 0; i < marks.size(); ++i) {
        EXPECT_EQ(marks[i].name, i % 2 ? L"*.LogSample::Early.End" : L"*.LogSample::Early.Begin");
        EXPECT_EQ(marks[i].function, L"LogSample::Early");
        EXPECT_EQ(marks[i].level, 1);
    }
    EXPECT_EQ(MakeTraceName(L""), L"<>");
}

TEST_F(LogTest, ATransactionScopeEndsWithTheTimeItTook)
{
    {
        // The inner block ends the scope before the marks are read. Advancing the loop gives it
        // time to measure, and the template brackets in both names must come through unchanged.
        const CPerfTransScope scope(L"file", 1, 2, L"Holder<class X>::OnTimer", L"*.COMSINK-OnTimer<Addr-0x1>");
        host().loop.Advance(10);
    }

    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].name, L"*.COMSINK-OnTimer<Addr-0x1>.Begin");
    EXPECT_EQ(marks[1].name, L"*.COMSINK-OnTimer<Addr-0x1>.End");
    EXPECT_EQ(marks[1].function, L"Holder<class X>::OnTimer");
    EXPECT_GT(marks[1].elapsedMs, 0);
}

} // namespace
