// The log-in's work for a long contact list against a short one: the time that the user-interface thread spends in the
// calls from the start of the plug-in until every contact's time stamps have come and the own avatar is refreshed.
#include "Bench.h"

#include <numeric>

namespace Bench {

namespace {

constexpr DWORD kFirstContact = 100000;
constexpr DWORD kFewContacts = 500;
constexpr DWORD kManyContacts = 5000;
constexpr int kRuns = 2;
constexpr double kGoal = 11;
// What the log-in brings about after it ends, such as the own snapshot, is counted too.
constexpr double kAfterMs = 500;

// The least work of the runs, in milliseconds; negative when a log-in did not end.
double LogInWorkMs(DWORD contacts, size_t* calls)
{
    double least = -1;
    for (int run = 0; run < kRuns; ++run) {
        StageOptions options;
        options.contacts.resize(contacts);
        std::iota(options.contacts.begin(), options.contacts.end(), kFirstContact);
        Stage stage(options);
        CallTimes times;
        if (!stage.StartPlugin(&times) || !stage.LogIn(&times))
            return -1;
        stage.loop.RunFor(kAfterMs, &times);
        if (least < 0 || times.Sum() < least) {
            least = times.Sum();
            *calls = times.Count();
        }
    }
    return least;
}

} // namespace

Result LogInWork()
{
    Result result{.measure = L"log-in work for 5,000 contacts against 500", .goal = L"<= " + Fixed(kGoal, 0) + L" x"};
    size_t fewCalls = 0, manyCalls = 0;
    const double few = LogInWorkMs(kFewContacts, &fewCalls);
    const double many = LogInWorkMs(kManyContacts, &manyCalls);
    if (few <= 0 || many < 0) {
        result.figure = L"a log-in did not end";
        return result;
    }
    const double ratio = many / few;
    result.figure = Fixed(ratio, 2) + L" x";
    result.met = ratio <= kGoal;
    result.notes = {Fixed(many, 0) + L" ms in " + std::to_wstring(manyCalls) + L" calls against " + Fixed(few, 0) +
                    L" ms in " + std::to_wstring(fewCalls) + L" calls, the least of " + std::to_wstring(kRuns)};
    return result;
}

} // namespace Bench
