// Driving the real "Service Manager" dialog from a test as a user does: connect with "Go!!!",
// select a row (by index or by the text it shows), deliver a timer tick, leave with "Exit";
// a dialog whose OnCancel can be watched, a snapshot of what the window shows, and a counter
// of the updates that reach its controls.
#ifndef QUILLMOOR_TESTS_SUPPORT_DIALOGDRIVER_H
#define QUILLMOOR_TESTS_SUPPORT_DIALOGDRIVER_H

#include "mainwnd/ServiceManagerDlg.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace driver {

// The main dialog, telling whether it ended through OnCancel.
class WatchedDlg : public CServiceManagerDlg {
public:
    int m_nCancels = 0;

protected:
    void OnCancel() override
    {
        ++m_nCancels;
        CServiceManagerDlg::OnCancel();
    }
};

// "Go!!!". With killRealTimer the refresh timer (id 1) is killed right after, so that only the
// ticks a test delivers itself arrive; the result says whether that timer existed.
inline bool Connect(HWND hDlg, bool killRealTimer = true)
{
    testing_support::Click(hDlg, IDC_GO);
    return killRealTimer ? KillTimer(hDlg, REFRESH_TIMER_ID) != FALSE : true;
}

// Holds the refresh timer for as long as it lives: a tick is taken from the queue unhandled,
// whichever loop fetches it (the dialog's own, a box's, a popup's) and after every reconnect
// too, so that only the ticks a test delivers itself (Tick) arrive. The timer itself runs on:
// KillTimer still tells whether it exists. A test that counts calls a tick could make holds
// it, since on a loaded machine a tick lands anywhere, between a ClearLog and its count too.
class HeldRefreshTimer {
public:
    HeldRefreshTimer()
    {
        s_current = this;
        m_hook = SetWindowsHookExW(WH_GETMESSAGE, &HeldRefreshTimer::Proc, NULL,
                                   GetCurrentThreadId());
    }
    ~HeldRefreshTimer()
    {
        if (m_hook != NULL)
            UnhookWindowsHookEx(m_hook);
        s_current = nullptr;
    }
    HeldRefreshTimer(const HeldRefreshTimer&) = delete;
    HeldRefreshTimer& operator=(const HeldRefreshTimer&) = delete;

    bool Installed() const { return m_hook != NULL; }

private:
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam)
    {
        HeldRefreshTimer* self = s_current;
        if (self != nullptr && code == HC_ACTION) {
            MSG* msg = reinterpret_cast<MSG*>(lParam);
            // Thread timers (no window) are the test's own: the scripts of RunModal run on one.
            if (msg->message == WM_TIMER && msg->hwnd != NULL &&
                msg->wParam == REFRESH_TIMER_ID)
                msg->message = WM_NULL;
        }
        return CallNextHookEx(self != nullptr ? self->m_hook : NULL, code, wParam, lParam);
    }

    HHOOK m_hook = NULL;
    static inline HeldRefreshTimer* s_current = nullptr;
};

// The user selecting row index of the services list (the list notifies its parent).
inline void Select(HWND hDlg, int index)
{
    HWND hList = GetDlgItem(hDlg, IDC_SERVICE_LIST);
    SendMessageA(hList, LB_SETCURSEL, (WPARAM)index, 0);
    SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDC_SERVICE_LIST, LBN_SELCHANGE), (LPARAM)hList);
}

// One tick of the refresh timer (or of another timer, by id).
inline void Tick(HWND hDlg, WPARAM id = REFRESH_TIMER_ID)
{
    SendMessageA(hDlg, WM_TIMER, id, 0);
}

using testing_support::SystemText;

// One key press as the system delivers it and the dialog's modal loop handles it: to the
// control with the focus (or, when none has it, as a system key to the active window),
// through the dialog manager unless it takes the key itself. A key held down sends repeats
// more key-downs before it is released, each with the previous-state bit (30) set.
inline void PressKey(HWND hDlg, UINT vk, int repeats = 0)
{
    HWND hFocus = GetFocus();
    MSG msg = {};
    msg.hwnd = hFocus != NULL ? hFocus : GetActiveWindow();
    msg.wParam = vk;
    const UINT down = hFocus != NULL ? WM_KEYDOWN : WM_SYSKEYDOWN;
    std::vector<std::pair<UINT, LPARAM>> messages = { { down, 1 } };
    for (int i = 0; i < repeats; ++i)
        messages.push_back({ down, 0x40000001 });
    messages.push_back({ hFocus != NULL ? WM_KEYUP : WM_SYSKEYUP, 0xC0000001 });
    for (const auto& message : messages) {
        msg.message = message.first;
        msg.lParam = message.second;
        if (msg.hwnd == NULL || !IsDialogMessageW(hDlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    testing_support::Pump();
}

// What "Current state" says of a row that cannot be displayed for this error: the system's
// text on one line.
inline std::string StateTextFor(DWORD error)
{
    std::string line;
    for (char c : SystemText(error)) {
        if (c != '\r' && c != '\n')
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// String id of the program's string table (linked into every test program), as its boxes say it.
inline std::wstring ProgramText(UINT id)
{
    return LoadResourceStringW(GetModuleHandleW(nullptr), id);
}

// The box that says a deletion went through while the new list still holds the service.
inline void ExpectToldStillListed(HWND hDlg, const CaughtBox& box)
{
    EXPECT_EQ(box.captionA, "Service Manager");
    EXPECT_EQ(box.icon, BoxIcon::Information);
    EXPECT_EQ(box.text, ProgramText(IDS_DELETED_STILL_LISTED));
    EXPECT_EQ(box.owner, hDlg);
}

// Counts the messages that change what a control shows (WM_SETTEXT, list rows added, removed
// or reset) sent to the children of one window while it lives.
class ControlUpdateCounter {
public:
    explicit ControlUpdateCounter(HWND hParent) : m_hParent(hParent)
    {
        s_current = this;
        m_hook = SetWindowsHookExA(WH_CALLWNDPROC, &ControlUpdateCounter::Proc, NULL,
                                   GetCurrentThreadId());
    }
    ~ControlUpdateCounter()
    {
        if (m_hook != NULL)
            UnhookWindowsHookEx(m_hook);
        s_current = nullptr;
    }
    ControlUpdateCounter(const ControlUpdateCounter&) = delete;
    ControlUpdateCounter& operator=(const ControlUpdateCounter&) = delete;

    bool Installed() const { return m_hook != NULL; }
    int Total() const { return m_nTotal; }
    // Updates of one control, by dialog item id.
    int Of(int id) const
    {
        auto it = m_byId.find(id);
        return it != m_byId.end() ? it->second : 0;
    }
    void Reset()
    {
        m_nTotal = 0;
        m_byId.clear();
    }

private:
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam)
    {
        ControlUpdateCounter* self = s_current;
        if (self != nullptr && code == HC_ACTION) {
            const CWPSTRUCT* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
            const bool update = msg->message == WM_SETTEXT || msg->message == LB_ADDSTRING ||
                                msg->message == LB_INSERTSTRING ||
                                msg->message == LB_DELETESTRING ||
                                msg->message == LB_RESETCONTENT;
            if (update && GetParent(msg->hwnd) == self->m_hParent) {
                ++self->m_nTotal;
                ++self->m_byId[GetDlgCtrlID(msg->hwnd)];
            }
        }
        return CallNextHookEx(self != nullptr ? self->m_hook : NULL, code, wParam, lParam);
    }

    HWND m_hParent;
    HHOOK m_hook = NULL;
    int m_nTotal = 0;
    std::map<int, int> m_byId;
    static inline ControlUpdateCounter* s_current = nullptr;
};


// The texts of the boxes caught so far, for failure messages: as shown (in UTF-8), not as the
// ANSI code page would write them.
inline std::string BoxTexts(const BoxCatcher& boxes)
{
    std::string s;
    for (const CaughtBox& box : boxes.Boxes()) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, box.text.data(), (int)box.text.size(),
                                          nullptr, 0, nullptr, nullptr);
        std::string text((size_t)(n > 0 ? n : 0), '\0');
        if (n > 0)
            WideCharToMultiByte(CP_UTF8, 0, box.text.data(), (int)box.text.size(), &text[0], n,
                                nullptr, nullptr);
        s += "[" + text + "] ";
    }
    return s;
}

// The row of the services list that shows this text, or -1.
inline int RowOf(HWND hDlg, const std::string& shown)
{
    std::vector<std::string> rows = testing_support::ListRows(GetDlgItem(hDlg, IDC_SERVICE_LIST));
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == shown)
            return (int)i;
    }
    return -1;
}

inline int Selection(HWND hDlg)
{
    return (int)SendDlgItemMessageA(hDlg, IDC_SERVICE_LIST, LB_GETCURSEL, 0, 0);
}

// Selects the row that shows this text as a click would, the list telling the dialog of the
// change. False when no row shows it.
inline bool Select(HWND hDlg, const std::string& shown)
{
    int row = RowOf(hDlg, shown);
    if (row < 0)
        return false;
    HWND hList = GetDlgItem(hDlg, IDC_SERVICE_LIST);
    SendMessageA(hList, LB_SETCURSEL, (WPARAM)row, 0);
    SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDC_SERVICE_LIST, LBN_SELCHANGE), (LPARAM)hList);
    return true;
}

// The same by the text the row holds in Unicode, as the manager gave it.
inline int RowOf(HWND hDlg, const std::wstring& shown)
{
    std::vector<std::wstring> rows =
        testing_support::ListRowsW(GetDlgItem(hDlg, IDC_SERVICE_LIST));
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == shown)
            return (int)i;
    }
    return -1;
}

inline bool Select(HWND hDlg, const std::wstring& shown)
{
    int row = RowOf(hDlg, shown);
    if (row < 0)
        return false;
    Select(hDlg, row);
    return true;
}

// A field's text as the control holds it.
inline std::wstring FieldW(HWND hDlg, int id)
{
    return testing_support::TextW(GetDlgItem(hDlg, id));
}

// Clicks a button and delivers what the click posted (a popup's command, for one).
inline void ClickAndSettle(HWND hDlg, int id)
{
    testing_support::Click(hDlg, id);
    testing_support::Pump();
}

// Pumps the dialog's messages until item id shows text, for a field that only the refresh
// timer writes. The bound is generous; only a refresh that never comes reaches it.
inline bool FieldShows(HWND hDlg, int id, const std::string& text)
{
    for (int i = 0; i < 60000 && testing_support::ItemText(hDlg, id) != text; ++i)
        testing_support::Pump(1);
    return testing_support::ItemText(hDlg, id) == text;
}

// Runs dlg modally: "Go!!!", then body, then "Exit".
inline void RunConnected(CServiceManagerDlg& dlg, const std::function<void(HWND)>& body)
{
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        testing_support::Click(hDlg, IDC_GO);
        body(hDlg);
        testing_support::Pump();
        testing_support::Click(hDlg, IDC_EXIT);
    });
}

// What the detail fields and the three service buttons show, to compare before and after.
struct Shown {
    std::vector<std::string> rows;
    int selection = -1;
    std::vector<std::string> fields;   // service name, display name, file name, state, run
    std::vector<std::string> depends;
    bool runMenu = false, stateMenu = false, deleteButton = false;

    bool operator==(const Shown& o) const
    {
        return rows == o.rows && selection == o.selection && fields == o.fields &&
               depends == o.depends && runMenu == o.runMenu && stateMenu == o.stateMenu &&
               deleteButton == o.deleteButton;
    }
};

inline Shown WhatIsShown(HWND hDlg)
{
    using testing_support::ItemText;
    Shown s;
    s.rows = testing_support::ListRows(GetDlgItem(hDlg, IDC_SERVICE_LIST));
    s.selection = Selection(hDlg);
    s.fields = { ItemText(hDlg, IDC_SERVICE_NAME), ItemText(hDlg, IDC_DISPLAY_NAME),
                 ItemText(hDlg, IDC_FILE_NAME), ItemText(hDlg, IDC_CURRENT_STATE),
                 ItemText(hDlg, IDC_RUN) };
    s.depends = testing_support::ListRows(GetDlgItem(hDlg, IDC_DEPENDS_LIST));
    s.runMenu = testing_support::Enabled(hDlg, IDC_RUN_MENU);
    s.stateMenu = testing_support::Enabled(hDlg, IDC_STATE_MENU);
    s.deleteButton = testing_support::Enabled(hDlg, IDC_DELETE_SERVICE);
    return s;
}

// Everything of the window a user can tell apart, as one line a control: its id, text, rows (of
// a list) and whether it is enabled; then where the focus is and which buttons look like the
// default. Two looks compare equal when the user could not tell the windows apart.
inline std::string Look(HWND hDlg)
{
    std::string look;
    for (HWND h = GetWindow(hDlg, GW_CHILD); h != NULL; h = GetWindow(h, GW_HWNDNEXT)) {
        char cls[32] = {};
        GetClassNameA(h, cls, sizeof(cls));
        look += std::to_string(GetDlgCtrlID(h)) + " [" + testing_support::Text(h) + "]";
        if (lstrcmpiA(cls, "ListBox") == 0)
            look += " rows " + std::to_string(SendMessageA(h, LB_GETCOUNT, 0, 0));
        if (lstrcmpiA(cls, "Button") == 0 &&
            (GetWindowLongPtrA(h, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            look += " default";
        look += IsWindowEnabled(h) ? " enabled\n" : " disabled\n";
    }
    return look + "focus " + std::to_string(GetDlgCtrlID(GetFocus()));
}

} // namespace driver

#endif
