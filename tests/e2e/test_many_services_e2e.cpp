// "Go!!!" under Wine's real service control manager holding thousands of services, whose
// records are far larger than one 256 KB block: every service listed, in the manager's order,
// each row standing for its own record, and no box.
//
// Each set of services lives in a Wine prefix of its own, which CTest chooses together with
// QM_MANY_SERVICES (tests/CMakeLists.txt); without that variable the test does nothing, so that
// it never fills the shared test prefix. The first run in a new prefix registers the set (tens
// of seconds); later runs find it there.
#include "mainwnd/ServiceManagerDlg.h"
#include "tests/e2e/ManyServices.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/TestWatchdog.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using testing_support::ItemText;

// A correct "Go!!!" on these machines takes a second or two; a hung one never comes back.
const DWORD kGoLimitMs = 60000;
// Rows whose details are checked against their record: the first, the last and a spread
// between them (every one would take as many selections as there are services).
const size_t kDetailStride = 97;

double KB(size_t bytes)
{
    return (double)bytes / 1024.0;
}

// The first row that differs from the machine's list, for a message that fits on a screen.
std::string FirstDifference(const std::vector<std::string>& rows,
                            const std::vector<e2e::MachineService>& machine)
{
    for (size_t i = 0; i < rows.size() && i < machine.size(); ++i) {
        if (rows[i] != machine[i].displayName)
            return "row " + std::to_string(i) + " shows \"" + rows[i] + "\", the machine lists \"" +
                   machine[i].displayName + "\"";
    }
    if (rows.size() != machine.size())
        return std::to_string(rows.size()) + " rows for " + std::to_string(machine.size()) +
               " services";
    return "";
}

TEST(ManyServicesE2e, GoListsEveryServiceInTheMachinesOrder)
{
    const e2e::ServiceSet* set = e2e::ServiceSetFromEnvironment();
    if (set == nullptr)
        GTEST_SKIP() << "QM_MANY_SERVICES names no set: this test runs in a prefix of its own "
                        "(ctest -R test_many_services_e2e)";

    // Registering thousands of services in a new prefix takes a while.
    testing_support::ExtendTestLimit(180);
    const DWORD registerStart = GetTickCount();
    unsigned created = 0;
    ASSERT_EQ(e2e::RegisterMissing(*set, created), (DWORD)ERROR_SUCCESS);
    std::printf("[%s] %u services created, %u were there already (%lu ms)\n", set->id, created,
                set->count - created, (unsigned long)(GetTickCount() - registerStart));

    std::vector<e2e::MachineService> machine;
    ASSERT_EQ(e2e::MachineServices(machine), (DWORD)ERROR_SUCCESS);
    ASSERT_GE(machine.size(), (size_t)set->count);
    const e2e::RecordBytes bytes = e2e::BytesOf(machine);
    std::printf("[%s] %zu services: ANSI records %zu bytes (%.1f KB), wide %zu bytes (%.1f KB)\n",
                set->id, machine.size(), bytes.ansi, KB(bytes.ansi), bytes.wide, KB(bytes.wide));
    // A set that no longer reaches its sizes would pass without showing anything.
    ASSERT_GT(bytes.ansi, set->ansiAbove) << "the set is too small for what it is meant to show";
    if (set->wideAtMost != 0) {
        ASSERT_LE(bytes.wide, set->wideAtMost) << "the prefix holds more than this set";
    }

    BoxCatcher boxes;
    CServiceManagerDlg dlg;
    std::vector<std::string> rows;
    std::vector<size_t> detailRows;
    std::vector<std::string> shownNames, shownDisplayNames;
    DWORD goMs = 0;
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        {
            testing_support::Watchdog watchdog("\"Go!!!\"", kGoLimitMs);
            const DWORD start = GetTickCount();
            driver::Connect(hDlg);
            goMs = GetTickCount() - start;
        }
        rows = testing_support::ListRows(GetDlgItem(hDlg, IDC_SERVICE_LIST));
        if (rows.size() == machine.size()) {
            for (size_t i = 0; i < rows.size(); i += kDetailStride)
                detailRows.push_back(i);
            if (detailRows.back() != rows.size() - 1)
                detailRows.push_back(rows.size() - 1);
            for (size_t row : detailRows) {
                driver::Select(hDlg, (int)row);
                shownNames.push_back(ItemText(hDlg, IDC_SERVICE_NAME));
                shownDisplayNames.push_back(ItemText(hDlg, IDC_DISPLAY_NAME));
            }
        }
        testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
    });
    std::printf("[%s] \"Go!!!\" listed %zu rows in %lu ms\n", set->id, rows.size(),
                (unsigned long)goMs);

    EXPECT_EQ(boxes.Count(), 0u) << driver::BoxTexts(boxes);
    ASSERT_EQ(FirstDifference(rows, machine), "");
    for (size_t k = 0; k < detailRows.size(); ++k) {
        const e2e::MachineService& record = machine[detailRows[k]];
        EXPECT_EQ(shownNames[k], record.name) << "row " << detailRows[k];
        EXPECT_EQ(shownDisplayNames[k], record.displayName) << "row " << detailRows[k];
    }
}

} // namespace
