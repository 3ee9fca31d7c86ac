// The selected service's fields and the refresh tick, on the real dialog against the scripted
// service database. Ticks are delivered by hand; the real timer is killed right after "Go!!!".
#include "tests/support/DialogDriver.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/BoxCatcher.h"
#include "mainwnd/ServiceConfig.h"
#include "platform/ServiceApi.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using driver::Connect;
using driver::Select;
using driver::SystemText;
using driver::Tick;
using fakes::Call;
using testing_support::Enabled;
using testing_support::ItemText;
using testing_support::ListRows;

using Rows = std::vector<std::string>;

const DWORD kDisplayAccess = SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG;

const char kStopped[] = "The service is stopped.";
const char kStarting[] = "The service is starting...";
const char kStopping[] = "The service is stopping...";
const char kRunning[] = "The service is running.";
const char kPausing[] = "The service is pausing...";
const char kPaused[] = "The service is paused.";

Rows DependsRows(HWND hDlg) { return ListRows(GetDlgItem(hDlg, IDC_DEPENDS_LIST)); }

// Row 0 "Alpha": running, automatic, three dependencies, accepts pause; its security grants
// only what reading it needs. Row 1 "Bravo": stopped, on demand, no dependencies.
class DetailsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakes::FakeService& alpha = fake.AddService("Alpha", "Alpha row");
        alpha.binaryPath = "C:\\WINNT\\System32\\alpha.exe -k net";
        alpha.state = SERVICE_RUNNING;
        alpha.startType = SERVICE_AUTO_START;
        alpha.controlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
        alpha.dependencies = { "Tcpip", "+Network Group", "Afd" };
        alpha.grantedAccess = kDisplayAccess;

        fakes::FakeService& bravo = fake.AddService("Bravo", "Bravo row");
        bravo.binaryPath = "C:\\Bravo\\bravo.exe";
        bravo.state = SERVICE_STOPPED;
        bravo.startType = SERVICE_DEMAND_START;
        bravo.controlsAccepted = SERVICE_ACCEPT_STOP;
    }
    void TearDown() override
    {
        dlg.reset();
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    }

    // Runs script on the connected dialog; only the ticks the script delivers arrive.
    void RunConnected(const std::function<void(HWND)>& script)
    {
        testing_support::RunModal(*dlg, [&](HWND hDlg) {
            ASSERT_TRUE(Connect(hDlg));
            ASSERT_EQ(boxes.Count(), 0u);
            script(hDlg);
        });
    }

    fakes::FakeService& Alpha() { return fake.Service("Alpha"); }
    fakes::FakeService& Bravo() { return fake.Service("Bravo"); }

    // The dependency rows the dialog can show for these: Wine's manager reports none.
    Rows Reported(Rows rows) const
    {
        return fake.GetContract() == fakes::Contract::Wine ? Rows() : rows;
    }

    fakes::ScopedFakeApi fake;
    BoxCatcher boxes;
    std::unique_ptr<driver::WatchedDlg> dlg = std::make_unique<driver::WatchedDlg>();
};

TEST_F(DetailsTest, SelectionShowsEveryFieldAndEnablesTheCommands)
{
    RunConnected([&](HWND hDlg) {
        fake.ClearLog();
        Select(hDlg, 0);
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Alpha");
        EXPECT_EQ(ItemText(hDlg, IDC_DISPLAY_NAME), "Alpha row");
        EXPECT_EQ(ItemText(hDlg, IDC_FILE_NAME), "C:\\WINNT\\System32\\alpha.exe -k net");
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), kRunning);
        EXPECT_EQ(ItemText(hDlg, IDC_RUN), "Auto");
        EXPECT_EQ(DependsRows(hDlg), Reported({ "+Network Group", "Afd", "Tcpip" }));
        EXPECT_TRUE(dlg->m_bCanPause);
        EXPECT_TRUE(Enabled(hDlg, IDC_RUN_MENU));
        EXPECT_TRUE(Enabled(hDlg, IDC_STATE_MENU));
        EXPECT_TRUE(Enabled(hDlg, IDC_DELETE_SERVICE));
        EXPECT_FALSE(Enabled(hDlg, IDC_ACCOUNT));

        std::vector<fakes::LoggedCall> opens = fake.Calls(Call::OpenServiceW);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].name, std::string("Alpha"));
        EXPECT_EQ(opens[0].access, kDisplayAccess);
        EXPECT_EQ(fake.CallCount(Call::QueryServiceConfigW), 1) << "a configuration read whole";
        EXPECT_EQ(fake.OpenServiceHandles(), 0);

        // Another program renames it: the field follows, the list row stays as enumerated.
        Alpha().displayName = "Alpha renamed";
        Tick(hDlg);
        EXPECT_EQ(ItemText(hDlg, IDC_DISPLAY_NAME), "Alpha renamed");
        EXPECT_EQ(ListRows(GetDlgItem(hDlg, IDC_SERVICE_LIST))[0], "Alpha row");
        EXPECT_EQ(fake.OpenServiceHandles(), 0);

        Select(hDlg, 1);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Bravo");
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), kStopped);
        EXPECT_EQ(ItemText(hDlg, IDC_RUN), "Demand");
        EXPECT_TRUE(DependsRows(hDlg).empty());
        EXPECT_FALSE(dlg->m_bCanPause);
        EXPECT_EQ(fake.OpenServiceHandles(), 0);
    });
}

// Ticks in order on the selected service; a state without a sentence shows nothing, never the
// sentence of the state before (nor, after a change of selection, another service's).
TEST_F(DetailsTest, EachStateGivesItsSentence)
{
    const struct { DWORD state; const char* shown; } ticks[] = {
        { SERVICE_STOPPED, kStopped },          { SERVICE_START_PENDING, kStarting },
        { SERVICE_STOP_PENDING, kStopping },    { SERVICE_RUNNING, kRunning },
        { SERVICE_CONTINUE_PENDING, kStarting }, { SERVICE_PAUSE_PENDING, kPausing },
        { SERVICE_PAUSED, kPaused },            { 0, "" },
        { 8, "" },                              { SERVICE_STOP_PENDING, kStopping },
        { 0xFFFFFFFF, "" },                     { SERVICE_RUNNING, kRunning },
    };
    RunConnected([&](HWND hDlg) {
        Select(hDlg, 0);
        for (const auto& t : ticks) {
            Alpha().state = t.state;
            Tick(hDlg);
            EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), t.shown) << "state " << t.state;
            // The rest of the service is shown, and the commands stay at hand.
            EXPECT_EQ(ItemText(hDlg, IDC_RUN), "Auto");
            EXPECT_TRUE(Enabled(hDlg, IDC_STATE_MENU));
            EXPECT_EQ(fake.OpenServiceHandles(), 0);
        }
        Bravo().state = 42;
        Select(hDlg, 1);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Bravo");
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), "");
        EXPECT_EQ(boxes.Count(), 0u);
    });
}

TEST_F(DetailsTest, EachStartTypeGivesItsName)
{
    const struct { DWORD startType; const char* shown; } ticks[] = {
        { SERVICE_BOOT_START, "Boot" },     { SERVICE_SYSTEM_START, "System" },
        { SERVICE_AUTO_START, "Auto" },     { SERVICE_DEMAND_START, "Demand" },
        { SERVICE_DISABLED, "Disabled" },   { 5, "" },
        { 0xFFFFFFFF, "" },                 { SERVICE_SYSTEM_START, "System" },
    };
    RunConnected([&](HWND hDlg) {
        Select(hDlg, 0);
        for (const auto& t : ticks) {
            Alpha().startType = t.startType;
            Tick(hDlg);
            EXPECT_EQ(ItemText(hDlg, IDC_RUN), t.shown) << "start type " << t.startType;
            EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), kRunning);
            EXPECT_TRUE(Enabled(hDlg, IDC_RUN_MENU));
        }
        Bravo().startType = 77;
        Select(hDlg, 1);
        EXPECT_EQ(ItemText(hDlg, IDC_RUN), "");
        EXPECT_EQ(boxes.Count(), 0u);
    });
}

TEST_F(DetailsTest, PauseFlagFollowsTheControlsAccepted)
{
    const struct { DWORD accepted; BOOL canPause; } ticks[] = {
        { SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE, TRUE },
        { SERVICE_ACCEPT_STOP, FALSE },
        { SERVICE_ACCEPT_PAUSE_CONTINUE, TRUE },
        { 0, FALSE },
    };
    RunConnected([&](HWND hDlg) {
        Select(hDlg, 0);
        for (const auto& t : ticks) {
            Alpha().controlsAccepted = t.accepted;
            Tick(hDlg);
            EXPECT_EQ(dlg->m_bCanPause, t.canPause) << "controls accepted " << t.accepted;
        }
    });
}

TEST_F(DetailsTest, DependenciesAppearSortedAndFollowChanges)
{
    const struct { std::vector<std::string> stored; Rows shown; } ticks[] = {
        { { "Tcpip", "Afd", "NetBT" }, { "Afd", "NetBT", "Tcpip" } },
        { { "Tcpip", "Afd", "Dhcp" }, { "Afd", "Dhcp", "Tcpip" } },   // same count, one other
        { { "+TDI" }, { "+TDI" } },                                   // a group, as stored
        { {}, {} },
        { { "RpcSs" }, { "RpcSs" } },
    };
    fake.SetContract(fakes::Contract::Windows);   // Wine reports no dependencies
    RunConnected([&](HWND hDlg) {
        Select(hDlg, 0);
        for (const auto& t : ticks) {
            Alpha().dependencies = t.stored;
            Tick(hDlg);
            EXPECT_EQ(DependsRows(hDlg), t.shown);
        }
    });
}

// Configurations beyond the 2160 bytes that once were the whole allowance, and beyond the
// documented 8 KB.
TEST_F(DetailsTest, LongConfigurationsAreShownWhole)
{
    const struct { size_t pathLength; unsigned dependencies; int queries; } cases[] = {
        { 3000, 0, 1 },
        { 100, 200, 1 },
        { 9000, 10, 2 },
    };
    RunConnected([&](HWND hDlg) {
        for (const auto& c : cases) {
            std::string path = "C:\\" + std::string(c.pathLength - 7, 'p') + ".exe";
            Rows names;
            for (unsigned n = 0; n < c.dependencies; ++n)
                names.push_back("Dependency" + std::to_string(1000 + n));
            Alpha().binaryPath = path;
            Alpha().dependencies = names;
            SCOPED_TRACE(std::to_string(fake.ConfigBytes(Alpha())) + " bytes of configuration");

            SendMessageA(GetDlgItem(hDlg, IDC_SERVICE_LIST), LB_SETCURSEL, (WPARAM)-1, 0);
            fake.ClearLog();
            Select(hDlg, 0);
            EXPECT_EQ(boxes.Count(), 0u);
            EXPECT_EQ(ItemText(hDlg, IDC_FILE_NAME), path);
            EXPECT_EQ(DependsRows(hDlg), Reported(names));
            EXPECT_EQ(ItemText(hDlg, IDC_DISPLAY_NAME), "Alpha row");
            EXPECT_EQ(fake.CallCount(Call::QueryServiceConfigW), c.queries) << fake.LogText();
        }
    });
}

// The size a configuration query asks for: up to the limit it is read whole with a second
// query; past it, as no configuration can be, it is refused as ERROR_NOT_ENOUGH_MEMORY without
// one. Both forms of the query, and the display, which shows the row as one it cannot display.
TEST_F(DetailsTest, ConfigurationSizesPastAnyConfigurationAreRefused)
{
    const struct { DWORD needed; bool read; } cases[] = {
        { 20000, true },
        { ServiceConfig::kMaxBytes, true },
        { ServiceConfig::kMaxBytes + 1, false },
        { 0x70000000, false },
        { 0xFFFFFFF0, false },
    };
    SC_HANDLE hManager = platform::Api().OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE hService = platform::Api().OpenServiceW(hManager, L"Alpha", kDisplayAccess);
    ASSERT_NE(hService, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.needed) + " bytes asked for");
        fake.SetConfigNeeded(c.needed);
        fake.ClearLog();
        ServiceConfig config;
        const QUERY_SERVICE_CONFIGA* pConfig = config.Query(hService);
        const DWORD dwError = GetLastError();
        if (c.read) {
            ASSERT_NE(pConfig, nullptr);
            EXPECT_STREQ(pConfig->lpBinaryPathName, Alpha().binaryPath.c_str());
        }
        // The next query takes the place of the record above.
        const QUERY_SERVICE_CONFIGW* pConfigW = config.QueryW(hService);
        const DWORD dwErrorW = GetLastError();
        if (c.read) {
            ASSERT_NE(pConfigW, nullptr);
            EXPECT_EQ(fake.CallCount(Call::QueryServiceConfigA), 2);
        } else {
            EXPECT_EQ(pConfig, nullptr);
            EXPECT_EQ(dwError, (DWORD)ERROR_NOT_ENOUGH_MEMORY);
            EXPECT_EQ(pConfigW, nullptr);
            EXPECT_EQ(dwErrorW, (DWORD)ERROR_NOT_ENOUGH_MEMORY);
            EXPECT_EQ(fake.CallCount(Call::QueryServiceConfigA), 1) << fake.LogText();
        }
    }
    platform::Api().CloseServiceHandle(hService);
    platform::Api().CloseServiceHandle(hManager);

    fake.SetConfigNeeded(0xFFFFFFF0);
    RunConnected([&](HWND hDlg) {
        Select(hDlg, 0);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes[0].textA, SystemText(ERROR_NOT_ENOUGH_MEMORY));
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Alpha");
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), driver::StateTextFor(ERROR_NOT_ENOUGH_MEMORY));
        EXPECT_EQ(ItemText(hDlg, IDC_FILE_NAME), "") << "a field from an unfilled record";
        fake.SetConfigNeeded(0);
        Tick(hDlg);
        EXPECT_EQ(ItemText(hDlg, IDC_FILE_NAME), Alpha().binaryPath);
        EXPECT_EQ(boxes.Count(), 1u);
    });
}

// A row whose service cannot be displayed shows that row and nothing of another service: its
// names as the enumeration gave them, the reason where its state stands, no path, start type
// or dependencies, and of the three buttons only "Delete this service"; one box. Each case
// first shows Alpha, every field filled, then selects the row.
struct UndisplayableCase {
    const char* label;
    std::optional<fakes::Contract> contract;   // where only one manager answers so
    const char* row;                           // the row's key name and display name
    const char* rowDisplay;
    // Makes the row's service undisplayable once Alpha is shown; and, where it can come back,
    // lets it be displayed again (nullptr: it cannot).
    std::function<void(fakes::FakeServiceApi&)> make;
    std::function<void(fakes::FakeServiceApi&)> recover;
    DWORD error;
};

void PrintTo(const UndisplayableCase& c, std::ostream* os) { *os << c.label; }

class UndisplayableTest : public DetailsTest,
                          public ::testing::WithParamInterface<UndisplayableCase> {};

TEST_P(UndisplayableTest, ShowsTheRowItselfWithTheReason)
{
    const UndisplayableCase& c = GetParam();
    if (c.contract)
        fake.SetContract(*c.contract);
    fakes::FakeService& row = std::string(c.row) == "Bravo"
                                  ? Bravo()
                                  : fake.AddService(c.row, c.rowDisplay);
    row.binaryPath = "C:\\Bravo\\bravo.exe";
    row.dependencies = { "Alpha" };
    RunConnected([&](HWND hDlg) {
        Select(hDlg, 0);
        ASSERT_EQ(ItemText(hDlg, IDC_FILE_NAME), "C:\\WINNT\\System32\\alpha.exe -k net");
        ASSERT_TRUE(dlg->m_bCanPause);
        c.make(fake);
        ASSERT_TRUE(driver::Select(hDlg, std::string(c.rowDisplay)));

        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes[0].captionA, "Error");
        EXPECT_EQ(boxes[0].textA, SystemText(c.error));
        EXPECT_EQ(boxes[0].owner, hDlg);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), c.row);
        EXPECT_EQ(ItemText(hDlg, IDC_DISPLAY_NAME), c.rowDisplay);
        EXPECT_EQ(ItemText(hDlg, IDC_FILE_NAME), "");
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), driver::StateTextFor(c.error));
        EXPECT_EQ(ItemText(hDlg, IDC_RUN), "");
        EXPECT_TRUE(DependsRows(hDlg).empty());
        EXPECT_FALSE(Enabled(hDlg, IDC_RUN_MENU));
        EXPECT_FALSE(Enabled(hDlg, IDC_STATE_MENU));
        EXPECT_TRUE(Enabled(hDlg, IDC_DELETE_SERVICE));
        EXPECT_FALSE(dlg->m_bCanPause);
        EXPECT_EQ(fake.OpenServiceHandles(), 0);

        // The next ticks: the same, and no box again for the same reason.
        Tick(hDlg);
        EXPECT_EQ(boxes.Count(), 1u) << driver::BoxTexts(boxes);
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), driver::StateTextFor(c.error));

        if (c.recover) {
            c.recover(fake);
            Tick(hDlg);
            EXPECT_EQ(boxes.Count(), 1u) << driver::BoxTexts(boxes);
            EXPECT_EQ(ItemText(hDlg, IDC_FILE_NAME), "C:\\Bravo\\bravo.exe");
            EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), kStopped);
            EXPECT_EQ(ItemText(hDlg, IDC_RUN), "Demand");
            EXPECT_EQ(DependsRows(hDlg), Reported({ "Alpha" }));
            EXPECT_TRUE(Enabled(hDlg, IDC_RUN_MENU));
            EXPECT_TRUE(Enabled(hDlg, IDC_STATE_MENU));
            EXPECT_TRUE(Enabled(hDlg, IDC_DELETE_SERVICE));
        }
    });
}

// A call that fails from now on, until the faults are cleared.
std::function<void(fakes::FakeServiceApi&)> FailFromNow(Call call, DWORD error)
{
    return [=](fakes::FakeServiceApi& f) { f.FailFrom(call, error); };
}
void ClearFaults(fakes::FakeServiceApi& f) { f.ClearFaults(); }

INSTANTIATE_TEST_SUITE_P(
    Failures, UndisplayableTest,
    ::testing::Values(
        UndisplayableCase{ "AccessRefused", fakes::Contract::Windows, "Bravo", "Bravo row",
                           [](fakes::FakeServiceApi& f) { f.Service("Bravo").grantedAccess = 0; },
                           [](fakes::FakeServiceApi& f) {
                               f.Service("Bravo").grantedAccess = SERVICE_ALL_ACCESS;
                           },
                           ERROR_ACCESS_DENIED },
        // Another program deleted it after the list was filled.
        UndisplayableCase{ "DeletedMeanwhile", std::nullopt, "Bravo", "Bravo row",
                           [](fakes::FakeServiceApi& f) { f.RemoveService("Bravo"); }, nullptr,
                           ERROR_SERVICE_DOES_NOT_EXIST },
        // Listed by Wine's manager, which will not open a name with a slash.
        UndisplayableCase{ "NameWithASlash", fakes::Contract::Wine, "Bravo/Slash",
                           "Bravo slash row", [](fakes::FakeServiceApi&) {}, nullptr,
                           ERROR_INVALID_NAME },
        UndisplayableCase{ "ManagerGone", std::nullopt, "Bravo", "Bravo row",
                           FailFromNow(Call::OpenServiceW, RPC_S_SERVER_UNAVAILABLE), ClearFaults,
                           RPC_S_SERVER_UNAVAILABLE },
        UndisplayableCase{ "StatusUnread", std::nullopt, "Bravo", "Bravo row",
                           FailFromNow(Call::QueryServiceStatus, ERROR_ACCESS_DENIED), ClearFaults,
                           ERROR_ACCESS_DENIED },
        UndisplayableCase{ "ConfigUnread", std::nullopt, "Bravo", "Bravo row",
                           FailFromNow(Call::QueryServiceConfigW, ERROR_ACCESS_DENIED), ClearFaults,
                           ERROR_ACCESS_DENIED },
        UndisplayableCase{ "ConfigTooSmall", std::nullopt, "Bravo", "Bravo row",
                           FailFromNow(Call::QueryServiceConfigW, ERROR_INSUFFICIENT_BUFFER),
                           ClearFaults, ERROR_INSUFFICIENT_BUFFER }),
    [](const ::testing::TestParamInfo<UndisplayableCase>& info) { return info.param.label; });

// Deleted by another program while it runs: it is still listed and shown running; once it has
// stopped the manager lets it go, and the row says so instead of "running" for good.
TEST_F(DetailsTest, ARunningServiceDeletedElsewhereIsShownUntilItGoes)
{
    RunConnected([&](HWND hDlg) {
        Select(hDlg, 0);
        fakes::FakeService& alpha = Alpha();
        fake.RemoveService("Alpha");
        Tick(hDlg);
        ASSERT_NE(fake.Find("Alpha"), nullptr);
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), kRunning);
        EXPECT_EQ(boxes.Count(), 0u);

        alpha.state = SERVICE_STOPPED;
        Tick(hDlg);
        EXPECT_EQ(fake.Find("Alpha"), nullptr);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes[0].textA, SystemText(ERROR_SERVICE_DOES_NOT_EXIST));
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Alpha");
        EXPECT_EQ(ItemText(hDlg, IDC_DISPLAY_NAME), "Alpha row");
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE),
                  driver::StateTextFor(ERROR_SERVICE_DOES_NOT_EXIST));
        EXPECT_EQ(ItemText(hDlg, IDC_FILE_NAME), "");
        EXPECT_EQ(ItemText(hDlg, IDC_RUN), "");
        EXPECT_FALSE(Enabled(hDlg, IDC_STATE_MENU));
        Tick(hDlg);
        EXPECT_EQ(boxes.Count(), 1u);

        // The other row is shown whole again.
        Select(hDlg, 1);
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), kStopped);
        EXPECT_TRUE(Enabled(hDlg, IDC_STATE_MENU));
    });
}

// A "..." button that goes while it has the focus hands it to the list, where the keyboard
// still works.
TEST_F(DetailsTest, TheFocusLeavesAButtonThatGoes)
{
    RunConnected([&](HWND hDlg) {
        Select(hDlg, 0);
        SetFocus(GetDlgItem(hDlg, IDC_STATE_MENU));
        ASSERT_EQ(GetFocus(), GetDlgItem(hDlg, IDC_STATE_MENU));
        fake.FailFrom(Call::QueryServiceStatus, ERROR_ACCESS_DENIED);
        Tick(hDlg);
        EXPECT_FALSE(Enabled(hDlg, IDC_STATE_MENU));
        EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, IDC_SERVICE_LIST));
    });
}

TEST_F(DetailsTest, TicksWithoutSelectionOrForOtherTimersDoNothing)
{
    RunConnected([&](HWND hDlg) {
        fake.ClearLog();
        Tick(hDlg);
        Tick(hDlg);
        EXPECT_TRUE(fake.Log().empty()) << fake.LogText();
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "");
        EXPECT_FALSE(Enabled(hDlg, IDC_STATE_MENU));

        Select(hDlg, 0);
        fake.ClearLog();
        Tick(hDlg, 7);
        EXPECT_TRUE(fake.Log().empty()) << fake.LogText();
        EXPECT_EQ(boxes.Count(), 0u);
    });
}

// A service that cannot be opened is reported once for a given error: the box does not come
// back every half second, the fields show the row and the reason, and the refresh speaks again
// when the error changes, the selection changes or a display has succeeded in between.
TEST_F(DetailsTest, RefreshReportsAnUnopenableServiceOnce)
{
    fake.SetContract(fakes::Contract::Windows);   // a service's security refuses the open
    RunConnected([&](HWND hDlg) {
        Select(hDlg, 0);
        const std::vector<std::string> shown = { ItemText(hDlg, IDC_SERVICE_NAME) };
        Alpha().grantedAccess = 0;   // from now on it cannot be opened
        int nestedOpens = 0;
        boxes.WhileShown([&](const CaughtBox&) {
            if (boxes.Count() > 1)
                return;   // a box raised by the ticks below: the fault is already shown
            const int before = fake.CallCount(Call::OpenServiceW);
            for (int i = 0; i < 3; ++i)
                Tick(hDlg);
            nestedOpens += fake.CallCount(Call::OpenServiceW) - before;
        });

        Tick(hDlg);
        ASSERT_EQ(boxes.Count(), 1u) << "ticks during the box raised boxes of their own";
        EXPECT_EQ(boxes[0].textA, SystemText(ERROR_ACCESS_DENIED));
        EXPECT_EQ(nestedOpens, 3) << "the ticks during the box did not try again";
        boxes.WhileShown(nullptr);

        struct Step {
            const char* what;
            std::function<void()> before;
            size_t boxesAfter;
            DWORD error;   // of the last box
        };
        const std::vector<Step> steps = {
            { "the same error again", [] {}, 1, ERROR_ACCESS_DENIED },
            { "and again", [] {}, 1, ERROR_ACCESS_DENIED },
            { "another error",
              [&] { fake.FailAt(Call::OpenServiceW, ERROR_SERVICE_DOES_NOT_EXIST); }, 2,
              ERROR_SERVICE_DOES_NOT_EXIST },
            { "the first error back", [] {}, 3, ERROR_ACCESS_DENIED },
            { "opens again", [&] { Alpha().grantedAccess = kDisplayAccess; }, 3,
              ERROR_ACCESS_DENIED },
            { "fails after a display succeeded", [&] { Alpha().grantedAccess = 0; }, 4,
              ERROR_ACCESS_DENIED },
            { "quiet once more", [] {}, 4, ERROR_ACCESS_DENIED },
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            step.before();
            Tick(hDlg);
            ASSERT_EQ(boxes.Count(), step.boxesAfter) << driver::BoxTexts(boxes);
            EXPECT_EQ(boxes[boxes.Count() - 1].textA, SystemText(step.error));
        }
        // The row, with the reason instead of what the last display read.
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), shown[0]);
        EXPECT_EQ(ItemText(hDlg, IDC_FILE_NAME), "");
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), driver::StateTextFor(ERROR_ACCESS_DENIED));

        // Another row, then this one again: reported again.
        Select(hDlg, 1);
        Select(hDlg, 0);
        EXPECT_EQ(boxes.Count(), 5u) << driver::BoxTexts(boxes);
    });
}

TEST_F(DetailsTest, TickOnAnUnchangedServiceUpdatesNoControl)
{
    fake.SetContract(fakes::Contract::Windows);   // a scrolled dependency list, as Wine has none
    RunConnected([&](HWND hDlg) {
        Rows many;
        for (int n = 0; n < 20; ++n)
            many.push_back("Dep" + std::to_string(10 + n));
        Alpha().dependencies = many;
        Select(hDlg, 0);
        HWND hDepends = GetDlgItem(hDlg, IDC_DEPENDS_LIST);
        SendMessageA(hDepends, LB_SETTOPINDEX, 10, 0);
        HWND hFile = GetDlgItem(hDlg, IDC_FILE_NAME);
        SendMessageA(hFile, EM_SETSEL, 5, 9);

        driver::ControlUpdateCounter updates(hDlg);
        ASSERT_TRUE(updates.Installed());
        for (int i = 0; i < 3; ++i)
            Tick(hDlg);
        EXPECT_EQ(updates.Total(), 0);
        EXPECT_EQ(SendMessageA(hDepends, LB_GETTOPINDEX, 0, 0), 10);
        DWORD selStart = 0, selEnd = 0;
        SendMessageA(hFile, EM_GETSEL, (WPARAM)&selStart, (LPARAM)&selEnd);
        EXPECT_EQ(selStart, 5u);
        EXPECT_EQ(selEnd, 9u);

        // A change touches only the control that shows it.
        Alpha().state = SERVICE_STOP_PENDING;
        Tick(hDlg);
        EXPECT_EQ(updates.Of(IDC_CURRENT_STATE), 1);
        EXPECT_EQ(updates.Total(), 1);

        updates.Reset();
        Alpha().dependencies.push_back("Dep99");
        Tick(hDlg);
        EXPECT_GT(updates.Of(IDC_DEPENDS_LIST), 0);
        EXPECT_EQ(updates.Total(), updates.Of(IDC_DEPENDS_LIST));
        EXPECT_EQ(DependsRows(hDlg).size(), 21u);
    });
}

} // namespace
