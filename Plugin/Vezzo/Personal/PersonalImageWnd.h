// The window in which the user chooses the picture that his contacts see: one of the system pictures, one of his own
// custom pictures, or his avatar. In it he adds custom pictures (a file dialog, then the crop editor) and deletes them;
// two links lead to web pages. The window only chooses: the lists and the stored files belong to the personal-image
// service, and the choice is applied by the contact-image service.
//
// Owned by the personal-image service, which creates it on first use and calls Create and Show at each request. The
// frame is built anew after every close. User-interface thread.
#pragma once

#include "Core/ElementHolders.h"
#include "Core/GFEventListenerHelper.h"
#include "Core/Holders.h"
#include "Sdk/Controls.h"
#include "Services/IVezzoFileMgr.h"
#include "Services/IYKVezzoFileLoader.h"

struct tagPersonalImageInfo {
    // ImageType, or ImageType::Unknown while nothing is focused.
    BYTE m_cImageType;
    // The system picture's number, for type 1; 0xFF where the focus came from an item without one.
    BYTE m_cSystemIndex;
    // What the preview shows.
    CYKStringW m_strFileFullName;
};

class CPersonalImageWnd {
public:
    static constexpr wchar_t kFrameLayout[] = L"ContactInfoPanel.xml|ChangePersonalImageFrame";
    static constexpr wchar_t kNormalTemplate[] = L"ContactInfoPanel.xml|PelmoShow.NormalPersonalImage";
    static constexpr wchar_t kSelectTemplate[] = L"ContactInfoPanel.xml|PelmoShow.SelectPersonalImage";
    // The name of the one item of the avatar's list.
    static constexpr wchar_t kAvatarItem[] = L"Vezzo";
    // The keys of an item's user data.
    static constexpr wchar_t kItemType[] = L"cImageType";
    static constexpr wchar_t kItemIndex[] = L"cPelmoShowIndex";
    static constexpr wchar_t kItemId[] = L"strID";

    CPersonalImageWnd();
    CPersonalImageWnd(const CPersonalImageWnd&) = delete;
    CPersonalImageWnd& operator=(const CPersonalImageWnd&) = delete;
    ~CPersonalImageWnd();

    // Builds the window unless it is built (S_OK at once then). E_FAIL when the layout, one of its two links or the
    // GIF loader is missing; a frame that was built stays and is shown.
    HRESULT Create(IGFElement* parent, DWORD option);
    // Asks for the own avatar's GIF again and brings the window to the front. Always TRUE.
    BOOL Show(DWORD option);

    // The frame while it is open.
    IGFFrame* Frame() const { return m_pFrame.Get(); }

private:
    HRESULT OnGFEvent(UINT event, IGFElement* source, IYKData* data);
    HRESULT OnMessage(IGFElement* source, GFMessage& message);
    HRESULT OnVezzoFileReady(long eventType, DWORD uin, BSTR path);
    HRESULT OnImageChangeEvent(DWORD uin, long eventType, BSTR path);

    void SetUpLink(IGFLinkText* link, LPCWSTR textId, LPCWSTR linkTextId, LPCWSTR value);
    void FillImageLists();
    void UpdateCustomImageTip();
    ComPtr<IGFPictureItem> AddItem(IGFElement* panel, const CYKStringW& name, const CYKStringW& picture,
                                   const ComPtr<IYKData>& userData, bool withMessages, int position = -1);
    void TakeInitialFocus();
    void SelectItem(IGFPictureItem* item);
    // The element of the focused name loses the selected look.
    void UnselectFocus();
    void SetFocus(IGFPictureItem* item, const tagPersonalImageInfo& info);
    void ApplyFocus();
    void AddImage();
    void DelImage();
    void ShowItemMenu(IGFElement* item, const GFMessage& message);
    void DrawPreviewFocus(const GFMessage& message);
    void ShowPreview(const CYKStringW& path);
    void EnableDelete(bool enable);
    void Reset();

    template <class I>
    ComPtr<I> FindByName(const CYKStringW& name) const;

    ComPtr<IGFFrame> m_pFrame;
    ComPtr<IGFLinkText> m_pNotice;
    CGFEventListener<CPersonalImageWnd> m_frameEvents{this};
    ComPtr<IGFStatic> m_pCustomTip;
    ComPtr<IGFStatic> m_pSysTip;
    ComPtr<IGFStatic> m_pVezzoTip;
    ComPtr<IGFStackPanel> m_pCustomPanel;
    ComPtr<IGFStackPanel> m_pSysPanel;
    ComPtr<IGFStackPanel> m_pVezzoPanel;
    ComPtr<IGFLinkText> m_pMarketLink;
    ComPtr<IGFImage> m_pPreview;
    ComPtr<IYKVezzoFileLoader> m_pVezzoFileLoader;
    CYKVezzoFileLoaderEvt<CPersonalImageWnd> m_loaderSink{this};
    ComPtr<IGFButton> m_pOK;
    ComPtr<IGFButton> m_pCancel;
    ComPtr<IGFButton> m_pAdd;
    ComPtr<IGFButton> m_pAdd1;
    ComPtr<IGFButton> m_pDelete;
    tagPersonalImageInfo m_tagFocusPersonalImageInfo{0xFF, 0xFF, {}};
    CVezzoEvtExt<CPersonalImageWnd> m_imageChangeSink{this, &CPersonalImageWnd::OnImageChangeEvent};
    CYKStringW m_strFocusID;
    CYKStringW m_strAppliedCustomID;
    ComPtr<IGFScrollView> m_pScrollView;
    ComPtr<IGFElement> m_pPreviewArea;
    CGFMessageListener<CPersonalImageWnd> m_messageSink{this, &CPersonalImageWnd::OnMessage};
    CGFEventListenerHelper<CPersonalImageWnd> m_events{this};
    // The image-change sink is advised once for the object, and removed by the destructor.
    bool m_bImageChangeAdvised = false;
};
