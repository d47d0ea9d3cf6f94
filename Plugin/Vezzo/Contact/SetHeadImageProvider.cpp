#include "Contact/SetHeadImageProvider.h"

#include "Core/GFUtil.h"
#include "Core/HostAccess.h"
#include "Core/ReportHelper.h"

namespace {

constexpr wchar_t kLinkLayout[] = L"ContactInfoPanel.xml|SetHead_ImageLink";

} // namespace

CSetHeadImageProvider::~CSetHeadImageProvider()
{
    m_windowEvents.DetachAll();
}

STDMETHODIMP CSetHeadImageProvider::GetExtension(REFIID, DWORD, DWORD, IUnknown** extension)
{
    if (!extension)
        return E_INVALIDARG;
    return E_NOINTERFACE;
}

HRESULT CSetHeadImageProvider::GetControl(IYKData*, IGFElement* parent, IGFElement** control)
{
    if (!parent || !control)
        return E_INVALIDARG;
    ComPtr<IGFElement> link;
    RETURN_IF_FAILED(Util::GF::CreateGFElementByXtml(Util::GF::PluginLayout(kLinkLayout), &link, parent));
    if (const auto events = Com::Query<IGFEventSource>(link))
        events->AddEventListener(GFEvent::LinkClick, m_click);
    return Com::HandOut(link, control);
}

HRESULT CSetHeadImageProvider::OnLinkClick(UINT, IGFElement*, IYKData*)
{
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const CYKStringW url = TextOf(LoadPluginString(L"IDS_HEAD_SET_URL"));
    if (m_window) {
        m_window->Show(SW_RESTORE);
        m_window->Activate();
        if (const auto web = Util::GF::GetChildElement<IGFBrowser>(m_window.Get(), L"web"))
            web->Navigate(url);
    } else if ((m_window =
                    Util::URL::OpenUrlWithWnd(url, kWindowSize, TextOf(LoadPluginString(L"IDS_VEZZOPANEL_TEXT"))))) {
        m_windowEvents.Attach(m_window.Get(), GFEvent::Closing, &CSetHeadImageProvider::OnWindowClosing);
    }
    CReportHelper::ReportClickData(kClickReport);
    return S_OK;
}

// The next click opens a new window.
void CSetHeadImageProvider::OnWindowClosing()
{
    if (const ComPtr<IGFStandardWin> window = std::move(m_window))
        m_windowEvents.Detach(window.Get());
}
