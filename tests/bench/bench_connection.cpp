// What "Go!!!" and the refresh tick cost, beside their floor (logging off in the scripted
// service database, so that it costs the same in both):
//  - "Go!!!" to a filled and painted services list, for 200, 2,000 and 20,000 services of the
//    scripted database, and under the machine's own service control manager with whatever it
//    holds (thousands of services with --many, below). The floor makes the service-manager
//    calls the job takes on that manager (open, probe, one block of the size the manager asks
//    for, or its 256 KB chunks where it hands them out) and adds the same rows to a bare list
//    box of the same styles, with nothing around them.
//  - One tick on a selected service. The floor is its four calls (open, two queries, close).
//    Measured against the scripted database (the dialog's own work) and against the machine's
//    own service control manager (what a tick costs there).
//  - The control updates (WM_SETTEXT, list rows added, removed or reset) that ticks on an
//    unchanged service cause, and those of ticks on a service whose state changes each time.
// Each figure is the best of several runs in the same process. Prints figures only.
//
//   bench_connection [--runs N] [--ticks N] [--many]
// Under Wine: scripts/wine-run <tests tree>/tests/bench_connection.exe
// --many first registers what is missing of the 4,000 services of the end-to-end test's
// "past-1m" set (1.2 MB of ANSI records) into the machine's manager, and so runs only in a
// prefix chosen with QUILLMOOR_WINEPREFIX, that set's own being build/wine-many/past-1m.
#include "tests/support/DialogDriver.h"
#include "tests/support/Watchdog.h"
#include "tests/e2e/ManyServices.h"
#include "tests/fakes/FakeServiceApi.h"
#include "platform/RealServiceApi.h"
#include "platform/ServiceApi.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const DWORD kListStyle = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL |
                         WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;

double Now()
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)frequency.QuadPart;
}

// The floor of "Go!!!": the calls and the rows, nothing else. The records come from the wide
// call, as the dialog's do, and each row is its display name in the ANSI code page, as the
// dialog shows it. Each block is as large as the manager asks for: all of it at once where the
// manager hands out everything or nothing (Wine), or its 256 KB a call once it has shown that
// it hands out chunks by moving the resume handle (Windows). A call that did not move the
// resume handle wrote nothing to keep.
// The rows go in with the list's drawing off (and one paint at the end): with it on, each row
// repaints the scroll bar, which costs milliseconds a row under Wine, and no one would call
// that the floor. noRedraw false measures that naive way.
double FloorFill(HWND hList, bool noRedraw = true)
{
    platform::ServiceApi& api = platform::Api();
    const double start = Now();
    SC_HANDLE scm = api.OpenSCManagerA("", NULL, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
    DWORD needed = 0, returned = 0, resume = 0;
    api.EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned,
                            &resume);
    std::vector<std::unique_ptr<BYTE[]>> blocks;
    std::string row;
    if (noRedraw)
        SendMessageA(hList, WM_SETREDRAW, FALSE, 0);
    bool chunked = false;
    while (needed > 0) {
        const DWORD size = chunked ? std::min<DWORD>(needed, 256 * 1024) : needed;
        blocks.emplace_back(new BYTE[size]);
        auto* records = reinterpret_cast<LPENUM_SERVICE_STATUSW>(blocks.back().get());
        const DWORD resumeBefore = resume;
        const BOOL done = api.EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, records,
                                                  size, &needed, &returned, &resume);
        const DWORD error = done ? ERROR_SUCCESS : GetLastError();
        chunked = chunked || resume != resumeBefore;
        if (done || resume != resumeBefore) {
            for (DWORD i = 0; i < returned; ++i) {
                const int wide = lstrlenW(records[i].lpDisplayName);
                row.resize((size_t)wide * 4 + 1);
                const int bytes = WideCharToMultiByte(CP_ACP, 0, records[i].lpDisplayName, wide,
                                                      &row[0], wide * 4, nullptr, nullptr);
                row[(size_t)(bytes > 0 ? bytes : 0)] = '\0';
                SendMessageA(hList, LB_ADDSTRING, 0, (LPARAM)row.c_str());
            }
        } else if (needed <= size) {
            break;
        }
        if (done || (error != ERROR_MORE_DATA && error != ERROR_INSUFFICIENT_BUFFER))
            break;
    }
    if (noRedraw) {
        SendMessageA(hList, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(hList, nullptr, TRUE);
    }
    UpdateWindow(hList);
    const double elapsed = Now() - start;
    SendMessageA(hList, LB_RESETCONTENT, 0, 0);
    api.CloseServiceHandle(scm);
    return elapsed;
}

// The floor of a tick: the four calls of one display.
double FloorTick(SC_HANDLE scm, const char* name, int ticks)
{
    platform::ServiceApi& api = platform::Api();
    union {
        QUERY_SERVICE_CONFIGA config;
        BYTE bytes[8192];
    } block;
    const double start = Now();
    for (int i = 0; i < ticks; ++i) {
        SC_HANDLE service = api.OpenServiceA(scm, name, SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG);
        SERVICE_STATUS status;
        api.QueryServiceStatus(service, &status);
        DWORD needed = 0;
        api.QueryServiceConfigA(service, &block.config, sizeof(block), &needed);
        api.CloseServiceHandle(service);
    }
    return (Now() - start) / ticks;
}

struct FillFigures {
    unsigned services;
    double dialog;
    double floor;
    double naive;   // the floor's rows with the list drawing each one; 0: not measured
};

// "Go!!!" and the floor in turns against whatever platform::Api() is now, each run from the
// button's command to the painted list. onEach runs after each of the two, for counting.
FillFigures TimeFill(unsigned services, int runs, bool naive,
                     const std::function<void(bool dialog)>& onEach = nullptr)
{
    FillFigures f = { services, 1e9, 1e9, 0 };
    driver::WatchedDlg dlg;
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        HWND hList = GetDlgItem(hDlg, IDC_SERVICE_LIST);
        HWND hGo = GetDlgItem(hDlg, IDC_GO);
        RECT rc;
        GetWindowRect(hList, &rc);
        MapWindowPoints(NULL, hDlg, reinterpret_cast<POINT*>(&rc), 2);
        // The floor's list: same styles and size, beside the dialog's own.
        HWND hBare = CreateWindowExA(0, "LISTBOX", "", kListStyle, rc.left, rc.top,
                                     rc.right - rc.left, rc.bottom - rc.top, hDlg, NULL,
                                     GetModuleHandleA(nullptr), nullptr);
        SendMessageA(hBare, WM_SETFONT, SendMessageA(hList, WM_GETFONT, 0, 0), FALSE);
        ShowWindow(hList, SW_HIDE);
        for (int run = 0; run < runs; ++run) {
            // Alternate which goes first, so that neither always meets a warm heap.
            for (int turn = 0; turn < 2; ++turn) {
                const bool dialog = (run + turn) % 2 == 0;
                if (dialog) {
                    ShowWindow(hBare, SW_HIDE);
                    ShowWindow(hList, SW_SHOW);
                    // A fill that never ends would otherwise keep the benchmark for ever.
                    testing_support::Watchdog watchdog("\"Go!!!\"", 60000);
                    // From the button's command on: how the click reaches the dialog is
                    // the button's business, not the dialog's.
                    const double start = Now();
                    SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDC_GO, BN_CLICKED), (LPARAM)hGo);
                    UpdateWindow(hList);
                    f.dialog = std::min(f.dialog, Now() - start);
                    watchdog.Disarm();
                    KillTimer(hDlg, REFRESH_TIMER_ID);
                    if ((unsigned)SendMessageA(hList, LB_GETCOUNT, 0, 0) != services)
                        std::printf("  (dialog listed %d of %u)\n",
                                    (int)SendMessageA(hList, LB_GETCOUNT, 0, 0), services);
                    testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
                } else {
                    ShowWindow(hList, SW_HIDE);
                    ShowWindow(hBare, SW_SHOW);
                    f.floor = std::min(f.floor, FloorFill(hBare));
                }
                if (onEach)
                    onEach(dialog);
            }
        }
        if (naive)
            f.naive = FloorFill(hBare, false);
        DestroyWindow(hBare);
    });
    return f;
}

FillFigures MeasureFill(unsigned services, int runs, bool naive)
{
    fakes::ScopedFakeApi fake;
    fake.SetLogging(false);
    fake.AddServices(services, "Bench");
    return TimeFill(services, runs, naive);
}

// advapi32, counting the enumeration calls.
class CountingApi : public platform::RealServiceApi {
public:
    CountingApi() : m_previous(platform::SetApi(this)) {}
    ~CountingApi() override { platform::SetApi(m_previous); }

    BOOL EnumServicesStatusW(SC_HANDLE manager, DWORD serviceType, DWORD serviceState,
                             LPENUM_SERVICE_STATUSW services, DWORD bufSize,
                             LPDWORD bytesNeeded, LPDWORD servicesReturned,
                             LPDWORD resumeHandle) override
    {
        ++m_enumCalls;
        return RealServiceApi::EnumServicesStatusW(manager, serviceType, serviceState, services,
                                                   bufSize, bytesNeeded, servicesReturned,
                                                   resumeHandle);
    }
    int TakeEnumCalls()
    {
        const int n = m_enumCalls;
        m_enumCalls = 0;
        return n;
    }

private:
    platform::ServiceApi* m_previous;
    int m_enumCalls = 0;
};

struct RealFillFigures {
    FillFigures fill;
    e2e::RecordBytes bytes;
    int dialogCalls = 0;   // enumeration calls of one "Go!!!", probe included
    int floorCalls = 0;
};

// "Go!!!" under the machine's own service control manager, as many services as it holds.
bool MeasureRealFill(int runs, RealFillFigures& r)
{
    std::vector<e2e::MachineService> machine;
    if (DWORD error = e2e::MachineServices(machine)) {
        std::printf("\nThe machine's service control manager did not list its services (error "
                    "%lu)\n", (unsigned long)error);
        return false;
    }
    r.bytes = e2e::BytesOf(machine);
    CountingApi api;
    r.fill = TimeFill((unsigned)machine.size(), runs, false, [&](bool dialog) {
        (dialog ? r.dialogCalls : r.floorCalls) = api.TakeEnumCalls();
    });
    return true;
}

struct TickFigures {
    double dialog;
    double floor;
    int updatesUnchanged;
    int updatesChanging;
    int ticks;
};

// Ticks on the dialog's selected row, and the floor's calls on the same service, alternating
// runs. Against the scripted database the figure is the dialog's own work; against the real
// manager it is what a user's machine pays.
void TimeTicks(HWND hDlg, const char* name, int ticks, int runs, TickFigures& t)
{
    SC_HANDLE scm = platform::Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT);
    for (int run = 0; run < runs; ++run) {
        const double start = Now();
        for (int i = 0; i < ticks; ++i)
            driver::Tick(hDlg);
        t.dialog = std::min(t.dialog, (Now() - start) / ticks);
        t.floor = std::min(t.floor, FloorTick(scm, name, ticks));
    }
    platform::Api().CloseServiceHandle(scm);
}

TickFigures MeasureTick(int ticks, int runs)
{
    fakes::ScopedFakeApi fake;
    fake.SetLogging(false);
    fake.AddServices(200, "Bench");
    fakes::FakeService& svc = fake.Service("Bench00100");
    svc.state = SERVICE_RUNNING;
    svc.dependencies = { "RpcSs", "Tcpip", "+Network Group" };
    svc.binaryPath = "C:\\WINNT\\System32\\svchost.exe -k netsvcs";

    TickFigures t = { 1e9, 1e9, 0, 0, ticks };
    driver::WatchedDlg dlg;
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        driver::Connect(hDlg);
        driver::Select(hDlg, 99);
        TimeTicks(hDlg, "Bench00100", ticks, runs, t);

        driver::ControlUpdateCounter updates(hDlg);
        for (int i = 0; i < ticks; ++i)
            driver::Tick(hDlg);
        t.updatesUnchanged = updates.Total();
        updates.Reset();
        for (int i = 0; i < ticks; ++i) {
            svc.state = (i % 2 == 0) ? SERVICE_STOP_PENDING : SERVICE_RUNNING;
            driver::Tick(hDlg);
        }
        t.updatesChanging = updates.Total();
        testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
    });
    return t;
}

// The same against the machine's own service control manager, on its first listed service.
TickFigures MeasureRealTick(int ticks, int runs, std::string& name)
{
    TickFigures t = { 1e9, 1e9, 0, 0, ticks };
    driver::WatchedDlg dlg;
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        driver::Connect(hDlg);
        if (SendDlgItemMessageA(hDlg, IDC_SERVICE_LIST, LB_GETCOUNT, 0, 0) <= 0)
            return;
        driver::Select(hDlg, 0);
        name = testing_support::ItemText(hDlg, IDC_SERVICE_NAME);
        TimeTicks(hDlg, name.c_str(), ticks, runs, t);
        driver::ControlUpdateCounter updates(hDlg);
        for (int i = 0; i < ticks; ++i)
            driver::Tick(hDlg);
        t.updatesUnchanged = updates.Total();
        testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
    });
    return t;
}

// --many: the end-to-end test's past-1m set, registered where it is missing. Thousands of
// services would slow and upset every other test of the shared test prefix, so only a prefix
// chosen on purpose takes them.
bool RegisterManyServices()
{
    char prefix[MAX_PATH] = {};
    if (GetEnvironmentVariableA("QUILLMOOR_WINEPREFIX", prefix, sizeof(prefix)) == 0) {
        std::printf("--many registers thousands of services: choose a prefix of their own with "
                    "QUILLMOOR_WINEPREFIX (build/wine-many/past-1m, see docs/testing.md)\n");
        return false;
    }
    const e2e::ServiceSet& set = *e2e::FindServiceSet("past-1m");
    const double start = Now();
    unsigned created = 0;
    if (DWORD error = e2e::RegisterMissing(set, created)) {
        std::printf("Registering the %s services failed with error %lu\n", set.id,
                    (unsigned long)error);
        return false;
    }
    std::printf("%s: %u of %u services registered now (%.1f s), in %s\n\n", set.id, created,
                set.count, Now() - start, prefix);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 7;
    int ticks = 500;
    bool many = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--many") == 0)
            many = true;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc)
            ticks = std::max(1, std::atoi(argv[++i]));
    }
    if (many && !RegisterManyServices())
        return 2;

    std::printf("\"Go!!!\" to a filled list (best of %d runs)\n", runs);
    std::printf("%10s %12s %12s %8s %16s %16s %18s\n", "services", "dialog ms", "floor ms",
                "ratio", "dialog us/svc", "floor us/svc", "naive rows ms");
    for (unsigned services : { 200u, 2000u, 20000u }) {
        // Drawing each row is too slow to wait for at 20,000.
        FillFigures f = MeasureFill(services, runs, services <= 2000);
        char naive[32] = "-";
        if (f.naive > 0)
            std::snprintf(naive, sizeof(naive), "%.2f", f.naive * 1e3);
        std::printf("%10u %12.2f %12.2f %8.2f %16.3f %16.3f %18s\n", f.services, f.dialog * 1e3,
                    f.floor * 1e3, f.dialog / f.floor, f.dialog * 1e6 / services,
                    f.floor * 1e6 / services, naive);
    }

    RealFillFigures real;
    if (MeasureRealFill(runs, real)) {
        const FillFigures& f = real.fill;
        std::printf("\n\"Go!!!\" to a filled list under the machine's service control manager "
                    "(best of %d runs)\n", runs);
        std::printf("  %u services, ANSI records %.1f KB, wide %.1f KB%s\n", f.services,
                    real.bytes.ansi / 1024.0, real.bytes.wide / 1024.0,
                    many ? "" : " (--many for thousands: see docs/testing.md)");
        std::printf("  dialog %.2f ms, floor %.2f ms, ratio %.2f; enumeration calls: dialog %d, "
                    "floor %d\n", f.dialog * 1e3, f.floor * 1e3, f.dialog / f.floor,
                    real.dialogCalls, real.floorCalls);
    }

    TickFigures t = MeasureTick(ticks, runs);
    std::printf("\nOne refresh tick on a selected service (best of %d runs of %d ticks)\n", runs,
                ticks);
    std::printf("  dialog %.2f us, floor %.2f us, ratio %.2f\n", t.dialog * 1e6, t.floor * 1e6,
                t.dialog / t.floor);
    std::printf("  control updates: %d in %d ticks on an unchanged service, %d in %d ticks on a "
                "service whose state changes each tick\n",
                t.updatesUnchanged, t.ticks, t.updatesChanging, t.ticks);

    std::string name;
    TickFigures r = MeasureRealTick(ticks / 5 > 0 ? ticks / 5 : 1, runs, name);
    if (name.empty()) {
        std::printf("\nThe machine's service control manager listed no service to tick on\n");
        return 0;
    }
    std::printf("\nOne refresh tick on %s under the machine's service control manager "
                "(best of %d runs of %d ticks)\n", name.c_str(), runs, r.ticks);
    std::printf("  dialog %.2f us, floor %.2f us, ratio %.2f\n", r.dialog * 1e6, r.floor * 1e6,
                r.dialog / r.floor);
    std::printf("  control updates: %d in %d ticks\n", r.updatesUnchanged, r.ticks);
    return 0;
}
