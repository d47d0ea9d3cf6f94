// The head cropper of the custom-head page: the head editor runs inside it, writes the head preview file, and tells
// the rectangle that the user marks; the cropper decodes that file and cuts the rectangle out of it on request. The
// page makes one for each of its buttons' actions and closes it at the next. User-interface thread.
#pragma once

#include "Core/GFElementImpl.h"
#include "Head/FlashHeadSinkHolder.h"
#include "Image/CxImage.h"
#include "Services/IVezzoHeadInterceptor.h"

#include <memory>

class CVezzoHeadInterceptor final : public CGFElementImpl<IVezzoHeadInterceptor> {
public:
    // Where the committed head is written, in the plug-in's global temporary folder.
    static constexpr wchar_t kHeadCropFile[] = L"VezzoHeadCrop.jpg";

    CVezzoHeadInterceptor();
    ~CVezzoHeadInterceptor() override;

    // IGFElement
    STDMETHODIMP Create(IGFElement* parent) override;
    STDMETHODIMP Uninit() override;

    // IVezzoHeadInterceptor
    STDMETHODIMP Start(long value, int mode) override;
    STDMETHODIMP GetHeadImage(const SIZE* size, IGFImageObject** image) override;
    STDMETHODIMP SaveHeadCrop(BSTR* path) override;

    // The pixels of a picture as a texture, rows from the top: null when no texture can be made or locked.
    static HGFTEXTURE MakeTexture(const CxImage& image);

private:
    HRESULT OnImageData(long result);
    HRESULT OnSelectedBounds(long x, long y, long width, long height);
    bool LoadPicture();
    // The part of the picture that the selection covers; empty when none does.
    CxImage CropSelection();

    std::unique_ptr<CFlashHead> m_pFlashHead;
    RECT m_rcSelection{};
    std::unique_ptr<CxImage> m_pImage;
    CFlashHeadSink<CVezzoHeadInterceptor> m_sink{this, &CVezzoHeadInterceptor::OnImageData,
                                                 &CVezzoHeadInterceptor::OnSelectedBounds};
};
