// The plug-in's own datagram components: each talks to the server that it is given, frames its requests as the host
// does (Udp.h), and hands every reply to its analyser before it ends the request. User-interface thread.
#pragma once

#include "Host/Base/Loop.h"
#include "Sdk/Udp.h"

namespace Host {

ComPtr<IUnknown> MakeUdpFetcher(Loop& loop, DWORD selfUin);

} // namespace Host
