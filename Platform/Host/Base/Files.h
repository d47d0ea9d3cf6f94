#pragma once

#include "Host/Base/Facility.h"
#include "Sdk/Files.h"

#include <functional>
#include <map>

namespace Host {

enum class FileOperation { Open, Read, Write, Move, Delete, CreateFolder };

// The folder keys behind the file functions. User-interface thread.
class YKHOST_API Files : public Facility<Files> {
public:
    // Puts the global keys and those of the user below the data folder.
    Files(const std::wstring& dataFolder, DWORD uin);

    // The key without its colon.
    void SetRoot(const std::wstring& key, const std::wstring& folder);

    // The operating system's path; empty for an unknown key, and for a name that leads out of its key's folder.
    std::wstring Resolve(const std::wstring& path) const;

    // Asked before every operation, with the operating system's path (of a move, the target). False fails the
    // operation, as a bad disk would.
    std::function<bool(FileOperation, const std::wstring& path)> admit;

private:
    std::map<std::wstring, std::wstring> m_roots;
};

} // namespace Host
