// qm_test_service: a small Win32 service for the end-to-end tests, run by the real service
// control manager (started by hand it only says so and exits). It reports START_PENDING, then
// RUNNING; it accepts stop and pause/continue and passes through the pending state of each on
// the way; it exits once stopped.
//
// Its command line (part of the service's binary path):
//   --pending-ms N   every pending state lasts N milliseconds (default 300)
//   --gate NAME      every pending state lasts until the named auto-reset event NAME is set,
//                    so that a test sees the pending states for certain (at most a minute)
//   --accept MASK    the controls accepted while running or paused (default 3: stop and
//                    pause/continue)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

DWORD g_pendingMs = 300;
const char* g_gateName = nullptr;
DWORD g_accepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;

SERVICE_STATUS_HANDLE g_statusHandle = NULL;
CRITICAL_SECTION g_lock;          // g_status and g_request: the handler runs on another thread
SERVICE_STATUS g_status;
DWORD g_request = 0;              // the control the service thread is carrying out, 0: none
HANDLE g_wake = NULL;             // set by the handler when it hands over a control
HANDLE g_gate = NULL;

bool IsPending(DWORD state)
{
    return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
           state == SERVICE_CONTINUE_PENDING || state == SERVICE_PAUSE_PENDING;
}

// Call with g_lock held.
void Report(DWORD state)
{
    g_status.dwCurrentState = state;
    // No controls while a change is under way: the manager refuses them instead of queueing.
    g_status.dwControlsAccepted =
        (state == SERVICE_RUNNING || state == SERVICE_PAUSED) ? g_accepted : 0;
    g_status.dwCheckPoint = IsPending(state) ? g_status.dwCheckPoint + 1 : 0;
    g_status.dwWaitHint = IsPending(state) ? (g_gate != NULL ? 60000 : g_pendingMs + 2000) : 0;
    SetServiceStatus(g_statusHandle, &g_status);
}

void ReportLocked(DWORD state)
{
    EnterCriticalSection(&g_lock);
    Report(state);
    LeaveCriticalSection(&g_lock);
}

void WaitOutPendingState()
{
    if (g_gate != NULL)
        WaitForSingleObject(g_gate, 60000);
    else
        Sleep(g_pendingMs);
}

VOID WINAPI Handler(DWORD control)
{
    EnterCriticalSection(&g_lock);
    const DWORD state = g_status.dwCurrentState;
    DWORD pending = 0;
    if (g_request == 0) {
        if (control == SERVICE_CONTROL_STOP && (state == SERVICE_RUNNING || state == SERVICE_PAUSED))
            pending = SERVICE_STOP_PENDING;
        else if (control == SERVICE_CONTROL_PAUSE && state == SERVICE_RUNNING)
            pending = SERVICE_PAUSE_PENDING;
        else if (control == SERVICE_CONTROL_CONTINUE && state == SERVICE_PAUSED)
            pending = SERVICE_CONTINUE_PENDING;
    }
    if (pending != 0) {
        g_request = control;
        Report(pending);
        SetEvent(g_wake);
    } else {
        Report(state);   // interrogate, or a control that does not apply now
    }
    LeaveCriticalSection(&g_lock);
}

VOID WINAPI ServiceMain(DWORD argc, LPSTR* argv)
{
    g_statusHandle = RegisterServiceCtrlHandlerA(argc > 0 ? argv[0] : "", Handler);
    if (g_statusHandle == NULL)
        return;
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwWin32ExitCode = NO_ERROR;

    ReportLocked(SERVICE_START_PENDING);
    WaitOutPendingState();
    ReportLocked(SERVICE_RUNNING);

    for (;;) {
        WaitForSingleObject(g_wake, INFINITE);
        EnterCriticalSection(&g_lock);
        const DWORD request = g_request;
        LeaveCriticalSection(&g_lock);
        if (request == 0)
            continue;
        WaitOutPendingState();

        EnterCriticalSection(&g_lock);
        g_request = 0;
        const DWORD done = request == SERVICE_CONTROL_STOP    ? SERVICE_STOPPED
                           : request == SERVICE_CONTROL_PAUSE ? SERVICE_PAUSED
                                                              : SERVICE_RUNNING;
        Report(done);
        LeaveCriticalSection(&g_lock);
        if (done == SERVICE_STOPPED)
            return;
    }
}

bool ParseArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--pending-ms") == 0 && hasValue)
            g_pendingMs = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--gate") == 0 && hasValue)
            g_gateName = argv[++i];
        else if (std::strcmp(argv[i], "--accept") == 0 && hasValue)
            g_accepted = std::strtoul(argv[++i], nullptr, 0);
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (!ParseArguments(argc, argv)) {
        std::fprintf(stderr, "usage: qm_test_service [--pending-ms N] [--gate EVENT] [--accept MASK]\n");
        return 2;
    }
    InitializeCriticalSection(&g_lock);
    g_wake = CreateEventA(NULL, FALSE, FALSE, NULL);
    if (g_gateName != nullptr)
        g_gate = CreateEventA(NULL, FALSE, FALSE, g_gateName);
    if (g_wake == NULL || (g_gateName != nullptr && g_gate == NULL)) {
        std::fprintf(stderr, "qm_test_service: cannot create its events (error %lu)\n",
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }

    // An own-process service: the manager ignores the name in the table.
    char name[] = "qm_test_service";
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherA(table)) {
        std::fprintf(stderr,
                     "qm_test_service: must be started by the service control manager (error %lu)\n",
                     static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    if (g_gate != NULL)
        CloseHandle(g_gate);
    CloseHandle(g_wake);
    DeleteCriticalSection(&g_lock);
    return 0;
}
