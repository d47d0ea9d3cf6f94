// The panel of the contact card: the contact's picture, the button with which a user of the second client changes his
// own, and the contact's value-added-service flags. It builds them a little after it is created, at the host's first
// idle moment or after a second, once only. The host creates it by its creation key for the card's slot.
// User-interface thread.
#pragma once

#include "Core/ElementHolders.h"
#include "Core/GFElementImpl.h"
#include "Core/Holders.h"
#include "Services/IContactInfoPanel.h"

class CContactInfoPanel final : public CGFElementImpl<IContactInfoPanel> {
public:
    static constexpr DWORD kBuildDelayMs = 1000;
    static constexpr UINT kBuildTimerId = 1;
    // The flags' size in the container.
    static constexpr SIZE kFlagSize{20, 20};

    // IContactInfoPanel
    STDMETHODIMP SetUin(DWORD uin) override;

    // IGFElement. Create loads the layout and arms the build.
    STDMETHODIMP Create(IGFElement* parent) override;
    STDMETHODIMP Uninit() override;

private:
    HRESULT OnBuildTrigger(UINT id);
    HRESULT Build();
    HRESULT OnChangeClick(UINT event, IGFElement* source, IYKData* data);

    DWORD m_uin = 0;
    ComPtr<IGFElement> m_mainDock;
    ComPtr<IGFButton> m_changeButton;
    ComPtr<IGFFlagContainer> m_flags;
    CGFEventListener<CContactInfoPanel> m_changeClick{this, &CContactInfoPanel::OnChangeClick};
    CYKIdleCallback<CContactInfoPanel> m_idle{this, &CContactInfoPanel::OnBuildTrigger};
    CYKTimerCallback<CContactInfoPanel> m_timeout{this, &CContactInfoPanel::OnBuildTrigger};
};
