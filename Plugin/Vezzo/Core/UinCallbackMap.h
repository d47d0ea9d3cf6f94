// The callbacks that wait for the work on one user number to end, for a manager that answers per-user requests later.
// It knows nothing of the work: the owner adds a callback when a request comes, notifies the user's callbacks when
// the work ends, and then removes them. Each callback is held once per user, with one reference, in the order added.
// Owned by value by its manager; user-interface thread.
#pragma once

#include "Sdk/Core.h"

#include <map>
#include <vector>

class CUinCallbackMap {
public:
    CUinCallbackMap() = default;
    CUinCallbackMap(const CUinCallbackMap&) = delete;
    CUinCallbackMap& operator=(const CUinCallbackMap&) = delete;
    virtual ~CUinCallbackMap();

    // Null, or a callback that waits for the user already, changes nothing.
    void Add(DWORD uin, ICallback* callback);
    // Calls each of the user's callbacks once, with the user number as key. A callback may add, remove or clear from
    // inside its call: those added are not called now, and those removed are called all the same.
    void Notify(long result, DWORD uin, IYKData* data);
    void Remove(DWORD uin);
    void Clear();

    bool IsWaiting(DWORD uin) const { return m_callbacks.contains(uin); }

private:
    std::map<DWORD, std::vector<ComPtr<ICallback>>> m_callbacks;
};
