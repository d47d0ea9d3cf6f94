/*
 * Asks the snapshot movie for pictures and checks the single call with which it answers. The
 * fixture loads the movie and writes the requests; Snapshot sends one and hands the answer to
 * ReadReply, which splits it into name, result, count and payload. Decode turns the payload back
 * into JPEG bytes, which ImageMagick then describes or which are compared with an avatar the
 * player draws. The other tests repeat one request to watch the heap, and send unusable input to
 * read the result codes.
 */
#include "Sandbox/Player/PlayerFixture.h"
#include "Support/HeapInUse.h"

#include <tinyxml.h>

using namespace PlayerTesting;

namespace {

// Both numbers start at -1, which no test expects, so an answer that could not be parsed fails the
// comparisons instead of passing for result 0 or count 0.
struct Reply {
    std::string name;
    long result = -1;
    long count = -1;
    std::wstring payload;
};

// A snapshot reply read as the plug-in reads it: the XML for the name and numbers, the raw text for the payload.
Reply ReadReply(const std::wstring& request)
{
    Reply reply;
    TiXmlDocument document;
    const int size = WideCharToMultiByte(CP_UTF8, 0, request.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, request.c_str(), -1, utf8.data(), size, nullptr, nullptr);
    document.Parse(utf8.c_str(), nullptr, TIXML_ENCODING_UTF8);
    const TiXmlElement* root = document.RootElement();
    if (document.Error() || !root)
        return reply;
    reply.name = root->Attribute("name") ? root->Attribute("name") : "";
    const TiXmlElement* number = root->FirstChildElement("arguments")->FirstChildElement("number");
    reply.result = std::atol(number->GetText());
    reply.count = std::atol(number->NextSiblingElement("number")->GetText());
    const size_t start = request.find(L"<string>");
    const size_t end = request.find(L"</string>", start);
    // 8 is the length of the opening tag: with that tag at 10 and the closing one at 21, the
    // payload starts at 18 and has 21 - 10 - 8 = 3 characters.
    if (start != std::wstring::npos && end != std::wstring::npos)
        reply.payload = request.substr(start + 8, end - start - 8);
    return reply;
}

std::string Decode(const std::wstring& payload)
{
    std::string bytes;
    // Adding 0x40 and keeping the low eight bits turns each character into one byte: 0xC0 becomes
    // 0x00, 0xBF becomes 0xFF and 0x100 becomes 0x40.
    for (const wchar_t character : payload)
        bytes += static_cast<char>((character + 0x40) & 0xFF);
    return bytes;
}

// ImageMagick's description of a picture file: "JPEG 140 226". Wine starts Unix programs without a handle to wait on,
// so the answer is awaited as a file that appears whole.
std::string Identify(const std::wstring& file)
{
    // Wine's own conversion of a Windows path.
    const auto unix = [](const std::wstring& path) {
        using Convert = char*(CDECL*)(LPCWSTR);
        // Wine's kernel32 exports this function and that of Windows does not, so it is looked up
        // at run time; without it the path comes back empty.
        const auto convert = reinterpret_cast<Convert>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        char* converted = convert ? convert(path.c_str()) : nullptr;
        const std::string result = converted ? converted : "";
        HeapFree(GetProcessHeap(), 0, converted);
        return result;
    };
    const std::wstring answer = file + L".txt";
    // identify writes to a .part file that mv renames afterwards, so the answer's name appears
    // only once its content is complete. The semicolon lets the rename happen even when identify
    // fails, and 2>&1 puts its error text into the answer.
    const std::string command = "Z:\\bin\\sh -c \"identify -format '%m %w %h' '" + unix(file) + "' > '" + unix(answer) +
                                ".part' 2>&1; mv '" + unix(answer) + ".part' '" + unix(answer) + "'\"";
    STARTUPINFOA startup{sizeof(startup)};
    PROCESS_INFORMATION process{};
    std::string line = command;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return "cannot start identify";
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int waited = 0; waited < 30000; waited += 20) {
        if (GetFileAttributesW(answer.c_str()) != INVALID_FILE_ATTRIBUTES)
            return ReadBytes(answer);
        Sleep(20);
    }
    return "identify gave no answer";
}

} // namespace

class SnapshotTest : public PlayerTest {
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        ASSERT_HRESULT_SUCCEEDED(Load(0, SandboxFile(L"Vezzo\\misc\\vezzo2.0_snapshot.swf")));
        ASSERT_EQ(Value(L"kind0"), L"snapshot");
    }

    // Expects the answer right after Call returns, without waiting. If no call came, a Reply with
    // its -1 values goes back, so front is not read from an empty vector.
    Reply Snapshot(const std::wstring& request)
    {
        EXPECT_HRESULT_SUCCEEDED(Call(request));
        const std::vector<std::wstring> calls = TakeCalls();
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? Reply{} : ReadReply(calls.front());
    }

    static std::wstring GetSnapshot(const std::wstring& xml, const std::wstring& base)
    {
        return L"<invoke name=\"getSnapshot\" returntype=\"xml\"><arguments><string>" + xml + L"</string><string>" +
               base + L"</string></arguments></invoke>";
    }
    static std::wstring GetSnapshotFromSwf(const std::wstring& movie)
    {
        return L"<invoke name=\"getSnapshotFromSWF\" returntype=\"xml\"><arguments><string>" + movie +
               L"</string></arguments></invoke>";
    }
};

TEST_F(SnapshotTest, AnswersBothCallsWithAJpegThatImageMagickReads)
{
    const struct {
        std::wstring request;
        const char* reply;
    } cases[] = {
        {GetSnapshot(SandboxFile(L"Service\\outfits\\amy.xml"), cache.Folder()), "onSnapshotData"},
        {GetSnapshotFromSwf(SandboxFile(L"Vezzo\\misc\\default_av_girl.swf")), "onSnapshotDataFromSWF"},
    };
    for (const auto& [request, name] : cases) {
        SCOPED_TRACE(name);
        const Reply reply = Snapshot(request);
        EXPECT_EQ(reply.name, name);
        EXPECT_EQ(reply.result, 0);
        // One payload character stands for one byte, so the count in the answer must equal the
        // number of characters received.
        ASSERT_EQ(reply.count, static_cast<long>(reply.payload.size()));
        const std::wstring file =
            cache.Write(std::wstring(name, name + std::strlen(name)) + L".jpg", Decode(reply.payload));
        EXPECT_EQ(Identify(file), "JPEG 140 226");
    }
}

TEST_F(SnapshotTest, ThePayloadKeepsTheRequestWholeAndTheImageTrue)
{
    const Reply reply = Snapshot(GetSnapshot(SandboxFile(L"Service\\outfits\\amy.xml"), cache.Folder()));
    ASSERT_EQ(reply.result, 0);
    ASSERT_GT(reply.payload.size(), 1000u);
    // The explicit length of 4 keeps the null among the characters looked for; a plain literal
    // would end before it. The other three would disturb the XML around the payload.
    EXPECT_EQ(reply.payload.find_first_of(std::wstring(L"<>&\0", 4)), std::wstring::npos);

    // The picture shows the avatar: its head lies where the layers put it.
    const std::wstring file = cache.Write(L"amy.jpg", Decode(reply.payload));
    ComPtr<IWICImagingFactory> factory;
    ASSERT_HRESULT_SUCCEEDED(
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory)));
    ComPtr<IWICBitmapDecoder> decoder;
    ASSERT_HRESULT_SUCCEEDED(factory->CreateDecoderFromFilename(file.c_str(), nullptr, GENERIC_READ,
                                                                WICDecodeMetadataCacheOnLoad, &decoder));
    GUID format{};
    ASSERT_HRESULT_SUCCEEDED(decoder->GetContainerFormat(&format));
    EXPECT_EQ(format, GUID_ContainerFormatJpeg);

    StartAvatar(SandboxFile(L"Service\\outfits\\amy.xml"));
    const Pixels avatar = Draw();
    const Pixels snapshot = [&] {
        Pixels pixels;
        ComPtr<IWICBitmapFrameDecode> frame;
        ComPtr<IWICFormatConverter> converter;
        decoder->GetFrame(0, &frame);
        factory->CreateFormatConverter(&converter);
        converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0,
                              WICBitmapPaletteTypeCustom);
        pixels.size = Sandbox::Player::kAvatarSize;
        pixels.rows.resize(pixels.size.cx * pixels.size.cy);
        converter->CopyPixels(nullptr, pixels.size.cx * 4, static_cast<UINT>(pixels.rows.size() * 4),
                              reinterpret_cast<BYTE*>(pixels.rows.data()));
        return pixels;
    }();
    long difference = 0;
    for (size_t i = 0; i < avatar.rows.size(); ++i) {
        // Shifts of 0, 8 and 16 compare blue, green and red. Alpha in the top byte is left out, as
        // a JPEG has none.
        for (int shift = 0; shift < 24; shift += 8)
            difference += std::abs(static_cast<int>((avatar.rows[i] >> shift) & 0xFF) -
                                   static_cast<int>((snapshot.rows[i] >> shift) & 0xFF));
    }
    // The mean difference per colour value, rounded down: a total of 17 over 3 values gives 5 and
    // passes, 18 gives 6 and fails.
    EXPECT_LT(difference / static_cast<long>(avatar.rows.size() * 3), 6) << "a JPEG differs only a little";
}

// Each snapshot decodes every item of the outfit; amy's nine come to some 20 KB, which a decoder that kept its input
// would leave behind every time. The first snapshots also fill the heap's list of blocks whose release it delays when
// it checks for use after free.
TEST_F(SnapshotTest, SnapshotsOneAfterAnotherLeaveNoMemoryBehind)
{
    constexpr int kWarmUp = 30;
    constexpr int kSnapshots = 50;
    // Spread over 50 snapshots, 100 KB is 2048 bytes each, far below the 20 KB that one outfit's
    // items would leave.
    constexpr double kAllowedGrowth = 100 * 1024;
    const std::wstring request = GetSnapshot(SandboxFile(L"Service\\outfits\\amy.xml"), cache.Folder());
    for (int i = 0; i < kWarmUp; ++i)
        ASSERT_EQ(Snapshot(request).result, 0);
    const double before = HeapInUse();
    for (int i = 0; i < kSnapshots; ++i)
        ASSERT_EQ(Snapshot(request).result, 0);
    EXPECT_LT(HeapInUse() - before, kAllowedGrowth);
}

TEST_F(SnapshotTest, ReportsWhatKeptTheSnapshotFromBeingMade)
{
    const std::string valid = ReadBytes(SandboxFile(L"Service\\outfits\\amy.xml"));
    std::string missingItem = valid;
    // Both texts have 8 characters and only the first match is replaced, so one item gets a number
    // that cannot be found while the XML stays well formed.
    missingItem.replace(missingItem.find("id=\"101\""), 8, "id=\"199\"");
    // Result 1 stands for an avatar file that is not there, 2 for XML that cannot be parsed, 3 for
    // an item or a movie that cannot be had.
    const struct {
        std::wstring request;
        long result;
    } cases[] = {
        {GetSnapshot(cache.Folder() + L"nobody.xml", cache.Folder()), 1},
        {GetSnapshot(cache.Write(L"broken.xml", "<avatar><item"), cache.Folder()), 2},
        {GetSnapshot(cache.Write(L"missing.xml", missingItem), cache.Folder()), 3},
        {GetSnapshotFromSwf(cache.Folder() + L"missing.swf"), 3},
    };
    for (const auto& [request, result] : cases) {
        SCOPED_TRACE(testing::Message() << request.c_str());
        const Reply reply = Snapshot(request);
        EXPECT_EQ(reply.result, result);
        EXPECT_EQ(reply.count, 0);
        EXPECT_TRUE(reply.payload.empty());
    }
}
