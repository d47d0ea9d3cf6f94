// The message channel's news as the messenger shows it. The plug-in's flag on the contact list's nodes: for each
// contact's line, the icons, tool tip and news text that the node-flag extension gives, read when the line is built and
// again whenever the plug-in asks the host to. Unseen news plays its icons once through; a click on the flag goes to
// the extension.
//
// A chat window that opens places the news line of the first line slot above its history, and writes what the
// plug-ins offer for the window as a notice into it. Owned by Windows; user-interface thread.
#pragma once

#include "Windows.h"

namespace Messenger {

class NodeFlags {
public:
    static constexpr DWORD kFrameMs = 200;

    explicit NodeFlags(Windows& windows) : m_windows(windows) {}

    // Listens to the flag's clicks and shows what the extension gives now.
    void Attach(DWORD uin, IGFElement* row);
    // The plug-in's request: "default" reads the whole flag again, "timestamp" its time stamp.
    void Refresh(DWORD uin, const std::wstring& key);
    // The time stamp that the flag showed last; 0 while it shows none.
    DWORD TimeStamp(DWORD uin) const;

private:
    void Show(DWORD uin, IYKData* properties);
    void Play(DWORD uin, std::vector<std::wstring> icons, size_t next);
    void Click(DWORD uin);

    Windows& m_windows;
    std::map<DWORD, Host::Loop::Timer> m_animations;
    std::map<DWORD, DWORD> m_timeStamps;
};

// Fills the place with the partner's news line, or hides it; then writes the one-line news that the plug-ins offer.
void ShowChatNews(Windows& windows, DWORD partner, IGFElement* place);

} // namespace Messenger
