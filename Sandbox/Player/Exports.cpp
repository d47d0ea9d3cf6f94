// The player's entry points as an in-process server.
#include "Player/Player.h"
#include "Player/Registration.h"

namespace {

HMODULE s_module = nullptr;

} // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void* reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        s_module = module;
        DisableThreadLibraryCalls(module);
    } else if (reason == DLL_PROCESS_DETACH && !reserved) {
        // A player loaded again must not find the classes of the unloaded one.
        UnregisterClassW(Sandbox::Player::kStageClass, module);
        UnregisterClassW(Sandbox::Player::kMessageClass, module);
    }
    return TRUE;
}

HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return Com::Module::CanUnloadNow();
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return Com::GetClassObject(Sandbox::Player::PlayerClasses(), clsid, iid, out);
}

HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return Sandbox::Player::RegisterPlayer(s_module);
}

HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return Sandbox::Player::UnregisterPlayer(s_module);
}

} // extern "C"
