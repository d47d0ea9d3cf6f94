// The host's file functions.
//
// A path is a folder key followed by a relative name ("GlobalDataMisc:Vezzo\xml1\1.xml"), "OSRoot:" followed by a
// path of the operating system, or such a path by itself. A name that would lead out of its key's folder names no
// file. Whatever writes a file creates its folders.
#pragma once

#include "Sdk/Data.h"

struct IYKFile : IUnknown {
    // Reads fewer bytes than asked at the end of the file.
    STDMETHOD(Read)(void* data, DWORD length, DWORD* read) = 0;
    // Fails unless every byte was written.
    STDMETHOD(Write)(const void* data, DWORD length) = 0;
    // The origin is SEEK_SET, SEEK_CUR or SEEK_END.
    STDMETHOD(Seek)(long offset, int origin) = 0;
    STDMETHOD(GetPosition)(DWORD* position) = 0;
    STDMETHOD(GetSize)(DWORD* size) = 0;
};
COM_INTERFACE(IYKFile, IUnknown, "{3F8B61E7-A4D2-4059-BC83-92E7D1065A4B}");

namespace FS {

// Other modes are these bits together: 0x1 writes, 0x2 reads and writes, otherwise the file is only read; 0x10
// shares it with nobody, 0x20 with readers, 0x30 with writers, 0 and 0x40 with all; 0x1000 creates it, and 0x2000
// then keeps what it holds; 0x4000 and 0x8000 change nothing, since every file is binary.
enum class OpenMode : DWORD {
    Read = 0x20,
    // Creates or truncates.
    Write = 0x9002,
};

struct FileStatus {
    ULONGLONG size;
};

// Whether the path starts with a folder key.
YKHOST_API bool IsFileSystemFile(const CYKStringW& path);
YKHOST_API CYKStringW CombineQNC(const CYKStringW& root, const CYKStringW& name);
// The operating system's path, whether or not the file exists; empty when the path can name no file.
YKHOST_API CYKStringW ConvertToPureFile(const CYKStringW& path);

YKHOST_API bool IsFileExist(const CYKStringW& path);
YKHOST_API bool IsDirectoryExist(const CYKStringW& path);
YKHOST_API bool GetStatus(const CYKStringW& path, FileStatus* status);

YKHOST_API bool CreateDirectoryW(const CYKStringW& path);
YKHOST_API bool DeleteFileW(const CYKStringW& path);
// These two replace the target in one step, or fail and leave it alone.
YKHOST_API bool CopyFileW(const CYKStringW& from, const CYKStringW& to);
YKHOST_API bool MoveFileW(const CYKStringW& from, const CYKStringW& to);

// Null when the file cannot be opened.
YKHOST_API ComPtr<IYKFile> CreateFileW(const CYKStringW& path, OpenMode mode);

} // namespace FS

namespace Util::FS {

constexpr DWORD kFileHashLength = 16;

// The file's MD5 digest. On failure the hash stays as it was.
YKHOST_API bool GetFileHash(const CYKStringW& path, CYKBuffer* hash);

YKHOST_API std::optional<std::vector<BYTE>> ReadWholeFile(const CYKStringW& path);
// Writes aside and renames: the file is replaced whole, or left alone.
YKHOST_API bool WriteWholeFile(const CYKStringW& path, std::span<const BYTE> content);

YKHOST_API bool IsPathNameValid(const CYKStringW& path);
// With its closing backslash or colon.
YKHOST_API CYKStringW GetParentDir(const CYKStringW& path);
YKHOST_API CYKStringW GetFileName(const CYKStringW& path);
// Without the point.
YKHOST_API CYKStringW GetFileSuffix(const CYKStringW& path);

} // namespace Util::FS

namespace Util::Misc {

YKHOST_API bool UpdateFileLastAccessTime(const CYKStringW& path);

} // namespace Util::Misc
