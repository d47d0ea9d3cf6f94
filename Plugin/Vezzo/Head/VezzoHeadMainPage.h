// The custom-head page in the head-image dialog. With Flash 9 or newer it offers two ways to make a head from the
// avatar: the head cropper on the avatar itself, or the DIY editor first and then the cropper on what it made; each
// button first checks that the user may upload a head. The dialog asks the page for previews and, when the user
// confirms, commits the head through the host's custom-head service. The tab's component makes one page per request.
// User-interface thread.
#pragma once

#include "Core/GFElementImpl.h"
#include "Core/GFEventListenerHelper.h"
#include "Core/GFMessageListenerHelper.h"
#include "Sdk/HeadImage.h"
#include "Services/IVezzoHeadInterceptor.h"

class CVezzoHeadMainPage final : public CGFElementImpl<IVezzoHeadMainPage, IVezzoHeadPage> {
public:
    // The value and modes with which the page starts its croppers.
    static constexpr long kCropperValue = 5;

    ~CVezzoHeadMainPage() override;

    // IGFElement. Create fails, leaving the layout only, without the avatar file manager.
    STDMETHODIMP Create(IGFElement* parent) override;
    STDMETHODIMP Uninit() override;

    // IVezzoHeadMainPage
    STDMETHODIMP Reserved() override { return S_OK; }
    STDMETHODIMP CommitHeadImage(IYKData** head) override;

    // IVezzoHeadPage
    STDMETHODIMP GetHeadImage(const SIZE* size, IGFImageObject** image) override;
    STDMETHODIMP IsCropperVisible(BOOL* visible) override;
    STDMETHODIMP ShowCropper(BOOL show) override;
    STDMETHODIMP Reserved(DWORD) override { return S_OK; }

private:
    void OnDIYBtnClick();
    void OnVezzoImageBtnClick();
    void OnFlashVersionLink(IYKData* data);
    void OnHiddenChange(GFMessage& message);
    void OnKnowUploadAuthority();
    void OnCropperSelection();

    BOOL CheckUploadAuthority();
    void ShowNoUploadAuthority();
    // Closes the cropper shown before and puts a new one in the picture's place.
    BOOL GetCropper(IVezzoHeadInterceptor** cropper);

    CGFEventListenerHelper<CVezzoHeadMainPage> m_events{this};
    CGFMessageListenerHelper<CVezzoHeadMainPage> m_messages{this};
    ComPtr<IVezzoHeadInterceptor> m_spCropper;
};
