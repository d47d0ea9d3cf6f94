// The crop editor: a modal frame in which the user fits a picture of his own under a crop frame of the stored
// picture's size (140 x 226), moves the frame and zooms the picture, and on OK hands what lies under the frame to the
// personal-image service. After every change the crop is rendered into a BMP file under the user's temporary folder
// and shown in a preview. A GIF is not cropped: it is stored as it is.
//
// Owned by the chooser for one picture-adding action, in this order: Create, LoadImage, DoModal, GetResultCode (and
// GetResult when that is not E_FAIL), destruction. The editor never deletes or overwrites the file that the user
// picked; it deletes its own rendered file when another picture is loaded and when the frame closes.
// User-interface thread.
#pragma once

#include "Core/GFEventListenerHelper.h"
#include "Core/GFMessageListenerHelper.h"
#include "Image/CxImage.h"
#include "Sdk/Controls.h"
#include "Services/IContactImageClipRect.h"

class CEditPersonalImageWnd {
public:
    // The area into which a picture is fitted, which the crop frame covers.
    static constexpr long kAreaWidth = 364;
    static constexpr long kAreaHeight = 288;

    CEditPersonalImageWnd() = default;
    CEditPersonalImageWnd(const CEditPersonalImageWnd&) = delete;
    CEditPersonalImageWnd& operator=(const CEditPersonalImageWnd&) = delete;
    ~CEditPersonalImageWnd();

    // Builds the frame and its crop frame and listens to the buttons. E_FAIL when the frame or its picture area
    // cannot be built. The flag is not used: the host's elements take none.
    HRESULT Create(IGFElement* parent, DWORD flag);
    // 1 when the picture is a GIF, which is shown as it is; otherwise 0. A picture that cannot be decoded shows the
    // format message and leaves nothing for OK to store.
    int LoadImage(const CYKStringW& ignored, const CYKStringW& path);
    // Until the frame closes. Nothing without a frame.
    void DoModal(HWND owner);

    // E_FAIL unless the user pressed OK and the service stored the picture; then the service's result.
    HRESULT GetResultCode() const { return m_hrResult; }
    // The stored picture's id and file, and the position it had when it was in the list already. Always TRUE.
    BOOL GetResult(CYKStringW& id, CYKStringW& file, int& oldIndex) const;

private:
    void OnOK();
    void OnCancel();
    void OnOpenFile();
    void OnFrameClosed();
    // Whether the picture changed size: refused beyond ten times, or below a tenth of, the fitted size.
    int Zoom(BOOL enlarge);
    void ShowActualSize();
    void Reload();
    // Renders what lies under the crop frame into the output file and shows it in the preview.
    void RenderCrop();
    void DrawPreviewFocus(GFMessage& message);

    // False, leaving whatever it wrote, when the crop cannot be rendered or written.
    bool RenderInto(const CYKStringW& path);
    // Where the crop of that picture is rendered: never the picture itself.
    static CYKStringW RenderPathFor(const CYKStringW& source);

    void ShowWarning(LPCWSTR textId);
    // Deletes the output file when it is the editor's own rendering rather than the user's picture.
    void DeleteRenderedFile();
    // The picture, the crop frame and the zoom buttons.
    void ShowCropTools(bool show);
    void CloseFrame();
    void ReleaseElements();

    // Above the picture in the area.
    static constexpr int kClipRectZOrder = 100;

    ComPtr<IGFFrame> m_pFrame;
    CYKStringW m_strFile;
    ComPtr<IGFPictureItem> m_pEditImage;
    ComPtr<IGFImage> m_pPreview;
    ComPtr<IGFButton> m_pOpenFileButton;
    CYKStringW m_strImageID;
    ComPtr<IContactImageClipRect> m_pClipRect;
    CGFEventListenerHelper<CEditPersonalImageWnd> m_events{this};
    // The rendered file, or the GIF itself; what OK hands to the service.
    CYKStringW m_strOutputFile;
    CYKStringW m_strSourceFile;
    // Whether the output file is the editor's own rendering, which it may delete; a GIF is the user's own file.
    bool m_bOwnOutput = false;
    long m_nFitWidth = 0;
    long m_nFitHeight = 0;
    int m_nOldIndex = -1;
    HRESULT m_hrResult = E_FAIL;
    ComPtr<IGFButton> m_pZoomOut;
    ComPtr<IGFButton> m_pZoomIn;
    ComPtr<IGFButton> m_pRate;
    ComPtr<IGFButton> m_pDefault;
    CGFMessageListenerHelper<CEditPersonalImageWnd> m_messages{this};
    ComPtr<IGFElement> m_pSmallPreview;
    CxImage m_imgSource;
};
