// What "Go!!!" and the refresh tick cost, beside their floor (logging off in the scripted
// service database, so that it costs the same in both):
//  - "Go!!!" to a painted window, for 200, 2,000 and 20,000 services of the scripted database,
//    and under the machine's own service control manager with whatever it holds (thousands of
//    services with --many, below). The floor is the least work that gives the same window: the
//    service-manager calls the job takes on that manager (open, probe, one block of the size the
//    manager asks for, or its 256 KB chunks where it hands them out); "Go!!!", "Close
//    connection" and "Connect to" in their new states and painted once each; the rows, wide,
//    straight to the list box's own procedure (the dialog's list, past everything of ours), its
//    drawing off while they go in and then drawn once, with the horizontal extent of its widest
//    row measured as the dialog measures it; the list enabled and given the focus; the timer. Both are timed from the button's command to the moment nothing of
//    the window is left to paint.
//  - The first display of a selected row after "Go!!!" (its four calls beside it), and how often
//    one "Go!!!" paints each control it changes.
//  - One tick on a selected service. The floor is its four calls (open, two queries, close).
//    Measured against the scripted database (the dialog's own work) and against the machine's
//    own service control manager (what a tick costs there).
//  - The control updates (WM_SETTEXT, list rows added, removed or reset) that ticks on an
//    unchanged service cause, and those of ticks on a service whose state changes each time.
// Each figure is the median of alternating runs in the same process (21 unless told), after one
// run of each that is not counted. Prints figures only.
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
#include "tests/fakes/FakeText.h"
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

double Now()
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)frequency.QuadPart;
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Everything of the dialog that is due to be painted, painted: where each timed run ends, and
// where the next starts from.
void PaintAll(HWND hDlg)
{
    RedrawWindow(hDlg, nullptr, NULL, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// A message straight to the procedure of the window's class, past any subclass: the list box's
// own, under the dialog's list.
LRESULT ToClassProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW((WNDPROC)GetClassLongPtrW(hWnd, GCLP_WNDPROC), hWnd, message, wParam,
                           lParam);
}

// Drawing of a window off and on again: the window's own flag and the visibility bit of the
// default window procedure (a list box under Wine keeps only the first, an edit neither), then
// one paint, frame and all.
void DrawingOff(HWND hWnd)
{
    ToClassProc(hWnd, WM_SETREDRAW, FALSE, 0);
    DefWindowProcW(hWnd, WM_SETREDRAW, FALSE, 0);
}
void DrawingOnAndPaint(HWND hWnd)
{
    ToClassProc(hWnd, WM_SETREDRAW, TRUE, 0);
    DefWindowProcW(hWnd, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(hWnd, nullptr, NULL,
                 RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// A control in its new state, painted once.
void EnableOnce(HWND hWnd, BOOL enable)
{
    DrawingOff(hWnd);
    EnableWindow(hWnd, enable);
    DrawingOnAndPaint(hWnd);
}

// The horizontal extent the rows need, measured as the dialog measures it: from a table of
// character widths for ASCII, from GDI for the rest. 0 when every row fits.
class Extent {
public:
    explicit Extent(HWND hList) : m_hList(hList), m_dc(GetDC(hList))
    {
        m_old = SelectObject(m_dc, (HFONT)SendMessageW(hList, WM_GETFONT, 0, 0));
        TEXTMETRICW tm = {};
        GetTextMetricsW(m_dc, &tm);
        m_margin = tm.tmAveCharWidth;
        GetCharWidth32W(m_dc, 0, 0x7F, m_ascii);
    }
    ~Extent()
    {
        SelectObject(m_dc, m_old);
        ReleaseDC(m_hList, m_dc);
    }
    void Measure(LPCWSTR text)
    {
        int cx = 0, i = 0;
        while (text[i] != L'\0' && text[i] < 0x80)
            cx += m_ascii[text[i++]];
        if (text[i] != L'\0') {
            SIZE size = {};
            GetTextExtentPoint32W(m_dc, text, lstrlenW(text), &size);
            cx = size.cx;
        }
        m_widest = std::max(m_widest, cx);
    }
    int Get() const
    {
        RECT client;
        GetClientRect(m_hList, &client);
        return m_widest + m_margin > client.right ? m_widest + m_margin : 0;
    }

private:
    HWND m_hList;
    HDC m_dc;
    HGDIOBJ m_old;
    int m_margin = 0;
    int m_widest = 0;
    INT m_ascii[0x80] = {};
};

// The floor of "Go!!!" (see the top), on the dialog's own controls, which it leaves as "Close
// connection" does. Each block is as large as the
// manager asks for: all of it at once where the manager hands out everything or nothing
// (Wine), or its 256 KB a call once it has shown that it hands out chunks by moving the resume
// handle (Windows). A call that did not move the resume handle wrote nothing to keep.
// noRedraw false adds the rows with the list drawing each one: the naive way, which costs
// milliseconds a row under Wine and which no one would call the floor.
double FloorFill(HWND hDlg, bool noRedraw = true)
{
    platform::ServiceApi& api = platform::Api();
    HWND hList = GetDlgItem(hDlg, IDC_SERVICE_LIST);
    const double start = Now();
    SC_HANDLE scm = api.OpenSCManagerA("", NULL, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
    EnableOnce(GetDlgItem(hDlg, IDC_GO), FALSE);
    EnableOnce(GetDlgItem(hDlg, IDC_CLOSE_CONNECTION), TRUE);
    EnableOnce(GetDlgItem(hDlg, IDC_CONNECT_TO), FALSE);
    DWORD needed = 0, returned = 0, resume = 0;
    api.EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned,
                            &resume);
    std::vector<std::unique_ptr<BYTE[]>> blocks;
    std::vector<LPCWSTR> rows;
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
            for (DWORD i = 0; i < returned; ++i)
                rows.push_back(records[i].lpDisplayName);
        } else if (needed <= size) {
            break;
        }
        if (done || (error != ERROR_MORE_DATA && error != ERROR_INSUFFICIENT_BUFFER))
            break;
    }
    if (noRedraw)
        DrawingOff(hList);
    {
        Extent extent(hList);
        for (LPCWSTR row : rows)
            extent.Measure(row);
        if (const int cx = extent.Get())
            ToClassProc(hList, LB_SETHORIZONTALEXTENT, (WPARAM)cx, 0);
    }
    for (LPCWSTR row : rows)
        ToClassProc(hList, LB_ADDSTRING, 0, (LPARAM)row);
    EnableWindow(hList, TRUE);
    if (noRedraw)
        DrawingOnAndPaint(hList);
    // The list shows that it has the focus.
    SetFocus(hList);
    SetTimer(hDlg, REFRESH_TIMER_ID, 500, nullptr);
    PaintAll(hDlg);
    const double elapsed = Now() - start;

    KillTimer(hDlg, REFRESH_TIMER_ID);
    api.CloseServiceHandle(scm);
    // As "Close connection" leaves them.
    EnableWindow(hList, FALSE);
    SendMessageW(hList, LB_RESETCONTENT, 0, 0);
    SendMessageW(hList, LB_SETHORIZONTALEXTENT, 0, 0);
    EnableWindow(GetDlgItem(hDlg, IDC_GO), TRUE);
    EnableWindow(GetDlgItem(hDlg, IDC_CLOSE_CONNECTION), FALSE);
    EnableWindow(GetDlgItem(hDlg, IDC_CONNECT_TO), TRUE);
    SetFocus(GetDlgItem(hDlg, IDC_CONNECT_TO));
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
    const std::wstring wide = fakes::Wide(fakes::Utf8FromAnsi(name));
    const double start = Now();
    for (int i = 0; i < ticks; ++i) {
        SC_HANDLE service = api.OpenServiceW(scm, wide.c_str(), SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG);
        SERVICE_STATUS status;
        api.QueryServiceStatus(service, &status);
        DWORD needed = 0;
        api.QueryServiceConfigA(service, &block.config, sizeof(block), &needed);
        api.CloseServiceHandle(service);
    }
    return (Now() - start) / ticks;
}

// How often "Go!!!" paints each control it changes, its client (WM_PAINT) and its frame
// (WM_NCPAINT): every paint is sent here (each side paints at once or through PaintAll), so a
// hook on sent messages sees them all.
std::string PaintsOfGo(HWND hDlg)
{
    static const struct { int id; const char* name; } controls[] = {
        { IDC_GO, "\"Go!!!\"" }, { IDC_CLOSE_CONNECTION, "\"Close connection\"" },
        { IDC_CONNECT_TO, "\"Connect to\"" }, { IDC_SERVICE_LIST, "list" },
    };
    int paints[4] = {}, frames[4] = {};
    {
        testing_support::SentMessages watch([&](const CWPSTRUCT& m) {
            if (m.message != WM_PAINT && m.message != WM_NCPAINT)
                return;
            for (int i = 0; i < 4; ++i) {
                if (m.hwnd == GetDlgItem(hDlg, controls[i].id))
                    ++(m.message == WM_PAINT ? paints : frames)[i];
            }
        });
        SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDC_GO, BN_CLICKED),
                     (LPARAM)GetDlgItem(hDlg, IDC_GO));
        PaintAll(hDlg);
    }
    KillTimer(hDlg, REFRESH_TIMER_ID);
    std::string line;
    for (int i = 0; i < 4; ++i) {
        line += std::string(i > 0 ? ", " : "") + controls[i].name + " " +
                std::to_string(paints[i]) + "/" + std::to_string(frames[i]);
    }
    testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
    return line;
}

struct FillFigures {
    unsigned services;
    double dialog;
    double floor;
    double naive;     // the floor's rows with the list drawing each one; 0: not measured
    double display;   // the first display of a selected row after "Go!!!"
    double calls;     // the four calls of that display
    std::string paints;   // PaintsOfGo
};

// "Go!!!" and the floor in turns against whatever platform::Api() is now, each run from the
// button's command to the painted window; then the first display of a row in view.
// onEach runs after each of the two, for counting.
FillFigures TimeFill(unsigned services, int runs, bool naive,
                     const std::function<void(bool dialog)>& onEach = nullptr)
{
    FillFigures f = { services, 0, 0, 0, 0, 0, std::string() };
    std::vector<double> dialogTimes, floorTimes, displayTimes, callTimes;
    driver::WatchedDlg dlg;
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        HWND hList = GetDlgItem(hDlg, IDC_SERVICE_LIST);
        HWND hGo = GetDlgItem(hDlg, IDC_GO);
        // Both start from the window as "Close connection" leaves it.
        testing_support::Click(hDlg, IDC_GO);
        testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
        // A fill that never ends would otherwise keep the benchmark for ever; its thread is
        // started here, outside every timed run.
        testing_support::Watchdog watchdog("\"Go!!!\"", 600000);
        // One run of each first, not counted: neither meets a cold heap or cold code.
        for (int run = -1; run < runs; ++run) {
            // Alternate which goes first, so that neither always meets a warm heap.
            for (int turn = 0; turn < 2; ++turn) {
                const bool dialog = (run + 1 + turn) % 2 == 0;
                PaintAll(hDlg);
                if (dialog) {
                    // From the button's command on: how the click reaches the dialog is
                    // the button's business, not the dialog's.
                    double start = Now();
                    SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDC_GO, BN_CLICKED), (LPARAM)hGo);
                    PaintAll(hDlg);
                    const double go = Now() - start;
                    KillTimer(hDlg, REFRESH_TIMER_ID);
                    if ((unsigned)SendMessageA(hList, LB_GETCOUNT, 0, 0) != services)
                        std::printf("  (dialog listed %d of %u)\n",
                                    (int)SendMessageA(hList, LB_GETCOUNT, 0, 0), services);
                    // A row in view, as a click selects it.
                    const int row = services > 5 ? 5 : 0;
                    start = Now();
                    driver::Select(hDlg, row);
                    PaintAll(hDlg);
                    const double display = Now() - start;
                    const std::string name = testing_support::ItemText(hDlg, IDC_SERVICE_NAME);
                    testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
                    SC_HANDLE scm = platform::Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT);
                    const double calls = FloorTick(scm, name.c_str(), 1);
                    platform::Api().CloseServiceHandle(scm);
                    if (run >= 0) {
                        dialogTimes.push_back(go);
                        displayTimes.push_back(display);
                        callTimes.push_back(calls);
                    }
                } else {
                    const double t = FloorFill(hDlg);
                    if (run >= 0)
                        floorTimes.push_back(t);
                }
                if (onEach)
                    onEach(dialog);
            }
        }
        PaintAll(hDlg);
        f.paints = PaintsOfGo(hDlg);
        watchdog.Disarm();
        if (naive) {
            PaintAll(hDlg);
            f.naive = FloorFill(hDlg, false);
        }
    });
    f.dialog = Median(dialogTimes);
    f.floor = Median(floorTimes);
    f.display = Median(displayTimes);
    f.calls = Median(callTimes);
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
    std::vector<double> dialogTimes, floorTimes;
    for (int run = -1; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((run + 1 + turn) % 2 == 0) {
                const double start = Now();
                for (int i = 0; i < ticks; ++i)
                    driver::Tick(hDlg);
                if (run >= 0)
                    dialogTimes.push_back((Now() - start) / ticks);
            } else {
                const double floor = FloorTick(scm, name, ticks);
                if (run >= 0)
                    floorTimes.push_back(floor);
            }
        }
    }
    t.dialog = Median(dialogTimes);
    t.floor = Median(floorTimes);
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

    TickFigures t = { 0, 0, 0, 0, ticks };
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
    TickFigures t = { 0, 0, 0, 0, ticks };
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
    int runs = 21;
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

    std::printf("\"Go!!!\" to a painted window, and the first display of a row after it "
                "(medians of %d runs)\n", runs);
    std::printf("%10s %10s %10s %7s %14s %14s %14s %12s %10s\n", "services", "dialog ms",
                "floor ms", "ratio", "dialog us/svc", "floor us/svc", "naive rows ms",
                "display ms", "calls ms");
    std::vector<std::string> paints;
    for (unsigned services : { 200u, 2000u, 20000u }) {
        // Drawing each row is too slow to wait for at 20,000.
        FillFigures f = MeasureFill(services, runs, services <= 2000);
        char naive[32] = "-";
        if (f.naive > 0)
            std::snprintf(naive, sizeof(naive), "%.2f", f.naive * 1e3);
        std::printf("%10u %10.2f %10.2f %7.2f %14.3f %14.3f %14s %12.2f %10.3f\n", f.services,
                    f.dialog * 1e3, f.floor * 1e3, f.dialog / f.floor, f.dialog * 1e6 / services,
                    f.floor * 1e6 / services, naive, f.display * 1e3, f.calls * 1e3);
        paints.push_back(f.paints);
    }
    if (paints[0] == paints[1] && paints[0] == paints[2])
        std::printf("  paints of one \"Go!!!\" (client/frame), at each size: %s\n",
                    paints[0].c_str());
    else
        std::printf("  paints of one \"Go!!!\" (client/frame) at 200, 2,000, 20,000: %s; %s; %s\n",
                    paints[0].c_str(), paints[1].c_str(), paints[2].c_str());

    RealFillFigures real;
    if (MeasureRealFill(runs, real)) {
        const FillFigures& f = real.fill;
        std::printf("\n\"Go!!!\" to a painted window under the machine's service control "
                    "manager (medians of %d runs)\n", runs);
        std::printf("  %u services, ANSI records %.1f KB, wide %.1f KB%s\n", f.services,
                    real.bytes.ansi / 1024.0, real.bytes.wide / 1024.0,
                    many ? "" : " (--many for thousands: see docs/testing.md)");
        std::printf("  dialog %.2f ms, floor %.2f ms, ratio %.2f, %+.2f ms; enumeration calls: "
                    "dialog %d, floor %d\n", f.dialog * 1e3, f.floor * 1e3, f.dialog / f.floor,
                    (f.dialog - f.floor) * 1e3, real.dialogCalls, real.floorCalls);
        std::printf("  first display of a row after it %.2f ms, its four calls %.2f ms\n",
                    f.display * 1e3, f.calls * 1e3);
    }

    TickFigures t = MeasureTick(ticks, runs);
    std::printf("\nOne refresh tick on a selected service (medians of %d runs of %d ticks)\n",
                runs, ticks);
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
                "(medians of %d runs of %d ticks)\n", name.c_str(), runs, r.ticks);
    std::printf("  dialog %.2f us, floor %.2f us, ratio %.2f\n", r.dialog * 1e6, r.floor * 1e6,
                r.dialog / r.floor);
    std::printf("  control updates: %d in %d ticks\n", r.updatesUnchanged, r.ticks);
    return 0;
}
