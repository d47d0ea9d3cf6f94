// The benchmark: the five measures on a release build, one run each, printed as a table. It answers 0 also when a
// goal is missed, and says so; it is no test.
//
//     VezzoBench.exe [fill] [login] [calls] [chats]     only those measures; all without an argument
#include "Bench.h"

#include "Player/PlayerSetup.h"

#include <cstdio>

namespace {

// Writes UTF-8 bytes whatever the console's locale, and flushes so that progress shows at once
// even when the output goes to a pipe.
void Print(const std::wstring& text)
{
    const CYKStringA bytes = Util::Convert::UnicodeToUtf8(text + L"\n");
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    fflush(stdout);
}

// Longer text is not cut; it pushes the rest of its row to the right.
std::wstring Padded(std::wstring text, size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), L' ');
    return text;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // The program's own name is left out, so no argument leaves the list empty, which selects
    // every measure.
    const std::vector<std::wstring> chosen(argv + 1, argv + argc);
    const auto wanted = [&](const wchar_t* name) { return chosen.empty() || std::ranges::count(chosen, name) > 0; };
    // Declared before the measures, so COM stays initialized until everything they create is gone.
    const Com::Apartment apartment;
    if (!Sandbox::Player::Use(9))
        Print(L"The player could not be registered in this prefix; the snapshots fail");

    std::vector<Bench::Result> results;
    // Keeps the result for the table and prints its figure straight away, since a measure can run
    // for minutes. The reference is used before another push_back could move the results.
    const auto measure = [&](const std::function<Bench::Result()>& run) {
        results.push_back(run());
        const Bench::Result& last = results.back();
        Print(L"  " + last.measure + L": " + last.figure);
    };
    Print(L"Measuring");
    if (wanted(L"fill")) {
        Bench::Result refresh;
        // This one run yields two rows. The refresh comes back through the pointer, so it is added
        // and printed by hand after the fill.
        measure([&] { return Bench::FillAndRefresh(&refresh); });
        results.push_back(refresh);
        Print(L"  " + refresh.measure + L": " + refresh.figure);
    }
    if (wanted(L"login"))
        measure(Bench::LogInWork);
    if (wanted(L"calls"))
        measure(Bench::CallsWhileLoading);
    if (wanted(L"chats"))
        measure(Bench::ChatWindows);
    Sandbox::Player::Use(0);

    constexpr size_t kMeasureWidth = 68, kFigureWidth = 46, kGoalWidth = 50;
    Print(std::wstring());
    Print(Padded(L"measure", kMeasureWidth) + Padded(L"figure", kFigureWidth) + Padded(L"goal", kGoalWidth) +
          L"result");
    size_t missed = 0;
    for (const Bench::Result& result : results) {
        // Counted in rows, not in runs: fill alone can add two.
        missed += result.met ? 0 : 1;
        Print(Padded(result.measure, kMeasureWidth) + Padded(result.figure, kFigureWidth) +
              Padded(result.goal, kGoalWidth) + (result.met ? L"met" : L"MISSED"));
        for (const std::wstring& note : result.notes)
            Print(L"    " + note);
    }
    Print(std::wstring());
    if (missed == 0)
        Print(L"Every goal is met.");
    else
        Print(std::to_wstring(missed) + L" of " + std::to_wstring(results.size()) + L" goals are missed.");
    return 0;
}
