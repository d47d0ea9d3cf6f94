/*
 * Lets the user place a picture under a crop frame and turns what lies there into a bitmap file
 * that can be stored. LoadImage decodes the picture, fits it into the area and names an output
 * file; moving the crop frame, zooming, showing the actual size or reloading then leads to
 * RenderCrop, which rewrites that file and the preview. The handlers share the picture element's
 * bounds as the one record of position and zoom, and the output path with its ownership flag as
 * the record of what OK stores. Closing the frame deletes the rendering and drops the elements,
 * while the result fields stay readable.
 */
#include "Personal/EditPersonalImageWnd.h"

#include "Com/Unique.h"
#include "Core/GFUtil.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Sdk/Dialogs.h"
#include "Sdk/Files.h"
#include "Services/ISelfImageMgr.h"
#include "image/include/xykfile.h"

namespace {

constexpr wchar_t kLayout[] = L"ContactInfoPanel.xml|EditPersonalImageFrame";
constexpr wchar_t kRenderFolder[] = L"PersonalImage\\";

// The host's file modes: reading shared with everybody, reading shared with readers, and creating or truncating
// for reading and writing.
constexpr DWORD kReadMode = 0;
constexpr DWORD kDetectMode = 0x20;
constexpr DWORD kRenderMode = 0x1002;

// The two factors are not inverses: enlarging once and shrinking once leaves 1.1 x 0.9 = 0.99 of
// the size, so the buttons do not return exactly to the starting size.
constexpr double kEnlargeFactor = 1.1;
constexpr double kShrinkFactor = 0.9;
// The picture grows to less than this many times its fitted size, and shrinks to more than its fraction.
constexpr long kZoomLimit = 10;

constexpr COLORREF kWhite = 0xFFFFFF;

// Either sign is enough: a file whose suffix is gif in any letter case takes the uncropped path
// even when its detected format is another one.
bool IsGif(int format, const CYKStringW& path)
{
    return format == CxImageFormat::Gif || ToLower(Util::FS::GetFileSuffix(path)) == L"gif";
}

// GIF is in the list because LoadImage accepts it, although it then shows the picture without crop
// tools.
bool IsCroppable(int format)
{
    return format == CxImageFormat::Bmp || format == CxImageFormat::Gif || format == CxImageFormat::Jpg;
}

// Whether two host paths name the same file.
bool SameFile(const CYKStringW& a, const CYKStringW& b)
{
    const CYKStringW fileA = FS::ConvertToPureFile(a);
    // An empty conversion matches nothing, so two paths that both fail to convert are not taken
    // for one file.
    return !fileA.empty() && EqualsNoCase(fileA, FS::ConvertToPureFile(b));
}

// The fitted size: the picture shrinks into the area keeping its proportions, never to less than a pixel a side.
SIZE FitIntoArea(long width, long height)
{
    constexpr long areaWidth = CEditPersonalImageWnd::kAreaWidth;
    constexpr long areaHeight = CEditPersonalImageWnd::kAreaHeight;
    // Smaller on both sides: the picture keeps its own size and is not blown up to fill the area.
    if (width < areaWidth && height < areaHeight)
        return {width, height};
    // Compares the proportions by cross-multiplying, in 64 bits because long has 32 on Windows.
    // For 1000 x 2000, 288000 is less than 728000, so the height becomes 288 and the width 288000
    // / 2000 = 144. The division needs a height above zero, which LoadImage checks first.
    if (static_cast<long long>(width) * areaHeight < static_cast<long long>(height) * areaWidth)
        return {std::max(1L, static_cast<long>(static_cast<long long>(width) * areaHeight / height)), areaHeight};
    // The wider case: 2000 x 1000 becomes 364 x 182. For 10000 x 1 the division gives 0, which the
    // lower bound raises to 1.
    return {areaWidth, std::max(1L, static_cast<long>(static_cast<long long>(height) * areaWidth / width))};
}

// An edge moved away from or toward the centre by the factor; the product is kept in single precision and truncated.
long ScaleEdge(long edge, long centre, double factor)
{
    // With edge 82, centre 183 and factor 1.1 the offset -101 becomes -111.1, is cut to -111, and
    // the edge lands on 72. Truncation goes toward zero, so it pulls edges on both sides toward
    // the centre.
    const auto scaled = static_cast<float>((edge - centre) * factor);
    return static_cast<long>(scaled) + centre;
}

} // namespace

CEditPersonalImageWnd::~CEditPersonalImageWnd()
{
    // A frame that was never shown is closed like any other, so that the host lets it go and the rendering goes too.
    if (const ComPtr<IGFFrame> frame = m_pFrame)
        frame->Destroy();
    // Comes after Destroy, so that a closing event raised by it can still reach OnFrameClosed.
    m_events.DetachAll();
    m_messages.Detach();
    ReleaseElements();
}

// Leaves the paths, the id and the result code alone, because the owner reads them after the frame
// has closed and its elements are gone.
void CEditPersonalImageWnd::ReleaseElements()
{
    m_pEditImage.Reset();
    m_pPreview.Reset();
    m_pOpenFileButton.Reset();
    m_pClipRect.Reset();
    m_pZoomOut.Reset();
    m_pZoomIn.Reset();
    m_pRate.Reset();
    m_pDefault.Reset();
    m_pSmallPreview.Reset();
    m_pFrame.Reset();
}

HRESULT CEditPersonalImageWnd::Create(IGFElement* parent, DWORD /*flag*/)
{
    // Failure is the starting result; OnOK is the one place that replaces it with the service's
    // code.
    m_hrResult = E_FAIL;
    if (!m_pFrame) {
        m_pFrame = Util::GF::CreateGFElementByXtml<IGFFrame>(Util::GF::PluginLayout(kLayout), parent);
        if (!m_pFrame)
            return E_FAIL;
        // The names are lookup keys and must match the layout letter for letter, including their
        // unusual spelling.
        m_pPreview = Util::GF::GetChildElement<IGFImage>(m_pFrame.Get(), L"PersonlaImagePreview");
        m_pEditImage = Util::GF::GetChildElement<IGFPictureItem>(m_pFrame.Get(), L"PersonlaImageEdit");
    }

    // Without the area there is nothing to crop in: the frame goes, so that it is never shown.
    const ComPtr<IGFElement> area = Util::GF::GetChildElement(m_pFrame.Get(), L"ImageArea");
    if (!area) {
        m_pFrame->Destroy();
        ReleaseElements();
        return E_FAIL;
    }

    if (!m_pClipRect) {
        m_pClipRect = Util::Core::CreateInstance<IContactImageClipRect>();
        if (m_pClipRect) {
            // It covers the whole area, over the picture, so that its coordinates are those of the picture's place.
            GFProperties properties = m_pClipRect->GetProperties();
            properties.alignX = properties.alignY = GFAlign::Fill;
            properties.zOrder = kClipRectZOrder;
            m_pClipRect->SetProperties(properties);
            m_pClipRect->Create(area.Get());
            m_events.Attach(m_pClipRect.Get(), ClipRect::kClipMovedEvent, &CEditPersonalImageWnd::RenderCrop);
        }
    }
    // Hidden until LoadImage has a picture to crop and calls ShowCropTools.
    if (m_pClipRect)
        m_pClipRect->SetHidden(true);

    const auto button = [this](LPCWSTR name) { return Util::GF::GetChildElement<IGFButton>(m_pFrame.Get(), name); };
    m_events.Attach(button(L"Btn_OK").Get(), GFEvent::Click, &CEditPersonalImageWnd::OnOK);
    m_events.Attach(button(L"Btn_Cancel").Get(), GFEvent::Click, &CEditPersonalImageWnd::OnCancel);
    m_pOpenFileButton = button(L"Btn_OpenFile");
    m_events.Attach(m_pOpenFileButton.Get(), GFEvent::Click, &CEditPersonalImageWnd::OnOpenFile);
    m_events.Attach(m_pFrame.Get(), GFEvent::Closing, &CEditPersonalImageWnd::OnFrameClosed);

    m_pZoomOut = button(L"ZoomOut");
    m_pZoomIn = button(L"ZoomIn");
    m_pRate = button(L"Rate");
    m_pDefault = button(L"Default");
    // The button named ZoomOut enlarges the picture and the one named ZoomIn shrinks it.
    m_events.Attach(m_pZoomOut.Get(), GFEvent::Click, [](CEditPersonalImageWnd* editor) { editor->Zoom(TRUE); });
    m_events.Attach(m_pZoomIn.Get(), GFEvent::Click, [](CEditPersonalImageWnd* editor) { editor->Zoom(FALSE); });
    m_events.Attach(m_pRate.Get(), GFEvent::Click, &CEditPersonalImageWnd::ShowActualSize);
    m_events.Attach(m_pDefault.Get(), GFEvent::Click, &CEditPersonalImageWnd::Reload);

    m_pSmallPreview = Util::GF::GetChildElement(m_pFrame.Get(), L"SmallPreviewArea");
    if (m_pSmallPreview && SUCCEEDED(m_messages.Attach(m_pSmallPreview.Get())))
        m_messages.AddHandler(m_pSmallPreview.Get(), GFMsg::Paint, &CEditPersonalImageWnd::DrawPreviewFocus);
    return S_OK;
}

int CEditPersonalImageWnd::LoadImage(const CYKStringW& /*ignored*/, const CYKStringW& path)
{
    m_strSourceFile = path;
    // Must run before the output path and its flag are replaced below, since they are the sole
    // record of which file to delete.
    DeleteRenderedFile();

    CxYKFile file(path.c_str(), kReadMode);
    const int format = CxImageHelper::FindFormat(&file);
    const ComPtr<IGFStatic> gifNotice = Util::GF::GetChildElement<IGFStatic>(m_pFrame.Get(), L"StaticNotSupportGif");
    if (IsGif(format, path)) {
        file.Close();
        // Without a decoded picture, Zoom and ShowActualSize return at once, so no handler can act
        // on the previous picture while a GIF is shown.
        m_imgSource.Destroy();
        if (m_pPreview)
            m_pPreview->SetPicture(path);
        m_strOutputFile = path;
        // Keeps RenderCrop from writing over the user's GIF and DeleteRenderedFile from removing
        // it.
        m_bOwnOutput = false;
        ShowCropTools(false);
        if (gifNotice)
            gifNotice->SetHidden(false);
        return 1;
    }

    if (gifNotice)
        gifNotice->SetHidden(true);
    ShowCropTools(true);
    m_imgSource.Decode(&file, format);
    file.Close();
    const auto width = static_cast<long>(m_imgSource.GetWidth());
    const auto height = static_cast<long>(m_imgSource.GetHeight());
    if (width <= 0 || height <= 0) {
        // Nothing of an earlier picture may stay for OK to store.
        m_strOutputFile.clear();
        m_bOwnOutput = false;
        m_nFitWidth = m_nFitHeight = 0;
        ShowCropTools(false);
        if (m_pPreview)
            m_pPreview->SetPicture(CYKStringW());
        ShowWarning(L"IDS_PERSONAL_IMAGE_ERRRO_TIP");
        return 0;
    }

    const SIZE fitted = FitIntoArea(width, height);
    m_nFitWidth = fitted.cx;
    m_nFitHeight = fitted.cy;
    if (m_pEditImage) {
        // Centres the picture: fitted to 144 x 288 it gets left (364 - 144) / 2 = 110 and top 0.
        const LONG left = (kAreaWidth - fitted.cx) / 2;
        const LONG top = (kAreaHeight - fitted.cy) / 2;
        m_pEditImage->SetBounds({left, top, left + fitted.cx, top + fitted.cy});
    }

    m_strFile = path;
    // The path and the flag are set before RenderCrop, which writes to the one and does nothing
    // without the other.
    m_strOutputFile = RenderPathFor(path);
    m_bOwnOutput = true;
    if (m_pEditImage)
        m_pEditImage->SetPicture(path);
    // Puts the crop frame back to its default before the first rendering, which reads its
    // position.
    if (m_pClipRect)
        m_pClipRect->SetDefaultRect(kAreaWidth, kAreaHeight);
    RenderCrop();
    if (m_pFrame)
        m_pFrame->Invalidate();
    return 0;
}

CYKStringW CEditPersonalImageWnd::RenderPathFor(const CYKStringW& source)
{
    // The rendering keeps the source's file name while its content is BMP: a picked a.jpg gives an
    // a.jpg in this folder that holds bitmap data.
    const CYKStringW folder = L"UserSysTemp:" + Util::Core::GetPluginName() + L"\\" + kRenderFolder;
    CYKStringW rendered = folder + Util::FS::GetFileName(source);
    // A picture picked from the folder itself keeps its file: the rendering goes beside it.
    if (SameFile(rendered, source))
        rendered += L".bmp";
    return rendered;
}

void CEditPersonalImageWnd::DoModal(HWND owner)
{
    // The local reference keeps the frame alive through the modal loop, because OnFrameClosed
    // drops the member while this call is still running.
    if (const ComPtr<IGFFrame> frame = m_pFrame)
        frame->DoModal(owner);
}

// Until OnOK succeeds, the file returned here is the picked one and not a stored copy, so the
// result code has to be looked at first.
BOOL CEditPersonalImageWnd::GetResult(CYKStringW& id, CYKStringW& file, int& oldIndex) const
{
    id = m_strImageID;
    file = m_strFile;
    oldIndex = m_nOldIndex;
    return TRUE;
}

void CEditPersonalImageWnd::ShowCropTools(bool show)
{
    if (m_pEditImage)
        m_pEditImage->SetHidden(!show);
    if (m_pClipRect)
        m_pClipRect->SetHidden(!show);
    for (IGFButton* button : {m_pZoomOut.Get(), m_pZoomIn.Get(), m_pRate.Get(), m_pDefault.Get()}) {
        if (button)
            button->SetEnabled(show);
    }
}

// The path is kept after deletion; OnOK therefore checks that the file exists and not just that a
// path is set.
void CEditPersonalImageWnd::DeleteRenderedFile()
{
    if (m_bOwnOutput && !m_strOutputFile.empty() && FS::IsFileExist(m_strOutputFile))
        FS::DeleteFileW(m_strOutputFile);
}

void CEditPersonalImageWnd::RenderCrop()
{
    // A GIF stops here through the ownership flag, even if the crop frame reports a move.
    if (!m_pClipRect || !m_pEditImage || !m_bOwnOutput || !m_imgSource.IsValid())
        return;
    const bool rendered = RenderInto(m_strOutputFile);
    if (!rendered) {
        // A half-written or stale rendering must not be stored.
        VEZZO_LOG(LogKey::Vezzo, L"PersonalImage:裁剪图片生成失败 %s", m_strOutputFile);
        DeleteRenderedFile();
    }
    if (m_pPreview)
        m_pPreview->SetPicture(rendered ? m_strOutputFile : CYKStringW());
}

bool CEditPersonalImageWnd::RenderInto(const CYKStringW& path)
{
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
    m_pClipRect->GetClipRect(&left, &top, &right, &bottom);
    const SIZE size = m_pEditImage->GetSize();
    if (size.cx <= 0 || size.cy <= 0)
        return false;

    // At its own size the picture is drawn as it is, without a second copy.
    CxImage resampled;
    const bool ownSize =
        size.cx == static_cast<long>(m_imgSource.GetWidth()) && size.cy == static_cast<long>(m_imgSource.GetHeight());
    if (!ownSize && !m_imgSource.Resample(size.cx, size.cy, CxResampleMode::Nearest, &resampled))
        return false;
    const CxImage& work = ownSize ? m_imgSource : resampled;

    // Shifts the picture from area coordinates to those of the crop. With the picture at (110, 0)
    // and the crop frame at (112, 31) it is drawn at (-2, -31), and the bitmap's edges cut off the
    // rest.
    const RECT place = m_pEditImage->GetBounds();
    const long dx = place.left - left;
    const long dy = place.top - top;

    CxImage crop;
    {
        const HDC screen = GetDC(nullptr);
        if (!screen)
            return false;
        const Com::ScopeExit releaseScreen([screen] { ReleaseDC(nullptr, screen); });
        const Com::UniqueMemoryDc memory(CreateCompatibleDC(screen));
        // Made to match the screen and not the memory context, because a new memory context holds
        // a one-pixel monochrome bitmap and a bitmap compatible with it would have no colours.
        const Com::UniqueGdi<HBITMAP> bitmap(
            CreateCompatibleBitmap(screen, ClipRect::kClipWidth, ClipRect::kClipHeight));
        if (!memory || !bitmap)
            return false;
        {
            const auto selected = Com::SelectInto(memory.get(), bitmap.get());
            const RECT all{0, 0, ClipRect::kClipWidth, ClipRect::kClipHeight};
            SetBkColor(memory.get(), kWhite);
            // Opaque text output without any text fills the rectangle with the background colour.
            // Parts of the crop that the picture does not cover come out white and not with
            // undefined content.
            ExtTextOutW(memory.get(), 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
            work.Draw(memory.get(), dx, dy, size.cx, size.cy, nullptr, false);
        }
        // Runs after the inner block has ended the selection: GDI does not allow a bitmap's bits
        // to be read while it is selected into a device context.
        if (!crop.CreateFromHBITMAP(bitmap.get()))
            return false;
    }

    // Opening in this mode truncates the file, so it waits until the crop is complete.
    CxYKFile file(path.c_str(), kRenderMode);
    return crop.Encode(&file, CxImageFormat::Bmp);
}

int CEditPersonalImageWnd::Zoom(BOOL enlarge)
{
    if (!m_pClipRect || !m_pEditImage || !m_imgSource.IsValid())
        return 0;
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
    m_pClipRect->GetClipRect(&left, &top, &right, &bottom);
    // Zooming is about the middle of the crop frame, so what the user has framed stays there. A
    // frame from 112 to 252 across and 31 to 257 down gives the centre (183, 144).
    const long centreX = (left + right) / 2 + 1;
    const long centreY = (top + bottom) / 2;

    const RECT place = m_pEditImage->GetBounds();
    const double factor = enlarge ? kEnlargeFactor : kShrinkFactor;
    const RECT zoomed{ScaleEdge(place.left, centreX, factor), ScaleEdge(place.top, centreY, factor),
                      ScaleEdge(place.right, centreX, factor), ScaleEdge(place.bottom, centreY, factor)};
    const long width = zoomed.right - zoomed.left;
    const long height = zoomed.bottom - zoomed.top;
    // Checked before the bounds are set, so a refused zoom changes nothing. For a fitted size of
    // 144 x 288, enlarging must stay below 1440 x 2880, and shrinking must stay above 14 x 28
    // after integer division.
    const bool allowed = enlarge ? width < kZoomLimit * m_nFitWidth && height < kZoomLimit * m_nFitHeight
                                 : width > m_nFitWidth / kZoomLimit && height > m_nFitHeight / kZoomLimit;
    if (!allowed)
        return 0;
    m_pEditImage->SetBounds(zoomed);
    RenderCrop();
    return 1;
}

void CEditPersonalImageWnd::ShowActualSize()
{
    if (!m_pEditImage || !m_imgSource.IsValid())
        return;
    // The top left corner stays in place and the zoom limits are not applied. A picture that ends
    // up beyond the upper limit can still be shrunk with the zoom button.
    const RECT place = m_pEditImage->GetBounds();
    m_pEditImage->SetBounds({place.left, place.top, place.left + static_cast<LONG>(m_imgSource.GetWidth()),
                             place.top + static_cast<LONG>(m_imgSource.GetHeight())});
    RenderCrop();
}

// Decodes the file again and so resets position, zoom and crop frame together. LoadImage receives
// a reference to the member that it assigns first; this self-assignment leaves the path unchanged.
void CEditPersonalImageWnd::Reload()
{
    LoadImage(CYKStringW(), m_strSourceFile);
}

void CEditPersonalImageWnd::OnOpenFile()
{
    if (!m_pFrame)
        return;
    CYKFileDialog dialog(TextOf(LoadPluginString(L"IDS_OPEN_PERSONAL_IMAGE")), m_pFrame->GetWindowHandle());
    if (dialog.DoModal() != IDOK)
        return;
    const CYKStringW path = FS::CombineQNC(GetOSRootKey(), dialog.GetFileFullName());
    int format = CxImageFormat::Unknown;
    {
        // The inner block closes this handle before LoadImage opens the same file again. A refused
        // format leaves the current picture in the editor.
        CxYKFile file(path.c_str(), kDetectMode);
        format = CxImageHelper::FindFormat(&file);
    }
    if (IsCroppable(format))
        LoadImage(CYKStringW(), path);
    else
        ShowWarning(L"IDS_PERSONAL_IMAGE_ERRRO_TIP");
}

void CEditPersonalImageWnd::OnOK()
{
    // A failed rendering has been deleted by RenderCrop, so OK then ends like a cancellation.
    if (m_strOutputFile.empty() || !FS::IsFileExist(m_strOutputFile)) {
        m_hrResult = E_FAIL;
        CloseFrame();
        return;
    }
    const auto service = Util::Core::GetService<ISelfImageMgr>();
    if (!service)
        return;
    CYKBSTR id;
    CYKBSTR file;
    int oldIndex = -1;
    const HRESULT hr = service->AddCustomImage(MakeYKBSTR(m_strOutputFile), id.Put(), file.Put(), &oldIndex);
    // The size and format refusals keep the editor open for another attempt. The two codes that
    // break out are named ahead of the FAILED test, so they count as stored whatever their
    // severity bit says.
    switch (hr) {
    case E_PERSONAL_IMAGE_OVER_SIZE:
        ShowWarning(L"IDS_PERSONAL_IMAGE_ERRRO_OVER_SIZE");
        return;
    case E_PERSONAL_IMAGE_FORMAT:
        ShowWarning(L"IDS_PERSONAL_IMAGE_ERRRO_TIP");
        return;
    case E_PERSONAL_IMAGE_EXISTS:
    case E_PERSONAL_IMAGE_LIST_TRIMMED:
        break;
    default:
        // Any other failure stored nothing, whatever its code: the chooser must not take it for a stored picture.
        if (FAILED(hr)) {
            ShowWarning(L"IDS_PERSONAL_IMAGE_ERRRO_UNKNOW");
            return;
        }
    }
    m_strImageID = id.Text();
    m_strFile = file.Text();
    m_nOldIndex = oldIndex;
    // Set before the frame closes, because closing ends the modal loop and the chooser reads the
    // code next.
    m_hrResult = hr;
    CloseFrame();
}

void CEditPersonalImageWnd::OnCancel()
{
    m_hrResult = E_FAIL;
    CloseFrame();
}

void CEditPersonalImageWnd::CloseFrame()
{
    if (const ComPtr<IGFFrame> frame = m_pFrame)
        frame->Close(0);
}

void CEditPersonalImageWnd::OnFrameClosed()
{
    // On the OK path this comes after AddCustomImage has returned, so the rendering is still there
    // while the service works on it.
    DeleteRenderedFile();
    m_events.DetachAll();
    m_messages.Detach();
    ReleaseElements();
}

void CEditPersonalImageWnd::DrawPreviewFocus(GFMessage& message)
{
    if (!m_pSmallPreview || !message.canvas)
        return;
    const RECT area = m_pSmallPreview->GetWindowBounds();
    DrawFocusRect(GetCanvasHandle(message.canvas), &area);
}

void CEditPersonalImageWnd::ShowWarning(LPCWSTR textId)
{
    Util::Misc::MessageBoxExW(m_pFrame.Get(), TextOf(LoadPluginString(textId)),
                              TextOf(LoadPluginString(L"IDS_PERSONAL_IMAGE_ERRRO_CAPTION")), MB_ICONWARNING);
}
