#include "Personal/EditPersonalImageWnd.h"

#include "Core/GFUtil.h"
#include "Core/HostAccess.h"
#include "Platform/Host/Ui/UiTest.h"
#include "Platform/Image/Data/Pictures.h"
#include "Plugin/Vezzo/Personal/Data/Pictures.h"
#include "Services/ISelfImageMgr.h"
#include "Support/InstalledPlugin.h"
#include "image/include/xykfile.h"

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The personal-image service as far as the editor uses it: it keeps what it is given and answers as it is told.
class SelfImages final : public Com::Object<ISelfImageMgr> {
public:
    HRESULT answer = S_OK;
    // The path and content of each picture handed over, read at the moment it was handed over.
    std::vector<std::wstring> paths;
    std::vector<std::vector<BYTE>> contents;

    STDMETHODIMP ShowPersonalImageWnd(DWORD, IGFElement*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetImageList(DWORD, IYKArray**) override { return E_NOTIMPL; }
    STDMETHODIMP AddCustomImage(BSTR path, BSTR* id, BSTR* file, int* oldIndex) override
    {
        paths.push_back(TextOf(path));
        contents.push_back(Util::FS::ReadWholeFile(TextOf(path)).value_or(std::vector<BYTE>{}));
        if (answer == E_PERSONAL_IMAGE_FORMAT || answer == E_PERSONAL_IMAGE_OVER_SIZE || answer == E_FAIL)
            return answer;
        HandOutText(L"0123456789ABCDEF0123456789ABCDEF", id);
        HandOutText(L"UserDataMisc:Vezzo\\SelfContactImage\\0123456789ABCDEF0123456789ABCDEF.bmp", file);
        if (answer == E_PERSONAL_IMAGE_EXISTS)
            *oldIndex = 4;
        return answer;
    }
    STDMETHODIMP Reserved(DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteCustomImage(LPCWSTR, int*) override { return E_NOTIMPL; }
};

struct Picture {
    long width = 0;
    long height = 0;
    // Rows from the top, as COLORREFs.
    std::vector<COLORREF> pixels;

    COLORREF At(long x, long y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A BMP of the host's, read without the editor.
std::optional<Picture> ReadPicture(const std::wstring& path)
{
    CxYKFile file(path.c_str(), 0x20);
    CxImage image;
    if (!image.Decode(&file, CxImageFormat::Unknown))
        return std::nullopt;
    Picture picture{static_cast<long>(image.GetWidth()), static_cast<long>(image.GetHeight()), {}};
    for (long y = 0; y < picture.height; ++y) {
        for (long x = 0; x < picture.width; ++x) {
            const RGBQUAD pixel = image.GetPixelColor(x, picture.height - 1 - y, false);
            picture.pixels.push_back(RGB(pixel.rgbRed, pixel.rgbGreen, pixel.rgbBlue));
        }
    }
    return picture;
}

// Where the 200 x 100 test picture lies in the 364 x 288 area when it is fitted.
constexpr RECT kCentred{82, 94, 282, 194};

// The colour of the test picture at (x, y), as its maker drew it.
COLORREF SourceColour(long x, long y)
{
    return RGB((x % 16) * 17, (y % 16) * 17, 128);
}

// A plain picture of that size, as a 24-bit BMP.
std::vector<BYTE> PlainBmp(long width, long height)
{
    const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
    std::vector<BYTE> bytes(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + size_t{stride} * height, 0x80);
    BITMAPFILEHEADER file{};
    file.bfType = 'B' | 'M' << 8;
    file.bfSize = static_cast<DWORD>(bytes.size());
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    std::memcpy(bytes.data(), &file, sizeof(file));
    std::memcpy(bytes.data() + sizeof(file), &info, sizeof(info));
    return bytes;
}

class EditPersonalImageWndTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        ASSERT_EQ(StartInstalledPlugin(host(), false), S_OK);
        selfImages = Com::Make<SelfImages>();
        host().core.SetService(__uuidof(ISelfImageMgr), selfImages.Get());
        CreateDirectoryW((dataFolder() + L"pictures").c_str(), nullptr);
    }

    void TearDown() override
    {
        editor.reset();
        host().core.SetService(__uuidof(ISelfImageMgr), nullptr);
        DrainDelayedRelease();
        host().core.StopPlugin();
        selfImages.Reset();
        UiTest::TearDown();
    }

    // A picture the user could pick, as the chooser names it.
    std::wstring PutPicture(const std::wstring& name, std::span<const BYTE> bytes)
    {
        const std::wstring path = dataFolder() + L"pictures\\" + name;
        EXPECT_TRUE(Util::FS::WriteWholeFile(path, bytes));
        return GetOSRootKey() + path;
    }

    // An editor made as the chooser makes it, with the picture loaded.
    int Open(const std::wstring& path)
    {
        editor = std::make_unique<CEditPersonalImageWnd>();
        EXPECT_EQ(editor->Create(nullptr, 0), S_OK);
        return editor->LoadImage(L"", path);
    }

    // Runs the editor with the user's actions; the frame is cancelled when they leave it open.
    void Run(const std::function<void(IGFFrame* frame)>& actions)
    {
        automation().OnModal([this, actions](IGFFrame* frame) {
            m_frame = frame;
            actions(frame);
        });
        editor->DoModal(nullptr);
        m_frame = nullptr;
    }

    template <class I = IGFElement>
    ComPtr<I> Child(const wchar_t* name)
    {
        return Util::GF::GetChildElement<I>(m_frame, name);
    }

    ComPtr<IContactImageClipRect> ClipRect()
    {
        const auto area = Child(L"ImageArea");
        for (const auto& child : area ? area->GetChildren() : std::vector<ComPtr<IGFElement>>{}) {
            if (auto clip = Com::Query<IContactImageClipRect>(child))
                return clip;
        }
        return nullptr;
    }

    RECT Clip()
    {
        RECT rect{};
        if (const auto clip = ClipRect())
            clip->GetClipRect(&rect.left, &rect.top, &rect.right, &rect.bottom);
        return rect;
    }

    // The number of clicks that changed the picture's place.
    int ClickUntilNothingChanges(IGFElement* button)
    {
        const auto edit = Child(L"PersonlaImageEdit");
        for (int changes = 0; changes < 100; ++changes) {
            const std::wstring before = UiTests::Describe(edit->GetBounds());
            if (!automation().Click(button) || UiTests::Describe(edit->GetBounds()) == before)
                return changes;
        }
        ADD_FAILURE() << "the picture changed at every click";
        return 0;
    }

    std::wstring RenderedFile(const std::wstring& name) { return L"UserSysTemp:Vezzo\\PersonalImage\\" + name; }

    // Whether the crop shows the test picture at that place in the area, and white wherever it is not. A picture
    // shown at another size than its own may take each pixel from a neighbour of the nearest one.
    void ExpectCrop(const std::wstring& file, const RECT& place)
    {
        const auto crop = ReadPicture(file);
        ASSERT_TRUE(crop);
        ASSERT_EQ(crop->width, 140);
        ASSERT_EQ(crop->height, 226);
        const RECT clip = Clip();
        const long width = place.right - place.left;
        const long height = place.bottom - place.top;
        const bool ownSize = width == 200 && height == 100;
        int wrong = 0;
        for (long y = 0; y < crop->height; ++y) {
            for (long x = 0; x < crop->width; ++x) {
                const long u = clip.left + x - place.left;
                const long v = clip.top + y - place.top;
                const COLORREF found = crop->At(x, y);
                bool right = false;
                if (u < 0 || v < 0 || u >= width || v >= height) {
                    right = found == RGB(255, 255, 255);
                } else {
                    const long sourceX = u * 200 / width;
                    const long sourceY = v * 100 / height;
                    const int reach = ownSize ? 0 : 1;
                    for (int dy = -reach; dy <= reach; ++dy) {
                        for (int dx = -reach; dx <= reach; ++dx)
                            right = right || found == SourceColour(sourceX + dx, sourceY + dy);
                    }
                }
                if (!right && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << found;
            }
        }
        EXPECT_EQ(wrong, 0);
    }

    ComPtr<SelfImages> selfImages;
    std::unique_ptr<CEditPersonalImageWnd> editor;

private:
    IGFFrame* m_frame = nullptr;
};

// The picture is centred in the area and the frame over it; a drag with the mouse moves what is kept, and OK hands
// exactly that to the service. The user's own file stays as it was.
TEST_F(EditPersonalImageWndTest, StoresWhatLiesUnderTheFrameWhereTheUserDragsIt)
{
    const std::wstring source = PutPicture(L"source.bmp", kSourceBmp);
    ASSERT_EQ(Open(source), 0);
    Run([&](IGFFrame*) {
        EXPECT_EQ(UiTests::Describe(Child(L"PersonlaImageEdit")->GetBounds()), UiTests::Describe(kCentred));
        EXPECT_EQ(UiTests::Describe(Clip()), UiTests::Describe({112, 31, 251, 256}));
        EXPECT_EQ(Child<IGFImage>(L"PersonlaImagePreview")->GetPicture(), RenderedFile(L"source.bmp"));
        ExpectCrop(RenderedFile(L"source.bmp"), kCentred);

        ASSERT_TRUE(automation().Drag(ClipRect().Get(), {150, 100}, {210, 100}));
        EXPECT_EQ(UiTests::Describe(Clip()), UiTests::Describe({172, 31, 311, 256}));
        ExpectCrop(RenderedFile(L"source.bmp"), kCentred);

        // Dragged beyond the right edge, it stops there whole.
        ASSERT_TRUE(automation().Drag(ClipRect().Get(), {250, 100}, {420, 60}));
        EXPECT_EQ(UiTests::Describe(Clip()), UiTests::Describe({224, 0, 363, 225}));
        ExpectCrop(RenderedFile(L"source.bmp"), kCentred);
        const auto rendered = Util::FS::ReadWholeFile(RenderedFile(L"source.bmp"));

        ASSERT_TRUE(automation().Click(Child(L"Btn_OK").Get()));
        ASSERT_EQ(selfImages->contents.size(), 1u);
        EXPECT_EQ(selfImages->contents[0], rendered);
    });
    EXPECT_THAT(selfImages->paths, ElementsAre(RenderedFile(L"source.bmp")));
    EXPECT_EQ(editor->GetResultCode(), S_OK);
    CYKStringW id;
    CYKStringW file;
    int oldIndex = 0;
    EXPECT_TRUE(editor->GetResult(id, file, oldIndex));
    EXPECT_EQ(id, L"0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(file, L"UserDataMisc:Vezzo\\SelfContactImage\\0123456789ABCDEF0123456789ABCDEF.bmp");
    EXPECT_EQ(oldIndex, -1);
    // The rendering goes with the frame; the picked file stays.
    EXPECT_FALSE(FS::IsFileExist(RenderedFile(L"source.bmp")));
    EXPECT_EQ(Util::FS::ReadWholeFile(source), std::vector<BYTE>(std::begin(kSourceBmp), std::end(kSourceBmp)));
    EXPECT_THAT(automation().messageBoxes, IsEmpty());
}

TEST_F(EditPersonalImageWndTest, FitsThePictureIntoTheAreaKeepingItsShape)
{
    const struct {
        long width, height, fittedWidth, fittedHeight;
    } cases[] = {
        {200, 100, 200, 100}, {364, 288, 364, 288}, {365, 100, 364, 99}, {100, 289, 99, 288},
        {800, 600, 364, 273}, {300, 600, 144, 288}, {1, 5000, 1, 288},   {5000, 1, 364, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.width) + " x " + std::to_string(test.height));
        const std::wstring name = std::to_wstring(test.width) + L"x" + std::to_wstring(test.height) + L".bmp";
        ASSERT_EQ(Open(PutPicture(name, PlainBmp(test.width, test.height))), 0);
        Run([&](IGFFrame*) {
            const auto edit = Child(L"PersonlaImageEdit");
            EXPECT_EQ(edit->GetSize().cx, test.fittedWidth);
            EXPECT_EQ(edit->GetSize().cy, test.fittedHeight);
            EXPECT_TRUE(Host::Automation::IsShown(edit.Get()));
            const auto crop = ReadPicture(RenderedFile(name));
            ASSERT_TRUE(crop);
            EXPECT_EQ(crop->width, 140);
            EXPECT_EQ(crop->height, 226);
        });
    }
}

// The pictures of every kind that the chooser lets through, made by ImageMagick, and the damaged ones.
TEST_F(EditPersonalImageWndTest, CropsEveryReadablePictureAndRefusesADamagedOne)
{
    std::vector<BYTE> cut(std::begin(kBaselineJpg), std::end(kBaselineJpg));
    cut.resize(cut.size() - 40);
    std::vector<BYTE> huge(std::begin(kBaselineJpg), std::end(kBaselineJpg));
    // The frame header's height and width.
    for (size_t i = 0; i + 8 < huge.size(); ++i) {
        if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {
            huge[i + 5] = huge[i + 7] = 0xEA;
            huge[i + 6] = huge[i + 8] = 0x60;
            break;
        }
    }
    const struct {
        const wchar_t* name;
        std::span<const BYTE> bytes;
        bool decodes;
        SIZE fitted;
    } cases[] = {
        {L"corners.bmp", kCornersBmp, true, {4, 3}},
        {L"corners-palette.bmp", kCornersPaletteBmp, true, {4, 3}},
        {L"baseline.jpg", kBaselineJpg, true, {16, 16}},
        {L"progressive.jpg", kProgressiveJpg, true, {16, 16}},
        {L"tall.jpg", kTallJpg, true, {1, 288}},
        {L"cut.jpg", cut, false, {}},
        {L"huge.jpg", huge, false, {}},
        {L"text.jpg", std::span(reinterpret_cast<const BYTE*>("no picture"), 10), false, {}},
    };
    const std::wstring earlier = PutPicture(L"earlier.bmp", kSourceBmp);
    for (const auto& test : cases) {
        SCOPED_TRACE(Util::Convert::UnicodeToUtf8(test.name));
        automation().messageBoxes.clear();
        // A good picture first: a damaged one must not leave it for OK to store.
        ASSERT_EQ(Open(earlier), 0);
        ASSERT_TRUE(FS::IsFileExist(RenderedFile(L"earlier.bmp")));
        if (!test.decodes)
            automation().AnswerMessageBox(IDOK);
        EXPECT_EQ(editor->LoadImage(L"", PutPicture(test.name, test.bytes)), 0);
        EXPECT_FALSE(FS::IsFileExist(RenderedFile(L"earlier.bmp")));
        Run([&](IGFFrame*) {
            const auto edit = Child(L"PersonlaImageEdit");
            EXPECT_EQ(Host::Automation::IsShown(edit.Get()), test.decodes);
            EXPECT_EQ(Host::Automation::IsShown(ClipRect().Get()), test.decodes);
            EXPECT_EQ(Child(L"ZoomOut")->IsEnabled(), test.decodes);
            if (test.decodes) {
                EXPECT_EQ(edit->GetSize().cx, test.fitted.cx);
                EXPECT_EQ(edit->GetSize().cy, test.fitted.cy);
                EXPECT_TRUE(ReadPicture(RenderedFile(test.name)));
            }
            ASSERT_TRUE(automation().Click(Child(L"Btn_OK").Get()));
        });
        if (test.decodes) {
            EXPECT_THAT(automation().messageBoxes, IsEmpty());
            ASSERT_EQ(selfImages->paths.size(), 1u);
            EXPECT_EQ(selfImages->paths[0], RenderedFile(test.name));
            EXPECT_EQ(editor->GetResultCode(), S_OK);
        } else {
            const Host::Automation::Box formatBox{L"Personal picture",
                                                  L"This file cannot be used. Choose a BMP, GIF or JPEG picture."};
            EXPECT_THAT(automation().messageBoxes, ElementsAre(formatBox));
            EXPECT_THAT(selfImages->paths, IsEmpty());
            EXPECT_EQ(editor->GetResultCode(), E_FAIL);
        }
        selfImages->paths.clear();
        selfImages->contents.clear();
    }
}

// A crop that cannot be written leaves nothing for OK to store, not even the picture before it.
TEST_F(EditPersonalImageWndTest, APictureThatCannotBeRenderedLeavesNothingToStore)
{
    ASSERT_EQ(Open(PutPicture(L"source.bmp", kSourceBmp)), 0);
    ASSERT_TRUE(FS::IsFileExist(RenderedFile(L"source.bmp")));
    // A folder where the rendering of the next picture would go.
    ASSERT_TRUE(FS::CreateDirectoryW(RenderedFile(L"blocked.bmp")));
    EXPECT_EQ(editor->LoadImage(L"", PutPicture(L"blocked.bmp", kSourceBmp)), 0);
    EXPECT_FALSE(FS::IsFileExist(RenderedFile(L"source.bmp")));
    Run([&](IGFFrame*) {
        EXPECT_TRUE(Child<IGFImage>(L"PersonlaImagePreview")->GetPicture().empty());
        ASSERT_TRUE(automation().Click(Child(L"Btn_OK").Get()));
    });
    EXPECT_EQ(editor->GetResultCode(), E_FAIL);
    EXPECT_THAT(selfImages->paths, IsEmpty());
}

// A GIF is stored as it is, and whatever comes after it, the user's GIF is never deleted.
TEST_F(EditPersonalImageWndTest, KeepsAGifAsItIsAndNeverDeletesIt)
{
    const std::wstring gif = PutPicture(L"corners.gif", kCornersGif);
    // A GIF under another name is known by its content.
    const std::wstring disguised = PutPicture(L"disguised.jpg", kCornersGif);
    const std::wstring jpg = PutPicture(L"baseline.jpg", kBaselineJpg);
    for (const std::wstring& path : {gif, disguised}) {
        ASSERT_EQ(Open(path), 1);
        Run([&](IGFFrame*) {
            EXPECT_TRUE(Host::Automation::IsShown(Child(L"StaticNotSupportGif").Get()));
            EXPECT_FALSE(Host::Automation::IsShown(Child(L"PersonlaImageEdit").Get()));
            EXPECT_FALSE(Host::Automation::IsShown(ClipRect().Get()));
            for (const wchar_t* button : {L"ZoomOut", L"ZoomIn", L"Rate", L"Default"})
                EXPECT_FALSE(Child(button)->IsEnabled()) << button;
            EXPECT_EQ(Child<IGFImage>(L"PersonlaImagePreview")->GetPicture(), path);

            // Another picture in its place: the GIF stays.
            automation().AnswerFileDialog(dataFolder() + L"pictures\\baseline.jpg");
            ASSERT_TRUE(automation().Click(Child(L"Btn_OpenFile").Get()));
            EXPECT_FALSE(Host::Automation::IsShown(Child(L"StaticNotSupportGif").Get()));
            EXPECT_TRUE(Host::Automation::IsShown(Child(L"PersonlaImageEdit").Get()));
            EXPECT_TRUE(FS::IsFileExist(path));
            EXPECT_TRUE(ReadPicture(RenderedFile(L"baseline.jpg")));

            // And the GIF again, which OK stores as it is.
            automation().AnswerFileDialog(FS::ConvertToPureFile(path));
            ASSERT_TRUE(automation().Click(Child(L"Btn_OpenFile").Get()));
            EXPECT_FALSE(FS::IsFileExist(RenderedFile(L"baseline.jpg")));
            ASSERT_TRUE(automation().Click(Child(L"Btn_OK").Get()));
        });
        EXPECT_EQ(selfImages->paths.back(), path);
        EXPECT_EQ(editor->GetResultCode(), S_OK);
        EXPECT_TRUE(FS::IsFileExist(path));
    }
    // Closed with a GIF shown, without OK.
    ASSERT_EQ(Open(gif), 1);
    Run([](IGFFrame*) {});
    EXPECT_EQ(editor->GetResultCode(), E_FAIL);
    EXPECT_EQ(Util::FS::ReadWholeFile(gif), std::vector<BYTE>(std::begin(kCornersGif), std::end(kCornersGif)));
    EXPECT_EQ(Util::FS::ReadWholeFile(jpg), std::vector<BYTE>(std::begin(kBaselineJpg), std::end(kBaselineJpg)));
}

// A picture picked from the folder where the editor renders keeps its content.
TEST_F(EditPersonalImageWndTest, NeverOverwritesThePickedFile)
{
    const std::wstring picked = RenderedFile(L"source.bmp");
    ASSERT_TRUE(Util::FS::WriteWholeFile(picked, kSourceBmp));
    ASSERT_EQ(Open(GetOSRootKey() + FS::ConvertToPureFile(picked)), 0);
    Run([&](IGFFrame*) {
        ASSERT_TRUE(automation().Drag(ClipRect().Get(), {150, 100}, {200, 120}));
        ExpectCrop(picked + L".bmp", kCentred);
        ASSERT_TRUE(automation().Click(Child(L"Btn_OK").Get()));
    });
    EXPECT_THAT(selfImages->paths, ElementsAre(picked + L".bmp"));
    EXPECT_EQ(Util::FS::ReadWholeFile(picked), std::vector<BYTE>(std::begin(kSourceBmp), std::end(kSourceBmp)));
    EXPECT_FALSE(FS::IsFileExist(picked + L".bmp"));
}

// "ZoomOut" enlarges and "ZoomIn" shrinks about the frame's centre, within ten times the fitted size and a tenth of
// it; "Rate" shows the picture at its own size and "Default" fits it again.
TEST_F(EditPersonalImageWndTest, ZoomsAboutTheFrameWithinItsLimits)
{
    ASSERT_EQ(Open(PutPicture(L"source.bmp", kSourceBmp)), 0);
    Run([&](IGFFrame*) {
        const auto edit = Child(L"PersonlaImageEdit");
        const auto enlarge = Child<IGFButton>(L"ZoomOut");
        const auto shrink = Child<IGFButton>(L"ZoomIn");
        EXPECT_EQ(enlarge->GetToolTip(), L"Enlarge the picture");
        EXPECT_EQ(shrink->GetToolTip(), L"Shrink the picture");

        // About the frame's centre (182, 143), every edge truncated.
        ASSERT_TRUE(automation().Click(enlarge.Get()));
        EXPECT_EQ(UiTests::Describe(edit->GetBounds()), UiTests::Describe({72, 90, 292, 199}));
        ExpectCrop(RenderedFile(L"source.bmp"), edit->GetBounds());
        ASSERT_TRUE(automation().Click(shrink.Get()));
        EXPECT_EQ(UiTests::Describe(edit->GetBounds()), UiTests::Describe({83, 96, 281, 193}));

        // Up to the first step that would reach ten times the fitted size.
        ClickUntilNothingChanges(enlarge.Get());
        const SIZE largest = edit->GetSize();
        EXPECT_LT(largest.cx, 2000);
        EXPECT_LT(largest.cy, 1000);
        EXPECT_TRUE(largest.cx * 11 / 10 >= 1998 || largest.cy * 11 / 10 >= 998) << largest.cx << " x " << largest.cy;
        ExpectCrop(RenderedFile(L"source.bmp"), edit->GetBounds());

        // Down to the first step that would be no more than a tenth.
        ClickUntilNothingChanges(shrink.Get());
        const SIZE smallest = edit->GetSize();
        EXPECT_GT(smallest.cx, 20);
        EXPECT_GT(smallest.cy, 10);
        EXPECT_TRUE(smallest.cx * 9 / 10 <= 21 || smallest.cy * 9 / 10 <= 11) << smallest.cx << " x " << smallest.cy;

        const RECT before = edit->GetBounds();
        ASSERT_TRUE(automation().Click(Child(L"Rate").Get()));
        EXPECT_EQ(UiTests::Describe(edit->GetBounds()),
                  UiTests::Describe({before.left, before.top, before.left + 200, before.top + 100}));
        ExpectCrop(RenderedFile(L"source.bmp"), edit->GetBounds());

        ASSERT_TRUE(automation().Drag(ClipRect().Get(), {150, 100}, {100, 90}));
        ASSERT_TRUE(automation().Click(Child(L"Default").Get()));
        EXPECT_EQ(UiTests::Describe(edit->GetBounds()), UiTests::Describe(kCentred));
        EXPECT_EQ(UiTests::Describe(Clip()), UiTests::Describe({112, 31, 251, 256}));
        ExpectCrop(RenderedFile(L"source.bmp"), kCentred);
    });
}

// What OK does with each answer of the service: a stored picture closes the editor with the answer, anything else
// tells the user and leaves the editor open.
TEST_F(EditPersonalImageWndTest, ActsOnTheServicesAnswer)
{
    const std::wstring overSize = L"This picture is too large. Choose a smaller one.";
    const std::wstring format = L"This file cannot be used. Choose a BMP, GIF or JPEG picture.";
    const std::wstring unknown = L"The picture could not be saved. Please try again.";
    const struct {
        const char* name;
        HRESULT answer;
        std::wstring box;
        int oldIndex;
    } cases[] = {
        {"stored", S_OK, L"", -1},
        {"stored before", E_PERSONAL_IMAGE_EXISTS, L"", 4},
        {"stored, the oldest dropped", E_PERSONAL_IMAGE_LIST_TRIMMED, L"", -1},
        {"too large", E_PERSONAL_IMAGE_OVER_SIZE, overSize, 0},
        {"not a picture", E_PERSONAL_IMAGE_FORMAT, format, 0},
        {"failed", E_FAIL, unknown, 0},
        // Whatever the code of a failure, the chooser must not take it for a stored picture.
        {"failed otherwise", E_OUTOFMEMORY, unknown, 0},
    };
    const std::wstring source = PutPicture(L"source.bmp", kSourceBmp);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        automation().messageBoxes.clear();
        selfImages->answer = test.answer;
        ASSERT_EQ(Open(source), 0);
        Run([&](IGFFrame*) {
            if (!test.box.empty())
                automation().AnswerMessageBox(IDOK);
            ASSERT_TRUE(automation().Click(Child(L"Btn_OK").Get()));
            if (test.box.empty())
                return;
            EXPECT_TRUE(Host::Automation::IsShown(Child(L"Btn_OK").Get()));
            EXPECT_EQ(editor->GetResultCode(), E_FAIL);
            ASSERT_TRUE(automation().Click(Child(L"Btn_Cancel").Get()));
        });
        if (test.box.empty()) {
            EXPECT_THAT(automation().messageBoxes, IsEmpty());
            EXPECT_EQ(editor->GetResultCode(), test.answer);
            CYKStringW id;
            CYKStringW file;
            int oldIndex = 0;
            editor->GetResult(id, file, oldIndex);
            EXPECT_EQ(id, L"0123456789ABCDEF0123456789ABCDEF");
            EXPECT_EQ(oldIndex, test.oldIndex);
        } else {
            EXPECT_THAT(automation().messageBoxes, ElementsAre(Host::Automation::Box{L"Personal picture", test.box}));
            EXPECT_EQ(editor->GetResultCode(), E_FAIL);
        }
        EXPECT_FALSE(FS::IsFileExist(RenderedFile(L"source.bmp")));
    }

    // Without the service OK does nothing; closing the window gives nothing either.
    host().core.SetService(__uuidof(ISelfImageMgr), nullptr);
    selfImages->paths.clear();
    ASSERT_EQ(Open(source), 0);
    Run([&](IGFFrame*) {
        ASSERT_TRUE(automation().Click(Child(L"Btn_OK").Get()));
        EXPECT_TRUE(Host::Automation::IsShown(Child(L"Btn_OK").Get()));
    });
    EXPECT_EQ(editor->GetResultCode(), E_FAIL);
    EXPECT_THAT(selfImages->paths, IsEmpty());
}

// A file picked through "Btn_OpenFile" that is no BMP, GIF or JPG, whatever its name, is refused with the format
// message; a cancelled dialog changes nothing. Either way the picture loaded before stays, and OK stores it.
TEST_F(EditPersonalImageWndTest, KeepsThePictureWhenTheChosenFileIsRefused)
{
    const BYTE png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    const std::string text = "no picture";
    const struct {
        const wchar_t* name;
        std::span<const BYTE> bytes;
        bool refused;
    } cases[] = {
        {L"picture.png", png, true},
        {L"note.bmp", std::span(reinterpret_cast<const BYTE*>(text.data()), text.size()), true},
        {nullptr, {}, false},
    };
    const std::wstring source = PutPicture(L"source.bmp", kSourceBmp);
    const std::wstring formatText = L"This file cannot be used. Choose a BMP, GIF or JPEG picture.";
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name ? Util::Convert::UnicodeToUtf8(test.name) : "cancelled");
        automation().messageBoxes.clear();
        selfImages->paths.clear();
        ASSERT_EQ(Open(source), 0);
        Run([&](IGFFrame*) {
            ASSERT_TRUE(automation().Drag(ClipRect().Get(), {150, 100}, {200, 120}));
            const RECT clip = Clip();
            const auto rendered = Util::FS::ReadWholeFile(RenderedFile(L"source.bmp"));
            ASSERT_TRUE(rendered);
            if (test.name) {
                PutPicture(test.name, test.bytes);
                automation().AnswerFileDialog(dataFolder() + L"pictures\\" + test.name);
                automation().AnswerMessageBox(IDOK);
            } else {
                automation().AnswerFileDialog(L"");
            }
            ASSERT_TRUE(automation().Click(Child(L"Btn_OpenFile").Get()));
            if (test.refused)
                EXPECT_THAT(automation().messageBoxes,
                            ElementsAre(Host::Automation::Box{L"Personal picture", formatText}));
            else
                EXPECT_THAT(automation().messageBoxes, IsEmpty());
            EXPECT_TRUE(Host::Automation::IsShown(Child(L"PersonlaImageEdit").Get()));
            EXPECT_EQ(UiTests::Describe(Clip()), UiTests::Describe(clip));
            EXPECT_EQ(Child<IGFImage>(L"PersonlaImagePreview")->GetPicture(), RenderedFile(L"source.bmp"));
            EXPECT_EQ(Util::FS::ReadWholeFile(RenderedFile(L"source.bmp")), rendered);
            ASSERT_TRUE(automation().Click(Child(L"Btn_OK").Get()));
        });
        EXPECT_THAT(selfImages->paths, ElementsAre(RenderedFile(L"source.bmp")));
        EXPECT_EQ(editor->GetResultCode(), S_OK);
    }
}

TEST_F(EditPersonalImageWndTest, RefusesToOpenWithoutItsFrameOrItsArea)
{
    const std::wstring folder = dataFolder() + L"layouts";
    CreateDirectoryW(folder.c_str(), nullptr);
    host().files.SetRoot(L"Vezzoxtml", folder);
    const std::string withoutArea = R"(<Layouts><Frame name="EditPersonalImageFrame" size="400,300">
        <Button name="Btn_OK" text="OK"/></Frame></Layouts>)";
    for (const std::string& layout : {std::string("<Layouts/>"), withoutArea}) {
        SCOPED_TRACE(layout);
        ASSERT_TRUE(Util::FS::WriteWholeFile(folder + L"\\ContactInfoPanel.xml",
                                             std::span(reinterpret_cast<const BYTE*>(layout.data()), layout.size())));
        CEditPersonalImageWnd broken;
        EXPECT_EQ(broken.Create(nullptr, 0), E_FAIL);
        // Nothing is shown, and nothing is stored.
        broken.DoModal(nullptr);
        EXPECT_TRUE(automation().Frames().empty());
        EXPECT_EQ(broken.GetResultCode(), E_FAIL);
    }
}

} // namespace
