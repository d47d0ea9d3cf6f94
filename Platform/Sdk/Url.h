// Building web addresses and opening them in the host's browser.
#pragma once

#include "Sdk/Strings.h"

// How much of its own the host may add to an address that it opens.
enum class UrlModifyLevel { None = 0, Low = 2, Medium = 5, Full = 7 };

namespace Util::URL {

// Opens http and https addresses only. The tag says where the click came from.
YKHOST_API void OpenUrlInIM(const CYKStringW& url, UrlModifyLevel level, const CYKStringW& tag);

// The address with the query parameter "adtag", which tells the site where it was opened. An empty one stays empty.
YKHOST_API CYKStringW AddReport(const CYKStringW& url, const CYKStringW& name);

// A formatter that knows the signed parameters: UIN, KEY (the signature), VER and LANG.
YKHOST_API CFmtString GetSignFmt();

} // namespace Util::URL
