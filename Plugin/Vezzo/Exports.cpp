// The entry points of an in-process COM server, over the object map.
#include "ObjectMap.h"

namespace {

HMODULE g_module = nullptr;

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllCanUnloadNow()
{
    return Com::Module::CanUnloadNow();
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return Com::GetClassObject(Vezzo::ObjectMap(), clsid, iid, out);
}

STDAPI DllRegisterServer()
{
    return Com::RegisterServer(Vezzo::ObjectMap(), g_module);
}

STDAPI DllUnregisterServer()
{
    return Com::UnregisterServer(Vezzo::ObjectMap());
}
