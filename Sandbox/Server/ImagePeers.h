// The other clients as the sandbox plays them when they are asked which picture their users show: each answers the
// image-type request with the contact-image command of its user's type, as a client does that its user runs.
//
//     Sandbox::PlayImagePeers(server, {10002, 10003});
//
// The server then carries the answer to the asker. The peers count as online at the server; the server's one peer
// handler is theirs.
#pragma once

#include "Server/UdpServer.h"

namespace Sandbox {

constexpr WORD kImageTypeRequest = 0xAF;
constexpr WORD kContactImageAnswer = 0xAD;
// What a user of the main client shows: his avatar.
constexpr BYTE kAvatarImageType = 3;

void PlayImagePeers(UdpServer& server, std::vector<DWORD> users, BYTE imageType = kAvatarImageType);

} // namespace Sandbox
