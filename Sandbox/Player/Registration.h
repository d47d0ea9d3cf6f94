// Registering the player under the Flash player's identifiers. That happens only under Wine, in a prefix inside the
// project's own build folder, and never replaces a registration of another player: only one of the sandbox's own
// players gives way to another.
#pragma once

#include "Com/Server.h"

#include <string>

namespace Sandbox::Player {

// The player's one class.
Com::ObjectMap PlayerClasses();

// The file that the registry names for the player's class; empty when there is none.
std::wstring RegisteredPlayerFile();

// Whether the file is one of the sandbox's players, by its version resource.
bool IsSandboxPlayer(const std::wstring& file);

// Why this process may not register a player; empty when it may.
std::wstring RegistrationRefusal(HMODULE player);

HRESULT RegisterPlayer(HMODULE player);
// Removes the registration when it names one of the sandbox's players; S_OK when there is none.
HRESULT UnregisterPlayer(HMODULE player);

} // namespace Sandbox::Player
