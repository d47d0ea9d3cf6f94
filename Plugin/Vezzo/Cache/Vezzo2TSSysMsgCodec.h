// The body of the server's push that a user's avatar changed. It is only read: the encoder writes nothing. Made for
// one message; user-interface thread.
#pragma once

#include "Sdk/Packets.h"

namespace Vezzo2TSSysMsgField {
inline constexpr wchar_t kSubCommand[] = L"CS_VEZZO2_TIMESTAMP_SYSMSG_cSubCmd";
inline constexpr wchar_t kReserve[] = L"CS_VEZZO2_TIMESTAMP_SYSMSG_cReserve";
inline constexpr wchar_t kUin[] = L"CS_VEZZO2_TIMESTAMP_SYSMSG_dwUin";
inline constexpr wchar_t kAVTimeStamp[] = L"CS_VEZZO2_TIMESTAMP_SYSMSG_dwAVTimeStamp";
inline constexpr wchar_t kFTTimeStamp[] = L"CS_VEZZO2_TIMESTAMP_SYSMSG_dwFTTimeStamp";
} // namespace Vezzo2TSSysMsgField

// The system message type of the push.
constexpr WORD kVezzo2TimeStampSysMsg = 0xCA;

class CVezzo2TSSysMsgCodec final : public CCmdCodecBase {
protected:
    void Decode() override
    {
        using namespace Vezzo2TSSysMsgField;
        CheckValue(DecodeNumber<BYTE>(kSubCommand) == 0);
        DecodeNumber<BYTE>(kReserve);
        DecodeNumber<DWORD>(kUin);
        DecodeNumber<DWORD>(kAVTimeStamp);
        DecodeNumber<DWORD>(kFTTimeStamp);
    }
};
