#include "tests/contract/ContractManagers.h"
#include "tests/e2e/ServiceFixture.h"
#include "tests/fakes/FakeText.h"

#include <memory>
#include <type_traits>

namespace contract {

namespace {

const DWORD kPollMs = 50;
const DWORD kWaitMs = 20000;

// The fixture plays another program beside the code under test: it calls advapi32 itself,
// whatever platform::Api() is at the time.
struct ScClose {
    void operator()(SC_HANDLE h) const { ::CloseServiceHandle(h); }
};
using ScHandle = std::unique_ptr<std::remove_pointer<SC_HANDLE>::type, ScClose>;

DWORD StateOf(SC_HANDLE service)
{
    SERVICE_STATUS status = {};
    return ::QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

bool IsStable(DWORD state)
{
    return state == SERVICE_STOPPED || state == SERVICE_RUNNING || state == SERVICE_PAUSED;
}

} // namespace

std::string CommandLine(const ServiceSetup& setup)
{
    std::string command = "\"" + e2e::TestServiceExe() + "\" --pending-ms 300 --accept " +
                          std::to_string(setup.accept);
    if (setup.gated)
        command += " --gate " + e2e::GateEventName(setup.name);
    return command;
}

// ---------------------------------------------------------------------------------------
// Wine's manager

RealManager::~RealManager()
{
    while (!m_installed.empty())
        Uninstall(m_installed.back());
    for (const auto& gate : m_gates)
        ::CloseHandle(gate.second);
}

DWORD RealManager::Install(const ServiceSetup& setup)
{
    if (DWORD error = Uninstall(setup.name))
        return error;
    if (setup.gated && m_gates.count(setup.name) == 0) {
        // Kept open, so that a signal is not lost while the service is down.
        HANDLE gate = ::CreateEventA(NULL, FALSE, FALSE, e2e::GateEventName(setup.name).c_str());
        if (gate == NULL)
            return ::GetLastError();
        m_gates[setup.name] = gate;
    }
    ScHandle scm(::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!scm)
        return ::GetLastError();
    std::wstring dependencies;
    for (const std::string& d : setup.dependencies)
        dependencies += fakes::Wide(d) + L'\0';
    dependencies += L'\0';
    ScHandle service(::CreateServiceW(
        scm.get(), fakes::Wide(setup.name).c_str(),
        setup.displayName.empty() ? NULL : fakes::Wide(setup.displayName).c_str(),
        SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, setup.startType, SERVICE_ERROR_NORMAL,
        fakes::Wide(CommandLine(setup)).c_str(), NULL, NULL,
        setup.dependencies.empty() ? NULL : dependencies.c_str(), NULL, NULL));
    if (!service)
        return ::GetLastError();
    m_installed.push_back(setup.name);
    return ERROR_SUCCESS;
}

DWORD RealManager::Uninstall(const std::string& name)
{
    for (auto it = m_installed.begin(); it != m_installed.end(); ++it) {
        if (*it == name) {
            m_installed.erase(it);
            break;
        }
    }
    const std::wstring wide = fakes::Wide(name);
    ScHandle scm(::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT));
    if (!scm)
        return ::GetLastError();
    {
        ScHandle service(::OpenServiceW(scm.get(), wide.c_str(),
                                        SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
        if (!service) {
            const DWORD error = ::GetLastError();
            return error == ERROR_SERVICE_DOES_NOT_EXIST ? ERROR_SUCCESS : error;
        }
        auto gate = m_gates.find(name);
        const DWORD start = ::GetTickCount();
        for (DWORD state = StateOf(service.get());
             state != SERVICE_STOPPED && ::GetTickCount() - start < 30000;
             state = StateOf(service.get())) {
            if (state == SERVICE_RUNNING || state == SERVICE_PAUSED) {
                SERVICE_STATUS status;
                ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
            } else if (gate != m_gates.end()) {
                ::SetEvent(gate->second);
            }
            ::Sleep(kPollMs);
        }
        if (!::DeleteService(service.get()) && ::GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
            return ::GetLastError();
    }
    // The manager lets a deleted service go once the last handle to it is closed.
    const DWORD start = ::GetTickCount();
    for (;;) {
        ScHandle still(::OpenServiceW(scm.get(), wide.c_str(), SERVICE_QUERY_STATUS));
        if (!still && ::GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST)
            return ERROR_SUCCESS;
        if (::GetTickCount() - start > kWaitMs)
            return ERROR_TIMEOUT;
        ::Sleep(kPollMs);
    }
}

void RealManager::Advance(const std::string& name, DWORD stable)
{
    auto gate = m_gates.find(name);
    if (gate != m_gates.end())
        ::SetEvent(gate->second);
    ScHandle scm(::OpenSCManagerW(NULL, NULL, SC_MANAGER_CONNECT));
    ScHandle service(::OpenServiceW(scm.get(), fakes::Wide(name).c_str(), SERVICE_QUERY_STATUS));
    const DWORD start = ::GetTickCount();
    while (StateOf(service.get()) != stable && ::GetTickCount() - start < kWaitMs)
        ::Sleep(kPollMs);
}

// ---------------------------------------------------------------------------------------
// The scripted database

DWORD FakeManager::Install(const ServiceSetup& setup)
{
    if (m_fake.Find(setup.name) != nullptr)
        return ERROR_SERVICE_EXISTS;
    fakes::FakeService& s = m_fake.AddService(setup.name, setup.displayName);
    if (!setup.displayNameText.empty())
        m_fake.SetResourceString(setup.displayName, setup.displayNameText);
    s.binaryPath = CommandLine(setup);
    s.startType = setup.startType;
    s.dependencies = setup.dependencies;
    s.controlsAccepted = 0;
    // Every command leads the test service into a pending state first.
    s.stateAfterStart = SERVICE_START_PENDING;
    s.stateAfterStop = SERVICE_STOP_PENDING;
    s.stateAfterPause = SERVICE_PAUSE_PENDING;
    s.stateAfterContinue = SERVICE_CONTINUE_PENDING;
    m_accept[setup.name] = setup.accept;
    return ERROR_SUCCESS;
}

DWORD FakeManager::Uninstall(const std::string& name)
{
    if (m_fake.Find(name) != nullptr)
        m_fake.RemoveService(name);
    return ERROR_SUCCESS;
}

void FakeManager::Advance(const std::string& name, DWORD stable)
{
    fakes::FakeService& s = m_fake.Service(name);
    if (!IsStable(s.state))
        s.state = stable;
    Settle(name);
}

void FakeManager::Settle(const std::string& name)
{
    fakes::FakeService& s = m_fake.Service(name);
    s.controlsAccepted =
        (s.state == SERVICE_RUNNING || s.state == SERVICE_PAUSED) ? m_accept[name] : 0;
}

} // namespace contract
