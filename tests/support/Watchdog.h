// Watchdog: ends the process with a message when a step has not come back in time, so that a
// hang in the code under test is a failed run within minutes instead of a job that waits for
// CTest's timeout while the hung loop takes ever more memory. The limit is far beyond what
// the step takes on a loaded machine: it detects a hang, it does not time anything.
//
//   testing_support::Watchdog watchdog("\"Go!!!\"", 120000);
//   Click(hDlg, IDC_GO);
//   watchdog.Disarm();
#ifndef QUILLMOOR_TESTS_SUPPORT_WATCHDOG_H
#define QUILLMOOR_TESTS_SUPPORT_WATCHDOG_H

#include <windows.h>
#include <psapi.h>

#include <cstdio>

namespace testing_support {

class Watchdog {
public:
    Watchdog(const char* what, DWORD limitMs)
        : m_what(what), m_limitMs(limitMs), m_disarmed(CreateEventA(NULL, TRUE, FALSE, NULL)),
          m_thread(NULL)
    {
        if (m_disarmed != NULL)
            m_thread = CreateThread(NULL, 0, &Watchdog::Watch, this, 0, NULL);
    }
    ~Watchdog()
    {
        Disarm();
        if (m_thread != NULL) {
            WaitForSingleObject(m_thread, INFINITE);
            CloseHandle(m_thread);
        }
        if (m_disarmed != NULL)
            CloseHandle(m_disarmed);
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void Disarm()
    {
        if (m_disarmed != NULL)
            SetEvent(m_disarmed);
    }

private:
    static DWORD WINAPI Watch(LPVOID param)
    {
        const Watchdog* self = static_cast<const Watchdog*>(param);
        if (WaitForSingleObject(self->m_disarmed, self->m_limitMs) != WAIT_TIMEOUT)
            return 0;
        PROCESS_MEMORY_COUNTERS pmc = {};
        pmc.cb = sizeof(pmc);
        const double mb = GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc))
                              ? (double)pmc.PagefileUsage / (1024.0 * 1024.0)
                              : 0.0;
        std::fprintf(stderr,
                     "\nWATCHDOG: %s has not come back after %lu s (the process holds %.0f MB): "
                     "hung, ending the process\n",
                     self->m_what, (unsigned long)(self->m_limitMs / 1000), mb);
        std::fflush(stdout);
        std::fflush(stderr);
        // The hung thread cannot be unwound; nothing of the process is needed any more.
        TerminateProcess(GetCurrentProcess(), 3);
        return 0;
    }

    const char* m_what;
    DWORD m_limitMs;
    HANDLE m_disarmed;
    HANDLE m_thread;
};

} // namespace testing_support

#endif
