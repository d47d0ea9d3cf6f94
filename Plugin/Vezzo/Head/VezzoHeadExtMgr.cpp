/*
 * Offers one extension object, m_tab, whose two callbacks supply the tab's caption and its page.
 * GetExtension hands that object out, and the callbacks then answer through GetProperties and
 * GetControl, neither of which stores anything between requests.
 */
#include "Head/VezzoHeadExtMgr.h"

#include "Core/HostAccess.h"
#include "Head/VezzoHeadMainPage.h"
#include "Sdk/Slots.h"

STDMETHODIMP CVezzoHeadExtMgr::GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension)
{
    if (!extension)
        return E_INVALIDARG;
    *extension = nullptr;
    // The output is already null here, so a caller that asks for another point is left with no
    // stale pointer.
    if (point != ExtPtHeadImageTab)
        return E_NOINTERFACE;
    return Com::HandOut(ComPtr<IUnknown>(m_tab.Get()), extension);
}

HRESULT CVezzoHeadExtMgr::GetProperties(REFGUID, LPCWSTR, IYKData*, IYKData** properties)
{
    if (!properties)
        return E_INVALIDARG;
    *properties = nullptr;
    const ComPtr<IYKData> tab =
        Util::Data::CreateYKData({{L"text", CYKStringW(TextOf(LoadPluginString(L"IDS_VezzoHead")))}});
    if (!tab)
        return E_FAIL;
    return Com::HandOut(tab, properties);
}

// Every request builds a page of its own.
HRESULT CVezzoHeadExtMgr::GetControl(IYKData*, IGFElement* parent, IGFElement** control)
{
    if (!parent || !control)
        return E_INVALIDARG;
    const ComPtr<CVezzoHeadMainPage> page = Com::Make<CVezzoHeadMainPage>();
    if (!page)
        return E_FAIL;
    page->Create(parent);
    return Com::HandOut(ComPtr<IGFElement>(page->GetElement()), control);
}
