// The host's two kinds of usage report: named events, and counters that it sends from time to time.
#pragma once

#include "Sdk/Data.h"

struct IReportExt : IUnknown {
    STDMETHOD(OnReport)(LPCWSTR report) = 0;
};
COM_INTERFACE(IReportExt, IUnknown, "{419029C6-A178-4BCF-A2A6-7B45FDAE71C1}");

// Present while the host takes data reports.
struct IHostDataReport : IUnknown {};
COM_INTERFACE(IHostDataReport, IUnknown, "{0212E1B9-1375-43CF-B09F-1BE104F05BE3}");

struct IYKDataReportEvent : IUnknown {
    // The last chance to add to the reports that are about to be sent.
    STDMETHOD(OnPreReport)(DWORD reserved) = 0;
    STDMETHOD(OnDownloadStrategyFinish)() = 0;
};
COM_INTERFACE(IYKDataReportEvent, IUnknown, "{203678D2-170C-41BD-B66B-532F3235BDEF}");

struct IYKDataReportCodecExt : IUnknown {
    // Lays out one report from its counters, which are DWORDs by key.
    STDMETHOD(Encode)(DWORD reportId, IYKData* counters, IYKBuffer** body) = 0;
};
COM_INTERFACE(IYKDataReportCodecExt, IUnknown, "{35469066-112F-4CFC-9B97-87D453DE3067}");

// A report's body is a row of fields: one byte of field number and a big-endian word each.
class CYKDataReportCodecBase : public Com::Object<IYKDataReportCodecExt> {
public:
    STDMETHODIMP Encode(DWORD reportId, IYKData* counters, IYKBuffer** body) override
    try {
        m_counters = counters;
        m_body.clear();
        Code(reportId);
        return Com::HandOut(Util::Data::CreateYKBuffer(m_body), body);
    }
    COM_CATCH_RETURN()

protected:
    // Calls CodeWord for each counter of the report.
    virtual void Code(DWORD reportId) = 0;

    void CodeWord(BYTE field, LPCWSTR key)
    {
        const DWORD count = std::min<DWORD>(Bag::Get<DWORD>(m_counters, key), MAXWORD);
        for (const BYTE byte : {field, HIBYTE(count), LOBYTE(count)})
            m_body.push_back(byte);
    }

private:
    IYKData* m_counters = nullptr;
    std::vector<BYTE> m_body;
};

namespace Util::DataReport {

YKHOST_API bool RegisterCodec(DWORD reportId, IYKDataReportCodecExt* codec);
YKHOST_API void UnRegisterCodec(IYKDataReportCodecExt* codec);
YKHOST_API void IncHelper(DWORD reportId, LPCWSTR key, DWORD amount);
YKHOST_API void SetDataReportBit(DWORD reportId, LPCWSTR key, int bit);

} // namespace Util::DataReport
