// The packet body of the request for the shared files' time stamps and digests, and of its reply. Made for one
// request; user-interface thread.
#pragma once

#include "Sdk/Packets.h"

namespace MiscTSField {
inline constexpr wchar_t kSubCommand[] = L"cSubCmd";
inline constexpr wchar_t kUin[] = L"CSMISCTS_dwUin";
inline constexpr wchar_t kTypes[] = L"CSMISCTS_arType";
inline constexpr wchar_t kType[] = L"CSMISCTS_cType";
inline constexpr wchar_t kLocalTimeStamp[] = L"CSMISCTS_dwLocalTS";
inline constexpr wchar_t kLocalDigest[] = L"CSMISCTS_bufLoaclMD16";
inline constexpr wchar_t kResult[] = L"CSMISCTS_cResult";
inline constexpr wchar_t kAnswers[] = L"CSMISCTS_arTSStruct";
inline constexpr wchar_t kTimeStamp[] = L"CSMISCTS_dwTS";
inline constexpr wchar_t kDigest[] = L"CSMISCTS_bufMD16";
} // namespace MiscTSField

constexpr BYTE kGlobalTimeStampSubCommand = 2;
// The length of a file digest on the wire.
constexpr DWORD kDigestLength = 16;

class CMiscTSCodec final : public CCmdCodecBase {
protected:
    void Code() override
    {
        using namespace MiscTSField;
        CodeNumber<BYTE>(kSubCommand);
        CodeNumber<DWORD>(kUin);
        CodeArray<BYTE>(kTypes, [this] {
            CodeNumber<BYTE>(kType);
            CodeNumber<DWORD>(kLocalTimeStamp);
            CodeBuffer(kLocalDigest);
        });
    }

    void Decode() override
    {
        using namespace MiscTSField;
        const BYTE subCommand = DecodeNumber<BYTE>(kSubCommand);
        // The server answers with 0 or with the sub-command asked.
        CheckValue(subCommand == 0 || subCommand == kGlobalTimeStampSubCommand);
        CheckValue(DecodeNumber<BYTE>(kResult) == 0);
        DecodeNumber<DWORD>(kUin);
        DecodeArray<BYTE>(kAnswers, [this] {
            DecodeNumber<BYTE>(kType);
            DecodeNumber<DWORD>(kTimeStamp);
            DecodeBuffer(kDigest, kDigestLength);
        });
    }
};
