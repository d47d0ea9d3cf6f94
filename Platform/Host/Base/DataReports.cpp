/*
 * Keeps DWORD counters for each report id in property bags and has registered codecs turn them
 * into report bodies. The free functions in Util::DataReport reach the running instance through
 * Current() and do nothing when there is none. Collect first lets the event sinks add their last
 * counts, then passes each codec the bag of its report. It does not reset the counters, so a
 * second call starts from the same totals.
 */
#include "Host/Base/DataReports.h"

#include <limits>

namespace Host {

namespace {

// Its presence tells the plug-in that reports are taken.
class DataReportService final : public Com::Object<IHostDataReport> {};

} // namespace

DataReports::DataReports(Core& core) : m_core(core)
{
    m_core.SetService(__uuidof(IHostDataReport), Com::Make<DataReportService>().Get());
}

// Uses find, so asking about an unknown report gives 0 without creating a bag for it.
DWORD DataReports::Value(DWORD reportId, LPCWSTR key) const
{
    const auto counters = m_counters.find(reportId);
    return counters == m_counters.end() || !key ? 0 : Bag::Get<DWORD>(counters->second, key);
}

void DataReports::SetValue(DWORD reportId, LPCWSTR key, DWORD value)
{
    if (!key)
        return;
    ComPtr<IYKData>& counters = m_counters[reportId];
    if (!counters)
        counters = Util::Data::CreateYKData();
    counters->Set(key, value);
}

std::map<DWORD, std::vector<BYTE>> DataReports::Collect()
{
    // Fired before the codecs are copied and the bags are read, so counts and codecs that a sink
    // adds here still make it into this collection.
    m_core.Fire<IYKDataReportEvent>([](IYKDataReportEvent* sink) { sink->OnPreReport(0); });

    std::map<DWORD, std::vector<BYTE>> bodies;
    // A codec may unregister while it codes.
    const auto registered = codecs;
    for (const auto& [reportId, codec] : registered) {
        ComPtr<IYKData> counters = m_counters[reportId];
        // A report that was never counted is still encoded, from an empty bag that is not kept.
        if (!counters)
            counters = Util::Data::CreateYKData();
        ComPtr<IYKBuffer> body;
        // A codec that fails or hands back no buffer leaves its report out of the result.
        if (codec && SUCCEEDED(codec->Encode(reportId, counters.Get(), body.GetAddressOf())) && body) {
            const std::span<const BYTE> bytes = Bag::Bytes(body);
            bodies[reportId].assign(bytes.begin(), bytes.end());
        }
    }
    return bodies;
}

} // namespace Host

namespace Util::DataReport {

bool RegisterCodec(DWORD reportId, IYKDataReportCodecExt* codec)
try {
    Host::DataReports* const reports = Host::DataReports::Current();
    if (!reports || !codec)
        return false;
    // One codec per report id: a later one takes the place of the earlier, whose reference is
    // released only after the map holds the new one.
    const ComPtr<IYKDataReportCodecExt> replaced = std::exchange(reports->codecs[reportId], codec);
    return true;
} catch (...) {
    return false;
}

void UnRegisterCodec(IYKDataReportCodecExt* codec)
{
    Host::DataReports* const reports = Host::DataReports::Current();
    if (!reports || !codec)
        return;
    // Holds the references until the loop is over: releasing the last one can run the codec's own
    // code, which must not meet the map halfway through an erase. A codec registered under several
    // ids loses them all.
    std::vector<ComPtr<IYKDataReportCodecExt>> removed;
    for (auto registered = reports->codecs.begin(); registered != reports->codecs.end();) {
        if (Com::IsSameObject(registered->second, codec)) {
            removed.push_back(std::move(registered->second));
            registered = reports->codecs.erase(registered);
        } else {
            ++registered;
        }
    }
}

void IncHelper(DWORD reportId, LPCWSTR key, DWORD amount)
try {
    Host::DataReports* const reports = Host::DataReports::Current();
    if (!reports || !key)
        return;
    const DWORD value = reports->Value(reportId, key);
    // A counter stops at its top rather than wrap around to a small count.
    const DWORD room = std::numeric_limits<DWORD>::max() - value;
    // With the counter at 4294967290 and an amount of 10, room is 5 and the result is 4294967295.
    reports->SetValue(reportId, key, value + std::min(amount, room));
} catch (...) {
}

void SetDataReportBit(DWORD reportId, LPCWSTR key, int bit)
try {
    Host::DataReports* const reports = Host::DataReports::Current();
    // The range keeps the shift below the 32 bits of a DWORD, where it is defined. Bit 1 on a
    // value of 5 gives 7.
    if (!reports || !key || bit < 0 || bit >= 32)
        return;
    reports->SetValue(reportId, key, reports->Value(reportId, key) | (DWORD{1} << bit));
} catch (...) {
}

} // namespace Util::DataReport
