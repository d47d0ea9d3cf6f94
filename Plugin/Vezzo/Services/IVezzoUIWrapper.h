// How the creator of a contact's picture sets up the image child that it places: the avatar control, or the second
// client's image control, which answers the same calls in its own way. Every call is made before the child's Create
// and answers S_OK. User-interface thread.
#pragma once

#include "Sdk/Element.h"

// The child raises this event on its own element when the user stretched or shrank it, with the BOOL
// kAvatarSmallSize, so that its creator lays itself out again.
constexpr UINT kAvatarSizeEvent = 1000;
inline constexpr wchar_t kAvatarSmallSize[] = L"bSmallSize";

// The places where a contact's picture is shown; the avatar movie and the report addresses are told their names.
namespace AvatarScene {
constexpr int ChatWindow = 1;
constexpr int MyInfo = 2;
constexpr int FriendInfo = 3;
constexpr int MyTip = 4;
constexpr int FriendTip = 5;
constexpr int MemberTip = 6;
} // namespace AvatarScene

struct IVezzoUIWrapper : IDispatch {
    // The user whose picture is shown.
    STDMETHOD(SetUin)(DWORD uin) = 0;
    // Kept; nothing depends on it.
    STDMETHOD(SetChatFrameId)(GUID frameId) = 0;
    // A layout mode of 1 gives the avatar movie its full height of 226 whatever the element's; the small size is the
    // stretch state that the movie is told as "winState".
    STDMETHOD(SetSizeState)(int layoutMode, BOOL smallSize) = 0;
    STDMETHOD(EnableRefreshButton)(BOOL enable) = 0;
    // Also shows or hides a function panel that is built already.
    STDMETHOD(EnableFuncPanel)(BOOL enable) = 0;
    STDMETHOD(EnableRightButtonMenu)(BOOL enable) = 0;
    // One of AvatarScene.
    STDMETHOD(SetScene)(int scene) = 0;
};
COM_INTERFACE(IVezzoUIWrapper, IDispatch, "{0A58492B-59B4-49AC-A438-46D9C78A9EB3}");

// What the creator hands an image child before its Create; the size state follows from the creator's layout.
struct ImageChildSetup {
    DWORD uin = 0;
    GUID chatFrame{};
    int scene = 0;
    BOOL refreshButton = FALSE;
    BOOL funcPanel = FALSE;
    BOOL rightButtonMenu = FALSE;

    // In the order that the child's Create relies on.
    void ApplyTo(IVezzoUIWrapper* child) const
    {
        child->SetUin(uin);
        child->SetChatFrameId(chatFrame);
        child->SetScene(scene);
        child->EnableRefreshButton(refreshButton);
        child->EnableFuncPanel(funcPanel);
        child->EnableRightButtonMenu(rightButtonMenu);
    }
};
