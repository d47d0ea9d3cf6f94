// The head-image dialog's tabs. A plug-in offers a tab at ExtPtHeadImageTab: GetProperties gives its caption as the
// string "text", GetControl its page. While the page is shown the dialog asks it for previews of the head that the
// user makes, and when the user confirms, for the finished head, which the page hands to IHostCustomHead first.
#pragma once

#include "Sdk/Element.h"

namespace HeadImagePage {
// Raised on the page with no data when the head that it shows has changed.
constexpr UINT kHeadChangedEvent = 3;
// Raised on the page when the custom-head service refused the head, with the int "error_code", a CustomHeadResult.
constexpr UINT kCommitRefusedEvent = 2;
} // namespace HeadImagePage

struct IVezzoHeadMainPage : IGFElement {
    // Kept for the interface's layout; does nothing.
    STDMETHOD(Reserved)() = 0;
    // Stores the head through IHostCustomHead, and gives the bag that the service filled. E_FAIL when no head is
    // shown, it cannot be saved, or the service refuses it.
    STDMETHOD(CommitHeadImage)(IYKData** head) = 0;
};
COM_INTERFACE(IVezzoHeadMainPage, IGFElement, "{F04D29ED-F96C-4211-BADC-C73D6302E224}");

struct IVezzoHeadPage : IUnknown {
    // The head at that size, for a preview. Asked only while a head is shown.
    STDMETHOD(GetHeadImage)(const SIZE* size, IGFImageObject** image) = 0;
    STDMETHOD(IsCropperVisible)(BOOL* visible) = 0;
    STDMETHOD(ShowCropper)(BOOL show) = 0;
    // Kept for the interface's layout; does nothing.
    STDMETHOD(Reserved)(DWORD) = 0;
};
COM_INTERFACE(IVezzoHeadPage, IUnknown, "{87A1A6FE-03E3-4EFE-B4EA-3EE809E2A2A1}");
