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

#include <functional>
#include <string>
#include <vector>

using fakes::Call;
using namespace driver;
using namespace testing_support;

namespace {

// Delivers what is queued as the dialog's modal loop does, through the dialog manager; true
// when there was something.
bool DeliverAsTheDialogsLoop(HWND hDlg)
{
    bool any = false;
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
        any = true;
        if (!IsDialogMessageW(hDlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return any;
}

// A chord typed on the keyboard: the keys pressed in order and released the other way round,
// through the system's input, which makes of them what it makes of a user's (Shift+F10 as a
// system key, the menu key's request for a shortcut menu when it is released), and read by the
// dialog's loop. Returns once the system has handed over every key.
void Type(HWND hDlg, std::initializer_list<WORD> keys)
{
    std::vector<INPUT> input;
    for (WORD vk : keys) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        input.push_back(in);
    }
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = *--it;
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        input.push_back(in);
    }
    ASSERT_EQ(SendInput((UINT)input.size(), input.data(), sizeof(INPUT)), (UINT)input.size());
    // The keys are queued at once; what they make (a shortcut-menu request) may follow them.
    bool pending = true;
    for (int i = 0; i < 2000 && pending; ++i) {
        pending = DeliverAsTheDialogsLoop(hDlg) || (HIWORD(GetQueueStatus(QS_KEY)) & QS_KEY);
        if (pending)
            Sleep(1);
    }
    ASSERT_FALSE(pending) << "the keys were never handed over";
}

// A right click on a window: the button's own procedure makes of it what it makes of a user's.
void RightClick(HWND h)
{
    SendMessageW(h, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(3, 3));
    SendMessageW(h, WM_RBUTTONUP, 0, MAKELPARAM(3, 3));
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
    fake.SetDeletionLag(0);   // gone with its last handle: the next row is selected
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

// F5 lists once a press: a key held down repeats its key-down, and each repeat would list the
// whole database again. The dialog takes F5 from its controls through the message filter of
// its modal loop, which must outlive every nested dialog's loop (the about box's).
TEST_F(KeyboardTest, F5ListsOncePerPressHeldDownOrAfterTheAboutBox)
{
    WatchedDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Connect(hDlg));
        HWND hList = GetDlgItem(hDlg, IDC_SERVICE_LIST);
        auto enumerationsOfF5 = [&](int repeats) {
            SetFocus(hList);
            fake.ClearLog();
            PressKey(hDlg, VK_F5, repeats);
            return fake.CallCount(Call::EnumServicesStatusW);
        };
        const int once = enumerationsOfF5(0);
        ASSERT_GE(once, 1) << "F5 did not list";

        fake.AddService("Delta", "Delta service");
        EXPECT_EQ(enumerationsOfF5(5), once) << "held down, it listed at its repeats";
        EXPECT_EQ(ListRows(hList).size(), 4u);

        {
            NextDialog next([](HWND hAbout) { Click(hAbout, IDOK); });
            Click(hDlg, IDC_ABOUT);
            ASSERT_TRUE(next.Seen());
        }
        fake.AddService("Echo", "Echo service");
        EXPECT_EQ(enumerationsOfF5(0), once) << "unheard after the about box";
        EXPECT_EQ(ListRows(hList).size(), 5u);
        EXPECT_EQ(dlg.m_nCancels, 0);
        Click(hDlg, IDC_EXIT);
    });
    EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
}

// ---------------------------------------------------------------------------------------
// The popups of the "..." buttons from the keyboard

// Alpha runs and accepts both controls; its start type is on demand.
class MenuKeysTest : public KeyboardTest {
protected:
    void SetUp() override
    {
        KeyboardTest::SetUp();
        fakes::FakeService* alpha = fake.Find("Alpha");
        alpha->state = SERVICE_RUNNING;
        alpha->controlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
        alpha->startType = SERVICE_DEMAND_START;
    }

    // Connected, Alpha selected and shown, the focus on control id.
    void Ready(HWND hDlg, int id)
    {
        Connect(hDlg);
        ASSERT_TRUE(Select(hDlg, "Alpha service"));
        ASSERT_TRUE(Enabled(hDlg, IDC_STATE_MENU));
        SendMessageW(hDlg, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(hDlg, id), TRUE);
        ASSERT_EQ(FocusId(hDlg), id);
        menus.Clear();
        fake.ClearLog();
    }

    // Runs the dialog: body, then "Exit". No box may come up.
    void RunDialog(const std::function<void(HWND)>& body)
    {
        CServiceManagerDlg dlg;
        RunModal(dlg, [&](HWND hDlg) {
            body(hDlg);
            Click(hDlg, IDC_EXIT);
        });
        EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
    }

    // The popups the dialog opened (an edit's own shortcut menu belongs to the edit).
    std::vector<CaughtMenu> DialogMenus(HWND hDlg) const
    {
        std::vector<CaughtMenu> found;
        for (const CaughtMenu& m : menus.Menus())
            if (m.owner == hDlg)
                found.push_back(m);
        return found;
    }

    MenuCatcher menus;
};

struct MenuWay {
    const char* what;
    std::function<void(HWND hDlg, HWND hButton)> open;
};

const std::vector<MenuWay>& MenuWays()
{
    static const std::vector<MenuWay> ways = {
        { "Shift+F10", [](HWND hDlg, HWND) { Type(hDlg, { VK_SHIFT, VK_F10 }); } },
        { "the menu key", [](HWND hDlg, HWND) { Type(hDlg, { VK_APPS }); } },
        { "a right click", [](HWND, HWND hButton) { RightClick(hButton); } },
    };
    return ways;
}

// Shift+F10, the menu key and a right click open the popup that Enter opens, with the same
// items at the same place; nothing is sent to the service until an item is chosen.
TEST_F(MenuKeysTest, TheMenuKeysOpenTheButtonsPopupAsEnterDoes)
{
    struct Case {
        int button;
        std::vector<UINT> items;
    } buttons[] = {
        { IDC_STATE_MENU, { ID_SERVICE_PAUSE, ID_SERVICE_STOP } },
        { IDC_RUN_MENU, { ID_START_AUTO, ID_START_DISABLED } },
    };
    RunDialog([&](HWND hDlg) {
        for (const Case& c : buttons) {
            SCOPED_TRACE(c.button);
            Ready(hDlg, c.button);
            HWND hButton = GetDlgItem(hDlg, c.button);
            Type(hDlg, { VK_RETURN });
            std::vector<CaughtMenu> byEnter = DialogMenus(hDlg);
            ASSERT_EQ(byEnter.size(), 1u);
            ASSERT_EQ(byEnter[0].ids, c.items);
            ASSERT_TRUE(byEnter[0].shown);
            // Right below the button, at its left edge (the dialog has room below it).
            RECT rcButton;
            GetWindowRect(hButton, &rcButton);
            EXPECT_EQ(byEnter[0].rect.left, rcButton.left);
            EXPECT_EQ(byEnter[0].rect.top, rcButton.bottom);
            for (const MenuWay& way : MenuWays()) {
                SCOPED_TRACE(way.what);
                menus.Clear();
                way.open(hDlg, hButton);
                std::vector<CaughtMenu> opened = DialogMenus(hDlg);
                ASSERT_EQ(opened.size(), 1u);
                EXPECT_EQ(opened[0].ids, byEnter[0].ids);
                EXPECT_EQ(opened[0].items, byEnter[0].items);
                EXPECT_TRUE(opened[0].shown);
                EXPECT_TRUE(EqualRect(&opened[0].rect, &byEnter[0].rect));
                EXPECT_TRUE(opened[0].closed);
                // Nothing else: no window menu after it either.
                EXPECT_EQ(menus.Count(), 1u);
                EXPECT_EQ(menus.OtherLoops(), 0);
                EXPECT_EQ(FocusId(hDlg), c.button);
            }
        }
        EXPECT_EQ(fake.CallCount(Call::ControlService), 0);
        EXPECT_EQ(fake.CallCount(Call::ChangeServiceConfigW), 0);
        EXPECT_EQ(fake.OpenServiceHandles(), 0);
    });
}

// An item chosen from a popup the menu key opened is carried out as one chosen after a click.
TEST_F(MenuKeysTest, AnItemChosenFromTheKeyboardsPopupIsCarriedOut)
{
    RunDialog([&](HWND hDlg) {
        Ready(hDlg, IDC_STATE_MENU);
        menus.Choose({ ID_SERVICE_STOP });
        Type(hDlg, { VK_APPS });
        ASSERT_EQ(DialogMenus(hDlg).size(), 1u);
        ASSERT_EQ(fake.CallCount(Call::ControlService), 1) << fake.LogText();
        EXPECT_EQ(fake.LastCall(Call::ControlService).code, (DWORD)SERVICE_CONTROL_STOP);

        Ready(hDlg, IDC_RUN_MENU);
        menus.Choose({ ID_START_DISABLED });
        Type(hDlg, { VK_SHIFT, VK_F10 });
        ASSERT_EQ(fake.CallCount(Call::ChangeServiceConfigW), 1) << fake.LogText();
        EXPECT_EQ(fake.Find("Alpha")->startType, (DWORD)SERVICE_DISABLED);
        EXPECT_EQ(fake.OpenServiceHandles(), 0);
    });
}

// On every other control the keys do what they did before: no popup of the dialog, nothing
// sent to the service; before the connection and while connected with a service shown. (The
// edits are left out: they open a shortcut menu of their own, which the catcher cannot close
// under Wine.)
TEST_F(MenuKeysTest, OnOtherControlsTheMenuKeysOpenNoPopup)
{
    RunDialog([&](HWND hDlg) {
        auto tryEach = [&](std::initializer_list<int> ids) {
            for (int id : ids) {
                SCOPED_TRACE(id);
                SendMessageW(hDlg, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(hDlg, id), TRUE);
                ASSERT_EQ(FocusId(hDlg), id);
                for (const MenuWay& way : MenuWays()) {
                    SCOPED_TRACE(way.what);
                    menus.Clear();
                    fake.ClearLog();
                    way.open(hDlg, GetDlgItem(hDlg, id));
                    EXPECT_TRUE(DialogMenus(hDlg).empty());
                    EXPECT_EQ(fake.CallCount(Call::OpenServiceW), 0) << fake.LogText();
                }
            }
        };
        tryEach({ IDC_GO, IDC_ABOUT });
        Ready(hDlg, IDC_SERVICE_LIST);
        tryEach({ IDC_CLOSE_CONNECTION, IDC_SERVICE_LIST, IDC_DELETE_SERVICE, IDC_DEPENDS_LIST,
                  IDC_EXIT });
        EXPECT_TRUE(Enabled(hDlg, IDC_CLOSE_CONNECTION)) << "still connected";
    });
}

// A disabled "..." button offers nothing, whichever way a shortcut-menu request for it
// arrives: before the first connection, for a selected service whose details could not be
// read (its status still could: a popup would open from it), and after "Close connection".
TEST_F(MenuKeysTest, ADisabledButtonsShortcutMenuRequestOpensNoPopup)
{
    RunDialog([&](HWND hDlg) {
        auto tryBoth = [&](const char* when) {
            SCOPED_TRACE(when);
            for (int id : { IDC_STATE_MENU, IDC_RUN_MENU }) {
                SCOPED_TRACE(id);
                HWND hButton = GetDlgItem(hDlg, id);
                ASSERT_FALSE(IsWindowEnabled(hButton));
                menus.Clear();
                fake.ClearLog();
                const POINT centre = CentreOf(hButton);
                for (LPARAM at : { (LPARAM)-1, MAKELPARAM(centre.x, centre.y) })
                    SendMessageW(hDlg, WM_CONTEXTMENU, (WPARAM)hButton, at);
                Pump();
                EXPECT_TRUE(DialogMenus(hDlg).empty());
                EXPECT_EQ(fake.CallCount(Call::OpenServiceW), 0) << fake.LogText();
            }
        };
        tryBoth("before connecting");

        Ready(hDlg, IDC_SERVICE_LIST);
        fake.FailFrom(Call::QueryServiceConfigW, ERROR_ACCESS_DENIED);
        Select(hDlg, "Bravo service");
        ASSERT_EQ(boxes.Count(), 1u) << "the display did not fail";
        boxes.Clear();
        tryBoth("a service whose details cannot be read");
        fake.ClearLastingFaults(Call::QueryServiceConfigW);

        Click(hDlg, IDC_CLOSE_CONNECTION);
        tryBoth("after closing the connection");
    });
}

// A request that reaches the dialog while another of its loops is open (under Wine a right
// click gets through once a box has closed, as test_reentry tells) opens nothing: the popup
// would run in the middle of the handler that waits.
TEST_F(MenuKeysTest, NoPopupOpensWhileAnotherLoopOfTheDialogIsOpen)
{
    using Inside = std::function<void()>;
    struct Loop {
        const char* what;
        size_t popups;   // the dialog's own popups in all: the loop's, if it is one
        std::function<void(HWND, const Inside&)> open;
    } loops[] = {
        { "deletion prompt", 0,
          [this](HWND hDlg, const Inside& inside) {
              boxes.Answer({ IDNO });
              boxes.WhileShown([&](const CaughtBox&) { inside(); });
              Click(hDlg, IDC_DELETE_SERVICE);
          } },
        { "state popup", 1,
          [this](HWND hDlg, const Inside& inside) {
              menus.WhileShown([&](const CaughtMenu&) { inside(); });
              Click(hDlg, IDC_STATE_MENU);
          } },
    };
    for (const Loop& loop : loops) {
        SCOPED_TRACE(loop.what);
        CServiceManagerDlg dlg;
        RunModal(dlg, [&](HWND hDlg) {
            Ready(hDlg, IDC_SERVICE_LIST);
            size_t inLoop = 0;
            bool once = false;
            loop.open(hDlg, [&] {
                if (once)
                    return;
                once = true;
                const size_t before = menus.Count();
                for (int id : { IDC_STATE_MENU, IDC_RUN_MENU }) {
                    HWND hButton = GetDlgItem(hDlg, id);
                    RightClick(hButton);
                    SendMessageW(hButton, WM_CONTEXTMENU, (WPARAM)hButton, -1);
                }
                inLoop = menus.Count() - before;
            });
            Pump();
            EXPECT_TRUE(once) << "the loop did not open";
            EXPECT_EQ(inLoop, 0u);
            EXPECT_EQ(DialogMenus(hDlg).size(), loop.popups);
            EXPECT_EQ(fake.CallCount(Call::ControlService), 0);
            EXPECT_EQ(fake.CallCount(Call::DeleteService), 0);
            boxes.WhileShown(nullptr);
            menus.WhileShown(nullptr);
            // Once the loop is over the keys work again.
            SendMessageW(hDlg, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(hDlg, IDC_STATE_MENU), TRUE);
            menus.Clear();
            Type(hDlg, { VK_APPS });
            EXPECT_EQ(DialogMenus(hDlg).size(), 1u);
            Click(hDlg, IDC_EXIT);
        });
    }
}

} // namespace
