#pragma once

#include "Sdk/Api.h"

namespace Host {

// A piece of the running host. Runtime owns one of each kind; the Sdk's free functions find theirs through Current(),
// which is null while no host runs, and outside YKHost.dll. Tests and the sandbox go through their Runtime.
template <class T>
class Facility {
public:
    Facility(const Facility&) = delete;
    Facility& operator=(const Facility&) = delete;

    static T* Current() { return static_cast<T*>(s_current); }

protected:
    Facility() { s_current = this; }
    ~Facility() { s_current = nullptr; }

private:
    static inline Facility* s_current = nullptr;
};

} // namespace Host
