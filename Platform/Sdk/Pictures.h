// The host's conversions of picture files.
#pragma once

#include "Sdk/Strings.h"

namespace Util::Group {

// Writes the BMP picture as a JPG file of the host's temporary folder, whose name comes back; the caller deletes it
// when done. False, writing nothing, when the file is no BMP that can be read whole.
YKHOST_API bool ConvertBmpToJpg(const CYKStringW& bmpPath, CYKStringW* jpgPath);

} // namespace Util::Group
