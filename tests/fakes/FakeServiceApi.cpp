#include "tests/fakes/FakeServiceApi.h"
#include "tests/fakes/FakeText.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace fakes {

namespace {

const char* const kCallNames[kCallKinds] = {
    "OpenSCManagerA", "EnumServicesStatusW", "OpenServiceW", "QueryServiceStatus",
    "QueryServiceConfigA", "QueryServiceConfigW", "StartServiceA", "ControlService",
    "ChangeServiceConfigW",
    "DeleteService", "CloseServiceHandle", "OpenThreadToken", "OpenProcessToken",
    "GetTokenInformation", "CloseHandle", "AllocateAndInitializeSid", "FreeSid",
};

std::optional<std::string> Opt(LPCSTR s)
{
    if (s == nullptr)
        return std::nullopt;
    return Utf8FromAnsi(s);
}

std::optional<std::string> Opt(LPCWSTR s)
{
    if (s == nullptr)
        return std::nullopt;
    return Utf8(s);
}

// The names of a run of strings closed by an empty one, in UTF-8.
std::vector<std::string> MultiString(LPCWSTR run)
{
    std::vector<std::string> names;
    for (LPCWSTR p = run; *p != L'\0'; p += std::wcslen(p) + 1)
        names.push_back(Utf8(p));
    return names;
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
    // Keep the log readable when a test passes a name of thousands of characters, and cut it
    // between two characters.
    if (s->size() > 60) {
        size_t cut = 60;
        while (cut > 0 && (static_cast<unsigned char>((*s)[cut]) & 0xC0) == 0x80)
            --cut;
        return "\"" + Printable(s->substr(0, cut)) + "...\"(" + std::to_string(s->size()) + ")";
    }
    return "\"" + Printable(*s) + "\"";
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

void FillStatus(const FakeService& s, LPSERVICE_STATUS status)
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
// The two forms of the records the calls hand out

template <class Char> struct Form;

template <> struct Form<char> {
    using Record = ENUM_SERVICE_STATUSA;
    using Config = QUERY_SERVICE_CONFIGA;
    static std::string Encode(const std::string& utf8) { return Ansi(utf8); }
};

template <> struct Form<wchar_t> {
    using Record = ENUM_SERVICE_STATUSW;
    using Config = QUERY_SERVICE_CONFIGW;
    static std::wstring Encode(const std::string& utf8) { return Wide(utf8); }
};

// The bytes a string takes in the Char form, its terminator included.
template <class Char>
DWORD StringBytes(const std::string& utf8)
{
    return static_cast<DWORD>((Form<Char>::Encode(utf8).size() + 1) * sizeof(Char));
}

template <class Char>
Char* PutString(Char*& p, const std::basic_string<Char>& s)
{
    Char* start = p;
    std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(Char));
    p += s.size() + 1;
    return start;
}

template <class Char>
DWORD RecordBytes(const FakeServiceApi& fake, const FakeService& s)
{
    return static_cast<DWORD>(sizeof(typename Form<Char>::Record)) +
           StringBytes<Char>(s.name) + StringBytes<Char>(fake.DisplayNameOf(s));
}

// The records first, the strings they point to after the last one.
template <class Char>
void WriteRecords(const FakeServiceApi& fake, void* block,
                  const std::vector<const FakeService*>& services)
{
    auto* records = static_cast<typename Form<Char>::Record*>(block);
    Char* strings = reinterpret_cast<Char*>(records + services.size());
    for (size_t i = 0; i < services.size(); ++i) {
        records[i].lpServiceName = PutString(strings, Form<Char>::Encode(services[i]->name));
        records[i].lpDisplayName =
            PutString(strings, Form<Char>::Encode(fake.DisplayNameOf(*services[i])));
        if (fake.NoDisplayName(*services[i]))
            records[i].lpDisplayName = nullptr;
        FillStatus(*services[i], &records[i].ServiceStatus);
    }
}

// How many of the records, from the first, fit into bytes.
template <class Char>
size_t RecordsThatFit(const FakeServiceApi& fake, const std::vector<const FakeService*>& services,
                      unsigned long long bytes)
{
    unsigned long long used = 0;
    size_t n = 0;
    for (; n < services.size(); ++n) {
        used += RecordBytes<Char>(fake, *services[n]);
        if (used > bytes)
            break;
    }
    return n;
}

// The strings of a configuration record, in the order the record holds them. The dependencies
// are one run of names, each ended by its terminator, the run by an empty name; an empty run
// is written as two terminators.
struct ConfigStrings {
    const std::string& binaryPath;
    const std::string& loadOrderGroup;
    const std::vector<std::string>* dependencies;   // nullptr: none reported (Wine)
    const std::string& startName;
    const std::string& displayName;
};

ConfigStrings StringsOf(const FakeService& s, bool withDependencies,
                        const std::string& displayName)
{
    return {s.binaryPath, s.loadOrderGroup, withDependencies ? &s.dependencies : nullptr,
            s.startName, displayName};
}

template <class Char>
DWORD DependencyBytes(const ConfigStrings& c)
{
    // Wine hands out an empty string where it has no list; Windows an empty run.
    if (c.dependencies == nullptr)
        return sizeof(Char);
    if (c.dependencies->empty())
        return 2 * sizeof(Char);
    DWORD bytes = sizeof(Char);
    for (const std::string& d : *c.dependencies)
        bytes += StringBytes<Char>(d);
    return bytes;
}

template <class Char>
DWORD ConfigRecordBytes(const ConfigStrings& c)
{
    return static_cast<DWORD>(sizeof(typename Form<Char>::Config)) +
           StringBytes<Char>(c.binaryPath) + StringBytes<Char>(c.loadOrderGroup) +
           DependencyBytes<Char>(c) + StringBytes<Char>(c.startName) +
           StringBytes<Char>(c.displayName);
}

template <class Char>
void WriteConfig(void* block, const FakeService& s, const ConfigStrings& c)
{
    auto* config = static_cast<typename Form<Char>::Config*>(block);
    config->dwServiceType = s.serviceType;
    config->dwStartType = s.startType;
    config->dwErrorControl = s.errorControl;
    config->dwTagId = s.tagId;
    Char* p = reinterpret_cast<Char*>(config + 1);
    config->lpBinaryPathName = PutString(p, Form<Char>::Encode(c.binaryPath));
    config->lpLoadOrderGroup = PutString(p, Form<Char>::Encode(c.loadOrderGroup));
    config->lpDependencies = p;
    if (c.dependencies != nullptr) {
        for (const std::string& d : *c.dependencies)
            PutString(p, Form<Char>::Encode(d));
        if (c.dependencies->empty())
            *p++ = 0;
    }
    *p++ = 0;
    config->lpServiceStartName = PutString(p, Form<Char>::Encode(c.startName));
    config->lpDisplayName = PutString(p, Form<Char>::Encode(c.displayName));
}

// Wine's ANSI calls convert the wide answer string by string into what is left of the
// caller's block with WideCharToMultiByte, and take its answers at face value: with no room
// left at all it only measures the string (the pointer then lies past the block and nothing
// is written); once the count of what is left has gone below zero every later string fails
// with ERROR_INVALID_PARAMETER; a string that does not fit fails with
// ERROR_INSUFFICIENT_BUFFER.
class AnsiPacker {
public:
    AnsiPacker(void* block, DWORD size, size_t used)
        : m_base(static_cast<char*>(block)), m_offset(used),
          m_left(static_cast<long long>(size) - static_cast<long long>(used))
    {
    }

    // Places one string; false with the error when it could not be converted.
    bool Put(const std::string& utf8, LPSTR* where, DWORD* error)
    {
        const std::string ansi = Ansi(utf8);
        const long long bytes = static_cast<long long>(ansi.size()) + 1;
        if (m_left < 0) {
            *error = ERROR_INVALID_PARAMETER;
            return false;
        }
        if (m_left > 0) {
            if (bytes > m_left) {
                *error = ERROR_INSUFFICIENT_BUFFER;
                return false;
            }
            std::memcpy(m_base + m_offset, ansi.c_str(), static_cast<size_t>(bytes));
        }
        *where = m_base + m_offset;
        m_offset += static_cast<size_t>(bytes);
        m_left -= bytes;
        return true;
    }

    size_t Used() const { return m_offset; }

private:
    char* m_base;
    size_t m_offset;
    long long m_left;
};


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

const char* ContractName(Contract contract)
{
    return contract == Contract::Wine ? "Wine" : "Windows";
}

Contract DefaultContract()
{
    // Read once: the test programs run one contract per process.
    static const Contract s_contract = [] {
        const char* value = std::getenv("QUILLMOOR_FAKE_CONTRACT");
        if (value != nullptr && UpperAscii(value) == "WINE")
            return Contract::Wine;
        return Contract::Windows;
    }();
    return s_contract;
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
    case Call::EnumServicesStatusW:
        s += "(" + Ptr(handle) + ", " + Hex(code) + ", " + std::to_string(code2) + ", size " +
             std::to_string(size) + ", resume " + std::to_string(code3) + ")";
        break;
    case Call::OpenServiceW:
        s += "(" + Ptr(handle) + ", " + Quoted(name) + ", " + Hex(access) + ")";
        break;
    case Call::QueryServiceConfigA:
    case Call::QueryServiceConfigW:
        s += "(" + Ptr(handle) + ", size " + std::to_string(size) + ")";
        break;
    case Call::StartServiceA:
        s += "(" + Ptr(handle) + ", " + std::to_string(code) + ", " + (code2 ? "argv" : "NULL") + ")";
        break;
    case Call::ControlService:
        s += "(" + Ptr(handle) + ", " + std::to_string(code) + ")";
        break;
    case Call::ChangeServiceConfigW:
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
        m_fake.RemoveDeleted(true);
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

FakeServiceApi::FakeServiceApi() : m_contract(DefaultContract())
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof(name);
    if (::GetComputerNameA(name, &size))
        m_localMachine = name;
    else
        m_localMachine = "LOCALHOST";
    for (char c : m_localMachine)
        m_localDnsName += (char)std::tolower((unsigned char)c);
    m_localDnsName += ".quillmoor.test";
}

std::vector<std::wstring> FakeServiceApi::LocalMachineNames()
{
    std::vector<std::wstring> names;
    for (const std::string& name : { m_localMachine, m_localDnsName })
        names.push_back(std::wstring(name.begin(), name.end()));
    const std::string host = m_localDnsName.substr(0, m_localDnsName.find('.'));
    names.push_back(std::wstring(host.begin(), host.end()));
    return names;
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
    std::string key = UpperAscii(name);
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
    auto it = m_index.find(UpperAscii(name));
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
    s.lingerCalls = 0;
    RemoveDeleted();
}

void FakeServiceApi::LetDeletedGo()
{
    for (const auto& s : m_services) {
        if (s->lingerCalls > 0)
            s->lingerCalls = 0;
    }
    RemoveDeleted();
}

void FakeServiceApi::RemoveDeleted(bool bCallEnded)
{
    if (m_pendingDeletes == 0)
        return;
    for (auto it = m_services.begin(); it != m_services.end();) {
        FakeService& s = **it;
        if (bCallEnded && s.lingerCalls > 0)
            --s.lingerCalls;
        const bool bLetGo = s.markedForDelete && s.openHandles == 0 && s.state == SERVICE_STOPPED;
        if (bLetGo && s.lingerCalls < 0)
            s.lingerCalls = m_contract == Contract::Windows ? std::max(m_deletionLag, 0) : 0;
        if (bLetGo && s.lingerCalls == 0) {
            m_index.erase(UpperAscii(s.name));
            it = m_services.erase(it);
            --m_pendingDeletes;
        } else {
            ++it;
        }
    }
}

DWORD FakeServiceApi::ConfigBytes(const FakeService& s) const
{
    if (m_contract == Contract::Wine)
        return ConfigBytesW(s);
    return ConfigRecordBytes<char>(StringsOf(s, true, DisplayNameOf(s)));
}

DWORD FakeServiceApi::ConfigBytesW(const FakeService& s) const
{
    return ConfigRecordBytes<wchar_t>(
        StringsOf(s, m_contract == Contract::Windows, DisplayNameOf(s)));
}

DWORD FakeServiceApi::EnumBytesW(const FakeService& s) const
{
    return RecordBytes<wchar_t>(*this, s);
}

void FakeServiceApi::SetResourceString(const std::string& reference, const std::string& text)
{
    m_resourceStrings[reference] = text;
}

const std::string& FakeServiceApi::DisplayNameOf(const FakeService& s) const
{
    // Windows hands a service stored without a display name out under its key name; Wine
    // hands out an empty one (and the enumerations none at all: NoDisplayName).
    if (s.displayName.empty() && m_contract == Contract::Windows)
        return s.name;
    if (m_contract == Contract::Windows && !s.displayName.empty() && s.displayName[0] == '@') {
        auto text = m_resourceStrings.find(s.displayName);
        if (text != m_resourceStrings.end())
            return text->second;
    }
    return s.displayName;
}

void FakeServiceApi::AddMachine(const std::string& name)
{
    m_machines.insert(UpperAscii(name));
}

void FakeServiceApi::SetMachineError(const std::string& name, DWORD error)
{
    m_machineErrors[UpperAscii(name)] = error;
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

void FakeServiceApi::ClearLastingFaults(Call call)
{
    m_faults.erase(std::remove_if(m_faults.begin(), m_faults.end(),
                                  [call](const Fault& f) { return f.call == call && f.onwards; }),
                   m_faults.end());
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
            text += "service handle " + Ptr(h.first) + " (" + Printable(h.second.service->name) +
                    ")\n";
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
    std::string key = UpperAscii(name);
    auto error = m_machineErrors.find(key);
    if (error != m_machineErrors.end())
        return error->second;
    if (key == UpperAscii(m_localMachine) || key == UpperAscii(m_localDnsName) ||
        m_machines.count(key) != 0)
        return ERROR_SUCCESS;
    return m_unknownMachineError;
}

namespace {

bool IsListed(const FakeService& s, DWORD serviceType, DWORD serviceState)
{
    if ((s.serviceType & serviceType) == 0)
        return false;
    if (serviceState == SERVICE_ACTIVE)
        return s.state != SERVICE_STOPPED;
    if (serviceState == SERVICE_INACTIVE)
        return s.state == SERVICE_STOPPED;
    return true;
}

template <class Char>
DWORD TotalBytes(const FakeServiceApi& fake, const std::vector<const FakeService*>& services)
{
    DWORD bytes = 0;
    for (const FakeService* s : services)
        bytes += RecordBytes<Char>(fake, *s);
    return bytes;
}

} // namespace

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
    DWORD wanted = MapManagerAccess(access & ~MAXIMUM_ALLOWED) | SC_MANAGER_CONNECT;
    if (m_contract == Contract::Windows) {
        if (DWORD error = CheckMachine(machine)) {
            call.Fail(error);
            return NULL;
        }
        if (database != nullptr && UpperAscii(database) != UpperAscii(SERVICES_ACTIVE_DATABASEA)) {
            call.Fail(UpperAscii(database) == UpperAscii(SERVICES_FAILED_DATABASEA)
                          ? ERROR_DATABASE_DOES_NOT_EXIST
                          : ERROR_INVALID_NAME);
            return NULL;
        }
        if (wanted & ~m_managerAccess) {
            call.Fail(ERROR_ACCESS_DENIED);
            return NULL;
        }
        if (access & MAXIMUM_ALLOWED)
            wanted = m_managerAccess;
    } else {
        // Wine's manager takes every machine name for its own and grants what it is asked for;
        // it knows the database names exactly as written.
        if (database != nullptr && *database != '\0' &&
            std::strcmp(database, SERVICES_ACTIVE_DATABASEA) != 0) {
            call.Fail(std::strcmp(database, SERVICES_FAILED_DATABASEA) == 0
                          ? ERROR_DATABASE_DOES_NOT_EXIST
                          : ERROR_INVALID_NAME);
            return NULL;
        }
        if (access & MAXIMUM_ALLOWED)
            wanted |= SC_MANAGER_ALL_ACCESS;
    }
    HANDLE h = NewHandle({HandleKind::Manager, wanted, nullptr, false, {}});
    call.Entry().returned = h;
    call.Succeed();
    if (m_contract == Contract::Windows)
        ::SetLastError(ERROR_SUCCESS);
    return static_cast<SC_HANDLE>(h);
}

BOOL FakeServiceApi::EnumServicesStatusW(SC_HANDLE manager, DWORD serviceType,
                                         DWORD serviceState, LPENUM_SERVICE_STATUSW services,
                                         DWORD bufSize, LPDWORD bytesNeeded,
                                         LPDWORD servicesReturned, LPDWORD resumeHandle)
{
    CallScope call(*this, Call::EnumServicesStatusW, manager);
    return Enumerate(call, manager, serviceType, serviceState, services, bufSize,
                     bytesNeeded, servicesReturned, resumeHandle);
}

BOOL FakeServiceApi::Enumerate(CallScope& call, SC_HANDLE manager, DWORD serviceType,
                               DWORD serviceState, void* services, DWORD bufSize,
                               LPDWORD bytesNeeded, LPDWORD servicesReturned,
                               LPDWORD resumeHandle)
{
    call.Entry().code = serviceType;
    call.Entry().code2 = serviceState;
    call.Entry().code3 = resumeHandle != nullptr ? *resumeHandle : 0;
    call.Entry().size = bufSize;
    if (call.Injected())
        return FALSE;
    OpenHandle* h = FindHandle(manager, HandleKind::Manager);
    if (h == nullptr)
        return call.Fail(ERROR_INVALID_HANDLE);
    // The arguments are checked before the right, and every failure from here on says that
    // nothing was handed out and nothing more is needed.
    // (Wine says ERROR_INVALID_PARAMETER.)
    if (bytesNeeded == nullptr || servicesReturned == nullptr)
        return call.Fail(m_contract == Contract::Wine ? ERROR_INVALID_PARAMETER
                                                      : ERROR_INVALID_ADDRESS);
    *bytesNeeded = 0;
    *servicesReturned = 0;
    if (serviceType == 0 || (serviceType & ~(SERVICE_WIN32 | SERVICE_DRIVER)) != 0 ||
        serviceState < SERVICE_ACTIVE || serviceState > SERVICE_STATE_ALL)
        return call.Fail(ERROR_INVALID_PARAMETER);
    if (!(h->access & SC_MANAGER_ENUMERATE_SERVICE))
        return call.Fail(ERROR_ACCESS_DENIED);
    if (services == nullptr && bufSize != 0)
        return call.Fail(ERROR_INVALID_PARAMETER);

    const EnumScript& script = m_enumScript;
    const int number = ++m_enumScriptCalls;
    const DWORD resumeBefore = resumeHandle != nullptr ? *resumeHandle : 0;
    BOOL ok = FALSE;
    bool emptied = false;
    if (script.emptyEvery > 0 && number % script.emptyEvery == 0 && services != nullptr &&
        bufSize > 0) {
        ok = EnumerateAsContract(call, serviceType, serviceState, nullptr, 0, bytesNeeded,
                                 servicesReturned, resumeHandle);
        emptied = !ok;
        if (resumeHandle != nullptr)
            *resumeHandle = resumeBefore + (emptied && script.emptyMovesResume ? 1 : 0);
    }
    if (!emptied)
        ok = EnumerateAsContract(call, serviceType, serviceState, services, bufSize,
                                 bytesNeeded, servicesReturned, resumeHandle);
    if (services != nullptr && bufSize > 0)
        *servicesReturned += script.countedExtra;
    if (ok)
        return TRUE;
    const DWORD error = ::GetLastError();
    if (error != ERROR_MORE_DATA && error != ERROR_INSUFFICIENT_BUFFER)
        return FALSE;
    if (*bytesNeeded > script.neededShortBy)
        *bytesNeeded -= script.neededShortBy;
    if (script.needed != 0 && number >= script.neededFrom)
        *bytesNeeded = script.needed;
    return error == ERROR_MORE_DATA ? call.Fail(script.moreError) : FALSE;
}

BOOL FakeServiceApi::EnumerateAsContract(CallScope& call, DWORD serviceType,
                                         DWORD serviceState, void* services, DWORD bufSize,
                                         LPDWORD bytesNeeded, LPDWORD servicesReturned,
                                         LPDWORD resumeHandle)
{
    if (m_contract == Contract::Windows) {
        return EnumerateInChunks(call, serviceType, serviceState, services, bufSize, bytesNeeded,
                                 servicesReturned, resumeHandle);
    }

    std::vector<const FakeService*> listed;
    for (const auto& s : m_services) {
        if (IsListed(*s, serviceType, serviceState))
            listed.push_back(s.get());
    }
    // Wine: the records that fit are written and counted, the whole size is asked for, and the
    // resume handle is neither read nor moved.
    const size_t fitted = RecordsThatFit<wchar_t>(*this, listed, bufSize);
    const DWORD total = TotalBytes<wchar_t>(*this, listed);
    listed.resize(fitted);
    if (!listed.empty())
        WriteRecords<wchar_t>(*this, services, listed);
    *servicesReturned = static_cast<DWORD>(fitted);
    if (total <= bufSize) {
        *bytesNeeded = 0;
        return call.Succeed();
    }
    *bytesNeeded = total;
    return call.Fail(ERROR_MORE_DATA);
}

// Windows: whole records only, and never more than the chunk limit, whatever the block's size;
// the resume handle says where the next call goes on.
BOOL FakeServiceApi::EnumerateInChunks(CallScope& call, DWORD serviceType, DWORD serviceState,
                                       void* services, DWORD bufSize, LPDWORD bytesNeeded,
                                       LPDWORD servicesReturned, LPDWORD resumeHandle)
{
    const DWORD limit = std::min(bufSize, m_enumLimit);
    std::vector<const FakeService*> fitted;
    DWORD used = 0;
    size_t next = resumeHandle != nullptr ? *resumeHandle : 0;
    for (; next < m_services.size(); ++next) {
        const FakeService& s = *m_services[next];
        if (!IsListed(s, serviceType, serviceState))
            continue;
        const DWORD bytes = RecordBytes<wchar_t>(*this, s);
        if (used + bytes > limit)
            break;
        used += bytes;
        fitted.push_back(&s);
    }
    DWORD rest = 0;
    for (size_t i = next; i < m_services.size(); ++i) {
        if (IsListed(*m_services[i], serviceType, serviceState))
            rest += RecordBytes<wchar_t>(*this, *m_services[i]);
    }

    if (!fitted.empty())
        WriteRecords<wchar_t>(*this, services, fitted);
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

SC_HANDLE FakeServiceApi::OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access)
{
    CallScope call(*this, Call::OpenServiceW, manager);
    return OpenByName(call, manager, Opt(serviceName), access);
}

SC_HANDLE FakeServiceApi::OpenByName(CallScope& call, SC_HANDLE manager,
                                     const std::optional<std::string>& name, DWORD access)
{
    call.Entry().name = name;
    call.Entry().access = access;
    if (call.Injected())
        return NULL;
    if (FindHandle(manager, HandleKind::Manager) == nullptr) {
        call.Fail(ERROR_INVALID_HANDLE);
        return NULL;
    }
    DWORD refused = ERROR_SUCCESS;
    if (m_contract == Contract::Windows) {
        if (!name)
            refused = ERROR_INVALID_ADDRESS;
        else if (name->empty() || Wide(*name).size() > 256)
            refused = ERROR_INVALID_NAME;
    } else {
        // Wine: no length limit, but no slashes either; a NULL name never leaves the caller.
        if (!name)
            refused = ERROR_INVALID_ADDRESS;
        else if (name->empty() || name->find_first_of("/\\") != std::string::npos)
            refused = ERROR_INVALID_NAME;
    }
    if (refused != ERROR_SUCCESS) {
        call.Fail(refused);
        return NULL;
    }
    FakeService* s = Find(*name);
    if (s == nullptr) {
        call.Fail(ERROR_SERVICE_DOES_NOT_EXIST);
        return NULL;
    }
    if (s->lingerCalls > 0) {
        call.Fail(ERROR_SERVICE_MARKED_FOR_DELETE);
        return NULL;
    }
    DWORD wanted = MapServiceAccess(access & ~MAXIMUM_ALLOWED);
    if (m_contract == Contract::Windows) {
        if (wanted & ~s->grantedAccess) {
            call.Fail(ERROR_ACCESS_DENIED);
            return NULL;
        }
        if (access & MAXIMUM_ALLOWED)
            wanted = s->grantedAccess;
    } else if (access & MAXIMUM_ALLOWED) {
        wanted |= SERVICE_ALL_ACCESS;
    }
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
    if (status == nullptr)
        return call.Fail(ERROR_INVALID_ADDRESS);
    if (!(h->access & SERVICE_QUERY_STATUS))
        return call.Fail(ERROR_ACCESS_DENIED);
    FillStatus(*h->service, status);
    return call.Succeed();
}

BOOL FakeServiceApi::QueryServiceConfigA(SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config,
                                         DWORD bufSize, LPDWORD bytesNeeded)
{
    CallScope call(*this, Call::QueryServiceConfigA, service);
    return QueryConfig(call, false, service, config, bufSize, bytesNeeded);
}

BOOL FakeServiceApi::QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config,
                                         DWORD bufSize, LPDWORD bytesNeeded)
{
    CallScope call(*this, Call::QueryServiceConfigW, service);
    return QueryConfig(call, true, service, config, bufSize, bytesNeeded);
}

BOOL FakeServiceApi::QueryConfig(CallScope& call, bool wide, SC_HANDLE service, void* config,
                                 DWORD bufSize, LPDWORD bytesNeeded)
{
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
    if (bufSize < m_configNeeded) {
        *bytesNeeded = m_configNeeded;
        return call.Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    const FakeService& s = *h->service;
    const ConfigStrings strings = StringsOf(s, m_contract == Contract::Windows, DisplayNameOf(s));

    if (wide || m_contract == Contract::Windows) {
        const DWORD needed = wide ? ConfigRecordBytes<wchar_t>(strings)
                                  : ConfigRecordBytes<char>(strings);
        *bytesNeeded = needed;
        if (bufSize < needed)
            return call.Fail(ERROR_INSUFFICIENT_BUFFER);
        if (wide)
            WriteConfig<wchar_t>(config, s, strings);
        else
            WriteConfig<char>(config, s, strings);
        return call.Succeed();
    }

    // Wine's QueryServiceConfigA: the wide query into a block of twice the caller's size,
    // whose size it asks for; then the strings converted one by one into the caller's block.
    const DWORD wideNeeded = ConfigRecordBytes<wchar_t>(strings);
    *bytesNeeded = wideNeeded;
    if (2ull * bufSize < wideNeeded)
        return call.Fail(ERROR_INSUFFICIENT_BUFFER);
    // Wine would write the fixed part past a block this small; nothing here relies on it.
    if (bufSize < sizeof(QUERY_SERVICE_CONFIGA))
        return call.Fail(ERROR_INVALID_PARAMETER);
    auto* record = static_cast<LPQUERY_SERVICE_CONFIGA>(config);
    record->dwServiceType = s.serviceType;
    record->dwStartType = s.startType;
    record->dwErrorControl = s.errorControl;
    record->dwTagId = s.tagId;
    record->lpBinaryPathName = nullptr;
    record->lpLoadOrderGroup = nullptr;
    record->lpDependencies = nullptr;
    record->lpServiceStartName = nullptr;
    record->lpDisplayName = nullptr;
    AnsiPacker packer(config, bufSize, sizeof(QUERY_SERVICE_CONFIGA));
    const std::string noDependencies;
    DWORD error = ERROR_SUCCESS;
    if (!packer.Put(strings.binaryPath, &record->lpBinaryPathName, &error) ||
        !packer.Put(strings.loadOrderGroup, &record->lpLoadOrderGroup, &error) ||
        !packer.Put(noDependencies, &record->lpDependencies, &error) ||
        !packer.Put(strings.startName, &record->lpServiceStartName, &error) ||
        !packer.Put(strings.displayName, &record->lpDisplayName, &error))
        return call.Fail(error);
    *bytesNeeded = static_cast<DWORD>(packer.Used());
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
    // Wine starts a service that is marked for delete.
    if (s.markedForDelete && m_contract == Contract::Windows)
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
        return call.Fail(NoStatusError());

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

    // A control refused for the state the service is in hands back its current status.
    FakeService& s = *h->service;
    FillStatus(s, status);
    if (s.state == SERVICE_STOPPED)
        return call.Fail(ERROR_SERVICE_NOT_ACTIVE);
    // Wine lets a stop through to a starting service, which may accept it.
    const bool stopWhileStarting = s.state == SERVICE_START_PENDING &&
                                   control == SERVICE_CONTROL_STOP &&
                                   m_contract == Contract::Wine;
    if ((s.state == SERVICE_START_PENDING && !stopWhileStarting) || s.state == SERVICE_STOP_PENDING)
        return call.Fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    if (accept != 0 && !(s.controlsAccepted & accept)) {
        // Windows still hands back the status here; Wine leaves whatever its RPC layer wrote.
        if (m_contract == Contract::Wine)
            std::memset(status, 0, sizeof(*status));
        return call.Fail(ERROR_INVALID_SERVICE_CONTROL);
    }

    if (control == SERVICE_CONTROL_STOP) {
        s.state = s.stateAfterStop;
        s.controlsAccepted = 0;
    }
    else if (control == SERVICE_CONTROL_PAUSE)
        s.state = s.stateAfterPause;
    else if (control == SERVICE_CONTROL_CONTINUE)
        s.state = s.stateAfterContinue;
    FillStatus(s, status);
    return call.Succeed();
}

namespace {

// Every argument of a change, in UTF-8, as ChangeConfigArgs keeps them.
ChangeConfigArgs ChangeArgs(DWORD serviceType, DWORD startType, DWORD errorControl,
                            LPCWSTR binaryPathName, LPCWSTR loadOrderGroup, LPCWSTR dependencies,
                            LPCWSTR serviceStartName, LPCWSTR password, LPCWSTR displayName)
{
    ChangeConfigArgs args;
    args.serviceType = serviceType;
    args.startType = startType;
    args.errorControl = errorControl;
    args.binaryPath = Opt(binaryPathName);
    args.loadOrderGroup = Opt(loadOrderGroup);
    if (dependencies != nullptr)
        args.dependencies = MultiString(dependencies);
    args.startName = Opt(serviceStartName);
    args.password = Opt(password);
    args.displayName = Opt(displayName);
    return args;
}

} // namespace

BOOL FakeServiceApi::ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType,
                                          DWORD startType, DWORD errorControl,
                                          LPCWSTR binaryPathName, LPCWSTR loadOrderGroup,
                                          LPDWORD tagId, LPCWSTR dependencies,
                                          LPCWSTR serviceStartName, LPCWSTR password,
                                          LPCWSTR displayName)
{
    CallScope call(*this, Call::ChangeServiceConfigW, service);
    return ChangeConfig(call, service,
                        ChangeArgs(serviceType, startType, errorControl, binaryPathName,
                                   loadOrderGroup, dependencies, serviceStartName, password,
                                   displayName),
                        tagId);
}

BOOL FakeServiceApi::ChangeConfig(CallScope& call, SC_HANDLE service, ChangeConfigArgs args,
                                  LPDWORD tagId)
{
    call.Entry().code = args.startType;
    call.Entry().code2 = args.serviceType;
    call.Entry().code3 = args.errorControl;
    call.Entry().name = args.displayName;
    OpenHandle* h = FindHandle(service, HandleKind::Service);
    args.handle = service;
    args.service = h != nullptr ? h->service->name : std::string();
    args.tagIdGiven = tagId != nullptr;
    m_lastChange = args;

    if (call.Injected())
        return FALSE;
    if (h == nullptr)
        return call.Fail(ERROR_INVALID_HANDLE);
    if (!(h->access & SERVICE_CHANGE_CONFIG))
        return call.Fail(ERROR_ACCESS_DENIED);
    FakeService& s = *h->service;
    if (s.markedForDelete)
        return call.Fail(ERROR_SERVICE_MARKED_FOR_DELETE);

    // Windows refuses a display name that any other service bears as its key or display
    // name; Wine compares display names only, and before it looks at anything else.
    auto takenDisplayName = [&](bool keyNamesToo) {
        if (!args.displayName)
            return false;
        const std::string wanted = UpperAscii(*args.displayName);
        for (const auto& other : m_services) {
            if (other.get() != &s && (UpperAscii(other->displayName) == wanted ||
                                      (keyNamesToo && UpperAscii(other->name) == wanted)))
                return true;
        }
        return false;
    };
    if (m_contract == Contract::Wine && takenDisplayName(false))
        return call.Fail(ERROR_DUPLICATE_SERVICE_NAME);

    const DWORD win32Types = SERVICE_WIN32_OWN_PROCESS | SERVICE_WIN32_SHARE_PROCESS |
                             SERVICE_INTERACTIVE_PROCESS;
    const bool isDriver = (s.serviceType & SERVICE_DRIVER) != 0;
    if (args.serviceType != SERVICE_NO_CHANGE &&
        (args.serviceType == 0 || (args.serviceType & ~(win32Types | SERVICE_DRIVER)) != 0))
        return call.Fail(ERROR_INVALID_PARAMETER);
    if (args.startType != SERVICE_NO_CHANGE &&
        (args.startType > SERVICE_DISABLED || (args.startType < SERVICE_AUTO_START && !isDriver)))
        return call.Fail(ERROR_INVALID_PARAMETER);
    // Wine takes any error control.
    if (m_contract == Contract::Windows && args.errorControl != SERVICE_NO_CHANGE &&
        args.errorControl > SERVICE_ERROR_CRITICAL)
        return call.Fail(ERROR_INVALID_PARAMETER);
    if (m_contract == Contract::Windows && takenDisplayName(true))
        return call.Fail(ERROR_DUPLICATE_SERVICE_NAME);

    if (args.serviceType != SERVICE_NO_CHANGE)
        s.serviceType = args.serviceType;
    if (args.startType != SERVICE_NO_CHANGE)
        s.startType = args.startType;
    if (args.errorControl != SERVICE_NO_CHANGE)
        s.errorControl = args.errorControl;
    if (args.binaryPath)
        s.binaryPath = *args.binaryPath;
    if (args.loadOrderGroup)
        s.loadOrderGroup = *args.loadOrderGroup;
    if (args.dependencies)
        s.dependencies = *args.dependencies;
    if (args.startName)
        s.startName = *args.startName;
    if (args.displayName)
        s.displayName = *args.displayName;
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
