// The test service under Wine's real service control manager, driven through platform::Api()
// (advapi32): the service every later end-to-end test relies on goes through its states, and
// the real manager answers the way the scripted database does.
#include "tests/e2e/ServiceFixture.h"
#include "tests/fakes/FakeText.h"
#include "platform/ServiceApi.h"
#include "platform/ServiceHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using platform::Api;
using platform::ServiceHandle;

namespace {

SERVICE_STATUS StatusOf(SC_HANDLE service)
{
    SERVICE_STATUS status = {};
    EXPECT_TRUE(Api().QueryServiceStatus(service, &status)) << GetLastError();
    return status;
}

// Sends a control and, the service being gated, sees its pending state before letting it on.
void ControlThroughPending(const e2e::InstalledService& svc, SC_HANDLE service, DWORD control,
                           DWORD pending, DWORD final)
{
    SERVICE_STATUS status = {};
    ASSERT_TRUE(Api().ControlService(service, control, &status)) << GetLastError();
    EXPECT_EQ(pending, StatusOf(service).dwCurrentState);
    EXPECT_EQ(0u, StatusOf(service).dwControlsAccepted);
    svc.Advance();
    ASSERT_TRUE(svc.WaitForState(final));
}

std::vector<std::string> DisplayNamesOfAllServices(SC_HANDLE scm)
{
    std::vector<std::string> names;
    DWORD needed = 0, returned = 0, resume = 0;
    Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, NULL, 0, &needed, &returned, &resume);
    while (needed != 0) {
        std::vector<ENUM_SERVICE_STATUSW> block(needed / sizeof(ENUM_SERVICE_STATUSW) + 1);
        BOOL ok = Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, block.data(),
                                            needed, &needed, &returned, &resume);
        if (!ok && GetLastError() != ERROR_MORE_DATA) {
            ADD_FAILURE() << "EnumServicesStatusW failed with " << GetLastError();
            break;
        }
        for (DWORD i = 0; i < returned; ++i)
            names.push_back(fakes::Utf8(block[i].lpDisplayName));
        if (ok)
            break;
    }
    return names;
}

TEST(TestServiceE2e, GoesThroughEveryStateAndIsDeleted)
{
    e2e::TestServiceOptions gated;
    gated.gated = true;
    e2e::InstalledService svc("QmE2eLifecycle", "Quillmoor e2e lifecycle", gated);
    ASSERT_EQ(DWORD(ERROR_SUCCESS), svc.InstallError()) << e2e::TestServiceExe();

    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
    ASSERT_TRUE(scm.IsValid()) << GetLastError();
    std::vector<std::string> names = DisplayNamesOfAllServices(scm);
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "Quillmoor e2e lifecycle"));

    ServiceHandle service(Api().OpenServiceW(scm, L"QmE2eLifecycle", SERVICE_ALL_ACCESS));
    ASSERT_TRUE(service.IsValid()) << GetLastError();
    std::vector<char> block(8192);
    auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(block.data());
    DWORD needed = 0;
    ASSERT_TRUE(Api().QueryServiceConfigA(service, config, DWORD(block.size()), &needed)) << GetLastError();
    EXPECT_STREQ("Quillmoor e2e lifecycle", config->lpDisplayName);
    EXPECT_EQ(DWORD(SERVICE_DEMAND_START), config->dwStartType);
    EXPECT_NE(nullptr, std::strstr(config->lpBinaryPathName, "qm_test_service.exe"));
    EXPECT_EQ(DWORD(SERVICE_STOPPED), StatusOf(service).dwCurrentState);

    SERVICE_STATUS status = {};
    EXPECT_FALSE(Api().ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(DWORD(ERROR_SERVICE_NOT_ACTIVE), GetLastError());

    ASSERT_TRUE(Api().StartServiceA(service, 0, NULL)) << GetLastError();
    EXPECT_EQ(DWORD(SERVICE_START_PENDING), StatusOf(service).dwCurrentState);
    EXPECT_FALSE(Api().StartServiceA(service, 0, NULL));
    EXPECT_EQ(DWORD(ERROR_SERVICE_ALREADY_RUNNING), GetLastError());
    svc.Advance();
    ASSERT_TRUE(svc.WaitForState(SERVICE_RUNNING));
    EXPECT_EQ(DWORD(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE), StatusOf(service).dwControlsAccepted);

    ControlThroughPending(svc, service, SERVICE_CONTROL_PAUSE, SERVICE_PAUSE_PENDING, SERVICE_PAUSED);
    ControlThroughPending(svc, service, SERVICE_CONTROL_CONTINUE, SERVICE_CONTINUE_PENDING, SERVICE_RUNNING);

    // A start-type change leaves the running service running.
    ASSERT_TRUE(Api().ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE,
                                           NULL, NULL, NULL, NULL, NULL, NULL, L"Quillmoor e2e lifecycle"))
        << GetLastError();
    EXPECT_EQ(DWORD(SERVICE_RUNNING), StatusOf(service).dwCurrentState);

    ControlThroughPending(svc, service, SERVICE_CONTROL_STOP, SERVICE_STOP_PENDING, SERVICE_STOPPED);
    EXPECT_FALSE(Api().StartServiceA(service, 0, NULL));
    EXPECT_EQ(DWORD(ERROR_SERVICE_DISABLED), GetLastError());

    ASSERT_TRUE(Api().DeleteService(service)) << GetLastError();
    EXPECT_FALSE(Api().DeleteService(service));
    EXPECT_EQ(DWORD(ERROR_SERVICE_MARKED_FOR_DELETE), GetLastError());
    service.Close();
    EXPECT_EQ(DWORD(ERROR_SUCCESS), svc.Uninstall());
    EXPECT_EQ(nullptr, Api().OpenServiceW(scm, L"QmE2eLifecycle", SERVICE_QUERY_STATUS));
    EXPECT_EQ(DWORD(ERROR_SERVICE_DOES_NOT_EXIST), GetLastError());
}

TEST(TestServiceE2e, ReachesItsStatesOnItsOwnWhenNotGated)
{
    e2e::InstalledService svc("QmE2eTimed", "Quillmoor e2e timed");
    ASSERT_EQ(DWORD(ERROR_SUCCESS), svc.InstallError());
    ASSERT_EQ(DWORD(ERROR_SUCCESS), e2e::StartByName(svc.Name()));
    ASSERT_TRUE(svc.WaitForState(SERVICE_RUNNING));
    ASSERT_EQ(DWORD(ERROR_SUCCESS), e2e::ControlByName(svc.Name(), SERVICE_CONTROL_PAUSE));
    ASSERT_TRUE(svc.WaitForState(SERVICE_PAUSED));
    ASSERT_EQ(DWORD(ERROR_SUCCESS), e2e::ControlByName(svc.Name(), SERVICE_CONTROL_STOP));
    ASSERT_TRUE(svc.WaitForState(SERVICE_STOPPED));
}

TEST(TestServiceE2e, UninstallStopsARunningService)
{
    e2e::TestServiceOptions stopOnly;
    stopOnly.accept = SERVICE_ACCEPT_STOP;
    e2e::InstalledService svc("QmE2eLeftRunning", "Quillmoor e2e left running", stopOnly);
    ASSERT_EQ(DWORD(ERROR_SUCCESS), svc.InstallError());
    ASSERT_EQ(DWORD(ERROR_SUCCESS), e2e::StartByName(svc.Name()));
    ASSERT_TRUE(svc.WaitForState(SERVICE_RUNNING));
    EXPECT_EQ(DWORD(ERROR_INVALID_SERVICE_CONTROL), e2e::ControlByName(svc.Name(), SERVICE_CONTROL_PAUSE));
    EXPECT_EQ(DWORD(ERROR_SUCCESS), svc.Uninstall());
    EXPECT_EQ(0u, e2e::QueryServiceState(svc.Name()));
}

} // namespace
