// The popups, their commands and the deletion under Wine's real service control manager, with
// the real test service: every state change is chosen from a popup like a user does, and seen
// in the detail fields through the refresh alone (the dialog's own timer ticks), the gated
// service holding each pending state until the test lets it on.
#include "mainwnd/ServiceManagerDlg.h"
#include "tests/support/DialogDriver.h"
#include "tests/e2e/ServiceFixture.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/MenuCatcher.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace driver;
using namespace testing_support;

namespace {

const char kName[] = "QmE2eCommands";
const char kDisplayName[] = "Quillmoor e2e commands";
const char kRunningName[] = "QmE2eDeleteRunning";
const char kRunningDisplayName[] = "Quillmoor e2e deleted running";

TEST(CommandsE2e, StartPauseContinueDisableStopAndDeleteTheRealService)
{
    e2e::TestServiceOptions options;
    options.gated = true;
    e2e::InstalledService svc(kName, kDisplayName, options);
    ASSERT_EQ(svc.InstallError(), (DWORD)ERROR_SUCCESS) << e2e::TestServiceExe();
    const e2e::ServiceConfigRead before = e2e::ReadServiceConfig(kName);
    ASSERT_TRUE(before.read);

    BoxCatcher boxes;
    MenuCatcher menus;
    CServiceManagerDlg dlg;
    // Chooses item from the popup of button, which must offer exactly items.
    auto choose = [&](HWND hDlg, int button, UINT item, const std::vector<std::string>& items) {
        menus.Clear();
        menus.Choose({ item });
        ClickAndSettle(hDlg, button);
        ASSERT_EQ(menus.Count(), 1u);
        EXPECT_EQ(menus[0].items, items);
        EXPECT_EQ(menus[0].chosen, item);
    };

    RunConnected(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Select(hDlg, kDisplayName));
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), "The service is stopped.");
        EXPECT_EQ(ItemText(hDlg, IDC_RUN), "Demand");

        choose(hDlg, IDC_STATE_MENU, ID_SERVICE_START, { "&Start" });
        EXPECT_TRUE(FieldShows(hDlg, IDC_CURRENT_STATE, "The service is starting..."))
            << ItemText(hDlg, IDC_CURRENT_STATE);
        svc.Advance();
        ASSERT_TRUE(FieldShows(hDlg, IDC_CURRENT_STATE, "The service is running."))
            << ItemText(hDlg, IDC_CURRENT_STATE);

        choose(hDlg, IDC_STATE_MENU, ID_SERVICE_PAUSE, { "&Pause", "S&top" });
        EXPECT_TRUE(FieldShows(hDlg, IDC_CURRENT_STATE, "The service is pausing..."));
        svc.Advance();
        ASSERT_TRUE(FieldShows(hDlg, IDC_CURRENT_STATE, "The service is paused."))
            << ItemText(hDlg, IDC_CURRENT_STATE);

        // Continuing reads as starting.
        choose(hDlg, IDC_STATE_MENU, ID_SERVICE_CONTINUE, { "&Continue", "S&top" });
        EXPECT_TRUE(FieldShows(hDlg, IDC_CURRENT_STATE, "The service is starting..."));
        svc.Advance();
        ASSERT_TRUE(FieldShows(hDlg, IDC_CURRENT_STATE, "The service is running."))
            << ItemText(hDlg, IDC_CURRENT_STATE);

        // Disabled while running: only the start type changes; the service goes on running.
        choose(hDlg, IDC_RUN_MENU, ID_START_DISABLED, { "&Auto", "D&isabled" });
        EXPECT_TRUE(FieldShows(hDlg, IDC_RUN, "Disabled")) << ItemText(hDlg, IDC_RUN);
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), "The service is running.");
        EXPECT_EQ(svc.State(), (DWORD)SERVICE_RUNNING);
        const e2e::ServiceConfigRead after = e2e::ReadServiceConfig(kName);
        ASSERT_TRUE(after.read);
        EXPECT_EQ(after.startType, (DWORD)SERVICE_DISABLED);
        EXPECT_EQ(after.displayName, before.displayName);
        EXPECT_EQ(after.binaryPath, before.binaryPath);
        EXPECT_EQ(after.dependencies, before.dependencies);
        EXPECT_EQ(ItemText(hDlg, IDC_DISPLAY_NAME), kDisplayName);

        choose(hDlg, IDC_STATE_MENU, ID_SERVICE_STOP, { "&Pause", "S&top" });
        EXPECT_TRUE(FieldShows(hDlg, IDC_CURRENT_STATE, "The service is stopping..."));
        svc.Advance();
        ASSERT_TRUE(FieldShows(hDlg, IDC_CURRENT_STATE, "The service is stopped."))
            << ItemText(hDlg, IDC_CURRENT_STATE);
        EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);

        // Deleted: the list comes from a new enumeration, without it, on the row that
        // followed it (the last row, when it was the last).
        const std::vector<std::string> rowsBefore =
            ListRows(GetDlgItem(hDlg, IDC_SERVICE_LIST));
        const int row = Selection(hDlg);
        boxes.Answer({ IDYES });
        ClickAndSettle(hDlg, IDC_DELETE_SERVICE);
        ASSERT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
        EXPECT_EQ(boxes[0].icon, BoxIcon::Question);
        EXPECT_EQ(RowOf(hDlg, kDisplayName), -1);
        const std::vector<std::string> rowsAfter = ListRows(GetDlgItem(hDlg, IDC_SERVICE_LIST));
        ASSERT_EQ(rowsAfter.size(), rowsBefore.size() - 1);
        ASSERT_FALSE(rowsAfter.empty());
        const size_t next = std::min((size_t)row, rowsAfter.size() - 1);
        EXPECT_EQ(Selection(hDlg), (int)next);
        EXPECT_EQ(ItemText(hDlg, IDC_DISPLAY_NAME), rowsAfter[next]);
        EXPECT_TRUE(Enabled(hDlg, IDC_DELETE_SERVICE));
        EXPECT_TRUE(dlg.m_bConnected);
    });
    EXPECT_EQ(e2e::QueryServiceState(kName), 0u) << "the service is gone";
}

// Another program's rename: advapi32 called directly, beside the dialog's own handles.
DWORD RenameByName(const std::string& name, const std::string& displayName)
{
    e2e::ScHandle scm(::OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT));
    e2e::ScHandle service(::OpenServiceA(scm, name.c_str(), SERVICE_CHANGE_CONFIG));
    if (!::ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                NULL, NULL, NULL, NULL, NULL, NULL, displayName.c_str()))
        return ::GetLastError();
    return ERROR_SUCCESS;
}

TEST(CommandsE2e, StartTypeChangesLeaveTheDisplayNameAsStored)
{
    // Stored as a reference, as most built-in services of Vista and later have theirs. Wine
    // hands it out unresolved, so the row shows the reference itself.
    const std::string reference = "@%SystemRoot%\\system32\\qme2e.dll,-101";
    const std::string renamed = "@%SystemRoot%\\system32\\qme2e.dll,-102";
    e2e::InstalledService svc("QmE2eReference", reference);
    ASSERT_EQ(svc.InstallError(), (DWORD)ERROR_SUCCESS) << e2e::TestServiceExe();

    BoxCatcher boxes;
    MenuCatcher menus;
    CServiceManagerDlg dlg;
    const struct {
        UINT item;
        DWORD startType;
        const char* shown;
        const char* renamedTo;   // by another program while the popup is up
    } steps[] = {
        { ID_START_AUTO, SERVICE_AUTO_START, "Auto", nullptr },
        { ID_START_DISABLED, SERVICE_DISABLED, "Disabled", nullptr },
        { ID_START_DEMAND, SERVICE_DEMAND_START, "Demand", nullptr },
        { ID_START_DISABLED, SERVICE_DISABLED, "Disabled", renamed.c_str() },
    };
    RunConnected(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Select(hDlg, reference));
        std::string stored = reference;
        for (const auto& step : steps) {
            SCOPED_TRACE(step.shown);
            menus.WhileShown([&](const CaughtMenu&) {
                if (step.renamedTo != nullptr) {
                    EXPECT_EQ(RenameByName(svc.Name(), step.renamedTo), (DWORD)ERROR_SUCCESS);
                }
            });
            if (step.renamedTo != nullptr)
                stored = step.renamedTo;
            menus.Choose({ step.item });
            ClickAndSettle(hDlg, IDC_RUN_MENU);
            EXPECT_TRUE(FieldShows(hDlg, IDC_RUN, step.shown)) << ItemText(hDlg, IDC_RUN);
            const e2e::ServiceConfigRead config = e2e::ReadServiceConfig(svc.Name());
            ASSERT_TRUE(config.read);
            EXPECT_EQ(config.startType, step.startType);
            EXPECT_EQ(config.displayName, stored);
        }
        EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
    });
}

// A running service is only marked for deletion by Wine's manager too: the reconnect lists it
// again, on its own row, and the window's own box (no error box: the deletion went through)
// says so once; once it has stopped it is gone, and its row says that rather than "running".
TEST(CommandsE2e, DeletingTheRunningServiceSaysItIsMarkedUntilItStops)
{
    e2e::TestServiceOptions options;
    options.gated = true;
    e2e::InstalledService svc(kRunningName, kRunningDisplayName, options);
    ASSERT_EQ(svc.InstallError(), (DWORD)ERROR_SUCCESS) << e2e::TestServiceExe();
    ASSERT_EQ(e2e::StartByName(kRunningName), (DWORD)ERROR_SUCCESS);
    svc.Advance();
    ASSERT_TRUE(svc.WaitForState(SERVICE_RUNNING));

    BoxCatcher boxes;
    CServiceManagerDlg dlg;
    RunConnected(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Select(hDlg, kRunningDisplayName));
        ASSERT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), "The service is running.");
        boxes.Answer({ IDYES });
        ClickAndSettle(hDlg, IDC_DELETE_SERVICE);

        ASSERT_EQ(boxes.Count(), 2u) << BoxTexts(boxes);
        EXPECT_EQ(boxes[0].icon, BoxIcon::Question);
        ExpectToldStillListed(hDlg, boxes[1]);
        EXPECT_EQ(Selection(hDlg), RowOf(hDlg, kRunningDisplayName));
        EXPECT_NE(Selection(hDlg), -1);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), kRunningName);
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), "The service is running.");
        EXPECT_EQ(svc.State(), (DWORD)SERVICE_RUNNING);

        // Another program stops it: the manager lets it go, and the row says why it cannot be
        // shown, once.
        ASSERT_EQ(e2e::ControlByName(kRunningName, SERVICE_CONTROL_STOP), (DWORD)ERROR_SUCCESS);
        svc.Advance();
        const std::string gone = StateTextFor(ERROR_SERVICE_DOES_NOT_EXIST);
        ASSERT_TRUE(FieldShows(hDlg, IDC_CURRENT_STATE, gone)) << ItemText(hDlg, IDC_CURRENT_STATE);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), kRunningName);
        EXPECT_EQ(ItemText(hDlg, IDC_DISPLAY_NAME), kRunningDisplayName);
        EXPECT_EQ(ItemText(hDlg, IDC_FILE_NAME), "");
        EXPECT_FALSE(Enabled(hDlg, IDC_STATE_MENU));
        Pump(1200);   // a few more ticks
        ASSERT_EQ(boxes.Count(), 3u) << BoxTexts(boxes);
        EXPECT_EQ(boxes[2].textA, SystemText(ERROR_SERVICE_DOES_NOT_EXIST));
    });
    EXPECT_EQ(e2e::QueryServiceState(kRunningName), 0u) << "the service is gone";
}

} // namespace
