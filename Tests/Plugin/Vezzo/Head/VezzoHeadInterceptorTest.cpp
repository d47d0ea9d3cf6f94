// The head cropper: the picture that the head editor writes, the rectangle that the user marks on it, and the head
// made of the two as an image of any size and as the JPG that is committed.
#include "Plugin/Vezzo/Head/HeadFixture.h"

#include "Head/VezzoHeadInterceptor.h"
#include "Host/Ui/Canvas.h"
#include "Player/Payload.h"
#include "Services/IVezzoHeadInterceptor.h"

using namespace HeadTesting;
using FlashTesting::Invoke;

namespace {

// Runs the head cropper against a fake Flash element that stands for the editor. Start takes up
// the preview picture and the editor, Select and SendPicture then speak as the movie through the
// fake's SendCall, and HeadImage and SaveHeadCrop ask for the result. A result needs both a
// picture and a selection that overlaps it, and the tests tell the two lacks apart by their error
// codes. Texture counts taken around failing calls show that these keep no texture.
constexpr COLORREF kRed = 0xFF0000;
constexpr COLORREF kWhite = 0xFFFFFF;
// The colours are 0xRRGGBB, as Painter and TexturePixel use them, and not in the order of the RGB
// macro, which would give 0xFF0000 for blue.
constexpr COLORREF kBlue = 0x0000FF;

// A GIF of two pixels, red and blue, whose blue palette entry is transparent.
constexpr BYTE kTransparentGif[] = {'G', 'I', 'F', '8',  '9',  'a',  2, 0, 1, 0,    0x80, 0, 0,    0xFF, 0,
                                    0,   0,   0,   0xFF, 0x21, 0xF9, 4, 1, 0, 0,    1,    0, 0x2C, 0,    0,
                                    0,   0,   2,   0,    1,    0,    0, 2, 2, 0x44, 0x0A, 0, 0x3B};

// The alpha byte of a texture's pixel, rows from the top.
int TextureAlpha(HGFTEXTURE texture, int x, int y)
{
    GFTextureBits bits{};
    if (!LockTextureBits(texture, &bits))
        return -1;
    // The fourth byte of a four-byte pixel, after blue, green and red. A byte is never -1, so a
    // failed lock cannot pass for an alpha value.
    const int alpha = bits.pixels[y * bits.pitch + 4 * x + 3];
    UnlockTextureBits(texture);
    return alpha;
}

// Keeps the event numbers in the order they came, so one comparison checks both which events were
// heard and how often.
class EventCounter final : public Com::Object<IGFEventListener> {
public:
    STDMETHODIMP OnGFEvent(UINT event, IGFElement*, IYKData*) override
    {
        heard.push_back(event);
        return S_OK;
    }
    std::vector<UINT> heard;
};

class CropperTest : public HeadTest {
protected:
    void SetUp() override
    {
        HeadTest::SetUp();
        // The fake and the windowless path are chosen before the cropper exists, so that the
        // editor it starts is the fake one that the tests reach through windowless.
        UseFakeWindowless();
        UseWindowless(true);
        cropper = Util::Core::CreateInstance<IVezzoHeadInterceptor>();
        ASSERT_TRUE(cropper);
        ASSERT_HRESULT_SUCCEEDED(cropper->Create(frame.Get()));
        events = Com::Make<EventCounter>();
        Com::Query<IGFEventSource>(cropper)->AddEventListener(HeadCropper::kSelectionChangedEvent, events.Get());
    }
    // The cropper is destroyed while the frame it was created in still stands; HeadTest takes that
    // down last.
    void TearDown() override
    {
        if (cropper)
            cropper->Destroy();
        cropper.Reset();
        events.Reset();
        HeadTest::TearDown();
    }

    // The top row red, the rest white, as the editor would write it.
    void WritePreview(SIZE size = {4, 4})
    {
        // Start picks up the file that lies there at that moment, so a test that wants it used
        // writes it before Start.
        ASSERT_TRUE(WritePicture(preview, size, [](int, int y) { return y == 0 ? kRed : kWhite; }));
    }
    // Speaks as the editor, in picture pixels: Select(1, 0, 2, 3) marks columns 1 and 2 of rows 0
    // to 2. A Start must have made the fake editor first.
    void Select(long x, long y, long width, long height)
    {
        windowless->SendCall(Invoke(L"onSelectedBounds", L"<number>" + std::to_wstring(x) + L"</number><number>" +
                                                             std::to_wstring(y) + L"</number><number>" +
                                                             std::to_wstring(width) + L"</number><number>" +
                                                             std::to_wstring(height) + L"</number>"));
    }
    // The editor's answer with a picture that it writes over the preview.
    void SendPicture(long result, const std::string& bytes)
    {
        const std::wstring payload = Sandbox::Player::EncodePayload(std::vector<BYTE>(bytes.begin(), bytes.end()));
        // The second number is the length of the encoded text, not of the picture's bytes. A
        // result of 0 comes with a picture; another one reports a failure.
        windowless->SendCall(Invoke(L"onImageData", L"<number>" + std::to_wstring(result) + L"</number><number>" +
                                                        std::to_wstring(payload.size()) + L"</number><string>" +
                                                        payload + L"</string>"));
    }

    // The expectation is checked in here, so a test of a failure may drop the returned image.
    ComPtr<IGFImageObject> HeadImage(SIZE size, HRESULT expected = S_OK)
    {
        ComPtr<IGFImageObject> image;
        EXPECT_EQ(cropper->GetHeadImage(&size, &image), expected);
        return image;
    }
    std::wstring SaveHeadCrop(HRESULT expected = S_OK)
    {
        CYKBSTR path;
        EXPECT_EQ(cropper->SaveHeadCrop(path.Put()), expected);
        return TextOf(path);
    }

    ComPtr<IVezzoHeadInterceptor> cropper;
    ComPtr<EventCounter> events;
};

TEST_F(CropperTest, GivesNothingWithoutAPictureOrBeforeTheUserHasMarkedTheHead)
{
    ASSERT_EQ(cropper->Start(5, 0), S_OK);
    // Held so that the old element stays alive; a new one could then not take its address and pass
    // the comparison after the second Start.
    const ComPtr<FlashTesting::FakeFlashElement> first = windowless;
    EXPECT_THAT(first->TakeRequests().at(0), testing::StartsWith(L"<invoke name=\"initEditor\" returntype=\"xml\">"
                                                                 L"<arguments><number>0</number>"));
    // Without a picture the answer is E_INVALIDARG. Further down, with a picture but no selection,
    // it is E_FAIL.
    HeadImage({2, 2}, E_INVALIDARG);
    SaveHeadCrop(E_INVALIDARG);
    EXPECT_EQ(cropper->GetHeadImage(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(cropper->SaveHeadCrop(nullptr), E_INVALIDARG);

    // A second start keeps the editor and takes the picture that is there now.
    WritePreview();
    ASSERT_EQ(cropper->Start(5, 2), S_OK);
    EXPECT_EQ(windowless, first);
    EXPECT_THAT(first->TakeRequests().at(0), testing::StartsWith(L"<invoke name=\"initEditor\" returntype=\"xml\">"
                                                                 L"<arguments><number>2</number>"));
    const size_t textures = Host::LiveTextureCount();
    HeadImage({2, 2}, E_FAIL);
    SaveHeadCrop(E_FAIL);
    EXPECT_EQ(Host::LiveTextureCount(), textures);
}

TEST_F(CropperTest, CutsTheMarkedHeadOutOfThePictureAtTheSizeAskedFor)
{
    WritePreview();
    ASSERT_EQ(cropper->Start(5, 0), S_OK);
    Select(1, 0, 2, 3);
    EXPECT_EQ(events->heard, std::vector<UINT>{HeadCropper::kSelectionChangedEvent});

    // Asked for at the selection's own size, so nothing is scaled and pixels can be traced: (0, 0)
    // is the picture's (1, 0) in the red row, and (1, 2) is its (2, 2), white.
    const ComPtr<IGFImageObject> same = HeadImage({2, 3});
    ASSERT_TRUE(same);
    GFTextureBits bits{};
    ASSERT_TRUE(LockTextureBits(same->GetTexture(), &bits));
    // Unlocked at once, since just the width and height are read afterwards and not the pixel
    // pointer.
    UnlockTextureBits(same->GetTexture());
    EXPECT_EQ(std::pair(bits.width, bits.height), std::pair(2, 3));
    EXPECT_EQ(TexturePixel(same->GetTexture(), 0, 0), kRed) << "the texture's rows run from the top";
    EXPECT_EQ(TexturePixel(same->GetTexture(), 1, 2), kWhite);
    EXPECT_EQ(GetTextureFilter(same->GetTexture()), 0u) << "a plain picture has no transparency";
    EXPECT_EQ(TextureAlpha(same->GetTexture(), 1, 2), 255) << "a plain picture is opaque";

    const ComPtr<IGFImageObject> larger = HeadImage({20, 30});
    ASSERT_TRUE(larger);
    ASSERT_TRUE(LockTextureBits(larger->GetTexture(), &bits));
    UnlockTextureBits(larger->GetTexture());
    EXPECT_EQ(std::pair(bits.width, bits.height), std::pair(20, 30));

    const std::wstring path = SaveHeadCrop();
    EXPECT_EQ(path, GetGlobalSysTempDir() + L"VezzoHeadCrop.jpg");
    const std::optional<CxImage> saved = ReadPicture(path);
    ASSERT_TRUE(saved);
    // The JPG has the selection's 2 by 3 pixels, although an image of 20 by 30 was asked for just
    // before.
    EXPECT_EQ(std::pair(saved->GetWidth(), saved->GetHeight()), std::pair(2ul, 3ul)) << "the JPG keeps its size";
}

TEST_F(CropperTest, CutsASelectionToThePicture)
{
    WritePreview();
    ASSERT_EQ(cropper->Start(5, 0), S_OK);
    // From (2, 1) a picture of 4 by 4 has 4 - 2 = 2 columns and 4 - 1 = 3 rows left, so the 100 by
    // 100 selection shrinks to 2 by 3.
    Select(2, 1, 100, 100);
    const std::optional<CxImage> saved = ReadPicture(SaveHeadCrop());
    ASSERT_TRUE(saved);
    EXPECT_EQ(std::pair(saved->GetWidth(), saved->GetHeight()), std::pair(2ul, 3ul));
    EXPECT_TRUE(HeadImage({2, 3}));

    // Lies wholly outside the picture, so nothing remains to cut.
    Select(10, 10, 5, 5);
    HeadImage({2, 2}, E_FAIL);
    SaveHeadCrop(E_FAIL);
}

TEST_F(CropperTest, TakesEachNewPictureOfTheEditorAndKeepsTheLastOnAFailure)
{
    ASSERT_EQ(cropper->Start(5, 0), S_OK);
    // The selection comes before there is a picture and must still hold when one arrives.
    Select(0, 0, 8, 8);
    WritePreview({8, 8});
    const std::string picture = PlayerTesting::ReadBytes(FS::ConvertToPureFile(preview));
    // With the file gone, the head can come from nothing but the bytes sent next.
    FS::DeleteFileW(preview);

    SendPicture(0, picture);
    const std::optional<CxImage> first = ReadPicture(SaveHeadCrop());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetWidth(), 8ul);

    SendPicture(7, "");
    EXPECT_TRUE(ReadPicture(SaveHeadCrop())) << "a failure leaves the picture";

    // A picture that cannot be read leaves none.
    SendPicture(0, "no picture");
    // The same answer as before any picture came: the unreadable one has replaced the good one,
    // unlike the reported failure above.
    SaveHeadCrop(E_INVALIDARG);
}

TEST_F(CropperTest, GivesATransparentColourToTheTextureAndLetsGoOfItWhenNoImageCanBeMade)
{
    Util::FS::WriteWholeFile(preview, kTransparentGif);
    ASSERT_EQ(cropper->Start(5, 0), S_OK);
    Select(0, 0, 2, 1);
    const ComPtr<IGFImageObject> image = HeadImage({2, 1});
    ASSERT_TRUE(image);
    // The filter carries the transparent palette entry's colour in its low bits, here 0x0000FF.
    EXPECT_EQ(GetTextureFilter(image->GetTexture()), TextureFilter::ColorKey + kBlue);
    EXPECT_EQ(TexturePixel(image->GetTexture(), 0, 0), kRed);

    host().core.SetClass(__uuidof(IGFImageObject), nullptr);
    // Counted while the first image still holds its texture, so that one is in both counts and a
    // difference could only come from the failed call.
    const size_t textures = Host::LiveTextureCount();
    HeadImage({2, 1}, E_FAIL);
    EXPECT_EQ(Host::LiveTextureCount(), textures);
}

TEST_F(CropperTest, AfterItsTearDownTheEditorReachesItNoMore)
{
    WritePreview();
    ASSERT_EQ(cropper->Start(5, 0), S_OK);
    // Keeps the editor alive past Uninit, so that it can still make its call.
    const ComPtr<FlashTesting::FakeFlashElement> editor = windowless;
    cropper->Uninit();
    editor->SendCall(Invoke(L"onSelectedBounds", L"<number>0</number><number>0</number><number>2</number>"
                                                 L"<number>2</number>"));
    // The same call raises an event on a running cropper, so an empty list means that it was not
    // reached. TearDown still calls Destroy afterwards, so that must work after Uninit.
    EXPECT_TRUE(events->heard.empty());
}

} // namespace
