// Cabinet files as the avatar service sends its XML: made by Windows' own cabinet library, compressed with MSZIP.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Sandbox {

struct CabinetFile {
    // The name inside the cabinet.
    std::string name;
    std::string content;
};

// The cabinet's bytes, the files in their order; nothing when Windows cannot make it.
std::optional<std::string> MakeCabinet(const std::vector<CabinetFile>& files);

// The 16 bytes of the MD5 digest, and their base64 text as a "Content-MD5" header carries it.
std::string Md5(std::string_view bytes);
std::string Base64(std::string_view bytes);

} // namespace Sandbox
