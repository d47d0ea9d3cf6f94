#include "Support/HostTest.h"

#include "Sdk/Log.h"

namespace {

void Log(int level, LPCWSTR module, LPCWSTR function, LPCWSTR format, ...)
{
    const tagLogObj record{level, 42, GetCurrentThreadId(), GetTickCount(), 0, 0, L"Vezzo.cpp", function};
    va_list arguments;
    va_start(arguments, format);
    YKLog_DoYKLogVW(&record, module, format, arguments);
    va_end(arguments);
}

class JournalTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        host().journal.onLog = [this](const Host::LogLine& line) { lines.push_back(line); };
        host().journal.onPerfMark = [this](const Host::PerfMark& mark) { marks.push_back(mark); };
    }

    std::vector<Host::LogLine> lines;
    std::vector<Host::PerfMark> marks;
};

TEST_F(JournalTest, ARecordIsFormattedAndHandedOn)
{
    Log(2, L"Assert", L"CVezzoEntry::OnStartup", L"%s(%lu) %d", L"主影片下载失败", DWORD{10001}, -1);
    Log(3, nullptr, nullptr, nullptr);
    Host::Journal::Log(L"the host's own");

    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, 2);
    EXPECT_EQ(lines[0].module, L"Assert");
    EXPECT_EQ(lines[0].function, L"CVezzoEntry::OnStartup");
    EXPECT_EQ(lines[0].text, L"主影片下载失败(10001) -1");
    EXPECT_EQ(lines[1].text, L"");
    EXPECT_EQ(lines[2].text, L"the host's own");

    YKLog_DoYKLogVW(nullptr, L"Vezzo", L"ignored", nullptr);
    host().journal.onLog = nullptr;
    Log(3, L"Vezzo", L"F", L"nobody listens");
    EXPECT_EQ(lines.size(), 3u);
}

TEST_F(JournalTest, MarksAndTransactionsAreHandedOn)
{
    Util::Perf::Record(L"a.cpp", 1, 1, L"CVezzoFileMgr::UpdateVezzo", L"*.CVezzoFileMgr::UpdateVezzo.Begin");
    const LONGLONG start = Util::Perf::RecordTransBegin(L"a.cpp", 2, 2, L"F", L"*.COMSINK-OnTimer<Addr-0x1>.Begin");
    Util::Perf::RecordTransEnd(start, L"a.cpp", 3, 2, L"F", L"*.COMSINK-OnTimer<Addr-0x1>.End", 50);

    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].level, 1);
    EXPECT_EQ(marks[0].function, L"CVezzoFileMgr::UpdateVezzo");
    EXPECT_EQ(marks[0].name, L"*.CVezzoFileMgr::UpdateVezzo.Begin");
    EXPECT_EQ(marks[1].name, L"*.COMSINK-OnTimer<Addr-0x1>.Begin");
    EXPECT_EQ(marks[1].elapsedMs, 0);
    EXPECT_EQ(marks[2].name, L"*.COMSINK-OnTimer<Addr-0x1>.End");
    EXPECT_GE(marks[2].elapsedMs, 0);
    EXPECT_LT(marks[2].elapsedMs, 60000);
}

} // namespace
