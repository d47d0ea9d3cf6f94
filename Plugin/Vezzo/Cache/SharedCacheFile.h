// A file of the plug-in's data folder that every user shares and that the server keeps a newer version of: the client
// movie, the snapshot movie, a default avatar or its snapshot. The copy in use is never written while the plug-in
// runs, since a player may have it open: a new version waits beside it, under its name followed by ".tmp", and takes
// its place when its manager is next initialised, at the next start. A download takes that waiting name only once its
// digest has matched the server's, so nothing unverified is ever put in use.
//
// A plain value that its manager holds; it keeps no state but the file's name. User-interface thread.
#pragma once

#include "Sdk/Http.h"

class CSharedCacheFile {
public:
    enum class Promotion {
        NothingWaiting,
        Replaced,
        // The waiting file stays, to be tried again at the next start.
        Failed,
    };

    explicit CSharedCacheFile(CYKStringW fileName) : m_fileName(std::move(fileName)) {}

    // In the plug-in's data folder, whether or not it exists.
    CYKStringW InUsePath() const;
    CYKStringW WaitingPath() const;
    // The copy installed with the plug-in, which serves until a first download has been put in use.
    CYKStringW ShippedPath() const;

    bool IsInUse() const;
    // The copy in use when it exists, else the shipped copy when that exists; empty when neither does.
    CYKStringW PathToLoad() const;

    // Whether the copy in use has exactly this digest; false for an empty digest or a file that cannot be read.
    bool InUseMatches(const CYKBuffer& hash) const;

    // Copies the waiting file over the one in use, and deletes it once that has succeeded.
    Promotion PromoteWaiting() const;

    // After a download that succeeded: what was received takes the waiting name, replacing an earlier waiting file,
    // when its digest equals the expected one. A download that does not match, or cannot be checked against a digest,
    // is dropped and nothing is written. Whether the waiting file is now the download.
    bool StageVerified(CYKHttpDownload& download, const CYKBuffer& expected) const;

private:
    CYKStringW m_fileName;
};

// A section of the host's settings shared by all users, where the version of a shared file is kept: a time stamp
// kept for one user would go on vouching for a file that another user's run has replaced. Null when the settings
// or the section cannot be had.
ComPtr<IYKData> OpenSharedSection(LPCWSTR name);

// The digest of a file, when it can be read.
bool HashOfFile(const CYKStringW& path, CYKBuffer* hash);

// Where a movie's manager keeps the version of the last download that it accepted.
struct SharedVersionKeys {
    LPCWSTR section;
    LPCWSTR timeStamp;
    LPCWSTR hash;
};

// The stored time stamp (0 when none) and a copy of the stored digest (left as the caller set it when none), so that
// a caller who fills in a placeholder does not write into the settings. E_POINTER for a null out, E_FAIL without the
// section.
HRESULT ReadSharedVersion(const SharedVersionKeys& keys, DWORD* timeStamp, IYKBuffer** hash);

// Describes the file at the path as the version of that time stamp when it has the expected digest; any other file is
// deleted, and nothing is stored. Without the section nothing is stored and the file stays.
bool SaveSharedVersion(const SharedVersionKeys& keys, DWORD timeStamp, const CYKStringW& path,
                       const CYKBuffer& expected);
