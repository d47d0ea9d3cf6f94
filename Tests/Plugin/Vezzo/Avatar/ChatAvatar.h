// The avatar as the contact's picture places it in a chat window: a window with the partner, the wrapper and its
// business object linked, set up in the creator's order and created in it, and dropped again as the picture drops
// them; and the tips that the chat shows.
#pragma once

#include "Avatar/VezzoBusiness.h"
#include "Avatar/VezzoUIWrapper.h"
#include "Host/Runtime.h"

namespace AvatarTesting {

// Shown, as the messenger opens it for the chat with the partner.
inline ComPtr<IGFFrame> OpenChatWindow(Host::Runtime& host, DWORD partner)
{
    ComPtr<IGFFrame> frame = Util::GF::CreateObject<IGFFrame>();
    frame->SetName(L"Chat");
    frame->SetBounds({300, 100, 700, 500});
    host.chats.Open(partner, frame.Get());
    frame->Create(nullptr);
    frame->Show(SW_SHOW);
    return frame;
}

// Whole, in the side bar's place; answers the wrapper's Create.
inline HRESULT PlaceChatAvatar(IGFElement* window, const ImageChildSetup& setup, ComPtr<CVezzoUIWrapper>& wrapper,
                               ComPtr<CVezzoBusiness>& business)
{
    wrapper = Com::Make<CVezzoUIWrapper>();
    business = Com::Make<CVezzoBusiness>();
    wrapper->SetBusiness(business.Get());
    setup.ApplyTo(wrapper.Get());
    wrapper->SetSizeState(1, FALSE);
    wrapper->SetPosition({20, 20});
    wrapper->SetSize(CFlashAvatarControl::kAvatarSize);
    const HRESULT created = wrapper->Create(window);
    business->SetControl(wrapper.Get());
    return created;
}

// Unlinked both ways, the wrapper destroyed, and both let go of.
inline void DropChatAvatar(ComPtr<CVezzoUIWrapper>& wrapper, ComPtr<CVezzoBusiness>& business)
{
    if (business)
        business->SetControl(nullptr);
    if (wrapper) {
        wrapper->SetBusiness(nullptr);
        wrapper->Destroy();
    }
    wrapper.Reset();
    business.Reset();
}

// The texts of the tips in the chat with the partner, oldest first.
inline std::vector<std::wstring> ChatTips(Host::Runtime& host, DWORD partner)
{
    std::vector<std::wstring> texts;
    if (const Host::ChatSession* session = host.chats.Find(partner)) {
        for (const auto& [id, tip] : session->tips)
            texts.push_back(tip.text);
    }
    return texts;
}

} // namespace AvatarTesting
