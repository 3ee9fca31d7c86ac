/*
 * Runs a program from a test and drives it from outside: it starts the process suspended, puts it
 * in a job, sets the two hooks and only then lets it run. Input goes out as window messages, and
 * Settle then posts a numbered message that a hook in the program's thread reports back through a
 * shared memory block. Popup menu items come through the same block. WaitUntil is the polling loop
 * under the waits for windows, texts, hooks and pictures; those that watch the process also stop
 * when it ends. Start must have succeeded before input is sent, because Settle fails without the
 * block.
 */
#include "tests/tour/ProductDriver.h"
#include "res/resource.h"

#include <cstdio>

namespace tour {

namespace {

const DWORD kPollMs = 20;
// A picture waits for a script that takes the screen and converts it.
const DWORD kShotWaitMs = 60000;

// Sent with a timeout: a product that hangs fails the wait instead of the whole run.
LRESULT SendW(HWND h, UINT message, WPARAM wParam = 0, LPARAM lParam = 0, bool* answered = nullptr)
{
    DWORD_PTR result = 0;
    // A zero return means failure or timeout. The caller then gets 0, which can also be a genuine
    // answer, so one that must tell them apart passes answered.
    const bool ok = SendMessageTimeoutW(h, message, wParam, lParam, SMTO_NORMAL, kWaitMs,
                                        &result) != 0;
    if (answered != nullptr)
        *answered = ok;
    return ok ? (LRESULT)result : 0;
}

// The product's windows are Unicode ones; their texts are read as such and converted here, as
// the product's own ANSI calls convert them.
std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // The length is passed explicitly, so n counts no terminator; it is 0 when the conversion
    // fails, and the result is then empty.
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr,
                                nullptr);
    std::string result((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), &result[0], n, nullptr,
                            nullptr);
    return result;
}

std::wstring ClassOf(HWND h)
{
    wchar_t name[64] = {};
    GetClassNameW(h, name, 64);
    return name;
}

DWORD ProcessOf(HWND h)
{
    // Stays 0 if the window has gone since it was found, and so matches no running product.
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    return pid;
}

BOOL CALLBACK CollectWindow(HWND h, LPARAM param)
{
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(h);
    return TRUE;
}

// The top-level windows, in Z order from the top.
std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> all;
    EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&all));
    return all;
}

// Every descendant of parent, depth first.
std::vector<HWND> Descendants(HWND parent)
{
    std::vector<HWND> all;
    EnumChildWindows(parent, &CollectWindow, reinterpret_cast<LPARAM>(&all));
    return all;
}

// The folder of the running executable, with its trailing backslash.
std::string OwnFolder()
{
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(NULL, path, MAX_PATH);
    // n is the length without the terminator. "C:\t\tour.exe" gives "C:\t\"; a failed call gives n
    // = 0 and an empty folder.
    std::string dir(path, n);
    size_t slash = dir.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
}

bool WriteTextFile(const std::wstring& path, const std::string& text)
{
    const std::wstring partial = path + L".part";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as a failure, so an incomplete file is never renamed to its final name.
    const bool ok = WriteFile(file, text.data(), (DWORD)text.size(), &written, nullptr) &&
                    written == text.size();
    CloseHandle(file);
    // Whoever watches the folder sees the file whole or not at all.
    return ok && MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

std::wstring ToWindowsPath(const std::string& path)
{
    if (!path.empty() && path[0] == '/') {
        // Wine's own export; it knows which drive shows the Unix root.
        typedef WCHAR*(CDECL * DosNameFn)(LPCSTR);
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        // Windows has no such export; there a path starting with '/' falls through to the plain
        // conversion below.
        FARPROC proc = kernel != NULL ? GetProcAddress(kernel, "wine_get_dos_file_name") : nullptr;
        if (proc != nullptr) {
            auto dosName = reinterpret_cast<DosNameFn>(reinterpret_cast<void (*)()>(proc));
            if (WCHAR* name = dosName(path.c_str())) {
                std::wstring result(name);
                // The name was allocated on the process heap and belongs to the caller, so it is
                // freed once copied.
                HeapFree(GetProcessHeap(), 0, name);
                return result;
            }
        }
    }
    // With length -1 the count includes the terminator: "C:\a" gives 5, cut to 4 at the end. 1 is
    // an empty path and 0 a failure; both return an empty string.
    int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring result((size_t)n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, &result[0], n);
    result.resize((size_t)n - 1);
    return result;
}

std::string BaseName(const std::string& path)
{
    std::string name = path;
    // The folder goes first, so that a dot in it is not taken for the extension: "/v1.2/tool"
    // gives "tool". Only the last extension is cut: "a.b.exe" gives "a.b".
    size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
        // The last done() catches a condition met while this thread was held up after its previous
        // check. A done() that itself blocks is not interrupted, so the wait can outlast
        // timeoutMs.
        if (GetTickCount() - start > timeoutMs)
            return done();
        Sleep(kPollMs);
    }
    return true;
}

std::wstring TextW(HWND h)
{
    if (h == NULL)
        return std::wstring();
    const int n = (int)SendW(h, WM_GETTEXTLENGTH);
    // One more for the terminator, which WM_GETTEXT counts in the buffer size but not in its
    // answer: "abc" gives n = 3, a buffer of 4 and got = 3. An unanswered message ends as an empty
    // text.
    std::wstring text((size_t)(n > 0 ? n : 0) + 1, L'\0');
    const int got = (int)SendW(h, WM_GETTEXT, (WPARAM)text.size(), (LPARAM)&text[0]);
    text.resize(got > 0 ? (size_t)got : 0);
    return text;
}

std::string Text(HWND h)
{
    return Narrow(TextW(h));
}

bool WaitForText(HWND h, const std::string& text, DWORD timeoutMs)
{
    return WaitUntil([&] { return Text(h) == text; }, timeoutMs);
}

// Through the W API: Wine answers an ANSI LB_GETTEXT from another process with the Unicode
// text, twice the length the caller made room for.
std::vector<std::string> ListRows(HWND list)
{
    std::vector<std::string> rows;
    // LB_ERR is -1, so a failed count gives no rows.
    const int n = (int)SendW(list, LB_GETCOUNT);
    for (int i = 0; i < n; ++i) {
        // LB_GETTEXT is not told how large the buffer is, so the room must come from the row's own
        // length. A row that cannot be read is kept as an empty string, which leaves the indexes
        // of the others right.
        const int len = (int)SendW(list, LB_GETTEXTLEN, (WPARAM)i);
        std::wstring row((size_t)(len > 0 ? len : 0) + 1, L'\0');
        const int got = (int)SendW(list, LB_GETTEXT, (WPARAM)i, (LPARAM)&row[0]);
        row.resize(got > 0 ? (size_t)got : 0);
        rows.push_back(Narrow(row));
    }
    return rows;
}

int ListSelection(HWND list)
{
    bool answered = false;
    const int row = (int)SendW(list, LB_GETCURSEL, 0, 0, &answered);
    // -2 says the list did not answer; -1 is the list's own answer for no selection, and SendW's 0
    // would look like the first row.
    return answered ? row : -2;
}

int DefaultButton(HWND dialog)
{
    const LRESULT def = SendW(dialog, DM_GETDEFID);
    return HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0;
}

DialogView Describe(HWND dialog)
{
    DialogView view;
    view.caption = TextW(dialog);
    view.owner = GetWindow(dialog, GW_OWNER);
    for (HWND child : Descendants(dialog)) {
        // The enumeration also delivers children of children; only direct ones belong to the view.
        if (GetParent(child) != dialog)
            continue;
        const std::wstring cls = ClassOf(child);
        // The id may come back as -1 or as 65535; LOWORD makes both 0xFFFF for the test below. The
        // first such static with a text wins.
        const int id = GetDlgCtrlID(child);
        // A box may keep buttons it does not offer, hidden; the default one wears the
        // default-button look (Wine's boxes leave DM_GETDEFID at IDOK).
        if (lstrcmpiW(cls.c_str(), L"Button") == 0 && IsWindowVisible(child)) {
            view.buttons.push_back(id);
            // The type is a number, not a flag: BS_AUTOCHECKBOX (3) contains the bit of
            // BS_DEFPUSHBUTTON (1), so the masked value is compared whole.
            if ((GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                view.defaultId = id;
        }
        else if (lstrcmpiW(cls.c_str(), L"Static") == 0 && LOWORD(id) == 0xFFFF &&
                 view.text.empty())
            view.text = TextW(child);
    }
    if (view.defaultId == 0)
        view.defaultId = DefaultButton(dialog);
    return view;
}

Product::~Product()
{
    // The process must be gone before its hooks and the block they write to are taken away, and
    // Kill needs the process handle closed further down. Each member is tested because Start may
    // have stopped at any step.
    Kill();
    if (m_settleHook != NULL)
        UnhookWindowsHookEx(m_settleHook);
    if (m_menuHook != NULL)
        UnhookWindowsHookEx(m_menuHook);
    // Only after both hooks are removed, since their procedures live in this module.
    if (m_hookModule != NULL)
        FreeLibrary(m_hookModule);
    if (m_block != nullptr)
        UnmapViewOfFile(m_block);
    if (m_mapping != NULL)
        CloseHandle(m_mapping);
    if (m_pi.hThread != NULL)
        CloseHandle(m_pi.hThread);
    if (m_pi.hProcess != NULL)
        CloseHandle(m_pi.hProcess);
    if (m_job != NULL)
        CloseHandle(m_job);
}

DWORD Product::Start(const std::wstring& exe)
{
    // One object serves one process: the handle stays set after the process has ended or its setup
    // has failed, so a second Start is refused then too.
    if (m_pi.hProcess != NULL)
        return ERROR_ALREADY_EXISTS;
    // The product in a job that ends it when the last handle goes, so that a test run killed
    // midway does not leave it behind.
    m_job = CreateJobObjectW(nullptr, nullptr);
    if (m_job == NULL)
        return GetLastError();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits,
                                 sizeof(limits)))
        return GetLastError();

    // Its standard streams go nowhere: otherwise it holds the test's output open (and CTest
    // waiting) for as long as it runs.
    SECURITY_ATTRIBUTES inherit = { sizeof(inherit), nullptr, TRUE };
    HANDLE nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, NULL);
    if (nul == INVALID_HANDLE_VALUE)
        return GetLastError();
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    // Quoted, so that a path with spaces stays one argument. CreateProcessW may write to the
    // command line, hence a string of its own.
    std::wstring commandLine = L"\"" + exe + L"\"";
    // Suspended, so that no code of the product runs outside the job or before the hooks watch it.
    // Handle inheritance must be on for nul to reach it.
    const BOOL started = CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE,
                                        CREATE_SUSPENDED, nullptr, nullptr, &si, &m_pi);
    // Read before CloseHandle, which may change it.
    const DWORD error = GetLastError();
    CloseHandle(nul);
    if (!started) {
        m_pi = PROCESS_INFORMATION();
        return error;
    }
    DWORD setupError = ERROR_SUCCESS;
    if (!AssignProcessToJobObject(m_job, m_pi.hProcess))
        setupError = GetLastError();
    else
        setupError = SetHooks();
    if (setupError != ERROR_SUCCESS) {
        // The process is still suspended and would never end by itself.
        Kill();
        return setupError;
    }
    ResumeThread(m_pi.hThread);
    return ERROR_SUCCESS;
}

HWND Product::WaitForMainWindow(DWORD timeoutMs) const
{
    HWND found = NULL;
    WaitUntil(
        [&] {
            HWND h = NULL;
            while ((h = FindWindowExW(NULL, h, L"#32770", L"Service Manager")) != NULL) {
                // Not a box that might carry the same caption.
                if (ProcessOf(h) == Pid() && IsWindowVisible(h) &&
                    GetDlgItem(h, IDC_SERVICE_LIST) != NULL) {
                    found = h;
                    return true;
                }
            }
            // The end of the process also stops the wait; found is then still NULL, which tells
            // the caller.
            return !Running();
        },
        timeoutMs);
    return found;
}

std::vector<HWND> Product::OtherDialogs(HWND main) const
{
    std::vector<HWND> dialogs;
    const DWORD pid = Pid();
    for (HWND h : TopLevelWindows()) {
        if (h != main && ProcessOf(h) == pid && IsWindowVisible(h) && ClassOf(h) == L"#32770")
            dialogs.push_back(h);
    }
    return dialogs;
}

HWND Product::WaitForOtherDialog(HWND main, DWORD timeoutMs) const
{
    HWND found = NULL;
    WaitUntil(
        [&] {
            std::vector<HWND> dialogs = OtherDialogs(main);
            found = dialogs.empty() ? NULL : dialogs.front();
            return found != NULL || !Running();
        },
        timeoutMs);
    return found;
}

HWND Product::PopupMenu() const
{
    for (HWND h = NULL; (h = FindWindowExW(NULL, h, L"#32768", nullptr)) != NULL;) {
        if (GetWindowThreadProcessId(h, nullptr) == ThreadId() && IsWindowVisible(h))
            return h;
    }
    return NULL;
}

HWND Product::WaitForPopupMenu(DWORD timeoutMs) const
{
    HWND found = NULL;
    WaitUntil(
        [&] {
            found = PopupMenu();
            return found != NULL || !Running();
        },
        timeoutMs);
    return found;
}

HWND Product::Focus() const
{
    GUITHREADINFO info = {};
    // GetGUIThreadInfo fails unless the size is filled in.
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(ThreadId(), &info) ? info.hwndFocus : NULL;
}

bool Product::WaitForExit(DWORD* exitCode, DWORD timeoutMs) const
{
    if (m_pi.hProcess == NULL || WaitForSingleObject(m_pi.hProcess, timeoutMs) != WAIT_OBJECT_0)
        return false;
    DWORD code = 0;
    GetExitCodeProcess(m_pi.hProcess, &code);
    if (exitCode != nullptr)
        *exitCode = code;
    return true;
}

bool Product::Running() const
{
    // Asks the handle instead of the exit code, since a process may itself exit with the value of
    // STILL_ACTIVE. A suspended process counts as running.
    return m_pi.hProcess != NULL && WaitForSingleObject(m_pi.hProcess, 0) == WAIT_TIMEOUT;
}

void Product::Kill()
{
    if (!Running())
        return;
    TerminateProcess(m_pi.hProcess, 1);
    // TerminateProcess only starts the ending; without this wait the process could still exist
    // when Kill returns.
    WaitForSingleObject(m_pi.hProcess, kWaitMs);
}

DWORD Product::SetHooks()
{
    char name[64];
    // The name is built from the product's process id; the hook builds the same one from its own
    // id and so finds this block.
    HookBlockName(Pid(), name);
    // Memory backed by the paging file starts zeroed, so the block's counters begin at 0, as
    // m_settles does.
    m_mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                   sizeof(HookBlock), name);
    if (m_mapping == NULL)
        return GetLastError();
    m_block = static_cast<HookBlock*>(
        MapViewOfFile(m_mapping, FILE_MAP_WRITE, 0, 0, sizeof(HookBlock)));
    if (m_block == nullptr)
        return GetLastError();
    // Both processes register the same string and so get the same message number.
    m_settleMessage = RegisterWindowMessageA(kSettleMessage);
    if (m_settleMessage == 0)
        return GetLastError();
    const std::string module = OwnFolder() + "qm_tour_hook.dll";
    m_hookModule = LoadLibraryA(module.c_str());
    if (m_hookModule == NULL)
        return GetLastError();
    FARPROC proc = GetProcAddress(m_hookModule, QM_TOUR_HOOK_EXPORT);
    if (proc == nullptr)
        return GetLastError();
    auto hookThread = reinterpret_cast<HookThreadFn>(reinterpret_cast<void (*)()>(proc));
    // A failure that left no error code must not come back as ERROR_SUCCESS, which Start would
    // take for hooks in place.
    if (!hookThread(ThreadId(), &m_menuHook, &m_settleHook))
        return GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_INVALID_HOOK_HANDLE;
    return ERROR_SUCCESS;
}

bool Product::Settle() const
{
    if (m_block == nullptr)
        return false;
    // Twice: a loop that is ending (a box's, a menu's) may take the first one on its way out,
    // before the handler that ran it goes on; the second is then taken by the next loop.
    for (int round = 0; round < 2; ++round) {
        // The numbers only grow, so a late answer to an earlier call cannot pass for this one:
        // after a first call used 1 and 2, the next waits for 3 and then 4.
        const LONG n = ++m_settles;
        if (!PostThreadMessageW(ThreadId(), m_settleMessage, (WPARAM)n, 0))
            return false;
        // The wait also ends when the process does, so settled is compared again to tell the two
        // apart.
        if (!WaitUntil([&] { return m_block->settled >= n || !Running(); }) ||
            m_block->settled < n)
            return false;
    }
    return true;
}

bool Product::Click(HWND button) const
{
    if (button == NULL || !IsWindowEnabled(button) || !IsWindowVisible(button))
        return false;
    // Not sent and waited for: the click may open a menu or a box, whose loop runs inside it.
    SendNotifyMessageW(button, BM_CLICK, 0, 0);
    // The click is a sent message, which the thread handles before posted ones, so Settle's
    // message cannot overtake it.
    return Settle();
}

void Product::Type(HWND edit, const std::string& text) const
{
    // Sent, so the selection is in place before the posted Backspace deletes it. An empty text
    // therefore just clears the edit.
    SendW(edit, EM_SETSEL, 0, -1);
    PostMessageW(edit, WM_CHAR, VK_BACK, 1);
    // Unsigned, because a byte such as 0xE9 would otherwise be sign-extended into a different
    // character code.
    for (unsigned char c : text)
        PostMessageW(edit, WM_CHAR, (WPARAM)c, 1);
    Settle();
}

void Product::SelectRow(HWND list, int row) const
{
    SendW(list, LB_SETCURSEL, (WPARAM)row);
    // LB_SETCURSEL does not notify the parent, so the message a real click would cause is sent by
    // hand.
    SendNotifyMessageW(GetParent(list), WM_COMMAND,
                       MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE), (LPARAM)list);
    Settle();
}

void Product::PressKey(HWND window, UINT vk) const
{
    // Posted, since a menu's loop takes its keys from the message queue. The 1 is the repeat
    // count.
    PostMessageW(window, WM_KEYDOWN, (WPARAM)vk, 1);
    Settle();
}

LONG Product::PopupsSeen() const
{
    // To be read before the action that opens a menu, then handed to PopupItemsAfter as seen.
    return m_block != nullptr ? m_block->menus : 0;
}

bool Product::PopupItemsAfter(LONG seen, std::vector<std::string>* items, DWORD timeoutMs) const
{
    // The hook raises menus after it has written the items, so a higher count means they are
    // complete. With seen = 2 the wait ends at 3; if more menus have opened by then, the block
    // holds the latest.
    if (m_block == nullptr || !WaitUntil([&] { return m_block->menus > seen; }, timeoutMs))
        return false;
    items->clear();
    for (LONG i = 0; i < m_block->itemCount && i < kHookMenuItems; ++i) {
        const char* item = m_block->items[i];
        // Bounded by the slot's size, so reading cannot run on into the next item.
        items->emplace_back(item, strnlen(item, kHookItemChars));
    }
    return true;
}

Shots::Shots()
{
    char dir[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableA("QUILLMOOR_TOUR_SHOTS", dir, MAX_PATH);
    // 0 means unset or empty; MAX_PATH or more is the size needed when the value did not fit.
    // Either way m_dir stays empty and pictures are off.
    if (n == 0 || n >= MAX_PATH)
        return;
    m_dir = ToWindowsPath(dir);
    if (!m_dir.empty() && m_dir.back() != L'\\')
        m_dir += L'\\';
}

bool Shots::Take(const Product& product, const char* name,
                 std::initializer_list<HWND> windows) const
{
    if (!Enabled())
        return true;
    product.Settle();
    // Drawn: no window nor any of its controls waits for a paint.
    const bool drawn = WaitUntil([&] {
        for (HWND h : windows) {
            if (GetUpdateRect(h, nullptr, FALSE))
                return false;
            for (HWND child : Descendants(h)) {
                if (IsWindowVisible(child) && GetUpdateRect(child, nullptr, FALSE))
                    return false;
            }
        }
        return true;
    });
    std::string rects;
    for (HWND h : windows) {
        RECT r = {};
        GetWindowRect(h, &r);
        char line[96];
        std::snprintf(line, sizeof(line), "%ld %ld %ld %ld\n", (long)r.left, (long)r.top,
                      (long)r.right, (long)r.bottom);
        rects += line;
    }

    std::wstring wideName;
    for (const char* p = name; *p != '\0'; ++p)
        wideName += (wchar_t)(unsigned char)*p;
    const std::wstring picture = m_dir + wideName + L".png";
    // The old picture goes before the rectangles appear; otherwise the wait below would accept one
    // from an earlier run.
    DeleteFileW(picture.c_str());
    if (!WriteTextFile(m_dir + wideName + L".rect", rects))
        return false;
    // The picture is waited for even when drawing timed out, but the result is then false.
    return WaitUntil([&] { return Exists(picture); }, kShotWaitMs) && drawn;
}

} // namespace tour
