// The head editor's movie client: how it is started for the user who is logged in, and what it makes of the movie's
// two calls.
#include "Plugin/Vezzo/Flash/FlashFixture.h"

#include "Core/VezzoHelper.h"
#include "Flash/FlashHead.h"
#include "Sandbox/Player/PlayerFixture.h"
#include "Sdk/Client.h"
#include "Sdk/Contacts.h"
#include "Sdk/Files.h"

using namespace FlashTesting;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Writes each call down as one line of text, so that a single ElementsAre checks which methods
// were called, in what order and with what values.
class HeadSink final : public Com::Object<IFlashHeadSink> {
public:
    STDMETHODIMP OnImageData(long result) override
    {
        results.push_back(L"image " + std::to_wstring(result));
        return S_OK;
    }
    STDMETHODIMP OnSelectedBounds(long x, long y, long width, long height) override
    {
        results.push_back(L"bounds " + std::to_wstring(x) + L"," + std::to_wstring(y) + L"," + std::to_wstring(width) +
                          L"," + std::to_wstring(height));
        return S_OK;
    }

    Calls results;
};

// Builds the run of number arguments that Invoke wraps: Numbers({0, 2}) gives
// "<number>0</number><number>2</number>".
std::wstring Numbers(std::initializer_list<long> numbers)
{
    std::wstring text;
    for (const long number : numbers)
        text += L"<number>" + std::to_wstring(number) + L"</number>";
    return text;
}

class FlashHeadTest : public FlashTest {
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        ASSERT_TRUE(Sandbox::Player::Use(9));
        UseFakeWindowless();
        UseWindowless(true);
        sink = Com::Make<HeadSink>();
        head = std::make_unique<CFlashHead>();
        output = FS::ConvertToPureFile(dataFolder() + L"head\\preview.jpg");
        // The text already in the file is a marker: a test that finds it unchanged knows that
        // nothing was written over it.
        PlayerTesting::WriteBytes(output, "an earlier picture");
    }
    void TearDown() override
    {
        // The client goes before the sink it reports to, and both go before the base fixture takes
        // the host down.
        head.reset();
        sink.Reset();
        FlashTest::TearDown();
        EXPECT_TRUE(Sandbox::Player::Use(0));
    }

    // Starts the client with fixed arguments. The output path is passed twice, as the second
    // argument and as the last. A null infoUrl is how a test leaves out one required string.
    HRESULT Init(LPCWSTR infoUrl = L"info")
    {
        const RECT rect{0, 0, 140, 226};
        const POINT offset{};
        return head->Init(L"C:\\movies\\snapshot.swf", output.c_str(), parent.Get(), &rect, &offset, 0, L"10001", TRUE,
                          FALSE, 3, L"C:\\data\\", L"2013", infoUrl, sink.Get(), output.c_str());
    }

    std::unique_ptr<CFlashHead> head;
    ComPtr<HeadSink> sink;
    std::wstring output;
};

TEST_F(FlashHeadTest, StartsTheEditorForTheOwnUserWithTheSnapshotMovie)
{
    Host::Contact& self = host().contacts.Self();
    self.vasFlags = {VasFlag::Avatar};
    // This level is the "<number>4</number>" expected in the request below.
    self.vipLevel = 4;
    ASSERT_EQ(VezzoHelper::InitFlashHead(head.get(), parent.Get(), nullptr, nullptr, 1, sink.Get()), S_OK);

    const std::wstring movie = FS::ConvertToPureFile(GetPluginMiscKey() + L"vezzo2.0_snapshot.swf");
    const std::wstring preview = FS::ConvertToPureFile(VezzoHelper::GetHeadPreviewPath());
    EXPECT_THAT(windowless->calls, testing::Contains(L"LoadMovie 0 " + movie));
    const CYKStringW request = windowless->TakeRequests().at(0);
    // The request is checked in three pieces. Its opening is fixed, the address in the middle is
    // searched only for its user and the presence of a key, and the end must be the preview path.
    // The key's value is therefore never compared.
    const std::wstring opening =
        L"<invoke name=\"initEditor\" returntype=\"xml\"><arguments><number>1</number><string>" +
        std::to_wstring(kSelfUin) + L"</string><true/><false/><number>4</number><string>" +
        FS::ConvertToPureFile(GetGlobalDataMiscDir()) + L"</string><string>" +
        std::to_wstring(Version::GetClientVersion()) + L"</string><string>";
    EXPECT_EQ(request.substr(0, opening.size()), opening);
    EXPECT_NE(request.find(L"opuin=" + std::to_wstring(kSelfUin)), CYKStringW::npos);
    EXPECT_NE(request.find(L"&amp;key="), CYKStringW::npos) << "the address is escaped for the XML";
    EXPECT_TRUE(request.ends_with(L"</string><string>" + preview + L"</string></arguments></invoke>"));
    EXPECT_TRUE(FS::IsDirectoryExist(GetGlobalSysTempDir())) << "the preview's folder is made";

    // A missing sink and a missing head are both refused, even though the same head has just
    // started well.
    EXPECT_EQ(VezzoHelper::InitFlashHead(head.get(), parent.Get(), nullptr, nullptr, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(VezzoHelper::InitFlashHead(nullptr, parent.Get(), nullptr, nullptr, 1, sink.Get()), E_INVALIDARG);
}

TEST_F(FlashHeadTest, FailsWithoutItsStringsAnEngineOrARecentPlayer)
{
    EXPECT_EQ(Init(nullptr), E_INVALIDARG);
    // The fake element is made only when the client asks for one, so an empty pointer shows that
    // the strings are checked before the engine is created.
    EXPECT_FALSE(windowless) << "nothing is made";

    // Version 8 is too old for the editor, and the start fails although every argument is good.
    ASSERT_TRUE(Sandbox::Player::Use(8));
    EXPECT_EQ(Init(), E_FAIL);
    DrainDelayedRelease();

    // The player is put back to 9 and the head is made anew, so that the missing element class is
    // the only thing left that can fail the start.
    ASSERT_TRUE(Sandbox::Player::Use(9));
    host().core.SetClass(__uuidof(IGFFlashElement), nullptr);
    head = std::make_unique<CFlashHead>();
    EXPECT_EQ(Init(), E_FAIL);
}

TEST_F(FlashHeadTest, ASecondStartKeepsTheEngineAndLoadsTheMovieAgain)
{
    ASSERT_EQ(Init(), S_OK);
    const ComPtr<FakeFlashElement> first = windowless;
    // The first start's calls are dropped here, so the load and the single request found below can
    // only come from the second start.
    first->calls.clear();
    ASSERT_EQ(Init(), S_OK);
    EXPECT_EQ(windowless, first);
    EXPECT_THAT(first->calls, testing::Contains(L"LoadMovie 0 C:\\movies\\snapshot.swf"));
    EXPECT_EQ(first->TakeRequests().size(), 1u);
}

TEST_F(FlashHeadTest, WritesThePictureThatTheMovieSendsAndReportsWhatCameOfIt)
{
    ASSERT_EQ(Init(), S_OK);
    // Each character carries one byte, raised by 0xC0: 0x00C0 gives 0x00 and 0x0110 gives 0x50,
    // the two bytes expected in the file.
    const std::wstring picture = {wchar_t(0x00C0), wchar_t(0x0110)};
    // The first number is the movie's own result and the second is the byte count. A result other
    // than 0 is handed on as it is, so 7 gives "image 7". A count of 0, a count of 3 for two
    // characters and a missing string all give 20. Only the first case changes the file.
    const struct {
        std::wstring request;
        std::wstring result;
        // Empty when the file keeps what it held.
        std::string written;
    } cases[] = {
        {Invoke(L"onImageData", Numbers({0, 2}) + L"<string>" + picture + L"</string>"), L"image 0",
         std::string("\x00\x50", 2)},
        {Invoke(L"onImageData", Numbers({7, 2}) + L"<string>" + picture + L"</string>"), L"image 7", ""},
        {Invoke(L"onImageData", Numbers({0, 0}) + L"<string></string>"), L"image 20", ""},
        {Invoke(L"onImageData", Numbers({0, 3}) + L"<string>" + picture + L"</string>"), L"image 20", ""},
        {Invoke(L"onImageData", Numbers({0, 2})), L"image 20", ""},
    };
    for (const auto& [request, result, written] : cases) {
        SCOPED_TRACE(testing::PrintToString(request));
        sink->results.clear();
        windowless->SendCall(request);
        EXPECT_THAT(sink->results, ElementsAre(result));
        EXPECT_EQ(PlayerTesting::ReadBytes(output), written.empty() ? "an earlier picture" : written);
        // The marker is put back after each case, since the one that succeeds replaces it.
        PlayerTesting::WriteBytes(output, "an earlier picture");
    }

    // A folder stands where the file would go.
    FS::DeleteFileW(L"OSRoot:" + output);
    // The data is good this time but the file cannot be opened, which gives 21 where faulty data
    // gives 20.
    CreateDirectoryW(output.c_str(), nullptr);
    sink->results.clear();
    windowless->SendCall(Invoke(L"onImageData", Numbers({0, 2}) + L"<string>" + picture + L"</string>"));
    EXPECT_THAT(sink->results, ElementsAre(L"image 21"));
    RemoveDirectoryW(output.c_str());
}

TEST_F(FlashHeadTest, PassesOnASelectionThatIsWholeAndNothingElse)
{
    ASSERT_EQ(Init(), S_OK);
    EXPECT_EQ(CallSink(*head, Invoke(L"onSelectedBounds", Numbers({10, 20, 100, 120}))), S_OK);
    EXPECT_THAT(sink->results, ElementsAre(L"bounds 10,20,100,120"));
    sink->results.clear();
    // Each round makes a different one of the four numbers negative. One of them is enough to
    // refuse the whole selection, and the sink must not hear of it.
    for (const std::wstring& numbers : {Numbers({-1, 20, 100, 120}), Numbers({10, -1, 100, 120}),
                                        Numbers({10, 20, -1, 120}), Numbers({10, 20, 100, -1})})
        EXPECT_EQ(CallSink(*head, Invoke(L"onSelectedBounds", numbers)), E_FAIL);
    EXPECT_EQ(CallSink(*head, Invoke(L"onSomethingElse", Numbers({1}))), E_NOTIMPL);
    EXPECT_EQ(CallSink(*head, L"onSelectedBounds"), E_NOTIMPL) << "the name must come after the first character";
    // A known call is still turned away when it arrives as an FSCommand event.
    EXPECT_EQ(CallSink(*head, Invoke(L"onImageData", Numbers({0})), Flash::Event::FSCommand), E_NOTIMPL);
    EXPECT_THAT(sink->results, IsEmpty());
    // A name at the very start does not hide the same name further on.
    EXPECT_EQ(CallSink(*head, L"onSelectedBounds " + Invoke(L"onSelectedBounds", Numbers({1, 2, 3, 4}))), S_OK);
    EXPECT_THAT(sink->results, ElementsAre(L"bounds 1,2,3,4"));
    sink->results.clear();

    // After the release the client still accepts the movie's calls and answers S_OK; only the
    // report to the sink falls away.
    head->ReleaseSink();
    EXPECT_EQ(CallSink(*head, Invoke(L"onSelectedBounds", Numbers({10, 20, 100, 120}))), S_OK);
    EXPECT_EQ(CallSink(*head, Invoke(L"onImageData", Numbers({7}))), S_OK);
    EXPECT_THAT(sink->results, IsEmpty()) << "a released sink hears nothing";
}

} // namespace
