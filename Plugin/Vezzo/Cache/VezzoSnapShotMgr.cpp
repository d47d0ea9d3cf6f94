/*
 * Queues requests for pictures, has a renderer make them one at a time, and announces the outcome.
 * A request goes into one of two queues; StartNext takes a task out and hands it to the renderer
 * with this object as its sink. The answer comes back through OnSnapshotComplete or
 * OnSnapshotSWFComplete, and FinishTask then sets a timer whose handler, OnTimer, starts the next
 * task. Since answers carry only a result code, m_dwCurUin tells whose picture it is, and m_busy
 * keeps later requests waiting. OnInit must come first, because it binds the timer that this cycle
 * depends on.
 */
#include "Cache/VezzoSnapShotMgr.h"

#include "Core/ExtensionList.h"
#include "Core/HostAccess.h"
#include "Core/Log.h"
#include "Core/ReportHelper.h"
#include "Core/UinTimeStamps.h"
#include "Sdk/Files.h"
#include "Sdk/Stores.h"
#include "Services/IMainFilmMgr.h"
#include "Services/IVezzo2FileLoader.h"
#include "Services/IYKBaseImageUpdateMgr.h"

namespace {

// The log line of each result that the movie itself gives.
constexpr LPCWSTR kResultLines[] = {
    L"Vezzo快照上报：合成本地快照数据反馈代码0，成功",       L"Vezzo快照上报：本地快照数据反馈代码1，XML文件不存在",
    L"Vezzo快照上报：本地快照数据反馈代码2 XML文件解析失败", L"Vezzo快照上报：本地快照数据反馈代码3 加载ITEM失败",
    L"Vezzo快照上报：本地快照数据反馈代码4 生成JPG失败",     L"Vezzo快照上报：本地快照数据反馈代码5 文件存储失败",
    L"Vezzo快照上报：本地快照数据反馈代码6 其他失败情况",
};

// Null when the store service is missing or gives no array, so callers test the result before
// using it.
ComPtr<IYKArray> OpenTimeStamps()
{
    ComPtr<IYKArray> records;
    if (const auto store = Util::Core::GetService<IHostConfigStore>())
        store->OpenArray(CYKVezzoSnapShotMgr::kSection, StoreScope::Global, CYKVezzoSnapShotMgr::kTimeStampArray,
                         &records);
    return records;
}

// Applied to the paths that the renderer reads: the movie, the avatar XML or movie to draw, and
// the base folder. The path of the picture to be written is passed on unconverted.
CYKStringW PureFile(const CYKStringW& path)
{
    return FS::ConvertToPureFile(path);
}

} // namespace

CYKVezzoSnapShotMgr::CYKVezzoSnapShotMgr() = default;

// Waiting tasks go without answers.
CYKVezzoSnapShotMgr::~CYKVezzoSnapShotMgr()
{
    // Pending timers go first, since their callback leads back to this object. The renderer is
    // then dropped by hand, while the timer and movie members declared after it still exist.
    YKTimer::EraseTimerCallback(m_timer, YKTimer::kAllIds);
    m_renderer.reset();
}

STDMETHODIMP CYKVezzoSnapShotMgr::OnInit()
try {
    m_timer.Bind(&CYKVezzoSnapShotMgr::OnTimer);
    m_movie.OnInit();
    return S_OK;
}
COM_CATCH_RETURN()

// With the timers gone no task can follow. The renderer holds the service as its sink, so it goes now, or neither
// would ever be freed.
STDMETHODIMP CYKVezzoSnapShotMgr::OnUnInit()
{
    m_timer.Unbind();
    YKTimer::EraseTimerCallback(m_timer, YKTimer::kAllIds);
    m_xmlTasks.clear();
    m_swfTasks.clear();
    // The timers that would clear this flag are gone. Left set, it would make requests after a new
    // OnInit wait in the queue with nothing to start them.
    m_busy = FALSE;
    m_renderer.reset();
    return S_OK;
}

// Requests

STDMETHODIMP CYKVezzoSnapShotMgr::GetSnapShot(DWORD uin, BSTR avatarXml)
try {
    // Zero is no usable user here: OnSnapshotComplete announces nothing for it.
    if (uin == 0)
        return E_FAIL;
    const CYKStringW file = TextOf(avatarXml);
    VEZZO_LOG(LogKey::Vezzolog,
              L"Vezzo快照：调用CYKVezzoSnapShotMgr::GetSnapShot 合成快照, dwUin = %lu, bsAvatarXml = %s", uin, file);
    // Only waiting tasks are compared, and the first request wins: if user 7 waits with a.xml, a
    // second request with b.xml changes nothing. A task being rendered has already left the queue,
    // so a request for the same user is then queued anew and gives a second picture.
    if (std::ranges::any_of(m_xmlTasks, [uin](const Task& task) { return task.key == uin; })) {
        VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：%u的快照正在合成队列等待中\r\n", uin);
        return S_OK;
    }
    // The task is queued even when nothing is running, so that StartNext alone decides the order.
    // Its result is not passed on: S_OK means that the request was accepted, not that a picture
    // will follow.
    m_xmlTasks.push_back({uin, file});
    if (!m_busy)
        StartNext();
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CYKVezzoSnapShotMgr::GetSnapShotFromSwf(DWORD key, BSTR movie)
try {
    const CYKStringW file = TextOf(movie);
    VEZZO_LOG(LogKey::Vezzolog,
              L"Vezzo快照：调用CYKVezzoSnapShotMgr::GetSnapShotFromSwf 合成快照, dwUin = %lu, inSwfFile = %s", key,
              file);
    if (std::ranges::any_of(m_swfTasks, [key](const Task& task) { return task.key == key; })) {
        VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：%lu的swf快照正在合成队列等待中\r\n", key);
        return S_OK;
    }
    m_swfTasks.push_back({key, file});
    // While a task is running, S_OK means only that this one is queued. Otherwise the result is
    // that of the task StartNext picks, which is an avatar XML if one is still waiting.
    return m_busy ? S_OK : StartNext();
}
COM_CATCH_RETURN()

STDMETHODIMP CYKVezzoSnapShotMgr::GetUserSnapShot(DWORD uin, BSTR* jpg, DWORD* timeStamp)
try {
    if (!jpg)
        return E_FAIL;
    // The path is worked out from the user number without looking at the disk, so success does not
    // mean that the picture exists.
    RETURN_IF_FAILED(HandOutText(GetUserSnapShotFile(uin), jpg));
    // A missing record does not fail the call; the caller then reads a time stamp of 0.
    if (timeStamp)
        GetUserLocalSnapShotFileTimeStamp(uin, timeStamp);
    return S_OK;
}
COM_CATCH_RETURN()

// The snapshot movie

STDMETHODIMP CYKVezzoSnapShotMgr::GetSnapShotMoviePath(BSTR* path)
try {
    return m_movie.GetSnapShotMovieFile(path, FALSE);
}
COM_CATCH_RETURN()

STDMETHODIMP CYKVezzoSnapShotMgr::UpdateSnapShotMovie(DWORD serverTimeStamp, IYKBuffer* serverHash)
try {
    return m_movie.UpdateSnapShotMovie(serverTimeStamp, serverHash);
}
COM_CATCH_RETURN()

STDMETHODIMP CYKVezzoSnapShotMgr::GetLocalSnapShotMovieInfo(DWORD* timeStamp, IYKBuffer** hash)
try {
    return m_movie.GetLocalSnapShotMovieInfo(timeStamp, hash);
}
COM_CATCH_RETURN()

// Making one snapshot

// Avatar XML files before movies.
HRESULT CYKVezzoSnapShotMgr::StartNext()
{
    if (!m_xmlTasks.empty())
        return MakeSnapShotFromXML();
    if (!m_swfTasks.empty())
        return MakeSnapShotFromSwf();
    return S_OK;
}

// A task that cannot start is dropped unanswered; the next request starts the one after it.
HRESULT CYKVezzoSnapShotMgr::MakeSnapShotFromXML()
{
    // The task leaves the queue before anything can fail, so one that cannot start does not block
    // those behind it.
    const Task task = std::move(m_xmlTasks.front());
    m_xmlTasks.pop_front();
    m_dwCurUin = task.key;
    VEZZO_LOG(LogKey::Vezzolog,
              L"Vezzo快照：CYKVezzoSnapShotMgr::MakeSnapShot,当前要合成的快照uin为%lu， 等待队列里还有%d个任务",
              task.key, static_cast<int>(m_xmlTasks.size()));

    CYKBSTR movie;
    // This and the next early return leave m_busy as it was, FALSE, because StartNext runs only
    // when no task is being rendered.
    if (FAILED(GetSnapShotMoviePath(movie.Put())))
        return E_FAIL;
    const auto mainFilm = Util::Core::GetService<IMainFilmMgr>();
    CYKBSTR baseFolder;
    if (!mainFilm || FAILED(mainFilm->GetMainFilmDir(baseFolder.Put())))
        return E_FAIL;

    // Called only for its side effect: GetUserSnapShotFile names the folder but does not create
    // it.
    GetUserLocalSnapShotDir(task.key, TRUE);
    // No stale picture stays while the new one is made.
    const CYKStringW snapshot = GetUserSnapShotFile(task.key);
    if (FS::IsFileExist(snapshot))
        FS::DeleteFileW(snapshot);

    const HRESULT started =
        KeGetSnapshot(PureFile(movie.Text()), PureFile(task.file), PureFile(baseFolder.Text()), snapshot);
    // Set even when the call failed, because the no-answer timer is running by then and will clear
    // it. An answer that came during the call does no harm either: the next-task timer clears the
    // flag 300 ms later. Without a renderer no timer was set, so the flag must stay FALSE.
    m_busy = m_renderer != nullptr;
    return started;
}

HRESULT CYKVezzoSnapShotMgr::MakeSnapShotFromSwf()
{
    const Task task = std::move(m_swfTasks.front());
    m_swfTasks.pop_front();
    m_dwCurUin = task.key;
    VEZZO_LOG(
        LogKey::Vezzolog,
        L"Vezzo快照：CYKVezzoSnapShotMgr::MakeSnapShotFromSwf,当前要合成的swf快照uin为%lu， 等待队列里还有%d个任务",
        task.key, static_cast<int>(m_swfTasks.size()));

    CYKBSTR movie;
    if (FAILED(GetSnapShotMoviePath(movie.Put())))
        return E_FAIL;
    CYKBSTR output;
    if (const auto defaults = Util::Core::GetService<IYKBaseImageUpdateMgr>())
        defaults->GetDefaultSnapShotPath(task.key, output.Put(), FALSE, TRUE);
    // As with the avatar XML, an old picture is removed first, so a file found there afterwards
    // comes from this run.
    if (!output.IsEmpty() && FS::IsFileExist(output.Text()))
        FS::DeleteFileW(output.Text());

    const HRESULT started = KeGetSnapshotFromSWF(PureFile(movie.Text()), PureFile(task.file), output.Text());
    m_busy = m_renderer != nullptr;
    return started;
}

// One renderer serves successive tasks until OnTimer or OnUnInit drops it. The non-throwing new
// turns a lack of memory for the object into null, which callers report as E_FAIL.
CFlashSnapshot* CYKVezzoSnapShotMgr::Renderer()
{
    if (!m_renderer)
        m_renderer.reset(new (std::nothrow) CFlashSnapshot());
    return m_renderer.get();
}

// The renderer may answer before this returns.
HRESULT CYKVezzoSnapShotMgr::KeGetSnapshot(const CYKStringW& flashFile, const CYKStringW& avatarXml,
                                           const CYKStringW& baseUrl, const CYKStringW& snapshot)
{
    VEZZO_LOG(LogKey::Vezzolog,
              L"Vezzo快照：开始调用合成快照的内核函数CYKVezzoSnapShotMgr::KeGetSnapshot，bsFlashFile = %s,\r\n "
              L"bsAvatarXml = %s,\r\n bsBaseUrl = %s,\r\n bsSnapshot= %s",
              flashFile, avatarXml, baseUrl, snapshot);
    CFlashSnapshot* const renderer = Renderer();
    if (!renderer)
        return E_FAIL;
    m_startTick = GetTickCount();
    CReportHelper::IncReportData(ReportCounter::SnapShot, 1);
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照上报：开始合成%lu的快照，当前时间为%lu", m_dwCurUin, m_startTick);
    // Must be set before the call: an answer given inside it erases this timer in FinishTask, and
    // a timer set afterwards would outlive its task.
    YKTimer::SetTimeout(kNoAnswerMs, m_timer, kNoAnswerTimerId);
    // The renderer can call back into this object, and the extensions told of the result may
    // release it; this reference keeps it alive until the call has returned.
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    return renderer->MakeSnapshot(flashFile.c_str(), avatarXml.c_str(), baseUrl.c_str(), snapshot.c_str(), this);
}

HRESULT CYKVezzoSnapShotMgr::KeGetSnapshotFromSWF(const CYKStringW& flashFile, const CYKStringW& swfUrl,
                                                  const CYKStringW& snapshot)
{
    VEZZO_LOG(LogKey::Vezzolog,
              L"Vezzo快照：开始调用合成快照的内核函数CYKVezzoSnapShotMgr::KeGetSnapshotFromSWF，bsFlashFile = "
              L"%s,\r\n bsSWFUrl = %s,\r\n bsSnapshot= %s",
              flashFile, swfUrl, snapshot);
    CFlashSnapshot* const renderer = Renderer();
    if (!renderer)
        return E_FAIL;
    // The same time limit applies, but no start tick is taken, since the answer for a movie
    // reports no duration.
    YKTimer::SetTimeout(kNoAnswerMs, m_timer, kNoAnswerTimerId);
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    return renderer->MakeSnapshotFromSWF(flashFile.c_str(), swfUrl.c_str(), snapshot.c_str(), this);
}

// Answers

STDMETHODIMP CYKVezzoSnapShotMgr::OnSnapshotComplete(int result)
try {
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：CYKVezzoSnapShotMgr::OnSnapshotCompleted, dwUin = %lu, nReSult = %u",
              m_dwCurUin, static_cast<unsigned>(result));
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    // Comes before the announcement, so that the time spent in the extensions is not counted as
    // rendering time.
    ReportSnapShotResult(result);
    if (result == SnapshotResult::Success) {
        if (const auto loader = Util::Core::GetService<IVezzo2FileLoader>()) {
            DWORD avatarTimeStamp = 0;
            DWORD functionTimeStamp = 0;
            loader->GetXmlInfo(m_dwCurUin, &avatarTimeStamp, &functionTimeStamp);
            // Saved before the announcement, so an extension that calls GetUserSnapShot from its
            // handler already reads the new time stamp. The value is the one the loader gives now,
            // at the answer, not one noted when the task started.
            SaveUserLocalSnapShotFileTimeStamp(m_dwCurUin, avatarTimeStamp);
        }
    }
    const DWORD uin = m_dwCurUin;
    if (uin != 0)
        FireExtensions<IVezzoSnapShotExt>(
            VEZZO_HERE, L"OnVezzoSnapShotComplete(m_dwCurUin, nResult)",
            [&](IVezzoSnapShotExt* extension) { extension->OnVezzoSnapShotComplete(uin, result); });
    FinishTask();
    return S_OK;
}
COM_CATCH_RETURN()

STDMETHODIMP CYKVezzoSnapShotMgr::OnSnapshotSWFComplete(int result)
try {
    VEZZO_LOG(LogKey::Vezzolog,
              L"Vezzo快照：CYKVezzoSnapShotMgr::OnSnapshotFromSWFCompleted, dwUin = %lu, nReSult = %u", m_dwCurUin,
              static_cast<unsigned>(result));
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    // Copied so that each extension gets the same key, whatever its handlers set off here. Unlike
    // a user number, a key of 0 is announced too.
    const DWORD key = m_dwCurUin;
    FireExtensions<IVezzoSnapShotExt>(
        VEZZO_HERE, L"OnSnapshotFromSWFCompleted(m_dwCurUin, nResult)",
        [&](IVezzoSnapShotExt* extension) { extension->OnSnapshotFromSWFCompleted(key, result); });
    FinishTask();
    return S_OK;
}
COM_CATCH_RETURN()

// The next task waits a moment, so that the renderer's call has returned first.
void CYKVezzoSnapShotMgr::FinishTask()
{
    // m_busy is not cleared here but in OnTimer, so requests made during the delay join the queue
    // instead of reaching the renderer early.
    YKTimer::SetTimeout(kNextTaskDelayMs, m_timer, kNextTaskTimerId);
    YKTimer::EraseTimerCallback(m_timer, kNoAnswerTimerId);
}

void CYKVezzoSnapShotMgr::ReportSnapShotResult(int result)
{
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照上报：快照合成完毕，返回值为%d，开始数据上报", result);
    if (result == SnapshotResult::Success) {
        const DWORD now = GetTickCount();
        // Counted in units of 10 ms. Unsigned subtraction stays right when the tick count wraps:
        // from 0xFFFFFF00 to 0x00000100 is 512 ms, which gives 51.
        const DWORD elapsed = (now - m_startTick) / 10;
        CReportHelper::IncReportData(ReportCounter::SnapShotTimeConsume, elapsed);
        VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照上报：快照合成完成时间为%u,快照发起时间为%lu,合成耗时%lu*10ms", now,
                  m_startTick, elapsed);
    } else {
        CReportHelper::IncReportData(ReportCounter::SnapShotFailed, 1);
        VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照上报：快照合成失败");
    }
    // The result serves as an offset into both the counters and the log lines, so it must lie from
    // 0 to 6. Result 3 raises the counter three after SnapShotResultSucceed, on top of the general
    // failure counter; a result outside the range gets only the latter.
    if (result >= 0 && result < static_cast<int>(std::size(kResultLines))) {
        CReportHelper::IncReportData(ReportCounter::SnapShotResultSucceed + result, 1);
        VEZZO_LOG(LogKey::Vezzolog, kResultLines[result]);
    }
}

// A renderer that has not answered goes with its window, so that nothing it still sends can arrive.
HRESULT CYKVezzoSnapShotMgr::OnTimer(UINT id)
{
    if (id != kNextTaskTimerId && id != kNoAnswerTimerId)
        return S_OK;
    // Cleared before StartNext, so that if the next task cannot start, a later request is able to
    // start the one after it.
    m_busy = FALSE;
    if (id == kNoAnswerTimerId) {
        VEZZO_LOG(LogKey::Vezzo, L"快照合成没有回调");
        m_renderer.reset();
    }
    if (m_xmlTasks.empty() && m_swfTasks.empty()) {
        m_renderer.reset();
        return S_OK;
    }
    [[maybe_unused]] const auto alive = Com::KeepAlive(this);
    StartNext();
    return S_OK;
}

// Files and time stamps

CYKStringW CYKVezzoSnapShotMgr::GetUserLocalSnapShotDir(DWORD uin, BOOL create)
{
    // The last digit of the user number picks one of ten folders: user 12345 gets the folder
    // vezzo5 and, in it, the file vezzo_12345.jpg.
    const CYKStringW folder = GetGlobalDataMiscDir() + Format(L"vezzo%lu\\", uin % 10);
    if (create && !FS::IsDirectoryExist(folder)) {
        VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：创建文件夹%s", folder);
        FS::CreateDirectoryW(folder);
    }
    return folder;
}

CYKStringW CYKVezzoSnapShotMgr::GetUserSnapShotFile(DWORD uin)
{
    return GetUserLocalSnapShotDir(uin, FALSE) + Format(L"vezzo_%lu.jpg", uin);
}

// The output is set to 0 before the lookup, so a caller that ignores the result, as
// GetUserSnapShot does, still reads a defined value. A user without a record gives E_FAIL.
HRESULT CYKVezzoSnapShotMgr::GetUserLocalSnapShotFileTimeStamp(DWORD uin, DWORD* timeStamp)
{
    if (!timeStamp)
        return E_FAIL;
    *timeStamp = 0;
    const ComPtr<IYKArray> records = OpenTimeStamps();
    if (!records)
        return E_FAIL;
    const std::optional<DWORD> stored = UinTimeStamps::Find(records.Get(), uin);
    if (!stored)
        return E_FAIL;
    *timeStamp = *stored;
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：读取%lu的本地快照时间戳为%lu", uin, *timeStamp);
    return S_OK;
}

// OnSnapshotComplete ignores a failure here: the picture is still announced, just without a newly
// stored time stamp.
HRESULT CYKVezzoSnapShotMgr::SaveUserLocalSnapShotFileTimeStamp(DWORD uin, DWORD timeStamp)
{
    const ComPtr<IYKArray> records = OpenTimeStamps();
    if (!records)
        return E_FAIL;
    RETURN_IF_FAILED(UinTimeStamps::Put(records.Get(), uin, timeStamp));
    VEZZO_LOG(LogKey::Vezzolog, L"Vezzo快照：设置%lu的本地快照时间戳为%lu", uin, timeStamp);
    return S_OK;
}
