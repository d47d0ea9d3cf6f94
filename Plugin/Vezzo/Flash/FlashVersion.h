// The version of the installed Flash player, read from the file that the registry names for the player's class,
// without creating the player. Nothing is kept: every call reads the registry and the file again. Any thread.
#pragma once

#include <windows.h>

// The two words of the file's fixed version: the major version in the high 16 bits of the first, the minor in its
// low 16 bits. Callers compare the first word with Flash::kVersion8 or Flash::kVersion9.
//
// E_INVALIDARG for a null pointer; otherwise both are 0 first, and E_FAIL leaves them so when there is no player or
// its file carries no version.
HRESULT GetFlashVersion(DWORD* versionMS, DWORD* versionLS);

// The default value of the subkey, in a buffer of MAX_PATH characters; the registry's error of the open or the read.
LONG ReadOcxPathFromRegistry(HKEY key, LPCWSTR subkey, LPWSTR path);

// The fixed file version of the file's version resource.
BOOL ReadFileVersion(LPCWSTR file, DWORD* versionMS, DWORD* versionLS);
