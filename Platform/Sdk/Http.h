// The host's HTTP transfers.
#pragma once

#include "Sdk/Data.h"

#include <memory>

// How a transfer ended.
namespace HttpError {
constexpr DWORD None = 0;
// The address is not an http or https one, or a field cannot be put into a header.
constexpr DWORD BadRequest = 1;
// The server answered with a status other than 2xx.
constexpr DWORD Status = 2;
// No answer could be had from the server.
constexpr DWORD Unreachable = 3;
constexpr DWORD TooLarge = 4;
// The answer broke off, or did not come in time.
constexpr DWORD Interrupted = 5;

constexpr bool IsNetworkFailure(DWORD error)
{
    return error == Unreachable || error == Interrupted;
}
} // namespace HttpError

class CYKHttpDownload;

class CYKHttpDownloadSink {
public:
    // The sink may cancel, restart or destroy the download from inside this call.
    virtual void OnDownloadComplete(CYKHttpDownload* download, DWORD error) = 0;

protected:
    ~CYKHttpDownloadSink() = default;
};

namespace Host {
class HttpTransfer;
}

// One transfer at a time, owned by whoever wants it; destroying it cancels. The answer stays with the object until the
// next start or a cancel, and nothing reaches the disk before MoveDownloadFile.
class YKHOST_API CYKHttpDownload {
public:
    static constexpr DWORD kTimeoutMs = 30000;
    static constexpr size_t kMaxBodySize = 16 * 1024 * 1024;

    CYKHttpDownload() = default;
    CYKHttpDownload(const CYKHttpDownload&) = delete;
    CYKHttpDownload& operator=(const CYKHttpDownload&) = delete;
    ~CYKHttpDownload();

    // The sink may be null; no reference is taken.
    void SetUIInterface(CYKHttpDownloadSink* sink) { m_sink = sink; }

    // A header of the next request only. Numbers go in decimal, bytes in hexadecimal.
    void AddInfo(LPCWSTR name, const CYKStringW& value);
    void AddInfo(LPCWSTR name, DWORD value);
    void AddInfo(LPCWSTR name, std::span<const BYTE> value);

    // Cancels the running transfer. Completes exactly once and never from inside this call, even for an address that
    // cannot be asked. False, with no completion, only while no host runs.
    bool Download(const CYKStringW& url);
    // No completion follows, and the answer is dropped.
    void CancelDownload();

    // 0 until the server has answered.
    DWORD GetStatusCode() const;
    // A header of the answer, as text.
    bool QueryInfo(LPCWSTR name, CYKStringW* value) const;
    // A header of the answer that is the base64 form of exactly that many bytes.
    bool QueryInfo(LPCWSTR name, BYTE* value, DWORD length) const;

    // The MD5 digest of what was received, for checking it before it gets a name. False unless the transfer succeeded.
    bool GetDownloadHash(CYKBuffer* hash) const;
    // Puts what was received at the path in one step, or fails and leaves what is there alone.
    bool MoveDownloadFile(const CYKStringW& path) const;

protected:
    // With a form, a POST.
    bool Start(const CYKStringW& url, std::optional<CYKStringA> form);

private:
    CYKHttpDownloadSink* m_sink = nullptr;
    std::vector<std::pair<CYKStringW, CYKStringW>> m_fields;
    std::shared_ptr<Host::HttpTransfer> m_transfer;
};

// Posts a form. The answer arrives as a download does.
class CYKHttpUploadBuffer : public CYKHttpDownload {
public:
    bool UploadFile(const CYKStringW& url, const CYKStringA& body) { return Start(url, body); }
    void CancelUpload() { CancelDownload(); }
};
