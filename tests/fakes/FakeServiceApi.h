// FakeServiceApi: a scripted service database and scripted access tokens that take the place
// of advapi32 in tests. It answers every call of platform::ServiceApi the way the real service
// control manager does where the program relies on it (the enumeration's probe-and-fill
// contract and 256 KB chunks, packed configuration records, access rights, the error codes of
// refused commands, invalid handles), counts and logs every call, and can make any call fail.
//
//   ScopedFakeApi fake;                              // installed until the end of the scope
//   fake.AddService("Spooler", "Print Spooler").state = SERVICE_RUNNING;
//   fake.FailAt(Call::QueryServiceStatus, ERROR_ACCESS_DENIED);   // the next one fails
//   ... drive the code under test ...
//   EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
//
// All machines it accepts share the one database. "nth" arguments count calls of that kind
// from the moment the fault or hook is set up: 1 is the next call. A NULL or unknown handle
// fails with ERROR_INVALID_HANDLE, a NULL output pointer with ERROR_INVALID_PARAMETER.
#ifndef QUILLMOOR_TESTS_FAKES_FAKESERVICEAPI_H
#define QUILLMOOR_TESTS_FAKES_FAKESERVICEAPI_H

#include "platform/ServiceApi.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fakes {

// The calls of the seam, to name them in faults, hooks, counters and the log.
enum class Call {
    OpenSCManagerA,
    EnumServicesStatusA,
    OpenServiceA,
    QueryServiceStatus,
    QueryServiceConfigA,
    StartServiceA,
    ControlService,
    ChangeServiceConfigA,
    DeleteService,
    CloseServiceHandle,
    OpenThreadToken,
    OpenProcessToken,
    GetTokenInformation,
    CloseHandle,
    AllocateAndInitializeSid,
    FreeSid,
};
constexpr int kCallKinds = static_cast<int>(Call::FreeSid) + 1;
const char* CallName(Call call);

// One scripted service. The fields are what the calls report; a test may change any of them
// at any time (as another program would).
struct FakeService {
    std::string name;                              // the key name; fixed once added
    std::string displayName;
    DWORD serviceType = SERVICE_WIN32_OWN_PROCESS;
    DWORD state = SERVICE_STOPPED;                 // dwCurrentState
    DWORD controlsAccepted = SERVICE_ACCEPT_STOP;
    DWORD win32ExitCode = NO_ERROR;
    DWORD startType = SERVICE_DEMAND_START;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    std::string binaryPath;                        // AddService: C:\WINNT\System32\<name>.exe
    std::string loadOrderGroup;
    DWORD tagId = 0;
    std::vector<std::string> dependencies;         // services and groups (groups start with '+')
    std::string startName = "LocalSystem";
    // The rights its security grants: OpenServiceA asking for more fails with access denied.
    DWORD grantedAccess = SERVICE_ALL_ACCESS;
    // Where the commands lead (a pending state stays until the test moves it on).
    DWORD stateAfterStart = SERVICE_RUNNING;
    DWORD stateAfterStop = SERVICE_STOPPED;
    DWORD stateAfterPause = SERVICE_PAUSED;
    DWORD stateAfterContinue = SERVICE_RUNNING;
    // Set by DeleteService; the service goes away once it is stopped and its last handle is
    // closed. Until then it is still listed and can be opened and queried.
    bool markedForDelete = false;
    int openHandles = 0;                           // kept by the fake; read only
};

// A scripted access token for the administrator gate.
struct TokenScript {
    DWORD openError = 0;     // non-zero: opening this token fails with this code
    bool admin = true;       // the local Administrators group is among the groups
    DWORD adminAttributes = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
    unsigned groups = 4;     // groups in all, Administrators included when admin
    int adminIndex = -1;     // its place in the list; -1: last

    static TokenScript Admin(unsigned groups = 4);
    static TokenScript User(unsigned groups = 4);
    static TokenScript Failing(DWORD error);      // e.g. ERROR_NO_TOKEN for a thread token
};

// One call as the fake saw it. The fields a call fills, besides call, ok and error:
//   OpenSCManagerA        name = machine, name2 = database, access, returned
//   EnumServicesStatusA   handle, code = service type, code2 = state, code3 = resume handle
//                         passed in (0 when none), size = buffer size
//   OpenServiceA          handle = manager, name = service, access, returned
//   QueryServiceStatus    handle
//   QueryServiceConfigA   handle, size = buffer size
//   StartServiceA         handle, code = argument count, code2 = 1 if an argument vector
//   ControlService        handle, code = control
//   ChangeServiceConfigA  handle, code = start type, code2 = service type, code3 = error
//                         control, name = display name (all arguments: LastChangeConfig())
//   DeleteService, CloseServiceHandle   handle
//   OpenThreadToken       handle = thread, access, code = OpenAsSelf, returned
//   OpenProcessToken      handle = process, access, returned
//   GetTokenInformation   handle = token, name = "thread" or "process", code = class,
//                         size = buffer length
//   CloseHandle           handle, name = "thread"/"process" when it is a token of the fake
//   AllocateAndInitializeSid  code = sub-authority count, code2 = sub 0, code3 = sub 1
//   FreeSid               handle = the SID
// name and name2 are empty (no value) when the call got NULL.
struct LoggedCall {
    Call call = Call::OpenSCManagerA;
    HANDLE handle = NULL;
    std::optional<std::string> name;
    std::optional<std::string> name2;
    DWORD access = 0;
    DWORD code = 0;
    DWORD code2 = 0;
    DWORD code3 = 0;
    DWORD size = 0;
    HANDLE returned = NULL;
    BOOL ok = FALSE;
    DWORD error = 0;        // the last error a failing call set

    std::string ToString() const;
};

// Every argument of a ChangeServiceConfigA call; strings and the tag pointer are empty (no
// value) when NULL was passed.
struct ChangeConfigArgs {
    SC_HANDLE handle = NULL;
    std::string service;    // the key name of the service the handle named, if any
    DWORD serviceType = 0;
    DWORD startType = 0;
    DWORD errorControl = 0;
    std::optional<std::string> binaryPath;
    std::optional<std::string> loadOrderGroup;
    bool tagIdGiven = false;
    std::optional<std::vector<std::string>> dependencies;
    std::optional<std::string> startName;
    std::optional<std::string> password;
    std::optional<std::string> displayName;
};

class FakeServiceApi : public platform::ServiceApi {
public:
    FakeServiceApi();
    ~FakeServiceApi() override;

    FakeServiceApi(const FakeServiceApi&) = delete;
    FakeServiceApi& operator=(const FakeServiceApi&) = delete;

    // The service database. Services are enumerated in the order they were added; names are
    // matched without regard to case, as the real one does.
    FakeService& AddService(const std::string& name, const std::string& displayName);
    // count services "<prefix>00001"... with display names "<prefix> service 00001"...
    void AddServices(unsigned count, const std::string& prefix = "Svc");
    FakeService* Find(const std::string& name);
    FakeService& Service(const std::string& name);   // throws std::out_of_range when absent
    // Deleted by another program: marked for delete, gone when stopped and unopened.
    void RemoveService(const std::string& name);
    size_t ServiceCount() const { return m_services.size(); }
    // The bytes QueryServiceConfigA needs for this service's configuration.
    DWORD ConfigBytes(const FakeService& service) const;
    // The bytes one enumeration record of this service takes (record and its two strings).
    static DWORD EnumBytes(const FakeService& service);

    // Machines. Accepted: NULL, "", the local computer name and every added machine, with or
    // without two leading backslashes. A name with blanks, control characters or any of
    // "*/:<>?\| or longer than 255 characters: ERROR_INVALID_NAME. Any other name: the
    // unknown-machine error, RPC_S_SERVER_UNAVAILABLE unless set.
    void AddMachine(const std::string& name);
    void SetMachineError(const std::string& name, DWORD error);
    void SetUnknownMachineError(DWORD error) { m_unknownMachineError = error; }
    const std::string& LocalMachine() const { return m_localMachine; }
    // The rights the manager grants (SC_MANAGER_ALL_ACCESS unless set).
    void SetManagerAccess(DWORD granted) { m_managerAccess = granted; }
    // Most data one EnumServicesStatusA call returns (256 KB, as the real one).
    void SetEnumLimit(DWORD bytes) { m_enumLimit = bytes; }

    // Tokens. Defaults as under Wine: no thread token (ERROR_NO_TOKEN), an administrator's
    // process token.
    void SetThreadToken(const TokenScript& token) { m_threadToken = token; }
    void SetProcessToken(const TokenScript& token) { m_processToken = token; }
    // The bytes GetTokenInformation(TokenGroups) needs for this token.
    static DWORD GroupListBytes(const TokenScript& token);

    // Faults: the call fails with error (last error set, no output written, nothing done).
    void FailAt(Call call, DWORD error, int nth = 1);     // only the nth call from now
    void FailFrom(Call call, DWORD error, int nth = 1);   // the nth from now and every later one
    void ClearFaults() { m_faults.clear(); }
    // Runs action right after the nth call of that kind from now, before it returns to the
    // caller (the call's result and last error are kept), e.g. to add a service between the
    // probe and the fill of an enumeration.
    void AfterCall(Call call, int nth, std::function<void(FakeServiceApi&)> action);

    // Observations.
    const std::vector<LoggedCall>& Log() const { return m_log; }
    std::vector<LoggedCall> Calls(Call call) const;
    LoggedCall LastCall(Call call) const;        // a copy; call == call and ok FALSE if none
    std::string LogText() const;                 // one call a line, for failure messages
    int CallCount(Call call) const { return m_counts[static_cast<int>(call)]; }
    void ClearLog();                             // the log and the counters
    void SetLogging(bool on) { m_logging = on; } // off: counters only (soak runs)
    const ChangeConfigArgs& LastChangeConfig() const { return m_lastChange; }
    int OpenServiceHandles() const { return CountHandles(HandleKind::Service); }
    int OpenManagerHandles() const { return CountHandles(HandleKind::Manager); }
    int OpenTokenHandles() const { return CountHandles(HandleKind::Token); }
    int UnfreedSids() const { return static_cast<int>(m_sids.size()); }
    bool AllReleased() const { return m_handles.empty() && m_sids.empty(); }
    std::string Outstanding() const;             // the handles and SIDs still open, as text

    // platform::ServiceApi
    SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access) override;
    BOOL EnumServicesStatusA(SC_HANDLE manager, DWORD serviceType, DWORD serviceState,
                             LPENUM_SERVICE_STATUSA services, DWORD bufSize,
                             LPDWORD bytesNeeded, LPDWORD servicesReturned,
                             LPDWORD resumeHandle) override;
    SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD access) override;
    BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) override;
    BOOL QueryServiceConfigA(SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config, DWORD bufSize,
                             LPDWORD bytesNeeded) override;
    BOOL StartServiceA(SC_HANDLE service, DWORD argc, LPCSTR* argv) override;
    BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) override;
    BOOL ChangeServiceConfigA(SC_HANDLE service, DWORD serviceType, DWORD startType,
                              DWORD errorControl, LPCSTR binaryPathName, LPCSTR loadOrderGroup,
                              LPDWORD tagId, LPCSTR dependencies, LPCSTR serviceStartName,
                              LPCSTR password, LPCSTR displayName) override;
    BOOL DeleteService(SC_HANDLE service) override;
    BOOL CloseServiceHandle(SC_HANDLE handle) override;
    BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, PHANDLE token) override;
    BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) override;
    BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info,
                             DWORD infoLength, PDWORD returnLength) override;
    BOOL CloseHandle(HANDLE handle) override;
    BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0,
                                  DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5,
                                  DWORD sub6, DWORD sub7, PSID* sid) override;
    PVOID FreeSid(PSID sid) override;

private:
    enum class HandleKind { Manager, Service, Token };
    struct OpenHandle {
        HandleKind kind;
        DWORD access;
        FakeService* service;     // Service
        bool threadToken;         // Token
        TokenScript token;        // Token: the script it was opened from
    };
    struct Fault {
        Call call;
        DWORD error;
        int at;                   // the call number (of all calls of that kind) that fails
        bool onwards;
    };
    struct Hook {
        Call call;
        int at;
        std::function<void(FakeServiceApi&)> action;
    };
    class CallScope;

    HANDLE NewHandle(const OpenHandle& handle);
    OpenHandle* FindHandle(HANDLE handle, HandleKind kind);
    int CountHandles(HandleKind kind) const;
    DWORD CheckMachine(LPCSTR machine) const;
    void RemoveDeleted();
    void FillStatus(const FakeService& service, LPSERVICE_STATUS status) const;

    std::vector<std::unique_ptr<FakeService>> m_services;   // in enumeration order
    std::map<std::string, FakeService*> m_index;            // by upper-case key name
    std::string m_localMachine;
    std::set<std::string> m_machines;            // upper case
    std::map<std::string, DWORD> m_machineErrors;
    DWORD m_unknownMachineError = RPC_S_SERVER_UNAVAILABLE;
    DWORD m_managerAccess = SC_MANAGER_ALL_ACCESS;
    DWORD m_enumLimit = 256 * 1024;
    TokenScript m_threadToken = TokenScript::Failing(ERROR_NO_TOKEN);
    TokenScript m_processToken = TokenScript::Admin();

    std::map<HANDLE, OpenHandle> m_handles;      // open ones only; values are never reused
    UINT_PTR m_nextHandle = 0x5C0000;
    std::set<PSID> m_sids;
    int m_pendingDeletes = 0;

    std::vector<Fault> m_faults;
    std::vector<Hook> m_hooks;
    std::vector<LoggedCall> m_log;
    bool m_logging = true;
    int m_counts[kCallKinds] = {};
    int m_totals[kCallKinds] = {};              // never cleared: faults and hooks count here
    ChangeConfigArgs m_lastChange;
};

// A FakeServiceApi that is platform::Api() for as long as it lives.
class ScopedFakeApi : public FakeServiceApi {
public:
    ScopedFakeApi() : m_previous(platform::SetApi(this)) {}
    ~ScopedFakeApi() override { platform::SetApi(m_previous); }

private:
    platform::ServiceApi* m_previous;
};

} // namespace fakes

#endif
