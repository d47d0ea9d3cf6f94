#include "Support/FileFaults.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwctype>
#include <map>
#include <mutex>
#include <optional>

namespace {

enum class Verdict { Pass, Fail, Stop };

// What the counters share with the redirected functions, which may run on any thread.
struct Faults {
    std::mutex lock;
    std::wstring folder;
    // Handles of files below the folder, whose reads and writes count.
    std::map<HANDLE, std::wstring> handles;
    std::wstring struck;
    std::atomic<bool> armed = false;
    std::atomic<FileFaults::Mode> mode = FileFaults::Mode::Count;
    std::atomic<unsigned> count = 0;
    std::atomic<unsigned> target = 0;
    std::atomic<bool> fired = false;
};

Faults& State()
{
    static Faults faults;
    return faults;
}

std::wstring Lower(std::wstring text)
{
    std::ranges::transform(text, text.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

std::wstring Wide(LPCSTR text)
{
    if (!text)
        return {};
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
    if (length > 1)
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    return wide;
}

bool Below(LPCWSTR path)
{
    if (!path)
        return false;
    Faults& faults = State();
    std::lock_guard guard(faults.lock);
    std::wstring name = Lower(path);
    std::ranges::replace(name, L'/', L'\\');
    return !faults.folder.empty() && name.starts_with(faults.folder);
}

// The file's path, when it is below the folder.
std::optional<std::wstring> Tracked(HANDLE handle)
{
    Faults& faults = State();
    std::lock_guard guard(faults.lock);
    const auto found = faults.handles.find(handle);
    return found == faults.handles.end() ? std::nullopt : std::optional(found->second);
}

Verdict Strike(LPCWSTR operation, const std::wstring& path)
{
    Faults& faults = State();
    if (!faults.armed)
        return Verdict::Pass;
    const unsigned number = ++faults.count;
    const FileFaults::Mode mode = faults.mode;
    if (mode == FileFaults::Mode::Count || number != faults.target)
        return Verdict::Pass;
    {
        std::lock_guard guard(faults.lock);
        faults.struck = std::wstring(operation) + L" " + path;
    }
    faults.fired = true;
    return mode == FileFaults::Mode::Fail ? Verdict::Fail : Verdict::Stop;
}

[[noreturn]] void StopDead()
{
    TerminateProcess(GetCurrentProcess(), FileFaults::kStoppedExitCode);
    for (;;)
        Sleep(INFINITE);
}

// The functions themselves, taken from kernel32 before any import is redirected.
template <class F>
F* Real(LPCSTR name)
{
    return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

#define REAL(name) static auto* const real##name = Real<decltype(::name)>(#name)
REAL(CreateFileW);
REAL(CreateFileA);
REAL(ReadFile);
REAL(WriteFile);
REAL(SetFileTime);
REAL(CloseHandle);
REAL(DeleteFileW);
REAL(DeleteFileA);
REAL(MoveFileW);
REAL(MoveFileExW);
REAL(CopyFileW);
REAL(CreateDirectoryW);
REAL(RemoveDirectoryW);
#undef REAL

// A path operation: false when it is to fail, with the error that a bad disk gives.
bool Admit(LPCWSTR operation, LPCWSTR first, LPCWSTR second = nullptr)
{
    const bool below = Below(first) || Below(second);
    if (!below)
        return true;
    switch (Strike(operation, first ? first : L"")) {
    case Verdict::Pass:
        return true;
    case Verdict::Fail:
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    case Verdict::Stop:
        StopDead();
    }
    return true;
}

HANDLE Track(HANDLE handle, const std::wstring& path)
{
    if (handle != INVALID_HANDLE_VALUE) {
        Faults& faults = State();
        std::lock_guard guard(faults.lock);
        faults.handles[handle] = path;
    }
    return handle;
}

HANDLE WINAPI OpenW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                    DWORD flags, HANDLE model)
{
    if (!Below(name))
        return realCreateFileW(name, access, share, security, disposition, flags, model);
    if (!Admit(L"open", name))
        return INVALID_HANDLE_VALUE;
    return Track(realCreateFileW(name, access, share, security, disposition, flags, model), name);
}

HANDLE WINAPI OpenA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                    DWORD flags, HANDLE model)
{
    const std::wstring wide = Wide(name);
    if (!Below(wide.c_str()))
        return realCreateFileA(name, access, share, security, disposition, flags, model);
    if (!Admit(L"open", wide.c_str()))
        return INVALID_HANDLE_VALUE;
    return Track(realCreateFileA(name, access, share, security, disposition, flags, model), wide);
}

BOOL WINAPI Read(HANDLE file, LPVOID data, DWORD length, LPDWORD read, LPOVERLAPPED overlapped)
{
    if (const auto path = Tracked(file)) {
        switch (Strike(L"read", *path)) {
        case Verdict::Pass:
            break;
        case Verdict::Fail:
            if (read)
                *read = 0;
            SetLastError(ERROR_READ_FAULT);
            return FALSE;
        case Verdict::Stop:
            StopDead();
        }
    }
    return realReadFile(file, data, length, read, overlapped);
}

BOOL WINAPI Write(HANDLE file, LPCVOID data, DWORD length, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (const auto path = Tracked(file)) {
        switch (Strike(L"write", *path)) {
        case Verdict::Pass:
            break;
        case Verdict::Fail:
            if (written)
                *written = 0;
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        case Verdict::Stop: {
            // Half of it reaches the disk, as when the power goes during the write.
            DWORD half = 0;
            realWriteFile(file, data, length / 2, &half, overlapped);
            StopDead();
        }
        }
    }
    return realWriteFile(file, data, length, written, overlapped);
}

BOOL WINAPI Touch(HANDLE file, const FILETIME* created, const FILETIME* accessed, const FILETIME* written)
{
    if (const auto path = Tracked(file); path && !Admit(L"set times of", path->c_str()))
        return FALSE;
    return realSetFileTime(file, created, accessed, written);
}

BOOL WINAPI Close(HANDLE handle)
{
    {
        Faults& faults = State();
        std::lock_guard guard(faults.lock);
        faults.handles.erase(handle);
    }
    return realCloseHandle(handle);
}

BOOL WINAPI DeleteW(LPCWSTR name)
{
    return Admit(L"delete", name) && realDeleteFileW(name);
}

BOOL WINAPI DeleteA(LPCSTR name)
{
    return Admit(L"delete", Wide(name).c_str()) && realDeleteFileA(name);
}

BOOL WINAPI MoveW(LPCWSTR from, LPCWSTR to)
{
    return Admit(L"move", from, to) && realMoveFileW(from, to);
}

BOOL WINAPI MoveExW(LPCWSTR from, LPCWSTR to, DWORD flags)
{
    return Admit(L"move", from, to) && realMoveFileExW(from, to, flags);
}

BOOL WINAPI CopyW(LPCWSTR from, LPCWSTR to, BOOL failIfExists)
{
    return Admit(L"copy", from, to) && realCopyFileW(from, to, failIfExists);
}

BOOL WINAPI MakeFolderW(LPCWSTR name, LPSECURITY_ATTRIBUTES security)
{
    return Admit(L"make folder", name) && realCreateDirectoryW(name, security);
}

BOOL WINAPI RemoveFolderW(LPCWSTR name)
{
    return Admit(L"remove folder", name) && realRemoveDirectoryW(name);
}

const std::pair<const char*, void*> kRedirected[] = {
    {"CreateFileW", reinterpret_cast<void*>(OpenW)},
    {"CreateFileA", reinterpret_cast<void*>(OpenA)},
    {"ReadFile", reinterpret_cast<void*>(Read)},
    {"WriteFile", reinterpret_cast<void*>(Write)},
    {"SetFileTime", reinterpret_cast<void*>(Touch)},
    {"CloseHandle", reinterpret_cast<void*>(Close)},
    {"DeleteFileW", reinterpret_cast<void*>(DeleteW)},
    {"DeleteFileA", reinterpret_cast<void*>(DeleteA)},
    {"MoveFileW", reinterpret_cast<void*>(MoveW)},
    {"MoveFileExW", reinterpret_cast<void*>(MoveExW)},
    {"CopyFileW", reinterpret_cast<void*>(CopyW)},
    {"CreateDirectoryW", reinterpret_cast<void*>(MakeFolderW)},
    {"RemoveDirectoryW", reinterpret_cast<void*>(RemoveFolderW)},
};

void* RedirectionOf(const char* name)
{
    for (const auto& [redirected, function] : kRedirected) {
        if (std::strcmp(redirected, name) == 0)
            return function;
    }
    return nullptr;
}

// Points the module's imports of the redirected functions, from whichever library, at the counters.
void Redirect(HMODULE module)
{
    if (!module)
        return;
    auto* const base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress)
        return;
    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name;
         ++library) {
        if (!library->OriginalFirstThunk)
            continue;
        auto* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; name->u1.AddressOfData; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal))
                continue;
            const auto* named = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            void* const function = RedirectionOf(reinterpret_cast<const char*>(named->Name));
            if (!function)
                continue;
            DWORD protection = 0;
            if (!VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), PAGE_READWRITE, &protection))
                continue;
            slot->u1.Function = reinterpret_cast<ULONG_PTR>(function);
            VirtualProtect(&slot->u1.Function, sizeof(slot->u1.Function), protection, &protection);
        }
    }
}

void RedirectOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const HMODULE module : {GetModuleHandleW(nullptr), GetModuleHandleW(L"YKHost.dll"),
                                     LoadLibraryW(L"setupapi.dll"), LoadLibraryW(L"cabinet.dll")})
            Redirect(module);
    });
}

} // namespace

FileFaults::FileFaults(const std::wstring& folder)
{
    RedirectOnce();
    Faults& faults = State();
    std::lock_guard guard(faults.lock);
    faults.folder = Lower(folder);
    std::ranges::replace(faults.folder, L'/', L'\\');
    if (!faults.folder.empty() && faults.folder.back() != L'\\')
        faults.folder += L'\\';
}

FileFaults::~FileFaults()
{
    Disarm();
    Faults& faults = State();
    std::lock_guard guard(faults.lock);
    faults.folder.clear();
    faults.handles.clear();
}

void FileFaults::Arm(Mode mode, unsigned operation)
{
    Faults& faults = State();
    faults.armed = false;
    faults.count = 0;
    faults.fired = false;
    faults.mode = mode;
    faults.target = operation;
    {
        std::lock_guard guard(faults.lock);
        faults.struck.clear();
    }
    faults.armed = true;
}

void FileFaults::Disarm()
{
    State().armed = false;
}

unsigned FileFaults::Count() const
{
    return State().count;
}

bool FileFaults::Fired() const
{
    return State().fired;
}

std::wstring FileFaults::Struck() const
{
    Faults& faults = State();
    std::lock_guard guard(faults.lock);
    return faults.struck;
}
