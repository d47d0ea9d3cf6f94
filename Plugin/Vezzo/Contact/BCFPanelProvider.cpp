/*
 * Supplies the avatar panels for the side bar of a chat, one for the partner and one for the own
 * user. GetExtension hands out the object for the requested side, and the two control methods read
 * the chat's details from the occurrence and leave the building to PlaceContactImage. The
 * partner's side does more: it may first write a tip about an old Flash player into the chat, and
 * it asks for a refresh of the picture once the panel is in place.
 */
#include "Contact/BCFPanelProvider.h"

#include "Contact/ContactImagePlacement.h"
#include "Core/HostAccess.h"
#include "Include/IContactImageMgr.h"
#include "Services/IVezzoFileMgr.h"
#include "Services/IVezzoUIWrapper.h"

namespace {

constexpr wchar_t kSideBarSingleStyle[] = L"ChatFrame_SideBarSingle";

// Each side of the side bar is known by two extension points; the array type in the signature
// holds callers to exactly two.
bool IsAnyOf(REFIID point, const GUID (&ids)[2])
{
    return point == ids[0] || point == ids[1];
}

} // namespace

STDMETHODIMP CBCFPanelProvider::GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension)
{
    if (IsAnyOf(point, ExtPtChatSideBarPeer))
        return Com::HandOut(m_peer.Get(), extension);
    if (IsAnyOf(point, ExtPtChatSideBarSelf))
        return Com::HandOut(m_self.Get(), extension);
    return E_FAIL;
}

HRESULT CBCFPanelProvider::GetPeerControl(IYKData* occurrence, IGFElement* parent, IGFElement** control)
{
    if (!occurrence || !parent || !control)
        return E_INVALIDARG;
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const DWORD partner = ReadOccurrence<DWORD>(occurrence, L"dwUin", 0);
    const GUID frame = ReadOccurrence<GUID>(occurrence, L"uidWCFid", GUID_NULL);

    // Runs before the panel is built, so the tip does not depend on whether the placing succeeds.
    WarnOfOldFlash(partner);
    // A failure ends the method here, so no refresh is requested for a panel that was not made.
    RETURN_IF_FAILED(PlaceContactImage({.uin = partner,
                                        .chatFrame = frame,
                                        .layout = ImageLayout::SideBar,
                                        .smallSize = FALSE,
                                        .refreshButton = FALSE,
                                        .funcPanel = TRUE,
                                        .rightButtonMenu = TRUE,
                                        .scene = AvatarScene::ChatWindow},
                                       parent, control));
    // The service decides whether the refresh runs now or on its next round.
    if (const auto images = Util::Core::GetService<IContactImageMgr>())
        images->UpdateContactImage(partner, FALSE);
    return S_OK;
}

HRESULT CBCFPanelProvider::GetSelfControl(IYKData* occurrence, IGFElement* parent, IGFElement** control)
{
    if (!parent || !control)
        return E_INVALIDARG;
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    // The own picture uses the small size and a style of its own, and no refresh is requested for
    // it here.
    return PlaceContactImage({.uin = Util::Contact::GetSelfUin(),
                              .chatFrame = ReadOccurrence<GUID>(occurrence, L"uidWCFid", GUID_NULL),
                              .layout = ImageLayout::SideBar,
                              .smallSize = TRUE,
                              .refreshButton = FALSE,
                              .funcPanel = TRUE,
                              .rightButtonMenu = TRUE,
                              .scene = AvatarScene::ChatWindow,
                              .style = kSideBarSingleStyle},
                             parent, control);
}

// Once for every side bar that is built, so that each chat says it.
void CBCFPanelProvider::WarnOfOldFlash(DWORD partner)
{
    // One dressed-up avatar on either side is enough to go on; the method leaves only when neither
    // user shows one.
    if (GetContactDisplayImageType(partner) != ImageType::Avatar &&
        GetContactDisplayImageType(Util::Contact::GetSelfUin()) != ImageType::Avatar)
        return;
    const auto files = Util::Core::GetService<IVezzoFileMgr>();
    if (!files)
        return;
    // Starts as TRUE, so if the check fails without writing an answer, the player counts as too
    // old and the tip is still tried.
    BOOL tooOld = TRUE;
    files->CheckFlashVersion(&tooOld);
    if (!tooOld)
        return;
    ComPtr<IYKMsgPack> tip;
    // Without a tip nothing is written and no error is reported, so the panel is built all the
    // same.
    if (SUCCEEDED(files->ShowFlashVersionOldTip(&tip)) && tip)
        Util::ChatSession::WriteMsgInContactChatSession(partner, tip.Get(), MsgKind::Notice);
}
