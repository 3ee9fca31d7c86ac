// The tests' watchdog (TestWatchdog.h): a window that nobody answers is closed once the test
// is over its limit, and the test fails naming it. The failure is caught here, so that these
// tests pass when the watchdog does its work.
#include "tests/support/TestWatchdog.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const UINT WM_OPEN_BOX = WM_APP + 1;

// A dialog template in memory: a caption and no controls.
struct DialogTemplate {
    DLGTEMPLATE head;
    WORD menu, cls;
    WCHAR caption[32];
};

INT_PTR CALLBACK BoxOverItProc(HWND hDlg, UINT message, WPARAM, LPARAM)
{
    if (message == WM_INITDIALOG) {
        PostMessageW(hDlg, WM_OPEN_BOX, 0, 0);
        return TRUE;
    }
    if (message == WM_OPEN_BOX) {
        MessageBoxW(hDlg, L"Over the dialog", L"Box over it", MB_OK);
        return TRUE;
    }
    return FALSE;
}

struct Unanswered {
    const char* what;
    std::function<INT_PTR()> open;   // returns what the window's call returned
    INT_PTR closedWith;
    std::vector<std::string> named;   // in the failure
};

const Unanswered kCases[] = {
    {"MessageBox",
     [] { return (INT_PTR)MessageBoxW(NULL, L"Nobody answers", L"Unanswered box", MB_OK); },
     IDCANCEL, {"#32770 (dialog or message box) \"Unanswered box\""}},
    {"PopupMenu",
     [] {
         HWND owner = CreateWindowW(L"STATIC", L"menu owner", WS_POPUP, 0, 0, 10, 10, NULL,
                                    NULL, GetModuleHandleW(nullptr), nullptr);
         HMENU menu = CreatePopupMenu();
         AppendMenuW(menu, MF_STRING, 100, L"&Nobody chooses");
         const BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, owner, nullptr);
         DestroyMenu(menu);
         DestroyWindow(owner);
         return (INT_PTR)chosen;
     },
     0, {"#32768 (popup menu)"}},
    {"DialogWithABoxOverIt",
     [] {
         DialogTemplate t = {};
         t.head.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
         t.head.cx = 100;
         t.head.cy = 40;
         lstrcpyW(t.caption, L"Unanswered dialog");
         return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &t.head, NULL,
                                        &BoxOverItProc, 0);
     },
     IDCANCEL,
     {"\"Box over it\"", "#32770 (dialog or message box) \"Unanswered dialog\""}},
};

class Watchdog : public ::testing::TestWithParam<Unanswered> {};

INSTANTIATE_TEST_SUITE_P(Cases, Watchdog, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Unanswered>& info) {
                             return std::string(info.param.what);
                         });

TEST_P(Watchdog, ClosesWhatNobodyAnswersAndFailsTheTestNamingIt)
{
    const Unanswered& c = GetParam();
    ::testing::TestPartResultArray failures;
    INT_PTR result = -1;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
            &failures);
        testing_support::ExtendTestLimit(1);
        result = c.open();
    }
    EXPECT_EQ(result, c.closedWith);
    ASSERT_EQ(failures.size(), 1);
    const std::string message = failures.GetTestPartResult(0).message();
    EXPECT_NE(message.find("WATCHDOG"), std::string::npos) << message;
    for (const std::string& name : c.named)
        EXPECT_NE(message.find(name), std::string::npos) << message;
    // Nothing of it is left on the screen.
    for (HWND h = GetTopWindow(NULL); h != NULL; h = GetWindow(h, GW_HWNDNEXT)) {
        DWORD pid = 0;
        if (GetWindowThreadProcessId(h, &pid) == GetCurrentThreadId()) {
            EXPECT_FALSE(IsWindowVisible(h));
        }
    }
}

} // namespace
