/*
 * Keeps reference-counted callbacks in lists by user number, and works on a copied or moved-out
 * list wherever a callback's own code may run, so that it can change the table meanwhile.
 */
#include "Core/UinCallbackMap.h"

#include <algorithm>

CUinCallbackMap::~CUinCallbackMap()
{
    Clear();
}

void CUinCallbackMap::Add(DWORD uin, ICallback* callback)
{
    // Tested before the lookup, since m_callbacks[uin] creates an entry and IsWaiting would then
    // be true.
    if (!callback)
        return;
    std::vector<ComPtr<ICallback>>& waiting = m_callbacks[uin];
    if (std::ranges::find(waiting, callback, &ComPtr<ICallback>::Get) == waiting.end())
        waiting.emplace_back(callback);
}

void CUinCallbackMap::Notify(long result, DWORD uin, IYKData* data)
{
    const auto found = m_callbacks.find(uin);
    if (found == m_callbacks.end())
        return;
    // The copy holds its own references, so a callback removed during the loop stays alive until
    // it has been called.
    const std::vector<ComPtr<ICallback>> waiting = found->second;
    for (const ComPtr<ICallback>& callback : waiting)
        callback->OnCallback(result, uin, data);
}

void CUinCallbackMap::Remove(DWORD uin)
{
    // Released after leaving the table, so that a callback's destruction finds the table whole.
    const auto found = m_callbacks.find(uin);
    if (found == m_callbacks.end())
        return;
    const std::vector<ComPtr<ICallback>> removed = std::move(found->second);
    m_callbacks.erase(found);
}

void CUinCallbackMap::Clear()
{
    // A moved-from map need not be empty, hence the clear; the references are released last, on
    // return.
    const auto removed = std::move(m_callbacks);
    m_callbacks.clear();
}
