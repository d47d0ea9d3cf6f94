#include "Avatar/VezzoContactTabCtrl.h"

namespace {

constexpr wchar_t kLayout[] = L"ContactInfoPanel.xml|VezzoContractCtrl";
constexpr wchar_t kBrowser[] = L"VezzoContractCtrlIE";

} // namespace

STDMETHODIMP CVezzoContactTabCtrl::Create(IGFElement* parent)
try {
    CreateFromLayout(kLayout, parent);
    m_browser = Child<IGFBrowser>(kBrowser);
    return m_browser ? S_OK : E_FAIL;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoContactTabCtrl::Navigate(BSTR url)
try {
    if (!url || !m_browser)
        return E_FAIL;
    const CYKStringW address(url, SysStringLen(url));
    if (address == m_url.Text())
        return S_OK;
    m_browser->Navigate(address);
    // A page that did not load is not the one shown: asking for it again tries again.
    const bool failed = m_browser->HasFailed();
    m_url = failed ? CYKBSTR() : CYKBSTR(address);
    m_browser->SetHidden(false);
    return failed ? E_FAIL : S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CVezzoContactTabCtrl::Uninit()
{
    m_url = CYKBSTR();
    m_browser.Reset();
    return CGFElementImpl::Uninit();
}
