// The image library's file: whatever a picture is read from or written to. The library reads and writes only
// through it, from the position where the caller leaves it, and never opens a path of its own.
//
// The library asks for items of one byte, relies on Read's and Write's counts alone and never on Eof, so that a
// file which cannot tell its end, or which counts what it wrote in bytes, serves as well.
#pragma once

#include <cstddef>

class CxFile {
public:
    virtual ~CxFile() = default;

    virtual bool Close() = 0;
    // The number of whole items read or written.
    virtual size_t Read(void* buffer, size_t size, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t size, size_t count) = 0;
    // The origin is SEEK_SET, SEEK_CUR or SEEK_END.
    virtual bool Seek(long offset, int origin) = 0;
    virtual long Tell() = 0;
    // -1 when the size is unknown.
    virtual long Size() = 0;
    virtual bool Flush() = 0;
    virtual bool Eof() = 0;
    virtual long Error() = 0;
    virtual bool PutC(unsigned char c) { return Write(&c, 1, 1) == 1; }
    // The byte 0 to 255, or -1 at the end.
    virtual long GetC() = 0;
};
