// The two stores: the version of every cached item, and per user the versions and digests of his XML files and
// whether their items were last found complete.
#include "Cache/Vezzo2FileLoader.h"

namespace {

constexpr wchar_t kItemTimeStamp[] = L"dwItemTimeStamp";

struct UserKeys {
    LPCWSTR timeStamp;
    LPCWSTR hash;
    LPCWSTR cookie;
};

constexpr UserKeys kAvatarKeys = {L"dwUserTimeStamp", L"bufUserFileHash", L"bUserItemCookie"};
constexpr UserKeys kFunctionKeys = {L"dwFuncTimeStamp", L"bufFuncFileHash", L"bFuncItemCookie"};

const UserKeys* KeysOf(int kind)
{
    return kind == XmlKind::Avatar ? &kAvatarKeys : kind == XmlKind::Function ? &kFunctionKeys : nullptr;
}

} // namespace

BOOL CVezzo2FileLoader::SetItemTimeStamp(DWORD itemNo, DWORD fileLayer, DWORD timeStamp)
{
    ComPtr<IYKData> record;
    if (!m_pItemInfoStore ||
        FAILED(m_pItemInfoStore->OpenNamedRecord(MakeItemKey(itemNo, fileLayer).c_str(), &record)) || !record)
        return FALSE;
    return SUCCEEDED(record->Set(kItemTimeStamp, timeStamp));
}

std::optional<DWORD> CVezzo2FileLoader::GetItemTimeStamp(const CYKStringW& key)
{
    ComPtr<IYKData> record;
    if (!m_pItemInfoStore || FAILED(m_pItemInfoStore->GetNamedRecord(key.c_str(), &record)))
        return std::nullopt;
    return Bag::Find<DWORD>(record, kItemTimeStamp);
}

BOOL CVezzo2FileLoader::GetUserInfo(DWORD uin, DWORD* avatarTimeStamp, ComPtr<IYKBuffer>* avatarHash,
                                    DWORD* functionTimeStamp, ComPtr<IYKBuffer>* functionHash)
{
    if (!avatarTimeStamp || !avatarHash || !functionTimeStamp || !functionHash)
        return FALSE;
    *avatarTimeStamp = 0;
    *functionTimeStamp = 0;
    avatarHash->Reset();
    functionHash->Reset();
    ComPtr<IYKData> record;
    if (!m_pUserTimeStampStore || FAILED(m_pUserTimeStampStore->GetRecord(uin, &record)) || !record)
        return FALSE;
    *avatarTimeStamp = Bag::Get<DWORD>(record, kAvatarKeys.timeStamp);
    *avatarHash = Bag::GetBuffer(record, kAvatarKeys.hash);
    *functionTimeStamp = Bag::Get<DWORD>(record, kFunctionKeys.timeStamp);
    *functionHash = Bag::GetBuffer(record, kFunctionKeys.hash);
    return TRUE;
}

ComPtr<IYKData> CVezzo2FileLoader::OpenUserRecord(DWORD uin)
{
    ComPtr<IYKData> record;
    if (m_pUserTimeStampStore)
        m_pUserTimeStampStore->OpenRecord(uin, &record);
    return record;
}

BOOL CVezzo2FileLoader::SetUserInfo(DWORD uin, int kind, DWORD timeStamp, IYKBuffer* hash)
{
    const UserKeys* const keys = KeysOf(kind);
    if (!hash || !keys)
        return FALSE;
    const ComPtr<IYKData> record = OpenUserRecord(uin);
    if (!record)
        return FALSE;
    record->Set(keys->timeStamp, timeStamp);
    record->Set(keys->hash, ComPtr<IYKBuffer>(hash));
    return TRUE;
}

BOOL CVezzo2FileLoader::GetItemCookie(DWORD uin, int kind, int* cookie)
{
    if (!cookie)
        return FALSE;
    *cookie = -1;
    const UserKeys* const keys = KeysOf(kind);
    const ComPtr<IYKData> record = keys ? OpenUserRecord(uin) : nullptr;
    if (!record)
        return FALSE;
    if (const std::optional<bool> stored = Bag::Find<bool>(record, keys->cookie))
        *cookie = *stored ? 1 : 0;
    return TRUE;
}

BOOL CVezzo2FileLoader::SetItemCookie(DWORD uin, int kind, BOOL value)
{
    const UserKeys* const keys = KeysOf(kind);
    const ComPtr<IYKData> record = keys ? OpenUserRecord(uin) : nullptr;
    if (!record)
        return FALSE;
    record->Set(keys->cookie, value != FALSE);
    return TRUE;
}

STDMETHODIMP CVezzo2FileLoader::GetXmlInfo(DWORD uin, DWORD* avatarTimeStamp, DWORD* functionTimeStamp)
try {
    if (!avatarTimeStamp || !functionTimeStamp)
        return E_POINTER;
    ComPtr<IYKBuffer> avatarHash;
    ComPtr<IYKBuffer> functionHash;
    return GetUserInfo(uin, avatarTimeStamp, &avatarHash, functionTimeStamp, &functionHash) ? S_OK : E_FAIL;
}
COM_CATCH_RETURN()
