/*
 * Brings one messenger into the sandbox: it settles which peer directory and avatar service to
 * use, points the host there, connects, announces the user's client and then polls for the clients
 * of his contacts. Whether m_ownDirectory holds a value decides the role. With it, this process
 * offers its own service and plays the second client's users; without it, the ports come from the
 * directory at m_address.
 */
#include "Login.h"

#include "Windows.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace Messenger {

namespace {

// The first messenger may still be starting its service when another one joins.
constexpr DWORD kServiceWaitMs = 10000;
constexpr DWORD kServiceRetryMs = 200;
// Hal's custom picture, of the service's content.
constexpr wchar_t kHalsPicture[] = L"Sandbox\\Service\\photos\\garden.jpg";

// Binary mode keeps the picture's bytes as they are. A file that cannot be opened gives an empty
// string.
std::string ReadFile(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

} // namespace

Login::Login(Host::Runtime& host, Sandbox::Service& service, Account account)
    : m_host(host), m_service(service), m_account(std::move(account))
{}

bool Login::Start(std::wstring* problem)
{
    if (m_account.alone || m_account.directory.empty()) {
        const WORD port = m_account.alone ? 0 : Sandbox::PeerDirectory::kSandboxPort;
        m_ownDirectory.emplace(port);
        // Failing to listen, as when another process holds the port, is no error: without a
        // directory of its own this messenger goes on as one that joins.
        if (!m_ownDirectory->IsListening())
            m_ownDirectory.reset();
    }
    m_address = m_ownDirectory                ? m_ownDirectory->Address()
                : m_account.directory.empty() ? L"127.0.0.1:" + std::to_wstring(Sandbox::PeerDirectory::kSandboxPort)
                                              : m_account.directory;

    std::vector<std::pair<std::wstring, std::wstring>> settings;
    std::wstring server;
    if (m_ownDirectory) {
        m_ownDirectory->OfferService({m_service.Udp().Port(), m_service.Http().Port()});
        settings = m_service.Settings();
        server = m_service.Udp().Address();
        m_pelmoPeers.emplace(m_service.Udp().Port(), m_address);
        if (!m_pelmoPeers->ShowSystem(Sandbox::PelmoPeers::kGus, Sandbox::PelmoPeers::kGusPicture) ||
            !m_pelmoPeers->ShowCustom(Sandbox::PelmoPeers::kHal, ReadFile(Host::ProgramFolder() + kHalsPicture))) {
            *problem = L"The users of the second client cannot log in";
            return false;
        }
    } else {
        std::optional<Sandbox::PeerDirectory::ServicePorts> ports;
        // Asks before it looks at the time: with 10000 and 200 that is up to 51 questions with 50
        // sleeps between them. Time spent inside the questions is not counted.
        for (DWORD waited = 0; !(ports = Sandbox::PeerDirectory::AskService(m_address)) && waited < kServiceWaitMs;
             waited += kServiceRetryMs)
            Sleep(kServiceRetryMs);
        if (!ports) {
            *problem = L"No messenger offers its service at the directory " + m_address;
            return false;
        }
        settings = Sandbox::Service::Settings(ports->udp, ports->http);
        server = L"127.0.0.1:" + std::to_wstring(ports->udp);
    }
    for (const auto& [id, text] : settings)
        m_host.strings.Set(L"Vezzo:" + id, text);
    m_host.contacts.Self().product = m_account.product;
    if (!m_host.udp.Connect(server)) {
        *problem = L"The host cannot log in at " + server;
        return false;
    }
    // Joining comes first; if it fails, the client is not announced, and both failures give the
    // same message.
    if (!m_host.peers.Join(m_address) ||
        !Sandbox::PeerDirectory::TellClient(m_address, m_account.uin, m_account.product)) {
        *problem = L"The peer directory at " + m_address + L" does not answer";
        return false;
    }
    LookUpContacts();
    return true;
}

// A contact's client is what his messenger told the directory; one who has not come keeps what the host knows. The
// contact list adds the contacts, in its order.
void Login::LookUpContacts()
{
    for (const Person& person : People()) {
        // A person whom the contact list has not added yet is passed over and picked up by a later
        // round.
        if (person.uin == m_account.uin || !m_host.contacts.Find(person.uin))
            continue;
        if (const auto product = Sandbox::PeerDirectory::AskClient(m_address, person.uin))
            m_host.contacts.SetProduct(person.uin, *product);
    }
    // Each round arms the next, and the member holds the timer.
    m_lookUp = m_host.loop.After(kLookUpMs, [this] { LookUpContacts(); });
}

} // namespace Messenger
