#include "Contact/ContactInfoPanelProvider.h"

#include "Contact/ContactImagePlacement.h"
#include "Core/HostAccess.h"
#include "Services/IContactInfoPanel.h"

STDMETHODIMP CContactInfoPanelProvider::GetExtension(REFIID, DWORD, DWORD, IUnknown** extension)
{
    return Com::HandOut(m_panel.Get(), extension);
}

HRESULT CContactInfoPanelProvider::GetControl(IYKData* occurrence, IGFElement* parent, IGFElement** control)
{
    if (!occurrence || !parent || !control)
        return E_INVALIDARG;
    const auto panel = Util::Core::CreateInstance<IContactInfoPanel>();
    if (!panel)
        return E_FAIL;
    panel->SetUin(ReadOccurrence<DWORD>(occurrence, L"dwUin", 0));
    panel->Create(parent);
    return Com::HandOut(panel, control);
}
