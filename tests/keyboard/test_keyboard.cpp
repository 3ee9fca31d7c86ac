// The main window from the keyboard alone: keys go where the system sends them (to the control
// with the focus, or as system keys to the active window when no control has it) and through
// the dialog manager as the modal loop hands them over. After "Go!!!" and after a deletion's
// reconnect the focus must be somewhere the keys can work.
#include "mainwnd/ServiceManagerDlg.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <string>

using fakes::Call;
using namespace driver;
using namespace testing_support;

namespace {

// One key press as the system delivers it and the dialog's modal loop handles it.
void PressKey(HWND hDlg, UINT vk)
{
    HWND hFocus = GetFocus();
    MSG msg = {};
    msg.hwnd = hFocus != NULL ? hFocus : GetActiveWindow();
    msg.wParam = vk;
    for (UINT message : { hFocus != NULL ? WM_KEYDOWN : WM_SYSKEYDOWN,
                          hFocus != NULL ? WM_KEYUP : WM_SYSKEYUP }) {
        msg.message = message;
        msg.lParam = message == WM_KEYDOWN || message == WM_SYSKEYDOWN ? 1 : 0xC0000001;
        if (msg.hwnd == NULL || !IsDialogMessageW(hDlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    Pump();
}

int FocusId(HWND hDlg)
{
    HWND hFocus = GetFocus();
    return hFocus != NULL && IsChild(hDlg, hFocus) ? GetDlgCtrlID(hFocus) : 0;
}

bool LooksDefault(HWND hDlg, int id)
{
    return (GetWindowLongW(GetDlgItem(hDlg, id), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.AddService("Alpha", "Alpha service");
        fake.AddService("Bravo", "Bravo service");
        fake.AddService("Charlie", "Charlie service");
    }
    void TearDown() override { EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding(); }

    fakes::ScopedFakeApi fake;
    BoxCatcher boxes;
};

TEST_F(KeyboardTest, EnterConnectsAndTheListTakesTheKeys)
{
    WatchedDlg dlg;
    const INT_PTR result = RunModal(dlg, [&](HWND hDlg) {
        ASSERT_EQ(FocusId(hDlg), IDC_CONNECT_TO);
        PressKey(hDlg, VK_RETURN);
        ASSERT_TRUE(dlg.m_bConnected) << BoxTexts(boxes);
        KillTimer(hDlg, REFRESH_TIMER_ID);
        EXPECT_EQ(FocusId(hDlg), IDC_SERVICE_LIST) << "no control has the focus";

        // The arrows move the selection, and the details follow it.
        PressKey(hDlg, VK_DOWN);
        EXPECT_EQ(Selection(hDlg), 0);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Alpha");
        PressKey(hDlg, VK_END);
        EXPECT_EQ(Selection(hDlg), 2);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Charlie");
        PressKey(hDlg, VK_HOME);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Alpha");

        // Tab goes on in the template's order: the dependency list comes next.
        PressKey(hDlg, VK_TAB);
        EXPECT_EQ(FocusId(hDlg), IDC_DEPENDS_LIST);

        // Escape still ends the dialog.
        PressKey(hDlg, VK_ESCAPE);
        EXPECT_EQ(dlg.m_nCancels, 1);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
}

TEST_F(KeyboardTest, AfterTheDeletionsReconnectTheListHasTheFocus)
{
    boxes.Answer({ IDYES });
    CServiceManagerDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        PressKey(hDlg, VK_RETURN);
        KillTimer(hDlg, REFRESH_TIMER_ID);
        PressKey(hDlg, VK_DOWN);
        // Tab to "Delete this service" and press it, as a keyboard user does.
        SendMessageW(hDlg, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(hDlg, IDC_DELETE_SERVICE), TRUE);
        ASSERT_EQ(FocusId(hDlg), IDC_DELETE_SERVICE);
        PressKey(hDlg, VK_SPACE);
        ASSERT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
        EXPECT_EQ(fake.CallCount(Call::DeleteService), 1);
        ASSERT_TRUE(dlg.m_bConnected);
        KillTimer(hDlg, REFRESH_TIMER_ID);

        // On the row that followed the deleted one; the arrows go on from there.
        EXPECT_EQ(FocusId(hDlg), IDC_SERVICE_LIST);
        EXPECT_FALSE(LooksDefault(hDlg, IDC_DELETE_SERVICE));
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Bravo");
        PressKey(hDlg, VK_DOWN);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Charlie");
        Click(hDlg, IDC_EXIT);
    });
}

TEST_F(KeyboardTest, AFailedConnectLeavesTheFocusInConnectTo)
{
    CServiceManagerDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        SetDlgItemTextA(hDlg, IDC_CONNECT_TO, "NOSUCHHOST");
        PressKey(hDlg, VK_RETURN);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_FALSE(dlg.m_bConnected);
        EXPECT_EQ(FocusId(hDlg), IDC_CONNECT_TO);
        // Typing goes on there, and Enter tries again.
        SetDlgItemTextA(hDlg, IDC_CONNECT_TO, "");
        PressKey(hDlg, VK_RETURN);
        EXPECT_TRUE(dlg.m_bConnected) << BoxTexts(boxes);
        KillTimer(hDlg, REFRESH_TIMER_ID);
        EXPECT_EQ(FocusId(hDlg), IDC_SERVICE_LIST);
        Click(hDlg, IDC_EXIT);
    });
}

TEST_F(KeyboardTest, CloseFromTheKeyboardLeavesOnlyGoLookingDefault)
{
    CServiceManagerDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        PressKey(hDlg, VK_RETURN);
        KillTimer(hDlg, REFRESH_TIMER_ID);
        // Tab to "Close connection": it takes the default look while it has the focus.
        SendMessageW(hDlg, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(hDlg, IDC_CLOSE_CONNECTION), TRUE);
        ASSERT_EQ(FocusId(hDlg), IDC_CLOSE_CONNECTION);
        EXPECT_TRUE(LooksDefault(hDlg, IDC_CLOSE_CONNECTION));
        PressKey(hDlg, VK_SPACE);
        ASSERT_FALSE(dlg.m_bConnected) << BoxTexts(boxes);

        EXPECT_TRUE(LooksDefault(hDlg, IDC_GO));
        EXPECT_FALSE(LooksDefault(hDlg, IDC_CLOSE_CONNECTION));
        EXPECT_EQ(LOWORD(SendMessageW(hDlg, DM_GETDEFID, 0, 0)), IDC_GO);
        EXPECT_EQ(FocusId(hDlg), IDC_CONNECT_TO);
        // Enter in the emptied field connects to the local machine again.
        PressKey(hDlg, VK_RETURN);
        EXPECT_TRUE(dlg.m_bConnected) << BoxTexts(boxes);
        Click(hDlg, IDC_EXIT);
    });
    EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
}

} // namespace
