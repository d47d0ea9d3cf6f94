#include "Flash/FlashVersion.h"

#include "Com/Unique.h"

#include <vector>

namespace {

constexpr wchar_t kClassesKey[] = L"CLSID";
constexpr wchar_t kPlayerClassKey[] = L"{D27CDB6E-AE6D-11cf-96B8-444553540000}";
constexpr wchar_t kServerKey[] = L"InprocServer32";

Com::UniqueKey OpenForQuery(HKEY parent, LPCWSTR subkey)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, subkey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return nullptr;
    return Com::UniqueKey(key);
}

} // namespace

LONG ReadOcxPathFromRegistry(HKEY key, LPCWSTR subkey, LPWSTR path)
{
    HKEY opened = nullptr;
    const LONG openResult = RegOpenKeyExW(key, subkey, 0, KEY_QUERY_VALUE, &opened);
    if (openResult != ERROR_SUCCESS)
        return openResult;
    const Com::UniqueKey server(opened);
    // One character stays for the terminator, which a stored value may lack.
    DWORD type = 0;
    DWORD size = (MAX_PATH - 1) * sizeof(wchar_t);
    const LONG readResult =
        RegQueryValueExW(server.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
    if (readResult != ERROR_SUCCESS)
        return readResult;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return ERROR_INVALID_DATA;
    path[size / sizeof(wchar_t)] = L'\0';
    return ERROR_SUCCESS;
}

BOOL ReadFileVersion(LPCWSTR file, DWORD* versionMS, DWORD* versionLS)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
    if (size == 0)
        return FALSE;
    std::vector<BYTE> information(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(file, 0, size, information.data()) ||
        !VerQueryValueW(information.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO))
        return FALSE;
    *versionMS = fixed->dwFileVersionMS;
    *versionLS = fixed->dwFileVersionLS;
    return TRUE;
}

HRESULT GetFlashVersion(DWORD* versionMS, DWORD* versionLS)
{
    if (!versionMS || !versionLS)
        return E_INVALIDARG;
    *versionMS = 0;
    *versionLS = 0;
    const Com::UniqueKey classes = OpenForQuery(HKEY_CLASSES_ROOT, kClassesKey);
    if (!classes)
        return E_FAIL;
    const Com::UniqueKey player = OpenForQuery(classes.get(), kPlayerClassKey);
    if (!player)
        return E_FAIL;
    wchar_t path[MAX_PATH] = {};
    if (ReadOcxPathFromRegistry(player.get(), kServerKey, path) != ERROR_SUCCESS)
        return E_FAIL;
    DWORD ms = 0;
    DWORD ls = 0;
    if (!ReadFileVersion(path, &ms, &ls))
        return E_FAIL;
    *versionMS = ms;
    *versionLS = ls;
    return S_OK;
}
