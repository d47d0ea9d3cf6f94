// The element that shows one user's avatar in a host window: a chat window's side bar, an information card or a tip.
// It shows a still picture at once, builds the avatar movie 1400 ms later, keeps the movie hidden until it has drawn
// the avatar, and then shows it in place of the picture. It also answers clicks and keys on the avatar, marks a contact
// who is on a mobile client, hosts the magic-movie pop-up and hands the movie its variables.
//
// Abstract: the concrete class is CVezzoUIWrapper, which adds the toolbar, the menus, the quick-change page and the
// tips, and is set up through IVezzoUIWrapper before its Create. Whoever places it makes a business object beside it,
// links the two (SetBusiness here, the business object's own link back) and drops both together. The control owns its
// movie client and magic movie; it holds the business object, its parent and its still picture with references.
// User-interface thread.
#pragma once

#include "Core/ElementHolders.h"
#include "Core/GFElementImpl.h"
#include "Core/GFMessageListenerHelper.h"
#include "Core/Holders.h"
#include "Flash/IVezzoBusiness.h"
#include "Flash/MovieCall.h"
#include "Sdk/Contacts.h"
#include "Sdk/Controls.h"
#include "Services/IVezzoUIWrapper.h"

#include <memory>

class CFlashAvatar;
class CFlashPlayWnd;

// Whether the shown user is on a mobile client, as the last load found; a contact on one gets an overlay movie in
// the chat window, and a mark on it that leads to the mobile service's page.
struct MobileAvatarInfo {
    int scene = 0;
    MobileUserType type = MobileUserType::None;

    void Set(DWORD uin, int scene);
    BOOL HasOverlay() const;
    // Relative to the control, whose size is given: the lower left corner.
    RECT GetMarkRect(SIZE size) const;
    // In the plug-in's locale folder; empty for a type that has none.
    CYKStringW GetOverlayMoviePath() const;
    CYKStringW GetMarkUrl() const;
};

class CFlashAvatarControl : public CGFElementImpl<IGFElement> {
public:
    // The avatar on the movie's stage, and the control's short form.
    static constexpr SIZE kAvatarSize{140, 226};
    static constexpr SIZE kShortSize{140, 140};
    // A control narrower than this shows the avatar centred, at the avatar's own width.
    static constexpr LONG kNarrowWidth = 130;
    static constexpr DWORD kDelayLoadMs = 1400;
    static constexpr UINT kDelayLoadTimerId = 8;

    // The business object's link; null lets go of it.
    void SetBusiness(IVezzoBusiness* business);

    DWORD GetUin() const { return m_uin; }
    int GetScene() const { return m_scene; }
    // The scene's name, as the movie and report addresses know it; empty outside 1 to 6.
    LPCWSTR GetSceneName() const;
    BOOL IsOwnAvatar() const { return m_uin == Util::Contact::GetSelfUin(); }

    // Set while a movie loaded by Reload stands; clicks then take the movie's path.
    BOOL IsMovieActive() const { return m_movieActive; }
    void SetMovieActive(BOOL active) { m_movieActive = active; }
    // Where the movie's avatar lies inside a narrow control; (0, 0) otherwise.
    POINT GetAvatarOffset() const { return m_avatarOffset; }

    // Back to the still picture, and the movie built anew 1400 ms later. Always S_OK.
    HRESULT Load();
    // The movie client, possibly null, without taking ownership. E_INVALIDARG for a null out.
    HRESULT GetAvatar(CFlashAvatar** avatar);
    // Shows the movie and hides the still picture, once the movie has drawn the avatar.
    void OnAvatarComplete();
    // The chat partner of the window that holds the control; in a chat window without one, the shown user unless that
    // is oneself; else 0.
    DWORD GetChatPeerUin();

    // The magic movie at the rectangle, moved by the origin, which is on the screen. E_FAIL without a movie engine or
    // when the pop-up cannot be made; an open one is replaced.
    HRESULT CreateMagicMovie(const POINT* origin, const RECT* movieRect, LPCWSTR url);
    // E_NOTIMPL when none is open.
    HRESULT DeleteMagicMovie();
    // The screen point that the magic movie's rectangle is relative to: the control's top-left corner, moved against
    // the avatar's offset.
    POINT GetMagicMovieOrigin();

    // The shown user's page of the market, signed, without the scene's report.
    CYKStringW BuildMarketUrl() const;

    // Expires when the control is destroyed, for an object that keeps a plain pointer to it.
    std::weak_ptr<void> WatchLife() const { return m_life; }

    // IGFElement. Create fails without a user number or a business object, creating nothing.
    STDMETHODIMP Create(IGFElement* parent) override;
    STDMETHODIMP Uninit() override;

    // IGFElementHandler
    STDMETHODIMP OnEvent(IGFElement* source, GFMessage& message) override;

protected:
    CFlashAvatarControl();
    ~CFlashAvatarControl() override;

    // The frame moved or was resized, or became active: the magic movie follows the control.
    virtual HRESULT OnRelayout(IGFElement* source, GFMessage& message);

    // Sets the element's size: the avatar's whole height when tall, else the short form.
    HRESULT ApplyStretchSize(BOOL tall);
    // The stretch state, as the movie knows it.
    void SendWinState();

    HRESULT LoadGifAvatar();
    HRESULT ShowStillPicture(DWORD uin);
    BOOL GetAvatarImagePath(DWORD uin, BSTR* path);
    HRESULT DelayLoadFalshAvatar();
    HRESULT OnTimer_DelayLoad(UINT id);
    HRESULT CreateAvatarCtrlAndLoad();
    HRESULT Reload(DWORD uin, DWORD reason);
    BOOL Layout();

    // Movie variables and input.
    HRESULT SetFlashVar(LPCWSTR name, const CYKStringW& value);
    HRESULT SetAllFlashVars();
    HRESULT SetAioState(DWORD state);
    CYKStringW AddSceneReport(const CYKStringW& url) const;
    HRESULT OnClick(IGFElement* source, GFMessage& message);
    HRESULT OnKeyDown(GFMessage& message);
    void OnMessage_LButtonClick(GFMessage& message);
    // A right click on the movie, which the control's own message handler answers.
    void OnMovieRightButton(GFMessage& message);
    void OnSnapShotClick();
    void OnStillPictureClick();
    void ReportClickVezzo();

    // What the wrapper sets through IVezzoUIWrapper.
    DWORD m_uin = 0;
    POINT m_avatarOffset{};
    BOOL m_movieActive = FALSE;
    DWORD m_flashVersion = 0;
    // The small-size flag, sent to the movie as "winState".
    int m_winState = 0;
    int m_scene = 0;
    // 1 gives the movie its full height whatever the element's.
    int m_sizeState = 0;
    std::unique_ptr<CFlashAvatar> m_avatar;
    std::unique_ptr<CFlashPlayWnd> m_magicMovie;
    ComPtr<IGFElement> m_parent;
    ComPtr<IGFImage> m_snapShot;
    MobileAvatarInfo m_mobile;
    ComPtr<IVezzoBusiness> m_business;

private:
    HRESULT OnElementClosing(UINT event, IGFElement* source, IYKData* data);
    void OnAioStateMessage(GFMessage& message);
    void CreateSnapShotElement();
    // The magic movie follows the control.
    void MoveMagicMovie();
    // Ends the movie client: it lets go of the business object, its engine goes to the delayed release.
    void DestroyAvatar();

    CGFMessageListenerHelper<CFlashAvatarControl> m_frameMessages{this};
    CGFMessageListenerHelper<CFlashAvatarControl> m_snapShotMessages{this};
    CGFMessageListenerHelper<CFlashAvatarControl> m_movieMessages{this};
    // Listens to the control's own element through the host, so that the control does not hold itself.
    CGFEventListener<CFlashAvatarControl> m_closingSink{this, &CFlashAvatarControl::OnElementClosing};
    CYKTimerCallback<CFlashAvatarControl> m_delayLoadTimer{this};
    // Let go of first thing in the destructor, so that nobody reaches a control that is going.
    std::shared_ptr<void> m_life = std::make_shared<int>();
};
