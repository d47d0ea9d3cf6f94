#include "Cache/VezzoFileAccessTimeModify.h"

#include "Core/Log.h"
#include "SharedFileFixture.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

constexpr wchar_t kIdleCall[] = L"CYKIdleCallback<class CVezzoFileAccessTimeModify>::OnIdle";
constexpr wchar_t kQueued[] = L"[CVezzoFileAccessTimeModify]:将Vezzo文件(path=";
constexpr wchar_t kTouched[] = L"[CVezzoFileAccessTimeModify]----InternalModifyAccessTime---修改了Vezzo文件(path=";

// A time long before any test runs.
constexpr FILETIME kLongAgo{0x00000000, 0x01C00000};

class AccessTimeTest : public SharedFileTesting::SharedFileTest {
protected:
    void SetUp() override
    {
        SharedFileTest::SetUp();
        Listen();
    }

    // To this run of the host.
    void Listen()
    {
        host().client.vistaOrLater = true;
        host().journal.onLog = [this](const Host::LogLine& line) {
            if (line.module == LogKey::AccessTime)
                logs.push_back(line.text);
        };
        host().journal.onPerfMark = [this](const Host::PerfMark& mark) {
            if (mark.function == kIdleCall && mark.name.ends_with(L".Begin"))
                ++idleCalls;
        };
    }

    void TearDown() override
    {
        refresher.reset();
        host().journal.onLog = nullptr;
        host().journal.onPerfMark = nullptr;
        SharedFileTest::TearDown();
    }

    // A file in the data folder that was last read long ago.
    std::wstring OldFile(const std::wstring& name)
    {
        const std::wstring path = L"GlobalDataMisc:Vezzo\\" + name;
        Write(path, "cached");
        const Com::UniqueHandle file(::CreateFileW(host().files.Resolve(path).c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                                   nullptr, OPEN_EXISTING, 0, nullptr));
        EXPECT_TRUE(SetFileTime(file.get(), nullptr, &kLongAgo, nullptr));
        return path;
    }

    bool WasTouched(const std::wstring& path)
    {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        EXPECT_TRUE(GetFileAttributesExW(host().files.Resolve(path).c_str(), GetFileExInfoStandard, &data));
        return CompareFileTime(&data.ftLastAccessTime, &kLongAgo) > 0;
    }

    // One idle pass.
    void Pass() { host().loop.Advance(Host::Timers::kIdlePaceMs); }

    size_t Count(std::wstring_view start) const
    {
        return std::ranges::count_if(logs, [&](const std::wstring& text) { return text.starts_with(start); });
    }

    std::optional<CVezzoFileAccessTimeModify> refresher{std::in_place};
    std::vector<std::wstring> logs;
    int idleCalls = 0;
};

TEST_F(AccessTimeTest, TouchesTenFilesAnIdlePassAndThenWithdrawsItsIdleCall)
{
    std::vector<std::wstring> files;
    for (int i = 0; i < 25; ++i)
        files.push_back(OldFile(L"item" + std::to_wstring(i) + L".swf"));
    for (const std::wstring& file : files)
        refresher->AddFile(file, TRUE);
    EXPECT_EQ(Count(kQueued), 25u);
    EXPECT_EQ(logs.front(), kQueued + host().files.Resolve(files.front()) + L")加入修改最后访问时间队列");

    std::vector<size_t> touched;
    for (int pass = 0; pass < 4; ++pass) {
        const size_t before = Count(kTouched);
        Pass();
        touched.push_back(Count(kTouched) - before);
    }
    host().loop.Advance(1000);

    EXPECT_THAT(touched, ElementsAre(10u, 10u, 5u, 0u));
    EXPECT_EQ(idleCalls, 3);
    EXPECT_TRUE(std::ranges::all_of(files, [&](const std::wstring& file) { return WasTouched(file); }));
}

TEST_F(AccessTimeTest, HandlesEachPathAsGivenOncePerRun)
{
    const std::wstring file = OldFile(L"default_av_boy.swf");
    refresher->AddFile(file, TRUE);
    refresher->AddFile(file, TRUE);
    Pass();
    refresher->AddFile(file, TRUE);
    // The same file by another name is another path.
    refresher->AddFile(host().files.Resolve(file), TRUE);
    Pass();

    EXPECT_EQ(Count(kQueued), 2u);
    EXPECT_EQ(Count(kTouched), 2u);
}

TEST_F(AccessTimeTest, AFileQueuedWithoutArmingWaitsForTheNextArmedPass)
{
    const std::wstring waiting = OldFile(L"waiting.swf");
    refresher->AddFile(waiting, FALSE);
    host().loop.Advance(1000);
    EXPECT_FALSE(WasTouched(waiting));
    EXPECT_EQ(idleCalls, 0);

    refresher->AddFile(OldFile(L"armed.swf"), TRUE);
    Pass();

    EXPECT_TRUE(WasTouched(waiting));
}

TEST_F(AccessTimeTest, AFileThatCannotBeTouchedIsDroppedWithoutAWord)
{
    refresher->AddFile(L"GlobalDataMisc:Vezzo\\missing.swf", TRUE);
    refresher->AddFile(L"", TRUE);
    Pass();
    Pass();

    EXPECT_EQ(Count(kTouched), 0u);
    EXPECT_EQ(idleCalls, 1);
}

TEST_F(AccessTimeTest, DoesNothingBeforeVista)
{
    host().client.vistaOrLater = false;
    const std::wstring file = OldFile(L"old.swf");

    refresher->AddFile(file, TRUE);
    refresher->AddFile(DWORD(42), TRUE);
    host().loop.Advance(1000);

    EXPECT_THAT(logs, IsEmpty());
    EXPECT_EQ(idleCalls, 0);
    EXPECT_FALSE(WasTouched(file));
}

// A run of the host may end while passes are armed; the refresher keeps nothing of it, and works on in the next run.
TEST_F(AccessTimeTest, OutlivesTheHostWhileWorkIsArmed)
{
    EXPECT_EQ(&CVezzoFileAccessTimeModify::GetInstance(), &CVezzoFileAccessTimeModify::GetInstance());
    const std::wstring first = OldFile(L"first.swf");
    refresher->AddFile(first, TRUE);

    RestartPlugin();
    Listen();
    const std::wstring second = OldFile(L"second.swf");
    refresher->AddFile(second, TRUE);
    Pass();

    EXPECT_TRUE(WasTouched(first));
    EXPECT_TRUE(WasTouched(second));
}

} // namespace
