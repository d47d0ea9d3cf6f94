/*
 * Sets up the client's own texts, its picture folder and the temporary-file service, and answers
 * questions about version, control bits and random numbers. The version and control-bit functions
 * read the current Client and answer 0 or false when there is none. Temporary paths come in a
 * round trip: CollectTempPaths fires an event, and the sinks answer through the service, which
 * adds to the client's list.
 */
#include "Host/Services/Client.h"

#include "Host/Runtime.h"

#include <random>
#include <versionhelpers.h>

namespace Host {

namespace {

// The client's own texts that plug-ins show.
constexpr std::pair<LPCWSTR, LPCWSTR> kTexts[] = {
    {L"platform:CF_MESSAGE_TITLE", L"提示"},
    {L"platform:CustomHead_FetchingAuthorized", L"正在获取上传权限，请稍后再试。"},
    // Before the service flags of a contact card.
    {L"platform:VASFlag_VasPrompt", L"Services"},
};

class TempFileCollector final : public Com::Object<IHostTempFileCollector> {
public:
    STDMETHODIMP AddTempPath(LPCWSTR path) override
    try {
        Client* client = Client::Current();
        if (!client)
            return E_UNEXPECTED;
        if (TextOf(path).empty())
            return E_INVALIDARG;
        client->AddTempPath(path);
        return S_OK;
    }
    COM_CATCH_RETURN()
};

} // namespace

Client::Client(Core& core, Files& files, StringBundle& strings) : vistaOrLater(IsWindowsVistaOrGreater()), m_core(core)
{
    for (const auto& [key, text] : kTexts)
        strings.Set(key, text);
    files.SetRoot(L"platformres", ProgramFolder() + L"Platform\\res");
    core.SetService(ComPtr<IHostTempFileCollector>(Com::Make<TempFileCollector>()));
}

void Client::SetBit(ControlBit bit, bool on)
{
    // The set holds the bits that are off, so switching one on removes it.
    if (on)
        m_bitsOff.erase(bit);
    else
        m_bitsOff.insert(bit);
}

std::vector<std::wstring> Client::CollectTempPaths()
{
    // Drops what was added outside a round. The sinks fill the list during Fire, and the exchange
    // hands it over and leaves it empty.
    m_tempPaths.clear();
    m_core.Fire<IYKClearTempFileEvent>([](IYKClearTempFileEvent* sink) { sink->OnCollectTempFileInfo(); });
    return std::exchange(m_tempPaths, {});
}

} // namespace Host

namespace Version {

DWORD GetMajorVer()
{
    const Host::Client* client = Host::Client::Current();
    return client ? client->majorVersion : 0;
}

DWORD GetMinorVer()
{
    const Host::Client* client = Host::Client::Current();
    return client ? client->minorVersion : 0;
}

} // namespace Version

namespace Util::Misc {

bool IsServerControlBitOn(ControlBit bit)
{
    const Host::Client* client = Host::Client::Current();
    return client && client->IsBitOn(bit);
}

bool IsOverWindowVista()
{
    const Host::Client* client = Host::Client::Current();
    return client && client->vistaOrLater;
}

} // namespace Util::Misc

namespace Util::Sys {

int Random()
{
    // Seeded once, at the first call. The mask keeps 31 bits, so the result is never negative.
    static std::minstd_rand generator(std::random_device{}());
    return static_cast<int>(generator() & 0x7FFFFFFF);
}

} // namespace Util::Sys
