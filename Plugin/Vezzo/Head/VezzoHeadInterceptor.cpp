/*
 * Hosts the head editor in an element and cuts the user's selection out of the picture that the
 * editor writes. Start connects the editor to m_sink; its results then arrive in OnImageData,
 * which decodes the preview file into m_pImage, and in OnSelectedBounds, which stores the
 * rectangle and raises the change event. GetHeadImage and SaveHeadCrop both work from those two
 * members through CropSelection, so they fail until a picture is loaded and a selection overlaps
 * it.
 */
#include "Head/VezzoHeadInterceptor.h"

#include "Core/HostAccess.h"
#include "Core/VezzoHelper.h"
#include "image/include/xykfile.h"

namespace {

constexpr wchar_t kLayout[] = L"VezzoHead.xml|VezzoHeadInterceptor";
// How the committed head is opened: written, created and emptied.
constexpr DWORD kCropFileMode = 0x9001;

} // namespace

CVezzoHeadInterceptor::CVezzoHeadInterceptor() = default;

CVezzoHeadInterceptor::~CVezzoHeadInterceptor()
{
    m_pImage.reset();
    m_pFlashHead.reset();
}

STDMETHODIMP CVezzoHeadInterceptor::Create(IGFElement* parent)
try {
    return SUCCEEDED(CreateFromLayout(kLayout, parent)) ? S_OK : E_FAIL;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoHeadInterceptor::Uninit()
try {
    // The sink is released before the base class takes the element down.
    if (m_pFlashHead)
        m_pFlashHead->ReleaseSink();
    return CGFElementImpl::Uninit();
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoHeadInterceptor::Start(long, int mode)
try {
    if (!m_pFlashHead)
        m_pFlashHead = std::make_unique<CFlashHead>();
    const RECT rect = GetElement()->GetWindowBounds();
    const POINT offset{};
    VezzoHelper::InitFlashHead(m_pFlashHead.get(), GetElement(), &rect, &offset, mode, m_sink);
    // The preview file may already hold a picture, as it does after the DIY editor has run. The
    // result is ignored, because having no picture yet does not make the start fail.
    LoadPicture();
    return GetInner() ? S_OK : E_FAIL;
}
COM_CATCH_RETURN()

bool CVezzoHeadInterceptor::LoadPicture()
{
    // The old picture goes first, so after a failed decode there is none, and requests are refused
    // instead of being answered with an outdated head.
    m_pImage.reset();
    auto image = std::make_unique<CxImage>();
    {
        CxYKFile file(VezzoHelper::GetHeadPreviewPath().c_str(), static_cast<DWORD>(FS::OpenMode::Read));
        image->Decode(&file, CxImageFormat::Unknown);
    }
    if (!image->IsValid())
        return false;
    m_pImage = std::move(image);
    return true;
}

HRESULT CVezzoHeadInterceptor::OnImageData(long result)
{
    if (result != HeadImageResult::Written)
        return E_FAIL;
    return LoadPicture() ? S_OK : E_FAIL;
}

HRESULT CVezzoHeadInterceptor::OnSelectedBounds(long x, long y, long width, long height)
{
    // Position and size become edges: 10, 20, 100, 100 is stored as left 10, top 20, right 110,
    // bottom 120.
    m_rcSelection = {x, y, x + width, y + height};
    Raise(HeadCropper::kSelectionChangedEvent);
    return S_OK;
}

// The selection is cut to the picture first, so that what lies outside it never counts.
CxImage CVezzoHeadInterceptor::CropSelection()
{
    CxImage crop;
    // Both callers have checked m_pImage before this reads it. With a picture 100 wide, a
    // selection from 80 to 130 is cut to 80 to 100, leaving a crop 20 wide.
    const RECT picture{0, 0, static_cast<LONG>(m_pImage->GetWidth()), static_cast<LONG>(m_pImage->GetHeight())};
    RECT inside{};
    if (IntersectRect(&inside, &m_rcSelection, &picture) && m_pImage->Crop(inside, &crop) && crop.IsValid())
        return crop;
    return {};
}

STDMETHODIMP CVezzoHeadInterceptor::GetHeadImage(const SIZE* size, IGFImageObject** image)
try {
    if (!image || !m_pImage || !size)
        return E_INVALIDARG;
    CxImage crop = CropSelection();
    if (!crop.IsValid())
        return E_FAIL;
    // The crop is stretched to exactly the requested size, whatever its own proportions are; a
    // crop that already fits is not resampled.
    if ((static_cast<LONG>(crop.GetWidth()) != size->cx || static_cast<LONG>(crop.GetHeight()) != size->cy) &&
        (!crop.Resample(size->cx, size->cy, CxResampleMode::Bilinear) || !crop.IsValid()))
        return E_FAIL;
    const HGFTEXTURE texture = MakeTexture(crop);
    if (!texture)
        return E_FAIL;
    const ComPtr<IGFImageObject> object = Util::Core::CreateInstance<IGFImageObject>();
    // No object has taken the texture over yet, so it has to be deleted here or it would leak.
    if (!object) {
        DeleteTexture(texture);
        return E_FAIL;
    }
    object->SetTexture(texture);
    return Com::HandOut(object, image);
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoHeadInterceptor::SaveHeadCrop(BSTR* path)
try {
    if (!path || !m_pImage)
        return E_INVALIDARG;
    const CxImage crop = CropSelection();
    if (!crop.IsValid())
        return E_FAIL;
    // The name is fixed, so each commit overwrites the file of the one before. The caller owns the
    // returned path string.
    const CYKStringW file = GetGlobalSysTempDir() + kHeadCropFile;
    CxYKFile output(file.c_str(), kCropFileMode);
    if (!crop.Encode(&output, CxImageFormat::Jpg))
        return E_FAIL;
    *path = SysAllocString(file.c_str());
    return *path ? S_OK : E_OUTOFMEMORY;
}
COM_CATCH_RETURN()

HGFTEXTURE CVezzoHeadInterceptor::MakeTexture(const CxImage& image)
{
    const auto width = static_cast<int>(image.GetWidth());
    const auto height = static_cast<int>(image.GetHeight());
    const HGFTEXTURE texture = CreateTexture(width, height);
    if (!texture)
        return nullptr;
    const bool alpha = image.AlphaIsValid();
    // Real alpha wins over a transparent colour. Without alpha, the transparent colour is packed
    // as red, green, blue into the filter: 255, 0, 16 adds 0xFF0010.
    if (alpha) {
        SetTextureFilter(texture, TextureFilter::Alpha);
    } else if (image.GetTransIndex() >= 0) {
        const RGBQUAD colour = image.GetTransColor();
        SetTextureFilter(texture,
                         TextureFilter::ColorKey + (colour.rgbRed << 16) + (colour.rgbGreen << 8) + colour.rgbBlue);
    }
    GFTextureBits bits{};
    if (!LockTextureBits(texture, &bits)) {
        DeleteTexture(texture);
        return nullptr;
    }
    // The picture's rows are numbered from the bottom.
    for (int y = 0; y < bits.height; ++y) {
        BYTE* row = bits.pixels + static_cast<ptrdiff_t>(y) * bits.pitch;
        for (int x = 0; x < bits.width; ++x) {
            // In a picture 100 high, texture row 0 reads picture row 99, the top one. Each pixel
            // takes four bytes, blue first, and is written opaque when the picture has no alpha.
            const RGBQUAD pixel = image.GetPixelColor(x, height - 1 - y, true);
            row[4 * x] = pixel.rgbBlue;
            row[4 * x + 1] = pixel.rgbGreen;
            row[4 * x + 2] = pixel.rgbRed;
            row[4 * x + 3] = alpha ? pixel.rgbReserved : 255;
        }
    }
    UnlockTextureBits(texture);
    return texture;
}
