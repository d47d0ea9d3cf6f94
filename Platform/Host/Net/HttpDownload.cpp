#include "Host/Net/Http.h"

#include "Sdk/Files.h"

namespace {

int Base64Value(wchar_t c)
{
    if (c >= L'A' && c <= L'Z')
        return c - L'A';
    if (c >= L'a' && c <= L'z')
        return c - L'a' + 26;
    if (c >= L'0' && c <= L'9')
        return c - L'0' + 52;
    if (c == L'+')
        return 62;
    if (c == L'/')
        return 63;
    return -1;
}

// The bytes of a base64 text; its padding may be left out, but nothing else.
std::optional<std::vector<BYTE>> DecodeBase64(std::wstring_view text)
{
    size_t padding = 0;
    while (!text.empty() && text.back() == L'=') {
        text.remove_suffix(1);
        ++padding;
    }
    if (text.size() % 4 == 1 || (padding != 0 && (text.size() + padding) % 4 != 0))
        return std::nullopt;
    std::vector<BYTE> bytes;
    unsigned bits = 0;
    int count = 0;
    for (const wchar_t c : text) {
        const int value = Base64Value(c);
        if (value < 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<BYTE>(bits >> count));
            bits &= (1u << count) - 1;
        }
    }
    // The bits left over belong to no byte, and a proper encoder leaves them clear.
    if (bits != 0)
        return std::nullopt;
    return bytes;
}

} // namespace

CYKHttpDownload::~CYKHttpDownload()
{
    CancelDownload();
}

void CYKHttpDownload::AddInfo(LPCWSTR name, const CYKStringW& value)
{
    m_fields.emplace_back(TextOf(name), value);
}

void CYKHttpDownload::AddInfo(LPCWSTR name, DWORD value)
{
    AddInfo(name, std::to_wstring(value));
}

void CYKHttpDownload::AddInfo(LPCWSTR name, std::span<const BYTE> value)
{
    AddInfo(name, Util::Encode::Encode16(value));
}

bool CYKHttpDownload::Download(const CYKStringW& url)
{
    return Start(url, std::nullopt);
}

bool CYKHttpDownload::Start(const CYKStringW& url, std::optional<CYKStringA> form)
try {
    CancelDownload();
    auto fields = std::exchange(m_fields, {});
    Host::Http* const http = Host::Http::Current();
    if (!http)
        return false;
    Host::HttpTransfer::Request request{
        .url = url, .form = std::move(form), .fields = std::move(fields), .timeoutMs = http->Timeout()};
    // Nothing may follow the sink's call: it may destroy this object.
    m_transfer = http->Start(std::move(request), [this](DWORD error) {
        if (m_sink)
            m_sink->OnDownloadComplete(this, error);
    });
    return true;
} catch (const std::bad_alloc&) {
    return false;
}

void CYKHttpDownload::CancelDownload()
{
    if (const auto transfer = std::exchange(m_transfer, nullptr))
        transfer->Cancel();
}

DWORD CYKHttpDownload::GetStatusCode() const
{
    const auto* answer = m_transfer ? m_transfer->Delivered() : nullptr;
    return answer ? answer->status : 0;
}

bool CYKHttpDownload::QueryInfo(LPCWSTR name, CYKStringW* value) const
{
    const auto* answer = m_transfer ? m_transfer->Delivered() : nullptr;
    if (!answer || !name || !value)
        return false;
    const auto found =
        std::ranges::find_if(answer->headers, [name](const auto& header) { return EqualsNoCase(header.first, name); });
    if (found == answer->headers.end())
        return false;
    *value = found->second;
    return true;
}

bool CYKHttpDownload::QueryInfo(LPCWSTR name, BYTE* value, DWORD length) const
{
    CYKStringW text;
    if (!value || !QueryInfo(name, &text))
        return false;
    const auto bytes = DecodeBase64(text);
    if (!bytes || bytes->size() != length)
        return false;
    std::ranges::copy(*bytes, value);
    return true;
}

bool CYKHttpDownload::GetDownloadHash(CYKBuffer* hash) const
{
    const auto* answer = m_transfer ? m_transfer->Delivered() : nullptr;
    if (!answer || answer->error != HttpError::None || answer->digest.empty() || !hash)
        return false;
    hash->SetData(answer->digest.data(), static_cast<DWORD>(answer->digest.size()));
    return true;
}

bool CYKHttpDownload::MoveDownloadFile(const CYKStringW& path) const
{
    const auto* answer = m_transfer ? m_transfer->Delivered() : nullptr;
    if (!answer || answer->error != HttpError::None)
        return false;
    return Util::FS::WriteWholeFile(path, answer->body);
}
