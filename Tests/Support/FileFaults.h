// Faults of the file system, injected below everything that the plug-in, the host and the cabinet library do with
// files: the kernel32 file functions that those modules import are redirected to counters, which pass every call on
// until the armed one. That one fails as a bad disk would, or ends the process on the spot, as a power cut would,
// with a write cut in half.
//
//     FileFaults faults(dataFolder());
//     faults.Arm(FileFaults::Mode::Fail, 17);
//     ...                                   // the 17th operation on a file of the data folder fails
//     faults.Disarm();
//     EXPECT_TRUE(faults.Fired());
//
// Only operations on files below the folder count: opening, reading, writing, moving, copying, deleting and making
// folders. Looking at a file's attributes does not. One at a time, owned by the test; the counters are atomic, since
// the host's workers write files too.
#pragma once

#include <windows.h>

#include <string>

class FileFaults {
public:
    enum class Mode {
        // Counts and passes everything on.
        Count,
        // The armed operation fails; those after it pass again.
        Fail,
        // The process ends at the armed operation, without any clean-up; a write writes half of its bytes first.
        Stop,
    };

    // Redirects the imports of the test program, of the host and of the cabinet library, once for the process.
    explicit FileFaults(const std::wstring& folder);
    ~FileFaults();
    FileFaults(const FileFaults&) = delete;
    FileFaults& operator=(const FileFaults&) = delete;

    // Counts from 0 again; in the modes that strike, the operation with this number (from 1) is struck.
    void Arm(Mode mode, unsigned operation = 0);
    void Disarm();

    // Operations counted since Arm.
    unsigned Count() const;
    bool Fired() const;
    // What the struck operation was, with its file, to tell which step a failing case broke.
    std::wstring Struck() const;

    // The exit code of a process that a fault ended.
    static constexpr UINT kStoppedExitCode = 0xDEAD;
};
