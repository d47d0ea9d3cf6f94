// The avatar loader of the Flash path: brings one user's avatar XML, function XML and their item movies up to date,
// has a new snapshot made when anything changed, and answers the callers that wait for that user. It also tells
// where a user's cached files are and which versions of them it holds.
#pragma once

#include "Sdk/Core.h"

#include <vector>

// The answer bag that GetFile's callback receives: CallbackResult::Succeeded with the paths and time stamps, or
// CallbackResult::Failed with only kDownloadResult = DownloadResult::Failed.
namespace LoaderAnswer {
inline constexpr wchar_t kImageFilePath[] = L"strImageFilePath";
inline constexpr wchar_t kXmlFunc[] = L"strXmlFunc";
// Present, and TRUE, only when nothing needed an update.
inline constexpr wchar_t kNoNeedUpdate[] = L"bNoNeedUpdate";
inline constexpr wchar_t kDownloadResult[] = L"nDownloadReulst";
inline constexpr wchar_t kAVXmlTimeStamp[] = L"dwAVXmlTimeStamp";
inline constexpr wchar_t kFTXmlTimeStamp[] = L"dwFTXmlTimeStamp";
} // namespace LoaderAnswer

// The values of LoaderAnswer::kDownloadResult, an int.
namespace DownloadResult {
constexpr int Updated = 0;
constexpr int Failed = 1;
constexpr int NoUpdate = 2;
} // namespace DownloadResult

// The two XML files of a user.
namespace XmlKind {
constexpr int Avatar = 1;
constexpr int Function = 2;
} // namespace XmlKind

struct IVezzo2FileLoader : IDispatch {
    // The callback is answered once, when the user's refresh has ended, and then released; one that waits for the
    // user already is not added again. A forced refresh fetches the user's time stamps from the server first.
    STDMETHOD(GetFile)(DWORD uin, BOOL forceUpdate, ICallback* callback) = 0;
    // S_OK: the user's avatar XML and its items are complete; the function XML's path too when it is complete, else
    // that out is left alone. S_FALSE: *complete is FALSE and the avatar out holds the default avatar's path, or is
    // left alone without that service. An out that is written gives up the text it held; the caller frees the rest.
    STDMETHOD(GetXmlFiles)(DWORD uin, BSTR* avatarXml, BSTR* functionXml, BOOL* complete) = 0;
    // Extracts the first file of a cabinet under the target's name; both are paths of the operating system.
    STDMETHOD(ExtractCab)(BSTR source, BSTR target) = 0;
    // The stored time stamps of the user's XML files, 0 for one not stored; E_FAIL when nothing is stored for the user.
    STDMETHOD(GetXmlInfo)(DWORD uin, DWORD* avatarTimeStamp, DWORD* functionTimeStamp) = 0;
    // Appends the paths of the item files of the user's avatar or function XML that exist; S_FALSE when the XML is
    // missing or unreadable.
    STDMETHOD(GetItemFileList)(DWORD uin, BOOL function, std::vector<CYKStringW>* files) = 0;
};
COM_INTERFACE(IVezzo2FileLoader, IDispatch, "{924CE671-E9B0-4F10-8DFD-D24BE28AED06}");
