#pragma once

#include "Host/Base/Core.h"
#include "Sdk/Report.h"

namespace Host {

// The counters of the data reports, and the codecs that lay them out. It sends them nowhere. User-interface thread.
class YKHOST_API DataReports : public Facility<DataReports> {
public:
    explicit DataReports(Core& core);

    DWORD Value(DWORD reportId, LPCWSTR key) const;
    void SetValue(DWORD reportId, LPCWSTR key, DWORD value);

    // Asks the extensions for their last additions, and gives the body of every report that has a codec.
    std::map<DWORD, std::vector<BYTE>> Collect();

    std::map<DWORD, ComPtr<IYKDataReportCodecExt>> codecs;

private:
    Core& m_core;
    std::map<DWORD, ComPtr<IYKData>> m_counters;
};

} // namespace Host
