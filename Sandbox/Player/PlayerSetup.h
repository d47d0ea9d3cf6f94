// Choosing which of the sandbox's players the Wine prefix has registered, for tests and the sandbox messenger:
//
//     ASSERT_TRUE(Sandbox::Player::Use(9));   // version 9.0.124.0 answers to the Flash player's class
//     ASSERT_TRUE(Sandbox::Player::Use(0));   // no player at all
//
// The players are the files beside the program. A registration of anything but one of them is never replaced, and
// nothing is registered outside the project's own prefix: Use then answers false. The registration is the prefix's,
// so tests that need different players run one after the other.
#pragma once

#include "Player/SandboxPlayer.h"

#include <string>

namespace Sandbox::Player {

// The file of a player beside the program; empty for a version that has none.
inline std::wstring PlayerFile(int major)
{
    for (const Build& build : kBuilds) {
        if (build.major == major) {
            std::wstring folder(MAX_PATH * 2, L'\0');
            folder.resize(GetModuleFileNameW(nullptr, folder.data(), static_cast<DWORD>(folder.size())));
            return folder.substr(0, folder.find_last_of(L'\\') + 1) + build.file;
        }
    }
    return {};
}

// Registers the player of that major version (7, 8 or 9), or removes the sandbox's registration for 0.
inline bool Use(int major)
{
    // Any of the players can take the registration away, and only its own kind.
    const std::wstring file = PlayerFile(major == 0 ? kBuilds.back().major : major);
    if (file.empty())
        return false;
    const HMODULE player = LoadLibraryW(file.c_str());
    if (!player)
        return false;
    using Entry = HRESULT(STDAPICALLTYPE*)();
    const auto entry = reinterpret_cast<Entry>(
        reinterpret_cast<void*>(GetProcAddress(player, major == 0 ? "DllUnregisterServer" : "DllRegisterServer")));
    const HRESULT result = entry ? entry() : E_FAIL;
    FreeLibrary(player);
    return SUCCEEDED(result);
}

} // namespace Sandbox::Player
