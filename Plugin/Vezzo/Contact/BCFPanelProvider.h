// Fills the two places of a chat window's side bar: the partner's picture and the user's own. Placing the partner's
// asks for his refresh, and tells the chat when the Flash player is too old for an avatar that either side shows.
// Created by the host as a component. User-interface thread.
#pragma once

#include "Core/Holders.h"

class CBCFPanelProvider final : public Com::CoClass<IPluginComponentExt> {
public:
    // IPluginComponent
    STDMETHODIMP OnInit() override { return S_OK; }
    STDMETHODIMP OnUnInit() override { return S_OK; }

    // IPluginComponentExt: the element extension of each of the two places.
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

private:
    HRESULT GetPeerControl(IYKData* occurrence, IGFElement* parent, IGFElement** control);
    HRESULT GetSelfControl(IYKData* occurrence, IGFElement* parent, IGFElement** control);
    void WarnOfOldFlash(DWORD partner);

    CGFElementExt<CBCFPanelProvider> m_peer{this, nullptr, &CBCFPanelProvider::GetPeerControl};
    CGFElementExt<CBCFPanelProvider> m_self{this, nullptr, &CBCFPanelProvider::GetSelfControl};
};
