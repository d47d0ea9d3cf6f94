#include "Server/Cabinet.h"

#include <bcrypt.h>
#include <fci.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace Sandbox {

namespace {

// The cabinet library works through these callbacks on files of a folder of its own, one for each cabinet made.
struct Workshop {
    std::filesystem::path folder;
    unsigned temporaries = 0;
};

FNFCIALLOC(Allocate)
{
    return std::malloc(cb);
}

FNFCIFREE(Free)
{
    std::free(memory);
}

FNFCIOPEN(Open)
{
    const int file = _open(pszFile, oflag | _O_BINARY, pmode);
    if (file == -1)
        *err = errno;
    return file;
}

FNFCIREAD(Read)
{
    const int read = _read(static_cast<int>(hf), memory, cb);
    if (read < 0)
        *err = errno;
    return static_cast<UINT>(read);
}

FNFCIWRITE(Write)
{
    const int written = _write(static_cast<int>(hf), memory, cb);
    if (written < 0)
        *err = errno;
    return static_cast<UINT>(written);
}

FNFCICLOSE(Close)
{
    const int result = _close(static_cast<int>(hf));
    if (result != 0)
        *err = errno;
    return result;
}

FNFCISEEK(Seek)
{
    const long position = _lseek(static_cast<int>(hf), dist, seektype);
    if (position < 0)
        *err = errno;
    return position;
}

FNFCIDELETE(Delete)
{
    const int result = std::remove(pszFile);
    if (result != 0)
        *err = errno;
    return result;
}

FNFCIFILEPLACED(Placed)
{
    return 0;
}

// A name that no file has yet: the library creates the file itself.
FNFCIGETTEMPFILE(TempFile)
{
    auto& workshop = *static_cast<Workshop*>(pv);
    const std::string name = (workshop.folder / ("scratch" + std::to_string(++workshop.temporaries))).string();
    if (name.size() >= static_cast<size_t>(cbTempName))
        return FALSE;
    name.copy(pszTempName, name.size());
    pszTempName[name.size()] = '\0';
    return TRUE;
}

// Everything goes into one cabinet.
FNFCIGETNEXTCABINET(NextCabinet)
{
    return FALSE;
}

FNFCISTATUS(Status)
{
    return 0;
}

FNFCIGETOPENINFO(OpenInfo)
{
    const int file = _open(pszName, _O_RDONLY | _O_BINARY);
    if (file == -1) {
        *err = errno;
        return -1;
    }
    FILETIME written{};
    GetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(file)), nullptr, nullptr, &written);
    FileTimeToDosDateTime(&written, pdate, ptime);
    *pattribs = _A_ARCH;
    return file;
}

struct Cleanup {
    std::filesystem::path folder;
    ~Cleanup()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

std::filesystem::path NewFolder()
{
    static std::atomic<unsigned> count = 0;
    char temp[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, temp);
    return std::filesystem::path(std::string(temp, length)) /
           ("VezzoCabinet." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++count));
}

} // namespace

std::optional<std::string> MakeCabinet(const std::vector<CabinetFile>& files)
{
    Workshop workshop{.folder = NewFolder()};
    const Cleanup cleanup{workshop.folder};
    std::error_code error;
    std::filesystem::create_directories(workshop.folder, error);
    if (error)
        return std::nullopt;

    CCAB cabinet{};
    cabinet.cb = 0x7FFFFFFF;
    cabinet.cbFolderThresh = 0x7FFFFFFF;
    const std::string folder = workshop.folder.string() + "\\";
    if (folder.size() >= sizeof(cabinet.szCabPath))
        return std::nullopt;
    folder.copy(cabinet.szCabPath, folder.size());
    std::strcpy(cabinet.szCab, "made.cab");

    ERF failure{};
    const HFCI context = FCICreate(&failure, Placed, Allocate, Free, Open, Read, Write, Close, Seek, Delete, TempFile,
                                   &cabinet, &workshop);
    if (!context)
        return std::nullopt;
    bool made = true;
    for (size_t i = 0; i < files.size() && made; ++i) {
        std::string source = (workshop.folder / ("source" + std::to_string(i))).string();
        std::ofstream(source, std::ios::binary) << files[i].content;
        std::string name = files[i].name;
        made = FCIAddFile(context, source.data(), name.data(), FALSE, NextCabinet, Status, OpenInfo, tcompTYPE_MSZIP);
    }
    made = made && FCIFlushCabinet(context, FALSE, NextCabinet, Status);
    FCIDestroy(context);
    if (!made)
        return std::nullopt;

    std::ifstream stream(workshop.folder / "made.cab", std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (!stream || bytes.empty())
        return std::nullopt;
    return bytes;
}

std::string Md5(std::string_view bytes)
{
    std::string digest(16, '\0');
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool made = BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0) >= 0 &&
                BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
    made = made &&
           BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                          static_cast<ULONG>(bytes.size()), 0) >= 0 &&
           BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(digest.data()), 16, 0) >= 0;
    if (hash)
        BCryptDestroyHash(hash);
    if (algorithm)
        BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!made)
        throw std::runtime_error("no MD5 digest");
    return digest;
}

std::string Base64(std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = std::min<size_t>(3, bytes.size() - i);
        unsigned group = 0;
        for (size_t j = 0; j < 3; ++j)
            group = group << 8 | (j < left ? static_cast<unsigned char>(bytes[i + j]) : 0);
        for (size_t j = 0; j < 4; ++j)
            text += j <= left ? kDigits[group >> (18 - 6 * j) & 0x3F] : '=';
    }
    return text;
}

} // namespace Sandbox
