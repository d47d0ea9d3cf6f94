// The plug-in's usage reports. A click report names an event by a report GUID and goes to every extension of the host's
// report point; a counter report adds to a counter of the host's data reports, which sends it from time to time in
// the layout that this class codes. As a component of the host it hands out that codec, and lets go of the one that
// it registered when it is un-initialised. User-interface thread.
#pragma once

#include "Core/Log.h"
#include "Sdk/Core.h"
#include "Sdk/Report.h"

namespace ReportId {
constexpr DWORD Actions = 0x38000008;
constexpr DWORD Status = 0x38000010;
constexpr DWORD Features = 0x20000007;
constexpr DWORD Snapshots = 0x20000009;
constexpr DWORD SnapshotResults = 0x38000014;
} // namespace ReportId

// The counters, by the numbers that components count them with.
namespace ReportCounter {
constexpr int FaceAction = 53;
constexpr int InputAction = 54;
constexpr int StatusOnline = 55;
constexpr int StatusAway = 56;
constexpr int StatusInvisible = 57;
constexpr int StatusOffline = 58;
constexpr int StatusBusy = 59;
constexpr int StatusZumi = 60;
constexpr int StatusSilence = 61;
constexpr int MsgChannelUpdate = 62;
constexpr int InsideStartUpAnimate = 63;
constexpr int FriendStartUpAnimate = 64;
constexpr int SnapShot = 65;
constexpr int SnapShotFailed = 66;
constexpr int SnapShotTimeConsume = 67;
constexpr int SnapShotResultSucceed = 68;
constexpr int SnapShotResultLoadXmlFailed = 69;
constexpr int SnapShotResultParseXmlFailed = 70;
constexpr int SnapShotResultLoadItemFailed = 71;
constexpr int SnapShotResultOutputJpgFailed = 72;
constexpr int SnapShotResultSaveFileFailed = 73;
constexpr int SnapShotResultUnknownError = 74;
} // namespace ReportCounter

class CReportHelper final : public Com::Extends<CYKDataReportCodecBase, IPluginComponentExt, IProvideClassInfo> {
public:
    // The report GUID of click report 1 to 52, without braces; null for any other number.
    static LPCWSTR ClickReport(int id);

    // Announces the click report; any other number than 1 to 52 does nothing at all.
    static void ReportClickData(int id);
    // Announces a report GUID (without braces) to every report extension, in a scope named after the call
    // "OnReport(L"GUID")" of the function at the site.
    static void AnnounceReport(const LogSite& site, LPCWSTR guid);
    // Logs the outcome under "VezzoReport", then announces its report GUID.
    static void ReportOutcome(const LogSite& site, LPCWSTR text, LPCWSTR guid);
    // Adds to a counter; a number outside 53 to 74 counts nothing. The codec is registered with the host's data
    // reports first, at the first call that finds them.
    static void IncReportData(int counter, DWORD amount);
    // Withdraws the registered codec from the data reports. Also when the plug-in shuts down, since the codec must
    // not outlive the run of the host that it was registered with.
    static void ReleaseCodec();

    // IPluginComponent
    STDMETHODIMP OnInit() override { return S_OK; }
    STDMETHODIMP OnUnInit() override;

    // IPluginComponentExt
    STDMETHODIMP GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension) override;

protected:
    void Code(DWORD reportId) override;
};
