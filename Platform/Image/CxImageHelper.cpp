/*
 * Tells a file's picture format from its first six bytes, then restores the read position.
 */
#include "Image/CxImageHelper.h"

#include "Image/PictureHeader.h"

#include <algorithm>
#include <cstdio>

int CxImageHelper::FindFormat(CxFile* file, int* format)
{
    int found = CxImageFormat::Unknown;
    if (file) {
        const long start = file->Tell();
        BYTE head[6] = {};
        const size_t read = file->Read(head, 1, sizeof(head));
        found = CxImageDetail::SniffFormat({head, std::min(read, sizeof(head))});
        // When Tell fails with a negative value, the start of the file is used.
        file->Seek(start < 0 ? 0 : start, SEEK_SET);
    }
    if (format)
        *format = found;
    return found;
}
