/*
 * Drives the real service control manager for the tests: registers the test service with its
 * command line, starts and controls it, waits for its states, deletes it and lists what the
 * manager knows. InstalledService ties these steps to a scope: it creates the gate event, then
 * calls InstallTestService, and its destructor calls UninstallTestService before closing the gate.
 * Installing also begins with a removal, so a leftover service gives way first. Handles are opened
 * afresh in each call, and the named gate event is what the fixture shares with the service's
 * process.
 */
#include "tests/e2e/ServiceFixture.h"

#include <algorithm>

namespace e2e {

namespace {

const DWORD kPollMs = 50;

// Unsigned subtraction stays right when the tick count wraps past 32 bits: since 0xFFFFFFF0 and
// now 0x10 give 0x20, 32 ms.
DWORD Elapsed(DWORD since)
{
    return GetTickCount() - since;
}

// The states run from 1 (SERVICE_STOPPED) to 7 (SERVICE_PAUSED), so 0 for a failed query cannot be
// taken for one.
DWORD StateOf(SC_HANDLE service)
{
    SERVICE_STATUS status = {};
    return ::QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// Demands the exact error: a service that cannot be opened for another reason, or a manager that
// does not answer, counts as still there and keeps the caller polling.
bool IsGone(const std::string& name)
{
    ScHandle scm(::OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT));
    ScHandle service(::OpenServiceA(scm, name.c_str(), SERVICE_QUERY_STATUS));
    return service == NULL && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST;
}

} // namespace

std::string TestServiceExe()
{
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    std::string dir(path, n);
    size_t slash = dir.find_last_of("\\/");
    // Keeps the separator, so "C:\t\e2e.exe" gives "C:\t\" and the file name can be appended
    // directly.
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
    return dir + "qm_test_service.exe";
}

// The constructor creates the event under this name, the command line carries it to the service,
// and removal opens it again: all three must agree.
std::string GateEventName(const std::string& serviceName)
{
    // The service runs in another process started by the manager: a global name reaches it.
    return "Global\\qm_test_service_gate_" + serviceName;
}

DWORD InstallTestService(const std::string& name, const std::string& displayName,
                         const TestServiceOptions& options)
{
    // Removal returns success only once the name is free; CreateServiceA fails while a service of
    // that name exists or is marked for deletion.
    if (DWORD error = UninstallTestService(name))
        return error;
    std::string exe = TestServiceExe();
    // The manager registers a path without looking for the file, so a missing program would
    // otherwise show only at the first start.
    if (GetFileAttributesA(exe.c_str()) == INVALID_FILE_ATTRIBUTES)
        return ERROR_FILE_NOT_FOUND;
    if (!options.installedExe.empty()) {
        // With no backslash find_last_of gives npos, and npos + 1 is 0: the folder is empty and
        // none is made. CreateDirectoryA makes one level, so the parent must exist.
        const std::string folder =
            options.installedExe.substr(0, options.installedExe.find_last_of('\\') + 1);
        if (!folder.empty() && !CreateDirectoryA(folder.c_str(), NULL) &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return GetLastError();
        if (!CopyFileA(exe.c_str(), options.installedExe.c_str(), FALSE))
            return GetLastError();
        exe = options.installedExe;
    }
    // The quotes keep a path with spaces in one argument. The default options give --pending-ms
    // 300 --accept 3.
    std::string command = "\"" + exe + "\" --pending-ms " + std::to_string(options.pendingMs) +
                          " --accept " + std::to_string(options.accept);
    // The gate name goes in unquoted, so a gated service's name must have no spaces: the program
    // rejects a stray word.
    if (options.gated)
        command += " --gate " + GateEventName(name);

    ScHandle scm(::OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (scm == NULL)
        return GetLastError();
    ScHandle service(::CreateServiceA(scm, name.c_str(), displayName.c_str(), SERVICE_ALL_ACCESS,
                                      SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                                      SERVICE_ERROR_NORMAL, command.c_str(), NULL, NULL, NULL,
                                      NULL, NULL));
    return service != NULL ? ERROR_SUCCESS : GetLastError();
}

DWORD UninstallTestService(const std::string& name)
{
    {
        // The inner block closes these handles before the wait below; held open, they would
        // themselves keep the deleted service in the manager.
        ScHandle scm(::OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT));
        if (scm == NULL)
            return GetLastError();
        ScHandle service(::OpenServiceA(scm, name.c_str(),
                                        SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
        if (service == NULL) {
            DWORD error = GetLastError();
            return error == ERROR_SERVICE_DOES_NOT_EXIST ? ERROR_SUCCESS : error;
        }

        // A gated service needs its gate opened to get through starting and stopping.
        HANDLE gate = OpenEventA(EVENT_MODIFY_STATE, FALSE, GateEventName(name).c_str());
        const DWORD start = GetTickCount();
        DWORD state = StateOf(service);
        // One SetEvent passes one pending state, hence a signal on each pending round. A gated
        // service in START_PENDING goes to RUNNING, is told to stop, and needs another signal to
        // leave STOP_PENDING. Without a gate the loop just waits the pending state out. After 30
        // seconds deletion is requested whatever the state.
        while (state != SERVICE_STOPPED && Elapsed(start) < 30000) {
            if (state == SERVICE_RUNNING || state == SERVICE_PAUSED) {
                SERVICE_STATUS status;
                ::ControlService(service, SERVICE_CONTROL_STOP, &status);
            } else if (gate != NULL) {
                SetEvent(gate);
            }
            Sleep(kPollMs);
            state = StateOf(service);
        }
        if (gate != NULL)
            CloseHandle(gate);

        // A service already marked for deletion is on its way out, so that error leads to the same
        // wait.
        if (!::DeleteService(service) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE)
            return GetLastError();
    }

    // The manager lets a deleted service go once the last handle to it is closed.
    const DWORD start = GetTickCount();
    while (!IsGone(name)) {
        if (Elapsed(start) > 20000)
            return ERROR_TIMEOUT;
        Sleep(kPollMs);
    }
    return ERROR_SUCCESS;
}

DWORD QueryServiceState(const std::string& name)
{
    ScHandle scm(::OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT));
    ScHandle service(::OpenServiceA(scm, name.c_str(), SERVICE_QUERY_STATUS));
    return service != NULL ? StateOf(service) : 0;
}

// Samples every 50 ms, so a shorter state can slip by unseen; a gate holds a pending state long
// enough. Waiting for state 0 waits until the service can no longer be opened or queried.
bool WaitForServiceState(const std::string& name, DWORD state, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (QueryServiceState(name) != state) {
        if (Elapsed(start) > timeoutMs)
            return false;
        Sleep(kPollMs);
    }
    return true;
}

DWORD StartByName(const std::string& name)
{
    ScHandle scm(::OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT));
    ScHandle service(::OpenServiceA(scm, name.c_str(), SERVICE_START));
    if (service == NULL)
        return GetLastError();
    // Success means the start was accepted, not that the service is running; follow with
    // WaitForServiceState.
    return ::StartServiceA(service, 0, NULL) ? ERROR_SUCCESS : GetLastError();
}

DWORD ControlByName(const std::string& name, DWORD control)
{
    // The handle must carry the right that matches the control; pause and continue share one.
    const DWORD right = control == SERVICE_CONTROL_STOP ? SERVICE_STOP
                        : control == SERVICE_CONTROL_INTERROGATE ? SERVICE_INTERROGATE
                                                                 : SERVICE_PAUSE_CONTINUE;
    ScHandle scm(::OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT));
    ScHandle service(::OpenServiceA(scm, name.c_str(), right));
    if (service == NULL)
        return GetLastError();
    SERVICE_STATUS status;
    return ::ControlService(service, control, &status) ? ERROR_SUCCESS : GetLastError();
}

InstalledService::InstalledService(const std::string& name, const std::string& displayName,
                                   const TestServiceOptions& options)
    : m_name(name), m_gate(NULL), m_installError(ERROR_SUCCESS), m_installed(false)
{
    if (options.gated) {
        // Auto-reset and initially unset: a signal lets one wait through, and one sent early stays
        // until the service waits. Several sent before that count as one.
        m_gate = CreateEventA(NULL, FALSE, FALSE, GateEventName(name).c_str());
        if (m_gate == NULL) {
            m_installError = GetLastError();
            return;
        }
    }
    m_installError = InstallTestService(name, displayName, options);
    m_installed = m_installError == ERROR_SUCCESS;
}

InstalledService::~InstalledService()
{
    // Removal opens the gate by name, so this object's handle is closed only afterwards.
    Uninstall();
    if (m_gate != NULL)
        CloseHandle(m_gate);
}

void InstalledService::Advance() const
{
    if (m_gate != NULL)
        SetEvent(m_gate);
}

DWORD InstalledService::Uninstall()
{
    if (!m_installed)
        return ERROR_SUCCESS;
    // Cleared before the attempt, so removal is tried once and later calls return ERROR_SUCCESS
    // whatever its result.
    m_installed = false;
    return UninstallTestService(m_name);
}

DWORD MachineServices(std::vector<MachineService>& services)
{
    services.clear();
    ScHandle scm(::OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
    if (scm == NULL)
        return GetLastError();
    // Counting only unwritten answers lets a list delivered in many parts run to its end. The
    // block starts at 64 KB and at least doubles each time, so the eighth such call offers 8 MB or
    // more.
    std::vector<BYTE> block(64 * 1024);
    DWORD resume = 0;
    // Each unwritten answer at least doubles the block, so a manager that answers at all
    // needs few of them.
    for (int unwritten = 0; unwritten < 8;) {
        DWORD needed = 0, returned = 0;
        const DWORD resumeBefore = resume;
        auto* records = reinterpret_cast<LPENUM_SERVICE_STATUSA>(block.data());
        const BOOL done = ::EnumServicesStatusA(scm, SERVICE_WIN32, SERVICE_STATE_ALL, records,
                                                (DWORD)block.size(), &needed, &returned, &resume);
        const DWORD error = done ? ERROR_SUCCESS : GetLastError();
        // Wine says 122 when the wide records fit and their ANSI text does not.
        if (!done && error != ERROR_MORE_DATA && error != ERROR_INSUFFICIENT_BUFFER)
            return error;
        // A call that failed wrote its records only if it moved the resume handle past them.
        if (done || resume != resumeBefore) {
            // The text pointers lead into block, so the strings are copied before the next call or
            // resize overwrites it.
            for (DWORD i = 0; i < returned; ++i)
                services.push_back({ records[i].lpServiceName, records[i].lpDisplayName });
        }
        if (done)
            return ERROR_SUCCESS;
        // An unmoved handle means nothing was taken, so the same position is asked again with more
        // room. If it moved, the next call continues there with the same block and no record is
        // added twice.
        if (resume == resumeBefore) {
            block.resize(std::max<size_t>(needed, block.size() * 2));
            ++unwritten;
        }
    }
    return ERROR_MORE_DATA;
}

std::vector<std::string> MachineDisplayNames()
{
    std::vector<MachineService> services;
    std::vector<std::string> names;
    if (MachineServices(services) != ERROR_SUCCESS)
        return names;
    for (const MachineService& service : services)
        names.push_back(service.displayName);
    return names;
}

ServiceConfigRead ReadServiceConfig(const std::string& name)
{
    ServiceConfigRead c;
    SC_HANDLE scm = ::OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT);
    SC_HANDLE service = scm != NULL ? ::OpenServiceA(scm, name.c_str(), SERVICE_QUERY_CONFIG) : NULL;
    // 8 KB is the largest buffer QueryServiceConfigA is documented to need, so there is no retry
    // with a bigger one.
    std::vector<BYTE> block(8192);
    auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(block.data());
    DWORD needed = 0;
    if (service != NULL && ::QueryServiceConfigA(service, config, (DWORD)block.size(), &needed)) {
        c.read = true;
        c.startType = config->dwStartType;
        c.displayName = config->lpDisplayName;
        c.binaryPath = config->lpBinaryPathName;
        // The dependencies are strings laid end to end, closed by an empty one. For
        // "Tcpip\0Afd\0\0" the steps are 6 and 4 characters, then the loop meets the final zero. A
        // null or empty list adds nothing.
        for (LPCSTR p = config->lpDependencies; p != nullptr && *p != '\0'; p += lstrlenA(p) + 1)
            c.dependencies.push_back(p);
    }
    if (service != NULL)
        ::CloseServiceHandle(service);
    if (scm != NULL)
        ::CloseServiceHandle(scm);
    return c;
}

} // namespace e2e
