// The body of the server's push that asks for a refresh of the own avatar. Its content means nothing: that it
// decodes is the whole message. Only read; made for one message; user-interface thread.
#pragma once

#include "Sdk/Packets.h"

// The system message type of the push.
constexpr WORD kVezzoUpdateSysMsg = 0x33;

namespace VezzoUpdateField {
inline constexpr wchar_t kBody[] = L"CSVezzo_Update_sz";
} // namespace VezzoUpdateField

class CVezzoUpdateCodec final : public CCmdCodecBase {
protected:
    void Decode() override { DecodeBuffer(VezzoUpdateField::kBody, kToEnd); }
};
