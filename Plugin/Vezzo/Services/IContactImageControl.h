// The element that shows a contact's picture wherever the host has a slot for it: the avatar control when the contact
// shows the avatar, the second client's image control otherwise, swapped when that changes. Made through the host core
// with this interface's identifier as the creation key, set up, and then created in its parent. Each setter answers
// S_OK and takes effect at the next build of the child, unless it says otherwise. User-interface thread.
#pragma once

#include "Sdk/Element.h"

// How the control lays its child out.
namespace ImageLayout {
// In a chat window's side bar: a frame of 2 pixels round the avatar's own size.
constexpr DWORD SideBar = 1;
// From the size of the parent.
constexpr DWORD FromParent = 0;
} // namespace ImageLayout

struct IContactImageControl : IGFElement {
    STDMETHOD(SetUin)(DWORD uin) = 0;
    // The frame of the chat window that holds the control; handed to the child.
    STDMETHOD(SetChatFrameId)(GUID frameId) = 0;
    // Lays nothing out by itself.
    STDMETHOD(SetLayout)(DWORD mode, BOOL smallSize) = 0;
    // Also reaches the child that is shown.
    STDMETHOD(SetRefreshButton)(BOOL enable) = 0;
    STDMETHOD(SetFuncPanel)(BOOL enable) = 0;
    STDMETHOD(SetRightButtonMenu)(BOOL enable) = 0;
    // One of AvatarScene.
    STDMETHOD(SetScene)(int scene) = 0;
};
COM_INTERFACE(IContactImageControl, IGFElement, "{B09644C8-C2CE-4EF0-BACC-673BC8340CE6}");

// The second client's image control, which the contact-image control shows for any type but the avatar.
inline constexpr GUID kPelmoShowControl = Com::Guid("{6060FDA6-13D3-4BB5-897A-91DD1694EE8C}");
