// Fills the contact card's slot with the card's panel. Created by the host as a component. User-interface thread.
#pragma once

#include "Core/Holders.h"

class CContactInfoPanelProvider final : public Com::CoClass<IPluginComponentExt> {
public:
    // IPluginComponent
    STDMETHODIMP OnInit() override { return S_OK; }
    STDMETHODIMP OnUnInit() override { return S_OK; }

    // IPluginComponentExt: the panel's element extension, for whatever place asks.
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

private:
    HRESULT GetControl(IYKData* occurrence, IGFElement* parent, IGFElement** control);

    CGFElementExt<CContactInfoPanelProvider> m_panel{this, nullptr, &CContactInfoPanelProvider::GetControl};
};
