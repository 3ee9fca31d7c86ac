// A randomised soak of the whole "Service Manager" dialog against the scripted service database.
//
// A seeded random user drives the real dialog for thousands of steps: clicks on whatever is
// enabled (Go!!!, Close connection, Exit, the two "...", Delete this service, About...),
// selection changes, choices in the popups, answers to boxes and to the deletion prompt (Yes,
// No, Escape), machine names typed into "Connect to" (good, unknown, bad), the about box from
// its button and from the system menu, Escape and the close box on the main window. Between
// them come refresh ticks, and another program adds, removes, renames and moves services
// underneath and makes calls fail: single calls, and calls of a kind from some moment on until
// a later step ends the fault (a machine gone, rights withdrawn, a service held by a
// debugger), which then meets every handler and every nested loop alike. Inside every nested
// loop (a box, the prompt, a popup, the about box) the user goes on. Ticks arrive there, and
// so do clicks on the main window's controls that are enabled themselves: Wine enables the
// main window again once a box it owned has closed, so the soak sends the command such a click
// sends whether or not the main window is enabled. A dialog that ended (Exit, Escape, the
// close box) starts again for the next steps of the same seed.
//
// After every step, and after every action inside a nested loop, one checker looks at:
//   rows      the services list shows the display names of the records the last enumeration
//             handed out, in order; nothing after a failed fill or once the connection closed
//   boxes     at most one message box open at a time, and at most one error box for one action;
//             no box raised by a refresh tick while a modal window of the dialog is open
//   refresh   a refresh tick does not tell again that a service cannot be opened, for the
//             reason the last box about it gave, unless some open of a service succeeded or the
//             connection changed in between: a lasting fault shows one box, not one a tick
//   way out   at the top, "Exit" and the close box end the dialog and "Close connection"
//             disconnects, whatever fails
//   command   a command (start, stop, pause, continue, start type) reaches the database only
//             for the service the user saw selected when he opened the popup
//   deletion  a deletion reaches it only for the service the prompt named, and
//   selection only while that is the row the user saw selected when he answered Yes
//   stale     no service is opened by a name that no enumeration handed out (one read through
//             a pointer into records that are gone)
//   handles   no service handle open once a handler has returned; one manager handle while
//             connected, none otherwise, none once the dialog is gone (the scripted database
//             keeps a handle whose close failed: those are not counted)
//   timer     the refresh timer runs exactly while connected: never started without a
//             connection, stopped before the connection goes. This program's SetTimer and
//             KillTimer are watched through its import table and the real timer is never made:
//             the soak delivers every tick itself, so a seed replays exactly.
//   crash     an unhandled exception; an enumeration that does not end (over 1,000 calls in one
//             action); a watchdog that sees no action begin for 60 s (a real hang, not speed)
// A failure prints the seed, the step, how to replay it and every step so far.
//
// Flags, after GoogleTest's own (--gtest_filter=RandomSoak.WindowsContract runs one mode):
//   --seeds N       run seeds F..F+N-1 (default 3)          --first F   (default 1)
//   --seed S        run seed S only (replay)                 --steps M   a seed (default 1200)
//   --keep-going    after a failure go on with the seed; print each kind of failure the first
//                   time it happens (seed and step), without the log
// e.g.  scripts/wine-run build/i686/tests/tests/test_random_soak.exe --seeds 200 --steps 5000
#include "mainwnd/ServiceManagerDlg.h"
#include "tests/about/ImportPatch.h"
#include "tests/about/NextDialog.h"
#include "tests/badinput/BadNames.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/MenuCatcher.h"
#include "tests/support/RunTests.h"
#include "tests/support/TestWatchdog.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using fakes::Call;
using fakes::Contract;
using fakes::ContractName;

// The about box belongs to the application's main window, as in the program.
CWinApp g_app;

struct Options {
    unsigned first = 1;
    unsigned seeds = 3;
    unsigned steps = 1200;
    bool keepGoing = false;
};
Options g_options;

const int kMaxDepth = 3;            // nested loops opened from inside nested loops
const int kEnumBudget = 1000;       // enumeration calls one action makes before it never ends
const DWORD kHangSeconds = 60;

// xorshift64*: the same numbers for a seed on every compiler and architecture.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x2545F4914F6CDD1Dull) {}
    unsigned Below(size_t n)
    {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return n == 0 ? 0 : (unsigned)(((m_state * 0x2545F4914F6CDD1Dull) >> 33) % n);
    }

private:
    uint64_t m_state;
};

struct Record {
    std::string name;      // the key name, UTF-8 as the scripted database keeps it
    std::string display;   // the display name as the list shows it, in the ANSI code page
};

std::string OneLine(const std::string& text)
{
    std::string s;
    for (char c : text)
        s += (c == '\r' || c == '\n') ? ' ' : c;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s.size() > 70 ? s.substr(0, 70) + "..." : s;
}

std::string Narrow(const std::wstring& text, UINT codePage)
{
    int n = WideCharToMultiByte(codePage, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr,
                                nullptr);
    std::string s((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.c_str(), (int)text.size(), &s[0], n, nullptr,
                            nullptr);
    return s;
}

// The names of a record as the fake keeps them (UTF-8) and as the list shows them (ANSI).
std::string Utf8(LPCWSTR text)
{
    return Narrow(text != nullptr ? text : L"", CP_UTF8);
}

std::string Ansi(LPCWSTR text)
{
    return Narrow(text != nullptr ? text : L"", CP_ACP);
}

class Soak;
Soak* volatile g_soak = nullptr;
volatile LONG g_heartbeat = 0;
CRITICAL_SECTION g_logLock;

// The scripted database, watched: which records each enumeration handed out, which service
// each handle names, and whether the service a command or a deletion reaches is the one the
// user chose.
class SoakApi : public fakes::ScopedFakeApi {
public:
    SoakApi(Soak& soak, Contract contract) : m_soak(soak), m_contract(contract) {}

    // The records of the last enumeration that succeeded on the open connection; empty after
    // a failed one and whenever no connection is open.
    const std::vector<Record>& Listed() const { return m_listed; }
    // What the user chose: the next command or deletion may reach this service only ("" none);
    // why says what he saw, for the failure.
    struct Choice {
        std::string service;
        std::string named;   // what the popup was built for, what the prompt named
        std::string why;
    };
    void ExpectCommand(const Choice& choice) { m_command = choice; }
    void ExpectDeletion(const Choice& choice) { m_deletion = choice; }
    void ExpectNothing()
    {
        m_command.reset();
        m_deletion.reset();
    }
    void NewAction() { m_enumCalls = 0; }
    bool IsManager(SC_HANDLE h) const { return m_managers.count(h) != 0; }
    int Connections() const { return m_connections; }
    // The handles still open that the program did not try to close.
    int LiveServiceHandles() const { return OpenServiceHandles() - m_abandonedServices; }
    int LiveManagerHandles() const { return OpenManagerHandles() - m_abandonedManagers; }
    bool AllLiveReleased() const
    {
        return LiveServiceHandles() == 0 && LiveManagerHandles() == 0 &&
               OpenTokenHandles() == 0 && UnfreedSids() == 0;
    }
    // An error box (its text as the ANSI code page shows it) has opened, raised by a refresh
    // tick or not: checks that a tick does not tell again what the last box about a service
    // that cannot be opened told.
    void ErrorBoxShown(const std::string& textA, bool byTick);
    void ForgetTold() { m_told.reset(); }

    SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access) override;
    BOOL EnumServicesStatusW(SC_HANDLE manager, DWORD serviceType, DWORD serviceState,
                             LPENUM_SERVICE_STATUSW services, DWORD bufSize, LPDWORD bytesNeeded,
                             LPDWORD servicesReturned, LPDWORD resumeHandle) override
    {
        return Enumerated(services, servicesReturned, resumeHandle, [&] {
            return ScopedFakeApi::EnumServicesStatusW(manager, serviceType, serviceState,
                                                      services, bufSize, bytesNeeded,
                                                      servicesReturned, resumeHandle);
        });
    }
    SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access) override
    {
        return Opened(serviceName, [&] {
            return ScopedFakeApi::OpenServiceW(manager, serviceName, access);
        });
    }
    BOOL StartServiceA(SC_HANDLE service, DWORD argc, LPCSTR* argv) override
    {
        Reached(service, "command", "StartService", m_command);
        return ScopedFakeApi::StartServiceA(service, argc, argv);
    }
    BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) override
    {
        Reached(service, "command", "ControlService", m_command);
        return ScopedFakeApi::ControlService(service, control, status);
    }
    BOOL ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType,
                              DWORD errorControl, LPCWSTR binaryPathName, LPCWSTR loadOrderGroup,
                              LPDWORD tagId, LPCWSTR dependencies, LPCWSTR serviceStartName,
                              LPCWSTR password, LPCWSTR displayName) override
    {
        Reached(service, "command", "ChangeServiceConfig", m_command);
        return ScopedFakeApi::ChangeServiceConfigW(service, serviceType, startType, errorControl,
                                                   binaryPathName, loadOrderGroup, tagId,
                                                   dependencies, serviceStartName, password,
                                                   displayName);
    }
    BOOL DeleteService(SC_HANDLE service) override
    {
        Reached(service, "deletion", "DeleteService", m_deletion);
        return ScopedFakeApi::DeleteService(service);
    }
    BOOL CloseServiceHandle(SC_HANDLE handle) override;

private:
    template <class Base>
    BOOL Enumerated(LPENUM_SERVICE_STATUSW services, LPDWORD servicesReturned,
                    LPDWORD resumeHandle, Base base);
    template <class Base>
    SC_HANDLE Opened(LPCWSTR serviceName, Base base);
    void Reached(SC_HANDLE service, const char* kind, const char* call,
                 std::optional<Choice>& expected);

    Soak& m_soak;
    Contract m_contract;
    std::set<SC_HANDLE> m_managers;
    std::map<SC_HANDLE, std::string> m_serviceNames;   // open service handles: key names
    std::vector<Record> m_gathered;                    // of the enumeration under way
    std::vector<Record> m_listed;
    std::set<std::string> m_handedOut;                 // every key name any enumeration gave
    std::optional<Choice> m_command;
    std::optional<Choice> m_deletion;
    // The last OpenService call: the name, its error (0: it succeeded) and the calls made
    // until it returned, to tell whether it is the last call made.
    struct LastOpen {
        std::string name;
        DWORD error = 0;
        long calls = -1;
    };
    LastOpen m_lastOpen;
    // The service the last box said cannot be opened, and why.
    struct Told {
        std::string name;
        DWORD error;
    };
    std::optional<Told> m_told;
    int m_abandonedServices = 0;   // handles whose close failed
    int m_abandonedManagers = 0;
    long CallsMade() const
    {
        long n = 0;
        for (int i = 0; i < fakes::kCallKinds; ++i)
            n += CallCount(static_cast<Call>(i));
        return n;
    }
    int m_enumCalls = 0;
    bool m_runaway = false;
    int m_connections = 0;
};

// Where an action may happen: at the top of the dialog's own loop, or inside a nested loop.
enum Where : unsigned { kTop = 1, kInBox = 2, kInMenu = 4, kInAbout = 8, kAnywhere = 15 };

struct Action {
    const char* name;
    unsigned weight;
    unsigned where;
    bool tick;                    // a refresh tick (a box it raises is the refresh's)
    bool (*run)(Soak&);           // false: not possible now, nothing done
};

struct Figures {
    unsigned long long steps = 0, nested = 0, boxes = 0, menus = 0, abouts = 0, dialogs = 0,
                       connections = 0;
    void Add(const Figures& o)
    {
        steps += o.steps;
        nested += o.nested;
        boxes += o.boxes;
        menus += o.menus;
        abouts += o.abouts;
        dialogs += o.dialogs;
        connections += o.connections;
    }
};

// One seed: the database, the user and the checker.
class Soak {
public:
    Soak(Contract contract, unsigned seed, unsigned steps);

    bool Run();                                    // false when a check failed
    std::string Report() const;                    // the first failure, how to replay it, the log
    Figures Stats() const { return m_stats; }

    void Fail(const char* kind, const std::string& what);
    // The product's refresh timer, as its SetTimer and KillTimer calls leave it.
    bool OwnsTimer(HWND hWnd, UINT_PTR id) const
    {
        return m_hDlg != NULL && hWnd == m_hDlg && id == REFRESH_TIMER_ID;
    }
    void TimerSet();
    bool TimerKilled();
    bool TimerRunning() const { return m_timer; }

    // The actions (kActions).
    bool Press(int id, const char* label);
    bool Popup(int id, const char* label);
    bool Delete();
    bool About(bool systemMenu);
    bool EscapeMain();
    bool CloseBox();
    bool Tick();
    bool Select();
    bool TypeName();
    bool AddService();
    bool RemoveService();
    bool Rename();
    bool ChangeState();
    bool FailCall();
    bool StartLastingFault();
    bool EndLastingFault();
    bool AddDuringEnumeration();

private:
    void Populate();
    void ActOnce(unsigned where);
    void Nested(unsigned where);
    void Check(bool top);
    void CheckGone();
    void InBox(const CaughtBox& box);
    void InMenu(const CaughtMenu& menu);
    void InAbout(HWND hAbout);
    void Note(const std::string& what);
    bool Usable() const;
    bool Ended() const;
    std::string SelectedService() const;
    fakes::FakeService* AnyService();
    fakes::FakeService& NewService(fakes::FakeServiceApi& fake);
    void Shuffle(fakes::FakeService& s);

    Contract m_contract;
    unsigned m_seed;
    unsigned m_steps;
    Rng m_rng;
    SoakApi m_api;
    std::vector<badinput::BadName> m_names;
    std::vector<std::string> m_services;   // every one added; pruned as they go
    std::vector<Call> m_lasting;           // the calls that fail now until a step ends it

    driver::WatchedDlg* m_dlg = nullptr;
    HWND m_hDlg = NULL;
    BoxCatcher* m_boxes = nullptr;
    MenuCatcher* m_menus = nullptr;
    bool m_timer = false;
    int m_depth = 0;
    int m_menusOpen = 0;
    struct Delivery {
        bool tick;
        int depth;
        int errorBoxes;
    };
    std::vector<Delivery> m_deliveries;    // actions under way, innermost last
    std::string m_popupFor;                // the service selected when the popup was opened
    std::string m_deleteFor;               // ... when "Delete this service" was clicked
    unsigned m_step = 0;
    unsigned m_added = 0;

    bool m_stop = false;
    std::string m_failure;
    unsigned m_failStep = 0;
    std::map<std::string, unsigned> m_kinds;   // --keep-going: first step of each kind
    std::vector<std::string> m_log;
    // Where this step's lines of the log start, and the last step's.
    size_t m_stepLog = 0, m_previousStepLog = 0;
    Figures m_stats;
};

// ---- The watched database ----------------------------------------------------------------

SC_HANDLE SoakApi::OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access)
{
    SC_HANDLE h = ScopedFakeApi::OpenSCManagerA(machine, database, access);
    if (h != NULL) {
        m_managers.insert(h);
        m_listed.clear();
        m_told.reset();
        ++m_connections;
    }
    return h;
}

template <class Base>
BOOL SoakApi::Enumerated(LPENUM_SERVICE_STATUSW services, LPDWORD servicesReturned,
                         LPDWORD resumeHandle, Base base)
{
    // A fill that asks for ever: stop it with an error so that the run can say so.
    if (++m_enumCalls > kEnumBudget) {
        if (!m_runaway)
            m_soak.Fail("crash", "the enumeration did not end: over " +
                                     std::to_string(kEnumBudget) + " calls in one action");
        m_runaway = true;
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    m_runaway = false;
    const DWORD resumeIn = resumeHandle != nullptr ? *resumeHandle : 0;
    const BOOL ok = base();
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    // A call from the start (the probe, and every call to a manager that ignores the handle)
    // begins another enumeration; a probe may move the handle past services of other types.
    if (resumeIn == 0 || m_contract == Contract::Wine)
        m_gathered.clear();
    // Records are handed out by a call that succeeded, or that asks for more and moved the
    // resume handle past them; any other call wrote none, or will write them again.
    const bool moved = resumeHandle != nullptr && *resumeHandle != resumeIn;
    if (services != nullptr && servicesReturned != nullptr &&
        (ok || (error == ERROR_MORE_DATA && moved))) {
        for (DWORD i = 0; i < *servicesReturned; ++i) {
            m_gathered.push_back(
                { Utf8(services[i].lpServiceName), Ansi(services[i].lpDisplayName) });
            m_handedOut.insert(m_gathered.back().name);
        }
    }
    if (ok)
        m_listed = m_gathered;
    else
        m_listed.clear();
    SetLastError(error);
    return ok;
}

template <class Base>
SC_HANDLE SoakApi::Opened(LPCWSTR serviceName, Base base)
{
    // The dialog opens what a list showed it; any other name was read from memory it no
    // longer owns.
    const std::string name = Utf8(serviceName);
    if (serviceName != nullptr && m_handedOut.count(name) == 0)
        m_soak.Fail("stale", "a service was opened by the name \"" + OneLine(name) +
                                 "\", which no enumeration handed out");
    SC_HANDLE h = base();
    const DWORD error = GetLastError();
    m_lastOpen = { name, h != NULL ? 0 : error, CallsMade() };
    if (h != NULL) {
        m_serviceNames[h] = Find(name)->name;
        // The refresh may tell anew what it told before the service could be opened.
        m_told.reset();
    }
    SetLastError(error);
    return h;
}

void SoakApi::ErrorBoxShown(const std::string& textA, bool byTick)
{
    // A box about an open that failed comes right after it, nothing called in between.
    const bool aboutOpen = m_lastOpen.error != 0 && m_lastOpen.calls == CallsMade() &&
                           textA == testing_support::SystemText(m_lastOpen.error);
    if (!aboutOpen)
        return;
    if (byTick && m_told && m_told->name == m_lastOpen.name && m_told->error == m_lastOpen.error)
        m_soak.Fail("refresh", "a refresh tick told again that " + OneLine(m_lastOpen.name) +
                                   " cannot be opened (\"" + OneLine(textA) +
                                   "\"), as the last box did");
    m_told = Told{ m_lastOpen.name, m_lastOpen.error };
}

BOOL SoakApi::CloseServiceHandle(SC_HANDLE handle)
{
    const bool manager = IsManager(handle);
    if (manager && m_soak.TimerRunning())
        m_soak.Fail("timer", "the connection was closed while the refresh timer still ran");
    const bool known = manager || m_serviceNames.count(handle) != 0;
    BOOL ok = ScopedFakeApi::CloseServiceHandle(handle);
    const DWORD error = GetLastError();
    // A close that failed ends the handle all the same: the program never uses it again, and
    // the scripted database keeps it.
    if (!ok && known)
        ++(manager ? m_abandonedManagers : m_abandonedServices);
    m_serviceNames.erase(handle);
    if (manager) {
        m_managers.erase(handle);
        m_listed.clear();
        m_told.reset();
    }
    SetLastError(error);
    return ok;
}

void SoakApi::Reached(SC_HANDLE service, const char* kind, const char* call,
                      std::optional<Choice>& expected)
{
    auto it = m_serviceNames.find(service);
    if (it == m_serviceNames.end())
        return;   // an unknown handle reaches no service
    if (!expected)
        m_soak.Fail(kind, std::string(call) + " reached " + it->second + " with nothing chosen");
    else if (expected->service != it->second)
        m_soak.Fail(it->second == expected->named ? "selection" : kind,
                    std::string(call) + " reached " + it->second + "; " + expected->why);
    expected.reset();
}

// ---- The timer, through the import table -------------------------------------------------

decltype(&::SetTimer) g_realSetTimer = nullptr;
decltype(&::KillTimer) g_realKillTimer = nullptr;

UINT_PTR WINAPI WatchedSetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    Soak* soak = g_soak;
    if (soak != nullptr && soak->OwnsTimer(hWnd, id)) {
        soak->TimerSet();
        return id;
    }
    return g_realSetTimer(hWnd, id, elapse, proc);
}

BOOL WINAPI WatchedKillTimer(HWND hWnd, UINT_PTR id)
{
    Soak* soak = g_soak;
    if (soak != nullptr && soak->OwnsTimer(hWnd, id))
        return soak->TimerKilled() ? TRUE : FALSE;
    return g_realKillTimer(hWnd, id);
}

void Soak::TimerSet()
{
    if (m_api.LiveManagerHandles() == 0)
        Fail("timer", "the refresh timer was started with no connection open");
    m_timer = true;
}

bool Soak::TimerKilled()
{
    const bool was = m_timer;
    m_timer = false;
    return was;
}

// ---- The actions ---------------------------------------------------------------------------

const Action kActions[] = {
    { "Go!!!", 12, kAnywhere, false, [](Soak& s) { return s.Press(IDC_GO, "Go!!!"); } },
    { "Close connection", 6, kAnywhere, false,
      [](Soak& s) { return s.Press(IDC_CLOSE_CONNECTION, "Close connection"); } },
    { "Exit", 1, kAnywhere, false, [](Soak& s) { return s.Press(IDC_EXIT, "Exit"); } },
    { "state popup", 10, kTop | kInBox | kInAbout, false,
      [](Soak& s) { return s.Popup(IDC_STATE_MENU, "state ..."); } },
    { "start-type popup", 8, kTop | kInBox | kInAbout, false,
      [](Soak& s) { return s.Popup(IDC_RUN_MENU, "start type ..."); } },
    { "Delete this service", 6, kAnywhere, false, [](Soak& s) { return s.Delete(); } },
    { "About...", 1, kTop | kInBox | kInAbout, false, [](Soak& s) { return s.About(false); } },
    { "system menu About", 1, kTop | kInBox | kInAbout, false,
      [](Soak& s) { return s.About(true); } },
    { "Escape", 1, kAnywhere, false, [](Soak& s) { return s.EscapeMain(); } },
    { "close box", 1, kTop | kInBox | kInAbout, false, [](Soak& s) { return s.CloseBox(); } },
    { "tick", 48, kAnywhere, true, [](Soak& s) { return s.Tick(); } },
    { "select", 36, kAnywhere, false, [](Soak& s) { return s.Select(); } },
    { "type a machine name", 4, kAnywhere, false, [](Soak& s) { return s.TypeName(); } },
    // Another program, at any time.
    { "add a service", 4, kAnywhere, false, [](Soak& s) { return s.AddService(); } },
    { "remove a service", 2, kAnywhere, false, [](Soak& s) { return s.RemoveService(); } },
    { "rename a service", 4, kAnywhere, false, [](Soak& s) { return s.Rename(); } },
    { "change a service", 10, kAnywhere, false, [](Soak& s) { return s.ChangeState(); } },
    { "fail a call", 4, kAnywhere, false, [](Soak& s) { return s.FailCall(); } },
    { "start a lasting fault", 2, kAnywhere, false,
      [](Soak& s) { return s.StartLastingFault(); } },
    { "end a lasting fault", 2, kAnywhere, false, [](Soak& s) { return s.EndLastingFault(); } },
    { "add a service during an enumeration", 2, kAnywhere, false,
      [](Soak& s) { return s.AddDuringEnumeration(); } },
};

// The calls made to fail, in both forms where there are two (the nth call of either form
// fails), with errors a real manager gives there. A single close that fails is not among
// them (the fault table covers those closes one by one); a lasting one is.
struct FaultKind {
    Call call;
    Call wide;
    std::vector<DWORD> errors;
};

const std::vector<FaultKind>& Faults()
{
    static const std::vector<FaultKind> faults = {
        { Call::OpenSCManagerA, Call::OpenSCManagerA,
          { RPC_S_SERVER_UNAVAILABLE, ERROR_ACCESS_DENIED } },
        { Call::EnumServicesStatusW, Call::EnumServicesStatusW,
          { ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE, RPC_S_SERVER_UNAVAILABLE } },
        { Call::OpenServiceW, Call::OpenServiceW,
          { ERROR_ACCESS_DENIED, ERROR_SERVICE_DOES_NOT_EXIST, ERROR_INVALID_HANDLE } },
        { Call::QueryServiceStatus, Call::QueryServiceStatus,
          { ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE } },
        { Call::QueryServiceConfigA, Call::QueryServiceConfigW,
          { ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE } },
        { Call::StartServiceA, Call::StartServiceA,
          { ERROR_SERVICE_ALREADY_RUNNING, ERROR_SERVICE_DISABLED, ERROR_ACCESS_DENIED } },
        { Call::ControlService, Call::ControlService,
          { ERROR_SERVICE_NOT_ACTIVE, ERROR_SERVICE_CANNOT_ACCEPT_CTRL,
            ERROR_INVALID_SERVICE_CONTROL } },
        { Call::ChangeServiceConfigW, Call::ChangeServiceConfigW,
          { ERROR_ACCESS_DENIED, ERROR_SERVICE_MARKED_FOR_DELETE } },
        { Call::DeleteService, Call::DeleteService,
          { ERROR_ACCESS_DENIED, ERROR_SERVICE_MARKED_FOR_DELETE } },
    };
    return faults;
}

// A fault that lasts may be any of those, or the close of every handle: a manager that is gone
// fails each close from then on.
const std::vector<FaultKind>& LastingFaults()
{
    static const std::vector<FaultKind> faults = [] {
        std::vector<FaultKind> kinds = Faults();
        kinds.push_back({ Call::CloseServiceHandle, Call::CloseServiceHandle,
                          { ERROR_INVALID_HANDLE, RPC_S_SERVER_UNAVAILABLE } });
        return kinds;
    }();
    return faults;
}

const DWORD kStates[] = { SERVICE_STOPPED, SERVICE_STOPPED, SERVICE_RUNNING, SERVICE_RUNNING,
                          SERVICE_PAUSED, SERVICE_START_PENDING, SERVICE_STOP_PENDING,
                          SERVICE_CONTINUE_PENDING, SERVICE_PAUSE_PENDING };
const DWORD kControls[] = { SERVICE_ACCEPT_STOP,
                            SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE, 0 };
const DWORD kStartTypes[] = { SERVICE_AUTO_START, SERVICE_DEMAND_START, SERVICE_DISABLED,
                              SERVICE_DEMAND_START, SERVICE_BOOT_START };

Soak::Soak(Contract contract, unsigned seed, unsigned steps)
    : m_contract(contract), m_seed(seed), m_steps(steps), m_rng(seed), m_api(*this, contract)
{
    m_api.SetLogging(false);
    m_api.SetContract(contract);
    const std::wstring local(m_api.LocalMachine().begin(), m_api.LocalMachine().end());
    m_names = badinput::Names();
    m_names.push_back({ "Local", local, badinput::kConnects });
    m_names.push_back({ "LocalAgain", local, badinput::kConnects });
    m_names.push_back({ "LocalUnc", L"\\\\" + local, badinput::kConnects });
    m_names.push_back({ "Buddy", L"buddy", badinput::kConnects });
    m_names.push_back({ "Nowhere", L"nowhere", RPC_S_SERVER_UNAVAILABLE });
    // Pasted: Wine's edit takes a while over long names typed key by key.
    for (badinput::BadName& name : m_names)
        name.pasted = true;
    Populate();
}

void Soak::Shuffle(fakes::FakeService& s)
{
    s.state = kStates[m_rng.Below(std::size(kStates))];
    s.controlsAccepted = kControls[m_rng.Below(std::size(kControls))];
    s.startType = kStartTypes[m_rng.Below(std::size(kStartTypes))];
}

fakes::FakeService& Soak::NewService(fakes::FakeServiceApi& fake)
{
    char name[32], display[48];
    std::snprintf(name, sizeof(name), "New%03u", ++m_added);
    std::snprintf(display, sizeof(display), "New service %03u", m_added);
    m_services.push_back(name);
    fakes::FakeService& s = fake.AddService(name, display);
    Shuffle(s);
    return s;
}

// A few services in every state, some with dependencies, one whose names the ANSI code page
// cannot hold, and a driver the list must not show.
void Soak::Populate()
{
    const unsigned count = 4 + m_rng.Below(8);
    for (unsigned i = 1; i <= count; ++i) {
        char name[16], display[32];
        std::snprintf(name, sizeof(name), "Svc%02u", i);
        std::snprintf(display, sizeof(display), "Service %02u", i);
        fakes::FakeService& s = m_api.AddService(name, display);
        Shuffle(s);
        if (i % 3 == 0)
            s.dependencies = { "RpcSs", "+Network" };
        m_services.push_back(name);
    }
    const std::string cyrillic = "\u0421\u043b\u0443\u0436\u0431\u0430";   // UTF-8
    m_api.AddService(cyrillic, cyrillic + " \u2116 1");
    m_services.push_back(cyrillic);
    fakes::FakeService& driver = m_api.AddService("Drv", "A kernel driver");
    driver.serviceType = SERVICE_KERNEL_DRIVER;
    driver.startType = SERVICE_SYSTEM_START;
    m_api.AddMachine("BUDDY");
    // The Windows manager hands out at most this much a call: all at once, or a few records.
    if (m_contract == Contract::Windows) {
        const DWORD limits[] = { 256 * 1024, 256 * 1024, 400, 100 };
        m_api.SetEnumLimit(limits[m_rng.Below(std::size(limits))]);
    }
}

bool Soak::Usable() const
{
    return m_hDlg != NULL && IsWindow(m_hDlg) && IsWindowVisible(m_hDlg);
}

bool Soak::Ended() const
{
    return m_dlg == nullptr || m_dlg->m_nCancels > 0 || !IsWindowVisible(m_hDlg);
}

// The key name of the row the user has selected, as the last enumeration handed it out.
std::string Soak::SelectedService() const
{
    if (m_hDlg == NULL)
        return std::string();
    const int row = driver::Selection(m_hDlg);
    const std::vector<Record>& listed = m_api.Listed();
    return row >= 0 && (size_t)row < listed.size() ? listed[(size_t)row].name : std::string();
}

// A click: at the top as the mouse makes it, inside a nested loop as the command it sends.
bool Soak::Press(int id, const char* label)
{
    HWND hButton = Usable() ? GetDlgItem(m_hDlg, id) : NULL;
    if (hButton == NULL || !IsWindowEnabled(hButton))
        return false;
    Note(label);
    if (m_depth != 0) {
        SendMessageA(m_hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)hButton);
        return true;
    }
    testing_support::Click(m_hDlg, id);
    // The ways out work whatever fails.
    if (id == IDC_EXIT && !Ended())
        Fail("way out", "\"Exit\" did not end the dialog");
    if (id == IDC_CLOSE_CONNECTION && !Ended() && m_dlg->m_bConnected)
        Fail("way out", "\"Close connection\" left the dialog connected");
    return true;
}

// One popup at a time: a click elsewhere closes a tracked menu.
bool Soak::Popup(int id, const char* label)
{
    if (m_menusOpen > 0 || !Usable() || !IsWindowEnabled(GetDlgItem(m_hDlg, id)))
        return false;
    m_popupFor = SelectedService();
    // Only around the click: its hook sees every message sent on the thread, which under Wine
    // makes the whole dialog several times slower.
    MenuCatcher menus;
    menus.WhileShown([this](const CaughtMenu& menu) { InMenu(menu); });
    MenuCatcher* const outer = m_menus;
    m_menus = &menus;
    const auto before = m_stats.menus;
    const bool done = Press(id, label);
    // The command the menu posted arrives now, under the popup's catcher.
    testing_support::Pump();
    if (done && menus.Count() > 0 && m_stats.menus == before)
        Note("the popup is empty");
    m_menus = outer;
    return done;
}

bool Soak::Delete()
{
    if (!Usable() || !IsWindowEnabled(GetDlgItem(m_hDlg, IDC_DELETE_SERVICE)))
        return false;
    m_deleteFor = SelectedService();
    return Press(IDC_DELETE_SERVICE, "Delete this service");
}

bool Soak::About(bool systemMenu)
{
    if (m_menusOpen > 0 || !Usable())
        return false;
    NextDialog next([this](HWND hAbout) { InAbout(hAbout); });
    if (!systemMenu)
        return Press(IDC_ABOUT, "About...");
    Note("system menu: About");
    SendMessageA(m_hDlg, WM_SYSCOMMAND, IDM_ABOUT, 0);
    return true;
}

bool Soak::EscapeMain()
{
    if (!Usable())
        return false;
    Note("Escape");
    PressDialogKey(m_hDlg, VK_ESCAPE);
    return true;
}

// The close box, as its click arrives (the dialog turns it into IDCANCEL and posts that).
bool Soak::CloseBox()
{
    if (!Usable())
        return false;
    Note("close box");
    SendMessageA(m_hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    testing_support::Pump();
    if (m_depth == 0 && !Ended())
        Fail("way out", "the close box did not end the dialog");
    return true;
}

bool Soak::Tick()
{
    if (!m_timer || m_hDlg == NULL || !IsWindow(m_hDlg))
        return false;
    Note("tick");
    driver::Tick(m_hDlg);
    return true;
}

bool Soak::Select()
{
    HWND hList = Usable() ? GetDlgItem(m_hDlg, IDC_SERVICE_LIST) : NULL;
    if (hList == NULL || !IsWindowEnabled(hList))
        return false;
    const int rows = (int)SendMessageA(hList, LB_GETCOUNT, 0, 0);
    if (rows <= 0)
        return false;
    const int row = (int)m_rng.Below((size_t)rows);
    const std::vector<std::string> shown = testing_support::ListRows(hList);
    Note("select row " + std::to_string(row) + " \"" + shown[(size_t)row] + "\"");
    driver::Select(m_hDlg, row);
    return true;
}

bool Soak::TypeName()
{
    HWND hEdit = Usable() ? GetDlgItem(m_hDlg, IDC_CONNECT_TO) : NULL;
    if (hEdit == NULL || !IsWindowEnabled(hEdit))
        return false;
    const badinput::BadName& name = m_names[m_rng.Below(m_names.size())];
    Note(std::string("type the machine name ") + name.label);
    badinput::Type(hEdit, name);
    return true;
}

// Some service still in the database (marked ones included), or nullptr.
fakes::FakeService* Soak::AnyService()
{
    while (!m_services.empty()) {
        const size_t i = m_rng.Below(m_services.size());
        if (fakes::FakeService* s = m_api.Find(m_services[i]))
            return s;
        m_services.erase(m_services.begin() + (long)i);
    }
    return nullptr;
}

bool Soak::AddService()
{
    if (m_api.ServiceCount() >= 30)
        return false;
    Note("another program adds " + NewService(m_api).name);
    return true;
}

bool Soak::RemoveService()
{
    fakes::FakeService* s = AnyService();
    if (s == nullptr || m_api.ServiceCount() <= 2)
        return false;
    Note("another program deletes " + s->name);
    m_api.RemoveService(s->name);
    return true;
}

bool Soak::Rename()
{
    fakes::FakeService* s = AnyService();
    if (s == nullptr)
        return false;
    char display[48];
    std::snprintf(display, sizeof(display), "Renamed %03u", ++m_added);
    Note("another program renames " + s->name + " to \"" + display + "\"");
    s->displayName = display;
    return true;
}

bool Soak::ChangeState()
{
    fakes::FakeService* s = AnyService();
    if (s == nullptr)
        return false;
    Shuffle(*s);
    Note("another program changes " + s->name + ": state " + std::to_string(s->state) +
         ", accepts " + std::to_string(s->controlsAccepted) + ", start " +
         std::to_string(s->startType));
    return true;
}

bool Soak::FailCall()
{
    const FaultKind& kind = Faults()[m_rng.Below(Faults().size())];
    const DWORD error = kind.errors[m_rng.Below(kind.errors.size())];
    const int nth = 1 + (int)m_rng.Below(3);
    Note("call " + std::to_string(nth) + " of " + fakes::CallName(kind.call) +
         (kind.wide != kind.call ? std::string("/W") : std::string()) + " from now fails with " +
         std::to_string(error));
    m_api.FailAt(kind.call, error, nth);
    if (kind.wide != kind.call)
        m_api.FailAt(kind.wide, error, nth);
    return true;
}

// Every call of a kind fails from now on, in both forms, until EndLastingFault; two at most
// at a time, so that a seed goes on meeting more than faults.
bool Soak::StartLastingFault()
{
    if (m_lasting.size() >= 2)
        return false;
    const FaultKind& kind = LastingFaults()[m_rng.Below(LastingFaults().size())];
    for (Call call : m_lasting) {
        if (call == kind.call)
            return false;
    }
    const DWORD error = kind.errors[m_rng.Below(kind.errors.size())];
    Note(std::string("every call of ") + fakes::CallName(kind.call) +
         (kind.wide != kind.call ? std::string("/W") : std::string()) +
         " fails from now on with " + std::to_string(error));
    m_api.FailFrom(kind.call, error);
    if (kind.wide != kind.call)
        m_api.FailFrom(kind.wide, error);
    m_lasting.push_back(kind.call);
    return true;
}

bool Soak::EndLastingFault()
{
    if (m_lasting.empty())
        return false;
    const size_t i = m_rng.Below(m_lasting.size());
    const Call call = m_lasting[i];
    m_lasting.erase(m_lasting.begin() + (long)i);
    for (const FaultKind& kind : LastingFaults()) {
        if (kind.call != call)
            continue;
        Note(std::string("the calls of ") + fakes::CallName(kind.call) +
             (kind.wide != kind.call ? std::string("/W") : std::string()) + " work again");
        m_api.ClearLastingFaults(kind.call);
        m_api.ClearLastingFaults(kind.wide);
    }
    return true;
}

bool Soak::AddDuringEnumeration()
{
    if (m_api.ServiceCount() >= 30)
        return false;
    Note("another program adds a service right after the next enumeration call");
    m_api.AfterCall(Call::EnumServicesStatusW, 1, [this](fakes::FakeServiceApi& fake) { NewService(fake); });
    return true;
}

// ---- The user's loop, the nested loops and the checker -------------------------------------

void Soak::ActOnce(unsigned where)
{
    unsigned total = 0;
    for (const Action& a : kActions)
        total += (a.where & where) ? a.weight : 0;
    for (int tries = 0; tries < 30 && !m_stop; ++tries) {
        unsigned r = m_rng.Below(total);
        const Action* picked = nullptr;
        for (const Action& a : kActions) {
            if (!(a.where & where))
                continue;
            if (r < a.weight) {
                picked = &a;
                break;
            }
            r -= a.weight;
        }
        InterlockedIncrement(&g_heartbeat);
        m_api.NewAction();
        m_deliveries.push_back({ picked->tick, m_depth, 0 });
        const bool done = picked->run(*this);
        m_deliveries.pop_back();
        if (done)
            return;
    }
}

// Inside a box, the prompt, a popup or the about box: a few more actions, each checked.
void Soak::Nested(unsigned where)
{
    if (m_stop || m_depth >= kMaxDepth)
        return;
    ++m_depth;
    const unsigned n = m_rng.Below(4);
    for (unsigned i = 0; i < n && !m_stop; ++i) {
        ++m_stats.nested;
        ActOnce(where);
        Check(false);
    }
    --m_depth;
}

void Soak::InBox(const CaughtBox& box)
{
    ++m_stats.boxes;
    if (m_stop)
        return;
    const bool prompt = box.icon == BoxIcon::Question;
    // UTF-8 in the log, so that the prompt's Cyrillic reads right on the console.
    Note(std::string(prompt ? "prompt \"" : "box \"") + OneLine(Narrow(box.text, CP_UTF8)) + "\"");
    if (!m_deliveries.empty() && m_deliveries.back().tick && m_deliveries.back().depth > 0)
        Fail("boxes", "a refresh tick raised a box while a modal window of the dialog was open");
    if (!prompt) {
        const bool byTick = !m_deliveries.empty() && m_deliveries.back().tick;
        m_api.ErrorBoxShown(box.textA, byTick);
        if (!m_deliveries.empty() && ++m_deliveries.back().errorBoxes > 1)
            Fail("boxes", "a second error box for one action");
    }
    Check(false);

    // "<verb> <key name>?": the service the prompt asks about.
    std::string named;
    if (prompt) {
        const size_t from = box.text.find(L' ');
        const size_t to = box.text.rfind(L'?');
        if (from != std::wstring::npos && to != std::wstring::npos && to > from)
            named = Narrow(box.text.substr(from + 1, to - from - 1), CP_UTF8);
        if (named != m_deleteFor)
            Fail("deletion", "the prompt names \"" + named + "\", the selected row was " +
                                (m_deleteFor.empty() ? std::string("none") : m_deleteFor));
    }

    Nested(kInBox);

    const unsigned r = m_rng.Below(100);
    int answer = IDOK;
    const char* label = "OK";
    if (prompt && r < 45) {
        answer = IDYES, label = "Yes";
    } else if (prompt && r < 80) {
        answer = IDNO, label = "No";
    } else if (r >= 80) {
        answer = IDCANCEL, label = "Escape";
    }
    Note(std::string("answer ") + label);
    // Yes deletes what the prompt names, and only while the user still sees it selected.
    if (prompt && answer == IDYES) {
        const std::string seen = SelectedService();
        m_api.ExpectDeletion({ seen == named ? named : std::string(), named,
                               "the prompt named " + named +
                                   (seen == named ? std::string()
                                                  : ", the row selected at Yes was " +
                                                        (seen.empty() ? "none" : seen)) });
    }
    m_boxes->Answer({ answer });
}

void Soak::InMenu(const CaughtMenu& menu)
{
    ++m_stats.menus;
    if (m_stop)
        return;
    const std::vector<std::string> items = menu.items;
    const std::vector<UINT> ids = menu.ids;
    std::string shown;
    for (const std::string& item : items)
        shown += "[" + item + "]";
    Note("popup " + shown);
    ++m_menusOpen;
    Check(false);
    Nested(kInMenu);
    --m_menusOpen;

    const size_t pick = m_rng.Below(ids.size() + 1);
    // A greyed item (the popup that has nothing to offer) cannot be chosen.
    if (pick == ids.size() || menu.grayed[pick]) {
        Note("Escape");
        m_menus->ChooseNow(0);
        return;
    }
    Note("choose " + items[pick]);
    m_menus->ChooseNow(ids[pick]);
    m_api.ExpectCommand({ m_popupFor, m_popupFor, "the popup was opened for " +
                                          (m_popupFor.empty() ? "no service" : m_popupFor) });
}

void Soak::InAbout(HWND hAbout)
{
    ++m_stats.abouts;
    if (m_stop)
        return;   // left running: NextDialog ends it
    Note("about box");
    Check(false);
    Nested(kInAbout);
    switch (m_rng.Below(3)) {
    case 0:
        Note("OK");
        testing_support::Click(hAbout, IDOK);
        break;
    case 1:
        Note("Escape");
        PressDialogKey(hAbout, VK_ESCAPE);
        break;
    default:
        Note("close box");
        SendMessageA(hAbout, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
}

void Soak::Check(bool top)
{
    if (m_stop)
        return;
    if (m_boxes != nullptr && m_boxes->OpenNow() > 1)
        Fail("boxes", std::to_string(m_boxes->OpenNow()) + " message boxes open at once");
    const int managers = m_api.LiveManagerHandles();
    if (managers > 1)
        Fail("handles", std::to_string(managers) + " manager handles open");
    if (m_timer && managers == 0)
        Fail("timer", "the refresh timer runs with no connection open");
    if (!top || Ended())
        return;

    const std::vector<std::string> rows =
        testing_support::ListRows(GetDlgItem(m_hDlg, IDC_SERVICE_LIST));
    std::vector<std::string> expected;
    for (const Record& r : m_api.Listed())
        expected.push_back(r.display);
    if (rows != expected) {
        std::string what = "the list shows " + std::to_string(rows.size()) +
                           " rows, the last enumeration handed out " +
                           std::to_string(expected.size());
        for (size_t i = 0; i < rows.size() || i < expected.size(); ++i) {
            const std::string a = i < rows.size() ? rows[i] : "-";
            const std::string b = i < expected.size() ? expected[i] : "-";
            if (a != b) {
                what += "; row " + std::to_string(i) + " shows \"" + OneLine(a) + "\", record \"" +
                        b + "\"";
                break;
            }
        }
        Fail("rows", what);
    }
    if (m_api.LiveServiceHandles() != 0)
        Fail("handles", "service handles left open: " + OneLine(m_api.Outstanding()));
    const bool connected = m_dlg->m_bConnected != FALSE;
    if (managers != (connected ? 1 : 0))
        Fail("handles", std::string(connected ? "connected" : "not connected") + " with " +
                            std::to_string(managers) + " manager handles open");
    if (m_timer != connected)
        Fail("timer", connected ? "connected, and the refresh timer does not run"
                                : "not connected, and the refresh timer runs");
}

// Once the dialog object is gone nothing of it may stay open.
void Soak::CheckGone()
{
    if (!m_api.AllLiveReleased())
        Fail("handles", "after the dialog ended: " + OneLine(m_api.Outstanding()));
}

void Soak::Note(const std::string& what)
{
    std::string line = m_depth == 0 ? std::to_string(m_step) + " " : std::string(6, ' ');
    line += std::string((size_t)m_depth * 2, ' ') + what;
    EnterCriticalSection(&g_logLock);
    m_log.push_back(line);
    LeaveCriticalSection(&g_logLock);
}

void Soak::Fail(const char* kind, const std::string& what)
{
    if (m_stop)
        return;
    Note("FAILED [" + std::string(kind) + "] " + what);
    if (m_failure.empty()) {
        m_failure = "[" + std::string(kind) + "] " + what;
        m_failStep = m_step;
    }
    if (!g_options.keepGoing) {
        m_stop = true;
        return;
    }
    // The first of each kind, with the steps that led to it since the step before.
    if (!m_kinds.emplace(kind, m_step).second)
        return;
    std::printf("[%s] seed %u step %u: [%s] %s\n", ContractName(m_contract), m_seed, m_step, kind,
                what.c_str());
    EnterCriticalSection(&g_logLock);
    for (size_t i = m_previousStepLog; i < m_log.size(); ++i)
        std::printf("    %s\n", m_log[i].c_str());
    LeaveCriticalSection(&g_logLock);
}

bool Soak::Run()
{
    g_soak = this;
    while (m_step < m_steps && !m_stop) {
        BoxCatcher boxes;
        boxes.WhileShown([this](const CaughtBox& box) { InBox(box); });
        m_boxes = &boxes;
        {
            driver::WatchedDlg dlg;
            m_dlg = &dlg;
            g_app.m_pMainWnd = &dlg;
            ++m_stats.dialogs;
            m_api.ForgetTold();
            Note("the dialog starts");
            testing_support::RunModal(dlg, [this](HWND hDlg) {
                m_hDlg = hDlg;
                Check(true);
                while (m_step < m_steps && !m_stop && !Ended()) {
                    ++m_step;
                    ++m_stats.steps;
                    m_previousStepLog = m_stepLog;
                    m_stepLog = m_log.size();
                    m_api.ExpectNothing();
                    ActOnce(kTop);
                    // Now and then what the dialog's own loop would have delivered meanwhile
                    // (paints mostly; the loop goes idle between a user's actions).
                    if (m_step % 16 == 0)
                        testing_support::Pump();
                    Check(true);
                }
            });
            // The window is gone, and its timer with it.
            g_app.m_pMainWnd = nullptr;
            m_dlg = nullptr;
            m_hDlg = NULL;
            m_timer = false;
        }
        CheckGone();
        m_boxes = nullptr;
    }
    m_stats.connections = (unsigned long long)m_api.Connections();
    g_soak = nullptr;
    return m_failure.empty();
}

std::string Soak::Report() const
{
    std::string s = "seed " + std::to_string(m_seed) + " (" + ContractName(m_contract) +
                    " contract), step " + std::to_string(m_failStep) + " of " +
                    std::to_string(m_steps) + ": " + m_failure + "\n";
    s += std::string("replay: test_random_soak.exe --gtest_filter=RandomSoak.") +
         ContractName(m_contract) + "Contract --seed " +
         std::to_string(m_seed) + " --steps " + std::to_string(m_failStep) + "\nsteps so far:\n";
    EnterCriticalSection(&g_logLock);
    for (const std::string& line : m_log)
        s += line + "\n";
    LeaveCriticalSection(&g_logLock);
    return s;
}

// ---- Crashes and hangs ---------------------------------------------------------------------

LONG WINAPI Crashed(EXCEPTION_POINTERS* info)
{
    Soak* soak = g_soak;
    if (soak != nullptr) {
        char what[96];
        std::snprintf(what, sizeof(what), "exception 0x%08lX at %p",
                      (unsigned long)info->ExceptionRecord->ExceptionCode,
                      info->ExceptionRecord->ExceptionAddress);
        soak->Fail("crash", what);
        std::printf("RANDOM SOAK CRASHED (%s) in %s\n", what, soak->Report().c_str());
        std::fflush(stdout);
    }
    return EXCEPTION_EXECUTE_HANDLER;
}

// Only a real hang trips it: no action has begun for a minute.
HANDLE g_stopWatchdog = NULL;

DWORD WINAPI Watchdog(LPVOID)
{
    LONG last = g_heartbeat;
    DWORD idle = 0;
    while (WaitForSingleObject(g_stopWatchdog, 1000) == WAIT_TIMEOUT) {
        const LONG now = g_heartbeat;
        Soak* soak = g_soak;
        idle = (now == last && soak != nullptr) ? idle + 1 : 0;
        last = now;
        if (idle >= kHangSeconds) {
            soak->Fail("crash", "no action has begun for " + std::to_string(kHangSeconds) + " s");
            std::printf("RANDOM SOAK HANGS (no action has begun for %lu s) in %s\n",
                        (unsigned long)kHangSeconds, soak->Report().c_str());
            std::fflush(stdout);
            TerminateProcess(GetCurrentProcess(), 3);
        }
    }
    return 0;
}

void RunSeeds(Contract contract)
{
    ScopedImportPatch setTimer("user32.dll", "SetTimer", (void*)&WatchedSetTimer);
    ScopedImportPatch killTimer("user32.dll", "KillTimer", (void*)&WatchedKillTimer);
    ASSERT_TRUE(setTimer.Installed() && killTimer.Installed());
    g_realSetTimer = setTimer.Original<decltype(&::SetTimer)>();
    g_realKillTimer = killTimer.Original<decltype(&::KillTimer)>();

    Figures total;
    std::vector<unsigned> failed;
    const DWORD start = GetTickCount();
    for (unsigned seed = g_options.first; seed < g_options.first + g_options.seeds; ++seed) {
        // A run's length is the number of its seeds and steps: each seed has its own limit.
        testing_support::ExtendTestLimit(30 + g_options.steps / 20);
        Soak soak(contract, seed, g_options.steps);
        const bool passed = soak.Run();
        total.Add(soak.Stats());
        if (!passed) {
            failed.push_back(seed);
            if (!g_options.keepGoing)
                ADD_FAILURE() << soak.Report();
        }
    }
    const DWORD ms = GetTickCount() - start;
    const double perSecond = ms > 0 ? 1000.0 * (double)(total.steps + total.nested) / ms : 0.0;
    std::printf("[%s] %u seeds, %llu steps (+%llu inside nested loops) in %lu ms: %.0f steps/s;"
                " %llu boxes, %llu popups, %llu about boxes, %llu dialogs, %llu connections\n",
                ContractName(contract), g_options.seeds, total.steps, total.nested,
                (unsigned long)ms, perSecond, total.boxes, total.menus, total.abouts,
                total.dialogs, total.connections);
    std::string seeds;
    for (unsigned s : failed)
        seeds += " " + std::to_string(s);
    EXPECT_TRUE(failed.empty()) << "failing seeds:" << seeds;
}

TEST(RandomSoak, WindowsContract)
{
    RunSeeds(Contract::Windows);
}

TEST(RandomSoak, WineContract)
{
    RunSeeds(Contract::Wine);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        unsigned* value = arg == "--seeds" ? &g_options.seeds
                        : arg == "--first" ? &g_options.first
                        : arg == "--seed"  ? &g_options.first
                        : arg == "--steps" ? &g_options.steps : nullptr;
        if (arg == "--keep-going") {
            g_options.keepGoing = true;
        } else if (value != nullptr && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            *value = (unsigned)std::atoi(argv[++i]);
            if (arg == "--seed")
                g_options.seeds = 1;
        } else {
            std::fprintf(stderr, "usage: test_random_soak [gtest flags] [--seeds N] [--first F] "
                                 "[--seed S] [--steps M] [--keep-going]\n");
            return 2;
        }
    }
    InitializeCriticalSection(&g_logLock);
    SetUnhandledExceptionFilter(&Crashed);
    g_stopWatchdog = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE watchdog = CreateThread(nullptr, 0, &Watchdog, nullptr, 0, nullptr);
    testing_support::InstallTestWatchdog();
    const int result = testing_support::RunTests();
    SetEvent(g_stopWatchdog);
    WaitForSingleObject(watchdog, INFINITE);
    CloseHandle(watchdog);
    CloseHandle(g_stopWatchdog);
    return result;
}
