// Reading XML files through MSXML. A document with a DTD is refused, so no entity can name another file.
#pragma once

#include "Sdk/Data.h"

#include <msxml.h>

namespace Util::FS {

// Null when the file is missing or malformed. Its selections are XPath.
YKHOST_API ComPtr<IXMLDOMDocument> LoadXmlByName(const CYKStringW& path);

} // namespace Util::FS

namespace Util::Convert {

// The root element as a bag: attributes become strings, and child elements arrays of bags under their name.
// Null when the file is missing or malformed.
YKHOST_API ComPtr<IYKData> ConvertXMLToYKData(const CYKStringW& path);

} // namespace Util::Convert
