// The avatar tab of the contact card, in the card's old and new form, and the plug-in's data folder for the host's
// collection of temporary files. Created by the host as a component; every tab request reads the card afresh and makes
// a new page. User-interface thread.
#pragma once

#include "Core/Holders.h"

class CVezzoExtMgr final : public Com::CoClass<IPluginComponentExt> {
public:
    // IPluginComponent. Until OnInit and after OnUnInit every extension answers S_OK and does nothing.
    STDMETHODIMP OnInit() override;
    STDMETHODIMP OnUnInit() override;

    // IPluginComponentExt. Any point answers S_OK; one that is not the old or new card's tab or the temporary files
    // gets nothing.
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

private:
    HRESULT GetTabProperties(REFGUID element, LPCWSTR key, IYKData* card, IYKData** properties);
    HRESULT GetNewTabProperties(REFGUID element, LPCWSTR key, IYKData* card, IYKData** properties);
    HRESULT GetContactInfoTabControl(IYKData* card, IGFElement* parent, IGFElement** control);
    HRESULT GetNewContactInfoTabControl(IYKData* card, IGFElement* parent, IGFElement** control);
    HRESULT OnCollectTempFileInfo();

    CGFElementExt<CVezzoExtMgr> m_oldTab{this};
    CGFElementExt<CVezzoExtMgr> m_newTab{this};
    CYKClearTempFileEventExt<CVezzoExtMgr> m_tempFiles{this};
};
