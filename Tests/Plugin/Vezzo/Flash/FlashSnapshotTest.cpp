// The snapshot movie client: the movie's answers read and written to the file, the early failures, and whole
// snapshots made by the sandbox's player on both hosting paths.
#include "Plugin/Vezzo/Flash/FlashFixture.h"

#include "Flash/FlashSnapshot.h"
#include "Host/Ui/FlashHosting.h"
#include "Sandbox/Player/PlayerFixture.h"

using namespace FlashTesting;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Records both completions in one list. The leading word, "avatar" or "swf", shows which of the
// two requests was answered.
class SnapshotSink final : public Com::Object<IFlashSnapshotSink> {
public:
    STDMETHODIMP OnSnapshotComplete(int result) override { return Record(L"avatar " + std::to_wstring(result)); }
    STDMETHODIMP OnSnapshotSWFComplete(int result) override { return Record(L"swf " + std::to_wstring(result)); }

    Calls results;
    // Runs inside the completion call, while the client is still on the stack. A test uses it to
    // destroy the client at that moment.
    std::function<void()> during;

private:
    HRESULT Record(std::wstring result)
    {
        // The result is stored before the hook runs, so it is kept whatever the hook destroys.
        results.push_back(std::move(result));
        if (during)
            during();
        return S_OK;
    }
};

// Builds an answer in the order the client reads it: result, byte count, picture text. Reply(name,
// 0, 3, picture) claims success with three bytes. The count is given separately from the payload
// so that a test can make the two disagree.
std::wstring Reply(LPCWSTR name, int result, int count, const std::wstring& payload)
{
    return Invoke(name, L"<number>" + std::to_wstring(result) + L"</number><number>" + std::to_wstring(count) +
                            L"</number><string>" + payload + L"</string>");
}

// ImageMagick's description of a picture file, such as "JPEG 140 226". Wine starts a Unix program without a handle
// to wait on, so the answer is awaited as a file that appears whole.
std::string Identify(const std::wstring& file)
{
    using Convert = char*(CDECL*)(LPCWSTR);
    // The function is exported only by Wine's kernel32, so it is looked up at run time. Without it
    // the converted path is empty.
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    const auto unix = [&](const std::wstring& path) {
        char* converted = convert ? convert(path.c_str()) : nullptr;
        const std::string result = converted ? converted : "";
        // Wine allocates the converted name on the process heap and leaves it to the caller to
        // free. It has been copied into the string by now, and HeapFree accepts null.
        HeapFree(GetProcessHeap(), 0, converted);
        return result;
    };
    const std::wstring answer = file + L".txt";
    // The output goes to a ".part" file that mv renames once identify has ended, so the answer's
    // name never stands for half a text. Error output is sent there too, and then shows up in the
    // failed comparison.
    std::string command = "Z:\\bin\\sh -c \"identify -format '%m %w %h' '" + unix(file) + "' > '" + unix(answer) +
                          ".part' 2>&1; mv '" + unix(answer) + ".part' '" + unix(answer) + "'\"";
    STARTUPINFOA startup{sizeof(startup)};
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return "cannot start identify";
    // Closing the handles does not end the process; it goes on and leaves its answer in the file.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Looks every 20 ms, at most 1500 times, which is about 30 seconds. A missing answer then
    // becomes a text that matches no expected picture.
    for (int waited = 0; waited < 30000; waited += 20) {
        if (GetFileAttributesW(answer.c_str()) != INVALID_FILE_ATTRIBUTES)
            return PlayerTesting::ReadBytes(answer);
        Sleep(20);
    }
    return "identify gave no answer";
}

class FlashSnapshotTest : public FlashTest {
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        ASSERT_TRUE(Sandbox::Player::Use(9));
        sink = Com::Make<SnapshotSink>();
        snapshot = std::make_unique<CFlashSnapshot>();
        output = dataFolder() + L"snapshots\\20002.jpg";
    }
    void TearDown() override
    {
        // The client is destroyed while its sink and the host are still there, and the player's
        // registration is cleared last.
        snapshot.reset();
        sink.Reset();
        FlashTest::TearDown();
        EXPECT_TRUE(Sandbox::Player::Use(0));
    }

    HRESULT MakeSnapshot(const std::wstring& movie = L"snapshot.swf")
    {
        return snapshot->MakeSnapshot(movie.c_str(), L"C:\\cache\\20002.xml", L"C:\\movies\\", output.c_str(),
                                      sink.Get());
    }
    HRESULT MakeSnapshotFromSwf(const std::wstring& movie = L"snapshot.swf")
    {
        return snapshot->MakeSnapshotFromSWF(movie.c_str(), L"C:\\movies\\girl.swf", output.c_str(), sink.Get());
    }

    std::wstring output;
    // Read by the element factory of the early failure test at the moment an element is made, so
    // it has to be set before the client asks for one.
    bool refuseMovie = false;
    std::unique_ptr<CFlashSnapshot> snapshot;
    ComPtr<SnapshotSink> sink;
};

TEST_F(FlashSnapshotTest, AsksTheMovieInAHiddenWindowAndKeepsBothForTheNextRequest)
{
    UseFakeWindowless();
    UseWindowless(true);
    ASSERT_EQ(MakeSnapshot(), S_OK);
    // Holding the first element lets the later comparison prove that the second request made no
    // new one.
    const ComPtr<FakeFlashElement> first = windowless;
    EXPECT_THAT(first->TakeRequests(), ElementsAre(Invoke(L"getSnapshot", L"<string>C:\\cache\\20002.xml</string>"
                                                                          L"<string>C:\\movies\\</string>")));
    // The element's frame is the window the client made for it. It must be a real window, and stay
    // hidden.
    const auto window = Com::Query<IGFElement>(first->GetFrame());
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->IsHidden());
    EXPECT_TRUE(Com::Query<IGFWindow>(window));

    // The other kind of snapshot goes through the same element, and its request carries only the
    // SWF path, without the cache or movie folder.
    ASSERT_EQ(MakeSnapshotFromSwf(), S_OK);
    EXPECT_EQ(windowless, first);
    EXPECT_THAT(first->TakeRequests(),
                ElementsAre(Invoke(L"getSnapshotFromSWF", L"<string>C:\\movies\\girl.swf</string>")));
    EXPECT_THAT(sink->results, IsEmpty()) << "the movie answers later";
    EXPECT_THAT(LogTexts(L"CFlashSnapshot::MakeSnapshot"),
                ElementsAre(L"快照CallFunction:strCmd = " + Invoke(L"getSnapshot", L"<string>C:\\cache\\20002.xml"
                                                                                   L"</string><string>C:\\movies\\"
                                                                                   L"</string>")));
}

TEST_F(FlashSnapshotTest, FailsEarlyWhenNothingCanBeMadeThePlayerIsOldOrTheMovieWillNotLoad)
{
    UseWindowless(true);
    const struct {
        const char* name;
        // Spoils one condition after the loop has restored all of them.
        std::function<void()> arrange;
        // One result for each of the two requests: 6 when the window or the player element cannot
        // be made, 10 when the player is too old, 11 when the movie will not load.
        std::vector<std::wstring> results;
    } cases[] = {
        {"no window", [&] { host().core.SetClass(__uuidof(IGFWindow), nullptr); }, {L"avatar 6", L"swf 6"}},
        {"no player element",
         [&] { host().core.SetClass(__uuidof(IGFFlashElement), nullptr); },
         {L"avatar 6", L"swf 6"}},
        {"version 8", [&] { ASSERT_TRUE(Sandbox::Player::Use(8)); }, {L"avatar 10", L"swf 10"}},
        {"movie refused", [&] { refuseMovie = true; }, {L"avatar 11", L"swf 11"}},
    };
    for (const auto& [name, arrange, results] : cases) {
        SCOPED_TRACE(name);
        refuseMovie = false;
        ASSERT_TRUE(Sandbox::Player::Use(9));
        // Both classes are registered again in each round, because an earlier case may have
        // replaced one with nothing.
        host().core.SetClass(__uuidof(IGFWindow), [this] { return host().ui.Create(__uuidof(IGFWindow)); });
        // The fake takes its answer when it is created, so the refusal has to be arranged before a
        // snapshot is asked for.
        host().core.SetClass(__uuidof(IGFFlashElement), [this] {
            windowless = Com::Make<FakeFlashElement>();
            windowless->answer = refuseMovie ? E_FAIL : S_OK;
            return ComPtr<IUnknown>(Com::Query<IUnknown>(windowless.Get()));
        });
        arrange();
        // A new client in each round holds no window or element from the last one, and so must go
        // through the whole start again.
        snapshot = std::make_unique<CFlashSnapshot>();
        sink->results.clear();
        // An early failure is told twice: as E_FAIL to the caller and as a code to the sink. The
        // second request fails in the same way as the first.
        EXPECT_EQ(MakeSnapshot(), E_FAIL);
        EXPECT_EQ(MakeSnapshotFromSwf(), E_FAIL);
        EXPECT_EQ(sink->results, results);
        snapshot.reset();
        // Lets the releases that were put off finish before the next round changes the player and
        // the classes.
        DrainDelayedRelease();
    }
    EXPECT_FALSE(FS::IsFileExist(output));
}

TEST_F(FlashSnapshotTest, WritesThePictureOfAnAnswerAndReportsWhatCameOfIt)
{
    UseFakeWindowless();
    UseWindowless(true);
    ASSERT_EQ(MakeSnapshot(), S_OK);
    const std::string before = "an older snapshot";
    PlayerTesting::WriteBytes(output, before);
    // Each character is a byte raised by 0xC0: 0x013F gives 0x7F, 0x00C0 gives 0x00 and 0x01BF
    // gives 0xFF, the highest byte there is.
    const std::wstring picture = {wchar_t(0x013F), wchar_t(0x00C0), wchar_t(0x01BF)};
    // A result other than 0 is passed on unchanged. A count that differs from the three
    // characters, such as 2 or 4, gives 4, and so does an empty picture with a count of 0. Absent
    // arguments give -1. An unknown name or a call cut off before its end reports nothing. The
    // last two cases alone write the file.
    const struct {
        std::wstring reply;
        std::vector<std::wstring> results;
        // Empty when the file keeps what it held.
        std::string written;
    } cases[] = {
        {Reply(L"onSnapshotData", 3, 0, L""), {L"avatar 3"}, ""},
        {Reply(L"onSnapshotData", 0, 2, picture), {L"avatar 4"}, ""},
        {Reply(L"onSnapshotData", 0, 0, L""), {L"avatar 4"}, ""},
        {Reply(L"onSnapshotDataFromSWF", 0, 4, picture), {L"swf 4"}, ""},
        {Reply(L"onSnapshotDataFromSWF", 2, 0, L""), {L"swf 2"}, ""},
        {Invoke(L"onSnapshotData"), {L"avatar -1"}, ""},
        {Invoke(L"onSnapshotData", L"<number>0</number>"), {L"avatar -1"}, ""},
        {Invoke(L"onSnapshotData", L"<number>0</number><number>3</number>"), {L"avatar -1"}, ""},
        {Invoke(L"onSomethingElse", L"<number>0</number>"), {}, ""},
        {L"<invoke name=\"onSnapshotData\"><arguments><number>0</number>", {}, ""},
        {Reply(L"onSnapshotData", 0, 3, picture), {L"avatar 0"}, std::string("\x7F\x00\xFF", 3)},
        {Reply(L"onSnapshotDataFromSWF", 0, 3, picture), {L"swf 0"}, std::string("\x7F\x00\xFF", 3)},
    };
    for (const auto& [reply, results, written] : cases) {
        SCOPED_TRACE(testing::PrintToString(reply));
        sink->results.clear();
        // The return value is left aside here; the cases are judged by the sink and the file.
        CallSink(*snapshot, reply);
        EXPECT_EQ(sink->results, results);
        EXPECT_EQ(PlayerTesting::ReadBytes(output), written.empty() ? before : written);
        PlayerTesting::WriteBytes(output, before);
    }
    sink->results.clear();
    EXPECT_EQ(CallSink(*snapshot, L"not xml"), E_FAIL);
    // An FSCommand event is passed over with S_OK even when it carries a good answer, whereas the
    // head editor's client returns E_NOTIMPL for it.
    EXPECT_EQ(CallSink(*snapshot, Reply(L"onSnapshotData", 0, 3, picture), Flash::Event::FSCommand), S_OK);
    EXPECT_THAT(sink->results, IsEmpty());
    EXPECT_THAT(LogTexts(L"CFlashSnapshot::OnEvent"), testing::Contains(L"快照回调失败:LoadTinyXmlByContent失败"));
}

TEST_F(FlashSnapshotTest, APictureThatCannotBeWrittenWholeLeavesNoFile)
{
    UseFakeWindowless();
    UseWindowless(true);
    ASSERT_EQ(MakeSnapshot(), S_OK);
    const std::wstring picture = {wchar_t(0x013F), wchar_t(0x00C0), wchar_t(0x01BF)};

    // The disk takes the file but none of its bytes.
    PlayerTesting::WriteBytes(output, "an older snapshot");
    // Refuses only the writing of bytes; creating, moving and deleting still go through.
    host().files.admit = [](Host::FileOperation operation, const std::wstring&) {
        return operation != Host::FileOperation::Write;
    };
    CallSink(*snapshot, Reply(L"onSnapshotData", 0, 3, picture));
    // The filter is taken off before the checks, so that they see the files as they are.
    host().files.admit = nullptr;
    EXPECT_THAT(sink->results, ElementsAre(L"avatar 5"));
    // The older snapshot is gone as well, so a reader finds either a whole new picture or none.
    EXPECT_FALSE(FS::IsFileExist(output));

    // Nothing is ever written under the picture's own name, which a crash would leave cut short.
    std::vector<Host::FileOperation> onThePicture;
    // Notes each operation on the final path alone. Seeing just one Move there means that the
    // bytes were written under another name and then put in place.
    host().files.admit = [&](Host::FileOperation operation, const std::wstring& path) {
        if (path == FS::ConvertToPureFile(output))
            onThePicture.push_back(operation);
        return true;
    };
    CallSink(*snapshot, Reply(L"onSnapshotData", 0, 3, picture));
    host().files.admit = nullptr;
    EXPECT_THAT(onThePicture, ElementsAre(Host::FileOperation::Move));
    EXPECT_TRUE(FS::IsFileExist(output));

    // A file that cannot be created at all.
    sink->results.clear();
    output = L"GlobalDataMisc:..\\..\\outside.jpg";
    // The output path is handed over with the request, so a new request is needed before the
    // client uses the changed one. This path climbs out of its folder, and the failure gives the
    // same code 5 as the refused write.
    ASSERT_EQ(MakeSnapshot(), S_OK);
    CallSink(*snapshot, Reply(L"onSnapshotData", 0, 3, picture));
    EXPECT_THAT(sink->results, ElementsAre(L"avatar 5"));
}

TEST_F(FlashSnapshotTest, MakesAJpegOfTheAvatarWithTheSandboxsPlayerOnBothPaths)
{
    // The host's own element and container take the place of the fakes, so the movie really runs
    // in the sandbox's player.
    host().core.SetClass(__uuidof(IGFFlashElement), Host::MakeFlashElement);
    host().core.SetClass(__uuidof(IGFActiveXContainer), Host::MakeActiveXContainer);
    PlayerTesting::ItemCache cache;
    const std::wstring movie = PlayerTesting::SandboxFile(L"Vezzo\\misc\\vezzo2.0_snapshot.swf");
    const std::wstring xml = PlayerTesting::SandboxFile(L"Service\\outfits\\amy.xml");
    for (const bool windowlessPath : {true, false}) {
        SCOPED_TRACE(windowlessPath);
        UseWindowless(windowlessPath);
        // Made anew for each path, because the completion of the last round destroyed the client.
        snapshot = std::make_unique<CFlashSnapshot>();
        sink->results.clear();
        output = dataFolder() + (windowlessPath ? L"windowless.jpg" : L"windowed.jpg");
        ASSERT_EQ(
            snapshot->MakeSnapshot(movie.c_str(), xml.c_str(), cache.Folder().c_str(), output.c_str(), sink.Get()),
            S_OK);
        // The service lets go of the renderer from inside the completion.
        sink->during = [&] { snapshot.reset(); };
        // The movie answers only while the message loop runs. The completion destroys the client
        // from within its own call, so the client must not touch its members once the sink has
        // returned.
        ASSERT_TRUE(host().loop.RunUntil([&] { return !sink->results.empty(); }));
        sink->during = nullptr;
        EXPECT_THAT(sink->results, ElementsAre(L"avatar 0"));
        // Shows that the hook did run and the client was gone by the end of the completion.
        EXPECT_FALSE(snapshot);
        EXPECT_EQ(Identify(output), "JPEG 140 226");
        DrainDelayedRelease();
    }
}

} // namespace
