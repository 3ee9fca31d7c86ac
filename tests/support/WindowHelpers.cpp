#include "tests/support/WindowHelpers.h"
#include "framework/Dialog.h"
#include "tests/support/Canvas.h"

#include <utility>

namespace testing_support {

namespace {
struct ModalRun {
    CDialog* dlg;
    const std::function<void(HWND)>* script;
    UINT_PTR timer;
    DWORD started;
};
ModalRun* s_run = nullptr;

void CALLBACK StartScript(HWND, UINT, UINT_PTR, DWORD)
{
    ModalRun* run = s_run;
    if (run == nullptr || run->timer == 0)
        return;
    HWND h = run->dlg->GetSafeHwnd();
    // The dialog manager shows a dialog without WS_VISIBLE only when its loop first goes idle:
    // the script starts once the user could see it (or after a few seconds in any case).
    if (h == NULL || (!IsWindowVisible(h) && GetTickCount() - run->started < 5000))
        return;
    KillTimer(NULL, run->timer);
    run->timer = 0;
    (*run->script)(h);
    // EndDialog hides the window at once and destroys it later: a hidden dialog has been
    // ended by the script, and its result must stand.
    if (IsWindow(h) && run->dlg->GetSafeHwnd() == h && IsWindowVisible(h))
        run->dlg->EndDialog(IDCANCEL);
}
} // namespace

INT_PTR RunModal(CDialog& dlg, const std::function<void(HWND)>& script)
{
    ModalRun run = { &dlg, &script, 0, GetTickCount() };
    ModalRun* saved = s_run;
    s_run = &run;
    run.timer = SetTimer(NULL, 0, 1, &StartScript);
    INT_PTR result = dlg.DoModal();
    if (run.timer != 0)
        KillTimer(NULL, run.timer);
    s_run = saved;
    return result;
}

void Pump(DWORD ms)
{
    DWORD start = GetTickCount();
    do {
        MSG msg;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (ms > 0)
            Sleep(1);
    } while (GetTickCount() - start < ms);
}

namespace {

BOOL CALLBACK CollectChild(HWND h, LPARAM lp)
{
    reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
    return TRUE;
}

} // namespace

std::vector<HWND> ChildWindows(HWND hParent)
{
    std::vector<HWND> children;
    EnumChildWindows(hParent, &CollectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

std::string Text(HWND h)
{
    int n = GetWindowTextLengthA(h);
    std::string s((size_t)n + 1, '\0');
    n = GetWindowTextA(h, &s[0], n + 1);
    s.resize(n > 0 ? (size_t)n : 0);
    return s;
}

std::string ItemText(HWND hDlg, int id)
{
    return Text(GetDlgItem(hDlg, id));
}

std::wstring TextW(HWND h)
{
    int n = GetWindowTextLengthW(h);
    std::wstring s((size_t)n + 1, L'\0');
    n = GetWindowTextW(h, &s[0], n + 1);
    s.resize(n > 0 ? (size_t)n : 0);
    return s;
}

bool Enabled(HWND hDlg, int id)
{
    return IsWindowEnabled(GetDlgItem(hDlg, id)) != FALSE;
}

int TextWidth(HWND h, const std::wstring& text)
{
    HDC hdc = GetDC(h);
    HGDIOBJ old = SelectObject(hdc, (HFONT)SendMessageW(h, WM_GETFONT, 0, 0));
    SIZE size = {};
    GetTextExtentPoint32W(hdc, text.c_str(), (int)text.size(), &size);
    SelectObject(hdc, old);
    ReleaseDC(h, hdc);
    return size.cx;
}

std::vector<COLORREF> Pixels(HWND hWnd, const RECT& rect)
{
    const LONG w = rect.right - rect.left, h = rect.bottom - rect.top;
    std::vector<COLORREF> pixels;
    if (w <= 0 || h <= 0)
        return pixels;
    Canvas canvas(w, h);
    if (!canvas.Made())
        return pixels;
    HDC screen = GetDC(hWnd);
    BitBlt(canvas.Dc(), 0, 0, w, h, screen, rect.left, rect.top, SRCCOPY);
    ReleaseDC(hWnd, screen);
    for (DWORD p : canvas.Pixels())
        pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
    return pixels;
}

void Click(HWND hDlg, int id)
{
    HWND h = GetDlgItem(hDlg, id);
    // BM_CLICK goes through the button as a mouse click would; a user cannot click a disabled
    // button (Wine's BM_CLICK does not check that itself).
    if (h != NULL && IsWindowEnabled(h) && IsWindowVisible(h))
        SendMessageA(h, BM_CLICK, 0, 0);
}

void MouseClicks(POINT pt, int count)
{
    // Absolute coordinates run from 0 to 65535 across the primary screen; rounded to the
    // middle of the pixel.
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    INPUT at = {};
    at.type = INPUT_MOUSE;
    at.mi.dx = (LONG)(((long long)pt.x * 65536 + 32768) / cx);
    at.mi.dy = (LONG)(((long long)pt.y * 65536 + 32768) / cy);
    at.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    std::vector<INPUT> input(1, at);
    for (int i = 0; i < count; ++i) {
        for (DWORD button : { (DWORD)MOUSEEVENTF_LEFTDOWN, (DWORD)MOUSEEVENTF_LEFTUP }) {
            INPUT in = at;
            in.mi.dwFlags = button | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
            input.push_back(in);
        }
    }
    SendInput((UINT)input.size(), input.data(), sizeof(INPUT));
}

POINT CentreOf(HWND h)
{
    RECT rc = {};
    GetWindowRect(h, &rc);
    return POINT{ (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2 };
}

bool DeliverInput()
{
    for (int i = 0; i < 5000; ++i) {
        MSG msg;
        bool any = false;
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            any = true;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (!any && HIWORD(GetQueueStatus(QS_INPUT)) == 0)
            return true;
        Sleep(1);
    }
    return false;
}

std::vector<std::string> ListRows(HWND hList)
{
    std::vector<std::string> rows;
    int n = (int)SendMessageA(hList, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
        int len = (int)SendMessageA(hList, LB_GETTEXTLEN, (WPARAM)i, 0);
        std::string s((size_t)(len > 0 ? len : 0) + 1, '\0');
        len = (int)SendMessageA(hList, LB_GETTEXT, (WPARAM)i, (LPARAM)&s[0]);
        s.resize(len > 0 ? (size_t)len : 0);
        rows.push_back(s);
    }
    return rows;
}

std::vector<std::wstring> ListRowsW(HWND hList)
{
    std::vector<std::wstring> rows;
    int n = (int)SendMessageW(hList, LB_GETCOUNT, 0, 0);
    for (int i = 0; i < n; ++i) {
        int len = (int)SendMessageW(hList, LB_GETTEXTLEN, (WPARAM)i, 0);
        std::wstring s((size_t)(len > 0 ? len : 0) + 1, L'\0');
        len = (int)SendMessageW(hList, LB_GETTEXT, (WPARAM)i, (LPARAM)&s[0]);
        s.resize(len > 0 ? (size_t)len : 0);
        rows.push_back(s);
    }
    return rows;
}

std::vector<std::string> MenuItems(HMENU hMenu)
{
    std::vector<std::string> items;
    int n = GetMenuItemCount(hMenu);
    for (int i = 0; i < n; ++i) {
        char buf[256] = {};
        GetMenuStringA(hMenu, (UINT)i, buf, sizeof(buf), MF_BYPOSITION);
        items.push_back(buf);
    }
    return items;
}

std::wstring SystemTextW(DWORD code)
{
    LPWSTR buf = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_FROM_SYSTEM,
                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<LPWSTR>(&buf), 0, nullptr);
    std::wstring text = buf != nullptr ? buf : L"";
    if (buf != nullptr)
        LocalFree(buf);
    return text;
}

std::string SystemText(DWORD code)
{
    LPSTR buf = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_FROM_SYSTEM,
                   nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<LPSTR>(&buf), 0, nullptr);
    std::string text = buf != nullptr ? buf : "";
    if (buf != nullptr)
        LocalFree(buf);
    return text;
}

SentMessages* SentMessages::s_current = nullptr;

SentMessages::SentMessages(std::function<void(const CWPSTRUCT&)> watch)
    : m_watch(std::move(watch)),
      m_hook(SetWindowsHookExW(WH_CALLWNDPROC, &SentMessages::Proc, NULL, GetCurrentThreadId()))
{
    s_current = this;
}

SentMessages::~SentMessages()
{
    if (m_hook != NULL)
        UnhookWindowsHookEx(m_hook);
    s_current = nullptr;
}

LRESULT CALLBACK SentMessages::Proc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && s_current != nullptr)
        s_current->m_watch(*reinterpret_cast<const CWPSTRUCT*>(lParam));
    return CallNextHookEx(NULL, code, wParam, lParam);
}

} // namespace testing_support
