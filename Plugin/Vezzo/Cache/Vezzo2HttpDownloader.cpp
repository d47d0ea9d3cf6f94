#include "Cache/Vezzo2HttpDownloader.h"

#include "Core/HostAccess.h"
#include "Core/ReportHelper.h"

CVezzo2HttpDownloader::CVezzo2HttpDownloader()
{
    Com::Module::Lock();
    m_download.SetUIInterface(this);
}

CVezzo2HttpDownloader::~CVezzo2HttpDownloader()
{
    m_download.SetUIInterface(nullptr);
    Com::Module::Unlock();
}

STDMETHODIMP CVezzo2HttpDownloader::Download(const ItemDownloadEntry* entry, IVezzo2DownloadCallback* callback)
try {
    m_callback = callback;
    if (entry)
        m_entry = *entry;
    VEZZO_LOG(LogKey::Vezzolog, L"CVezzo2HttpDownloader::Download strURL = %s", m_entry.url);
    // A transfer that cannot start still completes, so its outcome is heard there.
    m_download.Download(m_entry.url);
    return S_OK;
}
COM_CATCH_RETURN()

bool CVezzo2HttpDownloader::IsFromItemServer() const
{
    CYKStringW server;
    return m_download.QueryInfo(L"Server", &server) && EqualsNoCase(server, TextOf(LoadPluginString(kServerTagKey)));
}

void CVezzo2HttpDownloader::LogResult(long result) const
{
    LogRecord(LogSite{VEZZO_WIDEN(__FILE__), __LINE__, "void CVezzo2HttpDownloader::CallBackHttpDownloadSink()"},
              LogLevel::Progress, LogKey::Vezzolog,
              L"CVezzo2HttpDownloader::OnDownloadComplete result = %d strURL = %s", result, m_entry.url);
}

// The loader lets go of this object while it hears the result, so nothing of it is touched after that call but the
// reports, which need none of its fields.
void CVezzo2HttpDownloader::OnDownloadComplete(CYKHttpDownload* download, DWORD error)
try {
    IVezzo2DownloadCallback* const callback = m_callback;
    if (!callback)
        return;
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    const ItemDownloadEntry entry = m_entry;

    if (error == HttpError::None) {
        CReportHelper::ReportOutcome(VEZZO_HERE, L"ITEM文件http下载成功", L"7FEC1724-08BB-4368-8B24-F61A89444B69");
        if (!IsFromItemServer()) {
            VEZZO_LOG_AT(LogLevel::Check, LogKey::Vezzo, L"下载的Item Server字段缺失或者错误,Item 地址为：%s",
                         entry.url);
            LogResult(kResultWrongServer);
            callback->OnDownloadCallback(kResultWrongServer, download, &entry);
            CReportHelper::ReportOutcome(VEZZO_HERE, L"ITEM文件http头部字段校验失败",
                                         L"0F2182E1-A7DD-46a9-8D44-25B4891095A8");
            return;
        }
        LogResult(0);
        callback->OnDownloadCallback(0, download, &entry);
        CReportHelper::ReportOutcome(VEZZO_HERE, L"ITEM文件http头部字段校验成功",
                                     L"1B550490-AB90-4402-B174-CFF9B2D5263B");
        return;
    }

    CReportHelper::ReportOutcome(VEZZO_HERE, L"ITEM文件HTTP下载失败", L"30C62ACF-8BF1-45b6-AB71-E8F5832D82E1");
    if (HttpError::IsNetworkFailure(error))
        CReportHelper::ReportOutcome(VEZZO_HERE, L"ITEM文件HTTP下载失败(网络失败)",
                                     L"78E283A4-7D66-4fc5-8F62-91491C0D2ED6");
    if (const DWORD status = m_download.GetStatusCode(); status == 500 || status == 404 || status == 400)
        CReportHelper::ReportOutcome(VEZZO_HERE, L"ITEM文件HTTP下载失败(逻辑失败)",
                                     L"CBDE009B-A06F-43eb-92D2-1525DED5B8DF");
    LogResult(static_cast<long>(error));
    callback->OnDownloadCallback(static_cast<long>(error), download, &entry);
} catch (...) {
    // Nothing may leave for the host's transfer.
}
