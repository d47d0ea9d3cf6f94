// The head cropper: an element that runs the head editor inside itself, keeps the picture that the editor writes and
// the rectangle that the user marks on it, and makes of the two the cropped head, as an image of any size for a
// preview and as a JPG file to commit. Made through the host core with this interface's identifier as both the class
// key and the interface, and created in its parent. User-interface thread.
#pragma once

#include "Sdk/Element.h"

namespace HeadCropper {
// Raised on the cropper with no data when the user has marked a new rectangle.
constexpr UINT kSelectionChangedEvent = 1;
} // namespace HeadCropper

struct IVezzoHeadInterceptor : IGFElement {
    // Starts the editor in the mode of HeadEditorMode and takes the picture that the editor last wrote. The value is
    // the host's, kept as the caller gives it.
    STDMETHOD(Start)(long value, int mode) = 0;
    // The marked part of the picture at that size. E_INVALIDARG without an out, a size or a picture; E_FAIL when
    // nothing of the picture lies in the rectangle or no image can be made.
    STDMETHOD(GetHeadImage)(const SIZE* size, IGFImageObject** image) = 0;
    // Writes the marked part at its own size as a JPG, and names that file. E_INVALIDARG without an out or a picture;
    // E_FAIL when nothing of the picture lies in the rectangle or the file cannot be written.
    STDMETHOD(SaveHeadCrop)(BSTR* path) = 0;
};
COM_INTERFACE(IVezzoHeadInterceptor, IGFElement, "{DCB163AD-7A69-4948-A7C2-8784B760EF72}");
