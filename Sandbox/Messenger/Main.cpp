// The sandbox messenger: a host that loads the plug-in from beside itself, starts the avatar service on loopback,
// registers the sandbox's player, logs in and shows its windows until the contact list is closed.
//
//     Messenger.exe [DATA-FOLDER] [--user UIN] [--client main|second] [--data DATA-FOLDER] [--directory HOST:PORT]
//                   [--player 9|8|7|0] [--log] [--tour PICTURE-FOLDER]
//
// It logs in as amy in the main client unless told otherwise; another user gets a data folder of his own. Several
// messengers started this way meet through the first one's peer directory and service (Login.h).
//
// With --tour it walks through the scenes by itself, saves a picture of each and answers 1 when one is not reached.
#include "Host/Base/PluginLibrary.h"
#include "Host/Runtime.h"
#include "Login.h"
#include "Player/PlayerSetup.h"
#include "Server/Service.h"
#include "Tour.h"
#include "Windows.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// The delayed release of the plug-in's elements lets a few go each second, once they have been held for one.
constexpr DWORD kReleaseStepMs = 250;
// It is through when the host's objects have stopped going for this long.
constexpr DWORD kReleaseQuietMs = 2500;
constexpr DWORD kReleaseLimitMs = 15000;

constexpr wchar_t kUsage[] = L"Messenger.exe [DATA-FOLDER] [--user UIN] [--client main|second] [--data DATA-FOLDER] "
                             L"[--directory HOST:PORT] [--player 9|8|7|0] [--log] [--tour PICTURE-FOLDER]";

struct Arguments {
    std::wstring dataFolder;
    Messenger::Account account;
    int player = 9;
    bool log = false;
    std::optional<std::wstring> tourFolder;
};

void Print(const std::wstring& text)
{
    const CYKStringA bytes = Util::Convert::UnicodeToUtf8(text + L"\n");
    fwrite(bytes.data(), 1, bytes.size(), stdout);
    fflush(stdout);
}

std::optional<Arguments> Parse(int argc, wchar_t** argv)
{
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == L"--player" && hasValue) {
            arguments.player = _wtoi(argv[++i]);
            if (Sandbox::Player::PlayerFile(arguments.player).empty() && arguments.player != 0)
                return std::nullopt;
        } else if (argument == L"--tour" && hasValue) {
            arguments.tourFolder = argv[++i];
        } else if (argument == L"--log") {
            arguments.log = true;
        } else if (argument == L"--user" && hasValue) {
            arguments.account.uin = wcstoul(argv[++i], nullptr, 10);
            if (!Messenger::FindPerson(arguments.account.uin))
                return std::nullopt;
        } else if (argument == L"--client" && hasValue) {
            const std::wstring client = argv[++i];
            if (client != L"main" && client != L"second")
                return std::nullopt;
            arguments.account.product = client == L"second" ? IMProduct::Pelmo : IMProduct::Main;
        } else if (argument == L"--directory" && hasValue) {
            arguments.account.directory = argv[++i];
        } else if ((argument == L"--data" || !argument.starts_with(L"--")) && arguments.dataFolder.empty()) {
            arguments.dataFolder = argument == L"--data" && hasValue ? argv[++i] : argument;
            if (arguments.dataFolder.starts_with(L"--"))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    arguments.account.alone = arguments.tourFolder.has_value();
    if (arguments.dataFolder.empty()) {
        arguments.dataFolder = Host::ProgramFolder() + L"Sandbox\\Data";
        if (arguments.account.uin != Sandbox::Service::kAmy)
            arguments.dataFolder += L"-" + std::to_wstring(arguments.account.uin);
    }
    if (!arguments.dataFolder.ends_with(L'\\'))
        arguments.dataFolder += L'\\';
    return arguments;
}

// Whether a log line gives the user's signature away, in either case of its hexadecimal form.
bool HoldsSignature(std::wstring text)
{
    std::wstring signature = Util::Misc::Get32ByteValueAddedSign();
    if (signature.empty())
        return false;
    std::ranges::transform(signature, signature.begin(), towlower);
    std::ranges::transform(text, text.begin(), towlower);
    return text.find(signature) != std::wstring::npos;
}

// Pumps the host's loop until the contact list is closed.
void RunUntilClosed(Messenger::Windows& windows)
{
    windows.onClosed = [] { PostQuitMessage(0); };
    MSG message;
    while (!windows.Closed() && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

int Run(const Arguments& arguments)
{
    const std::wstring programFolder = Host::ProgramFolder();
    const Host::PluginLibrary library(programFolder + L"Vezzo.dll");
    if (!library.GetClassObject()) {
        Print(L"Vezzo.dll could not be loaded");
        return 1;
    }

    Host::Options options;
    options.dataFolder = arguments.dataFolder;
    options.uin = arguments.account.uin;
    Host::Runtime host(options);
    // The log of a tour stays with its data, for a look afterwards.
    std::ofstream logFile;
    std::error_code ignored;
    std::filesystem::create_directories(arguments.dataFolder, ignored);
    if (arguments.tourFolder)
        logFile.open(std::filesystem::path(arguments.dataFolder) / L"messenger.log", std::ios::binary);
    // A tour fails when a line of its log holds the user's signature.
    bool signatureLogged = false;
    host.journal.onLog = [&](const Host::LogLine& line) {
        const std::wstring text = L"[" + line.module + L"] " + line.function + L": " + line.text;
        signatureLogged = signatureLogged || HoldsSignature(text);
        if (arguments.log)
            Print(text);
        if (logFile.is_open())
            logFile << Util::Convert::UnicodeToUtf8(text).c_str() << "\n";
    };

    // The avatar service on loopback, where the plug-in is pointed: this one, or that of the messenger who runs it.
    Sandbox::Service service;
    Messenger::Login login(host, service, arguments.account);
    if (std::wstring problem; !login.Start(&problem)) {
        Print(problem);
        return 1;
    }

    if (!Sandbox::Player::Use(arguments.player))
        Print(L"The player " + std::to_wstring(arguments.player) + L" could not be registered in this prefix");

    const HRESULT started = host.core.StartPlugin(programFolder + L"Sandbox\\Vezzo", library.GetClassObject(), true);
    if (FAILED(started)) {
        Print(L"The plug-in did not start: " + Format(L"0x%08lx", static_cast<unsigned long>(started)));
        return 1;
    }

    int result = 0;
    {
        Messenger::Windows windows(host, service);
        if (!windows.ShowContactList()) {
            Print(L"The contact list could not be built");
            result = 1;
        } else if (arguments.tourFolder) {
            result = Messenger::Tour(windows, *arguments.tourFolder, arguments.player, Print).Run() ? 0 : 1;
        } else {
            const std::wstring where = login.RunsService() ? std::wstring(L"with the service")
                                                           : L"at the service of the directory " + login.Directory();
            Print(L"The plug-in " + host.core.PluginName() + L" runs for " + std::to_wstring(arguments.account.uin) +
                  L" " + where + L". Close the contact list to end.");
            RunUntilClosed(windows);
        }
    }
    // The plug-in hands its elements to a delayed release, which must be through with them before it stops.
    long alive = Host::LiveObjects();
    for (DWORD waited = 0, quiet = 0; waited < kReleaseLimitMs && quiet < kReleaseQuietMs; waited += kReleaseStepMs) {
        host.loop.Advance(kReleaseStepMs);
        const long before = std::exchange(alive, Host::LiveObjects());
        quiet = before == alive ? quiet + kReleaseStepMs : 0;
    }
    host.loop.Settle();
    host.core.StopPlugin();
    Sandbox::Player::Use(0);
    if (arguments.tourFolder && signatureLogged) {
        Print(L"The log of the tour holds the user's signature");
        result = 1;
    }
    return result;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::optional<Arguments> arguments = Parse(argc, argv);
    if (!arguments) {
        Print(kUsage);
        return 2;
    }
    const Com::Apartment apartment;
    const int result = Run(*arguments);
    if (const long alive = Host::LiveObjects(); alive != 0) {
        Print(L"Objects of the host outlived the run: " + std::to_wstring(alive));
        return 1;
    }
    return result;
}
