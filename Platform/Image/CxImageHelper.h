// Telling a picture's format by its content. Stateless; any thread.
#pragma once

#include "Image/CxFile.h"

// The picture formats of the library, as callers and stored settings number them.
namespace CxImageFormat {
// In a call that decodes: whatever the content is.
constexpr int Unknown = 0;
constexpr int Bmp = 1;
constexpr int Gif = 2;
constexpr int Jpg = 3;
} // namespace CxImageFormat

class CxImageHelper {
public:
    // The format that the file's first bytes announce, CxImageFormat::Unknown for anything else; also stored in
    // *format when that is given. The file is left at the position where it was found, ready to be decoded.
    static int FindFormat(CxFile* file, int* format = nullptr);
};
