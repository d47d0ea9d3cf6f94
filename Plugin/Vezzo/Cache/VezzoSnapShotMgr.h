// The snapshot service: makes still JPG pictures of avatars with the snapshot movie, one at a time. The avatar loader
// asks for a user's snapshot once his avatar XML and items are cached; the default avatars ask for one of each of
// their movies. Requests wait in two queues, first in first out, those of avatar XML files before those of movies.
// Each is handed to a renderer that runs the movie in a hidden window; its answer is counted, stored as the time stamp
// of the avatar XML that the picture was made from, announced on IVezzoSnapShotExt, and the next request starts
// 300 ms later. A renderer that does not answer within 20 s is discarded with its window, so that a late picture can
// never be taken for the next user's, and the request gets no answer. The renderer is also dropped when the queues run
// empty. The service also keeps the snapshot movie itself current.
//
// Created by the host as a component; user-interface thread.
#pragma once

#include "Cache/SnapShotMovieUpkeep.h"
#include "Core/Holders.h"
#include "Flash/FlashSnapshot.h"
#include "Services/IVezzoSnapShotMgr.h"

#include <deque>
#include <memory>

class CYKVezzoSnapShotMgr final : public Com::CoClass<IVezzoSnapShotMgr, IPluginComponent, IFlashSnapshotSink> {
public:
    static constexpr UINT kNextTaskTimerId = 10001;
    static constexpr DWORD kNextTaskDelayMs = 300;
    static constexpr UINT kNoAnswerTimerId = 10002;
    static constexpr DWORD kNoAnswerMs = 20000;

    static constexpr wchar_t kSection[] = L"Vezzo";
    static constexpr wchar_t kTimeStampArray[] = L"arySnapShotTimeStamp";

    CYKVezzoSnapShotMgr();
    ~CYKVezzoSnapShotMgr() override;

    // IVezzoSnapShotMgr
    STDMETHODIMP GetSnapShot(DWORD uin, BSTR avatarXml) override;
    STDMETHODIMP GetSnapShotFromSwf(DWORD key, BSTR movie) override;
    STDMETHODIMP GetSnapShotMoviePath(BSTR* path) override;
    STDMETHODIMP UpdateSnapShotMovie(DWORD serverTimeStamp, IYKBuffer* serverHash) override;
    STDMETHODIMP GetUserSnapShot(DWORD uin, BSTR* jpg, DWORD* timeStamp) override;
    STDMETHODIMP GetLocalSnapShotMovieInfo(DWORD* timeStamp, IYKBuffer** hash) override;

    // IPluginComponent
    STDMETHODIMP OnInit() override;
    STDMETHODIMP OnUnInit() override;

    // IFlashSnapshotSink: the renderer's answers.
    STDMETHODIMP OnSnapshotComplete(int result) override;
    STDMETHODIMP OnSnapshotSWFComplete(int result) override;

private:
    // The key is the user number of an avatar XML, or the caller's key of a movie.
    struct Task {
        DWORD key;
        CYKStringW file;
    };

    // Each starts the first task of its queue, which must not be empty.
    HRESULT MakeSnapShotFromXML();
    HRESULT MakeSnapShotFromSwf();
    HRESULT StartNext();
    HRESULT KeGetSnapshot(const CYKStringW& flashFile, const CYKStringW& avatarXml, const CYKStringW& baseUrl,
                          const CYKStringW& snapshot);
    HRESULT KeGetSnapshotFromSWF(const CYKStringW& flashFile, const CYKStringW& swfUrl, const CYKStringW& snapshot);
    // The renderer, made when there is none; null when it cannot be made.
    CFlashSnapshot* Renderer();
    void ReportSnapShotResult(int result);
    void FinishTask();
    HRESULT OnTimer(UINT id);

    static CYKStringW GetUserLocalSnapShotDir(DWORD uin, BOOL create);
    static CYKStringW GetUserSnapShotFile(DWORD uin);
    static HRESULT GetUserLocalSnapShotFileTimeStamp(DWORD uin, DWORD* timeStamp);
    static HRESULT SaveUserLocalSnapShotFileTimeStamp(DWORD uin, DWORD timeStamp);

    std::deque<Task> m_xmlTasks;
    std::deque<Task> m_swfTasks;
    DWORD m_dwCurUin = 0;
    BOOL m_busy = FALSE;
    std::unique_ptr<CFlashSnapshot> m_renderer;
    DWORD m_startTick = 0;

    CSnapShotMovieUpkeep m_movie;
    // Bound while the component is initialised.
    CYKTimerCallback<CYKVezzoSnapShotMgr> m_timer{this};
};
