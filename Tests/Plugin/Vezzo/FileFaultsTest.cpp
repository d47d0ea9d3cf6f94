// A bad disk under one whole run of the messenger: the log-in, with new shared files on the server, the refresh of a
// contact whose outfit changed, and a picture added to the user's own. Every file operation of that run is failed in
// turn, and the run is also stopped dead at its operations, in a process of its own. Afterwards nothing that the
// plug-in would use may be partial or differ from what its stored version vouches for, none of the user's earlier
// pictures may be gone, and the next refresh, on a good disk, must end in a verified avatar.
//
// The whole stop-dead sweep takes long; CI takes an even spread of its operations, and VEZZO_FILE_FAULTS_ALL=1 takes
// every one.
#include "Support/FileFaults.h"
#include "Server/Cabinet.h"
#include "Server/Service.h"
#include "Support/HostTest.h"
#include "Support/InstalledPlugin.h"

#include "Cache/Vezzo2FileLoader.h"
#include "Core/HostAccess.h"
#include "Personal/PersonalFixture.h"
#include "Player/PlayerSetup.h"
#include "Sdk/Files.h"
#include "Sdk/Stores.h"
#include "Services/ISelfImageMgr.h"
#include "Services/IVezzoFileMgr.h"
#include "Services/IVezzoSnapShotMgr.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

namespace {

using Sandbox::Service;
using testing::IsEmpty;
namespace fs = std::filesystem;

constexpr DWORD kAmy = Service::kAmy;
constexpr DWORD kBen = Service::kBen;

// The outcomes of a refresh, in its update.
constexpr int kDownloaded = 0;
constexpr int kCurrent = 2;

// What the parent tells the run that it starts in a process of its own.
constexpr wchar_t kChildFolder[] = L"VEZZO_FILE_FAULTS_FOLDER";
constexpr wchar_t kChildStopAt[] = L"VEZZO_FILE_FAULTS_STOP_AT";
constexpr wchar_t kChildPorts[] = L"VEZZO_FILE_FAULTS_PORTS";
constexpr wchar_t kEveryOperation[] = L"VEZZO_FILE_FAULTS_ALL";
// How many stopping points CI takes, spread evenly with a fixed seed.
constexpr unsigned kStopSamples = 48;
constexpr unsigned kStopSeed = 20261229;
// A run that does fewer has lost part of its road, and would prove little.
constexpr unsigned kFewestOperations = 100;
// Real time for a run in another process, start included.
constexpr DWORD kChildPatienceMs = 120000;

std::wstring Environment(LPCWSTR name)
{
    wchar_t value[1024] = {};
    const DWORD length = GetEnvironmentVariableW(name, value, static_cast<DWORD>(std::size(value)));
    return length > 0 && length < std::size(value) ? std::wstring(value, length) : std::wstring();
}

// The user's pictures, outside the data folder, so that reading them is no operation of the run.
std::wstring PicturesBeside(const std::wstring& dataFolder)
{
    return fs::path(dataFolder).parent_path().wstring() + L".pictures\\";
}

constexpr wchar_t kNewPicture[] = L"third.bmp";

std::optional<std::string> ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void CopyFolder(const std::wstring& from, const std::wstring& to)
{
    const fs::path source = fs::path(from).parent_path();
    const fs::path target = fs::path(to).parent_path();
    fs::remove_all(target);
    fs::create_directories(target);
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        const fs::path copy = target / fs::relative(entry.path(), source);
        if (entry.is_directory())
            fs::create_directories(copy);
        else
            fs::copy_file(entry.path(), copy);
    }
}

std::string Md5Of(const std::string& bytes)
{
    return Sandbox::Md5(bytes);
}

bool IsWholeJpg(const std::string& bytes)
{
    return bytes.size() > 4 && bytes.starts_with("\xFF\xD8") && bytes.ends_with("\xFF\xD9");
}

std::wstring Path(const CYKStringW& key)
{
    return FS::ConvertToPureFile(key);
}

class Listener final : public Com::Object<IVezzoUpdateExt> {
public:
    STDMETHODIMP OnVezzoUpdateEvent(DWORD uin, IYKData* result) override
    {
        updates[uin].push_back(Bag::Get<int>(result, L"nDownloadReulst", -1));
        return S_OK;
    }
    std::map<DWORD, std::vector<int>> updates;
};

// One version of a file that the service has handed out: what a stored time stamp may vouch for.
using Versions = std::map<DWORD, std::string>;

class FileFaultsTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // A run in a process of its own finds the player that its parent registered, and leaves it to the parent.
        if (IsChild())
            return;
        ASSERT_TRUE(Sandbox::Player::Use(9));
    }

    void TearDown() override
    {
        StopPlugin();
        service.reset();
        HostTest::TearDown();
        std::error_code ignored;
        if (!pristine.empty())
            fs::remove_all(pristine, ignored);
        if (!pictures.empty())
            fs::remove_all(pictures, ignored);
        if (!IsChild()) {
            EXPECT_TRUE(Sandbox::Player::Use(0));
        }
    }

    static bool IsChild() { return !Environment(kChildFolder).empty(); }

    // Runs the case in a process of its own, on the data folder, stopped dead at the operation. Its exit code.
    DWORD RunStoppedAt(unsigned operation)
    {
        wchar_t program[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, program, MAX_PATH);
        std::wstring command = L"\"" + std::wstring(program) +
                               L"\" --gtest_filter=FileFaultsTest.DISABLED_StoppedRun --gtest_also_run_disabled_tests";
        const std::wstring ports =
            std::to_wstring(service->Udp().Port()) + L"," + std::to_wstring(service->Http().Port());
        SetEnvironmentVariableW(kChildFolder, dataFolder().c_str());
        SetEnvironmentVariableW(kChildStopAt, std::to_wstring(operation).c_str());
        SetEnvironmentVariableW(kChildPorts, ports.c_str());
        // Its log would read as a test that began and never ended.
        SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
        const HANDLE nowhere = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                           OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nowhere;
        startup.hStdOutput = nowhere;
        startup.hStdError = nowhere;
        PROCESS_INFORMATION child{};
        const BOOL started =
            CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
        for (const LPCWSTR name : {kChildFolder, kChildStopAt, kChildPorts})
            SetEnvironmentVariableW(name, nullptr);
        CloseHandle(nowhere);
        if (!started)
            return GetLastError();
        DWORD code = STILL_ACTIVE;
        if (WaitForSingleObject(child.hProcess, kChildPatienceMs) != WAIT_OBJECT_0)
            TerminateProcess(child.hProcess, code);
        else
            GetExitCodeProcess(child.hProcess, &code);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        return code;
    }

    // The messenger's start with the user logged in, at the service on loopback.
    void StartPlugin()
    {
        for (const DWORD uin : {kAmy, kBen}) {
            Host::Contact& contact = uin == kSelfUin ? host().contacts.Self() : host().contacts.Add(uin);
            contact.vasFlags.insert(VasFlag::Avatar);
            contact.flags |= ContactFlag::Registered;
        }
        listener = Com::Make<Listener>();
        host().core.Advise(__uuidof(IVezzoUpdateExt), Com::Query<IUnknown>(listener.Get()).Get());
        ASSERT_TRUE(host().udp.Connect(server));
        ASSERT_TRUE(host().loop.RunUntil([this] { return host().udp.IsConnected(); }));
        ASSERT_EQ(StartInstalledPlugin(host(), true), S_OK);
        for (const auto& [id, text] : settings)
            host().strings.Set(L"Vezzo:" + id, text);
    }

    void StopPlugin()
    {
        if (!listener)
            return;
        host().core.StopPlugin();
        DrainDelayedRelease();
        host().core.Unadvise(__uuidof(IVezzoUpdateExt), Com::Query<IUnknown>(listener.Get()).Get());
        listener.Reset();
    }

    // The fetches of the log-in, and the refresh of the own avatar that follows them, when it comes.
    void LogIn()
    {
        host().loop.Advance(3000);
        host().loop.Settle();
        host().loop.Advance(1000);
        host().loop.AdvanceUntil([&] { return !listener->updates[kAmy].empty(); }, 60000);
    }

    // Whether the refresh ended in an update.
    bool Refresh(DWORD uin)
    {
        const size_t before = listener->updates[uin].size();
        const auto files = Util::Core::GetService<IVezzoFileMgr>();
        if (!files || FAILED(files->UpdateVezzo(uin, FALSE)))
            return false;
        return host().loop.AdvanceUntil([&] { return listener->updates[uin].size() > before; }, 60000);
    }

    HRESULT AddPicture(const std::wstring& path)
    {
        const auto images = Util::Core::GetService<ISelfImageMgr>();
        if (!images)
            return E_FAIL;
        CYKBSTR id;
        CYKBSTR file;
        int oldIndex = -1;
        return images->AddCustomImage(CYKBSTR(path), id.Put(), file.Put(), &oldIndex);
    }

    std::wstring WritePicture(const std::wstring& name, COLORREF colour)
    {
        const std::vector<BYTE> bytes = PersonalTests::BmpBytes(64, 48, colour);
        const std::wstring path = pictures + name;
        std::ofstream(fs::path(path), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    // The custom pictures as the service lists them: id and stored copy.
    std::vector<std::pair<std::wstring, std::wstring>> CustomPictures()
    {
        std::vector<std::pair<std::wstring, std::wstring>> items;
        const auto images = Util::Core::GetService<ISelfImageMgr>();
        ComPtr<IYKArray> list;
        if (!images || FAILED(images->GetImageList(PersonalImageList::Custom, &list)))
            return items;
        for (const ComPtr<IYKData>& item : Bag::Items<ComPtr<IYKData>>(list))
            items.emplace_back(Bag::GetString(item, PersonalImageList::ID),
                               Bag::GetString(item, PersonalImageList::File));
        return items;
    }

    void NoteXmlVersions()
    {
        const fs::path outfits = fs::path(Sandbox::HttpServer::StagedContent()) / L"outfits";
        for (const DWORD uin : {kAmy, kBen}) {
            const auto user = service->FindUser(uin);
            ASSERT_TRUE(user);
            for (const auto& [kind, file] :
                 {std::pair{XmlKind::Avatar, user->avatar}, std::pair{XmlKind::Function, user->function}}) {
                if (file.stamp == 0)
                    continue;
                const auto content = ReadBytes(outfits / file.source);
                ASSERT_TRUE(content);
                xmlVersions[{uin, kind}][file.stamp] = *content;
            }
        }
    }

    void NoteSharedVersions()
    {
        for (const Service::SharedType type : Service::kSharedTypes) {
            const Service::SharedFile shared = service->Shared(type);
            sharedVersions[type][shared.stamp] = shared.content;
        }
    }

    // Before the run: a log-in that brought everything, two pictures of the user's, and then news on the server: a
    // new outfit for ben, a new snapshot movie and client movie, and a new face map. The data folder is kept aside,
    // so that every case starts from it.
    void Prepare()
    {
        const fs::path base = fs::path(dataFolder()).parent_path();
        pristine = base.wstring() + L".pristine\\";
        pictures = PicturesBeside(dataFolder());
        fs::create_directories(pictures);
        service = std::make_unique<Service>();
        settings = service->Settings();
        server = service->Udp().Address();
        NoteSharedVersions();
        NoteXmlVersions();

        StartPlugin();
        LogIn();
        ASSERT_TRUE(Refresh(kBen));
        for (const auto& [name, colour] :
             {std::pair{L"first.bmp", RGB(200, 10, 10)}, {L"second.bmp", RGB(10, 200, 10)}})
            ASSERT_EQ(AddPicture(WritePicture(name, colour)), S_OK);
        for (const auto& [id, file] : CustomPictures()) {
            const auto bytes = ReadBytes(Path(file));
            ASSERT_TRUE(bytes);
            earlierPictures[id] = *bytes;
        }
        ASSERT_EQ(earlierPictures.size(), 2u);
        CYKBSTR snapshot;
        DWORD stamp = 0;
        Util::Core::GetService<IVezzoSnapShotMgr>()->GetUserSnapShot(kBen, snapshot.Put(), &stamp);
        const auto jpg = ReadBytes(Path(snapshot.Text()));
        ASSERT_TRUE(jpg && IsWholeJpg(*jpg));
        oldSnapshot = *jpg;
        StopPlugin();

        newBenStamp = service->ChangeOutfit(kBen, L"ben_sport.xml");
        service->Publish(Service::SharedType::SnapshotMovie,
                         service->Shared(Service::SharedType::SnapshotMovie).content + "2");
        service->Publish(Service::SharedType::ClientMovie,
                         service->Shared(Service::SharedType::ClientMovie).content + "2");
        const auto faceMap = ReadBytes(fs::path(Sandbox::HttpServer::StagedContent()) / L"VezzoCharFaceMap.xml");
        ASSERT_TRUE(faceMap);
        faceMaps = {*faceMap, *faceMap + "\n<!-- 2 -->\n"};
        service->Publish(Service::SharedType::FaceMap, faceMaps[1]);
        NoteSharedVersions();
        NoteXmlVersions();
        newPicture = WritePicture(kNewPicture, RGB(10, 10, 200));

        Restart();
        CopyFolder(dataFolder(), pristine);
    }

    // A case's data folder, as Prepare left it.
    void FromPristine()
    {
        StopPlugin();
        Restart();
        CopyFolder(pristine, dataFolder());
        Restart();
    }

    // The run under test; the host ends with it, as the messenger would.
    void Run()
    {
        StartPlugin();
        LogIn();
        Refresh(kBen);
        AddPicture(newPicture);
        StopPlugin();
        Restart();
    }

    // What is wrong with the files, seen by a new start of the plug-in before anything is fetched.
    std::vector<std::wstring> Problems()
    {
        std::vector<std::wstring> problems;
        const auto problem = [&](const std::wstring& text) { problems.push_back(text); };
        const auto files = Util::Core::GetService<IVezzoFileMgr>();
        const auto snapshots = Util::Core::GetService<IVezzoSnapShotMgr>();
        const auto config = Util::Core::GetService<IHostConfigStore>();
        if (!files || !snapshots || !config)
            return {L"the plug-in did not start"};

        // A user's XML is what its stored time stamp names, or absent.
        for (const auto& [user, versions] : xmlVersions) {
            const auto [uin, kind] = user;
            DWORD avatar = 0;
            DWORD function = 0;
            files->GetXmlInfo(uin, &avatar, &function);
            const DWORD stamp = kind == XmlKind::Avatar ? avatar : function;
            const std::wstring path = Path(CVezzo2FileLoader::GetXmlPath(uin, kind));
            const auto content = ReadBytes(path);
            if (!content || stamp == 0)
                continue;
            if (std::ranges::none_of(versions, [&](const auto& v) { return v.second == *content; }))
                problem(path + L" is no version of the server's");
            // A time stamp other than the server's only has the file fetched again; the server's must be true.
            if (stamp == versions.rbegin()->first && *content != versions.rbegin()->second)
                problem(path + L" is not the version that its time stamp " + std::to_wstring(stamp) + L" names");
        }

        // Items are whole, and the server's.
        const fs::path cache = fs::path(Path(GetGlobalDataMiscDir())).parent_path();
        const fs::path items = fs::path(Sandbox::HttpServer::StagedContent()) / L"items";
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(cache, error)) {
            const fs::path& file = entry.path();
            if (file.extension() != L".swf" || file.parent_path() == cache)
                continue;
            if (ReadBytes(file) != ReadBytes(items / (file.stem().wstring() + L".png")))
                problem(L"the item " + file.wstring() + L" is not the server's");
        }

        // A snapshot is a whole picture, and one made of the outfit that its time stamp names.
        for (const DWORD uin : {kAmy, kBen}) {
            CYKBSTR jpg;
            DWORD stamp = 0;
            snapshots->GetUserSnapShot(uin, jpg.Put(), &stamp);
            const auto bytes = ReadBytes(Path(jpg.Text()));
            if (!bytes)
                continue;
            if (!IsWholeJpg(*bytes))
                problem(L"the snapshot " + std::wstring(jpg.Text()) + L" is not a whole picture");
            if (uin == kBen && stamp == newBenStamp && *bytes == oldSnapshot)
                problem(L"the snapshot of ben's old outfit passes for his new one");
        }
        for (const auto& entry : fs::directory_iterator(cache, error)) {
            const std::wstring name = entry.path().filename().wstring();
            if (name.starts_with(L"default_av_") && entry.path().extension() == L".jpg" &&
                !IsWholeJpg(ReadBytes(entry.path()).value_or("")))
                problem(L"the still " + name + L" is not a whole picture");
        }

        // The shared movies, in use or waiting, are versions of the server's, and the stored version describes them.
        const struct {
            Service::SharedType type;
            LPCWSTR name;
            LPCWSTR section;
            LPCWSTR stamp;
            LPCWSTR hash;
        } movies[] = {
            {Service::SharedType::ClientMovie, L"vezzo2.0_clientV2.swf", L"MainFilm", L"MainFilmTimeStampV2",
             L"MainFilmFileHashV2"},
            {Service::SharedType::SnapshotMovie, L"vezzo2.0_snapshot.swf", L"MainFilm", L"SanpShotTimeStamp",
             L"SanpShotFileHash"},
            {Service::SharedType::DefaultAvatar0, L"default_av_boy.swf"},
            {Service::SharedType::DefaultAvatar1, L"default_av_girl.swf"},
            {Service::SharedType::DefaultAvatar2, L"default_av_boy_friend.swf"},
            {Service::SharedType::DefaultAvatar3, L"default_av_girl_friend.swf"},
        };
        for (const auto& movie : movies) {
            const Versions& versions = sharedVersions[movie.type];
            const fs::path inUse = cache / movie.name;
            const fs::path waiting = cache / (std::wstring(movie.name) + L".tmp");
            for (const fs::path& file : {inUse, waiting}) {
                const auto bytes = ReadBytes(file);
                if (bytes && std::ranges::none_of(versions, [&](const auto& v) { return v.second == *bytes; }))
                    problem(file.wstring() + L" is no version of the server's");
            }
            if (!movie.section)
                continue;
            ComPtr<IYKData> section;
            config->OpenSection(movie.section, StoreScope::Global, &section);
            const DWORD stamp = Bag::Get<DWORD>(section, movie.stamp);
            const auto hash = Bag::Bytes(Bag::GetBuffer(section, movie.hash));
            const auto version = versions.find(stamp);
            if (stamp == 0)
                continue;
            if (version == versions.end()) {
                problem(std::wstring(movie.stamp) + L" is a time stamp that the server never gave");
                continue;
            }
            if (std::string(hash.begin(), hash.end()) != Md5Of(version->second))
                problem(std::wstring(movie.hash) + L" is not the digest of the version of its time stamp");
            // Only the server's newest time stamp keeps the file from being fetched again.
            const auto described = ReadBytes(fs::exists(waiting) ? waiting : inUse);
            if (version == std::prev(versions.end()) && described && *described != version->second)
                problem(std::wstring(movie.name) + L" is not the version that " + movie.stamp + L" names");
        }
        for (const LPCWSTR name : {L"VezzoCharFaceMap.xml", L"VezzoCharFaceMap_Temp.xml"}) {
            const auto bytes = ReadBytes(cache / name);
            if (bytes && std::ranges::find(faceMaps, *bytes) == faceMaps.end())
                problem(std::wstring(name) + L" is no face map of the server's");
        }

        // The earlier pictures are all listed and whole; every copy is what its name says.
        const auto listed = CustomPictures();
        for (const auto& [id, bytes] : earlierPictures) {
            const auto found = std::ranges::find(listed, id, &std::pair<std::wstring, std::wstring>::first);
            if (found == listed.end())
                problem(L"the picture " + id + L" is no longer listed");
            else if (ReadBytes(Path(found->second)) != bytes)
                problem(L"the picture " + id + L" is not what it was");
        }
        const fs::path copies = Path(L"UserDataMisc:Vezzo\\SelfContactImage");
        for (const auto& entry : fs::directory_iterator(copies, error)) {
            const auto bytes = ReadBytes(entry.path());
            std::wstring digest;
            for (const unsigned char c : Md5Of(bytes.value_or("")))
                digest += L"0123456789abcdef"[c >> 4], digest += L"0123456789abcdef"[c & 15];
            if (_wcsicmp(entry.path().stem().c_str(), digest.c_str()) != 0)
                problem(L"the stored picture " + entry.path().filename().wstring() + L" is not what its name says");
        }
        return problems;
    }

    // A run on a good disk after the case: ben's new outfit arrives whole and verified.
    void ExpectRecovered()
    {
        LogIn();
        ASSERT_TRUE(Refresh(kBen));
        // Downloaded now, or found current when the run had brought it.
        EXPECT_THAT(listener->updates[kBen].back(), testing::AnyOf(kDownloaded, kCurrent));
        DWORD avatar = 0;
        DWORD function = 0;
        Util::Core::GetService<IVezzoFileMgr>()->GetXmlInfo(kBen, &avatar, &function);
        EXPECT_EQ(avatar, newBenStamp);
        const std::string& outfit = xmlVersions[std::pair(kBen, XmlKind::Avatar)][newBenStamp];
        EXPECT_EQ(ReadBytes(Path(CVezzo2FileLoader::GetXmlPath(kBen, XmlKind::Avatar))), outfit);
        CYKBSTR jpg;
        DWORD stamp = 0;
        Util::Core::GetService<IVezzoSnapShotMgr>()->GetUserSnapShot(kBen, jpg.Put(), &stamp);
        EXPECT_EQ(stamp, newBenStamp);
        const auto bytes = ReadBytes(Path(jpg.Text()));
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(IsWholeJpg(*bytes));
        EXPECT_NE(*bytes, oldSnapshot);
        EXPECT_THAT(Problems(), IsEmpty());
    }

    // Checks the files after a case, and that the next run recovers.
    void ExpectSound(const std::wstring& what)
    {
        SCOPED_TRACE(testing::Message() << what);
        StartPlugin();
        EXPECT_THAT(Problems(), IsEmpty());
        ExpectRecovered();
        StopPlugin();
    }

    std::unique_ptr<Service> service;
    std::vector<std::pair<std::wstring, std::wstring>> settings;
    std::wstring server;
    ComPtr<Listener> listener;

    std::wstring pristine;
    std::wstring pictures;
    std::wstring newPicture;
    std::map<std::pair<DWORD, int>, Versions> xmlVersions;
    std::map<Service::SharedType, Versions> sharedVersions;
    std::vector<std::string> faceMaps;
    std::map<std::wstring, std::string> earlierPictures;
    std::string oldSnapshot;
    DWORD newBenStamp = 0;
};

TEST_F(FileFaultsTest, EachFailedOperationOfARunLeavesNothingUnverifiedInUseAndLosesNoPicture)
{
    Prepare();
    FileFaults faults(dataFolder());

    // A run on a good disk counts the operations, and ends as the run after any case must.
    FromPristine();
    faults.Arm(FileFaults::Mode::Count);
    Run();
    faults.Disarm();
    const unsigned operations = faults.Count();
    ASSERT_GE(operations, kFewestOperations);
    std::cout << "[ FAULTS   ] a run does " << operations << " file operations\n";
    ExpectSound(L"on a good disk");

    for (unsigned n = 1; n <= operations; ++n) {
        FromPristine();
        faults.Arm(FileFaults::Mode::Fail, n);
        Run();
        faults.Disarm();
        ExpectSound(L"operation " + std::to_wstring(n) + L" failed: " + faults.Struck());
        if (HasFatalFailure())
            return;
    }
}

// Stops dead at every operation of the run, or at an even spread of them.
TEST_F(FileFaultsTest, ARunStoppedDeadAtAnyOperationLeavesNothingUnverifiedInUseAndLosesNoPicture)
{
    Prepare();
    FileFaults faults(dataFolder());
    FromPristine();
    faults.Arm(FileFaults::Mode::Count);
    Run();
    faults.Disarm();
    const unsigned operations = faults.Count();
    ASSERT_GE(operations, kFewestOperations);

    std::vector<unsigned> stops;
    if (Environment(kEveryOperation) == L"1" || operations <= kStopSamples) {
        for (unsigned n = 1; n <= operations; ++n)
            stops.push_back(n);
    } else {
        std::mt19937 random(kStopSeed);
        const unsigned step = operations / kStopSamples;
        for (unsigned i = 0; i < kStopSamples; ++i)
            stops.push_back(1 + i * step + random() % step);
    }
    size_t stopped = 0;
    for (const unsigned n : stops) {
        FromPristine();
        const DWORD code = RunStoppedAt(n);
        Restart();
        // A run that did fewer operations this time ends by itself.
        EXPECT_THAT(code, testing::AnyOf(FileFaults::kStoppedExitCode, 0u)) << n;
        stopped += code == FileFaults::kStoppedExitCode;
        ExpectSound(L"stopped dead at operation " + std::to_wstring(n));
        if (HasFatalFailure())
            return;
    }
    EXPECT_GT(stopped, stops.size() * 3 / 4);
}

// The run of the sweep above, in the process that it starts; no other run takes it.
TEST_F(FileFaultsTest, DISABLED_StoppedRun)
{
    ASSERT_TRUE(IsChild());
    const std::wstring ports = Environment(kChildPorts);
    const auto comma = ports.find(L',');
    ASSERT_NE(comma, std::wstring::npos);
    const auto udp = static_cast<WORD>(std::stoul(ports.substr(0, comma)));
    const auto http = static_cast<WORD>(std::stoul(ports.substr(comma + 1)));
    settings = Service::Settings(udp, http);
    server = L"127.0.0.1:" + std::to_wstring(udp);
    newPicture = Environment(kChildFolder) + L"..\third.bmp";

    const std::wstring own = dataFolder();
    options().dataFolder = Environment(kChildFolder);
    Restart();
    FileFaults faults(dataFolder());
    faults.Arm(FileFaults::Mode::Stop, std::stoul(Environment(kChildStopAt)));
    Run();
    faults.Disarm();
    // Not stopped: the parent's folder is the parent's to remove.
    options().dataFolder = own;
    Restart();
}

} // namespace
