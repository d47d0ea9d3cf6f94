// Puts a link under a system face that the user has picked when his avatar can act that face out. Created by the host
// as a component. User-interface thread.
#pragma once

#include "Core/Holders.h"

class CYKCustomFaceProvider final : public Com::CoClass<IPluginComponentExt> {
public:
    // IPluginComponent
    STDMETHODIMP OnInit() override { return S_OK; }
    STDMETHODIMP OnUnInit() override { return S_OK; }

    // IPluginComponentExt: the link's element extension, for the face picker only.
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

private:
    HRESULT GetControl(IYKData* occurrence, IGFElement* parent, IGFElement** control);

    CGFElementExt<CYKCustomFaceProvider> m_link{this, nullptr, &CYKCustomFaceProvider::GetControl};
};
