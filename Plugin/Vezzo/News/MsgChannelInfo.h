// One contact's message-channel record, as the places that show his news read and change it: loaded through the
// message channel when made, put back into the store "VezzoMsgChannel" when it goes, whether or not it was changed.
// The store is not committed here; the host saves it in its own time.
//
//     CMsgChannelInfo info(uin);
//     if (info.HasNewInfo() && info.TestType(MsgChannelType::ChatFrame))
//         info.SetShowedInChatFrame(TRUE);
//
// Used on the stack, on the user-interface thread. Without a record (no message channel, or nothing known of the
// contact) every getter gives its default and every setter does nothing. The display flags read TRUE by default: a
// contact without a record counts as shown and clicked.
#pragma once

#include "Sdk/Stores.h"

// The bits of the record's "type".
namespace MsgChannelType {
// News for the chat window.
constexpr DWORD ChatFrame = 1;
// News for the contact-list node.
constexpr DWORD ContactList = 2;
} // namespace MsgChannelType

// The record's keys; stored names, kept as they are spelt.
namespace MsgChannelKey {
constexpr wchar_t ServerTS[] = L"dwServerTS";
constexpr wchar_t LocalTS[] = L"dwLocalTS";
constexpr wchar_t HasNewInfo[] = L"bHasNewInfo";
constexpr wchar_t Type[] = L"type";
constexpr wchar_t Title[] = L"title";
constexpr wchar_t TitleUrl[] = L"titleurl";
constexpr wchar_t Text[] = L"text";
constexpr wchar_t TextUrl[] = L"texturl";
constexpr wchar_t ClickFlag[] = L"bClickFlag";
constexpr wchar_t ShowedInChatFrame[] = L"bShowedInChatFrame";
constexpr wchar_t ShowedInContactList[] = L"bShowedInContactList";
} // namespace MsgChannelKey

// The plug-in's store of these records, one to a user number, kept for the user who is logged in.
inline constexpr wchar_t kMsgChannelStore[] = L"VezzoMsgChannel";

// Null without the host's stores.
ComPtr<IHostDataStore> OpenMsgChannelStore();

class CMsgChannelInfo {
public:
    explicit CMsgChannelInfo(DWORD uin);
    ~CMsgChannelInfo();
    CMsgChannelInfo(const CMsgChannelInfo&) = delete;
    CMsgChannelInfo& operator=(const CMsgChannelInfo&) = delete;

    BOOL HasNewInfo() const;
    // TRUE when the text is not empty; out stays untouched without a record.
    BOOL GetString(LPCWSTR key, CYKBSTR& out) const;
    BOOL GetTitle(CYKBSTR& out) const;
    BOOL GetText(CYKBSTR& out) const;
    BOOL GetTextUrl(CYKBSTR& out) const;
    // Opens the link in the host's browser, which takes only http and https; nothing for an empty one. The record is
    // not changed: the caller marks the click itself.
    void OpenTextUrl() const;
    void OpenTitleUrl() const;
    // Clicked, no longer new, and counted as shown in the chat window.
    void MarkClicked();
    BOOL GetClickFlag() const;
    BOOL GetShowedInChatFrame() const;
    void SetShowedInChatFrame(BOOL showed);
    BOOL GetShowedInContactList() const;
    void SetShowedInContactList(BOOL showed);
    void SetHasNewInfo(BOOL hasNew);
    // Seconds of the host's regulated clock.
    DWORD GetServerTS() const;
    DWORD GetType() const;
    DWORD TestType(DWORD mask) const;

private:
    BOOL GetFlag(LPCWSTR key, bool fallback) const;
    void SetFlag(LPCWSTR key, BOOL value);
    void OpenUrl(LPCWSTR key) const;

    ComPtr<IYKData> m_record;
    const DWORD m_uin;
};
