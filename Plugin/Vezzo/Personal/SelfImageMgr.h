// The user's own pictures: the twelve system pictures and the recent custom pictures that the chooser offers. Every
// custom picture is stored as a copy named by the MD5 digest of its content, at most twelve of them, newest first, in
// a list that the host's configuration store keeps from one run to the next. It opens the chooser, and tells the
// host's data report which kind of picture the user shows. Created by the host as a component, found by others through
// ISelfImageMgr. User-interface thread.
#pragma once

#include "Core/Holders.h"
#include "Services/ISelfImageMgr.h"

#include <memory>

class CPersonalImageWnd;

class CSelfImageMgr final : public Com::CoClass<ISelfImageMgr, IPluginComponentExt> {
public:
    static constexpr UINT kMaxCustomImages = 12;
    // A larger picture is refused; one of exactly this size passes.
    static constexpr ULONGLONG kMaxImageBytes = 0x300000;
    static constexpr wchar_t kListSection[] = L"CustomPersonalImage_strDomain";
    static constexpr wchar_t kListKey[] = L"CustomPersonal_strRecentList";
    static constexpr wchar_t kSystemList[] = L"arraySys";
    static constexpr wchar_t kCustomList[] = L"arrayCustom";
    // The folder of the stored copies, under the user's data folder of the plug-in.
    static constexpr wchar_t kCopyFolder[] = L"SelfContactImage\\";
    static constexpr DWORD kReportId = 0xBC005001;
    static constexpr wchar_t kReportField[] = L"dwCountofSetting4";

    CSelfImageMgr();
    ~CSelfImageMgr() override;

    // ISelfImageMgr
    STDMETHODIMP ShowPersonalImageWnd(DWORD reserved, IGFElement* parent, DWORD option) override;
    STDMETHODIMP GetImageList(DWORD type, IYKArray** list) override;
    STDMETHODIMP AddCustomImage(BSTR path, BSTR* id, BSTR* file, int* oldIndex) override;
    STDMETHODIMP Reserved(DWORD, DWORD) override { return S_OK; }
    STDMETHODIMP DeleteCustomImage(LPCWSTR id, int* index) override;

    // IPluginComponent
    STDMETHODIMP OnInit() override;
    STDMETHODIMP OnUnInit() override { return S_OK; }

    // IPluginComponentExt: the data report's event.
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

private:
    ComPtr<IYKArray> CustomList() const;
    // Whether the file is the custom picture that the user shows now.
    static bool IsPictureInEffect(const CYKStringW& file);
    HRESULT OnPreReport(DWORD reserved);

    std::unique_ptr<CPersonalImageWnd> m_pPersonalImageWnd;
    ComPtr<IYKData> m_lists;
    CYKDataReportEventExt<CSelfImageMgr> m_reportSink{this, &CSelfImageMgr::OnPreReport};
};
