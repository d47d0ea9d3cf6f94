#include "Player/Registration.h"

#include "Player/Player.h"

#include <cwctype>

namespace Sandbox::Player {

namespace {

constexpr wchar_t kInternalName[] = L"VezzoSandboxPlayer";

constexpr Com::ClassEntry kClasses[] = {
    Com::Class<CPlayer>(L"VezzoSandboxPlayer", "{D27CDB6E-AE6D-11CF-96B8-444553540000}",
                        {.progId = Flash::kPlayerProgId}),
};

std::wstring ReadDefaultValue(const wchar_t* key)
{
    wchar_t value[MAX_PATH * 2]{};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

bool KeyExists(const std::wstring& key)
{
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    RegCloseKey(opened);
    return true;
}

// The Unix form of a Windows path, through Wine's own conversion.
std::string UnixPath(const std::wstring& path)
{
    using Convert = char*(CDECL*)(LPCWSTR);
    const auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* converted = convert ? convert(path.c_str()) : nullptr;
    if (!converted)
        return {};
    std::string result = converted;
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string Parent(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

} // namespace

Com::ObjectMap PlayerClasses()
{
    return kClasses;
}

std::wstring RegisteredPlayerFile()
{
    return ReadDefaultValue(Flash::kPlayerServerKey);
}

bool IsSandboxPlayer(const std::wstring& file)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0)
        return false;
    std::vector<BYTE> information(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, information.data()))
        return false;
    struct Translation {
        WORD language;
        WORD codePage;
    }* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(information.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &length) ||
        length < sizeof(Translation))
        return false;
    wchar_t key[64];
    _snwprintf(key, ARRAYSIZE(key), L"\\StringFileInfo\\%04x%04x\\InternalName", translations[0].language,
               translations[0].codePage);
    wchar_t* name = nullptr;
    return VerQueryValueW(information.data(), key, reinterpret_cast<void**>(&name), &length) && name &&
           std::wstring_view(name) == kInternalName;
}

std::wstring RegistrationRefusal(HMODULE player)
{
    if (!GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        return L"the sandbox's player registers itself only under Wine";
    wchar_t prefix[MAX_PATH * 2]{};
    const DWORD length = GetEnvironmentVariableW(L"WINEPREFIX", prefix, ARRAYSIZE(prefix));
    if (length == 0 || length >= ARRAYSIZE(prefix))
        return L"no WINEPREFIX is set";

    // The player lies in <build folder>/<configuration>/bin.
    const std::string buildFolder = Parent(Parent(Parent(UnixPath(Com::ModulePath(player)))));
    const std::string prefixPath = WithoutTrailingSlashes(std::string(prefix, prefix + length));
    if (buildFolder.empty() || prefixPath.rfind(buildFolder + "/", 0) != 0)
        return L"the Wine prefix lies outside the project's build folder";
    return {};
}

HRESULT RegisterPlayer(HMODULE player)
try {
    if (!RegistrationRefusal(player).empty())
        return E_ACCESSDENIED;
    const std::wstring registered = RegisteredPlayerFile();
    const std::wstring classKey = std::wstring(L"CLSID\\") + Com::ToString(Flash::kPlayerClass);
    const bool foreignProgId = !KeyExists(classKey) && KeyExists(Flash::kPlayerProgId);
    if (foreignProgId || (KeyExists(classKey) && !IsSandboxPlayer(registered)))
        return SELFREG_E_CLASS;
    if (const HRESULT result = Com::UnregisterServer(kClasses); FAILED(result))
        return result;
    return Com::RegisterServer(kClasses, player);
}
COM_CATCH_RETURN()

HRESULT UnregisterPlayer(HMODULE player)
try {
    if (!RegistrationRefusal(player).empty())
        return E_ACCESSDENIED;
    const std::wstring classKey = std::wstring(L"CLSID\\") + Com::ToString(Flash::kPlayerClass);
    if (!KeyExists(classKey))
        return KeyExists(Flash::kPlayerProgId) ? SELFREG_E_CLASS : S_OK;
    if (!IsSandboxPlayer(RegisteredPlayerFile()))
        return SELFREG_E_CLASS;
    return Com::UnregisterServer(kClasses);
}
COM_CATCH_RETURN()

} // namespace Sandbox::Player
