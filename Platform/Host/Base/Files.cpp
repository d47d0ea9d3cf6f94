// Folder keys, and the file functions over them. Every operation is first put to Files::admit.
#include "Host/Base/Files.h"

#include "Com/Unique.h"

#include <bcrypt.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <vector>

namespace {

bool IsSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

} // namespace

namespace Host {
namespace {

constexpr std::wstring_view kForbiddenCharacters = L"<>:\"|?*";

// The names that open a device in every folder, whatever extension follows them.
bool IsDeviceName(std::wstring_view part)
{
    // Cut at the first point, not the last: "NUL.tar.gz" is tested as "NUL". Blanks before the
    // point go too, so "CON .txt" is tested as "CON".
    std::wstring_view base = part.substr(0, part.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.remove_suffix(1);
    for (const std::wstring_view device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (EqualsNoCase(base, device))
            return true;
    }
    // Just three letters and one digit: "COM1" is a device, while "COM10" has five characters and
    // is an ordinary name.
    if (base.size() != 4 || !(EqualsNoCase(base.substr(0, 3), L"COM") || EqualsNoCase(base.substr(0, 3), L"LPT")))
        return false;
    // Windows takes the superscript digits one, two and three as port numbers as well.
    return std::wstring_view(L"0123456789\u00B9\u00B2\u00B3").find(base[3]) != std::wstring_view::npos;
}

bool IsPlainPart(std::wstring_view part)
{
    // The test for a closing point also catches "." and "..". Windows drops closing points and
    // blanks, so such a part would open a file of another name.
    if (part.empty() || part.back() == L'.' || part.back() == L' ' || IsDeviceName(part))
        return false;
    return std::ranges::none_of(
        part, [](wchar_t c) { return c < 0x20 || kForbiddenCharacters.find(c) != std::wstring_view::npos; });
}

// A relative name with backslashes only; nothing for one that could leave the folder it is put in. Doubled
// separators fold into one, and a closing one stays.
std::optional<std::wstring> RelativeName(std::wstring_view name)
{
    // A leading separator is refused rather than dropped. An empty name is allowed and gives an
    // empty result, so a key alone stands for its folder.
    if (!name.empty() && IsSeparator(name.front()))
        return std::nullopt;
    std::wstring joined;
    size_t start = 0;
    while (start < name.size()) {
        const auto end = std::find_if(name.begin() + start, name.end(), IsSeparator) - name.begin();
        const std::wstring_view part = name.substr(start, end - start);
        if (!part.empty()) {
            if (!IsPlainPart(part))
                return std::nullopt;
            joined.append(part);
            // An end before the end of the name means that a separator closed this part. "a//b"
            // gives "a\", skips the empty part, then adds "b" for "a\b"; "a/" stays "a\".
            if (static_cast<size_t>(end) < name.size())
                joined += L'\\';
        }
        start = end + 1;
    }
    return joined;
}

// "C:\" and a relative name after it.
std::wstring SystemPath(std::wstring_view path)
{
    const auto isLetter = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); };
    // "C:" and "C:name" are refused, because Windows reads them against the drive's current
    // folder.
    if (path.size() < 3 || !isLetter(path[0]) || path[1] != L':' || !IsSeparator(path[2]))
        return {};
    // The rest starts behind the first separator, so a second one there is a leading separator to
    // RelativeName and is refused. "c:/x/y" becomes "c:\x\y".
    const auto name = RelativeName(path.substr(3));
    return name ? std::wstring(path.substr(0, 2)) + L"\\" + *name : std::wstring();
}

std::wstring WithClosingBackslash(std::wstring folder)
{
    // Empty stays empty; a lone backslash would mean the root of the current drive.
    if (!folder.empty() && !IsSeparator(folder.back()))
        folder += L'\\';
    return folder;
}

} // namespace

Files::Files(const std::wstring& dataFolder, DWORD uin)
{
    // Only names are set up here. The folders come into being when CreateFolders first needs them.
    const std::wstring global = WithClosingBackslash(dataFolder) + L"Global\\";
    const std::wstring user = WithClosingBackslash(dataFolder) + L"Users\\" + std::to_wstring(uin) + L"\\";
    SetRoot(L"GlobalDataMisc", global + L"Misc");
    SetRoot(L"GlobalSysTemp", global + L"Temp");
    SetRoot(L"UserDataMisc", user + L"Misc");
    SetRoot(L"UserSysTemp", user + L"Temp");
    SetRoot(L"UserSysWinTemp", user + L"WinTemp");
}

void Files::SetRoot(const std::wstring& key, const std::wstring& folder)
{
    // Resolve appends names directly to the folder, so it must end in a separator. Setting a key
    // again replaces its folder.
    m_roots[ToLower(key)] = WithClosingBackslash(folder);
}

// Splits at the first colon and picks the root by what stands before it. With the data folder
// "D:\Data", "GlobalDataMisc:a/b.txt" gives "D:\Data\Global\Misc\a\b.txt". Nothing on disk is
// looked at, so the result need not exist.
std::wstring Files::Resolve(const std::wstring& path) const
{
    const size_t colon = path.find(L':');
    // Without a key or drive the path would depend on the process's current folder.
    if (colon == std::wstring::npos)
        return {};
    const std::wstring_view key(path.data(), colon);
    // One character before the colon is taken as a drive, so a root set under a one-character key
    // is out of reach.
    if (key.size() == 1)
        return SystemPath(path);
    const std::wstring_view name = std::wstring_view(path).substr(colon + 1);
    // Tested before the map, so SetRoot cannot give this key another meaning.
    if (EqualsNoCase(key, L"OSRoot"))
        return SystemPath(name);
    const auto root = m_roots.find(ToLower(std::wstring(key)));
    if (root == m_roots.end() || std::ranges::any_of(key, IsSeparator))
        return {};
    const auto relative = RelativeName(name);
    return relative ? root->second + *relative : std::wstring();
}

} // namespace Host

namespace {

using Host::FileOperation;

std::wstring Resolve(const CYKStringW& path)
{
    const Host::Files* files = Host::Files::Current();
    return files ? files->Resolve(path) : std::wstring();
}

bool Admit(FileOperation operation, const std::wstring& path)
{
    const Host::Files* files = Host::Files::Current();
    // An empty path, which is how Resolve reports failure, is refused before the hook is asked;
    // callers rely on this instead of testing it themselves. With no hook set, every other path is
    // admitted while a host runs.
    return files && !path.empty() && (!files->admit || files->admit(operation, path));
}

DWORD Attributes(const std::wstring& path)
{
    return path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Of a system path, with its closing backslash; empty for a drive's root.
std::wstring SystemParent(const std::wstring& path)
{
    std::wstring_view trimmed(path);
    // The closing backslash goes first, or a folder would be its own parent. "C:\a\b\" gives
    // "C:\a\", and "C:\" shrinks to "C:", which has no backslash left.
    if (!trimmed.empty() && trimmed.back() == L'\\')
        trimmed.remove_suffix(1);
    const size_t slash = trimmed.rfind(L'\\');
    return slash == std::wstring_view::npos ? std::wstring() : std::wstring(trimmed.substr(0, slash + 1));
}

// Creates the folder and those above it that are missing.
bool CreateFolders(const std::wstring& folder)
{
    // Collected from the deepest folder upwards until one exists, then created in reverse, as a
    // folder needs its parent first. If "C:\a" exists, "C:\a\b\c\" creates b, then c. When nothing
    // is missing, the hook is not asked. A refusal partway leaves the folders already made.
    std::vector<std::wstring> missing;
    for (std::wstring current = folder; !current.empty() && !IsFolder(current); current = SystemParent(current))
        missing.push_back(current);
    for (auto next = missing.rbegin(); next != missing.rend(); ++next) {
        if (!Admit(FileOperation::CreateFolder, *next))
            return false;
        // Another process may have created the folder since the look above, which is no failure.
        // If a file holds the name instead, the last check finds out.
        if (!CreateDirectoryW(next->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return IsFolder(folder);
}

// A new name in the target's folder, where a file is made before it takes the target's place.
std::wstring Beside(const std::wstring& target)
{
    // The process id keeps two processes apart and the counter two calls in one process: process
    // 1234 first makes "a.txt.~1234-1.part". Staying in the target's folder lets the later rename
    // do without copying.
    static std::atomic<unsigned> count;
    return target + L".~" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++count) + L".part";
}

// Renames the file made beside the target over it, in one step; on failure it is removed and the target stays.
bool PutInPlace(const std::wstring& made, const std::wstring& target)
{
    if (Admit(FileOperation::Move, target) && MoveFileExW(made.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    // Not put to admit, so a hook that refuses the move does not leave the part file lying there.
    DeleteFileW(made.c_str());
    return false;
}

// The bits of an open mode.
constexpr DWORD kModeWrite = 0x1;
// Wins over kModeWrite when both bits are set.
constexpr DWORD kModeReadWrite = 0x2;
// The sharing bits form one number, to be compared whole: 0x30 is 0x10 and 0x20 together, so
// testing single bits would mistake one mode for another.
constexpr DWORD kShareMask = 0x70;
constexpr DWORD kShareExclusive = 0x10;
constexpr DWORD kShareDenyWrite = 0x20;
constexpr DWORD kShareDenyRead = 0x30;
constexpr DWORD kModeCreate = 0x1000;
constexpr DWORD kModeNoTruncate = 0x2000;

DWORD Sharing(DWORD mode)
{
    switch (mode & kShareMask) {
    case kShareExclusive:
        return 0;
    case kShareDenyWrite:
        return FILE_SHARE_READ | FILE_SHARE_DELETE;
    case kShareDenyRead:
        return FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    default:
        // No sharing bits, or a value without a name here, shares everything. FILE_SHARE_DELETE
        // lets others rename or delete the file while it is open.
        return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    }
}

// An open file that owns its handle. It keeps the system path because each Read and Write is put
// to admit again, so a hook can stop a file that was opened earlier. Seek, GetPosition and GetSize
// do not ask.
class File final : public Com::Object<IYKFile> {
public:
    File(Com::UniqueHandle handle, std::wstring path) : m_handle(std::move(handle)), m_path(std::move(path)) {}

    STDMETHODIMP Read(void* data, DWORD length, DWORD* read) override
    {
        if (!read || (!data && length))
            return E_POINTER;
        *read = 0;
        if (!Admit(FileOperation::Read, m_path))
            return E_FAIL;
        // At the end of the file this is S_OK with *read at 0, which GetFileHash and ReadWholeFile
        // take as their sign to stop.
        return ReadFile(m_handle.get(), data, length, read, nullptr) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    }

    STDMETHODIMP Write(const void* data, DWORD length) override
    {
        if (!data && length)
            return E_POINTER;
        if (!Admit(FileOperation::Write, m_path))
            return E_FAIL;
        for (auto bytes = static_cast<const BYTE*>(data); length > 0;) {
            DWORD written = 0;
            // WriteFile may take fewer bytes than offered, so the rest is offered again. Zero
            // bytes count as failure, or the loop would never end. Bytes written before a failure
            // stay in the file.
            if (!WriteFile(m_handle.get(), bytes, length, &written, nullptr) || written == 0)
                return E_FAIL;
            bytes += written;
            length -= written;
        }
        return S_OK;
    }

    STDMETHODIMP Seek(long offset, int origin) override
    {
        static constexpr DWORD kMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
        // SEEK_SET, SEEK_CUR and SEEK_END are 0, 1 and 2, the order of kMethods, so this check
        // also keeps the index inside the table.
        if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END)
            return E_INVALIDARG;
        LARGE_INTEGER distance{};
        distance.QuadPart = offset;
        return SetFilePointerEx(m_handle.get(), distance, nullptr, kMethods[origin]) ? S_OK : E_FAIL;
    }

    STDMETHODIMP GetPosition(DWORD* position) override
    {
        if (!position)
            return E_POINTER;
        LARGE_INTEGER now{};
        // A move by zero from the current place only reports it. A position that does not fit a
        // DWORD fails rather than come back cut off.
        if (!SetFilePointerEx(m_handle.get(), LARGE_INTEGER{}, &now, FILE_CURRENT) || now.QuadPart > MAXDWORD)
            return E_FAIL;
        *position = static_cast<DWORD>(now.QuadPart);
        return S_OK;
    }

    STDMETHODIMP GetSize(DWORD* size) override
    {
        if (!size)
            return E_POINTER;
        LARGE_INTEGER length{};
        // A file of 4 GiB or more fails here, and so ReadWholeFile gives nothing for it.
        if (!GetFileSizeEx(m_handle.get(), &length) || length.QuadPart > MAXDWORD)
            return E_FAIL;
        *size = static_cast<DWORD>(length.QuadPart);
        return S_OK;
    }

private:
    Com::UniqueHandle m_handle;
    const std::wstring m_path;
};

// Makes a new file with the content, or leaves nothing behind.
bool WriteNew(const std::wstring& path, std::span<const BYTE> content)
{
    if (!Admit(FileOperation::Write, path))
        return false;
    // CREATE_NEW fails on an existing file, so nothing is overwritten. That is also why a failed
    // open returns without deleting: the file there would not be this call's own.
    Com::UniqueHandle handle = Com::FileHandle(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle)
        return false;
    for (std::span<const BYTE> left = content; !left.empty();) {
        DWORD written = 0;
        // Pieces of at most 1 MiB keep the length within a DWORD whatever the size of the content.
        const auto chunk = static_cast<DWORD>(std::min<size_t>(left.size(), 1 << 20));
        if (!WriteFile(handle.get(), left.data(), chunk, &written, nullptr) || written == 0) {
            // The handle was opened without sharing, so it must be closed before the file can be
            // deleted.
            handle.reset();
            DeleteFileW(path.c_str());
            return false;
        }
        left = left.subspan(written);
    }
    return true;
}

// The system's function takes a second argument, flags, so it needs this wrapper to serve as a
// closer of one argument; BCryptDestroyHash fits as it is.
void CloseAlgorithm(BCRYPT_ALG_HANDLE algorithm)
{
    BCryptCloseAlgorithmProvider(algorithm, 0);
}

using UniqueAlgorithm = Com::Unique<BCRYPT_ALG_HANDLE, CloseAlgorithm>;
using UniqueHash = Com::Unique<BCRYPT_HASH_HANDLE, BCryptDestroyHash>;

} // namespace

namespace FS {

bool IsFileSystemFile(const CYKStringW& path)
{
    const size_t colon = path.find(L':');
    // Tests the spelling only, not whether the key is known. "C:\a" has its colon at 1 and is a
    // drive, not a key; "GlobalDataMisc:a" passes.
    return colon != CYKStringW::npos && colon >= 2 && std::none_of(path.begin(), path.begin() + colon, IsSeparator);
}

CYKStringW CombineQNC(const CYKStringW& root, const CYKStringW& name)
{
    if (root.empty() || name.empty())
        return root + name;
    // No backslash goes in after a key's colon, as Resolve refuses a name that starts with one:
    // "Key:" and "a" give "Key:a". Two separators that meet become one: "Key:a\" and "\b" give
    // "Key:a\b".
    if (root.back() == L':' || IsSeparator(root.back()))
        return IsSeparator(root.back()) && IsSeparator(name.front()) ? root + name.substr(1) : root + name;
    return root + L"\\" + name;
}

CYKStringW ConvertToPureFile(const CYKStringW& path)
{
    return Resolve(path);
}

bool IsFileExist(const CYKStringW& path)
{
    const std::wstring file = Resolve(path);
    // A refused query looks the same to the caller as a missing file.
    const DWORD attributes = Admit(FileOperation::Query, file) ? Attributes(file) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsDirectoryExist(const CYKStringW& path)
{
    const std::wstring folder = Resolve(path);
    return Admit(FileOperation::Query, folder) && IsFolder(folder);
}

bool GetStatus(const CYKStringW& path, FileStatus* status)
{
    const std::wstring file = Resolve(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!status || !Admit(FileOperation::Query, file) ||
        !GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data))
        return false;
    // The system gives the size in two halves: high 1 and low 0 make 4294967296.
    status->size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool CreateDirectoryW(const CYKStringW& path)
{
    const std::wstring folder = Resolve(path);
    // A folder that already exists counts as success.
    return !folder.empty() && CreateFolders(folder);
}

bool DeleteFileW(const CYKStringW& path)
{
    const std::wstring file = Resolve(path);
    // The leading :: picks the system's function; without it the name would find the one in this
    // namespace.
    return Admit(FileOperation::Delete, file) && ::DeleteFileW(file.c_str());
}

bool CopyFileW(const CYKStringW& from, const CYKStringW& to)
{
    const std::wstring source = Resolve(from);
    const std::wstring target = Resolve(to);
    // The source is asked for before any folder is created, so a refused read leaves nothing new
    // on disk.
    if (source.empty() || target.empty() || !Admit(FileOperation::Read, source) || !CreateFolders(SystemParent(target)))
        return false;
    const std::wstring made = Beside(target);
    // TRUE makes the copy fail if the name is taken. The target stays untouched until PutInPlace.
    if (!Admit(FileOperation::Write, made) || !::CopyFileW(source.c_str(), made.c_str(), TRUE)) {
        ::DeleteFileW(made.c_str());
        return false;
    }
    return PutInPlace(made, target);
}

bool MoveFileW(const CYKStringW& from, const CYKStringW& to)
{
    const std::wstring source = Resolve(from);
    const std::wstring target = Resolve(to);
    if (source.empty() || !Admit(FileOperation::Move, target) || !CreateFolders(SystemParent(target)))
        return false;
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING))
        return true;
    // Without MOVEFILE_COPY_ALLOWED, a move to another volume ends in this error. Any other error,
    // such as a missing source, is final.
    if (GetLastError() != ERROR_NOT_SAME_DEVICE)
        return false;
    // To another volume: a copy beside the target takes its place, and only then does the source go.
    const std::wstring made = Beside(target);
    // If the copy or the rename fails, the part file is removed and the source is still where it
    // was.
    if (!::CopyFileW(source.c_str(), made.c_str(), TRUE) ||
        !MoveFileExW(made.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        ::DeleteFileW(made.c_str());
        return false;
    }
    ::DeleteFileW(source.c_str());
    return true;
}

// Null stands for every failure: an unresolved path, a refusal, a missing file or a lack of
// memory. The hook is asked about the file before its missing folders are created.
ComPtr<IYKFile> CreateFileW(const CYKStringW& path, OpenMode mode)
try {
    const auto bits = static_cast<DWORD>(mode);
    const std::wstring file = Resolve(path);
    if (!Admit(FileOperation::Open, file))
        return nullptr;
    const bool create = bits & kModeCreate;
    if (create && !CreateFolders(SystemParent(file)))
        return nullptr;
    // Neither write bit means reading only.
    const DWORD access = (bits & kModeReadWrite) ? GENERIC_READ | GENERIC_WRITE
                         : (bits & kModeWrite)   ? GENERIC_WRITE
                                                 : GENERIC_READ;
    // 0x1000 alone empties an existing file; 0x3000 keeps its content and creates the file only if
    // it is missing. Without 0x1000 the file must exist, and kModeNoTruncate has no effect.
    const DWORD disposition = !create ? OPEN_EXISTING : (bits & kModeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
    Com::UniqueHandle handle = Com::FileHandle(
        ::CreateFileW(file.c_str(), access, Sharing(bits), nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle)
        return nullptr;
    return Com::Make<File>(std::move(handle), file);
} catch (const std::bad_alloc&) {
    return nullptr;
}

} // namespace FS

namespace Util::FS {

bool GetFileHash(const CYKStringW& path, CYKBuffer* hash)
{
    // A null hash leaves file null too, so the one test below covers both and no provider is
    // opened.
    const ComPtr<IYKFile> file = hash ? ::FS::CreateFileW(path, ::FS::OpenMode::Read) : nullptr;
    BCRYPT_ALG_HANDLE rawAlgorithm = nullptr;
    if (!file || BCryptOpenAlgorithmProvider(&rawAlgorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) < 0)
        return false;
    const UniqueAlgorithm algorithm(rawAlgorithm);
    BCRYPT_HASH_HANDLE rawHash = nullptr;
    if (BCryptCreateHash(algorithm.get(), &rawHash, nullptr, 0, nullptr, 0, 0) < 0)
        return false;
    // Declared after algorithm, so it is destroyed before the provider is closed.
    const UniqueHash digest(rawHash);

    // Reading in pieces keeps memory use the same for any file size.
    std::vector<BYTE> chunk(64 * 1024);
    for (DWORD read = 0;;) {
        if (FAILED(file->Read(chunk.data(), static_cast<DWORD>(chunk.size()), &read)))
            return false;
        if (read == 0)
            break;
        if (BCryptHashData(digest.get(), chunk.data(), read, 0) < 0)
            return false;
    }
    BYTE result[kFileHashLength];
    if (BCryptFinishHash(digest.get(), result, sizeof(result), 0) < 0)
        return false;
    // Filled only now, so a failure on the way leaves the caller's buffer as it was.
    hash->SetData(result, sizeof(result));
    return true;
}

// An empty file gives an empty vector; no value means that it could not be read.
std::optional<std::vector<BYTE>> ReadWholeFile(const CYKStringW& path)
try {
    const ComPtr<IYKFile> file = ::FS::CreateFileW(path, ::FS::OpenMode::Read);
    DWORD size = 0;
    if (!file || FAILED(file->GetSize(&size)))
        return std::nullopt;
    std::vector<BYTE> content(size);
    for (DWORD total = 0, read = 0; total < size; total += read) {
        if (FAILED(file->Read(content.data() + total, size - total, &read)))
            return std::nullopt;
        if (read == 0) {
            // The file became shorter after it was measured: with a size of 10 and an end after 6
            // bytes, 6 are returned. Bytes added after the measuring are not read.
            content.resize(total);
            break;
        }
    }
    return content;
} catch (const std::bad_alloc&) {
    return std::nullopt;
}

bool WriteWholeFile(const CYKStringW& path, std::span<const BYTE> content)
{
    const std::wstring target = Resolve(path);
    if (target.empty() || !CreateFolders(SystemParent(target)))
        return false;
    const std::wstring made = Beside(target);
    // The content is complete in the part file before the rename, so a failed write leaves the old
    // target whole.
    return WriteNew(made, content) && PutInPlace(made, target);
}

bool IsPathNameValid(const CYKStringW& path)
{
    // Needs a running host and a known key, but not an existing file.
    return !Resolve(path).empty();
}

CYKStringW GetParentDir(const CYKStringW& path)
{
    std::wstring_view trimmed(path);
    if (!trimmed.empty() && IsSeparator(trimmed.back()))
        trimmed.remove_suffix(1);
    size_t end = trimmed.find_last_of(L"\\/");
    // With no separator left, the key or drive is the parent: "Key:a\b" gives "Key:a\", "Key:a"
    // gives "Key:". A bare "Key:" gives itself, so a loop going upwards must stop there and not
    // wait for an empty result.
    if (end == std::wstring_view::npos)
        end = trimmed.find(L':');
    return end == std::wstring_view::npos ? CYKStringW() : CYKStringW(trimmed.substr(0, end + 1));
}

CYKStringW GetFileName(const CYKStringW& path)
{
    // The colon counts as a boundary, so "Key:a.txt" gives "a.txt". A path with a closing
    // separator gives an empty name.
    const size_t end = path.find_last_of(L"\\/:");
    return end == CYKStringW::npos ? path : path.substr(end + 1);
}

CYKStringW GetFileSuffix(const CYKStringW& path)
{
    // Taken from the name alone, so a point in a folder is not mistaken for one: "Key:v1.2\readme"
    // has no suffix, and "a.tar.gz" gives "gz".
    const CYKStringW name = GetFileName(path);
    const size_t point = name.rfind(L'.');
    return point == CYKStringW::npos ? CYKStringW() : name.substr(point + 1);
}

} // namespace Util::FS

namespace Util::Misc {

bool UpdateFileLastAccessTime(const CYKStringW& path)
{
    const std::wstring file = Resolve(path);
    if (!Admit(FileOperation::Write, file))
        return false;
    // Asks only for the right to change attributes and shares everything, so files that others
    // have open can often still be stamped.
    const Com::UniqueHandle handle = Com::FileHandle(
        ::CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle)
        return false;
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The null arguments leave the creation and last write times as they are.
    return SetFileTime(handle.get(), nullptr, &now, nullptr);
}

} // namespace Util::Misc
