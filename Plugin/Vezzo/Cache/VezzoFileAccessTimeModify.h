// Refreshes the last-access time of the cached files that the plug-in uses, so that a cleaner that goes by access
// times leaves them alone: movies, XML files, item movies, snapshots and still pictures. Managers hand it the paths of
// what they open or check, and the file manager the users whose avatars are shown; a user is expanded into his files
// later. The work is done a little at a time whenever the host's user-interface thread is idle, and each file and
// user is handled once in a run. On systems older than Vista nothing is done.
//
// One for the process, created at first use and never destroyed; its users call it directly. User-interface thread.
#pragma once

#include "Sdk/Strings.h"

#include <deque>
#include <map>

class CVezzoFileAccessTimeModify {
public:
    // The idle passes: one expands a queued user, the other touches a few files.
    static constexpr UINT kIdleExpandUin = 1010;
    static constexpr UINT kIdleModifyFiles = 1011;
    static constexpr int kPerRound = 10;

    static CVezzoFileAccessTimeModify& GetInstance();

    // A refresher of its own; the plug-in uses the one of GetInstance.
    CVezzoFileAccessTimeModify() = default;
    ~CVezzoFileAccessTimeModify();
    CVezzoFileAccessTimeModify(const CVezzoFileAccessTimeModify&) = delete;
    CVezzoFileAccessTimeModify& operator=(const CVezzoFileAccessTimeModify&) = delete;

    // Queues a file, by the path as given, unless it was queued before. Without arm it waits for the next armed pass.
    void AddFile(const CYKStringW& path, BOOL arm);
    // Queues a user, whose files are collected in a later pass.
    void AddFile(DWORD uin, BOOL arm);

private:
    class IdleRelay;

    enum UinState { Queued = 0, Expanded = 1 };

    HRESULT OnIdleCallback(UINT id);
    void CheckUinMap();
    int InternalModifyAccessTime();
    void AddUinFiles(DWORD uin);
    void ResetIdleCallback();

    // What the host calls while a pass is armed. It lives only while the host holds it, so that a refresher that
    // outlives a host holds nothing of it.
    IdleRelay* m_pIdleCallback = nullptr;
    std::deque<CYKStringW> m_vecPendingFiles;
    std::map<DWORD, int> m_mapUin;
    std::map<CYKStringW, int> m_mapFiles;
    int m_nPerRound = kPerRound;
};
