#pragma once

#include "Host/Base/Facility.h"
#include "Sdk/Files.h"

#include <functional>
#include <map>

namespace Host {

// Query is a look at a file or folder: whether it exists, and its size.
enum class FileOperation { Open, Read, Write, Move, Delete, CreateFolder, Query };

// The folder keys behind the file functions. User-interface thread.
//
// Keys are matched without regard to case, as the system's own file names are. Below the data folder:
//
//     Global\Misc\  Global\Temp\                                  GlobalDataMisc:, GlobalSysTemp:
//     Users\<uin>\Misc\  Users\<uin>\Temp\  Users\<uin>\WinTemp\   UserDataMisc:, UserSysTemp:, UserSysWinTemp:
//
// A plug-in's own keys, its name followed by "misc", "res", "locale", "xtml" and "data", are set with SetRoot when it
// starts. "OSRoot:" is followed by an absolute path of the system ("C:\..."), which may also stand by itself.
//
// A name resolves to nothing when it could lead out of its key's folder, or open something other than a file: a
// part that is "." or "..", or ends with a point or a blank; a leading slash of either kind; a drive or any other
// colon; the characters <>"|?* and control characters; a device name such as CON or LPT1, with or without an
// extension. Either slash separates parts. A layout reference's "|element" is no part of a file name.
class YKHOST_API Files : public Facility<Files> {
public:
    // Puts the global keys and those of the user below the data folder.
    Files(const std::wstring& dataFolder, DWORD uin);

    // The key without its colon.
    void SetRoot(const std::wstring& key, const std::wstring& folder);

    // The operating system's path; empty for an unknown key, and for a name that leads out of its key's folder.
    std::wstring Resolve(const std::wstring& path) const;

    // Asked before every operation, with the operating system's path (of a move, the target). False fails the
    // operation, as a bad disk would. A copy, and a write of a whole file, write beside the target and then move
    // into place: their steps are asked one by one.
    std::function<bool(FileOperation, const std::wstring& path)> admit;

private:
    std::map<std::wstring, std::wstring> m_roots;
};

} // namespace Host
