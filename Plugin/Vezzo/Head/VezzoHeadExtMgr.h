// The Vezzo tab of the head-image dialog: its caption, and a new custom-head page each time the dialog asks for one.
// Created by the host as a component. User-interface thread.
#pragma once

#include "Core/Holders.h"

class CVezzoHeadExtMgr final : public Com::CoClass<IPluginComponentExt> {
public:
    // IPluginComponent
    STDMETHODIMP OnInit() override { return S_OK; }
    STDMETHODIMP OnUnInit() override { return S_OK; }

    // IPluginComponentExt: the tab, for the head-image dialog's point only.
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

private:
    HRESULT GetProperties(REFGUID element, LPCWSTR key, IYKData* occurrence, IYKData** properties);
    HRESULT GetControl(IYKData* occurrence, IGFElement* parent, IGFElement** control);

    CGFElementExt<CVezzoHeadExtMgr> m_tab{this, &CVezzoHeadExtMgr::GetProperties, &CVezzoHeadExtMgr::GetControl};
};
