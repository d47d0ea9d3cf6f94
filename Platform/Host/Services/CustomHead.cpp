#include "Host/Services/CustomHead.h"

#include "Sdk/Files.h"

namespace Host {

namespace {

// Every JPG file starts with a start-of-image marker followed by another marker.
constexpr BYTE kJpgStart[] = {0xFF, 0xD8, 0xFF};

bool IsJpg(const std::wstring& path)
{
    const ComPtr<IYKFile> file = FS::CreateFileW(path, FS::OpenMode::Read);
    BYTE start[sizeof(kJpgStart)] = {};
    DWORD read = 0;
    return file && SUCCEEDED(file->Read(start, sizeof(start), &read)) && read == sizeof(start) &&
           std::ranges::equal(start, kJpgStart);
}

class CustomHeadService final : public Com::Object<IHostCustomHead> {
public:
    STDMETHODIMP SetCustomHead(LPCWSTR path, IYKData* head, int* result) override
    try {
        if (!result)
            return E_POINTER;
        CustomHead* customHead = CustomHead::Current();
        if (!customHead)
            return E_UNEXPECTED;
        *result = customHead->Set(TextOf(path));
        if (*result == CustomHeadResult::Accepted && head)
            RETURN_IF_FAILED(head->Set(L"strFile", CYKStringW(CustomHead::kFile)));
        return S_OK;
    }
    COM_CATCH_RETURN()
};

} // namespace

CustomHead::CustomHead(Core& core)
{
    core.SetService(ComPtr<IHostCustomHead>(Com::Make<CustomHeadService>()));
}

int CustomHead::Set(const std::wstring& path)
{
    if (path.empty() || !IsJpg(path))
        return CustomHeadResult::NotAJpg;
    if (refusal)
        return *refusal;
    if (!FS::CopyFileW(path, kFile))
        return CustomHeadResult::NotStored;
    if (onChanged)
        onChanged();
    return CustomHeadResult::Accepted;
}

} // namespace Host
