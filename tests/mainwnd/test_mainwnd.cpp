// The main window as the user first meets it, on its real controls: the start state, the
// system menu, the icons, the error box, the minimised icon and the ways the dialog ends.
#include "mainwnd/ServiceManagerDlg.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using testing_support::Enabled;
using testing_support::ItemText;
using testing_support::Pump;
using testing_support::RunModal;

namespace {

std::string ComputerName()
{
    char name[256] = {};
    DWORD size = sizeof(name);
    return GetComputerNameA(name, &size) ? std::string(name) : std::string();
}

using testing_support::SystemTextW;

bool HasCyrillic(const std::wstring& text)
{
    for (wchar_t c : text) {
        if (c >= 0x0400 && c <= 0x04FF)
            return true;
    }
    return false;
}

// Each test has its own scripted service database: nothing may reach the real one.
class MainWindow : public ::testing::Test {
protected:
    fakes::ScopedFakeApi fake;
};

TEST_F(MainWindow, RightAfterStartItHoldsTheComputerNameAndNothingElse)
{
    const std::string computer = ComputerName();
    ASSERT_FALSE(computer.empty());
    CServiceManagerDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        EXPECT_EQ(testing_support::TextW(hDlg), L"Service Manager");
        EXPECT_EQ(ItemText(hDlg, IDC_CONNECT_TO), computer);
        EXPECT_EQ(dlg.m_strConnectTo, computer.c_str());
        // Other test programs may hold the shared desktop's foreground; the focus is looked at
        // in the active window, as the user sees it. Already active, nothing changes.
        SetForegroundWindow(hDlg);
        EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, IDC_CONNECT_TO));

        const struct { int id; bool enabled; } controls[] = {
            {IDC_CONNECT_TO, true}, {IDC_GO, true}, {IDC_EXIT, true}, {IDC_ABOUT, true},
            {IDC_SERVICE_LIST, true},
            {IDC_CLOSE_CONNECTION, false}, {IDC_STATE_MENU, false}, {IDC_RUN_MENU, false},
            {IDC_DELETE_SERVICE, false}, {IDC_ACCOUNT, false},
        };
        for (const auto& c : controls)
            EXPECT_EQ(Enabled(hDlg, c.id), c.enabled) << "control " << c.id;

        EXPECT_EQ(SendDlgItemMessageA(hDlg, IDC_SERVICE_LIST, LB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendDlgItemMessageA(hDlg, IDC_DEPENDS_LIST, LB_GETCOUNT, 0, 0), 0);
        for (int id : {IDC_SERVICE_NAME, IDC_DISPLAY_NAME, IDC_FILE_NAME, IDC_CURRENT_STATE, IDC_RUN})
            EXPECT_EQ(ItemText(hDlg, id), "") << "control " << id;

        // The first exchange bound every wrapper to its control.
        const struct { const CWnd* member; int id; } bound[] = {
            {&dlg.m_listDepends, IDC_DEPENDS_LIST}, {&dlg.m_btnDelete, IDC_DELETE_SERVICE},
            {&dlg.m_btnAccount, IDC_ACCOUNT}, {&dlg.m_btnStateMenu, IDC_STATE_MENU},
            {&dlg.m_btnRunMenu, IDC_RUN_MENU}, {&dlg.m_listServices, IDC_SERVICE_LIST},
            {&dlg.m_btnClose, IDC_CLOSE_CONNECTION}, {&dlg.m_btnGo, IDC_GO},
        };
        for (const auto& b : bound)
            EXPECT_EQ(b.member->GetSafeHwnd(), GetDlgItem(hDlg, b.id)) << "control " << b.id;

        EXPECT_FALSE(dlg.m_bConnected);
        EXPECT_EQ(dlg.m_hSCManager, (SC_HANDLE)NULL);
        EXPECT_EQ(dlg.m_pServices, nullptr);
        EXPECT_FALSE(dlg.m_bCanPause);
    });
    // Starting asks nothing of the service control manager.
    EXPECT_TRUE(fake.Log().empty()) << fake.LogText();
}

TEST_F(MainWindow, TheSystemMenuEndsWithASeparatorAndAbout)
{
    CServiceManagerDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        HMENU sys = GetSystemMenu(hDlg, FALSE);
        ASSERT_NE(sys, (HMENU)NULL);
        const int n = GetMenuItemCount(sys);
        ASSERT_GE(n, 3);
        EXPECT_TRUE(GetMenuState(sys, (UINT)(n - 2), MF_BYPOSITION) & MF_SEPARATOR);
        EXPECT_EQ(GetMenuItemID(sys, n - 1), (UINT)IDM_ABOUT);
        EXPECT_EQ(GetMenuItemID(sys, n - 1), 0x0010u);
        EXPECT_EQ(testing_support::MenuItems(sys).back(), "&About...");
        // Appended once: the entry before the separator is the system's own.
        EXPECT_NE(GetMenuItemID(sys, n - 3), (UINT)IDM_ABOUT);
    });
}

TEST_F(MainWindow, BothWindowIconsAreTheApplicationIcon)
{
    CServiceManagerDlg dlg;
    ASSERT_NE(dlg.m_hAppIcon, (HICON)NULL);
    EXPECT_EQ(dlg.m_hAppIcon, LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_APP)));
    RunModal(dlg, [&](HWND hDlg) {
        EXPECT_EQ(SendMessageA(hDlg, WM_GETICON, ICON_BIG, 0), (LRESULT)dlg.m_hAppIcon);
        EXPECT_EQ(SendMessageA(hDlg, WM_GETICON, ICON_SMALL, 0), (LRESULT)dlg.m_hAppIcon);
        // Dragged while minimised, the window shows the same icon.
        EXPECT_EQ(SendMessageA(hDlg, WM_QUERYDRAGICON, 0, 0), (LRESULT)dlg.m_hAppIcon);
    });
}

TEST_F(MainWindow, ReportErrorShowsTheSystemsTextCaptionedError)
{
    const std::wstring accessDenied = SystemTextW(ERROR_ACCESS_DENIED);
    ASSERT_FALSE(accessDenied.empty());
    CServiceManagerDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        BoxCatcher boxes;
        dlg.ReportError(ERROR_ACCESS_DENIED);
        ASSERT_EQ(boxes.Count(), 1u);
        const CaughtBox& box = boxes[0];
        EXPECT_EQ(box.text, accessDenied);
        EXPECT_EQ(box.caption, L"Error");
        EXPECT_EQ(box.icon, BoxIcon::Information);
        EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
        EXPECT_EQ(box.owner, hDlg);
        EXPECT_TRUE(box.ownerDisabled);
        EXPECT_TRUE(IsWindowEnabled(hDlg));   // and enabled again once it is answered
    });
}

TEST_F(MainWindow, ReportErrorOfACodeWithoutTextStillShowsTheBox)
{
    CServiceManagerDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        BoxCatcher boxes;
        dlg.ReportError(0x2000ABCD);   // an application-defined code: the system has no text
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes[0].caption, L"Error");
        EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
        EXPECT_EQ(boxes[0].buttons, std::vector<int>{IDOK});
        EXPECT_EQ(boxes[0].owner, hDlg);
        EXPECT_FALSE(boxes[0].text.empty());
    });
}

// A display language whose script the ANSI code page cannot write: Windows 10 and 11 with a
// Russian language pack and English for non-Unicode programs. Wine takes the one from
// LC_MESSAGES and the other from LANG (test_mainwnd_ru_messages in tests/CMakeLists.txt).
// The boxes read the system's texts in that language, not as question marks.
TEST_F(MainWindow, ErrorBoxesReadInTheDisplayLanguage)
{
    const char* expected = std::getenv("QUILLMOOR_EXPECTED_UI_LANGUAGE");
    if (expected == nullptr)
        GTEST_SKIP() << "needs a Russian display language (test_mainwnd_ru_messages)";
    ASSERT_EQ(GetEnvironmentVariableW(L"LC_ALL", nullptr, 0), 0u)
        << "LC_ALL is set: Wine would take the display language from it";
    ASSERT_EQ(GetUserDefaultUILanguage(), (LANGID)std::strtoul(expected, nullptr, 16));
    ASSERT_EQ(GetACP(), 1252u);

    CServiceManagerDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        BoxCatcher boxes;
        // A handler's failure as the user meets it, then the box itself for a few more codes.
        fake.FailAt(fakes::Call::OpenSCManagerA, ERROR_ACCESS_DENIED);
        testing_support::Click(hDlg, IDC_GO);
        for (DWORD code : {ERROR_SERVICE_DISABLED, ERROR_SERVICE_DOES_NOT_EXIST,
                           ERROR_SERVICE_MARKED_FOR_DELETE})
            dlg.ReportError(code);

        const DWORD codes[] = {ERROR_ACCESS_DENIED, ERROR_SERVICE_DISABLED,
                               ERROR_SERVICE_DOES_NOT_EXIST, ERROR_SERVICE_MARKED_FOR_DELETE};
        ASSERT_EQ(boxes.Count(), 4u);
        for (size_t i = 0; i < boxes.Count(); ++i) {
            SCOPED_TRACE(codes[i]);
            const std::wstring want = SystemTextW(codes[i]);
            EXPECT_TRUE(HasCyrillic(want)) << "the system's text is not Russian here";
            EXPECT_EQ(boxes[i].text, want);
            EXPECT_TRUE(HasCyrillic(boxes[i].text));
            EXPECT_EQ(boxes[i].text.find(L'?'), std::wstring::npos);
            EXPECT_EQ(boxes[i].caption, L"Error");
        }
    });
}

TEST(MinimisedIcon, IsCentredWithDivisionTowardZero)
{
    const struct { int client, icon, origin; } cases[] = {
        {36, 32, 2}, {35, 32, 2}, {30, 32, 0},
        {32, 32, 0}, {33, 32, 1}, {31, 32, 0},
        {20, 32, -5},   // truncated toward zero: -11 / 2 is -5, not -6
        {16, 16, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CenteredIconOrigin(c.client, c.icon), c.origin)
            << "client " << c.client << ", icon " << c.icon;
}

// Every WM_ICONERASEBKGND sent on this thread while it lives.
class IconEraseWatch {
public:
    IconEraseWatch()
    {
        s_current = this;
        m_hook = SetWindowsHookExW(WH_CALLWNDPROC, &IconEraseWatch::Proc, NULL, GetCurrentThreadId());
    }
    ~IconEraseWatch()
    {
        UnhookWindowsHookEx(m_hook);
        s_current = nullptr;
    }
    IconEraseWatch(const IconEraseWatch&) = delete;
    IconEraseWatch& operator=(const IconEraseWatch&) = delete;

    std::vector<std::pair<HWND, WPARAM>> seen;

private:
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam)
    {
        const CWPSTRUCT* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (code == HC_ACTION && s_current != nullptr && msg->message == WM_ICONERASEBKGND)
            s_current->seen.emplace_back(msg->hwnd, msg->wParam);
        return CallNextHookEx(NULL, code, wParam, lParam);
    }

    HHOOK m_hook;
    static IconEraseWatch* s_current;
};
IconEraseWatch* IconEraseWatch::s_current = nullptr;

TEST_F(MainWindow, PaintingMinimisedErasesTheIconBackgroundAndOtherwiseIsTheDialogs)
{
    CServiceManagerDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        {
            IconEraseWatch watch;
            InvalidateRect(hDlg, nullptr, TRUE);
            UpdateWindow(hDlg);
            EXPECT_TRUE(watch.seen.empty());
            EXPECT_FALSE(GetUpdateRect(hDlg, nullptr, FALSE));   // the dialog painted itself
        }
        ShowWindow(hDlg, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(hDlg));
        {
            IconEraseWatch watch;
            SendMessageA(hDlg, WM_PAINT, 0, 0);
            ASSERT_EQ(watch.seen.size(), 1u);
            EXPECT_EQ(watch.seen[0].first, hDlg);
            EXPECT_NE(watch.seen[0].second, (WPARAM)0);   // the paint DC
        }
        ShowWindow(hDlg, SW_RESTORE);
    });
}

// The ways a user ends the dialog other than "Exit", each with a connection open: none of them
// touches the service control manager.
struct EndCase {
    const char* what;
    std::function<void(HWND)> act;
};

void PressEscapeInConnectTo(HWND hDlg)
{
    // What the dialog's modal loop does with the key.
    MSG msg = {};
    msg.hwnd = GetDlgItem(hDlg, IDC_CONNECT_TO);
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_ESCAPE;
    msg.lParam = 1;
    EXPECT_TRUE(IsDialogMessageW(hDlg, &msg));
    Pump();
}

void PressAltF4(HWND hDlg)
{
    SendMessageW(hDlg, WM_SYSKEYDOWN, VK_F4, (LPARAM)(1 | (1 << 29)));   // bit 29: Alt held
    Pump();
}

void CloseFromSystemMenu(HWND hDlg)
{
    SendMessageW(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
    Pump();
}

void SendClose(HWND hDlg)
{
    SendMessageW(hDlg, WM_CLOSE, 0, 0);
    Pump();
}

TEST_F(MainWindow, EscapeAltF4AndCloseEndWithIDCANCELAndNoServiceCall)
{
    const EndCase cases[] = {
        {"Escape", &PressEscapeInConnectTo},
        {"Alt+F4", &PressAltF4},
        {"Close from the system menu", &CloseFromSystemMenu},
        {"WM_CLOSE", &SendClose},
    };
    const std::string computer = ComputerName();
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.what);
        {
            CServiceManagerDlg dlg;
            // Connected, as "Go!!!" would have left it.
            dlg.m_hSCManager = fake.OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
            ASSERT_NE(dlg.m_hSCManager, (SC_HANDLE)NULL);
            dlg.m_bConnected = TRUE;
            fake.ClearLog();
            bool endedByTheUser = false;
            INT_PTR result = RunModal(dlg, [&](HWND hDlg) {
                SetDlgItemTextA(hDlg, IDC_CONNECT_TO, "TYPED");
                c.act(hDlg);
                endedByTheUser = !IsWindowVisible(hDlg);
            });
            EXPECT_TRUE(endedByTheUser);
            EXPECT_EQ(result, IDCANCEL);
            EXPECT_TRUE(fake.Log().empty()) << fake.LogText();
            EXPECT_EQ(dlg.m_strConnectTo, computer.c_str());   // nothing was read back
            EXPECT_TRUE(dlg.m_bConnected);
        }
        // What the dialog still held is the destructor's.
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    }
}

TEST_F(MainWindow, IDOKReadsAllSixFieldsThenEndsWithIDOK)
{
    CServiceManagerDlg dlg;
    INT_PTR result = RunModal(dlg, [&](HWND hDlg) {
        const struct { int id; const char* text; } typed[] = {
            {IDC_CONNECT_TO, "OTHERPC"}, {IDC_DISPLAY_NAME, "Display"},
            {IDC_SERVICE_NAME, "Name"}, {IDC_FILE_NAME, "C:\\x.exe"},
            {IDC_CURRENT_STATE, "State"}, {IDC_RUN, "Run"},
        };
        for (const auto& t : typed)
            SetDlgItemTextA(hDlg, t.id, t.text);
        SendMessageW(hDlg, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dlg.m_strConnectTo, "OTHERPC");
    EXPECT_EQ(dlg.m_strDisplayName, "Display");
    EXPECT_EQ(dlg.m_strServiceName, "Name");
    EXPECT_EQ(dlg.m_strFileName, "C:\\x.exe");
    EXPECT_EQ(dlg.m_strCurrentState, "State");
    EXPECT_EQ(dlg.m_strRun, "Run");
    EXPECT_TRUE(fake.Log().empty()) << fake.LogText();
}

} // namespace
