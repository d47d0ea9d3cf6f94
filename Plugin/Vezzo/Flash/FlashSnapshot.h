// Renders still pictures of avatars: runs the snapshot movie in an engine inside a hidden window, asks it to draw a
// user's avatar from his avatar XML or a single movie, and writes the JPG that the movie sends back as text to the
// file that the caller names. The snapshot service creates one with new, sends it one request at a time, and deletes
// it, also from inside a completion; the window and the engine stay between requests until something fails.
// User-interface thread.
#pragma once

#include "Flash/IFlashEngine.h"

#include "Sdk/Strings.h"

#include <optional>

// The caller's side: one completion per request, with a code of SnapshotResult.
struct IFlashSnapshotSink : IUnknown {
    STDMETHOD(OnSnapshotComplete)(int result) = 0;
    STDMETHOD(OnSnapshotSWFComplete)(int result) = 0;
};
COM_INTERFACE(IFlashSnapshotSink, IUnknown, "{B35F4C6A-18A0-40AF-BFAD-8DDC19F94496}");

namespace SnapshotResult {
constexpr int Success = 0;
// From the movie.
constexpr int AvatarXmlMissing = 1;
constexpr int AvatarXmlBroken = 2;
constexpr int ItemMissing = 3;
// From the movie, or when the picture's text does not match its length.
constexpr int JpgFailed = 4;
// From the movie, or when the file cannot be written in full.
constexpr int NotStored = 5;
// From the movie, or when no window or engine can be made.
constexpr int Failed = 6;
constexpr int PlayerTooOld = 10;
constexpr int MovieNotLoaded = 11;
// The movie's answer lacks its name or arguments.
constexpr int Malformed = -1;
} // namespace SnapshotResult

class CFlashSnapshot : public IFlashEventSink {
public:
    CFlashSnapshot();
    CFlashSnapshot(const CFlashSnapshot&) = delete;
    CFlashSnapshot& operator=(const CFlashSnapshot&) = delete;
    virtual ~CFlashSnapshot();

    // The user's avatar, drawn from his avatar XML with items loaded from the base. E_FAIL after an early completion
    // (Failed, PlayerTooOld, MovieNotLoaded); otherwise the movie is asked, and the completion comes with its answer.
    HRESULT MakeSnapshot(LPCWSTR flashFile, LPCWSTR avatarXml, LPCWSTR baseUrl, LPCWSTR snapshot,
                         IFlashSnapshotSink* sink);
    // The same for a single movie, with OnSnapshotSWFComplete.
    HRESULT MakeSnapshotFromSWF(LPCWSTR flashFile, LPCWSTR swfUrl, LPCWSTR snapshot, IFlashSnapshotSink* sink);

    // IFlashEventSink: the movie's answer.
    HRESULT OnEvent(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* excepInfo, UINT* argErr) override;

private:
    HRESULT Prepare(bool fromSwf, LPCWSTR flashFile, LPCWSTR snapshot, IFlashSnapshotSink* sink);
    bool MakeWindowAndEngine();
    void ReleaseEngine();
    // Fails the request early; the sink may delete this object.
    HRESULT FailEarly(bool fromSwf, int result);
    std::optional<int> ReadAnswer(const CYKStringW& request);
    int WritePicture(const CYKStringW& payload);

    ComPtr<IGFWindow> m_window;
    ComPtr<IFlashEngine> m_engine;
    ComPtr<IFlashSnapshotSink> m_sink;
    CYKStringW m_outputFile;
};
