// The sandbox messenger: a host that loads the plug-in from beside itself, logs in, and prints the plug-in's log.
//
//     Messenger.exe [DATA-FOLDER]
#include "Host/Base/PluginLibrary.h"
#include "Host/Runtime.h"
#include "Server/Service.h"

#include <cstdio>

namespace {

constexpr DWORD kUin = 10001;
// How long the plug-in runs before the messenger logs out again.
constexpr DWORD kRunMs = 3000;

void Print(const std::wstring& text)
{
    const CYKStringA bytes = Util::Convert::UnicodeToUtf8(text + L"\n");
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    fflush(stdout);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const Com::Apartment apartment;
    const std::wstring programFolder = Host::ProgramFolder();
    Host::Options options;
    options.dataFolder = argc > 1 ? std::wstring(argv[1]) + L"\\" : programFolder + L"Sandbox\\Data\\";
    options.uin = kUin;

    Host::Runtime host(options);
    host.journal.onLog = [](const Host::LogLine& line) {
        Print(L"[" + line.module + L"] " + line.function + L": " + line.text);
    };

    // The avatar service on loopback, where the plug-in is pointed.
    Sandbox::Service service;
    for (const auto& [id, text] : service.Settings())
        host.strings.Set(L"Vezzo:" + id, text);
    host.udp.Connect(service.Udp().Address());

    const Host::PluginLibrary library(programFolder + L"Vezzo.dll");
    if (!library.GetClassObject()) {
        Print(L"Vezzo.dll could not be loaded");
        return 1;
    }
    const HRESULT started = host.core.StartPlugin(programFolder + L"Sandbox\\Vezzo", library.GetClassObject(), true);
    if (FAILED(started)) {
        Print(L"The plug-in did not start: " + Format(L"0x%08lx", static_cast<unsigned long>(started)));
        return 1;
    }
    Print(L"The plug-in " + host.core.PluginName() + L" runs.");
    host.loop.Advance(kRunMs);
    host.core.StopPlugin();
    Print(L"The plug-in has stopped.");
    return 0;
}
