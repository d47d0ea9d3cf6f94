// The second client's pictures in a chat window: a contact's system picture with the toolbar and the tip that the
// main client shows over it, and, once the own user runs the second client too, a contact's custom picture fetched
// from his client beside the own system picture.
#include "ChatWindow.h"
#include "Server/PelmoPeers.h"
#include "Tour.h"

namespace Messenger {

namespace {

constexpr DWORD kPictureLimitMs = 5000;
constexpr DWORD kTipLimitMs = 3000;
constexpr wchar_t kTipText[] = L"Personal picture from Pelmo";
// Where the cursor rests on a picture: far enough from the window's edge for the tip beside it.
constexpr POINT kRestingSpot{16, 150};

// The second client's picture shown in the slot: its image element.
ComPtr<IGFImage> ShownPicture(IGFElement* slot)
{
    ComPtr<IGFImage> picture;
    AnyShown(slot, [&](IGFElement* element) {
        if (const auto toolbar = element->FindChild(L"PelmoShowToolbar"); !toolbar)
            return false;
        const auto children = element->GetChildren();
        picture = children.empty() ? nullptr : Com::Query<IGFImage>(children.front());
        return picture != nullptr;
    });
    return picture;
}

std::wstring ShownFile(IGFElement* slot)
{
    const ComPtr<IGFImage> picture = ShownPicture(slot);
    if (!picture)
        return {};
    return picture->GetPicture();
}

} // namespace

void Tour::SecondClientSystemPicture()
{
    ChatWindow& chat = OpenChat(Sandbox::PelmoPeers::kGus);
    WaitFor([&] { return ShownFile(chat.PeerSlot().Get()).ends_with(L"default_PelmoShow_7.bmp"); }, kPictureLimitMs,
            L"his system picture 7");
    const ComPtr<IGFImage> picture = ShownPicture(chat.PeerSlot().Get());
    Require(m_automation.Hover(Com::Query<IGFElement>(picture).Get(), kRestingSpot), L"the cursor on his picture");
    WaitFor([&] { return m_automation.ToolTip() == kTipText; }, kTipLimitMs, L"the tip over his picture");
    Require(
        AnyShown(chat.PeerSlot().Get(), [](IGFElement* element) { return element->GetName() == L"PelmoShowToolbar"; }),
        L"the toolbar over his picture");
}

void Tour::SecondClientCustomPicture()
{
    m_automation.MoveAway();
    Host::Runtime& host = m_windows.host;
    host.contacts.SetProduct(host.contacts.SelfUin(), IMProduct::Pelmo);
    ChatWindow& chat = OpenChat(Sandbox::PelmoPeers::kHal);
    const std::wstring stored = L"pelmoshow_" + std::to_wstring(Sandbox::PelmoPeers::kHal) + L".gif";
    WaitFor([&] { return ShownFile(chat.PeerSlot().Get()).ends_with(stored); }, kPictureLimitMs,
            L"his custom picture, fetched from his client");
    WaitFor([&] { return ShownFile(chat.SelfSlot().Get()).find(L"default_PelmoShow_") != std::wstring::npos; },
            kPictureLimitMs, L"the own system picture");
    const ComPtr<IGFImage> picture = ShownPicture(chat.PeerSlot().Get());
    Require(m_automation.Hover(Com::Query<IGFElement>(picture).Get(), kRestingSpot), L"the cursor on his picture");
    WaitFor(
        [&] {
            return AnyShown(chat.PeerSlot().Get(),
                            [](IGFElement* element) { return element->GetName() == L"PelmoShowToolbar"; });
        },
        kTipLimitMs, L"the toolbar over his picture");
}

// The scenes after these see the own user in the main client again.
void Tour::BackToTheMainClient()
{
    m_automation.MoveAway();
    Host::Runtime& host = m_windows.host;
    host.contacts.SetProduct(host.contacts.SelfUin(), IMProduct::Main);
    m_windows.CloseChat(Sandbox::PelmoPeers::kGus);
    m_windows.CloseChat(Sandbox::PelmoPeers::kHal);
}

} // namespace Messenger
