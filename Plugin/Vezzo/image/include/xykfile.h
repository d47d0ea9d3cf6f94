// The image library's file over the host's file functions, so that pictures are read and written under the
// host's folder keys ("UserSysTemp:", "GlobalSysTemp:", "OSRoot:" ...), which only the host resolves. A caller
// makes one on the stack for each file it detects, decodes or encodes; the host file closes with it.
// User-interface thread.
//
// Its answers are those the image library is known to get from it: Write counts bytes rather than items, and Eof
// never reports the end, so readers go by Read's count.
#pragma once

#include "Core/Log.h"
#include "Core/PerfScope.h"
#include "Image/CxFile.h"
#include "Sdk/Files.h"

#include <cstdint>
#include <utility>

class CxYKFile : public CxFile {
public:
    // An empty path leaves the file closed.
    CxYKFile(const wchar_t* path, DWORD mode)
    {
        const CYKStringW text = TextOf(path);
        VEZZO_PERF_SCOPE(2, L"*.FS-YKFileInit" + MakeTraceName(text));
        if (!text.empty())
            Open(text.c_str(), mode);
    }
    CxYKFile(const CxYKFile&) = delete;
    CxYKFile& operator=(const CxYKFile&) = delete;
    ~CxYKFile() override { Close(); }

    // False when a file is open already, or when the host cannot open this one. The mode goes to the host as it
    // is. A path without a folder key is one of the operating system's.
    bool Open(const wchar_t* path, DWORD mode)
    {
        if (m_file)
            return false;
        m_path = TextOf(path);
        const CYKStringW hostPath = FS::IsFileSystemFile(m_path) ? m_path : L"OSRoot:" + m_path;
        m_file = FS::CreateFileW(hostPath, static_cast<FS::OpenMode>(mode));
        if (m_file)
            return true;
        VEZZO_LOG_ASSERT(L"里个文件打不开： %s flag=%08X", m_path, mode);
        return false;
    }

    bool Close() override
    {
        m_file.Reset();
        m_path.clear();
        return true;
    }

    // 0 when the bytes read end within an item, even after whole ones.
    size_t Read(void* buffer, size_t size, size_t count) override
    {
        VEZZO_PERF_SCOPE(1, L"*.FS-xFileRead" + MakeTraceName(m_path));
        const size_t length = ByteCount(size, count);
        if (!m_file || length == 0)
            return 0;
        DWORD read = 0;
        if (FAILED(m_file->Read(buffer, static_cast<DWORD>(length), &read)))
            return 0;
        const size_t bytes = std::min<size_t>(read, length);
        return bytes % size == 0 ? bytes / size : 0;
    }

    // The number of bytes written, or 0.
    size_t Write(const void* buffer, size_t size, size_t count) override
    {
        VEZZO_PERF_SCOPE(1, L"*.FS-xFileWrite" + MakeTraceName(m_path));
        const size_t length = ByteCount(size, count);
        if (!m_file || FAILED(m_file->Write(buffer, static_cast<DWORD>(length))))
            return 0;
        return length;
    }

    bool Seek(long offset, int origin) override
    {
        VEZZO_PERF_SCOPE(1, L"*.FS-xFileSeek" + MakeTraceName(m_path));
        return m_file && SUCCEEDED(m_file->Seek(offset, origin));
    }

    long Tell() override
    {
        VEZZO_PERF_SCOPE(1, L"*.FS-xFileTell" + MakeTraceName(m_path));
        DWORD position = 0;
        if (m_file)
            m_file->GetPosition(&position);
        return static_cast<long>(position);
    }

    long Size() override
    {
        if (!m_file)
            return -1;
        DWORD size = 0;
        m_file->GetSize(&size);
        return static_cast<long>(size);
    }

    bool Flush() override { return false; }
    bool Eof() override { return false; }
    long Error() override { return 0; }

    long GetC() override
    {
        BYTE c = 0;
        return Read(&c, 1, 1) == 0 ? -1 : c;
    }

private:
    // size x count, or 0 when that is more than one call to the host can take.
    static size_t ByteCount(size_t size, size_t count)
    {
        if (size == 0 || count > MAXDWORD / size)
            return 0;
        return size * count;
    }

    ComPtr<IYKFile> m_file;
    CYKStringW m_path;
};
