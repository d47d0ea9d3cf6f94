// The plug-in's COM classes, one row each. A class joins the library, its registration and the tests that walk the
// map by its row in ObjectMap.cpp.
#pragma once

#include "Com/Server.h"

namespace Vezzo {

Com::ObjectMap ObjectMap();

} // namespace Vezzo
