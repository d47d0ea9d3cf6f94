// The host's interfaces and functions, one topic to a header. Unless a header says otherwise, they belong to the
// host's user-interface thread. While no host runs, every function fails or does nothing.
#pragma once

#include "Com/Object.h"

#ifdef YKHOST_BUILD
#define YKHOST_API __declspec(dllexport)
#else
#define YKHOST_API
#endif
