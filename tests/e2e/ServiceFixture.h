// ServiceFixture: puts the real test service (qm_test_service.exe, built beside the test
// programs) into Wine's service control manager under a chosen name, and takes it out again.
// Everything here calls advapi32 directly, not through platform::Api(): it plays "another
// program" beside the code under test, whatever implementation that code is using.
//
//   e2e::InstalledService svc("QmE2eDemo", "Quillmoor demo service", {/*gated*/ true});
//   ASSERT_EQ(ERROR_SUCCESS, svc.InstallError());
//   e2e::StartByName(svc.Name());           // START_PENDING until...
//   svc.Advance();                          // ...the gate lets it on to RUNNING
//   ASSERT_TRUE(svc.WaitForState(SERVICE_RUNNING));
//
// Waiting polls the state until it arrives or a generous timeout passes; it never asserts on
// how long that took.
#ifndef QUILLMOOR_TESTS_E2E_SERVICEFIXTURE_H
#define QUILLMOOR_TESTS_E2E_SERVICEFIXTURE_H

#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

// Owns one handle of the service control manager.
class ScHandle {
public:
    explicit ScHandle(SC_HANDLE h) : m_h(h) {}
    ~ScHandle()
    {
        if (m_h != NULL)
            ::CloseServiceHandle(m_h);
    }
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
    operator SC_HANDLE() const { return m_h; }

private:
    SC_HANDLE m_h;
};

struct TestServiceOptions {
    // Pending states last until Advance() (instead of pendingMs), so a test sees each one.
    bool gated = false;
    DWORD pendingMs = 300;
    DWORD accept = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    // Where the service's program is copied and run from (its folder is made), so that it
    // shows a plain Windows path; empty: it runs from beside the test program.
    std::string installedExe;
};

// The full path of qm_test_service.exe beside the running executable.
std::string TestServiceExe();

// The event a gated service waits on in each pending state.
std::string GateEventName(const std::string& serviceName);

// Installs the test service (own process, demand start, LocalSystem) under name and display
// name; a leftover service of that name is removed first. ERROR_SUCCESS or the error code.
DWORD InstallTestService(const std::string& name, const std::string& displayName,
                         const TestServiceOptions& options = TestServiceOptions());

// Stops the service if it is not stopped (opening its gate as often as it takes), deletes it
// and waits until the manager has let it go. ERROR_SUCCESS also when there was none.
DWORD UninstallTestService(const std::string& name);

// The service's dwCurrentState, or 0 when it cannot be opened or queried.
DWORD QueryServiceState(const std::string& name);
// Polls until the service is in state; false when timeoutMs passed first.
bool WaitForServiceState(const std::string& name, DWORD state, DWORD timeoutMs = 20000);
// StartServiceA / ControlService on the named service: ERROR_SUCCESS or the error code.
DWORD StartByName(const std::string& name);
DWORD ControlByName(const std::string& name, DWORD control);

// One Win32 service as the manager lists it.
struct MachineService {
    std::string name;
    std::string displayName;
};

// The Win32 services in the manager's order, asked directly with EnumServicesStatusA on either
// contract: Windows' (at most 256 KB a call, the resume handle moved past what was written) and
// Wine's (everything or nothing: a short block comes back unwritten, the resume handle where it
// was). ERROR_SUCCESS, or the manager's error (services is then incomplete).
DWORD MachineServices(std::vector<MachineService>& services);

// The display names of the same, or none when the manager refused.
std::vector<std::string> MachineDisplayNames();

// What the manager says of a service's configuration, read directly.
struct ServiceConfigRead {
    bool read = false;          // false: the service could not be opened or queried
    DWORD startType = 0;
    std::string displayName;
    std::string binaryPath;
    std::vector<std::string> dependencies;
};
ServiceConfigRead ReadServiceConfig(const std::string& name);

// The test service for the length of a scope: installed by the constructor, stopped and
// deleted by the destructor.
class InstalledService {
public:
    InstalledService(const std::string& name, const std::string& displayName,
                     const TestServiceOptions& options = TestServiceOptions());
    ~InstalledService();

    InstalledService(const InstalledService&) = delete;
    InstalledService& operator=(const InstalledService&) = delete;

    DWORD InstallError() const { return m_installError; }
    const std::string& Name() const { return m_name; }
    DWORD State() const { return QueryServiceState(m_name); }
    bool WaitForState(DWORD state, DWORD timeoutMs = 20000) const
    {
        return WaitForServiceState(m_name, state, timeoutMs);
    }
    // Gated: ends the pending state the service is in, or the next one it enters.
    void Advance() const;
    // Takes the service out now; the destructor then does nothing more.
    DWORD Uninstall();

private:
    std::string m_name;
    HANDLE m_gate;       // kept open so that a signal is not lost while the service is down
    DWORD m_installError;
    bool m_installed;
};

} // namespace e2e

#endif
