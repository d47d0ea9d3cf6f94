// Helpers of the avatar components: which kind of user someone is, the chat partner of an element, the installed Flash
// player, a few fixed paths, two attributes of a user's avatar XML, and the still picture shown in place of an avatar
// movie. They hold no state and reach the plug-in's managers through the host core; none of them logs but the movie
// call builder. User-interface thread.
#pragma once

#include "Sdk/Element.h"
#include "Sdk/Strings.h"

#include <variant>

namespace VezzoHelper {

// One argument of a movie call, as the builder takes it.
using FlashArgument = std::variant<std::monostate, LONGLONG, double, CYKStringW>;

// The request "<invoke name="f" returntype="xml"><arguments>...</arguments></invoke>" for the movie function f, one
// element per letter of the types, each taking the next argument:
//   b  a number: <true/> when it is not 0, else <false/>
//   d  <number> of it as a 32-bit signed number      u  the same, unsigned
//   f  <number> with six decimals                    s  <string> of a text, not escaped
// A "%" is skipped, so that the types may read "%d%s". Any other letter, or an argument missing or of the wrong kind,
// is logged under "Assert" and gives an empty request, which callers take as nothing to send.
CYKStringW GenerateCallFunctionCmdV(const CYKStringW& function, LPCWSTR types,
                                    std::span<const FlashArgument> arguments);

template <class T>
FlashArgument ToFlashArgument(const T& value)
{
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<double>(value);
    else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return static_cast<LONGLONG>(value);
    else if constexpr (std::is_convertible_v<const T&, LPCWSTR>)
        return TextOf(static_cast<LPCWSTR>(value));
    else if constexpr (std::is_convertible_v<const T&, CYKStringW>)
        return CYKStringW(value);
    else
        return value.Text();
}

template <class... Args>
CYKStringW GenerateCallFunctionCmd(CYKStringW* out, const CYKStringW& function, LPCWSTR types, const Args&... args)
{
    const FlashArgument arguments[] = {ToFlashArgument(args)..., std::monostate()};
    CYKStringW request = GenerateCallFunctionCmdV(function, types, std::span(arguments, sizeof...(Args)));
    if (out)
        *out = request;
    return request;
}

// Users

// Value-added-service flag 2.
BOOL IsVip(DWORD uin);
// Contact flag 512: the user has a GIF avatar of the older service.
BOOL IsRegistered(DWORD uin);
// Value-added-service flag 44: the user has a dressed-up avatar.
BOOL IsVezzo2User(DWORD uin);
// Either kind of avatar.
BOOL IsVezzoUser(DWORD uin);
// Value-added-service flag 18, which the avatar movie is told of.
BOOL IsVASFlag18User(DWORD uin);

// The partner of the one-to-one chat whose window holds the element; 0 for any other element.
DWORD GetUinFromChatWnd(IGFElement* element);
BOOL IsInChatWnd(IGFElement* element);

// The version property of a newly created player control: the major version in the high 16 bits. 0 when there is
// no player, or it cannot be created or asked.
DWORD GetInstalledFlashVersion();

// Paths, as folder keys

// The picture that the head movie writes.
CYKStringW GetHeadPreviewPath();
// The snapshot movie downloaded into the cache, else the one shipped with the plug-in; E_FAIL, the out untouched,
// when neither exists.
HRESULT GetSnapshotSwfPath(BSTR* path);

// The user's avatar XML

// Only for a user with a dressed-up avatar whose files are complete: whether the "style" of the first "user" element
// reads 1.
BOOL IsUserStyle1(DWORD uin);
// 0 male, 1 female, -1 unknown: the "sex" of the avatar XML for a user with a dressed-up avatar, else, and whenever
// that cannot be had, his public gender.
int GetUserSex(DWORD uin);

// FALSE without the face-action manager.
BOOL IsFaceActionEnabled();

// The picture shown for a user while no avatar movie is shown: with Flash 9 or newer his snapshot when it was made
// from his current avatar XML (a GIF of the same name when the JPG is missing), with an older player his GIF, and
// otherwise the default avatar's still.
CYKBSTR GetStillImagePath(DWORD uin);

} // namespace VezzoHelper
