// The avatar tab's page on a contact card: the layout "ContactInfoPanel.xml|VezzoContractCtrl" with its browser
// "VezzoContractCtrlIE". It has no events, timers or reports of its own. User-interface thread.
#pragma once

#include "Core/GFElementImpl.h"
#include "Sdk/Controls.h"
#include "Services/IVezzoContactTabCtrl.h"

class CVezzoContactTabCtrl final : public CGFElementImpl<IVezzoContactTabCtrl> {
public:
    // IVezzoContactTabCtrl
    STDMETHODIMP Navigate(BSTR url) override;

    // IGFElement. Create fails when the layout has no browser.
    STDMETHODIMP Create(IGFElement* parent) override;
    STDMETHODIMP Uninit() override;

private:
    // The page that was loaded last; empty at first and after Uninit.
    CYKBSTR m_url;
    ComPtr<IGFBrowser> m_browser;
};
