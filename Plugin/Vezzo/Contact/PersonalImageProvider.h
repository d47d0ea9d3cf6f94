// Fills a contact's hover tip and the reminder tip with his picture. A contact of whom only the default picture is
// cached is refreshed when his tip has stayed two seconds; a newer tip takes that over. Created by the host as a
// component. User-interface thread.
#pragma once

#include "Core/Holders.h"

class CPersonalImageProvider final : public Com::CoClass<IPluginComponentExt> {
public:
    static constexpr DWORD kRefreshDelayMs = 2000;
    static constexpr UINT kRefreshTimerId = 1;

    // IPluginComponent
    STDMETHODIMP OnInit() override { return S_OK; }
    STDMETHODIMP OnUnInit() override { return S_OK; }

    // IPluginComponentExt: the tip picture's element extension, for whatever place asks.
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

private:
    HRESULT GetControl(IYKData* occurrence, IGFElement* parent, IGFElement** control);
    HRESULT OnTimer(UINT id);

    // The contact of the newest tip.
    DWORD m_uin = 0;
    CGFElementExt<CPersonalImageProvider> m_tip{this, nullptr, &CPersonalImageProvider::GetControl};
    CYKTimerCallback<CPersonalImageProvider> m_timer{this, &CPersonalImageProvider::OnTimer};
};
