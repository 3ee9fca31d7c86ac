// Long runs of the real dialog against the scripted service database: 20,000 refresh ticks on
// a selected service that changes now and then, and 1,000 "Go!!!"/"Close connection" cycles
// over a few hundred services. Each run prints what it held before and after (handles of the
// scripted database, GDI and USER objects, windows, heap blocks, memory) and asserts what does
// not depend on the machine: nothing left open, no objects gained, no growth a leak of one
// block per tick or cycle would cause. Times are printed, never asserted.
#include "tests/support/DialogDriver.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/TestWatchdog.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using driver::Connect;
using driver::Select;
using driver::Tick;
using testing_support::Click;
using testing_support::ItemText;
using testing_support::ListRows;

const int kTicks = 20000;
const int kFlipEvery = 1000;
const int kCycles = 1000;
const unsigned kServices = 300;

// What the process holds at one moment.
struct Figures {
    long long serviceHandles = 0;   // open in the scripted database
    long long managerHandles = 0;
    long long gdiObjects = 0;       // GetGuiResources
    long long userObjects = 0;
    long long windows = 0;          // this thread's windows, children included
    long long heapBlocks = 0;       // busy blocks of every heap of the process
    long long heapBytes = 0;
    long long pagefileBytes = 0;    // GetProcessMemoryInfo
    long long workingSetBytes = 0;
};

BOOL CALLBACK CountChild(HWND, LPARAM lParam)
{
    ++*reinterpret_cast<long long*>(lParam);
    return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND hWnd, LPARAM lParam)
{
    ++*reinterpret_cast<long long*>(lParam);
    EnumChildWindows(hWnd, &CountChild, lParam);
    return TRUE;
}

// Walks every heap: a block that a tick or a cycle leaks stays busy, however small.
void CountHeaps(Figures& f)
{
    HANDLE heaps[256];
    const DWORD n = GetProcessHeaps(256, heaps);
    for (DWORD i = 0; i < n && i < 256; ++i) {
        if (!HeapLock(heaps[i]))
            continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                ++f.heapBlocks;
                f.heapBytes += entry.cbData;
            }
        }
        HeapUnlock(heaps[i]);
    }
}

Figures Measure(const fakes::FakeServiceApi& fake)
{
    Figures f;
    f.serviceHandles = fake.OpenServiceHandles();
    f.managerHandles = fake.OpenManagerHandles();
    f.gdiObjects = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    f.userObjects = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    EnumThreadWindows(GetCurrentThreadId(), &CountTopLevel, reinterpret_cast<LPARAM>(&f.windows));
    CountHeaps(f);
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof(pmc);
    if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc))) {
        f.pagefileBytes = (long long)pmc.PagefileUsage;
        f.workingSetBytes = (long long)pmc.WorkingSetSize;
    }
    return f;
}

// GetGuiResources may not be implemented (Wine's answers 0): say so beside the figures, the
// count of windows then being the USER objects there are to see.
void PrintGuiResourcesNote(const char* run)
{
    SetLastError(ERROR_SUCCESS);
    if (GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS) == 0) {
        std::printf("[%s] GetGuiResources answers 0 (last error %lu): no GDI/USER counts here\n",
                    run, (unsigned long)GetLastError());
    }
}

void Print(const char* run, const Figures& before, const Figures& after)
{
    const struct { const char* name; long long Figures::*field; } rows[] = {
        { "service handles", &Figures::serviceHandles },
        { "manager handles", &Figures::managerHandles },
        { "GDI objects", &Figures::gdiObjects },
        { "USER objects", &Figures::userObjects },
        { "windows", &Figures::windows },
        { "heap blocks", &Figures::heapBlocks },
        { "heap bytes", &Figures::heapBytes },
        { "PagefileUsage bytes", &Figures::pagefileBytes },
        { "WorkingSetSize bytes", &Figures::workingSetBytes },
    };
    for (const auto& r : rows) {
        std::printf("[%s] %-22s before %12lld  after %12lld  delta %+lld\n", run, r.name,
                    before.*r.field, after.*r.field, after.*r.field - before.*r.field);
    }
    PrintGuiResourcesNote(run);
    std::fflush(stdout);
}

// What may not grow: no handle, object or window at all; heap blocks far fewer than one a tick
// (or a cycle); memory under 1 MB, generous for Wine's paging noise. The heap walk is the sharp
// one: 20,000 leaked blocks of 16 bytes add under 0.5 MB to PagefileUsage.
void ExpectNoGrowth(const Figures& before, const Figures& after, long long maxNewBlocks)
{
    EXPECT_EQ(after.serviceHandles, 0);
    EXPECT_EQ(after.managerHandles, before.managerHandles);
    EXPECT_EQ(after.gdiObjects, before.gdiObjects);
    EXPECT_EQ(after.userObjects, before.userObjects);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_LT(after.heapBlocks - before.heapBlocks, maxNewBlocks);
    EXPECT_LT(after.pagefileBytes - before.pagefileBytes, 1024 * 1024);
}

std::string StateText(UINT id)
{
    char text[128] = {};
    LoadStringA(GetModuleHandleA(NULL), id, text, sizeof(text));
    return text;
}

TEST(Soak, TwentyThousandTicksOnTheSelectedService)
{
    testing_support::ExtendTestLimit(120);   // long by design: thousands of rounds
    fakes::ScopedFakeApi fake;
    fake.SetLogging(false);
    fake.AddServices(40, "Svc");
    fakes::FakeService& flipper = fake.AddService("Flipper", "Flipping service");
    flipper.state = SERVICE_RUNNING;
    const std::string kPath = flipper.binaryPath;
    const std::string kOtherPath = "C:\\Program Files\\Flipper\\bin\\flipper-service.exe -k";
    // In the sorted order the list shows them.
    const std::vector<std::string> kDepends = { "+NetworkProvider", "RpcSs" };
    const std::vector<std::string> kOtherDepends = { "+NetworkProvider", "LanmanWorkstation",
                                                     "RpcSs" };
    flipper.dependencies = kDepends;
    const std::string running = StateText(IDS_STATE_RUNNING);
    const std::string stopped = StateText(IDS_STATE_STOPPED);
    ASSERT_NE(running, stopped);

    BoxCatcher boxes;
    driver::WatchedDlg dlg;
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Connect(hDlg));
        ASSERT_TRUE(Select(hDlg, "Flipping service"));
        ASSERT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), running);
        for (int i = 0; i < 200; ++i)
            Tick(hDlg);
        const Figures before = Measure(fake);

        // Every kFlipEvery ticks another program stops or starts the service and changes its
        // path and dependencies; the tick that follows shows all of it.
        int wrongAfterFlip = 0;
        bool flipped = false;
        const DWORD start = GetTickCount();
        for (int i = 1; i <= kTicks; ++i) {
            const bool flip = i % kFlipEvery == 0;
            if (flip) {
                flipped = !flipped;
                flipper.state = flipped ? SERVICE_STOPPED : SERVICE_RUNNING;
                flipper.binaryPath = flipped ? kOtherPath : kPath;
                flipper.dependencies = flipped ? kOtherDepends : kDepends;
            }
            Tick(hDlg);
            if (flip &&
                (ItemText(hDlg, IDC_CURRENT_STATE) != (flipped ? stopped : running) ||
                 ItemText(hDlg, IDC_FILE_NAME) != (flipped ? kOtherPath : kPath) ||
                 ListRows(GetDlgItem(hDlg, IDC_DEPENDS_LIST)) !=
                     (flipped ? kOtherDepends : kDepends)))
                ++wrongAfterFlip;
        }
        const DWORD elapsed = GetTickCount() - start;
        const Figures after = Measure(fake);

        std::printf("[ticks] %d ticks in %lu ms (%.1f us a tick), %d changes of the service\n",
                    kTicks, (unsigned long)elapsed, 1000.0 * elapsed / kTicks, kTicks / kFlipEvery);
        Print("ticks", before, after);
        EXPECT_EQ(wrongAfterFlip, 0) << "ticks after a change that did not show it";
        EXPECT_EQ(boxes.Count(), 0u) << driver::BoxTexts(boxes);
        ExpectNoGrowth(before, after, kTicks / 20);
        EXPECT_EQ(fake.CallCount(fakes::Call::OpenServiceW),
                  fake.CallCount(fakes::Call::CloseServiceHandle))
            << "every tick closes what it opened";

        Click(hDlg, IDC_CLOSE_CONNECTION);
        EXPECT_FALSE(dlg.m_bConnected);
    });
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

TEST(Soak, ThousandConnectCloseCycles)
{
    testing_support::ExtendTestLimit(120);   // long by design: thousands of rounds
    fakes::ScopedFakeApi fake;
    fake.SetLogging(false);
    fake.AddServices(kServices, "Svc");
    // A few with dependencies, so that selecting them fills the dependency list.
    for (unsigned n = 1; n <= kServices; n += 7) {
        char name[16];
        std::snprintf(name, sizeof(name), "Svc%05u", n);
        fake.Service(name).dependencies = { "RpcSs", "+Network" };
    }

    BoxCatcher boxes;
    driver::WatchedDlg dlg;
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        HWND hList = GetDlgItem(hDlg, IDC_SERVICE_LIST);
        // One cycle: connect, show a service, close. False when the dialog did not follow.
        auto cycle = [&](int i) {
            if (!Connect(hDlg) || !dlg.m_bConnected ||
                SendMessageA(hList, LB_GETCOUNT, 0, 0) != (LRESULT)kServices)
                return false;
            driver::Select(hDlg, (int)((unsigned)i * 37 % kServices));
            if (ItemText(hDlg, IDC_SERVICE_NAME).empty())
                return false;
            Click(hDlg, IDC_CLOSE_CONNECTION);
            return !dlg.m_bConnected && SendMessageA(hList, LB_GETCOUNT, 0, 0) == 0 &&
                   dlg.m_pServices == nullptr && ItemText(hDlg, IDC_SERVICE_NAME).empty();
        };

        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(cycle(i)) << "warm-up cycle " << i;
        const Figures before = Measure(fake);

        int wrong = 0;
        const DWORD start = GetTickCount();
        for (int i = 0; i < kCycles; ++i)
            wrong += cycle(i) ? 0 : 1;
        const DWORD elapsed = GetTickCount() - start;
        const Figures after = Measure(fake);

        std::printf("[cycles] %d cycles over %u services in %lu ms (%.2f ms a cycle)\n", kCycles,
                    kServices, (unsigned long)elapsed, (double)elapsed / kCycles);
        Print("cycles", before, after);
        EXPECT_EQ(wrong, 0) << "cycles the dialog did not follow";
        EXPECT_EQ(boxes.Count(), 0u) << driver::BoxTexts(boxes);
        ExpectNoGrowth(before, after, kCycles / 10);
        EXPECT_EQ(fake.CallCount(fakes::Call::OpenSCManagerA), kCycles + 5);
    });
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

} // namespace
