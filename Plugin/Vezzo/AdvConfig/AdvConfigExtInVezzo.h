// The plug-in's extension of the host's synchronised settings: it reads, writes, collects and updates the items that
// the plug-in owns, each through its entry of the table. It holds nothing itself. Created by the host as a component;
// user-interface thread.
#pragma once

#include "Sdk/Core.h"
#include "Sdk/Settings.h"

class CAdvConfigExtInVezzo final : public Com::CoClass<IPluginComponentExt, IAdvConfigExt> {
public:
    // IPluginComponent
    STDMETHODIMP OnInit() override { return S_OK; }
    STDMETHODIMP OnUnInit() override { return S_OK; }

    // IPluginComponentExt: IAdvConfigExt, and E_FAIL for anything else.
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

    // IAdvConfigExt; an item that no entry owns is E_FAIL.
    STDMETHODIMP CollectValues(IYKData* collection) override;
    STDMETHODIMP GetValue(WORD itemId, DWORD reserved, BOOL* value) override;
    STDMETHODIMP SetValue(WORD itemId, DWORD reserved, BOOL* value, IYKData* collection) override;
    STDMETHODIMP UpdateValues(IYKData* serverData) override;
    STDMETHODIMP Reserved(DWORD, DWORD) override { return S_OK; }
};
