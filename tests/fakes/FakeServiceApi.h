// FakeServiceApi: a scripted service database and scripted access tokens that take the place
// of advapi32 in tests. It answers every call of platform::ServiceApi the way a real service
// control manager does where the program relies on it, counts and logs every call, and can
// make any call fail. It models two managers (Contract):
//
//   Windows  the documented contract: an enumeration call hands out at most SetEnumLimit bytes
//            (256 KB) of whole records, moves the resume handle past them and says
//            ERROR_MORE_DATA with the bytes the rest needs; a configuration query asks for the
//            exact size of its own form and reports the dependencies; opens beyond a service's
//            security or the manager's fail, and so do machines that cannot be reached and
//            databases other than the active one (ERROR_INVALID_NAME for a name it does not
//            know); a successful open of the manager leaves the last error 0; a service marked
//            for delete cannot be started, and one that is stopped and unopened is still
//            listed for a moment (SetDeletionLag); a control refused for the state the
//            service is in or for not being accepted hands back the service's status. A display
//            name stored as a reference to a string resource is handed out as the text it
//            resolves to (SetResourceString), by the configuration queries and the enumeration
//            alike, and a change that passes a display name stores what it was passed: the text
//            a query handed out, passed back, replaces the reference for good.
//   Wine     Wine 8's services.exe and advapi32, as tests/contract proves against them:
//            EnumServicesStatusW writes the records that fit and counts those, asks for the
//            whole wide size and never reads or moves the resume handle;
//            QueryServiceConfigA asks for the wide size. No dependencies are ever
//            reported. A display name stored as a reference is handed out as stored, never
//            resolved. No open is refused: no service security, every machine name reaches
//            the local manager (and ReachesOtherMachines says so). A service marked for
//            delete can still be started; a stop reaches a starting service (which may refuse
//            it); a control the service does not accept leaves no status. Display names clash
//            with display names only; any error
//            control is taken; service names have no length limit but no slashes.
//
// One rule of Windows beside the managers, which the fake does not model and Wine does not
// enforce, so that only the program's own start-up keeps it (tests/a11y/test_apartment.cpp):
// a thread that hands an object to another process must have joined a COM apartment itself.
// The accessible objects a screen reader asks the controls for are handed over by
// LresultFromObject, which marshals them as CoMarshalInterface does and fails as it does;
// COM fails every call but a few allocators with CO_E_NOTINITIALIZED on a thread that has not
// called CoInitializeEx, and every successful call (S_FALSE too) is to be balanced by
// CoUninitialize. Windows 2000 and XP make no apartment for a thread by themselves; Wine's
// imm32 makes one implicitly when a window of the thread is activated. Sources: Microsoft's
// pages on LresultFromObject (learn.microsoft.com/windows/win32/api/oleacc/
// nf-oleacc-lresultfromobject, and the Active Accessibility SDK's: "This function can return
// other values, identical to those returned by the CoMarshalInterface OLE function") and on
// CoInitializeEx (learn.microsoft.com/windows/win32/api/combaseapi/nf-combaseapi-coinitializeex).
//
//   ScopedFakeApi fake;                              // installed until the end of the scope
//   fake.AddService("Spooler", "Print Spooler").state = SERVICE_RUNNING;
//   fake.FailAt(Call::QueryServiceStatus, ERROR_ACCESS_DENIED);   // the next one fails
//   ... drive the code under test ...
//   EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
//
// A new fake takes its contract from the environment (QUILLMOOR_FAKE_CONTRACT=wine or windows;
// Windows when unset), so that one test program runs against both; a test that depends on one
// of them says so with SetContract.
//
// Names and every other string of the database are UTF-8. The wide calls take and hand out
// UTF-16; the ANSI calls convert through the ANSI code page as both managers do
// (WideCharToMultiByte(CP_ACP, 0), best fit allowed, for what they hand out;
// MultiByteToWideChar(CP_ACP) for what they are given), so a name outside the code page comes
// back as a look-alike from the ANSI calls.
// Names are matched without regard to the case of ASCII letters, as Wine's manager does.
//
// All machines it accepts share the one database. "nth" arguments count calls of that kind
// from the moment the fault or hook is set up: 1 is the next call. A NULL or unknown handle
// fails with ERROR_INVALID_HANDLE; a NULL service name, status of QueryServiceStatus or count
// of an enumeration with ERROR_INVALID_ADDRESS (Wine's EnumServicesStatusW:
// ERROR_INVALID_PARAMETER); a NULL status of ControlService with ERROR_INVALID_PARAMETER
// (Wine: ERROR_INVALID_ADDRESS). An enumeration checks its arguments before the right (a type
// or state it does not know: ERROR_INVALID_PARAMETER) and says 0 bytes needed and 0 services
// on every such failure. A service stored without a display name is handed out under its key
// name (Wine: an empty one, and none at all by the enumerations); a stop leaves the service
// accepting no controls.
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

// The service control manager the fake behaves like.
enum class Contract { Windows, Wine };
const char* ContractName(Contract contract);
// The contract of a new fake in this process: QUILLMOOR_FAKE_CONTRACT, Windows when unset.
Contract DefaultContract();

// The calls of the seam, to name them in faults, hooks, counters and the log.
enum class Call {
    OpenSCManagerA,
    EnumServicesStatusW,
    OpenServiceW,
    QueryServiceStatus,
    QueryServiceConfigA,
    QueryServiceConfigW,
    StartServiceA,
    ControlService,
    ChangeServiceConfigW,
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
// at any time (as another program would). Strings are UTF-8.
struct FakeService {
    std::string name;                              // the key name; fixed once added
    // As stored: plain text, or a reference to a string resource of a program file
    // ("@%SystemRoot%\system32\x.dll,-101"), as most built-in services of Vista and later
    // keep theirs. What the calls hand out for it: FakeServiceApi::DisplayNameOf.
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
    // Services and groups (groups start with '+'); kept but never reported under Wine.
    std::vector<std::string> dependencies;
    std::string startName = "LocalSystem";
    // The rights its security grants: an open asking for more fails with access denied.
    // Windows only; Wine's manager grants every open what it asks for.
    DWORD grantedAccess = SERVICE_ALL_ACCESS;
    // Where the commands lead (a pending state stays until the test moves it on).
    DWORD stateAfterStart = SERVICE_RUNNING;
    DWORD stateAfterStop = SERVICE_STOPPED;
    DWORD stateAfterPause = SERVICE_PAUSED;
    DWORD stateAfterContinue = SERVICE_RUNNING;
    // Set by DeleteService; the service goes away once it is stopped and its last handle is
    // closed (Windows: a moment later, see SetDeletionLag). Until then it is still listed and
    // can be opened and queried.
    bool markedForDelete = false;
    int openHandles = 0;                           // kept by the fake; read only
    // Windows: let go by the manager, but still listed for this many more calls to the fake
    // (SetDeletionLag), and not to be opened; -1 until let go. Kept by the fake; read only.
    int lingerCalls = -1;
};

// Enumeration answers of a manager that bends the rules, on top of the contract in force. The
// defaults change nothing.
struct EnumScript {
    // What a call says when the block is too small: ERROR_MORE_DATA as documented, or e.g.
    // ERROR_INSUFFICIENT_BUFFER.
    DWORD moreError = ERROR_MORE_DATA;
    // Every nth call with a block hands out nothing: it answers as a call without a block from
    // the same place would (no record, "more", the rest's size), while there is more to give.
    int emptyEvery = 0;
    // ... and such an empty call moves the resume handle one record on all the same.
    bool emptyMovesResume = false;
    // Every "more" answer asks for this many bytes less than the rest needs (when it needs
    // more than that), as a list that grows between the calls makes it do.
    DWORD neededShortBy = 0;
    // Non-zero: every "more" answer from call neededFrom on (1: the next) asks for this many
    // bytes, whatever it needs.
    DWORD needed = 0;
    int neededFrom = 1;
    // Every call with a block counts this many records more than it wrote.
    DWORD countedExtra = 0;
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

// One call as the fake saw it; names are UTF-8, whichever form of the call passed them. The
// fields a call fills, besides call, ok and error:
//   OpenSCManagerA        name = machine, name2 = database, access, returned
//   EnumServicesStatusW   handle, code = service type, code2 = state, code3 = resume handle
//                         passed in (0 when none), size = buffer size
//   OpenServiceW          handle = manager, name = service, access, returned
//   QueryServiceStatus    handle
//   QueryServiceConfigA/W handle, size = buffer size
//   StartServiceA         handle, code = argument count, code2 = 1 if an argument vector
//   ControlService        handle, code = control
//   ChangeServiceConfigW  handle, code = start type, code2 = service type, code3 = error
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

// Every argument of a ChangeServiceConfigW call, strings in UTF-8; strings and the tag
// pointer are empty (no value) when NULL was passed.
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

    // The manager it behaves like; DefaultContract() until set.
    void SetContract(Contract contract) { m_contract = contract; }
    Contract GetContract() const { return m_contract; }

    // The service database. Services are enumerated in the order they were added; names (UTF-8)
    // are matched without regard to the case of ASCII letters, as the real one does.
    FakeService& AddService(const std::string& name, const std::string& displayName);
    // count services "<prefix>00001"... with display names "<prefix> service 00001"...
    void AddServices(unsigned count, const std::string& prefix = "Svc");
    FakeService* Find(const std::string& name);
    FakeService& Service(const std::string& name);   // throws std::out_of_range when absent
    // Deleted by another program long enough ago: marked for delete, gone as soon as it is
    // stopped and unopened, with no lag.
    void RemoveService(const std::string& name);
    // Windows lets a deleted service go a moment after it has stopped and its last handle is
    // closed, even one that no program holds (its own conformance tests wait a second before
    // they create it again): meanwhile it is still enumerated, and an open of it fails with
    // ERROR_SERVICE_MARKED_FOR_DELETE. The fake's moment is the next `calls` calls to it, of
    // any kind (kWindowsDeletionLag unless set; 0: none). Wine's manager lets it go with its
    // last handle.
    static const int kWindowsDeletionLag = 8;
    void SetDeletionLag(int calls) { m_deletionLag = calls; }
    // The moment has passed: every deleted service that is let go but still listed goes now.
    void LetDeletedGo();
    size_t ServiceCount() const { return m_services.size(); }
    // The bytes QueryServiceConfigA / W asks for this service's configuration, under the
    // contract in force (Wine's A call asks for the wide size too).
    DWORD ConfigBytes(const FakeService& service) const;
    DWORD ConfigBytesW(const FakeService& service) const;
    // The bytes one enumeration record of this service takes (record and its two strings),
    // under the contract in force.
    DWORD EnumBytesW(const FakeService& service) const;

    // Display names stored as references. Windows resolves a reference for each reader, in
    // that reader's language, wherever it hands a display name out; the fake has one reader
    // and knows the texts set here. Wine hands out the reference itself; so does the fake,
    // under either contract, for a reference whose text it was not given.
    void SetResourceString(const std::string& reference, const std::string& text);
    // The display name the calls hand out for this service under the contract in force.
    const std::string& DisplayNameOf(const FakeService& service) const;
    // Wine's enumerations hand a service stored without a display name out with none (NULL).
    bool NoDisplayName(const FakeService& service) const
    {
        return m_contract == Contract::Wine && service.displayName.empty();
    }

    // Machines (Windows; Wine's manager takes every name for the local machine). Accepted:
    // NULL, "", the local computer name and every added machine, with or without two leading
    // backslashes. A name with blanks, control characters or any of "*/:<>?\| or longer than
    // 255 characters: ERROR_INVALID_NAME. Any other name: the unknown-machine error,
    // RPC_S_SERVER_UNAVAILABLE unless set.
    // This machine's own names are its computer name (NetBIOS) and, in DNS form, the same in
    // lower case and LocalDnsName(), "<name in lower case>.quillmoor.test".
    void AddMachine(const std::string& name);
    void SetMachineError(const std::string& name, DWORD error);
    void SetUnknownMachineError(DWORD error) { m_unknownMachineError = error; }
    const std::string& LocalMachine() const { return m_localMachine; }
    const std::string& LocalDnsName() const { return m_localDnsName; }
    // The rights the manager grants (SC_MANAGER_ALL_ACCESS unless set; Windows only).
    void SetManagerAccess(DWORD granted) { m_managerAccess = granted; }
    // Most data one enumeration call returns (256 KB, as the real one; Windows only).
    void SetEnumLimit(DWORD bytes) { m_enumLimit = bytes; }
    // Enumeration calls from now on answer as script says; its call numbers count from here.
    void SetEnumScript(const EnumScript& script)
    {
        m_enumScript = script;
        m_enumScriptCalls = 0;
    }
    // Configuration queries (both forms) with a block smaller than bytes fail with
    // ERROR_INSUFFICIENT_BUFFER and ask for bytes; 0: as the contract says.
    void SetConfigNeeded(DWORD bytes) { m_configNeeded = bytes; }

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
    // Ends the lasting faults (FailFrom) of that call; the faults of single calls stay.
    void ClearLastingFaults(Call call);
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
    BOOL EnumServicesStatusW(SC_HANDLE manager, DWORD serviceType, DWORD serviceState,
                             LPENUM_SERVICE_STATUSW services, DWORD bufSize,
                             LPDWORD bytesNeeded, LPDWORD servicesReturned,
                             LPDWORD resumeHandle) override;
    SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access) override;
    BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) override;
    BOOL QueryServiceConfigA(SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config, DWORD bufSize,
                             LPDWORD bytesNeeded) override;
    BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufSize,
                             LPDWORD bytesNeeded) override;
    BOOL StartServiceA(SC_HANDLE service, DWORD argc, LPCSTR* argv) override;
    BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) override;
    BOOL ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType,
                              DWORD errorControl, LPCWSTR binaryPathName, LPCWSTR loadOrderGroup,
                              LPDWORD tagId, LPCWSTR dependencies, LPCWSTR serviceStartName,
                              LPCWSTR password, LPCWSTR displayName) override;
    BOOL DeleteService(SC_HANDLE service) override;
    BOOL CloseServiceHandle(SC_HANDLE handle) override;
    // Windows reaches other machines, Wine does not; neither is logged or counted.
    bool ReachesOtherMachines() override { return m_contract == Contract::Windows; }
    std::vector<std::wstring> LocalMachineNames() override;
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
    // Lets go of the deleted services that are stopped and unopened, after their lag; at the
    // end of a call, that call counts against the lag.
    void RemoveDeleted(bool bCallEnded = false);
    // What a NULL status pointer gets.
    DWORD NoStatusError() const
    {
        return m_contract == Contract::Wine ? ERROR_INVALID_ADDRESS : ERROR_INVALID_PARAMETER;
    }

    BOOL Enumerate(CallScope& call, SC_HANDLE manager, DWORD serviceType, DWORD serviceState,
                   void* services, DWORD bufSize, LPDWORD bytesNeeded, LPDWORD servicesReturned,
                   LPDWORD resumeHandle);
    BOOL EnumerateAsContract(CallScope& call, DWORD serviceType, DWORD serviceState,
                             void* services, DWORD bufSize, LPDWORD bytesNeeded,
                             LPDWORD servicesReturned, LPDWORD resumeHandle);
    BOOL EnumerateInChunks(CallScope& call, DWORD serviceType, DWORD serviceState,
                           void* services, DWORD bufSize, LPDWORD bytesNeeded,
                           LPDWORD servicesReturned, LPDWORD resumeHandle);
    // The ANSI and wide forms of a call share these.
    SC_HANDLE OpenByName(CallScope& call, SC_HANDLE manager,
                         const std::optional<std::string>& name, DWORD access);
    BOOL QueryConfig(CallScope& call, bool wide, SC_HANDLE service, void* config, DWORD bufSize,
                     LPDWORD bytesNeeded);
    BOOL ChangeConfig(CallScope& call, SC_HANDLE service, ChangeConfigArgs args, LPDWORD tagId);

    Contract m_contract;
    std::vector<std::unique_ptr<FakeService>> m_services;   // in enumeration order
    std::map<std::string, FakeService*> m_index;            // by upper-case key name
    std::string m_localMachine;
    std::string m_localDnsName;
    std::set<std::string> m_machines;            // upper case
    std::map<std::string, DWORD> m_machineErrors;
    DWORD m_unknownMachineError = RPC_S_SERVER_UNAVAILABLE;
    DWORD m_managerAccess = SC_MANAGER_ALL_ACCESS;
    DWORD m_enumLimit = 256 * 1024;
    std::map<std::string, std::string> m_resourceStrings;   // by reference, as stored
    EnumScript m_enumScript;
    int m_enumScriptCalls = 0;
    DWORD m_configNeeded = 0;
    TokenScript m_threadToken = TokenScript::Failing(ERROR_NO_TOKEN);
    TokenScript m_processToken = TokenScript::Admin();

    std::map<HANDLE, OpenHandle> m_handles;      // open ones only; values are never reused
    UINT_PTR m_nextHandle = 0x5C0000;
    std::set<PSID> m_sids;
    int m_pendingDeletes = 0;
    int m_deletionLag = kWindowsDeletionLag;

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
