// The stand-in for the messenger that hosts the plug-in: everything behind Sdk/.
#pragma once

#include "Host/Base/Core.h"
#include "Host/Base/DataReports.h"
#include "Host/Base/Files.h"
#include "Host/Base/Journal.h"
#include "Host/Base/Loop.h"
#include "Host/Base/StringBundle.h"
#include "Host/Base/Timers.h"
#include "Host/Net/Http.h"
#include "Host/Net/LongConnections.h"
#include "Host/Net/Udp.h"
#include "Host/Services/Chats.h"
#include "Host/Services/Client.h"
#include "Host/Services/Contacts.h"
#include "Host/Services/CustomHead.h"
#include "Host/Services/Links.h"
#include "Host/Services/Settings.h"
#include "Host/Services/Stores.h"
#include "Host/Services/Urls.h"
#include "Host/Ui/Ui.h"

namespace Host {

struct Options {
    // Holds everything that the host and the plug-in write.
    std::wstring dataFolder;
    // The user who is logged in.
    DWORD uin = 0;
    Clock clock = Clock::Real;
};

// One run of the host. A process has one at a time, on a thread that has entered an apartment. Each facility may use
// those above it.
class YKHOST_API Runtime {
public:
    explicit Runtime(const Options& options);
    ~Runtime();

    // Base
    Journal journal;
    Loop loop;
    Timers timers{loop};
    Files files;
    StringBundle strings;
    Core core;
    DataReports dataReports{core};

    // Services
    Stores stores{core, loop};
    // Made with the user who is logged in.
    Contacts contacts;
    Client client{core, files, strings};
    Urls urls;
    Chats chats{core, loop};
    Links links{core};
    Settings settings{core};
    CustomHead customHead{core};

    // Net
    Http http{loop};
    Udp udp{core, loop, contacts.SelfUin()};
    LongConnections peers{core, loop, contacts.SelfUin()};

    // Ui
    Ui ui{loop, core};
};

// The COM objects of YKHost.dll that are alive.
YKHOST_API long LiveObjects();

// The folder of the running program, with its closing backslash.
YKHOST_API std::wstring ProgramFolder();

} // namespace Host
