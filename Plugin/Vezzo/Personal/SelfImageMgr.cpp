#include "Personal/SelfImageMgr.h"

#include "Contact/CustomPelmoShowTaskMgr.h"
#include "Contact/PelmoShowControl.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Image/CxImageHelper.h"
#include "Include/IContactImageMgr.h"
#include "Include/IPelmoShow.h"
#include "Personal/PersonalImageWnd.h"
#include "Sdk/Contacts.h"
#include "Sdk/Files.h"
#include "Sdk/Pictures.h"
#include "Sdk/Report.h"
#include "Sdk/Stores.h"
#include "image/include/xykfile.h"

namespace {

// What the image library tells of the file's content, read by its first bytes.
int FindFileFormat(const CYKStringW& path)
{
    CxYKFile file(path.c_str(), static_cast<DWORD>(FS::OpenMode::Read));
    return CxImageHelper::FindFormat(&file);
}

CYKStringW IdOf(const YKValue* item)
{
    const auto* entry = std::get_if<ComPtr<IYKData>>(item);
    return entry ? Bag::GetString(*entry, PersonalImageList::ID) : CYKStringW();
}

// The data-report bit of each kind of picture that the user may show.
constexpr std::pair<BYTE, int> kReportBits[] = {
    {ImageType::System, 15},
    {ImageType::Custom, 14},
    {ImageType::Avatar, 16},
};

} // namespace

CSelfImageMgr::CSelfImageMgr() = default;

CSelfImageMgr::~CSelfImageMgr()
{
    m_pPersonalImageWnd.reset();
    m_reportSink.Unbind();
    m_lists.Reset();
}

STDMETHODIMP CSelfImageMgr::OnInit()
try {
    m_lists = Util::Data::CreateYKData();
    if (!m_lists)
        return S_OK;
    if (const auto store = Util::Core::GetService<IHostConfigStore>()) {
        ComPtr<IYKArray> custom;
        if (SUCCEEDED(store->OpenArray(kListSection, StoreScope::User, kListKey, &custom)) && custom)
            m_lists->Set(kCustomList, custom);
    }
    const ComPtr<IYKArray> system = Util::Data::CreateYKArray();
    for (BYTE i = 0; i < kSysPersonalImageCount; ++i)
        system->Add(GetSysPersonalImagePath(i));
    m_lists->Set(kSystemList, system);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CSelfImageMgr::GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension)
{
    if (point == __uuidof(IYKDataReportEvent))
        return Com::HandOut(m_reportSink.Get(), extension);
    return S_OK;
}

STDMETHODIMP CSelfImageMgr::ShowPersonalImageWnd(DWORD, IGFElement* parent, DWORD option)
try {
    if (!m_pPersonalImageWnd)
        m_pPersonalImageWnd = std::make_unique<CPersonalImageWnd>();
    m_pPersonalImageWnd->Create(parent, option);
    m_pPersonalImageWnd->Show(0);
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CSelfImageMgr::GetImageList(DWORD type, IYKArray** list)
try {
    if (!list)
        return E_INVALIDARG;
    if (!m_lists)
        return E_FAIL;
    if (type == PersonalImageList::System)
        return Com::HandOut(Bag::GetArray(m_lists, kSystemList), list);
    if (type == PersonalImageList::Custom)
        return Com::HandOut(Bag::GetArray(m_lists, kCustomList), list);
    return S_OK;
}
COM_CATCH_RETURN()

ComPtr<IYKArray> CSelfImageMgr::CustomList() const
{
    return Bag::GetArray(m_lists, kCustomList);
}

bool CSelfImageMgr::IsPictureInEffect(const CYKStringW& file)
{
    const DWORD self = Util::Contact::GetSelfUin();
    if (GetContactDisplayImageType(self) != ImageType::Custom)
        return false;
    const auto pelmoShow = Util::Core::GetService<IPelmoShow>();
    ComPtr<IYKData> info;
    if (!pelmoShow || FAILED(pelmoShow->GetPelmoShowInfo(self, &info)))
        return false;
    return EqualsNoCase(Bag::GetString(info, PelmoShowInfo::CustomFile), file);
}

STDMETHODIMP CSelfImageMgr::AddCustomImage(BSTR pathText, BSTR* id, BSTR* file, int* oldIndex)
try {
    if (!id || !file || !oldIndex)
        return E_POINTER;
    CYKStringW path = TextOf(pathText);
    if (!FS::IsFileSystemFile(path))
        path = GetOSRootKey() + path;
    if (!FS::IsFileExist(path))
        return E_FAIL;
    if (FS::FileStatus status{}; FS::GetStatus(path, &status) && status.size > kMaxImageBytes)
        return E_PERSONAL_IMAGE_OVER_SIZE;

    const int format = FindFileFormat(path);
    if (format == CxImageFormat::Bmp) {
        // A BMP is stored as the JPG that it converts to, named by that JPG's digest.
        CYKStringW jpg;
        if (!Util::Group::ConvertBmpToJpg(path, &jpg))
            return E_FAIL;
        const CYKBSTR jpgText(jpg);
        const HRESULT result = AddCustomImage(jpgText, id, file, oldIndex);
        FS::DeleteFileW(jpg);
        return result;
    }
    if (format != CxImageFormat::Gif && format != CxImageFormat::Jpg)
        return E_PERSONAL_IMAGE_FORMAT;

    CYKStringW suffix = ToLower(Util::FS::GetFileSuffix(path));
    if (suffix == L"tmp")
        suffix = L"jpg";

    CYKBuffer hash;
    if (!Util::FS::GetFileHash(path, &hash))
        return E_FAIL;
    const CYKStringW imageId = Util::Encode::EncodeHash(hash);
    const ComPtr<IYKArray> list = CustomList();
    if (!list)
        return E_FAIL;
    RETURN_IF_FAILED(HandOutText(imageId, id));

    for (UINT i = 0; i < list->GetCount(); ++i) {
        const YKValue* item = list->At(i);
        if (!EqualsNoCase(IdOf(item), imageId))
            continue;
        const YKValue moved = *item;
        RETURN_IF_FAILED(HandOutText(Bag::GetString(std::get<ComPtr<IYKData>>(moved), PersonalImageList::File), file));
        list->RemoveAt(i);
        list->Insert(0, moved);
        *oldIndex = static_cast<int>(i);
        return E_PERSONAL_IMAGE_EXISTS;
    }

    const CYKStringW copy = GetUserDataMiscDir() + kCopyFolder + imageId + L"." + suffix;
    if (!FS::CopyFileW(path, copy))
        return E_FAIL;
    RETURN_IF_FAILED(HandOutText(copy, file));
    list->Insert(0, Util::Data::CreateYKData({{PersonalImageList::ID, imageId}, {PersonalImageList::File, copy}}));

    if (list->GetCount() <= kMaxCustomImages)
        return S_OK;
    // The oldest goes. Its copy stays while the user shows it, since his contacts may still ask for it.
    const auto* oldest = std::get_if<ComPtr<IYKData>>(list->At(kMaxCustomImages));
    const CYKStringW oldestFile = oldest ? Bag::GetString(*oldest, PersonalImageList::File) : CYKStringW();
    if (!oldestFile.empty() && !IsPictureInEffect(oldestFile))
        FS::DeleteFileW(oldestFile);
    list->RemoveAt(kMaxCustomImages);
    return E_PERSONAL_IMAGE_LIST_TRIMMED;
}
COM_CATCH_RETURN()

STDMETHODIMP CSelfImageMgr::DeleteCustomImage(LPCWSTR id, int* index)
try {
    const ComPtr<IYKArray> list = CustomList();
    if (!list)
        return E_FAIL;
    const CYKStringW wanted = TextOf(id);
    for (UINT i = 0; i < list->GetCount(); ++i) {
        if (IdOf(list->At(i)) != wanted)
            continue;
        list->RemoveAt(i);
        if (index)
            *index = static_cast<int>(i);
        return S_OK;
    }
    return E_FAIL;
}
COM_CATCH_RETURN()

HRESULT CSelfImageMgr::OnPreReport(DWORD)
{
    const BYTE type = GetContactDisplayImageType(Util::Contact::GetSelfUin());
    for (const auto& [kind, bit] : kReportBits) {
        if (kind == type) {
            Util::DataReport::SetDataReportBit(kReportId, kReportField, bit);
            return S_OK;
        }
    }
    return E_FAIL;
}
