// The two commands by which clients tell each other which picture their users show. A client asks with the image-type
// request, which has no body; the asked client answers with the contact-image command:
//
//     BYTE "cImageType"    the sender's own displayed type
//     BYTE "cImageIndex"   only for a system picture: its index
//     "bufFileHash"        only for a custom picture: the MD5 digest of its file, to the end of the body
//
// The host frames and delivers both; these codecs only turn the body into a bag and back.
#pragma once

#include "Include/IContactImageMgr.h"
#include "Sdk/Packets.h"

namespace ContactImageCmd {
constexpr WORD kImageTypePull = 0xAF;
constexpr WORD kContactImage = 0xAD;

inline constexpr wchar_t kCommandNumber[] = L"wCmdNo";
inline constexpr wchar_t kToUin[] = L"dwToUin";
inline constexpr wchar_t kFromUin[] = L"dwUin";

inline constexpr wchar_t kImageType[] = L"cImageType";
inline constexpr wchar_t kImageIndex[] = L"cImageIndex";
inline constexpr wchar_t kFileHash[] = L"bufFileHash";
} // namespace ContactImageCmd

class CImageTypePullCmdCodec final : public CCmdCodecBase {};

class CContactImageCmdCodec final : public CCmdCodecBase {
    void Code() override
    {
        using namespace ContactImageCmd;
        switch (CodeNumber<BYTE>(kImageType)) {
        case ImageType::System:
            CodeNumber<BYTE>(kImageIndex);
            break;
        case ImageType::Custom:
            CodeBuffer(kFileHash);
            break;
        default:
            break;
        }
    }

    void Decode() override
    {
        using namespace ContactImageCmd;
        switch (DecodeNumber<BYTE>(kImageType)) {
        case ImageType::System:
            DecodeNumber<BYTE>(kImageIndex);
            break;
        case ImageType::Custom:
            DecodeBuffer(kFileHash, kToEnd);
            break;
        default:
            break;
        }
    }
};

// Each with one reference for the caller; E_FAIL when it cannot be made.
template <class Codec>
HRESULT CreateCmdCodec(IYKCmdCodec** codec)
try {
    if (!codec)
        return E_POINTER;
    *codec = Com::Make<Codec>().Detach();
    return S_OK;
} catch (...) {
    return E_FAIL;
}
