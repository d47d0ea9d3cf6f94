// What comes from outside, changed at random from good samples and delivered along its real road: the service's
// datagram replies and pushes, commands from other clients, the shared files, the XML cabinets and item files, the
// GIFs, the news, pictures, a peer's picture and the frames of its link, and the movies' calls. After each input the
// process must live, the host's loop must answer, and nothing may have been written outside the plug-in's own folders;
// at the end no COM object may be left alive.
//
// A short run with a fixed seed is part of every test run. The environment makes it longer, or replays one input:
//
//     VEZZO_MUTATION_INPUTS=100000   inputs of all kinds together (each kind takes its share)
//     VEZZO_MUTATION_SEED=12345      the run's seed; each input's seed is made from it, its kind and its place
//     VEZZO_MUTATION_FIRST=417       the place of the first input, so that INPUTS=1 makes input 417 again
//
// A failure names the kind, place and seed of the input that caused it; so does a crash or a hang, on the error
// stream, before the process ends.
#include "Plugin/Vezzo/Avatar/ChatAvatar.h"
#include "Server/Cabinet.h"
#include "Server/PeerDirectory.h"
#include "Server/PelmoPeers.h"
#include "Server/Service.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"
#include "Support/Mutator.h"

#include "Core/HostAccess.h"
#include "Flash/FlashAvatar.h"
#include "Host/Ui/Automation.h"
#include "Host/Ui/FlashElement.h"
#include "Image/CxImage.h"
#include "Include/IContactImageMgr.h"
#include "News/VezzoMsgChannelMgr.h"
#include "Platform/Image/Data/Pictures.h"
#include "Platform/Image/MemoryFile.h"
#include "Player/PlayerSetup.h"
#include "Services/IMiscTSFetcher.h"
#include "Services/ISelfImageMgr.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IVezzo2TSMgr.h"
#include "Services/IVezzoMsgChannelMgr.h"
#include "Services/IYKVezzoActionMgr.h"
#include "Services/IYKVezzoFileLoader.h"

#include <psapi.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace {

using Sandbox::Service;
namespace fs = std::filesystem;

constexpr DWORD kAmy = Service::kAmy;
constexpr DWORD kBen = Service::kBen;
constexpr DWORD kCleo = Service::kCleo;
constexpr DWORD kDan = Service::kDan;
// Somebody who is no contact.
constexpr DWORD kStranger = 77777;

// Each kind's share of a run's inputs, in thousandths: fewer where an input takes long, or the input is short.
const std::map<std::wstring, size_t> kShares = {
    {L"pushes", 180},      {L"client commands", 180}, {L"stamp replies", 30}, {L"gif replies", 30},
    {L"shared files", 30}, {L"xml cabinets", 130},    {L"news", 130},         {L"pictures", 130},
    {L"movie calls", 140}, {L"peer data", 20},
};
constexpr size_t kShareWhole = 1000;
// A run that the environment does not lengthen: seconds, not minutes.
constexpr size_t kShortRunInputs = 600;
constexpr uint64_t kShortRunSeed = 20261229;
// Real time that one input may take before the run is taken for hung.
constexpr auto kHangLimit = std::chrono::seconds(90);
// Virtual time that each input is given to have every time-out of what it started pass.
constexpr DWORD kSettleMs = 31000;

struct RunSettings {
    uint64_t seed = kShortRunSeed;
    size_t inputs = kShortRunInputs;
    size_t first = 0;

    size_t InputsOf(const std::wstring& kind) const
    {
        const auto share = kShares.find(kind);
        return share == kShares.end() ? 0 : std::max<size_t>(1, inputs * share->second / kShareWhole);
    }
};

std::optional<unsigned long long> EnvironmentNumber(const char* name)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return std::nullopt;
    return std::strtoull(text, nullptr, 10);
}

const RunSettings& Settings()
{
    static const RunSettings settings = [] {
        RunSettings read;
        if (const auto seed = EnvironmentNumber("VEZZO_MUTATION_SEED"))
            read.seed = *seed;
        if (const auto inputs = EnvironmentNumber("VEZZO_MUTATION_INPUTS"))
            read.inputs = *inputs;
        if (const auto first = EnvironmentNumber("VEZZO_MUTATION_FIRST"))
            read.first = *first;
        return read;
    }();
    return settings;
}

// The input under way, for the words that a crash or a hang leaves behind.
struct CurrentInput {
    std::mutex lock;
    std::wstring kind;
    size_t index = 0;
    uint64_t seed = 0;
    std::chrono::steady_clock::time_point began;
    bool running = false;
};

CurrentInput& Current()
{
    static CurrentInput current;
    return current;
}

std::string Describe(const std::wstring& kind, size_t index, uint64_t runSeed)
{
    return "input " + std::string(kind.begin(), kind.end()) + " #" + std::to_string(index) + " of the run with seed " +
           std::to_string(runSeed) + " (VEZZO_MUTATION_SEED=" + std::to_string(runSeed) +
           " VEZZO_MUTATION_FIRST=" + std::to_string(index) + ")";
}

void TellCurrent(const char* what)
{
    CurrentInput& current = Current();
    std::lock_guard guard(current.lock);
    if (current.running)
        std::fprintf(stderr, "\n%s during %s\n", what, Describe(current.kind, current.index, Settings().seed).c_str());
    std::fflush(stderr);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*)
{
    TellCurrent("A crash");
    return EXCEPTION_CONTINUE_SEARCH;
}

// Ends the process when one input runs too long in real time: the thread that runs it may never come back to say so.
void StartWatchdog()
{
    static std::once_flag started;
    std::call_once(started, [] {
        SetUnhandledExceptionFilter(OnCrash);
        std::thread([] {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                CurrentInput& current = Current();
                bool hung = false;
                {
                    std::lock_guard guard(current.lock);
                    hung = current.running && std::chrono::steady_clock::now() - current.began > kHangLimit;
                }
                if (hung) {
                    TellCurrent("A hang");
                    TerminateProcess(GetCurrentProcess(), 3);
                }
            }
        }).detach();
    });
}

// Folders that the listing passes by: links, such as the Wine profile's link to the Unix home folder; and WinINet's
// own cookies and cache, which it keeps for the downloads and the cookie that the news asks for.
bool IsPassedBy(const fs::path& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    const std::wstring name = path.filename().wstring();
    return path.parent_path().filename() == L"Windows" && path.parent_path().parent_path().filename() == L"Microsoft" &&
           (name == L"Templates" || name == L"INetCookies" || name == L"INetCache" || name == L"History");
}

// What lies below a folder: each file's size and time of its last write.
using Listing = std::map<std::wstring, std::pair<uintmax_t, fs::file_time_type>>;

void AddListing(Listing& listing, const fs::path& root, const std::vector<fs::path>& skipped)
{
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        if (error)
            break;
        const fs::path& path = entry->path();
        if (std::ranges::any_of(skipped, [&](const fs::path& skip) { return path == skip; }) ||
            (entry->is_directory() && IsPassedBy(path))) {
            entry.disable_recursion_pending();
            continue;
        }
        // A folder's time changes with what is below it; the files tell what changed.
        std::error_code ignored;
        if (entry->is_regular_file(ignored))
            listing[path.wstring()] = {entry->file_size(ignored), entry->last_write_time(ignored)};
    }
}

std::vector<std::wstring> Changes(const Listing& before, const Listing& after)
{
    std::vector<std::wstring> changed;
    for (const auto& [path, state] : after) {
        const auto found = before.find(path);
        if (found == before.end() || found->second != state)
            changed.push_back(path);
    }
    for (const auto& [path, state] : before) {
        if (!after.contains(path))
            changed.push_back(path + L" (removed)");
    }
    return changed;
}

// The memory that the process has committed, which a leak beyond COM objects makes grow with the inputs.
size_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters{.cb = sizeof(counters)};
    return K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                   sizeof(counters))
               ? counters.PagefileUsage
               : 0;
}

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(towlower(c));
    return text;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

template <size_t N>
std::string Picture(const unsigned char (&bytes)[N])
{
    return std::string(reinterpret_cast<const char*>(bytes), N);
}

// What one datagram can carry after the header and a user number: a longer body never leaves the server.
constexpr size_t kLargestDatagramBody = 65507 - 9 - 4;

std::vector<BYTE> FitDatagram(std::vector<BYTE> body)
{
    if (body.size() > kLargestDatagramBody)
        body.resize(kLargestDatagramBody);
    return body;
}

std::vector<BYTE> Be(std::initializer_list<std::pair<DWORD, int>> fields)
{
    std::vector<BYTE> bytes;
    for (const auto& [value, width] : fields) {
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
            bytes.push_back(static_cast<BYTE>(value >> shift));
    }
    return bytes;
}

// Counts the answers of a callback.
class Answers final : public Com::Object<ICallback> {
public:
    STDMETHODIMP OnCallback(long, DWORD, IYKData*) override
    {
        ++count;
        return S_OK;
    }

    int count = 0;
};

// The plug-in as the host starts it at log-in, the sandbox's service on loopback, and the watch over the files.
class MutationTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        StartWatchdog();
        dataRoot = Lower(fs::path(dataFolder()).lexically_normal().wstring());
        shippedRoot = Lower((fs::path(Host::ProgramFolder()) / L"Sandbox" / L"Vezzo").wstring() + L"\\");
        outsideBefore = Outside();
        host().files.admit = [this](Host::FileOperation operation, const std::wstring& path) {
            if (!MayWrite(operation, path)) {
                std::lock_guard guard(writesLock);
                strayWrites.push_back(path);
            }
            return true;
        };
    }

    void TearDown() override
    {
        if (HasFailure() && !lastInput.empty())
            ADD_FAILURE() << "the last input was " << lastInput;
        {
            CurrentInput& current = Current();
            std::lock_guard guard(current.lock);
            current.running = false;
        }
        service.reset();
        host().core.StopPlugin();
        DrainDelayedRelease();
        EXPECT_TRUE(Changes(outsideBefore, Outside()).empty())
            << "written outside the data folder: " << testing::PrintToString(Changes(outsideBefore, Outside()));
        for (const fs::path& file : fs::recursive_directory_iterator(dataFolder())) {
            if (fs::is_regular_file(file)) {
                EXPECT_TRUE(IsOwnFolder(file.wstring())) << "a file outside the plug-in's folders: " << file;
            }
        }
        HostTest::TearDown();
        if (usesPlayer) {
            EXPECT_TRUE(Sandbox::Player::Use(0));
        }
    }

    // The folders that the plug-in owns below each of the host's keys, and the host's own stores.
    bool IsOwnFolder(const std::wstring& path) const
    {
        const std::wstring lower = Lower(fs::path(path).lexically_normal().wstring());
        if (!lower.starts_with(dataRoot))
            return false;
        const fs::path below = fs::path(lower.substr(dataRoot.size()));
        std::vector<std::wstring> parts;
        for (const fs::path& part : below)
            parts.push_back(part.wstring());
        // Global\Misc\Vezzo\..., Users\<uin>\Temp\Vezzo\..., the stores beside them, and the folder where the
        // host's own picture conversion puts the JPG that it hands over.
        const size_t keyDepth = !parts.empty() && parts[0] == L"global" ? 2 : 3;
        return parts.size() > keyDepth + 1 &&
               (parts[keyDepth] == L"vezzo" || parts[keyDepth] == L"~stores" ||
                (keyDepth == 3 && parts[2] == L"temp" && parts[keyDepth] == L"converted"));
    }

    // Besides the plug-in's own folders: the key folders above them, made on the way; and the files that the plug-in
    // ships, whose access time it refreshes through a write of their times (that their content stays is checked
    // by the listing of the program's folder).
    bool MayWrite(Host::FileOperation operation, const std::wstring& path) const
    {
        using Host::FileOperation;
        if (operation == FileOperation::Open || operation == FileOperation::Read || operation == FileOperation::Query)
            return true;
        if (IsOwnFolder(path))
            return true;
        const std::wstring lower = Lower(fs::path(path).lexically_normal().wstring());
        if (operation == FileOperation::CreateFolder && lower.starts_with(dataRoot)) {
            const fs::path below(lower.substr(dataRoot.size()));
            const auto parts = static_cast<size_t>(std::distance(below.begin(), below.end()));
            const bool global = lower.substr(dataRoot.size()).starts_with(L"global");
            return parts <= (global ? 3u : 4u);
        }
        return operation == FileOperation::Write && lower.starts_with(shippedRoot);
    }

    // The files of the Wine drive and of the program's folder, the test's data folder left out.
    Listing Outside() const
    {
        Listing listing;
        const std::vector<fs::path> skipped = {fs::path(dataFolder()).parent_path().parent_path()};
        AddListing(listing, L"C:\\", skipped);
        AddListing(listing, fs::path(Host::ProgramFolder()), skipped);
        return listing;
    }

    void StartService(int player = 0)
    {
        if (player) {
            ASSERT_TRUE(Sandbox::Player::Use(player));
            usesPlayer = true;
        }
        for (const DWORD uin : {kAmy, kBen, kCleo, kDan}) {
            Host::Contact& contact = uin == kSelfUin ? host().contacts.Self() : host().contacts.Add(uin);
            contact.vasFlags.insert(VasFlag::Avatar);
            contact.flags |= ContactFlag::Registered;
        }
        service = std::make_unique<Service>();
        ASSERT_TRUE(service->Serve(host()));
        ASSERT_EQ(StartInstalledPlugin(host(), true), S_OK);
        // The fetches that the log-in starts: the shared files' time stamps, then the contacts'.
        host().loop.Advance(3000);
        ASSERT_TRUE(host().loop.Settle());
        host().loop.Advance(1000);
        ASSERT_TRUE(host().loop.Settle());
    }

    // Runs this kind's share of inputs; each is made by its own seeded mutator and then delivered.
    void Run(const std::wstring& kind, const std::function<void(Mutator&, size_t)>& deliver)
    {
        const RunSettings& settings = Settings();
        const auto began = std::chrono::steady_clock::now();
        const size_t memoryBefore = PrivateBytes();
        size_t ran = 0;
        const size_t count = settings.InputsOf(kind);
        ASSERT_GT(count, 0u) << "no share for this kind";
        for (size_t index = settings.first; index < settings.first + count; ++index) {
            const uint64_t seed = Mutator::SeedOf(settings.seed, kind, index);
            {
                CurrentInput& current = Current();
                std::lock_guard guard(current.lock);
                current.kind = kind;
                current.index = index;
                current.seed = seed;
                current.began = std::chrono::steady_clock::now();
                current.running = true;
            }
            lastInput = Describe(kind, index, settings.seed);
            Mutator mutate(seed);
            deliver(mutate, index);
            ExpectAlive();
            ++ran;
            if (HasFailure())
                break;
        }
        {
            CurrentInput& current = Current();
            std::lock_guard guard(current.lock);
            current.running = false;
        }
        const auto seconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count() /
            1000.0;
        constexpr double kMegabyte = 1 << 20;
        std::printf("[ MUTATION ] %ls: %zu inputs from #%zu, seed %llu, %.1f s, committed memory %.1f MB to %.1f MB\n",
                    kind.c_str(), ran, settings.first, static_cast<unsigned long long>(settings.seed), seconds,
                    static_cast<double>(memoryBefore) / kMegabyte, static_cast<double>(PrivateBytes()) / kMegabyte);
        if (!HasFailure())
            lastInput.clear();
    }

    // The loop answers a task, the plug-in still finds its managers, and nothing strayed out of its folders.
    void ExpectAlive()
    {
        bool answered = false;
        host().loop.Post([&] { answered = true; });
        ASSERT_TRUE(host().loop.RunUntil([&] { return answered; })) << "the host's loop does not answer";
        ASSERT_TRUE(Util::Core::GetService<IVezzo2TSMgr>()) << "the plug-in has lost its managers";
        std::lock_guard guard(writesLock);
        ASSERT_TRUE(strayWrites.empty()) << "written outside the plug-in's folders: "
                                         << testing::PrintToString(strayWrites);
    }

    // Lets every time-out of what an input started pass; false when the loop stays busy in real time, past the
    // host's own time-out of a download that gets no answer.
    bool SettleAll(DWORD milliseconds = kSettleMs)
    {
        constexpr DWORD kStepMs = 500;
        const auto settle = [this] { return host().loop.Settle() || host().loop.Settle(); };
        for (DWORD passed = 0; passed < milliseconds; passed += kStepMs) {
            if (!settle())
                return false;
            host().loop.Advance(kStepMs);
        }
        return settle();
    }

    VezzoTimeStamp Stamps(DWORD uin)
    {
        VezzoTimeStamp record{};
        BOOL found = FALSE;
        if (const auto stamps = Util::Core::GetService<IVezzo2TSMgr>())
            stamps->QueryTimeStamp(uin, &record, &found);
        return record;
    }

    std::unique_ptr<Service> service;
    std::wstring dataRoot;
    std::wstring shippedRoot;
    Listing outsideBefore;
    std::mutex writesLock;
    std::vector<std::wstring> strayWrites;
    std::string lastInput;
    bool usesPlayer = false;
};

// The server's pushes: new time stamps of a user (0xCA), the own avatar's refresh (0x33), and types nobody hears. A
// good push of cleo's stamps follows each, and is heard: nothing before it stopped the pushes from being read.
TEST_F(MutationTest, Pushes)
{
    ASSERT_NO_FATAL_FAILURE(StartService());
    Run(L"pushes", [&](Mutator& mutate, size_t index) {
        const DWORD uin = mutate.Pick<DWORD>({kAmy, kBen, kCleo, kDan, kStranger, 0});
        const WORD type = mutate.OneIn(8) ? static_cast<WORD>(mutate.Next()) : mutate.Pick<WORD>({0xCA, 0xCA, 0x33});
        const std::vector<BYTE> sample =
            type == 0x33 ? Be({{uin, 4}})
                         : Be({{0, 1}, {0, 1}, {uin, 4}, {mutate.EdgeNumber(), 4}, {mutate.EdgeNumber(), 4}});
        ASSERT_TRUE(service->Udp().Push(kSelfUin, type, FitDatagram(mutate.Bytes(sample))));
        const DWORD stamp = 0x50000000 + static_cast<DWORD>(index);
        ASSERT_TRUE(service->Udp().Push(kSelfUin, 0xCA, Be({{0, 1}, {0, 1}, {kCleo, 4}, {stamp, 4}, {0, 4}})));
        ASSERT_TRUE(host().loop.RunUntil([&] { return Stamps(kCleo).dwAVTS == stamp; })) << "a good push was lost";
        ASSERT_TRUE(SettleAll());
    });
}

// Commands from other clients: the question which picture we show (0xAF) and the answers about theirs (0xAD), from
// friends, strangers and ourselves. Every command that arrives is acknowledged.
TEST_F(MutationTest, ClientCommands)
{
    ASSERT_NO_FATAL_FAILURE(StartService());
    Run(L"client commands", [&](Mutator& mutate, size_t) {
        const DWORD from = mutate.Pick<DWORD>({kBen, kCleo, kDan, kStranger, kSelfUin, 0});
        const WORD command = mutate.OneIn(8) ? static_cast<WORD>(mutate.Next()) : mutate.Pick<WORD>({0xAF, 0xAD});
        std::vector<BYTE> body;
        if (command == 0xAD) {
            switch (mutate.Below(3)) {
            case 0:
                body = {1, static_cast<BYTE>(mutate.Below(12))};
                break;
            case 1:
                body = {2};
                for (int i = 0; i < 16; ++i)
                    body.push_back(static_cast<BYTE>(mutate.Next()));
                break;
            default:
                body = {3};
                break;
            }
        }
        const size_t receipts = service->Udp().Receipts();
        ASSERT_TRUE(service->Udp().SendCommand(
            {.from = from, .to = kSelfUin, .command = command, .body = FitDatagram(mutate.Bytes(body))}));
        ASSERT_TRUE(host().loop.RunUntil([&] { return service->Udp().Receipts() > receipts; }))
            << "a command that arrived was not acknowledged";
        ASSERT_TRUE(SettleAll());
    });
}

// The service's replies with time stamps: of users (0x14D sub-command 1), asked one by one, and of the shared files
// with their digests (sub-command 2), after which whatever they name is downloaded and checked.
TEST_F(MutationTest, StampReplies)
{
    ASSERT_NO_FATAL_FAILURE(StartService());
    Run(L"stamp replies", [&](Mutator& mutate, size_t index) {
        const bool shared = index % 2 == 1;
        const uint64_t replySeed = mutate.Next();
        service->Udp().Inject(Service::kStampCommand,
                              {.rewrite =
                                   [replySeed](const Sandbox::UdpRequest&, std::vector<BYTE>& body) {
                                       Mutator reply(replySeed);
                                       body = FitDatagram(reply.Bytes(std::move(body)));
                                   },
                               .when = Service::Asking(shared ? Service::kSharedStamps : Service::kUserStamps)});
        if (shared) {
            const auto fetcher = Util::Core::GetService<IMiscTSFetcher>();
            ASSERT_TRUE(fetcher);
            ASSERT_EQ(fetcher->Start(), S_OK);
            ASSERT_TRUE(SettleAll());
        } else {
            const auto stamps = Util::Core::GetService<IVezzo2TSMgr>();
            ASSERT_TRUE(stamps);
            const auto answers = Com::Make<Answers>();
            ASSERT_EQ(stamps->FetchSingle(mutate.Pick<DWORD>({kBen, kCleo, kDan, kStranger}), answers.Get()), S_OK);
            ASSERT_TRUE(host().loop.AdvanceUntil([&] { return answers->count > 0; }, kSettleMs))
                << "a fetch of time stamps never ended";
            EXPECT_EQ(answers->count, 1);
        }
        service->Udp().ClearFaults();
    });
}

// Hears the answers of the GIF path's loader.
class GifAnswers final : public Com::Object<IYKVezzoFileLoaderEvt> {
public:
    STDMETHODIMP OnVezzoFileReady(long type, DWORD, BSTR) override
    {
        ++count;
        found = type != VezzoFileLoaderEvt::FAILED;
        return S_OK;
    }

    int count = 0;
    bool found = false;
};

// The files that every user shares: the face map's XML, sent as a cabinet, the client and snapshot movies and the
// default avatars, changed and published with their true time stamps and digests, so that each is taken and read.
TEST_F(MutationTest, SharedFiles)
{
    ASSERT_NO_FATAL_FAILURE(StartService());
    std::map<Service::SharedType, std::string> samples;
    for (const Service::SharedType type : Service::kSharedTypes)
        samples[type] = service->Shared(type).content;
    samples[Service::SharedType::FaceMap] =
        ReadFile(fs::path(Sandbox::HttpServer::StagedContent()) / L"VezzoCharFaceMap.xml");
    size_t faceMapsTaken = 0;
    Run(L"shared files", [&](Mutator& mutate, size_t) {
        const Service::SharedType type = Service::kSharedTypes[mutate.Below(std::size(Service::kSharedTypes))];
        const bool faceMap = type == Service::SharedType::FaceMap;
        const DWORD stamp = service->Publish(type, faceMap ? mutate.Xml(samples[type]) : mutate.Bytes(samples[type]));
        const auto fetcher = Util::Core::GetService<IMiscTSFetcher>();
        ASSERT_TRUE(fetcher);
        ASSERT_EQ(fetcher->Start(), S_OK);
        ASSERT_TRUE(SettleAll());
        const auto actions = Util::Core::GetService<IYKVezzoActionMgr>();
        DWORD taken = 0;
        ComPtr<IYKBuffer> digest;
        if (faceMap && actions && SUCCEEDED(actions->GetLocalCharFaceInfo(&taken, &digest)) && taken == stamp)
            ++faceMapsTaken;
    });
    EXPECT_GT(faceMapsTaken, 0u) << "no changed face map was ever taken";
}

// The older GIF path's datagram replies: the time stamp and digest of a user's GIF (fetch command 6) and the address
// of the server that holds it (5), and then the GIF that comes from there. The address stays on loopback.
TEST_F(MutationTest, GifReplies)
{
    using Sandbox::GifUsers;
    for (const DWORD uin : {GifUsers::kEve, GifUsers::kFinn})
        host().contacts.Add(uin).flags |= ContactFlag::Registered;
    ASSERT_NO_FATAL_FAILURE(StartService());
    size_t found = 0;
    Run(L"gif replies", [&](Mutator& mutate, size_t) {
        const uint64_t replySeed = mutate.Next();
        const auto rewrite = [replySeed](const Sandbox::UdpRequest& request, std::vector<BYTE>& body) {
            Mutator reply(replySeed + request.command);
            if (reply.OneIn(3))
                return;
            body = FitDatagram(reply.Bytes(std::move(body)));
            // Whatever the reply says, the picture is fetched from this machine only.
            constexpr size_t kAddressAt = 13;
            constexpr BYTE kLoopback[] = {127, 0, 0, 1};
            if (request.command == GifUsers::kServerCommand && body.size() >= kAddressAt + sizeof(kLoopback))
                std::ranges::copy(kLoopback, body.begin() + kAddressAt);
        };
        service->Udp().Inject(GifUsers::kStampCommand, {.rewrite = rewrite});
        service->Udp().Inject(GifUsers::kServerCommand, {.rewrite = rewrite});
        service->Http().Inject("", {.rewrite = [=](const Sandbox::HttpRequest&, Sandbox::HttpAnswer& answer) {
                                   Mutator change(replySeed + 1);
                                   if (change.OneIn(2))
                                       answer.body = change.Bytes(std::move(answer.body));
                               }});
        const auto loader = Util::Core::GetService<IYKVezzoFileLoader>();
        ASSERT_TRUE(loader);
        const auto answers = Com::Make<GifAnswers>();
        ASSERT_EQ(loader->GetFile(mutate.Pick<DWORD>({GifUsers::kEve, GifUsers::kFinn}), answers.Get(), TRUE), S_OK);
        // An address reply that names somebody else leaves the sink to the user's next answer: only two are wrong.
        ASSERT_TRUE(SettleAll());
        EXPECT_LE(answers->count, 1);
        if (answers->found)
            ++found;
        service->Udp().ClearFaults();
        service->Http().ClearFaults();
    });
    EXPECT_GT(found, 0u) << "no GIF was ever found";
}

// The avatar and function XML as cabinets, their bytes changed or the XML inside them, or a cabinet of several files
// under names that climb out of the folder; the items that the XML names, their bodies and "Server" header changed.
// The digest header is most often made to fit, so that what was changed is unpacked and read.
TEST_F(MutationTest, XmlCabinetsAndItems)
{
    ASSERT_NO_FATAL_FAILURE(StartService(9));
    const fs::path outfits = fs::path(Sandbox::HttpServer::StagedContent()) / L"outfits";
    const std::vector<std::string> samples = {ReadFile(outfits / L"ben.xml"), ReadFile(outfits / L"ben_sport.xml"),
                                              ReadFile(outfits / L"functions.xml")};
    service->SetUser(kBen, L"ben.xml", L"functions.xml");
    size_t installed = 0;
    Run(L"xml cabinets", [&](Mutator& mutate, size_t) {
        const uint64_t answerSeed = mutate.Next();
        const std::string& sample = samples[mutate.Below(samples.size())];
        const std::string avatarPath = Service::XmlPath(kBen, Service::XmlKind::Avatar);
        const std::string functionPath = Service::XmlPath(kBen, Service::XmlKind::Function);
        service->Http().Inject(
            "", {.rewrite = [=](const Sandbox::HttpRequest& request, Sandbox::HttpAnswer& answer) {
                Mutator change(answerSeed ^ std::hash<std::string>()(request.path));
                const bool xml = request.path == avatarPath || request.path == functionPath;
                if (!xml) {
                    if (change.OneIn(3))
                        answer.body = change.Bytes(std::move(answer.body));
                    if (change.OneIn(8))
                        answer.headers = {{"Server", change.Pick<const char*>({"", "vezzoitems", "Other"})}};
                    return;
                }
                std::string cabinet = answer.body;
                switch (change.Below(4)) {
                case 0:
                    cabinet = change.Bytes(std::move(cabinet));
                    break;
                case 1:
                    cabinet = Sandbox::MakeCabinet({{"ben.xml", change.Xml(sample)}}).value_or(cabinet);
                    break;
                case 2:
                    cabinet = Sandbox::MakeCabinet(
                                  {{change.Pick<const char*>({"..\\..\\..\\evil.xml", "C:\\evil.xml", "\\evil.xml",
                                                              "a\\..\\..\\evil.xml", "CON", "evil.xml:stream"}),
                                    change.Xml(sample)},
                                   {"..\\second.xml", sample}})
                                  .value_or(cabinet);
                    break;
                default:
                    cabinet = Sandbox::MakeCabinet({{"ben.xml", change.Xml(sample)}}).value_or(cabinet);
                    cabinet = change.Bytes(std::move(cabinet));
                    break;
                }
                answer.body = cabinet;
                if (!change.OneIn(5))
                    answer.headers = {{"Content-MD5", Sandbox::Base64(Sandbox::Md5(cabinet))}};
            }});
        const DWORD stamp = service->ChangeOutfit(kBen, mutate.Pick<const wchar_t*>({L"ben.xml", L"ben_sport.xml"}));
        ASSERT_NE(stamp, 0u);
        const auto loader = Util::Core::GetService<IVezzo2FileLoader>();
        ASSERT_TRUE(loader);
        const auto answers = Com::Make<Answers>();
        // A rejected XML leaves the refresh unanswered until the next answer for the user: only two answers are
        // wrong.
        ASSERT_EQ(loader->GetFile(kBen, TRUE, answers.Get()), S_OK);
        ASSERT_TRUE(SettleAll());
        EXPECT_LE(answers->count, 1);
        service->Http().ClearFaults();
        DWORD avatarStamp = 0;
        DWORD functionStamp = 0;
        if (SUCCEEDED(loader->GetXmlInfo(kBen, &avatarStamp, &functionStamp)) && avatarStamp == stamp)
            ++installed;
    });
    // Many changed cabinets still carry an XML, which must have been taken and read.
    EXPECT_GT(installed, 0u);
}

// The news: the datagram replies with the users' news stamps (0x43), and the XML that the POST for the changed ones
// answers.
TEST_F(MutationTest, News)
{
    ASSERT_NO_FATAL_FAILURE(StartService());
    Run(L"news", [&](Mutator& mutate, size_t index) {
        const uint64_t replySeed = mutate.Next();
        const bool changeQuery = mutate.OneIn(2);
        // A reply that keeps its form gives every user a new stamp, so that the POST follows.
        service->Udp().Inject(0x43, {.rewrite = [=](const Sandbox::UdpRequest&, std::vector<BYTE>& body) {
                                  Mutator reply(replySeed);
                                  for (size_t at = 8; at + 4 <= body.size(); at += 8) {
                                      const DWORD stamp = 0x60000000 + static_cast<DWORD>(index);
                                      for (int i = 0; i < 4; ++i)
                                          body[at + i] = static_cast<BYTE>(stamp >> (24 - 8 * i));
                                  }
                                  if (changeQuery)
                                      body = FitDatagram(reply.Bytes(std::move(body)));
                              }});
        service->Http().Inject("", {.rewrite = [=](const Sandbox::HttpRequest& request, Sandbox::HttpAnswer& answer) {
                                   Mutator change(replySeed + 1);
                                   if (request.method == "POST")
                                       answer.body = change.Xml(std::move(answer.body));
                               }});
        const auto news = Util::Core::GetService<IVezzoMsgChannelMgr>();
        ASSERT_TRUE(news);
        ASSERT_EQ(news->UpdateMsgChannelInfo(), S_OK);
        ASSERT_TRUE(SettleAll(CYKVezzoMsgChannelMgr::kStartDelayMs + kSettleMs));
        service->Udp().ClearFaults();
        service->Http().ClearFaults();
    });
    EXPECT_FALSE(service->News().Posts().empty()) << "no news was ever asked for";
}

// Pictures that the user adds as his own: BMP, GIF and JPG files with their headers and data changed, through the
// personal-image service, and the same bytes decoded, scaled and written again by the picture library.
TEST_F(MutationTest, Pictures)
{
    ASSERT_NO_FATAL_FAILURE(StartService());
    const std::vector<std::pair<std::string, const wchar_t*>> samples = {
        {Picture(kCornersBmp), L"bmp"},     {Picture(kCornersPaletteBmp), L"bmp"}, {Picture(kCornersGif), L"gif"},
        {Picture(kTransparentGif), L"gif"}, {Picture(kBaselineJpg), L"jpg"},       {Picture(kProgressiveJpg), L"jpg"},
    };
    const fs::path chosen =
        fs::path(dataFolder()) / L"Users" / std::to_wstring(kSelfUin) / L"Misc" / L"Vezzo" / L"Chosen";
    fs::create_directories(chosen);
    size_t kept = 0;
    Run(L"pictures", [&](Mutator& mutate, size_t index) {
        const auto& [sample, suffix] = samples[mutate.Below(samples.size())];
        const std::string bytes = mutate.Bytes(sample);

        ImageTest::MemoryFile file(std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
        CxImage image;
        if (image.Decode(&file, mutate.Pick<int>({CxImageFormat::Unknown, CxImageFormat::Bmp, CxImageFormat::Gif,
                                                  CxImageFormat::Jpg}))) {
            image.Resample(1 + static_cast<long>(mutate.Below(64)), 1 + static_cast<long>(mutate.Below(64)));
            ImageTest::MemoryFile written;
            image.Encode(&written, CxImageFormat::Jpg);
        }

        const fs::path path = chosen / (L"picture" + std::to_wstring(index % 4) + L"." + suffix);
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        const auto images = Util::Core::GetService<ISelfImageMgr>();
        ASSERT_TRUE(images);
        const CYKBSTR text(path.wstring());
        CYKBSTR id;
        CYKBSTR stored;
        int oldIndex = -1;
        images->AddCustomImage(text, id.Put(), stored.Put(), &oldIndex);
        if (!stored.Text().empty())
            ++kept;
        ASSERT_TRUE(host().loop.Settle());
    });
    EXPECT_GT(kept, 0u) << "no changed picture was ever kept";
}

// A second-client contact's custom picture, fetched from his client over a long connection: the picture's bytes
// changed, and the frames of the link (kind, length, the offered file's size and name, the pieces, the end) changed,
// dropped or repeated as his client sends them.
TEST_F(MutationTest, PeerData)
{
    constexpr DWORD kHal = Sandbox::PelmoPeers::kHal;
    host().contacts.Self().product = IMProduct::Pelmo;
    host().contacts.Add(kHal).product = IMProduct::Pelmo;
    service = std::make_unique<Service>();
    ASSERT_TRUE(service->Serve(host()));
    Sandbox::PeerDirectory directory;
    ASSERT_TRUE(host().peers.Join(directory.Address()));
    ASSERT_EQ(StartInstalledPlugin(host(), true), S_OK);
    const auto images = Com::Query<IContactImageMgr>(host().core.FindService(__uuidof(IContactImageMgr)));
    ASSERT_TRUE(images);
    const std::vector<std::string> samples = {Picture(kCornersGif), Picture(kTransparentGif), Picture(kBaselineJpg)};
    size_t stored = 0;
    Run(L"peer data", [&](Mutator& mutate, size_t) {
        std::string picture = samples[mutate.Below(samples.size())];
        if (!mutate.OneIn(4))
            picture = mutate.Bytes(std::move(picture));
        Sandbox::PelmoPeers peers(service->Udp().Port(), directory.Address());
        const uint64_t framesSeed = mutate.Next();
        const size_t spoilt = mutate.Pick<size_t>({0, 1, 1, 2, 4});
        auto frames = std::make_shared<std::atomic<size_t>>(0);
        peers.RewriteFrames([=](std::vector<BYTE>& frame) {
            const size_t index = (*frames)++;
            Mutator change(framesSeed + index);
            if (spoilt == 0 || !change.OneIn(spoilt))
                return;
            switch (change.Below(3)) {
            case 0:
                frame.clear();
                break;
            case 1: {
                const std::vector<BYTE> copy = frame;
                frame.insert(frame.end(), copy.begin(), copy.end());
                break;
            }
            default:
                frame = change.Bytes(std::move(frame));
                break;
            }
        });
        ASSERT_TRUE(peers.ShowCustom(kHal, picture));
        // His client tells of a new picture by its digest, as it answers once it is asked.
        const std::string digest = Sandbox::Md5(picture);
        std::vector<BYTE> answer = {2};
        answer.insert(answer.end(), digest.begin(), digest.end());
        ASSERT_TRUE(service->Udp().SendCommand({.from = kHal, .to = kSelfUin, .command = 0xAD, .body = answer}));
        ASSERT_TRUE(SettleAll(2 * kSettleMs));
        ComPtr<IYKData> record;
        if (SUCCEEDED(images->GetContactData(kHal, &record)) &&
            Bag::Get<BYTE>(record, ContactRecord::ImageType, 0) == ImageType::Custom)
            ++stored;
    });
    EXPECT_GT(stored, 0u) << "no picture ever came whole";
}

// The movie's calls to the plug-in: the avatar movie in a chat window, as the sandbox's player sends them, changed
// in their XML, their names and their arguments.
TEST_F(MutationTest, MovieCalls)
{
    ASSERT_NO_FATAL_FAILURE(StartService(9));
    const auto automation = std::make_unique<Host::Automation>(host().loop, host().ui);
    automation->MoveAway();
    ComPtr<IGFFrame> frame = AvatarTesting::OpenChatWindow(host(), kBen);
    ComPtr<CVezzoUIWrapper> wrapper;
    ComPtr<CVezzoBusiness> business;
    ASSERT_HRESULT_SUCCEEDED(AvatarTesting::PlaceChatAvatar(
        frame.Get(), {.uin = kBen, .scene = AvatarScene::ChatWindow, .refreshButton = TRUE, .funcPanel = TRUE}, wrapper,
        business));
    const auto player = [&]() -> ComPtr<ISandboxPlayer> {
        CFlashAvatar* avatar = nullptr;
        wrapper->GetAvatar(&avatar);
        ComPtr<IFlashEngine> engine;
        if (avatar)
            avatar->GetEngine(&engine);
        ComPtr<IUnknown> element;
        if (engine)
            engine->GetControl(&element);
        if (const auto container = Com::Query<IGFActiveXContainer>(element)) {
            ComPtr<IUnknown> control;
            container->GetControl(&control);
            return Com::Query<ISandboxPlayer>(control);
        }
        const auto node = Com::Query<IGFHostNode>(element);
        return node ? Com::Query<ISandboxPlayer>(static_cast<Host::FlashElement*>(node->GetNode())->Control())
                    : nullptr;
    };
    ASSERT_TRUE(host().loop.AdvanceUntil([&] { return player() != nullptr; }, 120000));

    const auto invoke = [](const std::string& name, const std::string& arguments) {
        return "<invoke name=\"" + name + "\" returntype=\"xml\"><arguments>" + arguments + "</arguments></invoke>";
    };
    const std::vector<std::string> samples = {
        invoke("notify", "<number>2004</number>"),
        invoke("notify", "<number>1004</number><number>4</number>"),
        invoke("onExecute", "<string>openURL</string><string>http://127.0.0.1/market</string>"),
        invoke("onExecute", "<string>showFastPage</string>"),
        invoke("download", "<number>0</number><string>items/101-1.png</string><string>download.swf</string>"),
        invoke("showminibar", "<true/>"),
        invoke("openquickpanel", "<string>http://127.0.0.1/quick</string>"),
        invoke("openMagicMovie", "<string>http://127.0.0.1/magic.swf</string><number>100</number><number>80</number>"
                                 "<number>10</number><number>10</number>"),
        invoke("closemagicmovie", "<string>done</string>"),
        invoke("refreshMovie", ""),
        invoke("toggleWin", "<true/>"),
        invoke("onCompleted", ""),
    };
    size_t handled = 0;
    Run(L"movie calls", [&](Mutator& mutate, size_t) {
        std::string request = samples[mutate.Below(samples.size())];
        switch (mutate.Below(3)) {
        case 0:
            request = mutate.Xml(std::move(request));
            break;
        case 1: {
            // A good call whose one argument is odd.
            const std::string odd = Mutator::Escaped(Mutator::Utf8(mutate.OddText()));
            const size_t open = request.find("<string>");
            const size_t number = request.find("<number>");
            if (open != std::string::npos && (number == std::string::npos || mutate.OneIn(2)))
                request.replace(open + 8, request.find("</string>", open) - open - 8, odd);
            else if (number != std::string::npos)
                request.replace(number + 8, request.find("</number>", number) - number - 8,
                                std::to_string(static_cast<int>(mutate.EdgeNumber())));
            break;
        }
        default:
            request = mutate.Bytes(std::move(request));
            break;
        }
        const ComPtr<ISandboxPlayer> movie = player();
        if (!movie) {
            ASSERT_TRUE(host().loop.AdvanceUntil([&] { return player() != nullptr; }, 120000))
                << "the avatar's movie did not come back";
            return;
        }
        const std::wstring wide = Util::Convert::Utf8ToUnicode(request.c_str());
        if (movie->SendCall(MakeYKBSTR(wide.c_str())) == S_OK)
            ++handled;
        ASSERT_TRUE(SettleAll(5000));
        // A movie built anew hands the old one to the delayed release, which lets go of a few a second: faster than
        // that, the inputs would pile them up.
        DrainDelayedRelease();
    });
    EXPECT_GT(handled, 0u) << "no changed call was ever handled";
    AvatarTesting::DropChatAvatar(wrapper, business);
    frame->Destroy();
    frame.Reset();
    host().loop.Pump();
}

} // namespace
