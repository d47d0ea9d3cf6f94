// The packet body of the request for users' avatar time stamps, and of its reply. Made for one request and released
// with it; user-interface thread.
#pragma once

#include "Sdk/Packets.h"

// The bag keys, which are also the fields' names on the wire.
namespace Vezzo2TSField {
inline constexpr wchar_t kCommand[] = L"wCsCmdNo:";
inline constexpr wchar_t kSubCommand[] = L"cSubCmd";
inline constexpr wchar_t kAvatarType[] = L"CSVEZZO2TS_cAVType";
inline constexpr wchar_t kReserve[] = L"CSVEZZO2TS_cReserve";
inline constexpr wchar_t kUins[] = L"CSVEZZO2TS_arUin";
inline constexpr wchar_t kResult[] = L"CSVEZZO2TS_cResult";
inline constexpr wchar_t kTimeStamps[] = L"CSVEZZO2TS_arTagTS";
inline constexpr wchar_t kUin[] = L"CSVEZZO2TS_dwUin";
inline constexpr wchar_t kAVTimeStamp[] = L"CSVEZZO2TS_dwAVTS";
inline constexpr wchar_t kFTTimeStamp[] = L"CSVEZZO2TS_dwFTTS";
} // namespace Vezzo2TSField

// The time-stamp command, shared with the global time stamps, which have a sub-command of their own.
constexpr WORD kTimeStampCommand = 0x14D;
constexpr BYTE kUserTimeStampSubCommand = 1;
constexpr BYTE kUserTimeStampAvatarType = 1;
// The server takes at most this many user numbers in one request.
constexpr size_t kMaxUinsPerRequest = 50;

class CVezzo2TSCodec final : public CCmdCodecBase {
protected:
    void Code() override
    {
        using namespace Vezzo2TSField;
        CodeNumber<BYTE>(kSubCommand);
        CodeNumber<BYTE>(kAvatarType);
        CodeNumber<BYTE>(kReserve);
        CodeNumberArray<WORD, DWORD>(kUins);
    }

    void Decode() override
    {
        using namespace Vezzo2TSField;
        CheckValue(DecodeNumber<BYTE>(kSubCommand) == kUserTimeStampSubCommand);
        CheckValue(DecodeNumber<BYTE>(kResult) == 0);
        DecodeNumber<BYTE>(kReserve);
        DecodeArray<WORD>(kTimeStamps, [this] {
            DecodeNumber<DWORD>(kUin);
            DecodeNumber<DWORD>(kAVTimeStamp);
            DecodeNumber<DWORD>(kFTTimeStamp);
        });
    }
};
