// The sandbox messenger's windows: the contact list, a chat window for each partner, contact cards and hover tips. Each
// fills the plug-in's slots as a messenger's windows do, and the chat window has the buttons that raise what the
// plug-in hears from a partner: his status, his typing, his message, and a new outfit that the service pushes.
//
// Owned by the program, with the host and the service that it is given; user-interface thread. The windows hold the
// object only through the listeners that they drop when they are destroyed, which the host does before it goes.
#pragma once

#include "Host/Runtime.h"
#include "Sdk/Slots.h"
#include "Server/Service.h"

#include <map>
#include <memory>

namespace Messenger {

// A user of the sandbox, as the host and the avatar service both know him.
struct Person {
    DWORD uin;
    std::wstring name;
    Gender gender;
    // The outfits of the service's content that "New outfit" goes through; the first is the one he starts with.
    std::vector<std::wstring> outfits;
};

// The own user first, then the contacts in the list's order.
const std::vector<Person>& People();
const Person* FindPerson(DWORD uin);

// Asks the plug-in's extensions at the slot for a new element in the parent. Null when none gives one.
ComPtr<IGFElement> FillSlot(Host::Core& core, REFGUID slot, IYKData* occurrence, IGFElement* parent);
// Whether any extension of the plug-in serves the slot.
bool IsSlotOffered(Host::Core& core, REFGUID slot);

class ChatWindow;
class NodeFlags;

class Windows {
public:
    // The folder key of the messenger's layouts.
    static constexpr wchar_t kLayoutKey[] = L"Messengerxtml";

    Windows(Host::Runtime& host, Sandbox::Service& service);
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;
    ~Windows();

    // Adds the people to the host and shows the contact list.
    bool ShowContactList();
    IGFFrame* ContactList() const { return m_contactList.Get(); }
    // The contact's line in the list; null for one who is not on it.
    ComPtr<IGFElement> ContactRow(DWORD uin) const;
    // Becomes true when the user closes the contact list.
    bool Closed() const { return m_closed; }
    std::function<void()> onClosed;

    // Opens the partner's chat window, or brings it to the front. Null when it cannot be built.
    ChatWindow* OpenChat(DWORD uin);
    ChatWindow* FindChat(DWORD uin) const;
    void CloseChat(DWORD uin);
    ComPtr<IGFFrame> OpenCard(DWORD uin);
    ComPtr<IGFFrame> FindCard(DWORD uin) const;
    // The plug-in's flags on the contacts' lines.
    NodeFlags& Nodes() const { return *m_nodeFlags; }
    // The dialog of the own picture and head picture, with the plug-in's tabs (HeadImageDialog.cpp).
    ComPtr<IGFFrame> OpenHeadImage();

    // What happens at the far side.
    void SetStatus(DWORD uin, WORD status);
    void SetTyping(DWORD uin, bool typing);
    void PartnerWrites(DWORD uin, const std::wstring& text);
    // The partner's next outfit, pushed by the service; its new time stamp, or 0.
    DWORD ChangeOutfit(DWORD uin);
    // The user's own message to the partner.
    void SelfWrites(DWORD uin, const std::wstring& text);

    // The main menu, with the entries that the plug-in offers, and the configuration centre (FaceActions.cpp).
    ComPtr<IGFMenu> ShowMainMenu(POINT screenPoint);
    ComPtr<IGFFrame> OpenSettings();
    ComPtr<IGFFrame> FindSettings() const { return m_settings; }

    Host::Runtime& host;
    Sandbox::Service& service;

    // For the windows: builds an element of the messenger's layouts in the parent.
    ComPtr<IGFElement> Build(const std::wstring& name, IGFElement* parent) const;
    template <class I>
    static ComPtr<I> Child(IGFElement* element, const wchar_t* name)
    {
        return Com::Query<I>(element ? element->FindChild(name) : nullptr);
    }
    // Listens to the element's event until the element is destroyed.
    static void OnEvent(IGFElement* element, UINT event, std::function<void(IYKData*)> call);

private:
    void AddRow(const Person& person, IGFElement* list);
    void ShowTip(DWORD uin, IGFElement* row);
    void UpdateStatus(DWORD uin);
    void SessionChanged(DWORD uin);
    // The plug-in asks for an element of its extension to be read again.
    void Redraw(REFGUID point, REFGUID element, const std::wstring& key, IYKData* data);

    ComPtr<IGFFrame> m_contactList;
    bool m_closed = false;
    std::map<DWORD, std::unique_ptr<ChatWindow>> m_chats;
    std::map<DWORD, ComPtr<IGFFrame>> m_cards;
    std::map<DWORD, size_t> m_outfitIndex;
    ComPtr<IGFFrame> m_settings;
    std::unique_ptr<NodeFlags> m_nodeFlags;
    // The flags of the tip shown last, and whose they are.
    ComPtr<IGFFlagContainer> m_tipFlags;
    DWORD m_tipUin = 0;
    ComPtr<IGFFrame> m_headImage;
};

} // namespace Messenger
