#include "tests/support/TestWatchdog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testing_support {

namespace {

const DWORD kDefaultLimitS = 20;
// After a round of closing, the next look comes this much later: a test that opens the same
// box again is met again.
const DWORD kAgainMs = 5000;
// Rounds of closing after which the test is not going to end: the process is ended.
const int kMaxRounds = 6;
// How long the test's thread has to take the note to close what it has open.
const DWORD kAnswerMs = 10000;

const UINT WM_TIME_UP = WM_APP + 0x5D;

// Shared between the test's thread and the watching thread; guarded by s_lock.
CRITICAL_SECTION s_lock;
bool s_installed = false;
bool s_armed = false;
unsigned s_serial = 0;    // the test now running, counted from 1
DWORD s_started = 0;      // GetTickCount at the start of the test
DWORD s_deadline = 0;     // GetTickCount at which the test is over its limit
DWORD s_limitMs = kDefaultLimitS * 1000;
int s_round = 0;
bool s_stopping = false;

HANDLE s_changed = NULL;   // auto-reset: the deadline or s_armed changed
HANDLE s_answered = NULL;  // auto-reset: the test's thread has dealt with a note
HANDLE s_thread = NULL;
HWND s_hNote = NULL;       // message-only window of the test's thread: takes the notes
DWORD s_testThread = 0;

class Lock {
public:
    Lock() { EnterCriticalSection(&s_lock); }
    ~Lock() { LeaveCriticalSection(&s_lock); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
};

std::string Utf8(const WCHAR* s)
{
    char out[512] = {};
    WideCharToMultiByte(CP_UTF8, 0, s, -1, out, sizeof(out) - 1, nullptr, nullptr);
    return out;
}

struct FoundWindow {
    HWND h;
    std::string cls;
    std::string caption;
    bool visible;
};

// The top-level windows of a thread that a user could be meant to answer: the visible ones
// and every dialog (a modal dialog is shown only once its loop first goes idle). They are
// described without sending them anything (the text is read as the window stores it), so
// this is safe from any thread.
BOOL CALLBACK AddOpen(HWND h, LPARAM param)
{
    if (h == s_hNote)
        return TRUE;
    WCHAR cls[64] = {}, caption[256] = {};
    GetClassNameW(h, cls, 64);
    const bool visible = IsWindowVisible(h) != FALSE;
    if (!visible && lstrcmpW(cls, L"#32770") != 0)
        return TRUE;
    InternalGetWindowText(h, caption, 256);
    reinterpret_cast<std::vector<FoundWindow>*>(param)->push_back(
        {h, Utf8(cls), Utf8(caption), visible});
    return TRUE;
}

std::vector<FoundWindow> OpenWindowsOf(DWORD thread)
{
    std::vector<FoundWindow> found;
    EnumThreadWindows(thread, &AddOpen, reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string Describe(const std::vector<FoundWindow>& windows, bool inMenu)
{
    std::string text;
    for (const FoundWindow& w : windows) {
        if (!text.empty())
            text += ", ";
        text += w.cls;
        if (w.cls == "#32768")
            text += " (popup menu)";
        else if (w.cls == "#32770")
            text += " (dialog or message box)";
        text += " \"" + w.caption + "\"";
        if (!w.visible)
            text += " (hidden)";
    }
    if (inMenu && text.find("#32768") == std::string::npos)
        text += std::string(text.empty() ? "" : ", ") + "a popup menu being tracked";
    return text.empty() ? "no window" : text;
}

bool InMenu(DWORD thread)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(thread, &info) && (info.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE));
}

// On the test's thread, from inside whatever loop it is in: end the popup menu and every
// dialog (message boxes are dialogs too), and fail the test with what was open.
void CloseWhatIsOpen(int round, DWORD ranMs)
{
    const DWORD self = GetCurrentThreadId();
    const bool inMenu = InMenu(self);
    const std::vector<FoundWindow> open = OpenWindowsOf(self);
    bool closed = false;
    if (inMenu) {
        EndMenu();
        closed = true;
    }
    for (const FoundWindow& w : open) {
        if (w.cls == "#32770") {
            EndDialog(w.h, IDCANCEL);
            closed = true;
        }
    }
    if (round == 1 || closed) {
        ADD_FAILURE() << "WATCHDOG: the test has not ended after " << ranMs / 1000
                      << " s; its thread had open: " << Describe(open, inMenu)
                      << (closed ? "; the menu and dialogs among them were closed"
                                 : "; nothing to close")
                      << " (round " << round << ")";
    }
}

LRESULT CALLBACK NoteProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_TIME_UP)
        return DefWindowProcW(h, message, wParam, lParam);
    bool current = false;
    DWORD ranMs = 0;
    {
        Lock lock;
        // A note that was on its way as its test ended is not for the next one.
        current = s_armed && (unsigned)wParam == s_serial;
        ranMs = GetTickCount() - s_started;
    }
    if (current)
        CloseWhatIsOpen((int)lParam, ranMs);
    SetEvent(s_answered);
    return 0;
}

[[noreturn]] void EndProcess(const char* why, int round)
{
    const std::string open = Describe(OpenWindowsOf(s_testThread), InMenu(s_testThread));
    std::fprintf(stderr, "\nWATCHDOG: %s (round %d); the test's thread had open: %s; ending the "
                         "process\n", why, round, open.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    // The test's thread cannot be unwound from here.
    TerminateProcess(GetCurrentProcess(), 3);
    ExitThread(3);
}

// The watching thread: it only reads the clock, posts a note to the test's thread and waits
// for the answer; the windows are closed by their own thread.
DWORD WINAPI Watch(LPVOID)
{
    for (;;) {
        DWORD wait = INFINITE;
        {
            Lock lock;
            if (s_stopping)
                return 0;
            if (s_armed) {
                const LONG left = (LONG)(s_deadline - GetTickCount());
                wait = left > 0 ? (DWORD)left : 0;
            }
        }
        if (WaitForSingleObject(s_changed, wait) == WAIT_OBJECT_0)
            continue;

        int round = 0;
        unsigned serial = 0;
        {
            Lock lock;
            const DWORD now = GetTickCount();
            if (!s_armed || (LONG)(s_deadline - now) > 0)
                continue;
            round = ++s_round;
            serial = s_serial;
            s_deadline = now + kAgainMs;
        }
        if (round > kMaxRounds)
            EndProcess("the test did not end although what it had open was closed", round);
        ResetEvent(s_answered);
        PostMessageW(s_hNote, WM_TIME_UP, (WPARAM)serial, (LPARAM)round);
        HANDLE waits[] = { s_answered, s_changed };
        const DWORD got = WaitForMultipleObjects(2, waits, FALSE, kAnswerMs);
        if (got == WAIT_OBJECT_0 + 1)
            SetEvent(s_changed);   // the test ended meanwhile: look again at once
        else if (got == WAIT_TIMEOUT)
            EndProcess("the test is over its limit and its thread takes no messages", round);
    }
}

DWORD LimitMs(DWORD seconds)
{
    return (DWORD)((unsigned long long)seconds * s_limitMs / kDefaultLimitS);
}

class WatchdogListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        {
            Lock lock;
            s_armed = true;
            ++s_serial;
            s_round = 0;
            s_started = GetTickCount();
            s_deadline = s_started + s_limitMs;
        }
        SetEvent(s_changed);
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        {
            Lock lock;
            s_armed = false;
        }
        SetEvent(s_changed);
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override
    {
        {
            Lock lock;
            s_stopping = true;
        }
        SetEvent(s_changed);
        WaitForSingleObject(s_thread, INFINITE);
        CloseHandle(s_thread);
        s_thread = NULL;
        DestroyWindow(s_hNote);
        s_hNote = NULL;
    }
};

} // namespace

void InstallTestWatchdog()
{
    InitializeCriticalSection(&s_lock);
    const char* limit = std::getenv("QUILLMOOR_TEST_LIMIT_S");
    if (limit != nullptr && std::atoi(limit) > 0)
        s_limitMs = (DWORD)std::atoi(limit) * 1000;

    WNDCLASSW wc = {};
    wc.lpfnWndProc = &NoteProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QuillmoorTestWatchdog";
    RegisterClassW(&wc);
    s_hNote = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL,
                            wc.hInstance, nullptr);
    s_testThread = GetCurrentThreadId();
    s_changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    s_answered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (s_hNote == NULL || s_changed == NULL || s_answered == NULL) {
        std::fprintf(stderr, "WATCHDOG: cannot be set up (error %lu)\n", GetLastError());
        std::exit(2);
    }
    s_thread = CreateThread(nullptr, 0, &Watch, nullptr, 0, nullptr);
    s_installed = true;
    ::testing::UnitTest::GetInstance()->listeners().Append(new WatchdogListener);
}

void ExtendTestLimit(DWORD seconds)
{
    if (!s_installed)
        return;
    {
        Lock lock;
        s_deadline = GetTickCount() + LimitMs(seconds);
    }
    SetEvent(s_changed);
}

} // namespace testing_support
