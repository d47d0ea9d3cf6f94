// A link that opens the head-image web page in a window of its own, one window at a time. No place of the host asks
// for it: it answers no extension. Created by the host as a component. User-interface thread.
#pragma once

#include "Core/ElementHolders.h"
#include "Core/GFEventListenerHelper.h"
#include "Core/Holders.h"
#include "Sdk/Dialogs.h"

class CSetHeadImageProvider final : public Com::CoClass<IPluginComponentExt> {
public:
    static constexpr SIZE kWindowSize{631, 467};
    static constexpr int kClickReport = 50;

    ~CSetHeadImageProvider() override;

    // IPluginComponent
    STDMETHODIMP OnInit() override { return S_OK; }
    STDMETHODIMP OnUnInit() override { return S_OK; }

    // IPluginComponentExt: nothing, for any place.
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

private:
    HRESULT GetControl(IYKData* occurrence, IGFElement* parent, IGFElement** control);
    HRESULT OnLinkClick(UINT event, IGFElement* source, IYKData* data);
    void OnWindowClosing();

    CGFElementExt<CSetHeadImageProvider> m_link{this, nullptr, &CSetHeadImageProvider::GetControl};
    CGFEventListener<CSetHeadImageProvider> m_click{this, &CSetHeadImageProvider::OnLinkClick};
    CGFEventListenerHelper<CSetHeadImageProvider> m_windowEvents{this};
    ComPtr<IGFStandardWin> m_window;
};
