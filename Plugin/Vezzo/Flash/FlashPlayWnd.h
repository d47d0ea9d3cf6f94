// The window of a magic movie: a borderless popup named "FlashPlay" over the avatar control, with an engine of its
// own that plays the one-off animation. Window and player are transparent, so that the avatar shows wherever the
// movie draws nothing. When the movie says it is done ("closeMagicMovie"), the avatar movie is told
// to show the magic item and the window closes. The avatar control creates it with new, moves it with itself, and
// deletes it, also from inside a call of the avatar movie. User-interface thread.
#pragma once

#include "Flash/IFlashEngine.h"
#include "Flash/MovieCall.h"

#include "Core/GFMessageListenerHelper.h"

class CFlashPlayWnd : public IFlashEventSink {
public:
    CFlashPlayWnd();
    CFlashPlayWnd(const CFlashPlayWnd&) = delete;
    CFlashPlayWnd& operator=(const CFlashPlayWnd&) = delete;
    virtual ~CFlashPlayWnd();

    // Shows the window at that place of the screen, belonging to the parent's frame. E_FAIL when it has a window
    // already or the host gives none. The option is the host window's own and is not used here.
    HRESULT Create(IGFElement* parent, RECT screenRect, DWORD option);
    // The avatar movie's engine, and the magic movie's place relative to the avatar control.
    HRESULT SetMainEngine(IFlashEngine* mainEngine, const RECT* rect);
    // A new engine in the window that plays the movie; an earlier one goes to the delayed release. The failure when
    // no engine can be made or created.
    HRESULT Play(const CYKStringW& url, const RECT* rect);
    // Follows the avatar control: the kept rectangle moved by its offset.
    HRESULT SetPosition(const POINT* offset);
    // Lets go of both engines and closes the window; the object stays until its owner deletes it.
    HRESULT Close();

    // IFlashEventSink: the magic movie's calls.
    HRESULT OnEvent(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* excepInfo, UINT* argErr) override;

private:
    RECT m_rect{};
    ComPtr<IGFPopupFrame> m_window;
    ComPtr<IFlashEngine> m_engine;
    ComPtr<IFlashEngine> m_mainEngine;
    CGFMessageListenerHelper<CFlashPlayWnd> m_messages{this};
    MovieCall::LifeToken m_life;
};
