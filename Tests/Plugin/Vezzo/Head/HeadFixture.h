// What the tests of the custom head share: the plug-in started from its manifest with the version 9 player, a shown
// frame to put the pages in, the user's part, and pictures written where the head editor writes its own.
#pragma once

#include "Plugin/Vezzo/Flash/FlashFixture.h"

#include "Core/VezzoHelper.h"
#include "Host/Ui/Automation.h"
#include "Image/CxImage.h"
#include "Sandbox/Player/PlayerFixture.h"
#include "Sdk/Files.h"
#include "image/include/xykfile.h"

namespace HeadTesting {

// 0xRRGGBB of the pixel at (x, y), counted from the top.
using Painter = std::function<COLORREF(int x, int y)>;

// A BMP file of that size and those colours.
inline bool WritePicture(const std::wstring& path, SIZE size, const Painter& paint)
{
    const HDC screen = GetDC(nullptr);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, size.cx, size.cy);
    const HDC dc = CreateCompatibleDC(screen);
    const HGDIOBJ previous = SelectObject(dc, bitmap);
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            const COLORREF rgb = paint(x, y);
            SetPixel(dc, x, y, RGB(GetBValue(rgb), GetGValue(rgb), GetRValue(rgb)));
        }
    }
    SelectObject(dc, previous);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    CxImage image;
    const bool made = image.CreateFromHBITMAP(bitmap);
    DeleteObject(bitmap);
    CxYKFile file(path.c_str(), static_cast<DWORD>(FS::OpenMode::Write));
    return made && image.Encode(&file, CxImageFormat::Bmp);
}

// Nothing when it is no picture.
inline std::optional<CxImage> ReadPicture(const std::wstring& path)
{
    CxImage image;
    CxYKFile file(path.c_str(), static_cast<DWORD>(FS::OpenMode::Read));
    if (!image.Decode(&file, CxImageFormat::Unknown))
        return std::nullopt;
    return image;
}

// 0xRRGGBB of a texture's pixel, rows from the top.
inline COLORREF TexturePixel(HGFTEXTURE texture, int x, int y)
{
    GFTextureBits bits{};
    if (!LockTextureBits(texture, &bits))
        return CLR_INVALID;
    const BYTE* pixel = bits.pixels + y * bits.pitch + 4 * x;
    const COLORREF rgb = (pixel[2] << 16) | (pixel[1] << 8) | pixel[0];
    UnlockTextureBits(texture);
    return rgb;
}

class HeadTest : public FlashTesting::FlashTest {
protected:
    void SetUp() override
    {
        FlashTest::SetUp();
        ASSERT_TRUE(Sandbox::Player::Use(9));
        automation = std::make_unique<Host::Automation>(host().loop, host().ui);
        frame = Util::GF::CreateObject<IGFFrame>();
        frame->SetBounds({100, 100, 500, 500});
        frame->Create(nullptr);
        frame->Show(SW_SHOW);
        host().loop.Pump();
        preview = VezzoHelper::GetHeadPreviewPath();
    }
    void TearDown() override
    {
        if (frame)
            frame->Destroy();
        frame.Reset();
        automation.reset();
        FlashTest::TearDown();
        EXPECT_TRUE(Sandbox::Player::Use(0));
    }

    std::unique_ptr<Host::Automation> automation;
    ComPtr<IGFFrame> frame;
    std::wstring preview;
};

} // namespace HeadTesting
