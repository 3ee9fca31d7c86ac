// "Go!!!", the services list and the detail fields under Wine's real service control manager
// (advapi32 itself, no scripted database): the list against the machine's own enumeration, a
// real service's fields against its own configuration, and a state change made by another
// process, seen at the next tick.
#include "platform/RealServiceApi.h"
#include "tests/support/DialogDriver.h"
#include "tests/e2e/ServiceFixture.h"
#include "tests/support/BoxCatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using driver::Connect;
using driver::Tick;
using testing_support::Click;
using testing_support::ItemText;
using testing_support::ListRows;

const char kName[] = "QmE2eConnection";
const char kDisplayName[] = "Quillmoor e2e connection";

// advapi32, counting the handles the dialog opens and closes.
class CountingApi : public platform::RealServiceApi {
public:
    CountingApi() : m_previous(platform::SetApi(this)) {}
    ~CountingApi() override { platform::SetApi(m_previous); }

    SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access) override
    {
        SC_HANDLE h = RealServiceApi::OpenSCManagerA(machine, database, access);
        m_open += h != NULL;
        return h;
    }
    SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD access) override
    {
        SC_HANDLE h = RealServiceApi::OpenServiceW(manager, name, access);
        m_open += h != NULL;
        return h;
    }
    BOOL CloseServiceHandle(SC_HANDLE handle) override
    {
        BOOL ok = RealServiceApi::CloseServiceHandle(handle);
        m_open -= ok != FALSE;
        return ok;
    }
    int Open() const { return m_open; }

private:
    platform::ServiceApi* m_previous;
    int m_open = 0;
};

// Another program: Wine's net.exe with verb ("start" or "stop") on the service, waited for.
DWORD RunNet(const std::string& verb, const std::string& service)
{
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    std::string command = std::string("\"") + system + "\\net.exe\" " + verb + " " + service;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &si, &pi))
        return GetLastError();
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

int RowOf(HWND hDlg, const std::string& displayName)
{
    std::vector<std::string> rows = ListRows(GetDlgItem(hDlg, IDC_SERVICE_LIST));
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == displayName)
            return (int)i;
    }
    return -1;
}

class ConnectionE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(svc.InstallError(), (DWORD)ERROR_SUCCESS) << e2e::TestServiceExe();
    }

    e2e::InstalledService svc{ kName, kDisplayName };
    CountingApi api;
    BoxCatcher boxes;
};

TEST_F(ConnectionE2e, ListsWhatTheMachineEnumeratesInItsOrder)
{
    CServiceManagerDlg dlg;
    std::vector<std::string> rows;
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Connect(hDlg));
        rows = ListRows(GetDlgItem(hDlg, IDC_SERVICE_LIST));
        Click(hDlg, IDC_CLOSE_CONNECTION);
    });
    EXPECT_EQ(boxes.Count(), 0u);
    const std::vector<std::string> machine = e2e::MachineDisplayNames();
    ASSERT_FALSE(machine.empty());
    EXPECT_EQ(rows, machine);
    EXPECT_NE(std::find(rows.begin(), rows.end(), kDisplayName), rows.end());
    EXPECT_EQ(api.Open(), 0) << "service handles left open";
}

TEST_F(ConnectionE2e, SelectedServiceShowsItsOwnConfiguration)
{
    const e2e::ServiceConfigRead config = e2e::ReadServiceConfig(kName);
    ASSERT_TRUE(config.read);
    CServiceManagerDlg dlg;
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Connect(hDlg));
        const int row = RowOf(hDlg, kDisplayName);
        ASSERT_GE(row, 0);
        driver::Select(hDlg, row);
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes[0].textA : "");
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), kName);
        EXPECT_EQ(ItemText(hDlg, IDC_DISPLAY_NAME), config.displayName);
        EXPECT_EQ(ItemText(hDlg, IDC_FILE_NAME), config.binaryPath);
        EXPECT_EQ(ItemText(hDlg, IDC_RUN), "Demand");
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), "The service is stopped.");
        EXPECT_TRUE(testing_support::Enabled(hDlg, IDC_STATE_MENU));
        EXPECT_EQ(api.Open(), 1) << "only the connection stays open after a display";
        Click(hDlg, IDC_CLOSE_CONNECTION);
    });
    EXPECT_EQ(api.Open(), 0);
}

TEST_F(ConnectionE2e, StateChangedByAnotherProcessShowsAtTheNextTick)
{
    CServiceManagerDlg dlg;
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Connect(hDlg));   // only the ticks delivered here arrive
        const int row = RowOf(hDlg, kDisplayName);
        ASSERT_GE(row, 0);
        driver::Select(hDlg, row);
        ASSERT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), "The service is stopped.");

        ASSERT_EQ(RunNet("start", kName), 0u);
        ASSERT_TRUE(svc.WaitForState(SERVICE_RUNNING));
        Tick(hDlg);
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), "The service is running.");

        ASSERT_EQ(RunNet("stop", kName), 0u);
        ASSERT_TRUE(svc.WaitForState(SERVICE_STOPPED));
        Tick(hDlg);
        EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), "The service is stopped.");
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes[0].textA : "");
        Click(hDlg, IDC_CLOSE_CONNECTION);
    });
    EXPECT_EQ(api.Open(), 0);
}

} // namespace
