// How the sandbox messenger logs in: as one of the service's users, in the main or the second client, at an avatar
// service that it runs itself or that the messenger of another process runs, and with a place in a peer directory, so
// that two messengers, each with its own data folder, ask each other for their pictures and fetch them peer to peer.
//
//     Messenger::Login login(host, service, {.uin = 10002, .product = IMProduct::Pelmo});
//     if (!login.Start(&problem)) ...
//
// A messenger that meets nobody (a tour) runs a directory of its own. Otherwise it joins the directory at the address
// it is given, or the one at the sandbox's port, which the first messenger to start runs together with its service;
// the others use that service, and the users of the second client whom it plays (PelmoPeers.h). Every messenger there
// says which client its user runs, and learns that of its contacts as they come and go. Owned by the program;
// user-interface thread.
#pragma once

#include "Host/Runtime.h"
#include "Server/PeerDirectory.h"
#include "Server/PelmoPeers.h"
#include "Server/Service.h"

#include <optional>

namespace Messenger {

struct Account {
    DWORD uin = Sandbox::Service::kAmy;
    BYTE product = IMProduct::Main;
    // "host:port" of the directory to join; empty for the sandbox's.
    std::wstring directory;
    // Meets nobody: runs its service and a directory of its own.
    bool alone = false;
};

class Login {
public:
    // How often the contacts' clients are looked up again.
    static constexpr DWORD kLookUpMs = 1000;

    Login(Host::Runtime& host, Sandbox::Service& service, Account account);
    Login(const Login&) = delete;
    Login& operator=(const Login&) = delete;

    // Before the plug-in starts: the plug-in's settings, the host's log-in, the user's client and his place among the
    // peers. False, with the reason, when the service cannot be reached.
    bool Start(std::wstring* problem);
    // Whether this messenger runs the service that it uses.
    bool RunsService() const { return m_ownDirectory.has_value(); }
    const std::wstring& Directory() const { return m_address; }

private:
    void LookUpContacts();

    Host::Runtime& m_host;
    Sandbox::Service& m_service;
    const Account m_account;
    std::optional<Sandbox::PeerDirectory> m_ownDirectory;
    std::optional<Sandbox::PelmoPeers> m_pelmoPeers;
    std::wstring m_address;
    Host::Loop::Timer m_lookUp;
};

} // namespace Messenger
