// The two "..." popups and their commands, driven through the real dialog and real popup
// menus against the scripted service database: what each popup offers, where it opens, what
// each chosen item asks of the service control manager, and what the user sees when that is
// refused or the service cannot be read.
#include "mainwnd/ServiceManagerDlg.h"
#include "tests/support/DialogDriver.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/MenuCatcher.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

using fakes::Call;
using namespace driver;
using namespace testing_support;

namespace {

const DWORD kBoth = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;

std::vector<std::string> TextsOf(const std::vector<UINT>& ids)
{
    static const std::map<UINT, std::string> texts = {
        { ID_SERVICE_START, "&Start" },   { ID_SERVICE_STOP, "S&top" },
        { ID_SERVICE_PAUSE, "&Pause" },   { ID_SERVICE_CONTINUE, "&Continue" },
        { ID_START_AUTO, "&Auto" },       { ID_START_DEMAND, "D&emand" },
        { ID_START_DISABLED, "D&isabled" },
    };
    std::vector<std::string> result;
    for (UINT id : ids)
        result.push_back(texts.at(id));
    return result;
}

// What a popup offers: the items of these commands, or, when there are none, the one greyed
// item that says so. A popup is never empty: the user sees it open, and his Escape closes it
// rather than the program.
void ExpectOffers(const CaughtMenu& menu, const std::vector<UINT>& commands)
{
    EXPECT_TRUE(menu.shown) << "the popup never came up";
    if (commands.empty()) {
        EXPECT_EQ(menu.items, std::vector<std::string>{ "(nothing can be done now)" });
        EXPECT_EQ(menu.grayed, std::vector<bool>{ true });
        EXPECT_EQ(menu.ids, std::vector<UINT>{ 0 });
    } else {
        EXPECT_EQ(menu.ids, commands);
        EXPECT_EQ(menu.items, TextsOf(commands));
        EXPECT_EQ(menu.grayed, std::vector<bool>(commands.size(), false));
    }
}

int CommandCalls(const fakes::FakeServiceApi& fake)
{
    return fake.CallCount(Call::StartServiceA) + fake.CallCount(Call::ControlService) +
           fake.CallCount(Call::ChangeServiceConfigW) + fake.CallCount(Call::DeleteService);
}

// The rights asked for by the OpenServiceW that returned the handle a later call was given.
DWORD AccessBehind(const fakes::FakeServiceApi& fake, HANDLE handle)
{
    for (const fakes::LoggedCall& call : fake.Calls(Call::OpenServiceW)) {
        if (call.ok && call.returned == handle)
            return call.access;
    }
    return 0;
}

// Connected, with the refresh timer held: these tests count the calls a popup and its command
// make, and a tick inside a popup's loop would add its own.
void RunHeld(CServiceManagerDlg& dlg, const std::function<void(HWND)>& body)
{
    RunConnected(dlg, [&](HWND hDlg) {
        KillTimer(hDlg, REFRESH_TIMER_ID);
        body(hDlg);
    });
}

// Boxes are counted inside the dialog's run: once it has ended, nothing of ours can raise one.
// The calls are counted too: no tick may add its own reads to a command's.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(held.Installed()); }

    fakes::ScopedFakeApi fake;
    BoxCatcher boxes;
    MenuCatcher menus;
    HeldRefreshTimer held;
};

// ---------------------------------------------------------------------------------------
// What the popups offer

struct StateCase {
    const char* what;
    DWORD state;
    DWORD accepted;
    DWORD startType;
    std::vector<UINT> items;
};

TEST_F(CommandsTest, StatePopupOffersWhatTheStateAndTheAcceptedControlsAllow)
{
    const std::vector<StateCase> cases = {
        { "stopped, on demand", SERVICE_STOPPED, kBoth, SERVICE_DEMAND_START, { ID_SERVICE_START } },
        { "stopped, disabled, accepts nothing", SERVICE_STOPPED, 0, SERVICE_DISABLED, { ID_SERVICE_START } },
        { "stopped, automatic", SERVICE_STOPPED, SERVICE_ACCEPT_STOP, SERVICE_AUTO_START, { ID_SERVICE_START } },
        { "running, accepts both", SERVICE_RUNNING, kBoth, SERVICE_DEMAND_START, { ID_SERVICE_PAUSE, ID_SERVICE_STOP } },
        { "running, accepts stop", SERVICE_RUNNING, SERVICE_ACCEPT_STOP, SERVICE_DEMAND_START, { ID_SERVICE_STOP } },
        { "running, accepts pause", SERVICE_RUNNING, SERVICE_ACCEPT_PAUSE_CONTINUE, SERVICE_AUTO_START, { ID_SERVICE_PAUSE } },
        { "running, accepts neither", SERVICE_RUNNING, 0, SERVICE_AUTO_START, {} },
        { "paused, accepts both", SERVICE_PAUSED, kBoth, SERVICE_DEMAND_START, { ID_SERVICE_CONTINUE, ID_SERVICE_STOP } },
        { "paused, accepts stop", SERVICE_PAUSED, SERVICE_ACCEPT_STOP, SERVICE_DEMAND_START, { ID_SERVICE_STOP } },
        { "paused, accepts continue", SERVICE_PAUSED, SERVICE_ACCEPT_PAUSE_CONTINUE, SERVICE_DEMAND_START, { ID_SERVICE_CONTINUE } },
        { "starting", SERVICE_START_PENDING, kBoth, SERVICE_DEMAND_START, {} },
        { "stopping", SERVICE_STOP_PENDING, kBoth, SERVICE_DEMAND_START, {} },
        { "continuing", SERVICE_CONTINUE_PENDING, kBoth, SERVICE_DEMAND_START, {} },
        { "pausing", SERVICE_PAUSE_PENDING, kBoth, SERVICE_DEMAND_START, {} },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        fakes::FakeService& s = fake.AddService("Svc" + std::to_string(i), cases[i].what);
        s.state = cases[i].state;
        s.controlsAccepted = cases[i].accepted;
        s.startType = cases[i].startType;
    }

    CServiceManagerDlg dlg;
    RunHeld(dlg, [&](HWND hDlg) {
        for (const StateCase& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(Select(hDlg, c.what));
            menus.Clear();
            fake.ClearLog();
            ClickAndSettle(hDlg, IDC_STATE_MENU);

            ASSERT_EQ(menus.Count(), 1u);
            EXPECT_EQ(menus[0].owner, hDlg);
            ExpectOffers(menus[0], c.items);
            EXPECT_TRUE(menus[0].closed);
            // Escape closed the popup and nothing else.
            EXPECT_TRUE(IsWindowVisible(hDlg));
            EXPECT_EQ(dlg.m_bCanPause,
                      (c.accepted & SERVICE_ACCEPT_PAUSE_CONTINUE) ? TRUE : FALSE);
            // Closed without a choice: nothing is sent, nothing is said.
            EXPECT_EQ(CommandCalls(fake), 0) << fake.LogText();
            EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
            EXPECT_EQ(fake.OpenServiceHandles(), 0);
            // Reading the state is all the popup needs.
            ASSERT_GE(fake.CallCount(Call::OpenServiceW), 1);
            EXPECT_EQ(fake.Calls(Call::OpenServiceW)[0].access, (DWORD)SERVICE_QUERY_STATUS);
        }
    });
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

struct RunCase {
    const char* what;
    DWORD startType;
    std::vector<UINT> items;
};

TEST_F(CommandsTest, StartTypePopupOffersTheOtherTwoStartTypes)
{
    const std::vector<RunCase> cases = {
        { "automatic", SERVICE_AUTO_START, { ID_START_DEMAND, ID_START_DISABLED } },
        { "on demand", SERVICE_DEMAND_START, { ID_START_AUTO, ID_START_DISABLED } },
        { "disabled", SERVICE_DISABLED, { ID_START_AUTO, ID_START_DEMAND } },
        { "boot", SERVICE_BOOT_START, {} },
        { "system", SERVICE_SYSTEM_START, {} },
        { "out of range", 7, {} },
    };
    for (size_t i = 0; i < cases.size(); ++i)
        fake.AddService("Svc" + std::to_string(i), cases[i].what).startType = cases[i].startType;

    CServiceManagerDlg dlg;
    RunHeld(dlg, [&](HWND hDlg) {
        for (const RunCase& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(Select(hDlg, c.what));
            menus.Clear();
            fake.ClearLog();
            ClickAndSettle(hDlg, IDC_RUN_MENU);

            ASSERT_EQ(menus.Count(), 1u);
            EXPECT_EQ(menus[0].owner, hDlg);
            ExpectOffers(menus[0], c.items);
            EXPECT_TRUE(IsWindowVisible(hDlg));
            EXPECT_EQ(CommandCalls(fake), 0) << fake.LogText();
            EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
            EXPECT_EQ(fake.OpenServiceHandles(), 0);
            ASSERT_GE(fake.CallCount(Call::OpenServiceW), 1);
            EXPECT_EQ(fake.Calls(Call::OpenServiceW)[0].access, (DWORD)SERVICE_QUERY_CONFIG);
        }
    });
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

// Moves the dialog up or down so that the bottom of its item id lies cyBelow pixels above the
// bottom of the work area.
void PutAboveWorkAreaBottom(HWND hDlg, int id, int cyBelow)
{
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT rcDlg, rcItem;
    GetWindowRect(hDlg, &rcDlg);
    GetWindowRect(GetDlgItem(hDlg, id), &rcItem);
    SetWindowPos(hDlg, NULL, rcDlg.left, rcDlg.top + (work.bottom - cyBelow - rcItem.bottom), 0,
                 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A popup drops down from its own button, at its left edge, right below it; where the work area
// has no room below, right above it. Either way the button stays clear, so no item lies under
// the pointer that opened the popup.
TEST_F(CommandsTest, EachPopupDropsDownFromItsOwnButtonAndLeavesItClear)
{
    fakes::FakeService& s = fake.AddService("Spooler", "Print Spooler");
    s.state = SERVICE_RUNNING;
    s.controlsAccepted = kBoth;

    CServiceManagerDlg dlg;
    RunHeld(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Select(hDlg, "Print Spooler"));
        RECT home;
        GetWindowRect(hDlg, &home);
        for (int button : { IDC_STATE_MENU, IDC_RUN_MENU }) {
            for (bool roomBelow : { true, false }) {
                SCOPED_TRACE(std::to_string(button) + (roomBelow ? " room below" : " no room below"));
                SetWindowPos(hDlg, NULL, home.left, home.top, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                if (!roomBelow)
                    PutAboveWorkAreaBottom(hDlg, button, 4);
                menus.Clear();
                ClickAndSettle(hDlg, button);
                ASSERT_EQ(menus.Count(), 1u);
                ASSERT_TRUE(menus[0].shown);
                RECT rc, overlap;
                GetWindowRect(GetDlgItem(hDlg, button), &rc);
                const RECT& popup = menus[0].rect;
                EXPECT_EQ(popup.left, rc.left);
                if (roomBelow)
                    EXPECT_EQ(popup.top, rc.bottom);
                else
                    EXPECT_EQ(popup.bottom, rc.top);
                EXPECT_FALSE(IntersectRect(&overlap, &popup, &rc))
                    << "popup " << popup.left << "," << popup.top << "-" << popup.right << ","
                    << popup.bottom << " over the button " << rc.left << "," << rc.top << "-"
                    << rc.right << "," << rc.bottom;
            }
        }
        SetWindowPos(hDlg, NULL, home.left, home.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    });
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

// Real clicks through the system's queue on a "..." button whose popup is open: a second click
// on the button, or the second half of a double click, closes the popup and does nothing else
// (no command, no popup again), in every state and start type and near the bottom of the work
// area too; a click on an item chooses that item. The second click of a double click is queued
// before the popup opens; a second click comes once it is up.
TEST_F(CommandsTest, ASecondClickOnTheButtonOnlyClosesItsPopup)
{
    struct Service {
        DWORD state;
        DWORD startType;
        UINT firstState;   // the first item of each popup, which a click on it chooses
        UINT firstRun;
    };
    const std::vector<Service> services = {
        { SERVICE_RUNNING, SERVICE_AUTO_START, ID_SERVICE_PAUSE, ID_START_DEMAND },
        { SERVICE_RUNNING, SERVICE_DEMAND_START, ID_SERVICE_PAUSE, ID_START_AUTO },
        { SERVICE_RUNNING, SERVICE_DISABLED, ID_SERVICE_PAUSE, ID_START_AUTO },
        { SERVICE_PAUSED, SERVICE_AUTO_START, ID_SERVICE_CONTINUE, ID_START_DEMAND },
        { SERVICE_PAUSED, SERVICE_DEMAND_START, ID_SERVICE_CONTINUE, ID_START_AUTO },
        { SERVICE_PAUSED, SERVICE_DISABLED, ID_SERVICE_CONTINUE, ID_START_AUTO },
        { SERVICE_STOPPED, SERVICE_AUTO_START, ID_SERVICE_START, ID_START_DEMAND },
        { SERVICE_STOPPED, SERVICE_DEMAND_START, ID_SERVICE_START, ID_START_AUTO },
        { SERVICE_STOPPED, SERVICE_DISABLED, ID_SERVICE_START, ID_START_AUTO },
    };
    enum Gesture { kSecondClick, kDoubleClick, kClickOnFirstItem };
    const char* const gestureNames[] = { "second click", "double click", "click on the first item" };
    fakes::FakeService& s = fake.AddService("Spooler", "Print Spooler");
    s.controlsAccepted = kBoth;

    CServiceManagerDlg dlg;
    RunHeld(dlg, [&](HWND hDlg) {
        RECT home;
        GetWindowRect(hDlg, &home);
        for (const Service& service : services) {
            for (int button : { IDC_STATE_MENU, IDC_RUN_MENU }) {
                for (Gesture gesture : { kSecondClick, kDoubleClick, kClickOnFirstItem }) {
                    for (bool roomBelow : { true, false }) {
                        SCOPED_TRACE(std::string(gestureNames[gesture]) + " on " +
                                     (button == IDC_STATE_MENU ? "the state" : "the start type") +
                                     " button, state " + std::to_string(service.state) +
                                     ", start type " + std::to_string(service.startType) +
                                     (roomBelow ? "" : ", no room below"));
                        s.state = service.state;
                        s.startType = service.startType;
                        SetWindowPos(hDlg, NULL, home.left, home.top, 0, 0,
                                     SWP_NOSIZE | SWP_NOZORDER);
                        if (!roomBelow)
                            PutAboveWorkAreaBottom(hDlg, button, 4);
                        ASSERT_TRUE(Select(hDlg, "Print Spooler"));
                        ASSERT_TRUE(Enabled(hDlg, button));
                        const POINT centre = CentreOf(GetDlgItem(hDlg, button));
                        menus.Clear();
                        fake.ClearLog();
                        // The first popup waits for the mouse; any later one is closed.
                        menus.Choose({ MenuCatcher::kLeaveOpen });
                        menus.WhileShown([&](const CaughtMenu& menu) {
                            if (menus.Count() != 1)
                                return;
                            if (gesture == kSecondClick) {
                                MouseClicks(centre);
                            } else if (gesture == kClickOnFirstItem) {
                                RECT item = {};
                                GetMenuItemRect(NULL, menu.menu, 0, &item);
                                MouseClicks(POINT{ (item.left + item.right) / 2,
                                                   (item.top + item.bottom) / 2 });
                            } else {
                                // Its second half was queued before the popup: anything
                                // still open once it is read is closed.
                                menus.ChooseNow(0);
                            }
                        });
                        MouseClicks(centre, gesture == kDoubleClick ? 2 : 1);
                        EXPECT_TRUE(DeliverInput());
                        Pump();
                        menus.WhileShown(nullptr);

                        ASSERT_GE(menus.Count(), 1u) << "the click opened no popup";
                        EXPECT_EQ(menus.Count(), 1u) << "the popup opened again";
                        EXPECT_EQ(menus.OpenNow(), 0);
                        if (gesture != kClickOnFirstItem) {
                            EXPECT_EQ(CommandCalls(fake), 0) << fake.LogText();
                            EXPECT_EQ(s.state, service.state);
                            EXPECT_EQ(s.startType, service.startType);
                        } else {
                            const UINT first =
                                button == IDC_STATE_MENU ? service.firstState : service.firstRun;
                            EXPECT_EQ(CommandCalls(fake), 1) << fake.LogText();
                            const Call expected = first == ID_SERVICE_START ? Call::StartServiceA
                                                  : first < ID_START_AUTO  ? Call::ControlService
                                                                           : Call::ChangeServiceConfigW;
                            EXPECT_EQ(fake.CallCount(expected), 1) << fake.LogText();
                        }
                        boxes.Clear();
                    }
                }
            }
        }
        SetWindowPos(hDlg, NULL, home.left, home.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    });
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

// ---------------------------------------------------------------------------------------
// What the chosen items do

struct CommandCase {
    const char* what;
    DWORD state;
    DWORD startType;
    int button;
    UINT item;
    Call call;
    DWORD code;          // argument count for a start, control code, or the new start type
    DWORD access;        // the rights the command's own open asks for
    DWORD stateAfter;
    DWORD startTypeAfter;
};

TEST_F(CommandsTest, EachItemSendsItsOwnCommandWithTheLeastRights)
{
    const DWORD kChange = SERVICE_CHANGE_CONFIG;
    const std::vector<CommandCase> cases = {
        { "start", SERVICE_STOPPED, SERVICE_DEMAND_START, IDC_STATE_MENU, ID_SERVICE_START,
          Call::StartServiceA, 0, SERVICE_START, SERVICE_RUNNING, SERVICE_DEMAND_START },
        { "stop", SERVICE_RUNNING, SERVICE_DEMAND_START, IDC_STATE_MENU, ID_SERVICE_STOP,
          Call::ControlService, SERVICE_CONTROL_STOP, SERVICE_STOP, SERVICE_STOPPED, SERVICE_DEMAND_START },
        { "pause", SERVICE_RUNNING, SERVICE_DEMAND_START, IDC_STATE_MENU, ID_SERVICE_PAUSE,
          Call::ControlService, SERVICE_CONTROL_PAUSE, SERVICE_PAUSE_CONTINUE, SERVICE_PAUSED, SERVICE_DEMAND_START },
        { "continue", SERVICE_PAUSED, SERVICE_DEMAND_START, IDC_STATE_MENU, ID_SERVICE_CONTINUE,
          Call::ControlService, SERVICE_CONTROL_CONTINUE, SERVICE_PAUSE_CONTINUE, SERVICE_RUNNING, SERVICE_DEMAND_START },
        { "stop while paused", SERVICE_PAUSED, SERVICE_DEMAND_START, IDC_STATE_MENU, ID_SERVICE_STOP,
          Call::ControlService, SERVICE_CONTROL_STOP, SERVICE_STOP, SERVICE_STOPPED, SERVICE_DEMAND_START },
        { "automatic", SERVICE_STOPPED, SERVICE_DEMAND_START, IDC_RUN_MENU, ID_START_AUTO,
          Call::ChangeServiceConfigW, SERVICE_AUTO_START, kChange, SERVICE_STOPPED, SERVICE_AUTO_START },
        { "on demand", SERVICE_STOPPED, SERVICE_DISABLED, IDC_RUN_MENU, ID_START_DEMAND,
          Call::ChangeServiceConfigW, SERVICE_DEMAND_START, kChange, SERVICE_STOPPED, SERVICE_DEMAND_START },
        { "disabled while running", SERVICE_RUNNING, SERVICE_AUTO_START, IDC_RUN_MENU, ID_START_DISABLED,
          Call::ChangeServiceConfigW, SERVICE_DISABLED, kChange, SERVICE_RUNNING, SERVICE_DISABLED },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        fakes::FakeService& s = fake.AddService("Svc" + std::to_string(i), cases[i].what);
        s.state = cases[i].state;
        s.startType = cases[i].startType;
        s.controlsAccepted = kBoth;
        s.loadOrderGroup = "Group";
        s.dependencies = { "RpcSs", "+Network" };
        s.startName = ".\\QmUser";
    }

    CServiceManagerDlg dlg;
    RunHeld(dlg, [&](HWND hDlg) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const CommandCase& c = cases[i];
            SCOPED_TRACE(c.what);
            const std::string name = "Svc" + std::to_string(i);
            const fakes::FakeService before = fake.Service(name);
            ASSERT_TRUE(Select(hDlg, c.what));
            fake.ClearLog();
            menus.Choose({ c.item });
            ClickAndSettle(hDlg, c.button);

            ASSERT_EQ(menus.Count(), i + 1);
            EXPECT_EQ(menus[i].chosen, c.item);
            EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
            ASSERT_EQ(fake.CallCount(c.call), 1) << fake.LogText();
            EXPECT_EQ(CommandCalls(fake), 1) << fake.LogText();
            const fakes::LoggedCall sent = fake.Calls(c.call)[0];
            EXPECT_EQ(AccessBehind(fake, sent.handle), c.access) << fake.LogText();
            const fakes::FakeService& after = fake.Service(name);
            EXPECT_EQ(after.state, c.stateAfter);
            EXPECT_EQ(after.startType, c.startTypeAfter);

            if (c.call == Call::StartServiceA) {
                EXPECT_EQ(sent.code, 0u) << "no arguments";
                EXPECT_EQ(sent.code2, 0u) << "no argument vector";
            } else if (c.call == Call::ControlService) {
                EXPECT_EQ(sent.code, c.code);
            } else {
                // Only the start type changes: everything else is passed as "no change", the
                // display name too, so nothing needs to be read for the change.
                EXPECT_EQ(fake.CallCount(Call::QueryServiceConfigW), 0) << fake.LogText();
                const fakes::ChangeConfigArgs& args = fake.LastChangeConfig();
                EXPECT_EQ(args.service, name);
                EXPECT_EQ(args.startType, c.code);
                EXPECT_EQ(args.serviceType, (DWORD)SERVICE_NO_CHANGE);
                EXPECT_EQ(args.errorControl, (DWORD)SERVICE_NO_CHANGE);
                EXPECT_FALSE(args.binaryPath.has_value());
                EXPECT_FALSE(args.loadOrderGroup.has_value());
                EXPECT_FALSE(args.tagIdGiven);
                EXPECT_FALSE(args.dependencies.has_value());
                EXPECT_FALSE(args.startName.has_value());
                EXPECT_FALSE(args.password.has_value());
                EXPECT_FALSE(args.displayName.has_value());
                EXPECT_EQ(after.displayName, before.displayName);
                EXPECT_EQ(after.binaryPath, before.binaryPath);
                EXPECT_EQ(after.loadOrderGroup, before.loadOrderGroup);
                EXPECT_EQ(after.dependencies, before.dependencies);
                EXPECT_EQ(after.startName, before.startName);
                EXPECT_EQ(after.errorControl, before.errorControl);
                EXPECT_EQ(after.serviceType, before.serviceType);
            }
            EXPECT_EQ(fake.OpenServiceHandles(), 0);
        }
    });
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

struct KeptNameCase {
    const char* what;
    DWORD startType;
    UINT item;
    DWORD startTypeAfter;
    const char* renamedTo;   // stored by another program while the popup is up; nullptr: none
};

TEST_F(CommandsTest, StartTypeChangeKeepsTheDisplayNameAsStored)
{
    // A display name stored as a reference reads as its text (under Windows; Wine hands out
    // the reference): passed back, that text would replace the reference for good. A rename
    // made while the popup is up would be undone by any name read before it.
    const std::vector<KeptNameCase> cases = {
        { "automatic", SERVICE_DEMAND_START, ID_START_AUTO, SERVICE_AUTO_START, nullptr },
        { "on demand", SERVICE_DISABLED, ID_START_DEMAND, SERVICE_DEMAND_START, nullptr },
        { "disabled", SERVICE_AUTO_START, ID_START_DISABLED, SERVICE_DISABLED, nullptr },
        { "disabled, renamed to another reference", SERVICE_DEMAND_START, ID_START_DISABLED,
          SERVICE_DISABLED, "@%SystemRoot%\\system32\\qmref.dll,-200" },
        { "automatic, renamed to plain text", SERVICE_DEMAND_START, ID_START_AUTO,
          SERVICE_AUTO_START, "Renamed Meanwhile" },
    };
    fake.SetResourceString("@%SystemRoot%\\system32\\qmref.dll,-200", "Another text");
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string reference = "@%SystemRoot%\\system32\\qmref.dll,-" + std::to_string(101 + i);
        fake.SetResourceString(reference, cases[i].what);
        fake.AddService("QmRef" + std::to_string(i), reference).startType = cases[i].startType;
    }

    CServiceManagerDlg dlg;
    RunHeld(dlg, [&](HWND hDlg) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const KeptNameCase& c = cases[i];
            SCOPED_TRACE(c.what);
            const std::string name = "QmRef" + std::to_string(i);
            const std::string stored = fake.Service(name).displayName;
            const std::string kept = c.renamedTo != nullptr ? c.renamedTo : stored;
            ASSERT_TRUE(Select(hDlg, fake.DisplayNameOf(fake.Service(name))));
            EXPECT_EQ(ItemText(hDlg, IDC_DISPLAY_NAME), fake.DisplayNameOf(fake.Service(name)));
            fake.ClearLog();
            menus.WhileShown([&](const CaughtMenu&) {
                if (c.renamedTo != nullptr)
                    fake.Service(name).displayName = c.renamedTo;
            });
            menus.Choose({ c.item });
            ClickAndSettle(hDlg, IDC_RUN_MENU);

            EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
            ASSERT_EQ(fake.CallCount(Call::ChangeServiceConfigW), 1) << fake.LogText();
            EXPECT_FALSE(fake.LastChangeConfig().displayName.has_value())
                << "passed " << *fake.LastChangeConfig().displayName;
            EXPECT_EQ(fake.Service(name).startType, c.startTypeAfter);
            EXPECT_EQ(fake.Service(name).displayName, kept);
            EXPECT_EQ(fake.OpenServiceHandles(), 0);
        }
    });
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

TEST_F(CommandsTest, RefusedStartOfADisabledServiceShowsTheSystemsText)
{
    fake.AddService("QmSvc", "Quillmoor Test").startType = SERVICE_DISABLED;

    CServiceManagerDlg dlg;
    RunHeld(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Select(hDlg, "Quillmoor Test"));
        menus.Choose({ ID_SERVICE_START });
        ClickAndSettle(hDlg, IDC_STATE_MENU);

        ASSERT_EQ(menus.Count(), 1u);
        EXPECT_EQ(menus[0].items, std::vector<std::string>{ "&Start" });
        ASSERT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
        EXPECT_EQ(boxes[0].textA, SystemText(ERROR_SERVICE_DISABLED));
        EXPECT_EQ(boxes[0].captionA, "Error");
        EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
        EXPECT_EQ(boxes[0].owner, hDlg);
        EXPECT_EQ(fake.OpenServiceHandles(), 0);
    });
    EXPECT_EQ(fake.CallCount(Call::StartServiceA), 1);
    EXPECT_EQ(fake.Service("QmSvc").state, (DWORD)SERVICE_STOPPED);
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

// ---------------------------------------------------------------------------------------
// When the service cannot be opened or read

struct FailureCase {
    const char* what;
    int button;
    UINT item;             // 0: the popup itself fails; else the command chosen from it
    DWORD granted;         // the rights the service grants
    Call failing;          // a scripted failure of this call (OpenSCManagerA: none) ...
    DWORD error;           // ... with this code; also the text the box must show
};

TEST_F(CommandsTest, AFailureShowsItsOwnReasonAndNothingIsOfferedOrChanged)
{
    const DWORD kRead = SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG;
    const Call none = Call::OpenSCManagerA;
    std::vector<FailureCase> cases = {
        { "state popup, open refused", IDC_STATE_MENU, 0, SERVICE_ALL_ACCESS,
          Call::OpenServiceW, ERROR_ACCESS_DENIED },
        { "state popup, status unreadable", IDC_STATE_MENU, 0, SERVICE_ALL_ACCESS,
          Call::QueryServiceStatus, ERROR_ACCESS_DENIED },
        { "start-type popup, service gone", IDC_RUN_MENU, 0, SERVICE_ALL_ACCESS,
          Call::OpenServiceW, ERROR_SERVICE_DOES_NOT_EXIST },
        { "start-type popup, configuration unreadable", IDC_RUN_MENU, 0, SERVICE_ALL_ACCESS,
          Call::QueryServiceConfigA, ERROR_INSUFFICIENT_BUFFER },
        { "stop without the right to stop", IDC_STATE_MENU, ID_SERVICE_STOP, kRead,
          none, ERROR_ACCESS_DENIED },
        { "pause without the right to pause", IDC_STATE_MENU, ID_SERVICE_PAUSE,
          kRead | SERVICE_STOP, none, ERROR_ACCESS_DENIED },
        { "start type without the right to change it", IDC_RUN_MENU, ID_START_DISABLED, kRead,
          none, ERROR_ACCESS_DENIED },
    };
    // Wine's manager has no service security: there every open gets what it asks for.
    if (fake.GetContract() == fakes::Contract::Wine) {
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [](const FailureCase& c) {
                                       return c.granted != SERVICE_ALL_ACCESS;
                                   }),
                    cases.end());
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        fakes::FakeService& s = fake.AddService("Svc" + std::to_string(i), cases[i].what);
        s.state = SERVICE_RUNNING;
        s.controlsAccepted = kBoth;
        s.grantedAccess = cases[i].granted;
    }

    CServiceManagerDlg dlg;
    RunHeld(dlg, [&](HWND hDlg) {
        for (size_t i = 0; i < cases.size(); ++i) {
            const FailureCase& c = cases[i];
            SCOPED_TRACE(c.what);
            const fakes::FakeService before = fake.Service("Svc" + std::to_string(i));
            ASSERT_TRUE(Select(hDlg, c.what));
            ASSERT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
            menus.Clear();
            fake.ClearLog();
            // A fault set just before the click meets the popup's own calls: the click runs
            // the handler at once, before any tick could.
            if (c.failing != none)
                fake.FailAt(c.failing, c.error);
            if (c.item != 0)
                menus.Choose({ c.item });
            ClickAndSettle(hDlg, c.button);

            ASSERT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
            EXPECT_EQ(boxes[0].textA, SystemText(c.error));
            EXPECT_NE(boxes[0].textA, SystemText(ERROR_INVALID_HANDLE));
            EXPECT_EQ(boxes[0].captionA, "Error");
            if (c.item == 0) {
                EXPECT_EQ(menus.Count(), 0u) << "no popup from unread data";
            } else {
                ASSERT_EQ(menus.Count(), 1u);
                EXPECT_EQ(menus[0].chosen, c.item);
            }
            EXPECT_EQ(CommandCalls(fake), 0) << fake.LogText();
            const fakes::FakeService& after = fake.Service("Svc" + std::to_string(i));
            EXPECT_EQ(after.state, before.state);
            EXPECT_EQ(after.startType, before.startType);
            EXPECT_EQ(after.displayName, before.displayName);
            EXPECT_EQ(fake.OpenServiceHandles(), 0);
            boxes.Clear();
            fake.ClearFaults();
        }
    });
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

struct LastingCase {
    const char* what;
    int button;
    std::vector<Call> failing;   // each failing from the click on, as a real fault does
    DWORD error;
};

// A popup's failure lasts, and the refresh meets it next: the user was told already, so the
// ticks show the reason on the row and say nothing; a reason he was not told is told.
TEST_F(CommandsTest, ALastingFailureOfAPopupIsToldOnceAndAnotherReasonAgain)
{
    const std::vector<LastingCase> cases = {
        { "state popup, status unreadable", IDC_STATE_MENU, { Call::QueryServiceStatus },
          ERROR_ACCESS_DENIED },
        { "state popup, open refused", IDC_STATE_MENU, { Call::OpenServiceW },
          ERROR_ACCESS_DENIED },
        { "start-type popup, configuration unreadable", IDC_RUN_MENU,
          { Call::QueryServiceConfigA, Call::QueryServiceConfigW }, ERROR_ACCESS_DENIED },
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        fakes::FakeService& s = fake.AddService("Svc" + std::to_string(i), cases[i].what);
        s.state = SERVICE_RUNNING;
        s.controlsAccepted = kBoth;
    }

    CServiceManagerDlg dlg;
    RunConnected(dlg, [&](HWND hDlg) {
        for (const LastingCase& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(Select(hDlg, c.what));
            boxes.Clear();
            for (Call call : c.failing)
                fake.FailFrom(call, c.error);
            ClickAndSettle(hDlg, c.button);
            ASSERT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
            EXPECT_EQ(boxes[0].textA, SystemText(c.error));

            for (int tick = 0; tick < 3; ++tick)
                Tick(hDlg);
            EXPECT_EQ(boxes.Count(), 1u) << "told again: " << BoxTexts(boxes);
            EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), StateTextFor(c.error));

            fake.ClearFaults();
            fake.FailFrom(Call::OpenServiceW, ERROR_SERVICE_DOES_NOT_EXIST);
            Tick(hDlg);
            Tick(hDlg);
            ASSERT_EQ(boxes.Count(), 2u) << "another reason, untold: " << BoxTexts(boxes);
            EXPECT_EQ(boxes[1].textA, SystemText(ERROR_SERVICE_DOES_NOT_EXIST));
            fake.ClearFaults();
            Tick(hDlg);
            EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), "The service is running.");
            EXPECT_EQ(fake.OpenServiceHandles(), 0);
        }
    });
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

TEST_F(CommandsTest, ReadingRightsAloneAreEnoughForBothPopups)
{
    fakes::FakeService& s = fake.AddService("QmSvc", "Quillmoor Test");
    s.state = SERVICE_RUNNING;
    s.controlsAccepted = kBoth;
    s.grantedAccess = SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG;

    CServiceManagerDlg dlg;
    RunHeld(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Select(hDlg, "Quillmoor Test"));
        ClickAndSettle(hDlg, IDC_STATE_MENU);
        ClickAndSettle(hDlg, IDC_RUN_MENU);
        EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
    });
    ASSERT_EQ(menus.Count(), 2u);
    EXPECT_EQ(menus[0].ids, (std::vector<UINT>{ ID_SERVICE_PAUSE, ID_SERVICE_STOP }));
    EXPECT_EQ(menus[1].ids, (std::vector<UINT>{ ID_START_AUTO, ID_START_DISABLED }));
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

} // namespace
