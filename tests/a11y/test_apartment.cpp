// The program's COM apartment, and what a screen reader reads in it. The program runs here as
// it starts (CServiceManagerApp::Start) on a thread of its own, which a test may put into an
// apartment first; it opens the about box and the mail link twice, as a user would. The
// program's own calls to join and leave an apartment are logged beside its main window's
// coming and going; a reader, a process of its own (qm_a11y_reader.exe), reads the windows
// meanwhile. No shell request leaves the program (ShellRecorder).
#include "app/ServiceManagerApp.h"
#include "res/resource.h"
#include "tests/a11y/ReaderNames.h"
#include "tests/about/ImportPatch.h"
#include "tests/about/ShellRecorder.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/WindowHelpers.h"

#include "BuildSettings.h"

#include <objbase.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char kMailTarget[] = "mailto:" QUILLMOOR_MAIL "?subject=Quillmoor 0.6";
const DWORD kWaitMs = 10000;

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08lx", (unsigned long)hr);
    return text;
}

// One run of the program on a thread of its own. What the thread did is in Events(), in order:
// "join <result>" and "leave" for the program's own CoInitializeEx and CoUninitialize calls,
// "main window <apartment>, <shown or hidden>" as the main window starts (WM_INITDIALOG),
// "main window gone <apartment>" as it is destroyed (WM_NCDESTROY), and "after <apartment>"
// once Start has returned.
class ProgramRun {
public:
    // beforeStart: the thread's own CoInitializeEx flags before the program starts; none by
    // default.
    explicit ProgramRun(std::optional<DWORD> beforeStart = std::nullopt)
        : m_beforeStart(beforeStart),
          m_join("ole32.dll", "CoInitializeEx", reinterpret_cast<void*>(&Join)),
          m_leave("ole32.dll", "CoUninitialize", reinterpret_cast<void*>(&Leave))
    {
        s_run = this;
        m_linkOpened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    // A test that stopped half way ends the program as a user would: the about box first,
    // whose loop holds the main window's commands, then the main window.
    ~ProgramRun()
    {
        if (m_thread != NULL) {
            for (DWORD waited = 0; WaitForSingleObject(m_thread, 50) == WAIT_TIMEOUT &&
                                   waited < kWaitMs;
                 waited += 50) {
                HWND open = IsWindow(m_about) ? m_about : m_main;
                PostMessageW(open, WM_COMMAND, IDCANCEL, 0);
            }
            CloseHandle(m_thread);
        }
        CloseHandle(m_linkOpened);
        s_run = nullptr;
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool Patched() const { return m_join.Installed() && m_leave.Installed(); }

    // Starts the program; true once its about box is open and the mail link has been opened
    // twice.
    bool StartAndOpenTheLinkTwice()
    {
        m_thread = CreateThread(nullptr, 0, &ThreadProc, this, 0, &m_threadId);
        return m_thread != NULL && WaitForSingleObject(m_linkOpened, kWaitMs) == WAIT_OBJECT_0;
    }
    HWND Main() const { return m_main; }
    HWND About() const { return m_about; }

    // Closes the about box (OK) and waits until it is gone.
    bool CloseAbout()
    {
        PostMessageW(m_about, WM_COMMAND, IDOK, 0);
        for (DWORD waited = 0; IsWindow(m_about) && waited < kWaitMs; waited += 10)
            Sleep(10);
        return !IsWindow(m_about);
    }
    // Ends the main window (Escape) and waits until the program is done.
    bool End()
    {
        PostMessageW(m_main, WM_COMMAND, IDCANCEL, 0);
        return WaitForSingleObject(m_thread, kWaitMs) == WAIT_OBJECT_0;
    }

    const std::vector<std::string>& Events() const { return m_events; }
    // The flags of each join, in order.
    const std::vector<DWORD>& JoinFlags() const { return m_joinFlags; }

private:
    static DWORD WINAPI ThreadProc(void* p)
    {
        static_cast<ProgramRun*>(p)->Run();
        return 0;
    }

    void Run()
    {
        if (m_beforeStart)
            ::CoInitializeEx(nullptr, *m_beforeStart);
        {
            testing_support::SentMessages watch([this](const CWPSTRUCT& m) { Watch(m); });
            const UINT_PTR timer = SetTimer(NULL, 0, 20, &Drive);
            CServiceManagerApp app;
            m_programThread = GetCurrentThreadId();
            app.Start(GetModuleHandleW(nullptr));
            m_programThread = 0;
            KillTimer(NULL, timer);
        }
        m_events.push_back(std::string("after ") + ApartmentName(ThreadApartment()));
        if (m_beforeStart)
            ::CoUninitialize();
    }

    void Watch(const CWPSTRUCT& m)
    {
        if (m.message == WM_INITDIALOG) {
            if (m_main == NULL) {
                m_main = m.hwnd;
                m_events.push_back(std::string("main window ") + ApartmentName(ThreadApartment()) +
                                   (IsWindowVisible(m.hwnd) ? ", shown" : ", hidden"));
            } else if (m_about == NULL) {
                m_about = m.hwnd;
            }
        } else if (m.message == WM_NCDESTROY && m.hwnd == m_main) {
            m_events.push_back(std::string("main window gone ") +
                               ApartmentName(ThreadApartment()));
        }
    }

    // Inside the program's loops: the about box from the main window, then two clicks on the
    // link.
    static void CALLBACK Drive(HWND, UINT, UINT_PTR, DWORD)
    {
        ProgramRun& run = *s_run;
        if (!run.m_aboutAsked && run.m_main != NULL && IsWindowVisible(run.m_main)) {
            run.m_aboutAsked = true;
            PostMessageW(run.m_main, WM_COMMAND, MAKEWPARAM(IDC_ABOUT, BN_CLICKED),
                         (LPARAM)GetDlgItem(run.m_main, IDC_ABOUT));
        } else if (!run.m_linkClicked && run.m_about != NULL && IsWindowVisible(run.m_about)) {
            run.m_linkClicked = true;
            HWND link = GetDlgItem(run.m_about, IDC_MAIL_LINK);
            for (int click = 0; click < 2; ++click) {
                SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
                SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
            }
            SetEvent(run.m_linkOpened);
        }
    }

    // Calls made from this executable's code while the program runs: the program's own (the
    // system's modules call through their own imports, and the test makes none meanwhile).
    static HRESULT WINAPI Join(LPVOID reserved, DWORD flags)
    {
        const HRESULT hr = s_run->m_join.Original<decltype(&::CoInitializeEx)>()(reserved, flags);
        if (GetCurrentThreadId() == s_run->m_programThread) {
            s_run->m_events.push_back("join " + Hex(hr));
            s_run->m_joinFlags.push_back(flags);
        }
        return hr;
    }
    static void WINAPI Leave()
    {
        s_run->m_leave.Original<decltype(&::CoUninitialize)>()();
        if (GetCurrentThreadId() == s_run->m_programThread)
            s_run->m_events.push_back("leave");
    }

    std::optional<DWORD> m_beforeStart;
    ScopedImportPatch m_join;
    ScopedImportPatch m_leave;
    HANDLE m_thread = NULL;
    DWORD m_threadId = 0;
    volatile DWORD m_programThread = 0;   // while the program runs on it
    HANDLE m_linkOpened = NULL;
    HWND m_main = NULL;
    HWND m_about = NULL;
    bool m_aboutAsked = false;
    bool m_linkClicked = false;
    std::vector<std::string> m_events;
    std::vector<DWORD> m_joinFlags;
    static ProgramRun* s_run;
};
ProgramRun* ProgramRun::s_run = nullptr;

// What a reader in another process reads for one control.
struct ReadControl {
    int window = -1;   // index among the windows asked for
    int id = 0;
    HRESULT hr = E_FAIL;
    LONG state = 0;
    std::string name;  // UTF-8
    std::string value;
};

// The names are ASCII: as the reader writes them.
std::string Narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

// Runs qm_a11y_reader.exe on windows (read while it runs: this thread only waits), and gives
// what it read; empty when it could not run.
std::vector<ReadControl> ReadFromAnotherProcess(const std::vector<HWND>& windows)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring folder(self);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    wchar_t tempDir[MAX_PATH] = {};
    wchar_t out[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, tempDir);
    if (GetTempFileNameW(tempDir, L"qmr", 0, out) == 0)
        return {};
    std::wstring command = L"\"" + folder + L"qm_a11y_reader.exe\" \"" + out + L"\"";
    for (HWND h : windows)
        command += L" " + std::to_wstring((unsigned long long)(ULONG_PTR)h);
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    std::vector<ReadControl> read;
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        DeleteFileW(out);
        return read;
    }
    DWORD code = 1;
    if (WaitForSingleObject(pi.hProcess, kWaitMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    else
        TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    char path[MAX_PATH * 3] = {};
    WideCharToMultiByte(CP_ACP, 0, out, -1, path, sizeof(path), nullptr, nullptr);
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (code == 0 && std::getline(in, line)) {
        ReadControl c;
        unsigned long hr = 0, state = 0;
        std::istringstream fields(line.substr(0, line.find('\t')));
        fields >> c.window >> c.id >> std::hex >> hr >> state;
        c.hr = (HRESULT)hr;
        c.state = (LONG)state;
        const size_t nameAt = line.find('\t') + 1;
        const size_t valueAt = line.find('\t', nameAt) + 1;
        c.name = line.substr(nameAt, valueAt - 1 - nameAt);
        c.value = line.substr(valueAt);
        read.push_back(c);
    }
    in.close();
    DeleteFileW(out);
    return read;
}

const ReadControl* Find(const std::vector<ReadControl>& read, int window, int id)
{
    for (const ReadControl& c : read)
        if (c.window == window && c.id == id)
            return &c;
    return nullptr;
}

// Every control of the main window (window index 0 of what was read) has the name it is to be
// read by, from the program's own objects: the system's would read three fields as "Current
// state" and the "..." buttons as "...".
void ExpectEveryNameOfTheMainWindow(const std::vector<ReadControl>& read)
{
    ASSERT_FALSE(read.empty()) << "the reader read nothing";
    for (const a11y::ControlName& want : a11y::kMainWindowNames) {
        const ReadControl* c = Find(read, 0, want.id);
        ASSERT_NE(c, nullptr) << "control " << want.id;
        EXPECT_EQ(c->hr, S_OK) << "control " << want.id;
        EXPECT_EQ(c->name, Narrow(want.name)) << "control " << want.id;
        EXPECT_EQ((c->state & STATE_SYSTEM_HASPOPUP) != 0, want.opensPopup) << "control " << want.id;
    }
}

// The program joins a single-threaded apartment before its main window exists and leaves it
// once the window is gone; the mail link's own joins, each time it is opened, find the
// program's apartment (S_FALSE) and are balanced. A thread that is multithreaded already
// cannot join: the program runs all the same, leaves nothing it did not join, and the link
// still opens.
TEST(Apartment, TheProgramsThreadIsInItsOwnApartmentFromBeforeTheWindowUntilItIsGone)
{
    const DWORD kProgramFlags = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE;
    const std::string kChanged = "join " + Hex(RPC_E_CHANGED_MODE);
    const struct {
        const char* thread;
        std::optional<DWORD> beforeStart;
        std::vector<std::string> events;
    } kCases[] = {
        { "in no apartment", std::nullopt,
          { "join 00000000",
            "main window single-threaded apartment, hidden",
            "join 00000001", "leave",
            "join 00000001", "leave",
            "main window gone single-threaded apartment",
            "leave",
            "after no apartment" } },
        { "multithreaded", COINIT_MULTITHREADED,
          { kChanged,
            "main window multithreaded apartment, hidden",
            kChanged,
            kChanged,
            "main window gone multithreaded apartment",
            "after multithreaded apartment" } },
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.thread);
        fakes::ScopedFakeApi fake;
        ShellRecorder shell;
        ASSERT_TRUE(shell.Installed());
        ProgramRun run(c.beforeStart);
        ASSERT_TRUE(run.Patched());
        ASSERT_TRUE(run.StartAndOpenTheLinkTwice());
        ASSERT_TRUE(run.CloseAbout());
        ASSERT_TRUE(run.End());

        EXPECT_EQ(run.Events(), c.events);
        EXPECT_EQ(run.JoinFlags(), std::vector<DWORD>(3, kProgramFlags));
        EXPECT_EQ(shell.Files(), std::vector<std::string>(2, kMailTarget));
    }
}

// A reader in another process reads every name after the mail link was opened twice: while
// the about box is still open, and after it closed. The link itself reads as a link that was
// followed, whose value is what it opened.
TEST(Apartment, AReaderReadsEveryNameAfterTheMailLinkWasOpenedTwice)
{
    fakes::ScopedFakeApi fake;
    ShellRecorder shell;
    ASSERT_TRUE(shell.Installed());
    ProgramRun run;
    ASSERT_TRUE(run.StartAndOpenTheLinkTwice());

    const std::vector<ReadControl> withAbout = ReadFromAnotherProcess({ run.Main(), run.About() });
    ExpectEveryNameOfTheMainWindow(withAbout);
    const ReadControl* link = Find(withAbout, 1, IDC_MAIL_LINK);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->hr, S_OK);
    EXPECT_EQ(link->name, QUILLMOOR_MAIL);
    EXPECT_EQ(link->state & (STATE_SYSTEM_LINKED | STATE_SYSTEM_TRAVERSED),
              STATE_SYSTEM_LINKED | STATE_SYSTEM_TRAVERSED);
    EXPECT_EQ(link->value, kMailTarget);

    ASSERT_TRUE(run.CloseAbout());
    ExpectEveryNameOfTheMainWindow(ReadFromAnotherProcess({ run.Main() }));
    ASSERT_TRUE(run.End());
    EXPECT_EQ(shell.Files().size(), 2u);
}

} // namespace
