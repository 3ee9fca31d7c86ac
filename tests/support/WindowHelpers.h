// Helpers for tests that drive real windows on the test's own thread.
#ifndef QUILLMOOR_TESTS_SUPPORT_WINDOWHELPERS_H
#define QUILLMOOR_TESTS_SUPPORT_WINDOWHELPERS_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class CDialog;

namespace testing_support {

// Runs dlg modally; once its window is up (inside its modal loop) runs script(hDlg). When the
// script returns and the dialog is still open, it is ended with IDCANCEL. Returns DoModal's
// result.
INT_PTR RunModal(CDialog& dlg, const std::function<void(HWND)>& script);

// Delivers whatever is queued for this thread (posted messages, timers due, paints).
void Pump(DWORD ms = 0);

// The text of a window or dialog item, through the ANSI API.
std::string Text(HWND h);
std::string ItemText(HWND hDlg, int id);
std::wstring TextW(HWND h);

bool Enabled(HWND hDlg, int id);

// How wide GDI makes text in the font a window draws with (WM_GETFONT), in pixels.
int TextWidth(HWND h, const std::wstring& text);

// What the screen shows of rect (in hWnd's client coordinates), read back from hWnd's surface
// with GetDC and BitBlt (Wine's null driver keeps that surface, children included; PrintWindow
// leaves them out there): one COLORREF a pixel, row by row. Nothing is painted or invalidated
// here.
std::vector<COLORREF> Pixels(HWND hWnd, const RECT& rect);

// A user's click on a push button of hDlg: nothing happens when it is disabled.
void Click(HWND hDlg, int id);

// Real mouse input through the system's queue, as a user's hand gives it: the pointer moves
// to pt (screen coordinates) and the left button goes down and up count times there, at once
// (two make a double click). Only queued: the thread's loop, or a menu's, reads it later.
void MouseClicks(POINT pt, int count = 1);
// The centre of a window, in screen coordinates.
POINT CentreOf(HWND h);
// Delivers what is queued until the system has handed over every piece of input, as a modal
// loop does (menus and boxes it opens run their own loops); false when it never ends.
bool DeliverInput();

// The child windows of a window, their children included, in the system's order.
std::vector<HWND> ChildWindows(HWND hParent);

// Rows of a list box, top to bottom: through the ANSI code page, and as the list holds them.
std::vector<std::string> ListRows(HWND hList);
std::vector<std::wstring> ListRowsW(HWND hList);

// The ANSI text of a popup menu's items, in order.
std::vector<std::string> MenuItems(HMENU hMenu);

// The system's own text for an error code, as an error box shows it: in the display language
// (W), and as the ANSI code page writes it (A, which may be question marks).
std::wstring SystemTextW(DWORD code);
std::string SystemText(DWORD code);

// While it lives, watch(message) runs for every message sent to a window of this thread,
// before the window's procedure sees it (a WH_CALLWNDPROC hook). One lives at a time.
class SentMessages {
public:
    explicit SentMessages(std::function<void(const CWPSTRUCT&)> watch);
    ~SentMessages();
    SentMessages(const SentMessages&) = delete;
    SentMessages& operator=(const SentMessages&) = delete;

    bool Hooked() const { return m_hook != NULL; }

private:
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam);

    std::function<void(const CWPSTRUCT&)> m_watch;
    HHOOK m_hook;
    static SentMessages* s_current;
};

} // namespace testing_support

#endif
