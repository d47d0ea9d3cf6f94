/*
 * Answers questions about users and their avatars by asking the host's services anew at each call.
 * The movie call builder turns type letters and arguments into a request through Element. The XML
 * queries share one route: FindUserNode loads the user's file and finds the node, and
 * ReadAttribute takes one attribute from it. The still picture is chosen by OwnStill, where the
 * Flash version decides which files are looked at, with the default avatar's picture as the
 * fallback.
 */
#include "Core/VezzoHelper.h"

#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Sdk/Chat.h"
#include "Sdk/Contacts.h"
#include "Sdk/Files.h"
#include "Sdk/Flash.h"
#include "Sdk/Xml.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IVezzoFileMgr.h"
#include "Services/IVezzoSnapShotMgr.h"
#include "Services/IYKBaseImageUpdateMgr.h"
#include "Services/IYKVezzoActionMgr.h"
#include "Services/IYKVezzoFileLoader.h"

namespace VezzoHelper {

namespace {

// The element of one letter, or nothing when the letter or its argument does not fit.
std::optional<CYKStringW> Element(wchar_t type, const FlashArgument& argument)
{
    // Null unless the argument holds an integer, so a text or a real given to b, d or u ends in no
    // element.
    const LONGLONG* number = std::get_if<LONGLONG>(&argument);
    switch (type) {
    case L'b':
        if (number)
            return *number != 0 ? L"<true/>" : L"<false/>";
        break;
    case L'd':
        // The cast keeps the low 32 bits: 4294967295 is written as -1 here, but as 4294967295
        // under u.
        if (number)
            return L"<number>" + std::to_wstring(static_cast<int>(*number)) + L"</number>";
        break;
    case L'u':
        if (number)
            return L"<number>" + std::to_wstring(static_cast<DWORD>(*number)) + L"</number>";
        break;
    case L'f':
        // A real is tried first, but an integer is taken too: 3 becomes 3.000000.
        if (const double* real = std::get_if<double>(&argument))
            return L"<number>" + std::to_wstring(*real) + L"</number>";
        if (number)
            return L"<number>" + std::to_wstring(static_cast<double>(*number)) + L"</number>";
        break;
    case L's':
        if (const CYKStringW* text = std::get_if<CYKStringW>(&argument))
            return L"<string>" + *text + L"</string>";
        break;
    }
    return std::nullopt;
}

} // namespace

CYKStringW GenerateCallFunctionCmdV(const CYKStringW& function, LPCWSTR types, std::span<const FlashArgument> arguments)
{
    CYKStringW elements;
    // Counts arguments, not letters: "%d%s" with 7 and "a" reads argument 0 at d and argument 1 at
    // s, as a "%" does not move it. Arguments left over are ignored.
    size_t next = 0;
    for (LPCWSTR type = types ? types : L""; *type; ++type) {
        if (*type == L'%')
            continue;
        // Past the end a default argument is passed, which holds no value and fits no letter, so a
        // missing argument fails like a wrong one.
        const std::optional<CYKStringW> element =
            Element(*type, next < arguments.size() ? arguments[next] : FlashArgument());
        if (!element) {
            VEZZO_LOG_ASSERT(L"%s", L"GenerateXmlFmtCmd函数格式化参数出现非法参数！！！");
            return {};
        }
        ++next;
        elements += *element;
    }
    return L"<invoke name=\"" + function + L"\" returntype=\"xml\"><arguments>" + elements + L"</arguments></invoke>";
}

// Users

BOOL IsVip(DWORD uin)
{
    return Util::Contact::IsVASFlagValid(uin, VasFlag::Vip);
}

BOOL IsRegistered(DWORD uin)
{
    return Util::Contact::IsFlagValid(uin, ContactFlag::Registered);
}

BOOL IsVezzo2User(DWORD uin)
{
    return Util::Contact::IsVASFlagValid(uin, VasFlag::Avatar);
}

BOOL IsVezzoUser(DWORD uin)
{
    return IsRegistered(uin) || IsVezzo2User(uin);
}

BOOL IsVASFlag18User(DWORD uin)
{
    return Util::Contact::IsVASFlagValid(uin, VasFlag::Service18);
}

DWORD GetUinFromChatWnd(IGFElement* element)
{
    if (!element)
        return 0;
    const ComPtr<IGFFrame> frame = element->GetFrame();
    DWORD id = 0;
    int type = ChatType::None;
    if (!frame || !Util::ChatSession::GetIDAndTypeInFromChatWnd(frame.Get(), &id, &type))
        return 0;
    return ChatType::IsOneToOne(type) ? id : 0;
}

BOOL IsInChatWnd(IGFElement* element)
{
    // FALSE also for a chat window that is not one-to-one, since its number is given as 0.
    return GetUinFromChatWnd(element) != 0;
}

// A player raises what it likes; whatever it is, there is no version to be had.
DWORD GetInstalledFlashVersion()
try {
    // Each call creates a player control in this process and needs COM initialised on the thread;
    // without it the creation fails and the answer is 0, which OwnStill takes for an old player.
    CLSID player{};
    if (FAILED(CLSIDFromProgID(Flash::kPlayerProgId, &player)))
        return 0;
    ComPtr<IShockwaveFlash> control;
    if (FAILED(CoCreateInstance(player, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IShockwaveFlash),
                                reinterpret_cast<void**>(control.GetAddressOf()))) ||
        !control)
        return 0;
    long version = 0;
    return SUCCEEDED(control->FlashVersion(&version)) ? static_cast<DWORD>(version) : 0;
} catch (...) {
    return 0;
}

// Paths

namespace {

constexpr wchar_t kHeadPreviewFile[] = L"VezzoHeadPreview.jpg";
constexpr wchar_t kSnapshotMovieFile[] = L"vezzo2.0_snapshot.swf";

} // namespace

CYKStringW GetHeadPreviewPath()
{
    return GetGlobalSysTempDir() + kHeadPreviewFile;
}

HRESULT GetSnapshotSwfPath(BSTR* path)
{
    for (const CYKStringW& candidate :
         {GetGlobalDataMiscDir() + kSnapshotMovieFile, GetPluginMiscKey() + kSnapshotMovieFile}) {
        if (FS::IsFileExist(candidate))
            return HandOutText(candidate, path);
    }
    return E_FAIL;
}

// The avatar XML

namespace {

// The first child of the document element named "user", when the user's files are complete.
ComPtr<IXMLDOMNode> FindUserNode(DWORD uin)
{
    const auto files = Util::Core::GetService<IVezzoFileMgr>();
    if (!files)
        return nullptr;
    CYKBSTR avatarXml;
    CYKBSTR functionXml;
    BOOL complete = FALSE;
    if (FAILED(files->GetVezzo2XmlFiles(uin, avatarXml.Put(), functionXml.Put(), &complete)) || !complete)
        return nullptr;
    const CYKStringW path = avatarXml.Text();
    if (!Util::FS::IsPathNameValid(path))
        return nullptr;
    const ComPtr<IXMLDOMDocument> document = Util::FS::LoadXmlByName(path);
    ComPtr<IXMLDOMElement> root;
    if (!document || FAILED(document->get_documentElement(&root)) || !root)
        return nullptr;
    ComPtr<IXMLDOMNode> child;
    root->get_firstChild(&child);
    // Passes over text, comments and other elements. An empty root gives a null first child, and
    // the last child a null sibling, which ends the loop.
    while (child) {
        CYKBSTR name;
        if (SUCCEEDED(child->get_nodeName(name.Put())) && name.Text() == L"user")
            return child;
        ComPtr<IXMLDOMNode> next;
        child->get_nextSibling(&next);
        child = std::move(next);
    }
    return nullptr;
}

// An attribute of a node: absent, present with a value that cannot be read as text, or its text.
struct Attribute {
    bool present = false;
    std::optional<CYKStringW> text;
};

// Takes a null node as having no attributes, so callers can pass on FindUserNode's result
// untested.
Attribute ReadAttribute(IXMLDOMNode* node, LPCWSTR name)
{
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (!node || FAILED(node->get_attributes(&attributes)) || !attributes)
        return {};
    ComPtr<IXMLDOMNode> attribute;
    const CYKBSTR key(name);
    // MSXML reports a missing name with a success code and a null node, hence the second test.
    if (FAILED(attributes->getNamedItem(key, &attribute)) || !attribute)
        return {};
    Attribute result{true, std::nullopt};
    VARIANT value;
    VariantInit(&value);
    // Converted to text in place, whatever type it had; if that fails, present stays true and text
    // stays empty. The text is stored in the result before VariantClear frees the string.
    if (SUCCEEDED(attribute->get_nodeTypedValue(&value)) && SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BSTR)))
        result.text = TextOf(value.bstrVal);
    VariantClear(&value);
    return result;
}

int PublicSex(DWORD uin)
{
    switch (Util::Contact::GetPublicGender(uin)) {
    case Gender::Male:
        return 0;
    case Gender::Female:
        return 1;
    default:
        return -1;
    }
}

} // namespace

BOOL IsUserStyle1(DWORD uin)
{
    // Spares loading the XML for a user without a dressed-up avatar.
    if (!IsVezzo2User(uin))
        return FALSE;
    const Attribute style = ReadAttribute(FindUserNode(uin).Get(), L"style");
    return style.text && Util::Convert::StringToInt(*style.text) == 1;
}

int GetUserSex(DWORD uin)
{
    if (!IsVezzo2User(uin))
        return PublicSex(uin);
    const Attribute sex = ReadAttribute(FindUserNode(uin).Get(), L"sex");
    // A missing file or node reads as absent too and falls back to the public gender. An attribute
    // that is present but unreadable gives -1 instead.
    if (!sex.present)
        return PublicSex(uin);
    return sex.text ? Util::Convert::StringToInt(*sex.text) : -1;
}

BOOL IsFaceActionEnabled()
{
    const auto actions = Util::Core::GetService<IYKVezzoActionMgr>();
    // Set beforehand because the result of the call is not looked at: FALSE stands if it fails
    // without writing.
    BOOL enabled = FALSE;
    if (actions)
        actions->IsFaceActionEnabled(&enabled);
    return enabled;
}

// The still picture

namespace {

// The file that the still should show, when one of the user's own fits.
std::optional<CYKStringW> OwnStill(DWORD uin, CYKBSTR& path)
{
    if (GetInstalledFlashVersion() < Flash::kVersion9) {
        const auto gifs = Util::Core::GetService<IYKVezzoFileLoader>();
        if (gifs && SUCCEEDED(gifs->GetGifOrDefault(uin, path.Put())) && FS::IsFileExist(path.Text()))
            return path.Text();
        return std::nullopt;
    }

    DWORD snapshotTimeStamp = 0;
    if (const auto snapshots = Util::Core::GetService<IVezzoSnapShotMgr>())
        snapshots->GetUserSnapShot(uin, path.Put(), &snapshotTimeStamp);
    DWORD avatarTimeStamp = 0;
    DWORD functionTimeStamp = 0;
    if (const auto loader = Util::Core::GetService<IVezzo2FileLoader>())
        loader->GetXmlInfo(uin, &avatarTimeStamp, &functionTimeStamp);
    // Equal stamps mean that the snapshot belongs to the present avatar XML: 1700 against 1800
    // rejects it. Two zeros, as when neither service is there, pass this test, but then only the
    // GIF below can be used.
    if (snapshotTimeStamp != avatarTimeStamp || !IsVezzoUser(uin))
        return std::nullopt;
    const CYKStringW jpg = path.Text();
    if (snapshotTimeStamp != 0 && FS::IsFileExist(jpg))
        return jpg;
    // The ending is replaced after the last point, so "123.jpg" becomes "123.gif"; a path without
    // a point gives up here.
    const size_t point = jpg.rfind(L'.');
    if (point == CYKStringW::npos)
        return std::nullopt;
    const CYKStringW gif = jpg.substr(0, point + 1) + L"gif";
    if (FS::IsFileExist(gif))
        return gif;
    return std::nullopt;
}

} // namespace

// Without the default-avatar manager the last path looked at is given, found or not.
CYKBSTR GetStillImagePath(DWORD uin)
{
    CYKBSTR path;
    // OwnStill may have written into path even when it rejects what it found; the default avatar's
    // path is then asked for in the same variable.
    if (const std::optional<CYKStringW> own = OwnStill(uin, path))
        return CYKBSTR(*own);
    if (const auto defaults = Util::Core::GetService<IYKBaseImageUpdateMgr>())
        defaults->GetDefaultSnapShotPath(uin, path.Put(), TRUE, FALSE);
    return path;
}

} // namespace VezzoHelper
