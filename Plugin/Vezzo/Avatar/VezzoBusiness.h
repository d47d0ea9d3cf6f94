// The logic partner of one avatar control. It hears the host's events (contact status, typing, chat messages and the
// edit box, value-added signature changes, clicks on the tips' links) and the plug-in's avatar events, and turns them
// into notices to the avatar movie, update tips and reloads of its control; it acts on the movie's own requests, and
// shows the movie one second after the movie has drawn the avatar.
//
// Whoever places an avatar control creates one beside it, links the two (the control's SetBusiness, SetControl here)
// and drops both together. The control is kept without a reference; the link ends with SetControl(nullptr) and by
// itself when the control is destroyed, after which every event is ignored and every request of the movie but OpenURL
// fails.
// Its sinks stay advised for the object's whole life, so every handler first checks that the event concerns the
// control's user. User-interface thread.
#pragma once

#include "Core/Holders.h"
#include "Flash/IVezzoBusiness.h"
#include "Services/IVezzoFileMgr.h"

#include <memory>

class CVezzoUIWrapper;

// The links of the update tips, which lead to the avatar's information page: the own avatar's and a friend's.
namespace AvatarInfoLink {
constexpr GUID kOwn = Com::Guid("{2BB151C6-E910-4F7C-A3DF-3CF75C03FD93}");
constexpr GUID kFriend = Com::Guid("{EB86DFA7-1DA7-4DCC-9C0E-12C53059B60F}");
} // namespace AvatarInfoLink

class CVezzoBusiness final : public Com::CoClass<IVezzoBusiness> {
public:
    // Between the movie's completion notice and showing the movie.
    static constexpr DWORD kShowDelayMs = 1000;
    static constexpr UINT kShowTimerId = 1;

    CVezzoBusiness();
    ~CVezzoBusiness() override;

    // Null unlinks.
    void SetControl(CVezzoUIWrapper* control);

    // IVezzoBusiness
    STDMETHODIMP OpenMagicMovie(BSTR movie, const RECT* rect) override;
    STDMETHODIMP OnAvatarComplete() override;
    STDMETHODIMP ShowFastPage() override;
    STDMETHODIMP OpenURL(BSTR url) override;
    STDMETHODIMP GetValue(BSTR name, BSTR* value) override;
    STDMETHODIMP SetValue(BSTR name, BSTR value) override;
    STDMETHODIMP ShowMinibar(BOOL show) override;
    STDMETHODIMP OpenQuickPanel(BSTR url) override;
    STDMETHODIMP CloseMagicMovie() override;
    STDMETHODIMP RefreshMovie() override;
    STDMETHODIMP ToggleWin(int value) override;

private:
    // The linked control with a reference for the call, or null once it is unlinked or gone.
    ComPtr<CVezzoUIWrapper> Control();

    HRESULT OnVezzo2Update(DWORD uin, IYKData* result);
    HRESULT OnImageChange(DWORD uin, long eventType, BSTR file);
    HRESULT OnRouteData(LPCWSTR key, IYKData* data, IYKData* result);
    HRESULT OnContactIMStatusEvt(DWORD kind, DWORD uin, IYKData* status);
    HRESULT OnBuddyInputing(DWORD uin, DWORD state);
    HRESULT OnChatFrameEvent(DWORD uin, DWORD event, IYKData* data);
    HRESULT OnSignatureChange();
    HRESULT OnTimer(UINT id);

    // 0 stands for the shown user's current status.
    HRESULT SetAvatarVarForStatusInfo(WORD status);
    HRESULT FireDynamicExpression(IYKData* message);
    // Opens the avatar information page for a click on an update tip's link.
    void OpenInfoPage(const GUID& link, DWORD partner, CVezzoUIWrapper& control);

    CVezzoUIWrapper* m_control = nullptr;
    std::weak_ptr<void> m_controlLife;

    CVezzoUpdateExt<CVezzoBusiness> m_updateSink{this, &CVezzoBusiness::OnVezzo2Update};
    CVezzoEvtExt<CVezzoBusiness> m_imageChangeSink{this, &CVezzoBusiness::OnImageChange};
    CYKDataRouteFilterExt<CVezzoBusiness> m_routeSink{this, &CVezzoBusiness::OnRouteData};
    CYKContactIMStatusEvtExt<CVezzoBusiness> m_statusSink{this, &CVezzoBusiness::OnContactIMStatusEvt};
    CInputStautsExt<CVezzoBusiness> m_typingSink{this, &CVezzoBusiness::OnBuddyInputing};
    CAFChatFrameExt<CVezzoBusiness> m_chatFrameSink{this, &CVezzoBusiness::OnChatFrameEvent};
    CYKTimerCallback<CVezzoBusiness> m_timer{this, &CVezzoBusiness::OnTimer};
    CYKSignatureEventExt<CVezzoBusiness> m_signatureSink{this, &CVezzoBusiness::OnSignatureChange};
};
