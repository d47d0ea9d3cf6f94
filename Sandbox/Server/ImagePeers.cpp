#include "Server/ImagePeers.h"

#include <algorithm>

namespace Sandbox {

void PlayImagePeers(UdpServer& server, std::vector<DWORD> users, BYTE imageType)
{
    for (const DWORD uin : users)
        server.SetPeer(uin, true);
    // The handler lives inside the server, which it answers through.
    server.HandlePeers([&server, users = std::move(users), imageType](const ClientCommand& command) {
        if (command.command == kImageTypeRequest && std::ranges::find(users, command.to) != users.end())
            server.SendCommand({command.to, command.from, kContactImageAnswer, {imageType}});
    });
}

} // namespace Sandbox
