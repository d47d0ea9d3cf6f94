#include "Host/Base/PluginLibrary.h"

#include "Host/Base/Journal.h"
#include "Sdk/Strings.h"

namespace Host {

namespace {

using CanUnloadNowFunction = HRESULT(STDAPICALLTYPE*)();

template <class Function>
Function Export(HMODULE module, LPCSTR name)
{
    // The usual cast between function pointers, by way of void.
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

} // namespace

PluginLibrary::PluginLibrary(const std::wstring& path)
    // The libraries that it needs are found beside it.
    : m_module(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH))
{
    if (!m_module)
        Journal::Log(L"The library " + path + Format(L" cannot be loaded: error %lu", GetLastError()));
}

PluginLibrary::~PluginLibrary()
{
    // A library that still has objects out stays loaded for the rest of the process.
    if (m_module && CanUnloadNow())
        FreeLibrary(m_module);
}

LPFNGETCLASSOBJECT PluginLibrary::GetClassObject() const
{
    return Export<LPFNGETCLASSOBJECT>(m_module, "DllGetClassObject");
}

bool PluginLibrary::CanUnloadNow() const
{
    const auto canUnloadNow = Export<CanUnloadNowFunction>(m_module, "DllCanUnloadNow");
    return canUnloadNow && canUnloadNow() == S_OK;
}

} // namespace Host
