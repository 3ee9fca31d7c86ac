// The main window from the keyboard alone: keys go where the system sends them (to the control
// with the focus, or as system keys to the active window when no control has it) and through
// the dialog manager as the modal loop hands them over. After "Go!!!" and after a deletion's
// reconnect the focus must be somewhere the keys can work.
#include "mainwnd/ServiceManagerDlg.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/about/NextDialog.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/MenuCatcher.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fakes::Call;
using namespace driver;
using namespace testing_support;

namespace {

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

// The first End or Page Down after connecting, when no row is selected yet, goes where it goes
// on a list whose first row is selected: to the last row, a page down.
TEST_F(KeyboardTest, TheFirstEndOrPageDownMovesAsOnAnyList)
{
    fake.AddServices(40);
    std::vector<std::string> names = { "Alpha", "Bravo", "Charlie" };
    for (int i = 1; i <= 40; ++i) {
        char name[16];
        wsprintfA(name, "Svc%05d", i);
        names.push_back(name);
    }
    CServiceManagerDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        HWND hList = GetDlgItem(hDlg, IDC_SERVICE_LIST);
        auto reconnect = [&] {
            if (dlg.m_bConnected)
                Click(hDlg, IDC_CLOSE_CONNECTION);
            PressKey(hDlg, VK_RETURN);
            KillTimer(hDlg, REFRESH_TIMER_ID);
            ASSERT_EQ(FocusId(hDlg), IDC_SERVICE_LIST);
            ASSERT_EQ(Selection(hDlg), -1);
        };
        // Where Page Down goes from the first row, on this list at this size.
        reconnect();
        SendMessageW(hList, LB_SETCURSEL, 0, 0);
        PressKey(hDlg, VK_NEXT);
        const int pageDown = Selection(hDlg);
        ASSERT_GT(pageDown, 1);

        const struct { UINT key; int row; } keys[] = {
            { VK_END, 42 }, { VK_NEXT, pageDown }, { VK_DOWN, 0 }, { VK_HOME, 0 },
        };
        for (const auto& k : keys) {
            SCOPED_TRACE(k.key);
            reconnect();
            PressKey(hDlg, k.key);
            EXPECT_EQ(Selection(hDlg), k.row);
            // The details follow: the list told the dialog.
            EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), names[(size_t)k.row]);
        }
        Click(hDlg, IDC_EXIT);
    });
    EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
}

// Minimised and restored, and after each box, popup and dialog, the focus is where it was: a
// key goes on working there, and nothing else looks like the default button.
TEST_F(KeyboardTest, TheFocusStaysOnItsControlAcrossMinimiseBoxesPopupsAndDialogs)
{
    fake.Service("Alpha").state = SERVICE_START_PENDING;   // its popup has nothing to offer
    WatchedDlg dlg;
    MenuCatcher menus;
    RunModal(dlg, [&](HWND hDlg) {
        auto minimiseAndRestore = [&] {
            SendMessageW(hDlg, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            Pump();
            ASSERT_TRUE(IsIconic(hDlg));
            SendMessageW(hDlg, WM_SYSCOMMAND, SC_RESTORE, 0);
            Pump();
            ASSERT_FALSE(IsIconic(hDlg));
        };
        // Before connecting: "Connect to".
        minimiseAndRestore();
        EXPECT_EQ(FocusId(hDlg), IDC_CONNECT_TO);

        PressKey(hDlg, VK_RETURN);
        KillTimer(hDlg, REFRESH_TIMER_ID);
        PressKey(hDlg, VK_DOWN);
        ASSERT_EQ(FocusId(hDlg), IDC_SERVICE_LIST);
        minimiseAndRestore();
        EXPECT_EQ(FocusId(hDlg), IDC_SERVICE_LIST);
        EXPECT_FALSE(LooksDefault(hDlg, IDC_EXIT));
        // Space there is no click on "Exit".
        PressKey(hDlg, VK_SPACE);
        EXPECT_EQ(dlg.m_nCancels, 0);
        PressKey(hDlg, VK_DOWN);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Bravo");

        dlg.ReportError(ERROR_ACCESS_DENIED);
        EXPECT_EQ(FocusId(hDlg), IDC_SERVICE_LIST) << "after a box";

        {
            NextDialog next([](HWND hAbout) { Click(hAbout, IDOK); });
            SendMessageW(hDlg, WM_SYSCOMMAND, IDM_ABOUT, 0);
            ASSERT_TRUE(next.Seen());
        }
        EXPECT_EQ(FocusId(hDlg), IDC_SERVICE_LIST) << "after the about box";

        PressKey(hDlg, VK_UP);
        ASSERT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Alpha");
        SendMessageW(hDlg, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(hDlg, IDC_STATE_MENU), TRUE);
        PressKey(hDlg, VK_SPACE);
        ASSERT_EQ(menus.Count(), 1u);
        EXPECT_EQ(FocusId(hDlg), IDC_STATE_MENU) << "after a popup";
        minimiseAndRestore();
        EXPECT_EQ(FocusId(hDlg), IDC_STATE_MENU);
        EXPECT_TRUE(LooksDefault(hDlg, IDC_STATE_MENU));
        EXPECT_FALSE(LooksDefault(hDlg, IDC_EXIT));
        EXPECT_EQ(dlg.m_nCancels, 0);
        Click(hDlg, IDC_EXIT);
    });
    EXPECT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
}

} // namespace
