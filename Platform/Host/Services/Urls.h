#pragma once

#include "Host/Base/Facility.h"
#include "Sdk/Url.h"

#include <functional>
#include <vector>

namespace Host {

struct OpenedUrl {
    std::wstring url;
    UrlModifyLevel level;
    std::wstring tag;

    bool operator==(const OpenedUrl&) const = default;
};

// The addresses that were opened. It adds nothing to them, and starts no browser. User-interface thread.
class YKHOST_API Urls : public Facility<Urls> {
public:
    // Refuses every address but a well-formed http or https one.
    bool Open(const OpenedUrl& address);

    // The address as it may be shown or logged.
    static std::wstring WithoutSignature(std::wstring url);

    std::vector<OpenedUrl> opened;
    std::function<void(const OpenedUrl&)> onOpen;
};

} // namespace Host
