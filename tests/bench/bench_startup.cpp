// How long the product takes to show its window, beside the floor: a bare dialog built from
// the same template (bare_dialog.cpp). Each run is timed from just before CreateProcess to the
// moment a visible window titled "Service Manager" belongs to the new process; the window is
// then closed as a user would close it and the process is waited for. The two programs are
// started in turn (ABBA order) so that both meet the same machine, after one start of each
// that is not counted (it reads the files cold). Prints figures only; it fails only when a
// program cannot be started, never shows its window or does not close.
//
//   bench_startup [--runs N] [--product PATH] [--floor PATH] [--size PATH]...
//
// The product defaults to QUILLMOOR_PRODUCT_EXE of the test tree (a product tree's
// Quillmoor.exe), the floor to the bare dialog built beside this program; --size adds an
// executable to the sizes printed at the end (the other architecture's product, say).
// Under Wine: scripts/wine-run build/tests/bench_startup.exe
#include <windows.h>

#include "res/resource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#ifndef QM_BENCH_PRODUCT_EXE
#define QM_BENCH_PRODUCT_EXE ""
#endif
#ifndef QM_BENCH_FLOOR_EXE
#define QM_BENCH_FLOOR_EXE ""
#endif

namespace {

const wchar_t kCaption[] = L"Service Manager";
const DWORD kShowTimeoutMs = 30000;
const DWORD kCloseTimeoutMs = 10000;

// A kernel handle with one owner.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE h = NULL) : m_h(h) {}
    ~ScopedHandle()
    {
        if (m_h != NULL)
            ::CloseHandle(m_h);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h;
};

struct Program {
    const char* role;       // "product" or "floor"
    std::string path;       // as given
    std::wstring winPath;   // as CreateProcess wants it
    std::vector<double> ms; // one figure per counted run
};

// CMake hands over Unix paths when the tree is built for Wine; Wine names them through its
// own export (its Z: drive, in a default prefix). Windows paths pass through unchanged.
std::wstring ToWindowsPath(const std::string& path)
{
    if (!path.empty() && path[0] == '/') {
        typedef WCHAR*(CDECL * DosNameFn)(LPCSTR);
        HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
        FARPROC proc = kernel ? ::GetProcAddress(kernel, "wine_get_dos_file_name") : nullptr;
        if (proc != nullptr) {
            DosNameFn dosName = reinterpret_cast<DosNameFn>(reinterpret_cast<void (*)()>(proc));
            if (WCHAR* name = dosName(path.c_str())) {
                std::wstring result(name);
                ::HeapFree(::GetProcessHeap(), 0, name);
                return result;
            }
        }
    }
    int n = ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring result(n, L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &result[0], n);
    result.resize(n - 1);
    return result;
}

struct FindState {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindShownWindow(HWND hWnd, LPARAM lParam)
{
    FindState* state = reinterpret_cast<FindState*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hWnd, &pid);
    if (pid != state->pid || !::IsWindowVisible(hWnd))
        return TRUE;
    wchar_t title[64] = {};
    ::GetWindowTextW(hWnd, title, 64);
    // The main window, not a message box that might carry the same caption.
    if (std::wcscmp(title, kCaption) != 0 || ::GetDlgItem(hWnd, IDC_SERVICE_LIST) == NULL)
        return TRUE;
    state->found = hWnd;
    return FALSE;
}

HWND ShownWindowOf(DWORD pid)
{
    FindState state = {pid, NULL};
    ::EnumWindows(FindShownWindow, reinterpret_cast<LPARAM>(&state));
    return state.found;
}

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    static LARGE_INTEGER frequency = {};
    if (frequency.QuadPart == 0)
        ::QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// Asks the window to close as its close box would, then, if that is ignored, as Escape
// would; waits for the process each time.
bool CloseAndWait(HWND hWnd, HANDLE process)
{
    ::PostMessageW(hWnd, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(process, kCloseTimeoutMs) == WAIT_OBJECT_0)
        return true;
    if (::IsWindow(hWnd))
        ::PostMessageW(hWnd, WM_COMMAND, IDCANCEL, 0);
    return ::WaitForSingleObject(process, kCloseTimeoutMs) == WAIT_OBJECT_0;
}

// One start: the time to the shown window in milliseconds, or a negative figure after a
// message on stderr.
double StartOnce(const Program& program)
{
    std::wstring commandLine = L"\"" + program.winPath + L"\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};

    LARGE_INTEGER start;
    ::QueryPerformanceCounter(&start);
    if (!::CreateProcessW(program.winPath.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                          nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "bench_startup: cannot start the %s (%s): error %lu\n",
                     program.role, program.path.c_str(), ::GetLastError());
        return -1;
    }
    ScopedHandle process(pi.hProcess);
    ScopedHandle thread(pi.hThread);

    // Idle means the first wait for input: the dialog's modal loop, with the window shown.
    // Polling covers systems that report idle early (or never).
    ::WaitForInputIdle(process.Get(), kShowTimeoutMs);
    HWND hWnd = NULL;
    LARGE_INTEGER shown;
    const DWORD deadline = ::GetTickCount() + kShowTimeoutMs;
    for (;;) {
        hWnd = ShownWindowOf(pi.dwProcessId);
        ::QueryPerformanceCounter(&shown);
        if (hWnd != NULL)
            break;
        DWORD code = 0;
        if (::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0) {
            ::GetExitCodeProcess(process.Get(), &code);
            std::fprintf(stderr, "bench_startup: the %s ended (code %lu) before its window "
                                 "was shown\n", program.role, code);
            return -1;
        }
        if (int(::GetTickCount() - deadline) >= 0) {
            std::fprintf(stderr, "bench_startup: the %s showed no \"Service Manager\" window "
                                 "in %lu ms\n", program.role, kShowTimeoutMs);
            ::TerminateProcess(process.Get(), 1);
            ::WaitForSingleObject(process.Get(), kCloseTimeoutMs);
            return -1;
        }
        ::Sleep(1);
    }

    if (!CloseAndWait(hWnd, process.Get())) {
        std::fprintf(stderr, "bench_startup: the %s did not close; ended it\n", program.role);
        ::TerminateProcess(process.Get(), 1);
        ::WaitForSingleObject(process.Get(), kCloseTimeoutMs);
        return -1;
    }
    return Seconds(start, shown) * 1000.0;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

void PrintSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    std::wstring winPath = ToWindowsPath(path);
    if (!::GetFileAttributesExW(winPath.c_str(), GetFileExInfoStandard, &data)) {
        std::printf("  %10s  %s\n", "(missing)", path.c_str());
        return;
    }
    unsigned long long bytes = (unsigned long long)data.nFileSizeHigh << 32 | data.nFileSizeLow;
    std::printf("  %10llu bytes  %7.1f KB  %s\n", bytes, double(bytes) / 1024.0, path.c_str());
}

int Usage()
{
    std::fprintf(stderr, "usage: bench_startup [--runs N] [--product PATH] [--floor PATH] "
                         "[--size PATH]...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 20;
    Program product = {"product", QM_BENCH_PRODUCT_EXE, L"", {}};
    Program bare = {"floor", QM_BENCH_FLOOR_EXE, L"", {}};
    std::vector<std::string> extraSizes;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        if (arg == "--runs")
            runs = std::atoi(argv[++i]);
        else if (arg == "--product")
            product.path = argv[++i];
        else if (arg == "--floor")
            bare.path = argv[++i];
        else if (arg == "--size")
            extraSizes.push_back(argv[++i]);
        else
            return Usage();
    }
    if (runs < 1)
        return Usage();
    if (product.path.empty()) {
        std::fprintf(stderr, "bench_startup: no product executable; configure the test tree "
                             "with -DQUILLMOOR_PRODUCT_EXE=... or pass --product\n");
        return 2;
    }
    product.winPath = ToWindowsPath(product.path);
    bare.winPath = ToWindowsPath(bare.path);

    Program* order[2] = {&product, &bare};
    for (Program* p : order) {
        if (StartOnce(*p) < 0)
            return 1;
    }
    for (int round = 0; round < runs; ++round) {
        for (int k = 0; k < 2; ++k) {
            Program& p = *order[round % 2 == 0 ? k : 1 - k];
            double ms = StartOnce(p);
            if (ms < 0)
                return 1;
            p.ms.push_back(ms);
        }
    }

    std::printf("Start-up to the shown \"Service Manager\" window, %d runs each (ms):\n", runs);
    std::printf("  %-8s %9s %9s %9s\n", "", "min", "median", "max");
    for (Program* p : order) {
        std::printf("  %-8s %9.1f %9.1f %9.1f  %s\n", p->role,
                    *std::min_element(p->ms.begin(), p->ms.end()), Median(p->ms),
                    *std::max_element(p->ms.begin(), p->ms.end()), p->path.c_str());
    }
    double medianRatio = Median(product.ms) / Median(bare.ms);
    double minRatio = *std::min_element(product.ms.begin(), product.ms.end()) /
                      *std::min_element(bare.ms.begin(), bare.ms.end());
    std::printf("Product / floor: %.3fx by median, %.3fx by min (target: within 1.1x)\n",
                medianRatio, minRatio);

    std::printf("Executable sizes (target: the 32-bit product under 200 KB):\n");
    PrintSize(product.path);
    PrintSize(bare.path);
    for (const std::string& path : extraSizes)
        PrintSize(path);
    return 0;
}
