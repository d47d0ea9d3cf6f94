// Runs the head editor: the snapshot movie in an engine inside an element of its owner, started with "initEditor".
// The movie tells two things back: the rectangle that the user marked ("onSelectedBounds") and the finished picture
// ("onImageData"), which is written as a JPG to the output file before the result goes to the owner. The custom-head
// page's editor and the head cropper each create one with new and delete it with themselves. User-interface thread.
#pragma once

#include "Core/GFMessageListenerHelper.h"
#include "Flash/IFlashEngine.h"

#include "Sdk/Strings.h"

// The owner's side.
struct IFlashHeadSink : IUnknown {
    // A code of HeadImageResult.
    STDMETHOD(OnImageData)(long result) = 0;
    // In the movie's coordinates; none is negative.
    STDMETHOD(OnSelectedBounds)(long x, long y, long width, long height) = 0;
};
COM_INTERFACE(IFlashHeadSink, IUnknown, "{072D52CE-A67A-4610-85AF-770C7CFEF8A5}");

namespace HeadImageResult {
constexpr long Written = 0;
// Any other code that the movie reports is passed on as it is.
constexpr long BadPayload = 20;
constexpr long NotStored = 21;
} // namespace HeadImageResult

// The modes of the editor.
namespace HeadEditorMode {
// The user marks the head on his avatar.
constexpr int Avatar = 0;
// The user makes a head picture of his own.
constexpr int Diy = 1;
// The user marks the head on the picture that the editor of his own made.
constexpr int DiyResult = 2;
} // namespace HeadEditorMode

class CFlashHead : public IFlashEventSink {
public:
    CFlashHead();
    CFlashHead(const CFlashHead&) = delete;
    CFlashHead& operator=(const CFlashHead&) = delete;
    virtual ~CFlashHead();

    // E_INVALIDARG, changing nothing, for a null movie, user number, data folder, client version or information
    // address. E_FAIL when no engine can be made or created in the parent, or the player is older than version 9;
    // otherwise what the movie's "initEditor" call answers. A second call keeps the engine, takes the new sink and
    // output file, and loads and starts the movie again.
    HRESULT Init(LPCWSTR movie, LPCWSTR outputFile, IGFElement* parent, const RECT* rect, const POINT* offset, int mode,
                 LPCWSTR userNumber, BOOL isAvatarUser, BOOL isVip, int vasLevel, LPCWSTR dataFolder,
                 LPCWSTR clientVersion, LPCWSTR infoUrl, IFlashHeadSink* sink, LPCWSTR previewFile);
    // Later results go nowhere.
    HRESULT ReleaseSink();

    // IFlashEventSink: the movie's calls.
    HRESULT OnEvent(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                    EXCEPINFO* excepInfo, UINT* argErr) override;

private:
    HRESULT OnImageData(const CYKStringW& request);
    HRESULT OnSelectedBounds(const CYKStringW& request);
    long WritePicture(const CYKStringW& payload, size_t count);
    void ReleaseEngine();

    ComPtr<IFlashHeadSink> m_sink;
    ComPtr<IFlashEngine> m_engine;
    CYKStringW m_outputFile;
    CGFMessageListenerHelper<CFlashHead> m_messages{this};
};

namespace VezzoHelper {

// Starts the head editor of the client in the parent for the user who is logged in, with the snapshot movie, and the
// head preview file as the picture that the movie writes. E_INVALIDARG without a client or sink; E_FAIL when there
// is no snapshot movie or the client cannot start.
HRESULT InitFlashHead(CFlashHead* head, IGFElement* parent, const RECT* rect, const POINT* offset, int mode,
                      IFlashHeadSink* sink);

} // namespace VezzoHelper
