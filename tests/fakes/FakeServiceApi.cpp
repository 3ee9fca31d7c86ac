#include "tests/fakes/FakeServiceApi.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace fakes {

namespace {

const char* const kCallNames[kCallKinds] = {
    "OpenSCManagerA", "EnumServicesStatusA", "OpenServiceA", "QueryServiceStatus",
    "QueryServiceConfigA", "StartServiceA", "ControlService", "ChangeServiceConfigA",
    "DeleteService", "CloseServiceHandle", "OpenThreadToken", "OpenProcessToken",
    "GetTokenInformation", "CloseHandle", "AllocateAndInitializeSid", "FreeSid",
};

std::string Upper(const std::string& s)
{
    std::string u = s;
    for (char& c : u) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return u;
}

std::optional<std::string> Opt(LPCSTR s)
{
    if (s == nullptr)
        return std::nullopt;
    return std::string(s);
}

std::string Hex(DWORD value)
{
    char buf[16];
    std::snprintf(buf, sizeof(buf), "0x%lX", static_cast<unsigned long>(value));
    return buf;
}

std::string Ptr(const void* p)
{
    if (p == nullptr)
        return "NULL";
    char buf[24];
    std::snprintf(buf, sizeof(buf), "%p", p);
    return buf;
}

std::string Quoted(const std::optional<std::string>& s)
{
    if (!s)
        return "NULL";
    // Keep the log readable when a test passes a name of thousands of characters.
    if (s->size() > 60)
        return "\"" + s->substr(0, 60) + "...\"(" + std::to_string(s->size()) + ")";
    return "\"" + *s + "\"";
}

// The real managers map generic rights to these.
DWORD MapManagerAccess(DWORD access)
{
    DWORD mapped = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
    if (access & GENERIC_READ)
        mapped |= STANDARD_RIGHTS_READ | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
    if (access & GENERIC_WRITE)
        mapped |= STANDARD_RIGHTS_WRITE | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG;
    if (access & GENERIC_EXECUTE)
        mapped |= STANDARD_RIGHTS_EXECUTE | SC_MANAGER_CONNECT | SC_MANAGER_LOCK;
    if (access & GENERIC_ALL)
        mapped |= SC_MANAGER_ALL_ACCESS;
    return mapped;
}

DWORD MapServiceAccess(DWORD access)
{
    DWORD mapped = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
    if (access & GENERIC_READ)
        mapped |= STANDARD_RIGHTS_READ | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS |
                  SERVICE_INTERROGATE | SERVICE_ENUMERATE_DEPENDENTS;
    if (access & GENERIC_WRITE)
        mapped |= STANDARD_RIGHTS_WRITE | SERVICE_CHANGE_CONFIG;
    if (access & GENERIC_EXECUTE)
        mapped |= STANDARD_RIGHTS_EXECUTE | SERVICE_START | SERVICE_STOP |
                  SERVICE_PAUSE_CONTINUE | SERVICE_USER_DEFINED_CONTROL;
    if (access & GENERIC_ALL)
        mapped |= SERVICE_ALL_ACCESS;
    return mapped;
}

bool IsPending(DWORD state)
{
    return state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING ||
           state == SERVICE_CONTINUE_PENDING || state == SERVICE_PAUSE_PENDING;
}

DWORD DependencyBytes(const FakeService& s)
{
    DWORD bytes = 1; // the empty name that ends the run
    for (const std::string& d : s.dependencies)
        bytes += static_cast<DWORD>(d.size() + 1);
    return s.dependencies.empty() ? 2 : bytes;
}

char* PutString(char*& p, const std::string& s)
{
    char* start = p;
    std::memcpy(p, s.c_str(), s.size() + 1);
    p += s.size() + 1;
    return start;
}

// One group of a scripted token: the identifier authority's last byte, sub-authorities and
// attributes.
struct GroupSid {
    BYTE authority;
    std::vector<DWORD> subs;
    DWORD attributes;
};

std::vector<GroupSid> GroupsOf(const TokenScript& token)
{
    const DWORD usual = SE_GROUP_MANDATORY | SE_GROUP_ENABLED_BY_DEFAULT | SE_GROUP_ENABLED;
    unsigned total = token.groups;
    if (token.admin && total == 0)
        total = 1;
    const unsigned others = token.admin ? total - 1 : total;
    std::vector<GroupSid> groups;
    for (unsigned i = 0; i < others; ++i) {
        if (i == 0)
            groups.push_back({1, {0}, usual});                  // Everyone
        else if (i == 1)
            groups.push_back({5, {32, 545}, usual});            // BUILTIN\Users: near miss
        else
            groups.push_back({5, {21, 1004336348, 1177238915, 682003330, 1000 + i}, usual});
    }
    if (token.admin) {
        size_t at = token.adminIndex < 0 ? groups.size()
                                         : std::min<size_t>(token.adminIndex, groups.size());
        groups.insert(groups.begin() + at, GroupSid{5, {32, 544}, token.adminAttributes});
    }
    return groups;
}

} // namespace

const char* CallName(Call call)
{
    int i = static_cast<int>(call);
    return i >= 0 && i < kCallKinds ? kCallNames[i] : "?";
}

TokenScript TokenScript::Admin(unsigned groups)
{
    TokenScript t;
    t.groups = groups;
    return t;
}

TokenScript TokenScript::User(unsigned groups)
{
    TokenScript t;
    t.admin = false;
    t.groups = groups;
    return t;
}

TokenScript TokenScript::Failing(DWORD error)
{
    TokenScript t;
    t.openError = error;
    return t;
}

std::string LoggedCall::ToString() const
{
    std::string s = CallName(call);
    switch (call) {
    case Call::OpenSCManagerA:
        s += "(" + Quoted(name) + ", " + Quoted(name2) + ", " + Hex(access) + ")";
        break;
    case Call::EnumServicesStatusA:
        s += "(" + Ptr(handle) + ", " + Hex(code) + ", " + std::to_string(code2) + ", size " +
             std::to_string(size) + ", resume " + std::to_string(code3) + ")";
        break;
    case Call::OpenServiceA:
        s += "(" + Ptr(handle) + ", " + Quoted(name) + ", " + Hex(access) + ")";
        break;
    case Call::QueryServiceConfigA:
        s += "(" + Ptr(handle) + ", size " + std::to_string(size) + ")";
        break;
    case Call::StartServiceA:
        s += "(" + Ptr(handle) + ", " + std::to_string(code) + ", " + (code2 ? "argv" : "NULL") + ")";
        break;
    case Call::ControlService:
        s += "(" + Ptr(handle) + ", " + std::to_string(code) + ")";
        break;
    case Call::ChangeServiceConfigA:
        s += "(" + Ptr(handle) + ", type " + Hex(code2) + ", start " + Hex(code) +
             ", error control " + Hex(code3) + ", display " + Quoted(name) + ")";
        break;
    case Call::OpenThreadToken:
        s += "(" + Ptr(handle) + ", " + Hex(access) + ", " + std::to_string(code) + ")";
        break;
    case Call::OpenProcessToken:
        s += "(" + Ptr(handle) + ", " + Hex(access) + ")";
        break;
    case Call::GetTokenInformation:
        s += "(" + Ptr(handle) + " " + name.value_or("?") + ", class " + std::to_string(code) +
             ", size " + std::to_string(size) + ")";
        break;
    case Call::AllocateAndInitializeSid:
        s += "(" + std::to_string(code) + ", " + std::to_string(code2) + ", " +
             std::to_string(code3) + ")";
        break;
    default:
        s += "(" + Ptr(handle) + ")";
        break;
    }
    if (!ok)
        return s + " -> failed " + std::to_string(error);
    if (returned != NULL)
        return s + " -> " + Ptr(returned);
    return s + " -> ok";
}

// One call in progress: counts it, answers an injected fault, and when the call returns
// logs it, lets go of deleted services and runs the hooks that were waiting for it.
class FakeServiceApi::CallScope {
public:
    CallScope(FakeServiceApi& fake, Call call, HANDLE handle = NULL)
        : m_fake(fake), m_index(static_cast<int>(call))
    {
        m_entry.call = call;
        m_entry.handle = handle;
        ++m_fake.m_counts[m_index];
        m_number = ++m_fake.m_totals[m_index];
        m_fake.RemoveDeleted();
    }

    ~CallScope()
    {
        if (m_fake.m_logging)
            m_fake.m_log.push_back(m_entry);
        m_fake.RemoveDeleted();
        RunHooks();
    }

    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    LoggedCall& Entry() { return m_entry; }

    // True when a fault was injected for this call; the last error is then set.
    bool Injected()
    {
        std::vector<Fault>& faults = m_fake.m_faults;
        faults.erase(std::remove_if(faults.begin(), faults.end(),
                                    [&](const Fault& f) {
                                        return f.call == m_entry.call && !f.onwards &&
                                               f.at < m_number;
                                    }),
                     faults.end());
        for (const Fault& f : faults) {
            if (f.call == m_entry.call && (f.onwards ? m_number >= f.at : m_number == f.at)) {
                Fail(f.error);
                return true;
            }
        }
        return false;
    }

    BOOL Fail(DWORD error)
    {
        m_entry.ok = FALSE;
        m_entry.error = error;
        ::SetLastError(error);
        return FALSE;
    }

    BOOL Succeed()
    {
        m_entry.ok = TRUE;
        return TRUE;
    }

private:
    void RunHooks()
    {
        std::vector<Hook> due;
        std::vector<Hook>& hooks = m_fake.m_hooks;
        for (auto it = hooks.begin(); it != hooks.end();) {
            if (it->call == m_entry.call && it->at == m_number) {
                due.push_back(std::move(*it));
                it = hooks.erase(it);
            } else {
                ++it;
            }
        }
        for (Hook& hook : due) {
            DWORD lastError = ::GetLastError();
            hook.action(m_fake);
            ::SetLastError(lastError);
        }
    }

    FakeServiceApi& m_fake;
    int m_index;
    int m_number = 0;
    LoggedCall m_entry;
};

FakeServiceApi::FakeServiceApi()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof(name);
    if (::GetComputerNameA(name, &size))
        m_localMachine = name;
    else
        m_localMachine = "LOCALHOST";
}

FakeServiceApi::~FakeServiceApi()
{
    // The SIDs were really allocated; a test that leaked one has been told by UnfreedSids().
    for (PSID sid : m_sids)
        ::FreeSid(sid);
}

// ---------------------------------------------------------------------------------------
// Script

FakeService& FakeServiceApi::AddService(const std::string& name, const std::string& displayName)
{
    std::string key = Upper(name);
    if (m_index.count(key) != 0)
        throw std::invalid_argument("FakeServiceApi: service added twice: " + name);
    auto service = std::make_unique<FakeService>();
    service->name = name;
    service->displayName = displayName;
    service->binaryPath = "C:\\WINNT\\System32\\" + name + ".exe";
    FakeService* p = service.get();
    m_services.push_back(std::move(service));
    m_index[key] = p;
    return *p;
}

void FakeServiceApi::AddServices(unsigned count, const std::string& prefix)
{
    for (unsigned i = 1; i <= count; ++i) {
        char number[16];
        std::snprintf(number, sizeof(number), "%05u", i);
        AddService(prefix + number, prefix + " service " + number);
    }
}

FakeService* FakeServiceApi::Find(const std::string& name)
{
    auto it = m_index.find(Upper(name));
    return it != m_index.end() ? it->second : nullptr;
}

FakeService& FakeServiceApi::Service(const std::string& name)
{
    FakeService* s = Find(name);
    if (s == nullptr)
        throw std::out_of_range("FakeServiceApi: no service " + name);
    return *s;
}

void FakeServiceApi::RemoveService(const std::string& name)
{
    FakeService& s = Service(name);
    if (!s.markedForDelete) {
        s.markedForDelete = true;
        ++m_pendingDeletes;
    }
    RemoveDeleted();
}

void FakeServiceApi::RemoveDeleted()
{
    if (m_pendingDeletes == 0)
        return;
    for (auto it = m_services.begin(); it != m_services.end();) {
        FakeService& s = **it;
        if (s.markedForDelete && s.openHandles == 0 && s.state == SERVICE_STOPPED) {
            m_index.erase(Upper(s.name));
            it = m_services.erase(it);
            --m_pendingDeletes;
        } else {
            ++it;
        }
    }
}

DWORD FakeServiceApi::ConfigBytes(const FakeService& s) const
{
    return static_cast<DWORD>(sizeof(QUERY_SERVICE_CONFIGA) + s.binaryPath.size() + 1 +
                              s.loadOrderGroup.size() + 1 + DependencyBytes(s) +
                              s.startName.size() + 1 + s.displayName.size() + 1);
}

DWORD FakeServiceApi::EnumBytes(const FakeService& s)
{
    return static_cast<DWORD>(sizeof(ENUM_SERVICE_STATUSA) + s.name.size() + 1 +
                              s.displayName.size() + 1);
}

void FakeServiceApi::AddMachine(const std::string& name)
{
    m_machines.insert(Upper(name));
}

void FakeServiceApi::SetMachineError(const std::string& name, DWORD error)
{
    m_machineErrors[Upper(name)] = error;
}

DWORD FakeServiceApi::GroupListBytes(const TokenScript& token)
{
    DWORD bytes = offsetof(TOKEN_GROUPS, Groups);
    for (const GroupSid& g : GroupsOf(token))
        bytes += sizeof(SID_AND_ATTRIBUTES) + ::GetSidLengthRequired(static_cast<UCHAR>(g.subs.size()));
    return bytes;
}

void FakeServiceApi::FailAt(Call call, DWORD error, int nth)
{
    m_faults.push_back({call, error, m_totals[static_cast<int>(call)] + std::max(nth, 1), false});
}

void FakeServiceApi::FailFrom(Call call, DWORD error, int nth)
{
    m_faults.push_back({call, error, m_totals[static_cast<int>(call)] + std::max(nth, 1), true});
}

void FakeServiceApi::AfterCall(Call call, int nth, std::function<void(FakeServiceApi&)> action)
{
    m_hooks.push_back({call, m_totals[static_cast<int>(call)] + std::max(nth, 1), std::move(action)});
}

std::vector<LoggedCall> FakeServiceApi::Calls(Call call) const
{
    std::vector<LoggedCall> calls;
    for (const LoggedCall& c : m_log) {
        if (c.call == call)
            calls.push_back(c);
    }
    return calls;
}

LoggedCall FakeServiceApi::LastCall(Call call) const
{
    for (auto it = m_log.rbegin(); it != m_log.rend(); ++it) {
        if (it->call == call)
            return *it;
    }
    LoggedCall none;
    none.call = call;
    return none;
}

std::string FakeServiceApi::LogText() const
{
    std::string text;
    for (const LoggedCall& c : m_log)
        text += c.ToString() + "\n";
    return text;
}

void FakeServiceApi::ClearLog()
{
    m_log.clear();
    std::fill(std::begin(m_counts), std::end(m_counts), 0);
}

int FakeServiceApi::CountHandles(HandleKind kind) const
{
    int n = 0;
    for (const auto& h : m_handles) {
        if (h.second.kind == kind)
            ++n;
    }
    return n;
}

std::string FakeServiceApi::Outstanding() const
{
    std::string text;
    for (const auto& h : m_handles) {
        switch (h.second.kind) {
        case HandleKind::Manager:
            text += "manager handle " + Ptr(h.first) + "\n";
            break;
        case HandleKind::Service:
            text += "service handle " + Ptr(h.first) + " (" + h.second.service->name + ")\n";
            break;
        case HandleKind::Token:
            text += "token handle " + Ptr(h.first) +
                    (h.second.threadToken ? " (thread)\n" : " (process)\n");
            break;
        }
    }
    for (PSID sid : m_sids)
        text += "SID " + Ptr(sid) + "\n";
    return text.empty() ? "nothing" : text;
}

// ---------------------------------------------------------------------------------------
// Handles

HANDLE FakeServiceApi::NewHandle(const OpenHandle& handle)
{
    m_nextHandle += 4;
    HANDLE h = reinterpret_cast<HANDLE>(m_nextHandle);
    m_handles[h] = handle;
    if (handle.service != nullptr)
        ++handle.service->openHandles;
    return h;
}

FakeServiceApi::OpenHandle* FakeServiceApi::FindHandle(HANDLE handle, HandleKind kind)
{
    auto it = m_handles.find(handle);
    if (it == m_handles.end() || it->second.kind != kind)
        return nullptr;
    return &it->second;
}

DWORD FakeServiceApi::CheckMachine(LPCSTR machine) const
{
    if (machine == nullptr || *machine == '\0')
        return ERROR_SUCCESS;
    std::string name = machine;
    size_t skip = 0;
    while (skip < 2 && skip < name.size() && name[skip] == '\\')
        ++skip;
    name.erase(0, skip);
    if (name.empty() || name.size() > 255)
        return ERROR_INVALID_NAME;
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr(" \"*/:<>?\\|", c) != nullptr)
            return ERROR_INVALID_NAME;
    }
    std::string key = Upper(name);
    auto error = m_machineErrors.find(key);
    if (error != m_machineErrors.end())
        return error->second;
    if (key == Upper(m_localMachine) || m_machines.count(key) != 0)
        return ERROR_SUCCESS;
    return m_unknownMachineError;
}

void FakeServiceApi::FillStatus(const FakeService& s, LPSERVICE_STATUS status) const
{
    status->dwServiceType = s.serviceType;
    status->dwCurrentState = s.state;
    status->dwControlsAccepted = s.controlsAccepted;
    status->dwWin32ExitCode = s.win32ExitCode;
    status->dwServiceSpecificExitCode = 0;
    status->dwCheckPoint = IsPending(s.state) ? 1 : 0;
    status->dwWaitHint = IsPending(s.state) ? 2000 : 0;
}

// ---------------------------------------------------------------------------------------
// The service control manager

SC_HANDLE FakeServiceApi::OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access)
{
    CallScope call(*this, Call::OpenSCManagerA);
    call.Entry().name = Opt(machine);
    call.Entry().name2 = Opt(database);
    call.Entry().access = access;
    if (call.Injected())
        return NULL;
    if (DWORD error = CheckMachine(machine)) {
        call.Fail(error);
        return NULL;
    }
    if (database != nullptr && Upper(database) != Upper(SERVICES_ACTIVE_DATABASEA)) {
        call.Fail(ERROR_DATABASE_DOES_NOT_EXIST);
        return NULL;
    }
    DWORD wanted = MapManagerAccess(access & ~MAXIMUM_ALLOWED) | SC_MANAGER_CONNECT;
    if (wanted & ~m_managerAccess) {
        call.Fail(ERROR_ACCESS_DENIED);
        return NULL;
    }
    if (access & MAXIMUM_ALLOWED)
        wanted = m_managerAccess;
    HANDLE h = NewHandle({HandleKind::Manager, wanted, nullptr, false, {}});
    call.Entry().returned = h;
    call.Succeed();
    return static_cast<SC_HANDLE>(h);
}

BOOL FakeServiceApi::EnumServicesStatusA(SC_HANDLE manager, DWORD serviceType,
                                         DWORD serviceState, LPENUM_SERVICE_STATUSA services,
                                         DWORD bufSize, LPDWORD bytesNeeded,
                                         LPDWORD servicesReturned, LPDWORD resumeHandle)
{
    CallScope call(*this, Call::EnumServicesStatusA, manager);
    call.Entry().code = serviceType;
    call.Entry().code2 = serviceState;
    call.Entry().code3 = resumeHandle != nullptr ? *resumeHandle : 0;
    call.Entry().size = bufSize;
    if (call.Injected())
        return FALSE;
    OpenHandle* h = FindHandle(manager, HandleKind::Manager);
    if (h == nullptr)
        return call.Fail(ERROR_INVALID_HANDLE);
    if (!(h->access & SC_MANAGER_ENUMERATE_SERVICE))
        return call.Fail(ERROR_ACCESS_DENIED);
    if (bytesNeeded == nullptr || servicesReturned == nullptr || (services == nullptr && bufSize != 0))
        return call.Fail(ERROR_INVALID_PARAMETER);
    if (serviceType == 0 || (serviceType & ~(SERVICE_WIN32 | SERVICE_DRIVER)) != 0 ||
        serviceState < SERVICE_ACTIVE || serviceState > SERVICE_STATE_ALL)
        return call.Fail(ERROR_INVALID_PARAMETER);

    auto wanted = [&](const FakeService& s) {
        if ((s.serviceType & serviceType) == 0)
            return false;
        if (serviceState == SERVICE_ACTIVE)
            return s.state != SERVICE_STOPPED;
        if (serviceState == SERVICE_INACTIVE)
            return s.state == SERVICE_STOPPED;
        return true;
    };

    // Whole records only, and never more than the chunk limit, whatever the block's size.
    const DWORD limit = std::min(bufSize, m_enumLimit);
    std::vector<const FakeService*> fitted;
    DWORD used = 0;
    size_t next = resumeHandle != nullptr ? *resumeHandle : 0;
    for (; next < m_services.size(); ++next) {
        const FakeService& s = *m_services[next];
        if (!wanted(s))
            continue;
        DWORD bytes = EnumBytes(s);
        if (used + bytes > limit)
            break;
        used += bytes;
        fitted.push_back(&s);
    }
    DWORD rest = 0;
    for (size_t i = next; i < m_services.size(); ++i) {
        if (wanted(*m_services[i]))
            rest += EnumBytes(*m_services[i]);
    }

    // The records first, the strings they point to after the last one.
    char* strings = reinterpret_cast<char*>(services + fitted.size());
    for (size_t i = 0; i < fitted.size(); ++i) {
        services[i].lpServiceName = PutString(strings, fitted[i]->name);
        services[i].lpDisplayName = PutString(strings, fitted[i]->displayName);
        FillStatus(*fitted[i], &services[i].ServiceStatus);
    }
    *servicesReturned = static_cast<DWORD>(fitted.size());
    if (rest == 0) {
        *bytesNeeded = 0;
        if (resumeHandle != nullptr)
            *resumeHandle = 0;
        return call.Succeed();
    }
    *bytesNeeded = rest;
    if (resumeHandle != nullptr)
        *resumeHandle = static_cast<DWORD>(next);
    return call.Fail(ERROR_MORE_DATA);
}

SC_HANDLE FakeServiceApi::OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD access)
{
    CallScope call(*this, Call::OpenServiceA, manager);
    call.Entry().name = Opt(serviceName);
    call.Entry().access = access;
    if (call.Injected())
        return NULL;
    if (FindHandle(manager, HandleKind::Manager) == nullptr) {
        call.Fail(ERROR_INVALID_HANDLE);
        return NULL;
    }
    if (serviceName == nullptr || *serviceName == '\0' || std::strlen(serviceName) > 256) {
        call.Fail(ERROR_INVALID_NAME);
        return NULL;
    }
    FakeService* s = Find(serviceName);
    if (s == nullptr) {
        call.Fail(ERROR_SERVICE_DOES_NOT_EXIST);
        return NULL;
    }
    DWORD wanted = MapServiceAccess(access & ~MAXIMUM_ALLOWED);
    if (wanted & ~s->grantedAccess) {
        call.Fail(ERROR_ACCESS_DENIED);
        return NULL;
    }
    if (access & MAXIMUM_ALLOWED)
        wanted = s->grantedAccess;
    HANDLE h = NewHandle({HandleKind::Service, wanted, s, false, {}});
    call.Entry().returned = h;
    call.Succeed();
    return static_cast<SC_HANDLE>(h);
}

BOOL FakeServiceApi::QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status)
{
    CallScope call(*this, Call::QueryServiceStatus, service);
    if (call.Injected())
        return FALSE;
    OpenHandle* h = FindHandle(service, HandleKind::Service);
    if (h == nullptr)
        return call.Fail(ERROR_INVALID_HANDLE);
    if (!(h->access & SERVICE_QUERY_STATUS))
        return call.Fail(ERROR_ACCESS_DENIED);
    if (status == nullptr)
        return call.Fail(ERROR_INVALID_PARAMETER);
    FillStatus(*h->service, status);
    return call.Succeed();
}

BOOL FakeServiceApi::QueryServiceConfigA(SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config,
                                         DWORD bufSize, LPDWORD bytesNeeded)
{
    CallScope call(*this, Call::QueryServiceConfigA, service);
    call.Entry().size = bufSize;
    if (call.Injected())
        return FALSE;
    OpenHandle* h = FindHandle(service, HandleKind::Service);
    if (h == nullptr)
        return call.Fail(ERROR_INVALID_HANDLE);
    if (!(h->access & SERVICE_QUERY_CONFIG))
        return call.Fail(ERROR_ACCESS_DENIED);
    if (bytesNeeded == nullptr || (config == nullptr && bufSize != 0))
        return call.Fail(ERROR_INVALID_PARAMETER);
    const FakeService& s = *h->service;
    const DWORD needed = ConfigBytes(s);
    *bytesNeeded = needed;
    if (bufSize < needed)
        return call.Fail(ERROR_INSUFFICIENT_BUFFER);

    config->dwServiceType = s.serviceType;
    config->dwStartType = s.startType;
    config->dwErrorControl = s.errorControl;
    config->dwTagId = s.tagId;
    char* p = reinterpret_cast<char*>(config + 1);
    config->lpBinaryPathName = PutString(p, s.binaryPath);
    config->lpLoadOrderGroup = PutString(p, s.loadOrderGroup);
    config->lpDependencies = p;
    for (const std::string& d : s.dependencies)
        PutString(p, d);
    *p++ = '\0';
    if (s.dependencies.empty())
        *p++ = '\0';
    config->lpServiceStartName = PutString(p, s.startName);
    config->lpDisplayName = PutString(p, s.displayName);
    return call.Succeed();
}

BOOL FakeServiceApi::StartServiceA(SC_HANDLE service, DWORD argc, LPCSTR* argv)
{
    CallScope call(*this, Call::StartServiceA, service);
    call.Entry().code = argc;
    call.Entry().code2 = argv != nullptr ? 1 : 0;
    if (call.Injected())
        return FALSE;
    OpenHandle* h = FindHandle(service, HandleKind::Service);
    if (h == nullptr)
        return call.Fail(ERROR_INVALID_HANDLE);
    if (!(h->access & SERVICE_START))
        return call.Fail(ERROR_ACCESS_DENIED);
    FakeService& s = *h->service;
    if (s.markedForDelete)
        return call.Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    if (s.startType == SERVICE_DISABLED)
        return call.Fail(ERROR_SERVICE_DISABLED);
    if (s.state != SERVICE_STOPPED)
        return call.Fail(ERROR_SERVICE_ALREADY_RUNNING);
    s.state = s.stateAfterStart;
    return call.Succeed();
}

BOOL FakeServiceApi::ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status)
{
    CallScope call(*this, Call::ControlService, service);
    call.Entry().code = control;
    if (call.Injected())
        return FALSE;
    OpenHandle* h = FindHandle(service, HandleKind::Service);
    if (h == nullptr)
        return call.Fail(ERROR_INVALID_HANDLE);
    if (status == nullptr)
        return call.Fail(ERROR_INVALID_PARAMETER);

    DWORD right = 0;
    DWORD accept = 0; // the control the service must accept; 0: any running service takes it
    switch (control) {
    case SERVICE_CONTROL_STOP:
        right = SERVICE_STOP;
        accept = SERVICE_ACCEPT_STOP;
        break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
        right = SERVICE_PAUSE_CONTINUE;
        accept = SERVICE_ACCEPT_PAUSE_CONTINUE;
        break;
    case SERVICE_CONTROL_INTERROGATE:
        right = SERVICE_INTERROGATE;
        break;
    default:
        if (control < 128 || control > 255)
            return call.Fail(ERROR_INVALID_PARAMETER);
        right = SERVICE_USER_DEFINED_CONTROL;
        break;
    }
    if (!(h->access & right))
        return call.Fail(ERROR_ACCESS_DENIED);

    // A refused control still hands back the service's current status, as the real one does.
    FakeService& s = *h->service;
    FillStatus(s, status);
    if (s.state == SERVICE_STOPPED)
        return call.Fail(ERROR_SERVICE_NOT_ACTIVE);
    if (s.state == SERVICE_START_PENDING || s.state == SERVICE_STOP_PENDING)
        return call.Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    if (accept != 0 && !(s.controlsAccepted & accept))
        return call.Fail(ERROR_INVALID_SERVICE_CONTROL);

    if (control == SERVICE_CONTROL_STOP)
        s.state = s.stateAfterStop;
    else if (control == SERVICE_CONTROL_PAUSE)
        s.state = s.stateAfterPause;
    else if (control == SERVICE_CONTROL_CONTINUE)
        s.state = s.stateAfterContinue;
    FillStatus(s, status);
    return call.Succeed();
}

BOOL FakeServiceApi::ChangeServiceConfigA(SC_HANDLE service, DWORD serviceType,
                                          DWORD startType, DWORD errorControl,
                                          LPCSTR binaryPathName, LPCSTR loadOrderGroup,
                                          LPDWORD tagId, LPCSTR dependencies,
                                          LPCSTR serviceStartName, LPCSTR password,
                                          LPCSTR displayName)
{
    CallScope call(*this, Call::ChangeServiceConfigA, service);
    call.Entry().code = startType;
    call.Entry().code2 = serviceType;
    call.Entry().code3 = errorControl;
    call.Entry().name = Opt(displayName);

    OpenHandle* h = FindHandle(service, HandleKind::Service);
    m_lastChange = ChangeConfigArgs();
    m_lastChange.handle = service;
    m_lastChange.service = h != nullptr ? h->service->name : std::string();
    m_lastChange.serviceType = serviceType;
    m_lastChange.startType = startType;
    m_lastChange.errorControl = errorControl;
    m_lastChange.binaryPath = Opt(binaryPathName);
    m_lastChange.loadOrderGroup = Opt(loadOrderGroup);
    m_lastChange.tagIdGiven = tagId != nullptr;
    if (dependencies != nullptr) {
        std::vector<std::string> names;
        for (LPCSTR p = dependencies; *p != '\0'; p += std::strlen(p) + 1)
            names.push_back(p);
        m_lastChange.dependencies = names;
    }
    m_lastChange.startName = Opt(serviceStartName);
    m_lastChange.password = Opt(password);
    m_lastChange.displayName = Opt(displayName);

    if (call.Injected())
        return FALSE;
    if (h == nullptr)
        return call.Fail(ERROR_INVALID_HANDLE);
    if (!(h->access & SERVICE_CHANGE_CONFIG))
        return call.Fail(ERROR_ACCESS_DENIED);
    FakeService& s = *h->service;
    if (s.markedForDelete)
        return call.Fail(ERROR_SERVICE_MARKED_FOR_DELETE);

    const DWORD win32Types = SERVICE_WIN32_OWN_PROCESS | SERVICE_WIN32_SHARE_PROCESS |
                             SERVICE_INTERACTIVE_PROCESS;
    const bool isDriver = (s.serviceType & SERVICE_DRIVER) != 0;
    if (serviceType != SERVICE_NO_CHANGE &&
        (serviceType == 0 || (serviceType & ~(win32Types | SERVICE_DRIVER)) != 0))
        return call.Fail(ERROR_INVALID_PARAMETER);
    if (startType != SERVICE_NO_CHANGE &&
        (startType > SERVICE_DISABLED || (startType < SERVICE_AUTO_START && !isDriver)))
        return call.Fail(ERROR_INVALID_PARAMETER);
    if (errorControl != SERVICE_NO_CHANGE && errorControl > SERVICE_ERROR_CRITICAL)
        return call.Fail(ERROR_INVALID_PARAMETER);
    if (displayName != nullptr) {
        const std::string wanted = Upper(displayName);
        for (const auto& other : m_services) {
            if (other.get() != &s && (Upper(other->displayName) == wanted || Upper(other->name) == wanted))
                return call.Fail(ERROR_DUPLICATE_SERVICE_NAME);
        }
    }

    if (serviceType != SERVICE_NO_CHANGE)
        s.serviceType = serviceType;
    if (startType != SERVICE_NO_CHANGE)
        s.startType = startType;
    if (errorControl != SERVICE_NO_CHANGE)
        s.errorControl = errorControl;
    if (binaryPathName != nullptr)
        s.binaryPath = binaryPathName;
    if (loadOrderGroup != nullptr)
        s.loadOrderGroup = loadOrderGroup;
    if (dependencies != nullptr)
        s.dependencies = *m_lastChange.dependencies;
    if (serviceStartName != nullptr)
        s.startName = serviceStartName;
    if (displayName != nullptr)
        s.displayName = displayName;
    if (tagId != nullptr)
        *tagId = s.tagId;
    return call.Succeed();
}

BOOL FakeServiceApi::DeleteService(SC_HANDLE service)
{
    CallScope call(*this, Call::DeleteService, service);
    if (call.Injected())
        return FALSE;
    OpenHandle* h = FindHandle(service, HandleKind::Service);
    if (h == nullptr)
        return call.Fail(ERROR_INVALID_HANDLE);
    if (!(h->access & DELETE))
        return call.Fail(ERROR_ACCESS_DENIED);
    FakeService& s = *h->service;
    if (s.markedForDelete)
        return call.Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    s.markedForDelete = true;
    ++m_pendingDeletes;
    return call.Succeed();
}

BOOL FakeServiceApi::CloseServiceHandle(SC_HANDLE handle)
{
    CallScope call(*this, Call::CloseServiceHandle, handle);
    if (call.Injected())
        return FALSE;
    auto it = m_handles.find(handle);
    if (it == m_handles.end() || it->second.kind == HandleKind::Token)
        return call.Fail(ERROR_INVALID_HANDLE);
    if (it->second.service != nullptr)
        --it->second.service->openHandles;
    m_handles.erase(it);
    return call.Succeed();
}

// ---------------------------------------------------------------------------------------
// Tokens and SIDs

BOOL FakeServiceApi::OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, PHANDLE token)
{
    CallScope call(*this, Call::OpenThreadToken, thread);
    call.Entry().access = access;
    call.Entry().code = static_cast<DWORD>(openAsSelf);
    if (call.Injected())
        return FALSE;
    if (thread == NULL)
        return call.Fail(ERROR_INVALID_HANDLE);
    if (token == nullptr)
        return call.Fail(ERROR_INVALID_PARAMETER);
    if (m_threadToken.openError != 0)
        return call.Fail(m_threadToken.openError);
    *token = NewHandle({HandleKind::Token, access, nullptr, true, m_threadToken});
    call.Entry().returned = *token;
    return call.Succeed();
}

BOOL FakeServiceApi::OpenProcessToken(HANDLE process, DWORD access, PHANDLE token)
{
    CallScope call(*this, Call::OpenProcessToken, process);
    call.Entry().access = access;
    if (call.Injected())
        return FALSE;
    if (process == NULL)
        return call.Fail(ERROR_INVALID_HANDLE);
    if (token == nullptr)
        return call.Fail(ERROR_INVALID_PARAMETER);
    if (m_processToken.openError != 0)
        return call.Fail(m_processToken.openError);
    *token = NewHandle({HandleKind::Token, access, nullptr, false, m_processToken});
    call.Entry().returned = *token;
    return call.Succeed();
}

BOOL FakeServiceApi::GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass,
                                         LPVOID info, DWORD infoLength, PDWORD returnLength)
{
    CallScope call(*this, Call::GetTokenInformation, token);
    call.Entry().code = static_cast<DWORD>(infoClass);
    call.Entry().size = infoLength;
    OpenHandle* h = FindHandle(token, HandleKind::Token);
    if (h != nullptr)
        call.Entry().name = h->threadToken ? "thread" : "process";
    if (call.Injected())
        return FALSE;
    if (h == nullptr)
        return call.Fail(ERROR_INVALID_HANDLE);
    if (!(h->access & TOKEN_QUERY))
        return call.Fail(ERROR_ACCESS_DENIED);
    if (infoClass != TokenGroups || returnLength == nullptr || (info == nullptr && infoLength != 0))
        return call.Fail(ERROR_INVALID_PARAMETER);
    const DWORD needed = GroupListBytes(h->token);
    *returnLength = needed;
    if (infoLength < needed)
        return call.Fail(ERROR_INSUFFICIENT_BUFFER);

    // The pairs first, the SIDs they point to after the last one.
    std::vector<GroupSid> groups = GroupsOf(h->token);
    TOKEN_GROUPS* list = static_cast<TOKEN_GROUPS*>(info);
    list->GroupCount = static_cast<DWORD>(groups.size());
    BYTE* p = reinterpret_cast<BYTE*>(&list->Groups[0]) + groups.size() * sizeof(SID_AND_ATTRIBUTES);
    for (size_t i = 0; i < groups.size(); ++i) {
        SID_IDENTIFIER_AUTHORITY authority = {{0, 0, 0, 0, 0, groups[i].authority}};
        const BYTE count = static_cast<BYTE>(groups[i].subs.size());
        PSID sid = p;
        ::InitializeSid(sid, &authority, count);
        for (BYTE k = 0; k < count; ++k)
            *::GetSidSubAuthority(sid, k) = groups[i].subs[k];
        list->Groups[i].Sid = sid;
        list->Groups[i].Attributes = groups[i].attributes;
        p += ::GetSidLengthRequired(count);
    }
    return call.Succeed();
}

BOOL FakeServiceApi::CloseHandle(HANDLE handle)
{
    CallScope call(*this, Call::CloseHandle, handle);
    OpenHandle* h = FindHandle(handle, HandleKind::Token);
    if (h != nullptr)
        call.Entry().name = h->threadToken ? "thread" : "process";
    if (call.Injected())
        return FALSE;
    if (h == nullptr)
        return call.Fail(ERROR_INVALID_HANDLE);
    m_handles.erase(handle);
    return call.Succeed();
}

BOOL FakeServiceApi::AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count,
                                              DWORD sub0, DWORD sub1, DWORD sub2, DWORD sub3,
                                              DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                                              PSID* sid)
{
    CallScope call(*this, Call::AllocateAndInitializeSid);
    call.Entry().code = count;
    call.Entry().code2 = sub0;
    call.Entry().code3 = sub1;
    if (call.Injected())
        return FALSE;
    if (authority == nullptr || sid == nullptr)
        return call.Fail(ERROR_INVALID_PARAMETER);
    if (!::AllocateAndInitializeSid(authority, count, sub0, sub1, sub2, sub3, sub4, sub5, sub6,
                                    sub7, sid))
        return call.Fail(::GetLastError());
    m_sids.insert(*sid);
    call.Entry().returned = *sid;
    return call.Succeed();
}

PVOID FakeServiceApi::FreeSid(PSID sid)
{
    CallScope call(*this, Call::FreeSid, sid);
    if (call.Injected())
        return sid;
    if (sid == nullptr || m_sids.erase(sid) == 0) {
        call.Fail(ERROR_INVALID_PARAMETER);
        return sid;
    }
    call.Succeed();
    return ::FreeSid(sid);
}

} // namespace fakes
