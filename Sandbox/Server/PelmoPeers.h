// Users of the second client, as the sandbox plays their clients: each logs in at the datagram server, answers the
// image-type request with the contact-image answer of the picture its user shows (a system picture by its index, a
// custom picture by the MD5 digest of its file), and serves that file to a host that connects for it. It registers
// its user, his client and its port at a peer directory, as a messenger does. The frames are those of the host's long
// connections (one byte of kind, a big-endian length, the payload), written here byte by byte and on their own.
//
//     Sandbox::PelmoPeers peers(service.Udp().Port(), directory.Address());
//     peers.ShowSystem(10005, 7);
//     peers.ShowCustom(10006, pictureBytes);
//
// Owned by whoever runs it; every method may be called from any thread. It stops when destroyed.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Sandbox {

class PelmoPeers {
public:
    // The users whom the sandbox messenger's service plays this way: gus shows his system picture 7, hal a custom one.
    static constexpr DWORD kGus = 10007;
    static constexpr BYTE kGusPicture = 7;
    static constexpr DWORD kHal = 10008;

    PelmoPeers(WORD udpPort, std::wstring directory);
    PelmoPeers(const PelmoPeers&) = delete;
    PelmoPeers& operator=(const PelmoPeers&) = delete;
    ~PelmoPeers();

    // The user logs in and shows that picture from now on. False when the server or the directory does not answer.
    bool ShowSystem(DWORD uin, BYTE index);
    bool ShowCustom(DWORD uin, std::string picture);

    // Changes each frame that the users shown from now on send over their long connections, kind and length
    // included, before it leaves; an empty frame is not sent. It runs on their threads.
    using FrameRewrite = std::function<void(std::vector<BYTE>& frame)>;
    void RewriteFrames(FrameRewrite rewrite);

private:
    struct Client;

    bool Show(DWORD uin, BYTE type, BYTE index, std::string picture);

    const WORD m_udpPort;
    const std::wstring m_directory;
    std::shared_ptr<const FrameRewrite> m_rewrite;
    std::vector<std::unique_ptr<Client>> m_clients;
};

} // namespace Sandbox
