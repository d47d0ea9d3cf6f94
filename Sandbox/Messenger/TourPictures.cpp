// The tour's scenes of the own picture: the user opens the picture dialog from the contact list, adds a photo of his
// through the chooser and the crop editor, applies it, and finds it beside his messages.
#include "ChatWindow.h"
#include "Tour.h"

#include "Sdk/Files.h"
#include "Sdk/Pictures.h"

namespace Messenger {

namespace {

constexpr wchar_t kChooser[] = L"ChangePersonalImageFrame";
constexpr wchar_t kDialog[] = L"HeadImageDialog";
constexpr wchar_t kCustomList[] = L"CustomPersonalImageStackPanel";
constexpr DWORD kPictureLimitMs = 5000;
// The user's photo, under a name of his own language.
constexpr wchar_t kPhoto[] = L"UserSysTemp:TourPictures\\山顶 holiday.jpg";
constexpr SIZE kPhotoSize{800, 600};
// How far the crop frame is dragged, and how often the picture is enlarged under it.
constexpr POINT kDragBy{70, 20};
constexpr int kEnlargeSteps = 2;

// A landscape at sunset, drawn as a camera would not, but with enough in it to crop: sky, sun, hills and a house.
std::vector<BYTE> DrawPhoto()
{
    // The positive height makes the rows run bottom-up, as a BMP file stores them, so the pixels
    // can be copied behind the headers in one piece.
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kPhotoSize.cx, kPhotoSize.cy, 1, 24, BI_RGB};
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bitmap) {
        DeleteDC(dc);
        return {};
    }
    const HGDIOBJ old = SelectObject(dc, bitmap);
    const auto fill = [&](const RECT& rect, COLORREF colour) {
        const HBRUSH brush = CreateSolidBrush(colour);
        FillRect(dc, &rect, brush);
        DeleteObject(brush);
    };
    // The null pen leaves the shapes without an outline. The old pen and brush go back before the
    // new brush is deleted, because GDI does not delete an object that is still selected.
    const auto shape = [&](COLORREF colour, const auto& draw) {
        const HBRUSH brush = CreateSolidBrush(colour);
        const HGDIOBJ oldBrush = SelectObject(dc, brush);
        const HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        draw();
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
    };
    // The sky is made of bands ten lines high, from blue at the top to orange. Halfway, at y =
    // 300, warm is 127 and the colour RGB(155, 132, 137); in the last band warm is 250 and red
    // 247, so no channel passes 255.
    for (LONG y = 0; y < kPhotoSize.cy; y += 10) {
        const int warm = 255 * y / kPhotoSize.cy;
        fill({0, y, kPhotoSize.cx, y + 10}, RGB(60 + warm * 3 / 4, 90 + warm / 3, 200 - warm / 2));
    }
    shape(RGB(255, 214, 90), [&] { Ellipse(dc, 470, 170, 610, 310); });
    shape(RGB(70, 140, 80), [&] {
        const POINT hills[] = {{0, 420}, {180, 330}, {380, 400}, {560, 310}, {800, 390}, {800, 600}, {0, 600}};
        Polygon(dc, hills, static_cast<int>(std::size(hills)));
    });
    shape(RGB(40, 100, 60), [&] {
        const POINT front[] = {{0, 500}, {300, 450}, {520, 510}, {800, 470}, {800, 600}, {0, 600}};
        Polygon(dc, front, static_cast<int>(std::size(front)));
    });
    fill({250, 380, 330, 440}, RGB(236, 226, 208));
    shape(RGB(178, 64, 52), [&] {
        const POINT roof[] = {{240, 382}, {290, 340}, {340, 382}};
        Polygon(dc, roof, 3);
    });
    fill({282, 405, 300, 440}, RGB(110, 70, 40));
    // GDI may hold drawing calls back in a batch, so they are flushed before the pixels are read
    // through bits.
    GdiFlush();
    // Rows of a DIB are padded to a multiple of four bytes. For 800 pixels 2403 is cut to 2400, so
    // nothing is added here, and 600 rows take 1,440,000 bytes.
    const DWORD stride = (static_cast<DWORD>(kPhotoSize.cx) * 3 + 3) & ~3u;
    const DWORD size = stride * static_cast<DWORD>(kPhotoSize.cy);
    // The pixels start at byte 54, behind headers of 14 and 40 bytes, which makes a file of
    // 1,440,054 bytes.
    BITMAPFILEHEADER file{0x4D42, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + size, 0, 0,
                          sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    std::vector<BYTE> bytes(file.bfSize);
    std::memcpy(bytes.data(), &file, sizeof(file));
    std::memcpy(bytes.data() + sizeof(file), &info.bmiHeader, sizeof(BITMAPINFOHEADER));
    std::memcpy(bytes.data() + file.bfOffBits, bits, size);
    // The pixels live as long as the bitmap, so it is released only after the copy, and it has to
    // leave the device context before it can be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return bytes;
}

// The photo as a JPG file of the operating system; empty when it cannot be written.
std::wstring WritePhoto()
{
    // Each step runs only if the one before it worked; the first failure gives the empty path that
    // CropPicture tests for.
    const CYKStringW source = L"UserSysTemp:TourPictures\\photo.bmp";
    CYKStringW converted;
    if (!Util::FS::WriteWholeFile(source, DrawPhoto()) || !Util::Group::ConvertBmpToJpg(source, &converted) ||
        !FS::MoveFileW(converted, kPhoto))
        return {};
    FS::DeleteFileW(source);
    return FS::ConvertToPureFile(kPhoto);
}

// The crop editor's frame over the picture: the element above the picture in the picture's area.
ComPtr<IGFElement> CropFrame(IGFFrame* editor)
{
    // Of the children other than the picture itself the one with the highest zOrder wins, and on a
    // tie the earlier one. The result is null when the area is missing or holds nothing but the
    // picture.
    const ComPtr<IGFElement> area = editor->FindChild(L"ImageArea");
    ComPtr<IGFElement> frame;
    for (const ComPtr<IGFElement>& child : area ? area->GetChildren() : std::vector<ComPtr<IGFElement>>{}) {
        if (child->GetName() != L"PersonlaImageEdit" &&
            (!frame || child->GetProperties().zOrder > frame->GetProperties().zOrder))
            frame = child;
    }
    return frame;
}

// A missing chooser and a missing list both count as 0, so callers compare counts or ask for more
// than 0.
size_t CustomPictures(IGFFrame* chooser)
{
    const ComPtr<IGFElement> list = chooser ? chooser->FindChild(kCustomList) : nullptr;
    return list ? list->GetChildren().size() : 0;
}

} // namespace

// Leaves both the dialog and the chooser open, since CropPicture and ChooserAdded look them up by
// name. A dialog without a visible button for the chooser ends the scene with a note, not as a
// failed requirement.
void Tour::OpenChooser()
{
    m_windows.host.contacts.Self().product = IMProduct::Pelmo;
    const ComPtr<IGFElement> button = m_windows.ContactList()->FindChild(L"PictureButton");
    Require(button && m_automation.Click(button.Get()), L"a click on the contact list's picture button");
    const ComPtr<IGFFrame> dialog = m_automation.FindFrame(kDialog);
    Require(dialog != nullptr, L"the picture dialog");
    const ComPtr<IGFElement> choose = dialog->FindChild(L"ChoosePersonalImage");
    if (!choose || !Host::Automation::IsShown(choose.Get()))
        return Note(L"the plug-in offers no picture chooser yet");
    Require(m_automation.Click(choose.Get()), L"a click on the dialog's picture button");
    Require(m_automation.FindFrame(kChooser) != nullptr, L"the picture chooser");
}

// Needs the chooser that OpenChooser left open. The answers to the file dialog and to the crop
// editor are set up before the click on the add button, because that click brings both up and the
// results are checked right after it returns.
void Tour::CropPicture()
{
    const ComPtr<IGFFrame> chooser = m_automation.FindFrame(kChooser);
    Require(chooser != nullptr, L"the picture chooser");
    const std::wstring photo = WritePhoto();
    Require(!photo.empty(), L"the user's photo");
    const size_t before = CustomPictures(chooser.Get());

    bool zoomed = false;
    bool dragged = false;
    m_automation.AnswerFileDialog(photo);
    m_automation.OnModal([&](IGFFrame* editor) {
        m_windows.host.loop.Pump();
        // The flag starts as false outside, so an editor that never came up fails the check below.
        // In the loop the click stands before the flag, so that a failed click does not keep the
        // next one from being tried.
        zoomed = true;
        for (int i = 0; i < kEnlargeSteps; ++i)
            zoomed = m_automation.Click(editor->FindChild(L"ZoomOut").Get()) && zoomed;
        if (const ComPtr<IGFElement> frame = CropFrame(editor)) {
            const SIZE size = frame->GetSize();
            // The drag starts in the middle of the frame. For a frame of 100 by 100 it goes from
            // (50, 50) to (120, 70).
            const POINT from{size.cx / 2, size.cy / 2};
            dragged = m_automation.Drag(frame.Get(), from, {from.x + kDragBy.x, from.y + kDragBy.y});
        }
        m_windows.host.loop.Pump();
        // The desktop is captured before the click on OK, while the editor still shows the
        // enlarged picture and the moved frame.
        m_pendingPicture = m_automation.CaptureDesktop();
        m_automation.Click(editor->FindChild(L"Btn_OK").Get());
    });
    Require(m_automation.Click(chooser->FindChild(L"AddPersonalImage").Get()), L"a click on the add button");
    Require(zoomed, L"the picture enlarged in the crop editor");
    Require(dragged, L"the crop frame dragged");
    Require(CustomPictures(chooser.Get()) == before + 1, L"the cropped picture in the chooser's list");
}

// Follows CropPicture, whose added picture must be in the list of the chooser that is still open.
void Tour::ChooserAdded()
{
    const ComPtr<IGFFrame> chooser = m_automation.FindFrame(kChooser);
    Require(chooser && CustomPictures(chooser.Get()) > 0, L"the chooser with the new picture");
    m_windows.host.loop.Pump();
    m_pendingPicture = m_automation.CaptureDesktop();
    Require(m_automation.Click(chooser->FindChild(L"Btn_OK").Get()), L"a click on the chooser's OK");
    Require(!m_automation.FindFrame(kChooser), L"the chooser closed");
    // The dialog under the chooser is confirmed too if it is still there; without it there is
    // nothing left to click.
    if (const ComPtr<IGFFrame> dialog = m_automation.FindFrame(kDialog))
        Require(m_automation.Click(dialog->FindChild(L"HeadOK").Get()), L"a click on the dialog's OK");
}

// The new picture is recognised by a part of its file name, and the wait gives the side bar time
// to load it.
void Tour::PictureInChat()
{
    ChatWindow& chat = OpenChat(Sandbox::Service::kBen);
    WaitFor(
        [&] {
            return AnyShown(chat.SelfSlot().Get(), [](IGFElement* element) {
                const auto image = Com::Query<IGFImage>(element);
                return image && image->GetPicture().find(L"SelfContactImage") != std::wstring::npos;
            });
        },
        kPictureLimitMs, L"the own new picture in the chat window's side bar");
}

} // namespace Messenger
