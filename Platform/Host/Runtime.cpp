#include "Host/Runtime.h"

#include "Com/Server.h"

#include <ctime>

namespace Host {

Runtime::Runtime(const Options& options)
    : loop(options.clock), files(options.dataFolder, options.uin), contacts(core, loop, options.uin)
{
    // A host that is logged in has the server's clock; the sandbox and tests set it where they need another.
    loop.SetServerTime(_time64(nullptr));
    core.SetClass(__uuidof(IYKData), [] { return ComPtr<IUnknown>(Util::Data::CreateYKData()); });
}

Runtime::~Runtime()
{
    // The plug-in's objects go while every facility that they may call on still exists.
    // The frames go first, and the plug-in's elements in them.
    ui.CloseAll();
    core.StopPlugin();
    {
        const auto codecs = std::exchange(dataReports.codecs, {});
    }
    timers.Clear();
    core.Clear();
}

long LiveObjects()
{
    return Com::Module::LiveObjects();
}

std::wstring ProgramFolder()
{
    const std::wstring program = Com::ModulePath(nullptr);
    return program.substr(0, program.find_last_of(L"\\/") + 1);
}

} // namespace Host
