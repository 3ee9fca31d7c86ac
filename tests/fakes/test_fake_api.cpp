// The scripted service database must answer like the real service control manager wherever
// the program relies on it; these tests pin down its Windows contract, and its scripting, so
// that the program's own tests can trust it. Its Wine contract is proven against Wine's own
// manager in tests/contract.
#include "tests/fakes/FakeServiceApi.h"
#include "tests/fakes/FakeText.h"
#include "platform/ServiceHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

using fakes::Call;
using fakes::FakeService;
using fakes::ScopedFakeApi;
using fakes::TokenScript;
using platform::Api;
using platform::ServiceHandle;

namespace {

const DWORD kAllTypes = SERVICE_WIN32;

// The scripted database under the Windows contract, whatever the process's default.
struct WindowsFake : ScopedFakeApi {
    WindowsFake() { SetContract(fakes::Contract::Windows); }
};

// A block that enumeration records or a configuration may be written into.
struct Block {
    explicit Block(DWORD size) : words(size / sizeof(void*) + 1), size(size) {}
    LPENUM_SERVICE_STATUSW Records() { return reinterpret_cast<LPENUM_SERVICE_STATUSW>(words.data()); }
    LPQUERY_SERVICE_CONFIGA Config() { return reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(words.data()); }
    bool Holds(const void* p) const
    {
        const char* begin = reinterpret_cast<const char*>(words.data());
        const char* q = static_cast<const char*>(p);
        return q >= begin && q < begin + size;
    }
    std::vector<void*> words;
    DWORD size;
};

// The names of a whole enumeration, walked with the resume handle the way a careful caller
// does, with blocks of the size each answer asks for.
std::vector<std::string> EnumerateAll(SC_HANDLE scm, DWORD state, int* calls)
{
    std::vector<std::string> names;
    DWORD needed = 0, returned = 0, resume = 0;
    *calls = 0;
    Api().EnumServicesStatusW(scm, kAllTypes, state, NULL, 0, &needed, &returned, &resume);
    ++*calls;
    while (needed != 0) {
        Block block(needed);
        BOOL ok = Api().EnumServicesStatusW(scm, kAllTypes, state, block.Records(), block.size,
                                            &needed, &returned, &resume);
        ++*calls;
        EXPECT_TRUE(ok || GetLastError() == ERROR_MORE_DATA) << GetLastError();
        for (DWORD i = 0; i < returned; ++i)
            names.push_back(fakes::Utf8(block.Records()[i].lpServiceName));
        if (ok)
            break;
    }
    return names;
}

TEST(FakeApi, InstallsItselfForItsScopeOnly)
{
    platform::ServiceApi* before = &Api();
    {
        ScopedFakeApi fake;
        EXPECT_EQ(&fake, &Api());
        {
            ScopedFakeApi inner;
            EXPECT_EQ(&inner, &Api());
        }
        EXPECT_EQ(&fake, &Api());
    }
    EXPECT_EQ(before, &Api());
}

TEST(FakeApi, ProbeAsksForTheWholeBlockAndFillPacksRecordsThenStrings)
{
    WindowsFake fake;
    fake.AddService("Zeta", "Last by name, first in the database");
    fake.AddService("Alpha", "Alpha service").state = SERVICE_RUNNING;
    fake.AddService("Beep", "Beep").serviceType = SERVICE_KERNEL_DRIVER;   // not SERVICE_WIN32
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    ASSERT_TRUE(scm.IsValid());

    DWORD needed = 0, returned = 0, resume = 0;
    EXPECT_FALSE(Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, NULL, 0,
                                           &needed, &returned, &resume));
    EXPECT_EQ(ERROR_MORE_DATA, GetLastError());
    EXPECT_EQ(0u, returned);
    EXPECT_EQ(fake.EnumBytesW(fake.Service("Zeta")) +
                  fake.EnumBytesW(fake.Service("Alpha")),
              needed);

    Block block(needed);
    ASSERT_TRUE(Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, block.Records(),
                                          block.size, &needed, &returned, &resume));
    ASSERT_EQ(2u, returned);
    EXPECT_EQ(0u, resume);
    ENUM_SERVICE_STATUSW* r = block.Records();
    EXPECT_STREQ(L"Zeta", r[0].lpServiceName);          // database order, not sorted
    EXPECT_STREQ(L"Last by name, first in the database", r[0].lpDisplayName);
    EXPECT_STREQ(L"Alpha", r[1].lpServiceName);
    EXPECT_EQ(DWORD(SERVICE_RUNNING), r[1].ServiceStatus.dwCurrentState);
    const WCHAR* afterRecords = reinterpret_cast<const WCHAR*>(r + 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(block.Holds(r[i].lpServiceName));
        EXPECT_TRUE(block.Holds(r[i].lpDisplayName));
        EXPECT_GE(r[i].lpServiceName, afterRecords);
    }
}

TEST(FakeApi, EnumerationFiltersByState)
{
    WindowsFake fake;
    fake.AddService("Running", "R").state = SERVICE_RUNNING;
    fake.AddService("Stopped", "S");
    fake.AddService("Paused", "P").state = SERVICE_PAUSED;
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ENUMERATE_SERVICE));
    int calls = 0;
    EXPECT_EQ((std::vector<std::string>{"Running", "Paused"}), EnumerateAll(scm, SERVICE_ACTIVE, &calls));
    EXPECT_EQ((std::vector<std::string>{"Stopped"}), EnumerateAll(scm, SERVICE_INACTIVE, &calls));
    EXPECT_EQ(3u, EnumerateAll(scm, SERVICE_STATE_ALL, &calls).size());
}

TEST(FakeApi, FiveThousandServicesComeIn256KbChunksThroughTheResumeHandle)
{
    WindowsFake fake;
    fake.AddServices(5000, "LongServiceNameForChunking");
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));

    DWORD needed = 0, returned = 0, resume = 0;
    Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, NULL, 0, &needed, &returned, &resume);
    ASSERT_GT(needed, 256u * 1024u);

    // A block of the whole size still gets 256 KB at most, and the rest is owed.
    const DWORD total = needed;
    Block block(total);
    EXPECT_FALSE(Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, block.Records(),
                                           block.size, &needed, &returned, &resume));
    EXPECT_EQ(ERROR_MORE_DATA, GetLastError());
    EXPECT_GT(returned, 0u);
    EXPECT_EQ(returned, resume);
    DWORD used = 0;
    for (DWORD i = 0; i < returned; ++i)
        used += fake.EnumBytesW(fake.Service(fakes::Utf8(block.Records()[i].lpServiceName)));
    EXPECT_LE(used, 256u * 1024u);
    EXPECT_EQ(total - used, needed);

    int calls = 0;
    std::vector<std::string> names = EnumerateAll(scm, SERVICE_STATE_ALL, &calls);
    ASSERT_EQ(5000u, names.size());
    EXPECT_EQ("LongServiceNameForChunking00001", names.front());
    EXPECT_EQ("LongServiceNameForChunking05000", names.back());
    EXPECT_EQ(5000u, std::set<std::string>(names.begin(), names.end()).size());
    EXPECT_GE(calls, 3);   // the probe and at least two fills
}

TEST(FakeApi, SmallBlockGetsWholeRecordsOnly)
{
    WindowsFake fake;
    fake.AddServices(3);
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    const DWORD one = fake.EnumBytesW(fake.Service("Svc00001"));
    Block block(2 * one - 1);
    DWORD needed = 0, returned = 0, resume = 0;
    EXPECT_FALSE(Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, block.Records(),
                                           block.size, &needed, &returned, &resume));
    EXPECT_EQ(ERROR_MORE_DATA, GetLastError());
    EXPECT_EQ(1u, returned);
    EXPECT_EQ(1u, resume);
    EXPECT_EQ(2 * one, needed);
}

TEST(FakeApi, ServiceAddedBetweenProbeAndFillMakesTheFillShort)
{
    WindowsFake fake;
    fake.AddServices(10);
    fake.AfterCall(Call::EnumServicesStatusW, 1,
                   [](fakes::FakeServiceApi& f) { f.AddService("Newcomer", "Arrived late"); });
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));

    DWORD needed = 0, returned = 0, resume = 0;
    EXPECT_FALSE(Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, NULL, 0, &needed, &returned, &resume));
    EXPECT_EQ(ERROR_MORE_DATA, GetLastError());   // the hook keeps the call's own last error
    ASSERT_NE(nullptr, fake.Find("Newcomer"));

    Block block(needed);
    EXPECT_FALSE(Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, block.Records(),
                                           block.size, &needed, &returned, &resume));
    EXPECT_EQ(ERROR_MORE_DATA, GetLastError());
    EXPECT_EQ(10u, returned);
    EXPECT_EQ(10u, resume);
    EXPECT_EQ(fake.EnumBytesW(fake.Service("Newcomer")), needed);
}

TEST(FakeApi, ConfigIsPackedAndATooSmallBlockIsToldTheSize)
{
    WindowsFake fake;
    FakeService& s = fake.AddService("Dependent", "Dependent service");
    s.dependencies = {"RpcSs", "+NetworkProvider", "Tcpip"};
    s.startType = SERVICE_AUTO_START;
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    ServiceHandle svc(Api().OpenServiceW(scm, L"dependent", SERVICE_QUERY_CONFIG));   // any case
    ASSERT_TRUE(svc.IsValid());

    DWORD needed = 0;
    EXPECT_FALSE(Api().QueryServiceConfigA(svc, NULL, 0, &needed));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(fake.ConfigBytes(s), needed);

    Block block(needed);
    ASSERT_TRUE(Api().QueryServiceConfigA(svc, block.Config(), block.size, &needed));
    QUERY_SERVICE_CONFIGA* c = block.Config();
    EXPECT_EQ(DWORD(SERVICE_AUTO_START), c->dwStartType);
    EXPECT_STREQ("Dependent service", c->lpDisplayName);
    EXPECT_STREQ("C:\\WINNT\\System32\\Dependent.exe", c->lpBinaryPathName);
    for (const char* p : {c->lpBinaryPathName, c->lpLoadOrderGroup, c->lpDependencies,
                          c->lpServiceStartName, c->lpDisplayName})
        EXPECT_TRUE(block.Holds(p));
    std::vector<std::string> deps;
    for (const char* p = c->lpDependencies; *p != '\0'; p += std::strlen(p) + 1)
        deps.push_back(p);
    EXPECT_EQ(s.dependencies, deps);
}

TEST(FakeApi, LargeConfigNeedsMoreThan2160Bytes)
{
    WindowsFake fake;
    FakeService& s = fake.AddService("Big", "Big");
    for (int i = 0; i < 60; ++i)
        s.dependencies.push_back("DependencyNumber" + std::to_string(i));
    s.binaryPath = "C:\\" + std::string(1500, 'p') + ".exe";
    ASSERT_GT(fake.ConfigBytes(s), 2160u);
    ASSERT_LT(fake.ConfigBytes(s), 8192u);
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    ServiceHandle svc(Api().OpenServiceW(scm, L"Big", SERVICE_QUERY_CONFIG));

    Block small(2160), large(8192);
    DWORD needed = 0;
    EXPECT_FALSE(Api().QueryServiceConfigA(svc, small.Config(), small.size, &needed));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(fake.ConfigBytes(s), needed);
    EXPECT_TRUE(Api().QueryServiceConfigA(svc, large.Config(), large.size, &needed));
    EXPECT_EQ(s.binaryPath, large.Config()->lpBinaryPathName);
}

TEST(FakeApi, EveryHandleIsTrackedUntilClosedOnce)
{
    WindowsFake fake;
    fake.AddService("One", "One");
    SC_HANDLE scm = Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE a = Api().OpenServiceW(scm, L"One", SERVICE_ALL_ACCESS);
    SC_HANDLE b = Api().OpenServiceW(scm, L"One", SERVICE_QUERY_STATUS);
    EXPECT_EQ(1, fake.OpenManagerHandles());
    EXPECT_EQ(2, fake.OpenServiceHandles());
    EXPECT_FALSE(fake.AllReleased());
    EXPECT_NE(std::string("nothing"), fake.Outstanding());

    EXPECT_TRUE(Api().CloseServiceHandle(a));
    EXPECT_FALSE(Api().CloseServiceHandle(a));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_FALSE(Api().CloseHandle(b));                 // not a kernel handle
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_TRUE(Api().CloseServiceHandle(b));
    EXPECT_TRUE(Api().CloseServiceHandle(scm));
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

TEST(FakeApi, NullHandleFailsEveryCallWithInvalidHandle)
{
    WindowsFake fake;
    SERVICE_STATUS status = {};
    DWORD needed = 0, returned = 0, resume = 0;
    HANDLE token = NULL;
    BYTE info[64];
    const std::vector<std::pair<const char*, std::function<BOOL()>>> calls = {
        {"EnumServicesStatusW", [&] { return Api().EnumServicesStatusW(NULL, SERVICE_WIN32, SERVICE_STATE_ALL, NULL, 0, &needed, &returned, &resume); }},
        {"OpenServiceW", [&] { return BOOL(Api().OpenServiceW(NULL, L"x", SERVICE_ALL_ACCESS) != NULL); }},
        {"QueryServiceStatus", [&] { return Api().QueryServiceStatus(NULL, &status); }},
        {"QueryServiceConfigA", [&] { return Api().QueryServiceConfigA(NULL, NULL, 0, &needed); }},
        {"QueryServiceConfigW", [&] { return Api().QueryServiceConfigW(NULL, NULL, 0, &needed); }},
        {"StartServiceA", [&] { return Api().StartServiceA(NULL, 0, NULL); }},
        {"ControlService", [&] { return Api().ControlService(NULL, SERVICE_CONTROL_STOP, &status); }},
        {"ChangeServiceConfigW", [&] { return Api().ChangeServiceConfigW(NULL, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE, NULL, NULL, NULL, NULL, NULL, NULL, NULL); }},
        {"DeleteService", [&] { return Api().DeleteService(NULL); }},
        {"CloseServiceHandle", [&] { return Api().CloseServiceHandle(NULL); }},
        {"OpenThreadToken", [&] { return Api().OpenThreadToken(NULL, TOKEN_QUERY, TRUE, &token); }},
        {"OpenProcessToken", [&] { return Api().OpenProcessToken(NULL, TOKEN_QUERY, &token); }},
        {"GetTokenInformation", [&] { return Api().GetTokenInformation(NULL, TokenGroups, info, sizeof(info), &needed); }},
        {"CloseHandle", [&] { return Api().CloseHandle(NULL); }},
    };
    for (const auto& c : calls) {
        SetLastError(0);
        EXPECT_FALSE(c.second()) << c.first;
        EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError()) << c.first;
    }
    EXPECT_TRUE(fake.AllReleased());
}

TEST(FakeApi, AccessBeyondWhatIsGrantedIsDenied)
{
    WindowsFake fake;
    fake.AddService("Guarded", "Guarded").grantedAccess = SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG;
    fake.SetManagerAccess(SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);

    EXPECT_EQ(nullptr, Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ENUMERATE_SERVICE));
    ASSERT_TRUE(scm.IsValid());

    EXPECT_EQ(nullptr, Api().OpenServiceW(scm, L"Guarded", SERVICE_ALL_ACCESS));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(nullptr, Api().OpenServiceW(scm, L"Guarded", GENERIC_EXECUTE));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());

    // A handle carries only what it asked for.
    ServiceHandle svc(Api().OpenServiceW(scm, L"Guarded", SERVICE_QUERY_STATUS));
    ASSERT_TRUE(svc.IsValid());
    SERVICE_STATUS status = {};
    EXPECT_TRUE(Api().QueryServiceStatus(svc, &status));
    DWORD needed = 0;
    EXPECT_FALSE(Api().QueryServiceConfigA(svc, NULL, 0, &needed));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

TEST(FakeApi, MachineNamesAreAcceptedOrRefusedLikeTheNetworkWould)
{
    WindowsFake fake;
    fake.AddMachine("REMOTE");
    fake.SetMachineError("LOCKED", ERROR_ACCESS_DENIED);
    const std::string local = fake.LocalMachine();
    const struct {
        std::string name;
        bool isNull;
        DWORD error;
    } cases[] = {
        {"", true, ERROR_SUCCESS},
        {"", false, ERROR_SUCCESS},
        {local, false, ERROR_SUCCESS},
        {"\\\\" + local, false, ERROR_SUCCESS},
        {"remote", false, ERROR_SUCCESS},
        {"\\\\REMOTE", false, ERROR_SUCCESS},
        {"NOWHERE", false, RPC_S_SERVER_UNAVAILABLE},
        {"LOCKED", false, ERROR_ACCESS_DENIED},
        {"TWO WORDS", false, ERROR_INVALID_NAME},
        {"   ", false, ERROR_INVALID_NAME},
        {"\\\\", false, ERROR_INVALID_NAME},
        {std::string(300, 'A'), false, ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        SC_HANDLE scm = Api().OpenSCManagerA(c.isNull ? NULL : c.name.c_str(), NULL, SC_MANAGER_ALL_ACCESS);
        if (c.error == ERROR_SUCCESS) {
            EXPECT_NE(nullptr, scm) << c.name;
            Api().CloseServiceHandle(scm);
        } else {
            EXPECT_EQ(nullptr, scm) << c.name;
            EXPECT_EQ(c.error, GetLastError()) << c.name;
        }
    }
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

TEST(FakeApi, CommandsAnswerLikeARealServiceControlManager)
{
    const DWORD both = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    const DWORD start = 0;   // StartServiceA rather than a control
    const struct {
        const char* what;
        DWORD state, accepted, startType, afterStart, command;
        DWORD error, stateAfter;
    } cases[] = {
        {"start", SERVICE_STOPPED, 0, SERVICE_DEMAND_START, SERVICE_RUNNING, start, 0, SERVICE_RUNNING},
        {"start, slow", SERVICE_STOPPED, 0, SERVICE_AUTO_START, SERVICE_START_PENDING, start, 0, SERVICE_START_PENDING},
        {"start disabled", SERVICE_STOPPED, 0, SERVICE_DISABLED, SERVICE_RUNNING, start, ERROR_SERVICE_DISABLED, SERVICE_STOPPED},
        {"start running", SERVICE_RUNNING, both, SERVICE_DEMAND_START, SERVICE_RUNNING, start, ERROR_SERVICE_ALREADY_RUNNING, SERVICE_RUNNING},
        {"stop", SERVICE_RUNNING, SERVICE_ACCEPT_STOP, SERVICE_DEMAND_START, 0, SERVICE_CONTROL_STOP, 0, SERVICE_STOPPED},
        {"stop unaccepted", SERVICE_RUNNING, 0, SERVICE_DEMAND_START, 0, SERVICE_CONTROL_STOP, ERROR_INVALID_SERVICE_CONTROL, SERVICE_RUNNING},
        {"stop stopped", SERVICE_STOPPED, both, SERVICE_DEMAND_START, 0, SERVICE_CONTROL_STOP, ERROR_SERVICE_NOT_ACTIVE, SERVICE_STOPPED},
        {"stop starting", SERVICE_START_PENDING, both, SERVICE_DEMAND_START, 0, SERVICE_CONTROL_STOP, ERROR_SERVICE_CANNOT_ACCEPT_CTRL, SERVICE_START_PENDING},
        {"pause", SERVICE_RUNNING, both, SERVICE_DEMAND_START, 0, SERVICE_CONTROL_PAUSE, 0, SERVICE_PAUSED},
        {"pause unaccepted", SERVICE_RUNNING, SERVICE_ACCEPT_STOP, SERVICE_DEMAND_START, 0, SERVICE_CONTROL_PAUSE, ERROR_INVALID_SERVICE_CONTROL, SERVICE_RUNNING},
        {"continue", SERVICE_PAUSED, both, SERVICE_DEMAND_START, 0, SERVICE_CONTROL_CONTINUE, 0, SERVICE_RUNNING},
    };
    for (const auto& c : cases) {
        WindowsFake fake;
        FakeService& s = fake.AddService("Svc", "Svc");
        s.state = c.state;
        s.controlsAccepted = c.accepted;
        s.startType = c.startType;
        if (c.afterStart != 0)
            s.stateAfterStart = c.afterStart;
        ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
        ServiceHandle svc(Api().OpenServiceW(scm, L"Svc", SERVICE_ALL_ACCESS));
        SERVICE_STATUS status = {};
        SetLastError(0);
        BOOL ok = c.command == start ? Api().StartServiceA(svc, 0, NULL)
                                     : Api().ControlService(svc, c.command, &status);
        EXPECT_EQ(c.error == 0, ok != FALSE) << c.what;
        if (c.error != 0) {
            EXPECT_EQ(c.error, GetLastError()) << c.what;
        }
        EXPECT_EQ(c.stateAfter, s.state) << c.what;
    }
}

TEST(FakeApi, ChangeConfigRecordsEveryArgumentAndChangesOnlyWhatIsGiven)
{
    WindowsFake fake;
    FakeService& s = fake.AddService("Svc", "Shown name");
    s.dependencies = {"RpcSs"};
    s.startName = ".\\Operator";
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    ServiceHandle svc(Api().OpenServiceW(scm, L"Svc", SERVICE_CHANGE_CONFIG));

    ASSERT_TRUE(Api().ChangeServiceConfigW(svc, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE,
                                           NULL, NULL, NULL, NULL, NULL, NULL, L"Shown name"));
    const fakes::ChangeConfigArgs& last = fake.LastChangeConfig();
    EXPECT_EQ(svc.Get(), last.handle);
    EXPECT_EQ("Svc", last.service);
    EXPECT_EQ(DWORD(SERVICE_NO_CHANGE), last.serviceType);
    EXPECT_EQ(DWORD(SERVICE_DISABLED), last.startType);
    EXPECT_EQ(DWORD(SERVICE_NO_CHANGE), last.errorControl);
    EXPECT_FALSE(last.binaryPath || last.loadOrderGroup || last.tagIdGiven || last.dependencies ||
                 last.startName || last.password);
    EXPECT_EQ(std::string("Shown name"), last.displayName.value_or("(null)"));

    EXPECT_EQ(DWORD(SERVICE_DISABLED), s.startType);
    EXPECT_EQ(DWORD(SERVICE_WIN32_OWN_PROCESS), s.serviceType);
    EXPECT_EQ(std::vector<std::string>{"RpcSs"}, s.dependencies);
    EXPECT_EQ(".\\Operator", s.startName);

    // A win32 service cannot be made a boot driver.
    EXPECT_FALSE(Api().ChangeServiceConfigW(svc, SERVICE_NO_CHANGE, SERVICE_BOOT_START, SERVICE_NO_CHANGE,
                                            NULL, NULL, NULL, NULL, NULL, NULL, NULL));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(FakeApi, DeletedServiceGoesWhenItsLastHandleCloses)
{
    WindowsFake fake;
    fake.AddService("Doomed", "Doomed");
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    {
        ServiceHandle svc(Api().OpenServiceW(scm, L"Doomed", SERVICE_ALL_ACCESS));
        ServiceHandle other(Api().OpenServiceW(scm, L"Doomed", SERVICE_QUERY_STATUS));
        ASSERT_TRUE(Api().DeleteService(svc));
        EXPECT_FALSE(Api().DeleteService(svc));
        EXPECT_EQ(ERROR_SERVICE_MARKED_FOR_DELETE, GetLastError());
        EXPECT_FALSE(Api().StartServiceA(svc, 0, NULL));
        EXPECT_EQ(ERROR_SERVICE_MARKED_FOR_DELETE, GetLastError());
        svc.Close();
        ASSERT_NE(nullptr, fake.Find("Doomed"));   // still held by the other handle
        EXPECT_NE(nullptr, ServiceHandle(Api().OpenServiceW(scm, L"Doomed", SERVICE_QUERY_STATUS)).Get());
    }
    // Let go, Windows still lists it for a moment (the next kWindowsDeletionLag calls), and
    // opens no more of it; then it is gone.
    int calls = 0;
    EXPECT_EQ(EnumerateAll(scm, SERVICE_STATE_ALL, &calls), std::vector<std::string>{"Doomed"});
    EXPECT_EQ(nullptr, Api().OpenServiceW(scm, L"Doomed", SERVICE_QUERY_STATUS));
    EXPECT_EQ(ERROR_SERVICE_MARKED_FOR_DELETE, GetLastError());
    SERVICE_STATUS status;
    for (int call = calls + 2; call < fakes::FakeServiceApi::kWindowsDeletionLag; ++call)
        Api().QueryServiceStatus(NULL, &status);
    EXPECT_NE(nullptr, fake.Find("Doomed"));
    Api().QueryServiceStatus(NULL, &status);   // the last call of the moment
    EXPECT_EQ(nullptr, fake.Find("Doomed"));
    EXPECT_EQ(EnumerateAll(scm, SERVICE_STATE_ALL, &calls), std::vector<std::string>{});
    EXPECT_EQ(nullptr, Api().OpenServiceW(scm, L"Doomed", SERVICE_QUERY_STATUS));
    EXPECT_EQ(ERROR_SERVICE_DOES_NOT_EXIST, GetLastError());

    // The moment can be over at once, or last until the script says so.
    fake.AddService("Quick", "Quick");
    fake.SetDeletionLag(1000);
    {
        ServiceHandle svc(Api().OpenServiceW(scm, L"Quick", DELETE));
        ASSERT_TRUE(Api().DeleteService(svc));
    }
    EXPECT_NE(nullptr, fake.Find("Quick"));
    fake.LetDeletedGo();
    EXPECT_EQ(nullptr, fake.Find("Quick"));

    // A running one stays until it has stopped; deleted by another program long enough ago, it
    // then goes at once.
    fake.AddService("Busy", "Busy").state = SERVICE_RUNNING;
    fake.RemoveService("Busy");
    ASSERT_NE(nullptr, fake.Find("Busy"));
    fake.Service("Busy").state = SERVICE_STOPPED;
    Api().QueryServiceStatus(NULL, &status);   // any call lets the fake notice
    EXPECT_EQ(nullptr, fake.Find("Busy"));
}

TEST(FakeApi, FaultsFailTheChosenCallWithTheChosenCode)
{
    WindowsFake fake;
    fake.AddService("Svc", "Svc");
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    SERVICE_STATUS status = {};
    auto open = [&] { return Api().OpenServiceW(scm, L"Svc", SERVICE_QUERY_STATUS); };

    fake.FailAt(Call::OpenServiceW, ERROR_ACCESS_DENIED, 2);
    ServiceHandle first(open());
    EXPECT_TRUE(first.IsValid());
    EXPECT_EQ(nullptr, open());
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    ServiceHandle third(open());
    EXPECT_TRUE(third.IsValid());

    fake.FailFrom(Call::QueryServiceStatus, RPC_S_SERVER_UNAVAILABLE);
    for (int i = 0; i < 3; ++i) {
        status.dwCurrentState = 99;
        EXPECT_FALSE(Api().QueryServiceStatus(first, &status));
        EXPECT_EQ(RPC_S_SERVER_UNAVAILABLE, GetLastError());
        EXPECT_EQ(99u, status.dwCurrentState);   // an injected fault writes nothing
    }
    // Ending the lasting fault leaves a single one of the same call in place.
    fake.FailAt(Call::QueryServiceStatus, ERROR_ACCESS_DENIED, 2);
    fake.ClearLastingFaults(Call::QueryServiceStatus);
    EXPECT_TRUE(Api().QueryServiceStatus(first, &status));
    EXPECT_FALSE(Api().QueryServiceStatus(first, &status));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_TRUE(Api().QueryServiceStatus(first, &status));

    // An injected probe failure leaves bytes-needed as the caller set it.
    fake.FailAt(Call::EnumServicesStatusW, ERROR_ACCESS_DENIED);
    DWORD needed = 0, returned = 0, resume = 0;
    EXPECT_FALSE(Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, NULL, 0, &needed, &returned, &resume));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ(0u, needed);

    // A failed close leaves the handle open.
    fake.FailAt(Call::CloseServiceHandle, ERROR_INVALID_HANDLE);
    EXPECT_FALSE(Api().CloseServiceHandle(third));
    EXPECT_EQ(2, fake.OpenServiceHandles());
}

TEST(FakeApi, EveryCallCanBeMadeToFail)
{
    WindowsFake fake;
    fake.AddService("Svc", "Svc").state = SERVICE_RUNNING;
    SC_HANDLE scm = Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE svc = Api().OpenServiceW(scm, L"Svc", SERVICE_ALL_ACCESS);
    HANDLE token = NULL;
    Api().OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID sid = NULL;
    Api().AllocateAndInitializeSid(&nt, 2, 32, 544, 0, 0, 0, 0, 0, 0, &sid);
    SERVICE_STATUS status = {};
    DWORD needed = 0, returned = 0, resume = 0;
    BYTE info[4096];
    HANDLE out = NULL;
    PSID outSid = NULL;

    const std::vector<std::pair<Call, std::function<BOOL()>>> calls = {
        {Call::OpenSCManagerA, [&] { return BOOL(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS) != NULL); }},
        {Call::EnumServicesStatusW, [&] { return Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, NULL, 0, &needed, &returned, &resume) || GetLastError() == ERROR_MORE_DATA; }},
        {Call::OpenServiceW, [&] { return BOOL(Api().OpenServiceW(scm, L"Svc", SERVICE_ALL_ACCESS) != NULL); }},
        {Call::QueryServiceStatus, [&] { return Api().QueryServiceStatus(svc, &status); }},
        {Call::QueryServiceConfigA, [&] { return Api().QueryServiceConfigA(svc, reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(info), sizeof(info), &needed); }},
        {Call::QueryServiceConfigW, [&] { return Api().QueryServiceConfigW(svc, reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(info), sizeof(info), &needed); }},
        {Call::StartServiceA, [&] { return Api().StartServiceA(svc, 0, NULL) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING; }},
        {Call::ControlService, [&] { return Api().ControlService(svc, SERVICE_CONTROL_INTERROGATE, &status); }},
        {Call::ChangeServiceConfigW, [&] { return Api().ChangeServiceConfigW(svc, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, NULL, NULL, NULL, NULL, NULL, NULL, NULL); }},
        {Call::DeleteService, [&] { return Api().DeleteService(svc) || GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE; }},
        {Call::CloseServiceHandle, [&] { return Api().CloseServiceHandle(svc); }},
        {Call::OpenThreadToken, [&] { return Api().OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &out) || GetLastError() == ERROR_NO_TOKEN; }},
        {Call::OpenProcessToken, [&] { return Api().OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &out); }},
        {Call::GetTokenInformation, [&] { return Api().GetTokenInformation(token, TokenGroups, info, sizeof(info), &needed); }},
        {Call::CloseHandle, [&] { return Api().CloseHandle(token); }},
        {Call::AllocateAndInitializeSid, [&] { return Api().AllocateAndInitializeSid(&nt, 1, 0, 0, 0, 0, 0, 0, 0, 0, &outSid); }},
        {Call::FreeSid, [&] { return BOOL(Api().FreeSid(sid) == NULL); }},
    };
    ASSERT_EQ(size_t(fakes::kCallKinds), calls.size());
    DWORD code = 40000;
    for (const auto& c : calls) {
        ++code;
        fake.FailAt(c.first, code);
        const int before = fake.CallCount(c.first);
        SetLastError(0);
        EXPECT_FALSE(c.second()) << fakes::CallName(c.first);
        EXPECT_EQ(code, GetLastError()) << fakes::CallName(c.first);
        EXPECT_EQ(before + 1, fake.CallCount(c.first)) << fakes::CallName(c.first);
        EXPECT_FALSE(fake.Log().back().ok);
        EXPECT_EQ(code, fake.Log().back().error);
    }
    // The faults were one-shot: the same calls now succeed and release what they hold.
    EXPECT_TRUE(Api().CloseServiceHandle(svc));
    EXPECT_TRUE(Api().CloseServiceHandle(scm));
    EXPECT_TRUE(Api().CloseHandle(token));
    EXPECT_EQ(nullptr, Api().FreeSid(sid));
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

TEST(FakeApi, LogsTheArgumentsTestsAssertOn)
{
    WindowsFake fake;
    fake.AddMachine("FAR");
    fake.AddService("Svc", "Svc").state = SERVICE_RUNNING;
    ServiceHandle scm(Api().OpenSCManagerA("\\\\FAR", NULL, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
    ServiceHandle svc(Api().OpenServiceW(scm, L"Svc", SERVICE_STOP | SERVICE_CHANGE_CONFIG));
    SERVICE_STATUS status;
    Api().ControlService(svc, SERVICE_CONTROL_STOP, &status);
    Api().ChangeServiceConfigW(svc, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE,
                               NULL, NULL, NULL, NULL, NULL, NULL, L"Svc");
    svc.Close();
    scm.Close();

    ASSERT_EQ(6u, fake.Log().size()) << fake.LogText();
    const fakes::LoggedCall open = fake.LastCall(Call::OpenSCManagerA);
    EXPECT_EQ(std::string("\\\\FAR"), open.name.value_or("(null)"));
    EXPECT_FALSE(open.name2.has_value());
    EXPECT_EQ(DWORD(SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE), open.access);
    const fakes::LoggedCall openSvc = fake.LastCall(Call::OpenServiceW);
    EXPECT_EQ(open.returned, openSvc.handle);
    EXPECT_EQ(std::string("Svc"), openSvc.name.value_or("(null)"));
    EXPECT_EQ(DWORD(SERVICE_STOP | SERVICE_CHANGE_CONFIG), openSvc.access);
    EXPECT_EQ(DWORD(SERVICE_CONTROL_STOP), fake.LastCall(Call::ControlService).code);
    const std::vector<fakes::LoggedCall> changes = fake.Calls(Call::ChangeServiceConfigW);
    ASSERT_EQ(1u, changes.size());
    const fakes::LoggedCall& change = changes[0];
    EXPECT_EQ(DWORD(SERVICE_AUTO_START), change.code);
    EXPECT_EQ(std::string("Svc"), change.name.value_or("(null)"));
    EXPECT_EQ(2, fake.CallCount(Call::CloseServiceHandle));

    fake.ClearLog();
    EXPECT_TRUE(fake.Log().empty());
    EXPECT_EQ(0, fake.CallCount(Call::CloseServiceHandle));
}

TEST(FakeApi, NamesAreUtf8InTheScriptAndTheLog)
{
    WindowsFake fake;
    const std::string name = "qm\xC3\x89toile";            // qmÉtoile
    fake.AddService(name, "Shown name");
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ALL_ACCESS));
    ServiceHandle wide(Api().OpenServiceW(scm, L"qm\x00C9toile", SERVICE_CHANGE_CONFIG));
    ASSERT_TRUE(wide.IsValid());
    ASSERT_TRUE(Api().ChangeServiceConfigW(wide, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                           NULL, NULL, NULL, NULL, NULL, NULL, L"Neu \x263A"));

    EXPECT_EQ(fake.LastCall(Call::OpenServiceW).name.value_or("(null)"), name);
    EXPECT_EQ(fake.LastChangeConfig().service, name);
    EXPECT_EQ(fake.Service(name).displayName, "Neu \xE2\x98\xBA");
    EXPECT_NE(fake.LogText().find(name), std::string::npos) << fake.LogText();
}

// The Administrators group as the gate builds it.
struct AdminSid {
    AdminSid()
    {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                 0, 0, 0, 0, 0, 0, &sid);
    }
    ~AdminSid() { FreeSid(sid); }
    PSID sid = NULL;
};

// Where the Administrators group sits in a token's list, or -1.
int AdminPosition(const TOKEN_GROUPS* groups)
{
    AdminSid admin;
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        if (EqualSid(groups->Groups[i].Sid, admin.sid))
            return static_cast<int>(i);
    }
    return -1;
}

TEST(FakeApi, TokensAreScriptedLikeWinesByDefault)
{
    WindowsFake fake;
    HANDLE token = NULL;
    EXPECT_FALSE(Api().OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(ERROR_NO_TOKEN, GetLastError());
    ASSERT_TRUE(Api().OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_EQ(1, fake.OpenTokenHandles());

    Block block(1024);
    DWORD length = 0;
    ASSERT_TRUE(Api().GetTokenInformation(token, TokenGroups, block.words.data(), block.size, &length));
    const TOKEN_GROUPS* groups = static_cast<const TOKEN_GROUPS*>(static_cast<void*>(block.words.data()));
    EXPECT_EQ(4u, groups->GroupCount);
    EXPECT_EQ(3, AdminPosition(groups));
    EXPECT_EQ(std::string("process"), fake.LastCall(Call::GetTokenInformation).name.value_or("?"));
    EXPECT_TRUE(Api().CloseHandle(token));
    EXPECT_EQ(0, fake.OpenTokenHandles());
}

TEST(FakeApi, TokenGroupListsFollowTheirScript)
{
    TokenScript denyOnly = TokenScript::Admin();
    denyOnly.adminAttributes = SE_GROUP_USE_FOR_DENY_ONLY;
    denyOnly.adminIndex = 0;
    const struct {
        const char* what;
        TokenScript token;
        DWORD count;
        int adminAt;
    } cases[] = {
        {"admin", TokenScript::Admin(), 4, 3},
        {"user", TokenScript::User(), 4, -1},
        {"deny-only admin first", denyOnly, 4, 0},
        {"admin among 100", TokenScript::Admin(100), 100, 99},
    };
    for (const auto& c : cases) {
        WindowsFake fake;
        fake.SetThreadToken(c.token);
        HANDLE token = NULL;
        ASSERT_TRUE(Api().OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) << c.what;
        const DWORD bytes = fakes::FakeServiceApi::GroupListBytes(c.token);
        Block block(bytes);
        DWORD length = 0;
        ASSERT_TRUE(Api().GetTokenInformation(token, TokenGroups, block.words.data(), block.size, &length)) << c.what;
        EXPECT_EQ(bytes, length);
        const TOKEN_GROUPS* groups = static_cast<const TOKEN_GROUPS*>(static_cast<void*>(block.words.data()));
        EXPECT_EQ(c.count, groups->GroupCount) << c.what;
        EXPECT_EQ(c.adminAt, AdminPosition(groups)) << c.what;
        if (c.adminAt >= 0) {
            EXPECT_EQ(c.token.adminAttributes, groups->Groups[c.adminAt].Attributes) << c.what;
        }
        for (DWORD i = 0; i < groups->GroupCount; ++i)
            EXPECT_TRUE(block.Holds(groups->Groups[i].Sid) && IsValidSid(groups->Groups[i].Sid));
        EXPECT_EQ(std::string("thread"), fake.Log().back().name.value_or("?"));
        Api().CloseHandle(token);
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    }
}

TEST(FakeApi, GroupListLongerThan1024BytesIsRefusedWithItsSize)
{
    WindowsFake fake;
    fake.SetProcessToken(TokenScript::Admin(100));
    HANDLE token = NULL;
    ASSERT_TRUE(Api().OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    Block block(1024);
    DWORD length = 0;
    EXPECT_FALSE(Api().GetTokenInformation(token, TokenGroups, block.words.data(), 1024, &length));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_GT(length, 1024u);
    EXPECT_EQ(fakes::FakeServiceApi::GroupListBytes(TokenScript::Admin(100)), length);
    Api().CloseHandle(token);
}

TEST(FakeApi, TokenOpenFailuresAndSidsAreScripted)
{
    WindowsFake fake;
    fake.SetThreadToken(TokenScript::Failing(ERROR_ACCESS_DENIED));
    fake.SetProcessToken(TokenScript::Failing(ERROR_NOT_ENOUGH_MEMORY));
    HANDLE token = NULL;
    EXPECT_FALSE(Api().OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_FALSE(Api().OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, GetLastError());
    EXPECT_EQ(0, fake.OpenTokenHandles());

    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID sid = NULL;
    ASSERT_TRUE(Api().AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                               0, 0, 0, 0, 0, 0, &sid));
    AdminSid admin;
    EXPECT_TRUE(EqualSid(sid, admin.sid));
    EXPECT_EQ(1, fake.UnfreedSids());
    EXPECT_EQ(nullptr, Api().FreeSid(sid));
    EXPECT_EQ(0, fake.UnfreedSids());
}

} // namespace
