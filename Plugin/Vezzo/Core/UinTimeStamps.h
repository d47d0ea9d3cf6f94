// A stored array of per-user time stamps: one record of "dwUin" and "dwTimeStamp" for each user. The GIF loader keeps
// its GIFs' stamps so, and the snapshot service its snapshots'.
#pragma once

#include "Core/HostAccess.h"

namespace UinTimeStamps {

inline std::optional<DWORD> Find(IYKArray* records, DWORD uin)
{
    for (const ComPtr<IYKData>& record : Bag::Items<ComPtr<IYKData>>(records)) {
        if (Bag::Get<DWORD>(record, L"dwUin", 0) == uin)
            return Bag::Get<DWORD>(record, L"dwTimeStamp", 0);
    }
    return std::nullopt;
}

// Changes the user's record, or adds one.
inline HRESULT Put(IYKArray* records, DWORD uin, DWORD timeStamp)
{
    for (const ComPtr<IYKData>& record : Bag::Items<ComPtr<IYKData>>(records)) {
        if (Bag::Get<DWORD>(record, L"dwUin", 0) == uin)
            return record->Set(L"dwTimeStamp", timeStamp);
    }
    const auto record = Util::Core::CreateInstance<IYKData>();
    if (!record)
        return E_FAIL;
    record->Set(L"dwUin", uin);
    record->Set(L"dwTimeStamp", timeStamp);
    return records->Add(record);
}

} // namespace UinTimeStamps
