// The "Service User Accounts" dialog: a layout that reads nothing and applies nothing, and the
// main window's "Account..." button, which never becomes usable.
#include "dialogs/AccountDlg.h"
#include "mainwnd/ServiceManagerDlg.h"
#include "res/resource.h"
#include "tests/about/MainWindow.h"
#include "tests/about/NextDialog.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using testing_support::Click;
using testing_support::Enabled;
using testing_support::ItemText;
using testing_support::RunModal;

namespace {

CWinApp g_app;

// The template is not WS_VISIBLE: the dialog manager shows the dialog once its queue first
// runs empty, which may come after RunModal starts the script, and a dialog ended before it
// was ever shown never leaves its loop under Wine. So the script starts with what the manager
// would do.
INT_PTR RunShown(CDialog& dlg, const std::function<void(HWND)>& script)
{
    return RunModal(dlg, [&](HWND h) {
        if (!IsWindowVisible(h))
            ShowWindow(h, SW_SHOWNORMAL);
        script(h);
    });
}

bool Checked(HWND h, int id)
{
    return SendMessageW(GetDlgItem(h, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Type(HWND h, int id, const char* text)
{
    SetDlgItemTextA(h, id, text);
}

// Everything a user can see of the dialog's controls.
std::vector<std::string> Looks(HWND h)
{
    std::vector<std::string> looks;
    for (HWND c = GetWindow(h, GW_CHILD); c != NULL; c = GetWindow(c, GW_HWNDNEXT)) {
        looks.push_back(std::to_string(GetDlgCtrlID(c)) + " '" + testing_support::Text(c) + "' " +
                        (SendMessageW(c, BM_GETCHECK, 0, 0) == BST_CHECKED ? "checked " : "") +
                        (IsWindowEnabled(c) ? "enabled" : "disabled"));
    }
    return looks;
}

TEST(AccountDialog, StartsEmptyWithTheFocusOnTheAccountName)
{
    CAccountDlg dlg(nullptr);
    EXPECT_STREQ(dlg.GetRuntimeClass()->m_lpszClassName, "CAccountDlg");
    EXPECT_TRUE(dlg.IsKindOf(RUNTIME_CLASS(CDialog)));
    bool ran = false;
    RunShown(dlg, [&](HWND h) {
        ran = true;
        EXPECT_EQ(testing_support::TextW(h), L"Service User Accounts");
        EXPECT_FALSE(Checked(h, IDC_SYSTEM_ACCOUNT));
        EXPECT_FALSE(Checked(h, IDC_THIS_ACCOUNT));
        for (int id : { IDC_ACCOUNT_NAME, IDC_PASSWORD, IDC_CONFIRM_PASSWORD })
            EXPECT_EQ(ItemText(h, id), "") << id;
        EXPECT_EQ(GetFocus(), GetDlgItem(h, IDC_ACCOUNT_NAME));
    });
    EXPECT_TRUE(ran);
}

TEST(AccountDialog, RadioButtonsExcludeEachOther)
{
    CAccountDlg dlg;
    RunShown(dlg, [&](HWND h) {
        Click(h, IDC_SYSTEM_ACCOUNT);
        EXPECT_TRUE(Checked(h, IDC_SYSTEM_ACCOUNT));
        Click(h, IDC_THIS_ACCOUNT);
        EXPECT_TRUE(Checked(h, IDC_THIS_ACCOUNT));
        EXPECT_FALSE(Checked(h, IDC_SYSTEM_ACCOUNT));
    });
}

// Nothing is validated or applied: whatever was entered, OK just closes the dialog, with no
// box and no call to the service control manager.
TEST(AccountDialog, OkClosesWhateverWasEntered)
{
    struct Case {
        const char* name;
        int radio;
        const char* account;
        const char* password;
        const char* confirm;
    } cases[] = {
        { "nothing chosen, passwords differ", 0, "", "one", "two" },
        { "system account, passwords differ", IDC_SYSTEM_ACCOUNT, "", "one", "two" },
        { "named account, passwords differ", IDC_THIS_ACCOUNT, "DOMAIN\\user", "one", "two" },
        { "named account, passwords agree", IDC_THIS_ACCOUNT, "DOMAIN\\user", "same", "same" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::ScopedFakeApi fake;
        BoxCatcher boxes;
        CAccountDlg dlg;
        bool ended = false;
        INT_PTR result = RunShown(dlg, [&](HWND h) {
            if (c.radio != 0)
                Click(h, c.radio);
            Type(h, IDC_ACCOUNT_NAME, c.account);
            Type(h, IDC_PASSWORD, c.password);
            Type(h, IDC_CONFIRM_PASSWORD, c.confirm);
            Click(h, IDOK);
            ended = !IsWindowVisible(h);
        });
        EXPECT_TRUE(ended);
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_TRUE(fake.Log().empty()) << fake.LogText();
    }
}

TEST(AccountDialog, CancelEscapeAndTheCloseBoxEndIt)
{
    struct Case {
        const char* name;
        void (*act)(HWND);
    } cases[] = {
        { "Cancel", [](HWND h) { Click(h, IDCANCEL); } },
        { "Esc", [](HWND h) { PressDialogKey(h, VK_ESCAPE); } },
        { "close box", [](HWND h) { SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAccountDlg dlg;
        bool ended = false;
        INT_PTR result = RunShown(dlg, [&](HWND h) {
            c.act(h);
            testing_support::Pump();  // the close box's cancel arrives as a posted command
            ended = !IsWindowVisible(h);
        });
        EXPECT_TRUE(ended);
        EXPECT_EQ(result, IDCANCEL);
    }
}

TEST(AccountDialog, BrowseButtonChangesNothing)
{
    BoxCatcher boxes;
    CAccountDlg dlg;
    RunShown(dlg, [&](HWND h) {
        Click(h, IDC_THIS_ACCOUNT);
        Type(h, IDC_ACCOUNT_NAME, "someone");
        Type(h, IDC_PASSWORD, "secret");
        const std::vector<std::string> before = Looks(h);
        NextDialog next([](HWND) {});
        Click(h, IDC_BROWSE_ACCOUNT);
        testing_support::Pump();
        EXPECT_EQ(Looks(h), before);
        EXPECT_TRUE(IsWindowVisible(h));
        EXPECT_FALSE(next.Seen());
    });
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(AccountDialog, PasswordEditsMaskTheirText)
{
    CAccountDlg dlg;
    RunShown(dlg, [&](HWND h) {
        for (int id : { IDC_PASSWORD, IDC_CONFIRM_PASSWORD }) {
            SCOPED_TRACE(id);
            HWND edit = GetDlgItem(h, id);
            EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD);
            EXPECT_NE(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), 0);
        }
        EXPECT_EQ(SendMessageW(GetDlgItem(h, IDC_ACCOUNT_NAME), EM_GETPASSWORDCHAR, 0, 0), 0);
    });
}

// ------------------------------------------------------------------------------------------
// In the main window

// A user's selection of row i of the services list.
void SelectService(HWND hMain, int row)
{
    HWND list = GetDlgItem(hMain, IDC_SERVICE_LIST);
    SendMessageW(list, LB_SETCURSEL, (WPARAM)row, 0);
    SendMessageW(hMain, WM_COMMAND, MAKEWPARAM(IDC_SERVICE_LIST, LBN_SELCHANGE), (LPARAM)list);
}

TEST(MainWindowAccount, AccountButtonStaysDisabledThroughAConnection)
{
    fakes::ScopedFakeApi fake;
    fake.AddService("Alerter", "Alerter");
    fake.AddService("Spooler", "Print Spooler");
    BoxCatcher boxes;
    WithMainWindow([&](CServiceManagerDlg&, HWND hMain) {
        EXPECT_FALSE(Enabled(hMain, IDC_ACCOUNT)) << "before connecting";

        Click(hMain, IDC_GO);
        ASSERT_EQ(testing_support::ListRows(GetDlgItem(hMain, IDC_SERVICE_LIST)).size(), 2u);
        EXPECT_FALSE(Enabled(hMain, IDC_ACCOUNT)) << "connected";

        SelectService(hMain, 1);
        ASSERT_TRUE(Enabled(hMain, IDC_DELETE_SERVICE));
        EXPECT_FALSE(Enabled(hMain, IDC_ACCOUNT)) << "a service selected";

        Click(hMain, IDC_CLOSE_CONNECTION);
        ASSERT_TRUE(Enabled(hMain, IDC_GO));
        EXPECT_FALSE(Enabled(hMain, IDC_ACCOUNT)) << "after closing the connection";
    });
    EXPECT_EQ(boxes.Count(), 0u);
}

// Unreachable from the user interface, but the handler itself runs the dialog over the main
// window.
TEST(MainWindowAccount, OnAccountRunsTheDialogOverTheMainWindow)
{
    WithMainWindow([&](CServiceManagerDlg& main, HWND hMain) {
        bool empty = false;
        NextDialog next([&](HWND hDlg) {
            empty = !Checked(hDlg, IDC_SYSTEM_ACCOUNT) && !Checked(hDlg, IDC_THIS_ACCOUNT);
            Click(hDlg, IDOK);
        });
        main.OnAccount();
        ASSERT_TRUE(next.Seen());
        EXPECT_EQ(next.Caption(), L"Service User Accounts");
        EXPECT_EQ(next.Owner(), hMain);
        EXPECT_TRUE(next.OwnerDisabled());
        EXPECT_TRUE(empty);
        EXPECT_TRUE(IsWindowEnabled(hMain));
    });
}

} // namespace
