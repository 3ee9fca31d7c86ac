// A service control manager that is gone for good while the dialog is connected: Wine's real
// manager, whose process (services.exe) the test ends, as a reboot of the manager's machine
// would. From then on every CloseServiceHandle on the manager handle and every OpenSCManager
// fails with RPC_S_SERVER_UNAVAILABLE. "Close connection" still ends the connection, "Go!!!"
// shows one box and stays disconnected, "Exit" still ends the dialog.
//
// It runs only in a prefix of its own (tests/CMakeLists.txt, QM_GONE_PREFIX), so that no other
// test loses its manager, and one case a process: a program started from Linux finds a new
// services.exe, one started from inside Wine does not.
#include "platform/ServiceApi.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/DialogDriver.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using driver::Connect;
using driver::SystemText;
using testing_support::Click;

// The process ids of the prefix's services.exe (one, unless Wine is starting another).
std::vector<DWORD> ServiceManagerProcesses()
{
    std::vector<DWORD> ids;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, L"services.exe") == 0)
            ids.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return ids;
}

// Ends services.exe and waits until it is gone; "" or what went wrong.
std::string EndServiceManager()
{
    const std::vector<DWORD> ids = ServiceManagerProcesses();
    if (ids.empty())
        return "no services.exe runs";
    for (DWORD id : ids) {
        HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
        if (process == NULL)
            return "OpenProcess: error " + std::to_string(GetLastError());
        const BOOL ended = TerminateProcess(process, 1) &&
                           WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
        const DWORD error = GetLastError();
        CloseHandle(process);
        if (!ended)
            return "TerminateProcess: error " + std::to_string(error);
    }
    return "";
}

class GoneManagerE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* own = std::getenv("QM_GONE_PREFIX");
        ASSERT_TRUE(own != nullptr && *own != '\0')
            << "this test ends the prefix's service manager: run it through CTest, which gives "
               "it a prefix of its own";
        // The platform's own advapi32, whatever a test installed before.
        m_previous = platform::SetApi(nullptr);
        ASSERT_FALSE(ServiceManagerProcesses().empty()) << "no service manager to begin with";
    }
    void TearDown() override { platform::SetApi(m_previous); }

    // Connected to the manager, which then goes; "" or what went wrong.
    std::string ConnectAndLoseTheManager(HWND hDlg)
    {
        Connect(hDlg, false);
        if (!dlg.m_bConnected)
            return "not connected: " + driver::BoxTexts(boxes);
        return EndServiceManager();
    }

    // The one box of the click that met the manager gone: the system's text for it.
    void ExpectOneGoneBox(HWND hDlg)
    {
        ASSERT_EQ(boxes.Count(), 1u) << driver::BoxTexts(boxes);
        EXPECT_EQ(boxes[0].captionA, "Error");
        EXPECT_EQ(boxes[0].textA, SystemText(RPC_S_SERVER_UNAVAILABLE));
        EXPECT_EQ(boxes[0].owner, hDlg);
    }

    BoxCatcher boxes;
    driver::WatchedDlg dlg;

private:
    platform::ServiceApi* m_previous = nullptr;
};

TEST_F(GoneManagerE2e, CloseConnectionEndsTheConnectionAndGoSaysSo)
{
    const INT_PTR result = testing_support::RunModal(dlg, [&](HWND hDlg) {
        // How the window looks after a close that succeeded.
        ASSERT_TRUE(Connect(hDlg, false));
        ASSERT_TRUE(dlg.m_bConnected) << driver::BoxTexts(boxes);
        Click(hDlg, IDC_CLOSE_CONNECTION);
        ASSERT_EQ(boxes.Count(), 0u) << driver::BoxTexts(boxes);
        const std::string closed = driver::Look(hDlg);

        ASSERT_EQ(ConnectAndLoseTheManager(hDlg), "");
        Click(hDlg, IDC_CLOSE_CONNECTION);

        ExpectOneGoneBox(hDlg);
        EXPECT_FALSE(dlg.m_bConnected);
        EXPECT_FALSE(KillTimer(hDlg, REFRESH_TIMER_ID)) << "the refresh still runs";
        EXPECT_EQ(driver::Look(hDlg), closed) << "not as after a close that succeeded";

        // The field is empty after a close: "Go!!!" asks for this machine, whose manager is gone.
        EXPECT_FALSE(Connect(hDlg)) << "a refresh timer without a connection";
        ASSERT_EQ(boxes.Count(), 2u) << driver::BoxTexts(boxes);
        EXPECT_EQ(boxes[1].textA, SystemText(RPC_S_SERVER_UNAVAILABLE));
        EXPECT_FALSE(dlg.m_bConnected);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hDlg, IDC_GO)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hDlg, IDC_CLOSE_CONNECTION)));
        EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, IDC_CONNECT_TO));

        Click(hDlg, IDC_EXIT);
        EXPECT_EQ(dlg.m_nCancels, 1) << "Exit did not end the dialog";
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(boxes.Count(), 2u) << driver::BoxTexts(boxes);
}

TEST_F(GoneManagerE2e, ExitSaysSoOnceAndEnds)
{
    const INT_PTR result = testing_support::RunModal(dlg, [&](HWND hDlg) {
        ASSERT_EQ(ConnectAndLoseTheManager(hDlg), "");
        Click(hDlg, IDC_EXIT);

        ExpectOneGoneBox(hDlg);
        EXPECT_EQ(dlg.m_nCancels, 1) << "Exit did not end the dialog";
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(boxes.Count(), 1u) << driver::BoxTexts(boxes);
}

} // namespace
