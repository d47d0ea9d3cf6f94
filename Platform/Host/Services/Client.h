#pragma once

#include "Host/Base/Core.h"
#include "Host/Base/Files.h"
#include "Host/Base/StringBundle.h"
#include "Sdk/Client.h"

#include <set>

namespace Host {

// The client as a whole: its own texts ("platform:") and pictures ("platformres:"), its version, the server's control
// bits, and the temporary-file collector. User-interface thread.
class YKHOST_API Client : public Facility<Client> {
public:
    Client(Core& core, Files& files, StringBundle& strings);

    // Every bit is on at first.
    bool IsBitOn(ControlBit bit) const { return !m_bitsOff.contains(bit); }
    void SetBit(ControlBit bit, bool on);

    // Asks the plug-ins for the folders that may be emptied.
    std::vector<std::wstring> CollectTempPaths();
    void AddTempPath(const std::wstring& path) { m_tempPaths.push_back(path); }

    DWORD majorVersion = 1;
    DWORD minorVersion = 25;
    // What the client reports; that of Windows at first.
    bool vistaOrLater;

private:
    Core& m_core;
    std::set<ControlBit> m_bitsOff;
    std::vector<std::wstring> m_tempPaths;
};

} // namespace Host
