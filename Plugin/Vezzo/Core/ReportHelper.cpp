/*
 * Sends usage reports along two separate paths. A click number is looked up in a table of GUIDs
 * and announced at once to the report extensions. A counter number is looked up in a second table,
 * which gives the report id and the key to add to; Code lists the keys of one report id in the
 * field order of a third table. The counting path relies on a single static codec, which
 * RegisterCodec fills and ReleaseCodec empties.
 */
#include "Core/ReportHelper.h"

#include "Core/ExtensionList.h"

#include <array>

namespace {

// The position gives the number: click report n is entry n - 1, so an entry inserted or removed in
// the middle renumbers those after it. Entries left out at the end would be null, which
// ReportClickData treats as no report.
constexpr std::array<LPCWSTR, 52> kClickReports = {
    L"2A2AF775-703C-4445-B97F-E8FB63A736A5", L"4E19447F-E6F2-4C3E-91BE-F5E92B4A9928",
    L"553BC422-C7A5-438B-B5F8-470DA80A8E6D", L"D4DB6D2F-5C01-45CC-A31A-C535F69FAB8C",
    L"9CABBB82-7FC0-40DB-97B6-E77E74696FE3", L"75B2AF21-B080-4FD4-810E-9181E3D9951D",
    L"1723A256-4802-4A13-9628-25181B90C9BB", L"C9D0EE3E-D274-45BB-9F00-5300FC76797F",
    L"79A8CB53-630B-44B1-8C27-9E0293320647", L"8CA20397-ACA9-456E-ADDC-66F4921D246A",
    L"4B7F0610-F5D7-4CA4-B7F4-97D5DED4EEF9", L"207BA278-7CD2-4DB5-9271-CB1688F5E797",
    L"8AAEA478-47C1-432E-AB8C-91870628091E", L"D69DF8F9-703A-41E7-AD8A-8D8FA7EECC8F",
    L"B1FBDDE5-5F36-457F-928A-A11209407685", L"BCAAA69A-DE51-46EF-B8B2-F828E8C715A4",
    L"0739BE44-8B00-4792-8F4F-27798EC6748B", L"E2202C16-025C-4380-9263-90A00D7C4EE2",
    L"474756EF-C3B5-41B3-A175-6456951642A0", L"990B26BF-71F1-43CF-8F50-FDD93030CAA4",
    L"80A9FC25-2E29-4454-9ADF-9F979215946B", L"1CAB267B-3DDC-4E21-85D7-02EE68EBD04D",
    L"0C187FE2-0A5A-4C1A-91B2-96336C0B17FE", L"F159B674-9396-47A4-B441-6F0D472BD812",
    L"5C40331C-44DC-470F-9C1D-71949C138D83", L"10105B30-B08E-4BAA-95F8-433AE63679DC",
    L"FE60C9E8-9F8F-4586-BDF1-6A61C459BDD9", L"11B86DE2-465E-41B3-9F04-A4599B1AF0CC",
    L"558B849D-E3F1-4752-9021-01A0358D01AB", L"2DEF8260-E3F5-4D16-B151-B590FF1146DF",
    L"5111ABD9-46DB-416E-8264-DF1185AFFFA5", L"DB7707ED-639A-4F10-956F-7613B4E8A9B5",
    L"30CAC417-20B5-4547-975C-C904759D8891", L"07D99F06-32E5-4D1F-879D-06C58A5EC6D6",
    L"10C6510B-EB88-4E8E-BBA2-2EC71205A27B", L"60C9330E-BDA2-40C8-9B58-301ED153808A",
    L"2B018299-EBA6-44A8-B5B6-898739CE892A", L"5652247C-C38B-4A70-97F8-80EED87E5939",
    L"CEBB8D18-5930-4D22-99F0-7225FE875F7B", L"F265DA69-3A12-4C6B-990C-EA50B002DCAE",
    L"16CAAF6F-442D-4C75-9562-8451028749BF", L"27D7C0FA-1B83-4709-8159-88C21348EC0A",
    L"E56CC1C6-21F2-49FE-9A6F-BBA56D4D674D", L"DA9EF600-14FC-4BDE-8157-1190E1D205B8",
    L"FE9ACCEB-8DD3-43B9-84C7-980E9A0EB4EE", L"5F650422-268E-4DA9-BC62-F9F1F974A3D7",
    L"57E41E10-799A-4D36-9AD6-A0BA582DD01C", L"BF8A3C6B-19D5-46F3-BE4C-4C945157C2C8",
    L"C8E968C9-E7CB-4D9E-9B6D-A0CC257D3FA8", L"57CEB96B-070E-4E27-A7D1-E58FB15B5CB7",
    L"14B440B8-8A44-4047-B10F-35C8C16FD638", L"4208F99A-96C4-42bd-89A2-7EC7584727A3",
};

// Where one counter number adds: its report, and the key within that report. The keys are spelt
// the same way in kLayouts, "Snpa" included, and have to stay alike in both tables.
struct Counter {
    DWORD report;
    LPCWSTR key;
};

// Subtracted from a counter number to get its row in kCounters, so the rows have to follow the
// ReportCounter numbers without a gap.
constexpr int kFirstCounter = ReportCounter::FaceAction;

// From counter 53 on.
constexpr Counter kCounters[] = {
    {ReportId::Actions, L"wCountVezzoFaceActionCount"},
    {ReportId::Actions, L"wCountVezzoInputActionCount"},
    {ReportId::Status, L"wCountVezzoStatusOnline"},
    {ReportId::Status, L"wCountVezzoStatusAway"},
    {ReportId::Status, L"wCountVezzoStatusInvisible"},
    {ReportId::Status, L"wCountVezzoStatusOffline"},
    {ReportId::Status, L"wCountVezzoStatusBusy"},
    {ReportId::Status, L"wCountVezzoStatusZumi"},
    {ReportId::Status, L"wCountVezzoStatusSilence"},
    {ReportId::Features, L"wCountVezzoMsgChannelUpdate"},
    {ReportId::Features, L"wCountVezzoIStartUpOutsideAnimate"},
    {ReportId::Features, L"wCountVezzoFStartUpOutsideAnimate"},
    {ReportId::Snapshots, L"wCountSnapShot"},
    {ReportId::Snapshots, L"wCountSnapShotFailed"},
    {ReportId::Snapshots, L"wCountSnapShotTimeConsume"},
    {ReportId::SnapshotResults, L"wCountSnapShotResultSucceed"},
    {ReportId::SnapshotResults, L"wCountSnpaShotResultLoadxmlFailed"},
    {ReportId::SnapshotResults, L"wCountSnpaShotResultParsexmlFailed"},
    {ReportId::SnapshotResults, L"wCountSnpaShotResultLoaditemFailed"},
    {ReportId::SnapshotResults, L"wCountSnpaShotResultOutputjpgFailed"},
    {ReportId::SnapshotResults, L"wCountSnpaShotResultSavefileFailed"},
    {ReportId::SnapshotResults, L"wCountSnpaShotResultUnknown_Error"},
};

// The reports that the codec lays out, each with its counters in field order. Offline comes before Invisible here,
// unlike the counter numbers: the layout is what the server reads. A report without a layout would be counted and
// never sent.
struct Layout {
    DWORD report;
    // Seven slots, as many as the longest layouts need; a shorter list leaves the rest null, and
    // Code skips those.
    std::array<LPCWSTR, 7> fields;
};

// A key's place is its field number, counted from 1. Zumi and Busy change places too: counter 59,
// busy, is field 6 and counter 60 is field 5.
constexpr Layout kLayouts[] = {
    {ReportId::Actions, {L"wCountVezzoFaceActionCount", L"wCountVezzoInputActionCount"}},
    {ReportId::Status,
     {L"wCountVezzoStatusOnline", L"wCountVezzoStatusAway", L"wCountVezzoStatusOffline", L"wCountVezzoStatusInvisible",
      L"wCountVezzoStatusZumi", L"wCountVezzoStatusBusy", L"wCountVezzoStatusSilence"}},
    {ReportId::Features,
     {L"wCountVezzoMsgChannelUpdate", L"wCountVezzoIStartUpOutsideAnimate", L"wCountVezzoFStartUpOutsideAnimate"}},
    {ReportId::Snapshots, {L"wCountSnapShot", L"wCountSnapShotFailed", L"wCountSnapShotTimeConsume"}},
    {ReportId::SnapshotResults,
     {L"wCountSnapShotResultSucceed", L"wCountSnpaShotResultLoadxmlFailed", L"wCountSnpaShotResultParsexmlFailed",
      L"wCountSnpaShotResultLoaditemFailed", L"wCountSnpaShotResultOutputjpgFailed",
      L"wCountSnpaShotResultSavefileFailed", L"wCountSnpaShotResultUnknown_Error"}},
};

// The codec registered with the data reports, until the component is un-initialised.
ComPtr<IYKDataReportCodecExt>& RegisteredCodec()
{
    static ComPtr<IYKDataReportCodecExt> codec;
    return codec;
}

void RegisterCodec()
{
    ComPtr<IYKDataReportCodecExt>& codec = RegisteredCodec();
    // Tried again at each count until the data reports are found; once the pointer is set, later
    // calls end here and register nothing twice.
    if (codec || !Util::Core::GetService<IHostDataReport>())
        return;
    codec = Com::Make<CReportHelper>();
    for (const Layout& layout : kLayouts)
        Util::DataReport::RegisterCodec(layout.report, codec.Get());
}

} // namespace

LPCWSTR CReportHelper::ClickReport(int id)
{
    // Number 1 gives entry 0 and 52 gives entry 51; 0 and 53 fail the range test before the table
    // is read.
    return id >= 1 && id <= static_cast<int>(kClickReports.size()) ? kClickReports[id - 1] : nullptr;
}

void CReportHelper::ReportClickData(int id)
{
    const LPCWSTR report = ClickReport(id);
    if (!report)
        return;
    const CYKStringW bsReport = report;
    FireExtensions<IReportExt>(VEZZO_HERE, L"OnReport(bsReport)",
                               [&](IReportExt* extension) { extension->OnReport(bsReport.c_str()); });
}

void CReportHelper::ReportOutcome(const LogSite& site, LPCWSTR text, LPCWSTR guid)
{
    LogRecord(site, LogLevel::Progress, LogKey::VezzoReport, text);
    AnnounceReport(site, guid);
}

void CReportHelper::AnnounceReport(const LogSite& site, LPCWSTR guid)
{
    // One converted text serves as the argument and in the scope's name, so the name shows the
    // GUID itself, where ReportClickData's shows the word bsReport.
    const CYKStringW report = TextOf(guid);
    FireExtensions<IReportExt>(site, L"OnReport(L\"" + report + L"\")",
                               [&](IReportExt* extension) { extension->OnReport(report.c_str()); });
}

void CReportHelper::IncReportData(int counter, DWORD amount)
{
    RegisterCodec();
    // Counter 55 gives index 2, the online status; 74 gives 21, the last row.
    const int index = counter - kFirstCounter;
    if (index < 0 || index >= static_cast<int>(std::size(kCounters)))
        return;
    Util::DataReport::IncHelper(kCounters[index].report, kCounters[index].key, amount);
}

void CReportHelper::ReleaseCodec()
{
    // Moving the pointer out empties the static before the codec is withdrawn, so a second call
    // finds nothing to do and a later count can register a new codec. The local reference keeps
    // the old one alive until UnRegisterCodec has returned.
    if (const ComPtr<IYKDataReportCodecExt> codec = std::move(RegisteredCodec()))
        Util::DataReport::UnRegisterCodec(codec.Get());
}

STDMETHODIMP CReportHelper::OnUnInit()
{
    ReleaseCodec();
    return S_OK;
}

STDMETHODIMP CReportHelper::GetExtension(REFIID point, DWORD, DWORD, IUnknown** extension)
{
    if (!extension)
        return E_INVALIDARG;
    *extension = nullptr;
    // Serves the codec point only. Detach passes the reference taken here on to the caller, who
    // has to release it; the object handed out is this component, not the codec that RegisterCodec
    // made.
    if (point != __uuidof(IYKDataReportCodecExt))
        return E_NOINTERFACE;
    *extension = ComPtr<IYKDataReportCodecExt>(this).Detach();
    return S_OK;
}

void CReportHelper::Code(DWORD reportId)
{
    for (const Layout& layout : kLayouts) {
        if (layout.report != reportId)
            continue;
        // The number advances only for a key that is there: Actions codes its two keys as fields 1
        // and 2 and skips five null slots. A report id without a layout codes nothing.
        for (BYTE field = 1; const LPCWSTR key : layout.fields) {
            if (key)
                CodeWord(field++, key);
        }
    }
}
