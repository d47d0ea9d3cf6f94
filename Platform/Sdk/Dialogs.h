// The host's ready-made windows.
#pragma once

#include "Sdk/Controls.h"
#include "Sdk/Url.h"

// A frame named "MsgBox" with the text "Message" and the buttons "OK", "Cancel", "Yes" or "No". Create it under its
// owner, set it up, and DoModal gives IDOK, IDCANCEL, IDYES or IDNO.
struct IGFMessageBox : IGFFrame {
    STDMETHOD(SetMessage)(const CYKStringW& text) = 0;
    // MB_OKCANCEL or MB_YESNO (anything else is MB_OK), and MB_ICONWARNING or MB_ICONINFORMATION.
    STDMETHOD(SetStyle)(UINT style) = 0;
    // With "userDefinedLink" (bool), "buttonText_1" is the text of a link named "Link", which raises
    // GFEvent::BoxLinkClick and leaves the box open.
    STDMETHOD(SetOptions)(IYKData* options) = 0;
};
COM_INTERFACE(IGFMessageBox, IGFFrame, "{1265E0AE-3E9A-4DBD-B348-8C6D7D32895A}");

// A frame that is filled by a browser named "web".
struct IGFStandardWin : IGFFrame {};
COM_INTERFACE(IGFStandardWin, IGFFrame, "{92C5E83A-D176-4B40-AF29-4E0B7C81D6A3}");

namespace Util::Misc {

// Runs an IGFMessageBox over the owner's frame; the owner may be null. 0 when it cannot be shown.
YKHOST_API int MessageBoxExW(IGFElement* owner, const CYKStringW& text, const CYKStringW& caption, UINT style);

inline int MessageBoxW(IGFElement* owner, const CYKStringW& text, const CYKStringW& caption, UINT style)
{
    return MessageBoxExW(owner, text, caption, style);
}

} // namespace Util::Misc

namespace Util::URL {

// Shows the address in a new window whose page has that size. Null when the address is refused.
YKHOST_API ComPtr<IGFStandardWin> OpenUrlWithWnd(const CYKStringW& url, SIZE size, const CYKStringW& caption);

} // namespace Util::URL

// Windows' dialog for opening a file that exists.
class YKHOST_API CYKFileDialog {
public:
    // The filter is "description|patterns|" once or more, as in "Pictures|*.bmp;*.jpg|".
    CYKFileDialog(CYKStringW filter, HWND owner) : m_filter(std::move(filter)), m_owner(owner) {}

    // IDOK or IDCANCEL.
    int DoModal();
    // The operating system's path of the chosen file.
    CYKStringW GetFileFullName() const { return m_path; }

private:
    CYKStringW m_filter;
    HWND m_owner;
    CYKStringW m_path;
};
