// The service-manager behaviours the program relies on, as one table run with the same
// expectations against Wine's real service control manager and against the scripted database
// in its Wine contract: enumeration with small, exact and large blocks and resume handles, configuration queries with short blocks and the size they ask for, opens
// with each right the program asks for and calls on handles without it, refused commands,
// invalid handles, machine names (every one reaches this machine), names (Unicode ones, and
// what the ANSI code page makes of their display names), display names stored as references and
// what a change leaves of them. Where the two differ, the scripted database is wrong. The
// enumeration rows run once
// more against the scripted database with thousands of services (past 256 KB and 1 MB), more
// than the real manager is given here. A last, small table holds the scripted database's
// Windows contract to the documented one where the two managers part.
//
// Expectations are stated relative to what the manager lists (its own services beside the
// table's), in the rules Wine's advapi32 follows, and in the ANSI code page of the process:
// the test runs under code pages 1251 and 1252.
#include "tests/contract/ContractManagers.h"
#include "tests/fakes/FakeText.h"
#include "platform/ServiceApi.h"
#include "platform/ServiceHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using contract::Manager;
using contract::ServiceSetup;
using fakes::Ansi;
using fakes::Utf8;
using fakes::Utf8FromAnsi;
using fakes::Wide;
using platform::Api;
using platform::ServiceHandle;

const DWORD kBoth = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;

// The table's own services, in the manager for the whole run.
const char kEtoile[] = "QmCt\xC3\x89toile";                    // É: code page 1251 has none
const char kEtoileDisplay[] = "QmCt \xC3\x89toile \xE2\x98\xBA"; // and a smiley no code page has
const char kEtoileTwin[] = "QmCtEtoile";                        // what 1251 makes of kEtoile
const char kOrsted[] = "QmCt\xC3\x96rsted";                     // Ö, and no twin
const char kOrstedDisplay[] = "QmCt \xC3\x98rsted \xE2\x98\x83";
const char kAccess[] = "QmCtAccess";                            // disabled, never started
const char kConfig[] = "QmCtConfig";                            // dependencies, a short display
const int kListed = 12;                                         // QmCtList01...
// A display name stored as a reference to a string resource, as most built-in services of
// Vista and later have theirs, and the text Windows would resolve it to.
const char kReference[] = "@%SystemRoot%\\system32\\qmct.dll,-101";
const char kReferenceText[] = "QmCt referenced";
const char kOtherReference[] = "@%SystemRoot%\\system32\\qmct.dll,-102";

std::string ListName(int n)
{
    char buf[16];
    std::snprintf(buf, sizeof(buf), "QmCtList%02d", n);
    return buf;
}

ServiceSetup Named(const std::string& name, const std::string& displayName)
{
    ServiceSetup setup;
    setup.name = name;
    setup.displayName = displayName;
    return setup;
}

std::vector<ServiceSetup> SharedServices()
{
    std::vector<ServiceSetup> setups;
    // Long display names of many lengths, so that blocks end inside records everywhere.
    for (int n = 1; n <= kListed; ++n)
        setups.push_back(Named(ListName(n), "QmCt list " + std::to_string(n) + " " + std::string(20 * n, 'd')));
    setups.push_back(Named(kEtoile, kEtoileDisplay));
    setups.push_back(Named(kEtoileTwin, "QmCt Etoile"));
    setups.push_back(Named(kOrsted, kOrstedDisplay));
    ServiceSetup access = Named(kAccess, "QmCt access");
    access.startType = SERVICE_DISABLED;
    setups.push_back(access);
    ServiceSetup config = Named(kConfig, "QmCt cfg");
    config.dependencies = {"RpcSs", "+QmCtGroup"};
    setups.push_back(config);
    return setups;
}

const ServiceSetup& Shared(const std::string& name)
{
    static const std::vector<ServiceSetup> setups = SharedServices();
    for (const ServiceSetup& setup : setups) {
        if (setup.name == name)
            return setup;
    }
    throw std::out_of_range("no shared service " + name);
}

// What a row works with: the manager, and a connection to it through platform::Api().
struct Ctx {
    Manager& manager;
    SC_HANDLE scm;
};

// A service of one row, taken out again when the row ends (declare it before any handle to
// it, so that the handles are closed first).
class RowService {
public:
    RowService(Manager& manager, const ServiceSetup& setup)
        : m_manager(manager), m_name(setup.name), m_error(manager.Install(setup))
    {
    }
    ~RowService() { m_manager.Uninstall(m_name); }
    RowService(const RowService&) = delete;
    RowService& operator=(const RowService&) = delete;

    DWORD Error() const { return m_error; }
    const std::string& Name() const { return m_name; }

private:
    Manager& m_manager;
    std::string m_name;
    DWORD m_error;
};

ServiceSetup Gated(const std::string& name, DWORD accept = kBoth)
{
    ServiceSetup setup = Named(name, name + " display");
    setup.accept = accept;
    setup.gated = true;
    return setup;
}

// ---------------------------------------------------------------------------------------
// Calls, with their outcome as an error code

DWORD Outcome(BOOL ok)
{
    return ok ? ERROR_SUCCESS : GetLastError();
}

SC_HANDLE OpenW(SC_HANDLE scm, const std::string& name, DWORD access)
{
    return Api().OpenServiceW(scm, Wide(name).c_str(), access);
}

DWORD OpenError(SC_HANDLE service)
{
    const DWORD error = service == NULL ? GetLastError() : ERROR_SUCCESS;
    if (service != NULL)
        Api().CloseServiceHandle(service);
    return error;
}

DWORD Start(SC_HANDLE service)
{
    return Outcome(Api().StartServiceA(service, 0, NULL));
}

DWORD Control(SC_HANDLE service, DWORD control, SERVICE_STATUS* status = nullptr)
{
    SERVICE_STATUS ignored;
    return Outcome(Api().ControlService(service, control, status != nullptr ? status : &ignored));
}

DWORD StateOf(SC_HANDLE service)
{
    SERVICE_STATUS status = {};
    return Api().QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// What the wide or the ANSI configuration query of the service says, strings in UTF-8.
struct ConfigSays {
    bool read = false;
    DWORD startType = 0;
    std::string displayName;   // "(error N)" when the query failed
};

ConfigSays QueryConfig(SC_HANDLE service, bool wide)
{
    std::vector<BYTE> block(16384);
    DWORD needed = 0;
    ConfigSays says;
    const BOOL ok = wide ? Api().QueryServiceConfigW(service, reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(block.data()),
                                                     DWORD(block.size()), &needed)
                         : Api().QueryServiceConfigA(service, reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(block.data()),
                                                     DWORD(block.size()), &needed);
    if (!ok) {
        says.displayName = "(error " + std::to_string(GetLastError()) + ")";
        return says;
    }
    says.read = true;
    if (wide) {
        const auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(block.data());
        says.startType = config->dwStartType;
        says.displayName = Utf8(config->lpDisplayName);
    } else {
        const auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(block.data());
        says.startType = config->dwStartType;
        says.displayName = Utf8FromAnsi(config->lpDisplayName);
    }
    return says;
}

// The display name the wide configuration of the service holds, or "(error N)".
std::string DisplayNameOf(SC_HANDLE service)
{
    return QueryConfig(service, true).displayName;
}

DWORD StartTypeOf(SC_HANDLE service)
{
    const ConfigSays says = QueryConfig(service, true);
    return says.read ? says.startType : DWORD(-1);
}

// A change of the start type (SERVICE_NO_CHANGE: none) and of the display name (NULL: none).
DWORD ChangeStartAndName(SC_HANDLE service, DWORD startType, const char* displayName)
{
    const std::wstring wide = displayName != nullptr ? Wide(displayName) : std::wstring();
    return Outcome(Api().ChangeServiceConfigW(service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, NULL,
                                              NULL, NULL, NULL, NULL, NULL,
                                              displayName != nullptr ? wide.c_str() : NULL));
}

// Once its last handle is closed the manager lets a deleted service go; the wait is bounded.
DWORD OpenAfterDelete(SC_HANDLE scm, const std::string& name)
{
    DWORD error = ERROR_SUCCESS;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 5000; Sleep(50)) {
        error = OpenError(OpenW(scm, name, SERVICE_QUERY_STATUS));
        if (error != ERROR_SUCCESS)
            break;
    }
    return error;
}

// A block with room behind it that the call must leave alone, filled with a pattern so that
// what was written shows.
class Block {
public:
    explicit Block(DWORD size) : m_bytes(size + kGuard, kPattern), m_size(size) {}
    void* Data() { return m_size != 0 ? m_bytes.data() : nullptr; }
    DWORD Size() const { return m_size; }
    bool Holds(const void* p) const
    {
        const BYTE* q = static_cast<const BYTE*>(p);
        return q >= m_bytes.data() && q < m_bytes.data() + m_size;
    }
    bool Untouched() const
    {
        return std::all_of(m_bytes.begin(), m_bytes.begin() + m_size,
                           [](BYTE b) { return b == kPattern; });
    }
    bool GuardIntact() const
    {
        return std::all_of(m_bytes.begin() + m_size, m_bytes.end(),
                           [](BYTE b) { return b == kPattern; });
    }
    const BYTE* End() const { return m_bytes.data() + m_size; }

private:
    static const DWORD kGuard = 256;
    static constexpr BYTE kPattern = 0xCC;
    std::vector<BYTE> m_bytes;
    DWORD m_size;
};

// Wine's ANSI configuration query converts the wide answer string by string into what is left of the
// caller's block: with nothing left a string is only measured (its pointer lies past the
// block), once less than nothing is left a string fails with ERROR_INVALID_PARAMETER, one that
// does not fit with ERROR_INSUFFICIENT_BUFFER.
struct Packed {
    DWORD error = ERROR_SUCCESS;
    size_t inside = 0;        // strings written into the block, from the first
    bool pastEnd = false;     // one was placed at the end of the block, unwritten
    long long used = 0;       // bytes from the block's start to the end of the last string
};

Packed Pack(const std::vector<DWORD>& sizes, long long used, long long size)
{
    Packed p;
    p.used = used;
    long long left = size - used;
    for (DWORD bytes : sizes) {
        if (left < 0) {
            p.error = ERROR_INVALID_PARAMETER;
            return p;
        }
        if (left == 0) {
            p.pastEnd = true;
        } else if (bytes > left) {
            p.error = ERROR_INSUFFICIENT_BUFFER;
            return p;
        } else if (!p.pastEnd) {
            ++p.inside;
        }
        left -= bytes;
        p.used += bytes;
    }
    return p;
}

DWORD WideBytes(const std::string& utf8)
{
    return DWORD((Wide(utf8).size() + 1) * sizeof(WCHAR));
}

DWORD AnsiBytes(const std::string& utf8)
{
    return DWORD(Ansi(utf8).size() + 1);
}

// ---------------------------------------------------------------------------------------
// Enumeration

struct Listed {
    std::string name;
    std::string displayName;
};

// Everything the manager lists, read through the wide call with the size it asks for.
struct Listing {
    std::vector<Listed> records;
    DWORD wideBytes = 0;

    DWORD WideRecordBytes(size_t i) const
    {
        return DWORD(sizeof(ENUM_SERVICE_STATUSW)) + WideBytes(records[i].name) +
               WideBytes(records[i].displayName);
    }
    // How many records, from the first, a wide block of this size holds.
    size_t WideFit(unsigned long long size) const
    {
        unsigned long long used = 0;
        for (size_t i = 0; i < records.size(); ++i) {
            used += WideRecordBytes(i);
            if (used > size)
                return i;
        }
        return records.size();
    }
    int IndexOf(const std::string& name) const
    {
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i].name == name)
                return int(i);
        }
        return -1;
    }
};

Listing ListAll(SC_HANDLE scm)
{
    Listing listing;
    DWORD needed = 0, returned = 0, resume = 0;
    Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, NULL, 0, &needed, &returned, &resume);
    std::vector<BYTE> block(needed);
    auto* records = reinterpret_cast<LPENUM_SERVICE_STATUSW>(block.data());
    if (!Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, records, needed,
                                   &needed, &returned, &resume)) {
        ADD_FAILURE() << "the wide enumeration with the size it asked for failed: " << GetLastError();
        return listing;
    }
    for (DWORD i = 0; i < returned; ++i) {
        EXPECT_NE(records[i].lpDisplayName, nullptr) << "the rules below count a display name";
        listing.records.push_back({Utf8(records[i].lpServiceName), Utf8(records[i].lpDisplayName)});
        listing.wideBytes += listing.WideRecordBytes(i);
    }
    return listing;
}

// The display name the enumeration hands out for a service, in UTF-8, or "(not listed)".
std::string ListedDisplayName(SC_HANDLE scm, const std::string& name)
{
    const Listing l = ListAll(scm);
    const int i = l.IndexOf(name);
    return i >= 0 ? l.records[size_t(i)].displayName : "(not listed)";
}

// The sizes of block the enumeration rows pass, in terms of what the manager lists.
enum class Size { Probe, Wide, WideLessOne, HalfWide, Small, Chunk, Huge };

DWORD BytesFor(Size size, const Listing& l)
{
    switch (size) {
    case Size::Probe: return 0;
    case Size::Wide: return l.wideBytes;
    case Size::WideLessOne: return l.wideBytes - 1;
    case Size::HalfWide: return (l.wideBytes + 1) / 2;
    case Size::Small: return 100;
    case Size::Chunk: return 256 * 1024;
    case Size::Huge: return 4 * 1024 * 1024;
    }
    return 0;
}

struct EnumCase {
    const char* label;
    Size size;
    DWORD resumeIn;
};

const EnumCase kEnumCases[] = {
    {"EnumW_Probe", Size::Probe, 0},
    {"EnumW_SizeAskedFor", Size::Wide, 0},
    {"EnumW_OneByteShort", Size::WideLessOne, 0},
    {"EnumW_HalfTheSize", Size::HalfWide, 0},
    {"EnumW_100Bytes", Size::Small, 0},
    {"EnumW_256KB", Size::Chunk, 0},
    {"EnumW_4MB", Size::Huge, 0},
    {"EnumW_ResumeHandleIgnored", Size::Wide, 5},
    {"EnumW_ShortWithResumeHandle", Size::WideLessOne, 5},
};

void CheckEnumeration(Ctx& ctx, const EnumCase& c)
{
    const Listing l = ListAll(ctx.scm);
    ASSERT_FALSE(l.records.empty());
    const DWORD size = BytesFor(c.size, l);
    Block block(size);
    DWORD needed = 12345, returned = 12345, resume = c.resumeIn;
    SetLastError(0);
    const BOOL ok = Api().EnumServicesStatusW(ctx.scm, SERVICE_WIN32, SERVICE_STATE_ALL,
                                              static_cast<LPENUM_SERVICE_STATUSW>(block.Data()), size,
                                              &needed, &returned, &resume);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    SCOPED_TRACE("block of " + std::to_string(size) + " bytes; the records take " +
                 std::to_string(l.wideBytes) + ", " + std::to_string(l.records.size()) + " of them");
    EXPECT_TRUE(block.GuardIntact()) << "written past the block";
    EXPECT_EQ(resume, c.resumeIn) << "the resume handle is neither read nor moved";

    // The records that fit are written and counted; the whole size is asked for.
    const size_t n = l.records.size();
    const size_t fit = l.WideFit(size);
    EXPECT_EQ(error, fit == n ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_MORE_DATA));
    EXPECT_EQ(needed, fit == n ? 0u : l.wideBytes);
    ASSERT_EQ(returned, DWORD(fit));
    auto* records = static_cast<LPENUM_SERVICE_STATUSW>(block.Data());
    for (size_t i = 0; i < fit; ++i) {
        ASSERT_TRUE(block.Holds(records[i].lpServiceName) && block.Holds(records[i].lpDisplayName)) << i;
        EXPECT_EQ(Utf8(records[i].lpServiceName), l.records[i].name) << i;
        EXPECT_EQ(Utf8(records[i].lpDisplayName), l.records[i].displayName) << i;
    }
}

// ---------------------------------------------------------------------------------------
// Configuration

// What a configuration query of a table service says: its strings as installed, no group,
// no dependencies (Wine reports none), LocalSystem.
struct ConfigRead {
    std::string path, group, startName, displayName;
    DWORD WideSize() const
    {
        return DWORD(sizeof(QUERY_SERVICE_CONFIGW)) + WideBytes(path) + WideBytes(group) +
               sizeof(WCHAR) + WideBytes(startName) + WideBytes(displayName);
    }
    std::vector<DWORD> AnsiStrings() const
    {
        return {AnsiBytes(path), AnsiBytes(group), 1, AnsiBytes(startName), AnsiBytes(displayName)};
    }
    DWORD AnsiSize() const
    {
        DWORD size = sizeof(QUERY_SERVICE_CONFIGA);
        for (DWORD s : AnsiStrings())
            size += s;
        return size;
    }
};

ConfigRead ExpectedConfig(const ServiceSetup& setup)
{
    return {contract::CommandLine(setup), "", "LocalSystem", setup.displayName};
}

enum class ConfigSize { Probe, Wide, WideLessOne, Ansi, AnsiLessOne, DisplayAtTheEnd };

struct ConfigCase {
    const char* label;
    const char* service;
    bool wide;
    ConfigSize size;
};

const ConfigCase kConfigCases[] = {
    {"ConfigW_Probe", kConfig, true, ConfigSize::Probe},
    {"ConfigW_OneByteShort", kConfig, true, ConfigSize::WideLessOne},
    {"ConfigW_SizeAskedFor", kConfig, true, ConfigSize::Wide},
    {"ConfigW_UnicodeNames", kEtoile, true, ConfigSize::Wide},
    {"ConfigA_Probe", kConfig, false, ConfigSize::Probe},
    {"ConfigA_SizeAskedFor", kConfig, false, ConfigSize::Wide},
    {"ConfigA_ExactAnsiSize", kConfig, false, ConfigSize::Ansi},
    {"ConfigA_AnsiSizeLessOne", kConfig, false, ConfigSize::AnsiLessOne},
    {"ConfigA_BlockEndsWhereTheDisplayNameStarts", kConfig, false, ConfigSize::DisplayAtTheEnd},
    {"ConfigA_UnicodeNames", kEtoile, false, ConfigSize::Wide},
    {"ConfigA_UnicodeNamesExactAnsiSize", kEtoile, false, ConfigSize::Ansi},
};

void CheckConfig(Ctx& ctx, const ConfigCase& c)
{
    const ConfigRead want = ExpectedConfig(Shared(c.service));
    DWORD size = 0;
    switch (c.size) {
    case ConfigSize::Probe: size = 0; break;
    case ConfigSize::Wide: size = want.WideSize(); break;
    case ConfigSize::WideLessOne: size = want.WideSize() - 1; break;
    case ConfigSize::Ansi: size = want.AnsiSize(); break;
    case ConfigSize::AnsiLessOne: size = want.AnsiSize() - 1; break;
    case ConfigSize::DisplayAtTheEnd: size = want.AnsiSize() - AnsiBytes(want.displayName); break;
    }
    ServiceHandle service(OpenW(ctx.scm, c.service, SERVICE_QUERY_CONFIG));
    ASSERT_TRUE(service.IsValid()) << GetLastError();
    Block block(size);
    DWORD needed = 12345;
    SetLastError(0);
    const BOOL ok = c.wide ? Api().QueryServiceConfigW(service, static_cast<LPQUERY_SERVICE_CONFIGW>(block.Data()), size, &needed)
                           : Api().QueryServiceConfigA(service, static_cast<LPQUERY_SERVICE_CONFIGA>(block.Data()), size, &needed);
    const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    SCOPED_TRACE("block of " + std::to_string(size) + " bytes; the record takes " +
                 std::to_string(want.WideSize()) + " wide, " + std::to_string(want.AnsiSize()) + " ANSI");
    EXPECT_TRUE(block.GuardIntact()) << "written past the block";

    if (c.wide) {
        const bool fits = size >= want.WideSize();
        EXPECT_EQ(error, fits ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(needed, want.WideSize());
        if (!fits)
            return;
        auto* config = static_cast<LPQUERY_SERVICE_CONFIGW>(block.Data());
        EXPECT_EQ(config->dwServiceType, DWORD(SERVICE_WIN32_OWN_PROCESS));
        EXPECT_EQ(config->dwStartType, DWORD(SERVICE_DEMAND_START));
        EXPECT_EQ(Utf8(config->lpBinaryPathName), want.path);
        EXPECT_EQ(Utf8(config->lpLoadOrderGroup), want.group);
        ASSERT_TRUE(block.Holds(config->lpDependencies));
        EXPECT_EQ(config->lpDependencies[0], L'\0') << "no dependencies are reported";
        EXPECT_EQ(Utf8(config->lpServiceStartName), want.startName);
        EXPECT_EQ(Utf8(config->lpDisplayName), want.displayName);
        return;
    }

    // The wide query into a block twice the size, then the conversion.
    if (want.WideSize() > 2ull * size) {
        EXPECT_EQ(error, DWORD(ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(needed, want.WideSize()) << "the ANSI query asks for the wide size";
        return;
    }
    const Packed p = Pack(want.AnsiStrings(), sizeof(QUERY_SERVICE_CONFIGA), size);
    EXPECT_EQ(error, p.error);
    EXPECT_EQ(needed, ok ? DWORD(p.used) : want.WideSize());
    if (!ok)
        return;
    auto* config = static_cast<LPQUERY_SERVICE_CONFIGA>(block.Data());
    EXPECT_EQ(config->dwStartType, DWORD(SERVICE_DEMAND_START));
    const LPSTR strings[] = {config->lpBinaryPathName, config->lpLoadOrderGroup, config->lpDependencies,
                             config->lpServiceStartName, config->lpDisplayName};
    const std::string expected[] = {Ansi(want.path), Ansi(want.group), "", Ansi(want.startName),
                                    Ansi(want.displayName)};
    for (size_t i = 0; i < p.inside; ++i) {
        ASSERT_TRUE(block.Holds(strings[i])) << i;
        EXPECT_EQ(std::string(strings[i]), expected[i]) << i;
    }
    if (p.pastEnd) {
        EXPECT_EQ(reinterpret_cast<const BYTE*>(config->lpDisplayName), block.End())
            << "the display name was only measured, its pointer is the block's end";
    }
}

// ---------------------------------------------------------------------------------------
// Opens and access rights

// What each call gives on the disabled, stopped service with the right it needs, and on a
// handle without it.
struct Operation {
    const char* label;
    DWORD right;
    DWORD withRight;
    std::function<DWORD(SC_HANDLE)> call;
};

const std::vector<Operation>& Operations()
{
    static const std::vector<Operation> ops = {
        {"QueryServiceStatus", SERVICE_QUERY_STATUS, ERROR_SUCCESS,
         [](SC_HANDLE h) { SERVICE_STATUS s; return Outcome(Api().QueryServiceStatus(h, &s)); }},
        {"QueryServiceConfigW probe", SERVICE_QUERY_CONFIG, ERROR_INSUFFICIENT_BUFFER,
         [](SC_HANDLE h) { DWORD n = 0; return Outcome(Api().QueryServiceConfigW(h, NULL, 0, &n)); }},
        {"QueryServiceConfigA probe", SERVICE_QUERY_CONFIG, ERROR_INSUFFICIENT_BUFFER,
         [](SC_HANDLE h) { DWORD n = 0; return Outcome(Api().QueryServiceConfigA(h, NULL, 0, &n)); }},
        {"StartService", SERVICE_START, ERROR_SERVICE_DISABLED, [](SC_HANDLE h) { return Start(h); }},
        {"stop", SERVICE_STOP, ERROR_SERVICE_NOT_ACTIVE,
         [](SC_HANDLE h) { return Control(h, SERVICE_CONTROL_STOP); }},
        {"pause", SERVICE_PAUSE_CONTINUE, ERROR_SERVICE_NOT_ACTIVE,
         [](SC_HANDLE h) { return Control(h, SERVICE_CONTROL_PAUSE); }},
        {"continue", SERVICE_PAUSE_CONTINUE, ERROR_SERVICE_NOT_ACTIVE,
         [](SC_HANDLE h) { return Control(h, SERVICE_CONTROL_CONTINUE); }},
        {"ChangeServiceConfigW, nothing changed", SERVICE_CHANGE_CONFIG, ERROR_SUCCESS,
         [](SC_HANDLE h) {
             return Outcome(Api().ChangeServiceConfigW(h, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                                       NULL, NULL, NULL, NULL, NULL, NULL, NULL));
         }},
    };
    return ops;
}

// The rights the program asks for, alone or together.
const DWORD kRights[] = {
    SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG, SERVICE_QUERY_STATUS, SERVICE_QUERY_CONFIG,
    SERVICE_START, SERVICE_STOP, SERVICE_PAUSE_CONTINUE,
    SERVICE_CHANGE_CONFIG, DELETE,
};

void CheckRights(Ctx& ctx)
{
    for (DWORD right : kRights) {
        SCOPED_TRACE("rights 0x" + std::to_string(right));
        ServiceHandle service(OpenW(ctx.scm, kAccess, right));
        ASSERT_TRUE(service.IsValid()) << GetLastError();
        for (const Operation& op : Operations()) {
            EXPECT_EQ(op.call(service), (right & op.right) == op.right ? op.withRight : DWORD(ERROR_ACCESS_DENIED))
                << op.label;
        }
        if (!(right & DELETE)) {
            EXPECT_EQ(Outcome(Api().DeleteService(service)), DWORD(ERROR_ACCESS_DENIED));
        }
    }
}

void CheckNoOpenIsRefused(Ctx& ctx)
{
    // No service security: whatever is asked for is granted, even rights that do not exist.
    EXPECT_EQ(OpenError(OpenW(ctx.scm, kAccess, GENERIC_ALL | 0x8000)), DWORD(ERROR_SUCCESS));
    ServiceHandle most(OpenW(ctx.scm, kAccess, MAXIMUM_ALLOWED));
    ASSERT_TRUE(most.IsValid());
    EXPECT_EQ(Control(most, SERVICE_CONTROL_STOP), DWORD(ERROR_SERVICE_NOT_ACTIVE));
    ServiceHandle none(OpenW(ctx.scm, kAccess, 0));
    ASSERT_TRUE(none.IsValid());
    EXPECT_EQ(StateOf(none), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

// ---------------------------------------------------------------------------------------
// Commands

void CheckRefusedForTheState(Ctx& ctx)
{
    Manager& m = ctx.manager;
    RowService svc(m, Gated("QmCtCmd"));
    ASSERT_EQ(svc.Error(), DWORD(ERROR_SUCCESS));
    const std::string& name = svc.Name();
    ServiceHandle h(OpenW(ctx.scm, name, SERVICE_ALL_ACCESS));
    ASSERT_TRUE(h.IsValid()) << GetLastError();
    SERVICE_STATUS status = {};

    // Stopped: refused, with the status.
    EXPECT_EQ(Control(h, SERVICE_CONTROL_STOP, &status), DWORD(ERROR_SERVICE_NOT_ACTIVE));
    EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_STOPPED));
    EXPECT_EQ(Control(h, SERVICE_CONTROL_PAUSE), DWORD(ERROR_SERVICE_NOT_ACTIVE));
    EXPECT_EQ(Control(h, SERVICE_CONTROL_INTERROGATE), DWORD(ERROR_SERVICE_NOT_ACTIVE));

    // Starting: no second start, no pause; a stop reaches the service, which takes no control
    // while it starts.
    ASSERT_EQ(Start(h), DWORD(ERROR_SUCCESS));
    m.Settle(name);
    EXPECT_EQ(StateOf(h), DWORD(SERVICE_START_PENDING));
    EXPECT_EQ(Start(h), DWORD(ERROR_SERVICE_ALREADY_RUNNING));
    status = {};
    EXPECT_EQ(Control(h, SERVICE_CONTROL_PAUSE, &status), DWORD(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
    EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_START_PENDING));
    EXPECT_EQ(Control(h, SERVICE_CONTROL_STOP), DWORD(ERROR_INVALID_SERVICE_CONTROL));
    m.Advance(name, SERVICE_RUNNING);
    ASSERT_EQ(StateOf(h), DWORD(SERVICE_RUNNING));
    EXPECT_EQ(Start(h), DWORD(ERROR_SERVICE_ALREADY_RUNNING));
    EXPECT_EQ(Control(h, SERVICE_CONTROL_INTERROGATE), DWORD(ERROR_SUCCESS));

    // Pausing and continuing, each through its pending state.
    status = {};
    EXPECT_EQ(Control(h, SERVICE_CONTROL_PAUSE, &status), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_PAUSE_PENDING));
    m.Settle(name);
    EXPECT_EQ(Control(h, SERVICE_CONTROL_CONTINUE), DWORD(ERROR_INVALID_SERVICE_CONTROL));
    m.Advance(name, SERVICE_PAUSED);
    EXPECT_EQ(Start(h), DWORD(ERROR_SERVICE_ALREADY_RUNNING));
    status = {};
    EXPECT_EQ(Control(h, SERVICE_CONTROL_CONTINUE, &status), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_CONTINUE_PENDING));
    m.Settle(name);
    m.Advance(name, SERVICE_RUNNING);

    // Stopping: nothing more until it has stopped.
    status = {};
    EXPECT_EQ(Control(h, SERVICE_CONTROL_STOP, &status), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_STOP_PENDING));
    m.Settle(name);
    status = {};
    EXPECT_EQ(Control(h, SERVICE_CONTROL_STOP, &status), DWORD(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
    EXPECT_EQ(status.dwCurrentState, DWORD(SERVICE_STOP_PENDING));
    EXPECT_EQ(Control(h, SERVICE_CONTROL_PAUSE), DWORD(ERROR_SERVICE_CANNOT_ACCEPT_CTRL));
    EXPECT_EQ(Start(h), DWORD(ERROR_SERVICE_ALREADY_RUNNING));
    m.Advance(name, SERVICE_STOPPED);
    EXPECT_EQ(StateOf(h), DWORD(SERVICE_STOPPED));
}

void CheckControlNotAccepted(Ctx& ctx)
{
    RowService svc(ctx.manager, Gated("QmCtStopOnly", SERVICE_ACCEPT_STOP));
    ASSERT_EQ(svc.Error(), DWORD(ERROR_SUCCESS));
    ServiceHandle h(OpenW(ctx.scm, svc.Name(), SERVICE_ALL_ACCESS));
    ASSERT_EQ(Start(h), DWORD(ERROR_SUCCESS));
    ctx.manager.Advance(svc.Name(), SERVICE_RUNNING);
    // Refused by the service: no status comes back that could be trusted.
    EXPECT_EQ(Control(h, SERVICE_CONTROL_PAUSE), DWORD(ERROR_INVALID_SERVICE_CONTROL));
    EXPECT_EQ(Control(h, SERVICE_CONTROL_CONTINUE), DWORD(ERROR_INVALID_SERVICE_CONTROL));
    EXPECT_EQ(StateOf(h), DWORD(SERVICE_RUNNING));
    EXPECT_EQ(Control(h, SERVICE_CONTROL_STOP), DWORD(ERROR_SUCCESS));
    ctx.manager.Settle(svc.Name());
    ctx.manager.Advance(svc.Name(), SERVICE_STOPPED);
}

void CheckStartDisabled(Ctx& ctx)
{
    ServiceHandle h(OpenW(ctx.scm, kAccess, SERVICE_ALL_ACCESS));
    EXPECT_EQ(Start(h), DWORD(ERROR_SERVICE_DISABLED));
    EXPECT_EQ(StateOf(h), DWORD(SERVICE_STOPPED));
}

bool IsListed(SC_HANDLE scm, const std::string& name)
{
    return ListAll(scm).IndexOf(name) >= 0;
}

void CheckDeletedTwiceAndGone(Ctx& ctx)
{
    RowService svc(ctx.manager, Gated("QmCtDelete"));
    ASSERT_EQ(svc.Error(), DWORD(ERROR_SUCCESS));
    const std::string& name = svc.Name();
    SC_HANDLE stale = NULL;
    {
        ServiceHandle h(OpenW(ctx.scm, name, SERVICE_ALL_ACCESS));
        ASSERT_TRUE(h.IsValid());
        EXPECT_EQ(Outcome(Api().DeleteService(h)), DWORD(ERROR_SUCCESS));
        EXPECT_EQ(Outcome(Api().DeleteService(h)), DWORD(ERROR_SERVICE_MARKED_FOR_DELETE));
        EXPECT_EQ(Outcome(Api().ChangeServiceConfigW(h, SERVICE_NO_CHANGE, SERVICE_DISABLED, SERVICE_NO_CHANGE,
                                                     NULL, NULL, NULL, NULL, NULL, NULL, NULL)),
                  DWORD(ERROR_SERVICE_MARKED_FOR_DELETE));
        // Still there while a handle holds it: listed, opened, queried; Wine even starts it.
        EXPECT_EQ(StateOf(h), DWORD(SERVICE_STOPPED));
        EXPECT_TRUE(IsListed(ctx.scm, name));
        EXPECT_EQ(OpenError(OpenW(ctx.scm, name, SERVICE_QUERY_STATUS)), DWORD(ERROR_SUCCESS));
        EXPECT_EQ(Start(h), DWORD(ERROR_SUCCESS));
        ctx.manager.Settle(name);
        ctx.manager.Advance(name, SERVICE_RUNNING);
        EXPECT_EQ(Control(h, SERVICE_CONTROL_STOP), DWORD(ERROR_SUCCESS));
        ctx.manager.Settle(name);
        ctx.manager.Advance(name, SERVICE_STOPPED);
        stale = h.Get();
    }
    EXPECT_EQ(OpenAfterDelete(ctx.scm, name), DWORD(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_FALSE(IsListed(ctx.scm, name));
    // A handle of a service that is gone is no handle.
    EXPECT_EQ(StateOf(stale), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Control(stale, SERVICE_CONTROL_STOP), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Outcome(Api().DeleteService(stale)), DWORD(ERROR_INVALID_HANDLE));
}

void CheckDeletedWhileRunning(Ctx& ctx)
{
    RowService svc(ctx.manager, Gated("QmCtDelRun"));
    ASSERT_EQ(svc.Error(), DWORD(ERROR_SUCCESS));
    const std::string& name = svc.Name();
    {
        ServiceHandle h(OpenW(ctx.scm, name, SERVICE_ALL_ACCESS));
        ASSERT_EQ(Start(h), DWORD(ERROR_SUCCESS));
        ctx.manager.Advance(name, SERVICE_RUNNING);
        EXPECT_EQ(Outcome(Api().DeleteService(h)), DWORD(ERROR_SUCCESS));
    }
    // It runs on, listed, until it has stopped and its last handle is closed.
    EXPECT_TRUE(IsListed(ctx.scm, name));
    {
        ServiceHandle h(OpenW(ctx.scm, name, SERVICE_ALL_ACCESS));
        ASSERT_TRUE(h.IsValid()) << GetLastError();
        EXPECT_EQ(StateOf(h), DWORD(SERVICE_RUNNING));
        EXPECT_EQ(Control(h, SERVICE_CONTROL_STOP), DWORD(ERROR_SUCCESS));
        ctx.manager.Settle(name);
        ctx.manager.Advance(name, SERVICE_STOPPED);
        EXPECT_TRUE(IsListed(ctx.scm, name));
    }
    EXPECT_EQ(OpenAfterDelete(ctx.scm, name), DWORD(ERROR_SERVICE_DOES_NOT_EXIST));
}

// ---------------------------------------------------------------------------------------
// Invalid handles

// Every call of the seam that takes a handle, on this one.
std::vector<std::pair<const char*, DWORD>> CallsOn(SC_HANDLE h)
{
    SERVICE_STATUS status;
    DWORD needed = 0, returned = 0, resume = 0;
    return {
        {"EnumServicesStatusW", Outcome(Api().EnumServicesStatusW(h, SERVICE_WIN32, SERVICE_STATE_ALL, NULL, 0, &needed, &returned, &resume))},
        {"OpenServiceW", OpenError(OpenW(h, kAccess, SERVICE_QUERY_STATUS))},
        {"QueryServiceStatus", Outcome(Api().QueryServiceStatus(h, &status))},
        {"QueryServiceConfigA", Outcome(Api().QueryServiceConfigA(h, NULL, 0, &needed))},
        {"QueryServiceConfigW", Outcome(Api().QueryServiceConfigW(h, NULL, 0, &needed))},
        {"StartServiceA", Start(h)},
        {"ControlService", Control(h, SERVICE_CONTROL_INTERROGATE)},
        {"ChangeServiceConfigW", Outcome(Api().ChangeServiceConfigW(h, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, NULL, NULL, NULL, NULL, NULL, NULL, NULL))},
        {"DeleteService", Outcome(Api().DeleteService(h))},
        {"CloseServiceHandle", Outcome(Api().CloseServiceHandle(h))},
    };
}

void CheckNullAndClosedHandles(Ctx& ctx)
{
    for (const auto& call : CallsOn(NULL))
        EXPECT_EQ(call.second, DWORD(ERROR_INVALID_HANDLE)) << "NULL: " << call.first;

    SC_HANDLE service = OpenW(ctx.scm, kAccess, SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr);
    ASSERT_TRUE(Api().CloseServiceHandle(service));
    for (const auto& call : CallsOn(service))
        EXPECT_EQ(call.second, DWORD(ERROR_INVALID_HANDLE)) << "closed service: " << call.first;

    SC_HANDLE manager = Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(Api().CloseServiceHandle(manager));
    for (const auto& call : CallsOn(manager))
        EXPECT_EQ(call.second, DWORD(ERROR_INVALID_HANDLE)) << "closed manager: " << call.first;
}

void CheckHandlesOfTheOtherKind(Ctx& ctx)
{
    ServiceHandle service(OpenW(ctx.scm, kAccess, SERVICE_ALL_ACCESS));
    ASSERT_TRUE(service.IsValid());
    DWORD needed = 0, returned = 0;
    EXPECT_EQ(Outcome(Api().EnumServicesStatusW(service, SERVICE_WIN32, SERVICE_STATE_ALL, NULL, 0, &needed, &returned, NULL)),
              DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(OpenError(OpenW(service, kAccess, SERVICE_QUERY_STATUS)), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(StateOf(ctx.scm), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Outcome(Api().QueryServiceConfigW(ctx.scm, NULL, 0, &needed)), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Outcome(Api().DeleteService(ctx.scm)), DWORD(ERROR_INVALID_HANDLE));
}

// ---------------------------------------------------------------------------------------
// Machines

// Every machine name reaches this machine's manager, and the manager says it cannot reach
// others; this machine's NetBIOS name is among its names. (That every close on a manager whose
// process ended fails with RPC_S_SERVER_UNAVAILABLE from then on is shown by
// test_gone_manager_e2e, which ends the manager in a prefix of its own.)
void CheckAnyNameIsThisMachine(Ctx&)
{
    EXPECT_FALSE(Api().ReachesOtherMachines());
    wchar_t netbios[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(GetComputerNameW(netbios, &size));
    bool listed = false;
    for (const std::wstring& name : Api().LocalMachineNames())
        listed = listed || lstrcmpiW(name.c_str(), netbios) == 0;
    EXPECT_TRUE(listed) << "the NetBIOS name is not among this machine's names";
    for (const std::string& machine : { std::string("NOSUCHHOST"), std::string("\\\\NOSUCHHOST"),
                                        std::string("my host"), std::string(320, 'm') }) {
        SCOPED_TRACE(machine);
        ServiceHandle scm(Api().OpenSCManagerA(machine.c_str(), NULL,
                                               SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
        EXPECT_TRUE(scm.IsValid()) << GetLastError();
    }
}

// ---------------------------------------------------------------------------------------
// Names

void CheckNamesThatOpenNothing(Ctx& ctx)
{
    const struct {
        const char* what;
        std::string name;
        DWORD error;
    } cases[] = {
        {"missing", "QmCtNoSuchService", ERROR_SERVICE_DOES_NOT_EXIST},
        {"300 characters", std::string(300, 'q'), ERROR_SERVICE_DOES_NOT_EXIST},
        {"empty", "", ERROR_INVALID_NAME},
        {"slash", "QmCt/Access", ERROR_INVALID_NAME},
        {"backslash", "QmCt\\Access", ERROR_INVALID_NAME},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OpenError(OpenW(ctx.scm, c.name, SERVICE_QUERY_STATUS)), c.error) << c.what;
    // A NULL name never leaves the caller's process.
    EXPECT_EQ(OpenError(Api().OpenServiceW(ctx.scm, NULL, SERVICE_QUERY_STATUS)), DWORD(ERROR_INVALID_ADDRESS));
}

void CheckAsciiCaseOnly(Ctx& ctx)
{
    ServiceHandle lower(OpenW(ctx.scm, "qmctaccess", SERVICE_QUERY_CONFIG));
    EXPECT_EQ(DisplayNameOf(lower), "QmCt access");
    ServiceHandle upper(OpenW(ctx.scm, fakes::UpperAscii(kEtoile), SERVICE_QUERY_CONFIG));
    EXPECT_EQ(DisplayNameOf(upper), kEtoileDisplay) << "ASCII letters in any case";
    // É and é are not the same to the manager.
    EXPECT_EQ(OpenError(OpenW(ctx.scm, "QmCt\xC3\xA9toile", SERVICE_QUERY_STATUS)), DWORD(ERROR_SERVICE_DOES_NOT_EXIST));
}

const char* const kUnicodeServices[] = {kEtoile, kEtoileTwin, kOrsted};

void CheckWideCallsKeepUnicodeNames(Ctx& ctx)
{
    const Listing l = ListAll(ctx.scm);
    for (const char* name : kUnicodeServices) {
        const int i = l.IndexOf(name);
        ASSERT_GE(i, 0) << name;
        EXPECT_EQ(l.records[size_t(i)].displayName, Shared(name).displayName);
        ServiceHandle service(OpenW(ctx.scm, name, SERVICE_QUERY_CONFIG));
        EXPECT_EQ(DisplayNameOf(service), Shared(name).displayName);
    }
}

// The ANSI configuration query hands out what the code page makes of a display name.
void CheckAnsiQuerySeesTheCodePage(Ctx& ctx)
{
    for (const char* name : kUnicodeServices) {
        SCOPED_TRACE(name);
        ServiceHandle service(OpenW(ctx.scm, name, SERVICE_QUERY_CONFIG));
        DWORD needed = 0;
        std::vector<BYTE> config(16384);
        auto* c = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(config.data());
        ASSERT_TRUE(Api().QueryServiceConfigA(service, c, DWORD(config.size()), &needed));
        EXPECT_EQ(std::string(c->lpDisplayName), Ansi(Shared(name).displayName));
    }
    // What each code page makes of the names: under 1251 the É name is its twin's.
    if (GetACP() == 1251) {
        EXPECT_EQ(Ansi(std::string(kEtoile)), kEtoileTwin);
    } else if (GetACP() == 1252) {
        EXPECT_EQ(Utf8FromAnsi(Ansi(std::string(kEtoile)).c_str()), kEtoile);
    }
}

void CheckChangeRefusals(Ctx& ctx)
{
    const std::string name = ListName(2);
    ServiceHandle service(OpenW(ctx.scm, name, SERVICE_CHANGE_CONFIG | SERVICE_QUERY_CONFIG));
    auto changeDisplay = [&](const std::string& display) {
        return Outcome(Api().ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                                  NULL, NULL, NULL, NULL, NULL, NULL, Wide(display).c_str()));
    };
    auto change = [&](DWORD type, DWORD start, DWORD errorControl) {
        return Outcome(Api().ChangeServiceConfigW(service, type, start, errorControl, NULL, NULL, NULL, NULL,
                                                  NULL, NULL, NULL));
    };
    // Display names are compared with each other, in any case of ASCII letters; key names
    // are not looked at.
    EXPECT_EQ(changeDisplay(fakes::UpperAscii(Shared(ListName(1)).displayName)), DWORD(ERROR_DUPLICATE_SERVICE_NAME));
    EXPECT_EQ(changeDisplay(ListName(1)), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(changeDisplay(Shared(name).displayName), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(DisplayNameOf(service), Shared(name).displayName);
    EXPECT_EQ(change(SERVICE_NO_CHANGE, SERVICE_BOOT_START, SERVICE_NO_CHANGE), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(change(SERVICE_NO_CHANGE, 7, SERVICE_NO_CHANGE), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(change(0, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE), DWORD(ERROR_INVALID_PARAMETER));
    // Any error control is taken.
    EXPECT_EQ(change(SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, 9), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(change(SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_ERROR_NORMAL), DWORD(ERROR_SUCCESS));
}

// Wine hands a display name stored as a reference out as stored, from the queries and the
// enumerations alike (Windows hands out the text it resolves: see the Windows contract at the
// end). A change that passes no display name leaves it as stored, whatever the start type and
// whoever renamed the service since the handle was opened; one that passes a display name
// stores what it passed.
void CheckReferencedDisplayName(Ctx& ctx)
{
    ServiceSetup setup = Named("QmCtReference", kReference);
    setup.displayNameText = kReferenceText;
    RowService svc(ctx.manager, setup);
    ASSERT_EQ(svc.Error(), DWORD(ERROR_SUCCESS));
    const std::string& name = svc.Name();
    ServiceHandle reader(OpenW(ctx.scm, name, SERVICE_QUERY_CONFIG));
    EXPECT_EQ(DisplayNameOf(reader), kReference);
    EXPECT_EQ(QueryConfig(reader, false).displayName, kReference);
    EXPECT_EQ(ListedDisplayName(ctx.scm, name), kReference);

    // With the one right a start-type change needs.
    ServiceHandle ours(OpenW(ctx.scm, name, SERVICE_CHANGE_CONFIG));
    ASSERT_TRUE(ours.IsValid()) << GetLastError();
    for (DWORD start : {SERVICE_AUTO_START, SERVICE_DISABLED, SERVICE_DEMAND_START}) {
        SCOPED_TRACE("start type " + std::to_string(start));
        EXPECT_EQ(ChangeStartAndName(ours, start, nullptr), DWORD(ERROR_SUCCESS));
        EXPECT_EQ(StartTypeOf(reader), start);
        EXPECT_EQ(DisplayNameOf(reader), kReference);
    }
    {
        ServiceHandle other(OpenW(ctx.scm, name, SERVICE_CHANGE_CONFIG));
        EXPECT_EQ(ChangeStartAndName(other, SERVICE_NO_CHANGE, kOtherReference), DWORD(ERROR_SUCCESS));
    }
    EXPECT_EQ(ChangeStartAndName(ours, SERVICE_DISABLED, nullptr), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(DisplayNameOf(reader), kOtherReference) << "the rename made meanwhile";
    EXPECT_EQ(ChangeStartAndName(ours, SERVICE_DEMAND_START, kReferenceText), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(DisplayNameOf(reader), kReferenceText);
    EXPECT_EQ(StartTypeOf(reader), DWORD(SERVICE_DEMAND_START));
}

void CheckNullStatus(Ctx& ctx)
{
    ServiceHandle service(OpenW(ctx.scm, kAccess, SERVICE_ALL_ACCESS));
    EXPECT_EQ(Outcome(Api().QueryServiceStatus(service, NULL)), DWORD(ERROR_INVALID_ADDRESS));
    EXPECT_EQ(Outcome(Api().ControlService(service, SERVICE_CONTROL_INTERROGATE, NULL)), DWORD(ERROR_INVALID_ADDRESS));
}

// ---------------------------------------------------------------------------------------
// Windows' own tests of these calls (Wine's dlls/advapi32/tests/service.c, written to pass on
// Windows; what they mark broken() is an old version's answer). Each case names the test it
// comes from and gives what Windows answers and what Wine's manager answers; the scripted
// database must give the one of its contract. An answer is the last error, then what the
// call left in the outputs it was given ("-" untouched).

const DWORD kUntouched = 0xdeadbeef;

std::string Left(DWORD value)
{
    return value == kUntouched ? "-" : std::to_string(value);
}

// An enumeration's answer: the error, the bytes needed and the services returned.
std::string Enumerated(SC_HANDLE scm, DWORD type, DWORD state, bool withNeeded, bool withReturned)
{
    DWORD needed = kUntouched, returned = kUntouched;
    SetLastError(kUntouched);
    LPDWORD pNeeded = withNeeded ? &needed : NULL;
    LPDWORD pReturned = withReturned ? &returned : NULL;
    const BOOL ok = Api().EnumServicesStatusW(scm, type, state, NULL, 0, pNeeded, pReturned, NULL);
    return std::to_string(ok ? 0 : GetLastError()) + " " + Left(needed) + " " + Left(returned);
}

std::string WithConnectOnly(DWORD type, DWORD state, bool withNeeded, bool withReturned)
{
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT));
    return Enumerated(scm, type, state, withNeeded, withReturned);
}

std::string LastErrorOfOpenManager(LPCSTR machine, LPCSTR database)
{
    SetLastError(kUntouched);
    ServiceHandle scm(Api().OpenSCManagerA(machine, database, SC_MANAGER_CONNECT));
    return std::to_string(GetLastError()) + (scm.IsValid() ? " open" : " refused");
}

// The display name the enumeration hands out for the service, "(null)" for none at all.
std::string EnumeratedDisplayName(SC_HANDLE scm, const std::string& name)
{
    std::vector<BYTE> block(512 * 1024);
    DWORD needed = 0, returned = 0;
    auto* records = reinterpret_cast<LPENUM_SERVICE_STATUSW>(block.data());
    if (!Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL, records, DWORD(block.size()),
                                   &needed, &returned, NULL))
        return "(error " + std::to_string(GetLastError()) + ")";
    for (DWORD i = 0; i < returned; ++i) {
        if (Utf8(records[i].lpServiceName) == name)
            return records[i].lpDisplayName != NULL ? Utf8(records[i].lpDisplayName) : "(null)";
    }
    return "(not listed)";
}

struct WindowsCase {
    const char* source;   // the test function of service.c
    std::string label;
    std::function<std::string(Ctx&)> scenario;
    std::string windows;
    std::string wine;
};

std::vector<WindowsCase> WindowsCases()
{
    std::vector<WindowsCase> cases;
    auto add = [&](std::string label, std::function<std::string(Ctx&)> scenario, std::string answer,
                   std::string wine = "") {
        cases.push_back({"test_enum_svc", "EnumServicesStatusW: " + label, scenario, answer,
                         wine.empty() ? answer : wine});
    };
    // Wine answers a missing output as a wrong argument.
    const std::string noOutput = "87 - -";
    add("a NULL handle", [](Ctx&) { return Enumerated(NULL, 1, 0, false, false); }, "6 - -");
    add("no right, no outputs", [](Ctx&) { return WithConnectOnly(1, 0, false, false); }, "487 - -", noOutput);
    add("no bytes-needed output", [](Ctx&) { return WithConnectOnly(0, 0, false, true); }, "487 - -", noOutput);
    add("no services-returned output", [](Ctx&) { return WithConnectOnly(0, 0, true, false); }, "487 - -",
        noOutput);
    add("no type and no state", [](Ctx&) { return WithConnectOnly(0, 0, true, true); }, "87 0 0");
    add("no state", [](Ctx&) { return WithConnectOnly(SERVICE_WIN32, 0, true, true); }, "87 0 0");
    add("no type", [](Ctx&) { return WithConnectOnly(0, SERVICE_STATE_ALL, true, true); }, "87 0 0");
    add("all right but the access right",
        [](Ctx&) { return WithConnectOnly(SERVICE_WIN32, SERVICE_STATE_ALL, true, true); }, "5 0 0");
    cases.push_back({"test_open_scm", "an unknown database name",
                     [](Ctx&) { return LastErrorOfOpenManager(NULL, "DoesNotExist"); }, "123 refused", "123 refused"});
    cases.push_back({"test_open_scm", "the failed database",
                     [](Ctx&) { return LastErrorOfOpenManager(NULL, SERVICES_FAILED_DATABASEA); }, "1065 refused",
                     "1065 refused"});
    cases.push_back({"test_open_scm", "the last error of an open with an empty machine name",
                     [](Ctx&) { return LastErrorOfOpenManager("", SERVICES_ACTIVE_DATABASEA); }, "0 open",
                     "3735928559 open"});
    cases.push_back({"test_open_scm", "the last error of an open",
                     [](Ctx&) { return LastErrorOfOpenManager(NULL, NULL); }, "0 open", "3735928559 open"});
    cases.push_back({"test_open_svc", "OpenServiceW with a NULL manager and name",
                     [](Ctx&) { return std::to_string(OpenError(Api().OpenServiceW(NULL, NULL, 0))); }, "6", "6"});
    cases.push_back({"test_open_svc", "OpenServiceW with a NULL name",
                     [](Ctx& ctx) { return std::to_string(OpenError(Api().OpenServiceW(ctx.scm, NULL, GENERIC_READ))); },
                     "487", "487"});
    cases.push_back({"test_query_svc", "QueryServiceStatus with a NULL status and without the right",
                     [](Ctx& ctx) {
                         ServiceHandle h(OpenW(ctx.scm, kAccess, STANDARD_RIGHTS_READ));
                         return std::to_string(Outcome(Api().QueryServiceStatus(h, NULL)));
                     },
                     "487", "487"});
    cases.push_back({"test_get_displayname", "a service stored without a display name, from both queries and the "
                                             "enumeration",
                     [](Ctx& ctx) {
                         RowService svc(ctx.manager, Named("QmCtNoDisplay", ""));
                         ServiceHandle h(OpenW(ctx.scm, svc.Name(), SERVICE_QUERY_CONFIG));
                         return DisplayNameOf(h) + ", " + QueryConfig(h, false).displayName + ", " +
                                EnumeratedDisplayName(ctx.scm, svc.Name());
                     },
                     "QmCtNoDisplay, QmCtNoDisplay, QmCtNoDisplay", ", , (null)"});
    cases.push_back({"test_service", "the controls a service accepts once SERVICE_CONTROL_STOP reached it",
                     [](Ctx& ctx) {
                         RowService svc(ctx.manager, Gated("QmCtStopped"));
                         ServiceHandle h(OpenW(ctx.scm, svc.Name(), SERVICE_ALL_ACCESS));
                         Start(h);
                         ctx.manager.Advance(svc.Name(), SERVICE_RUNNING);
                         std::string accepted;
                         SERVICE_STATUS status = {};
                         Control(h, SERVICE_CONTROL_STOP, &status);
                         accepted += std::to_string(status.dwControlsAccepted);
                         ctx.manager.Advance(svc.Name(), SERVICE_STOPPED);
                         Api().QueryServiceStatus(h, &status);
                         return accepted + " " + std::to_string(status.dwControlsAccepted);
                     },
                     "0 0", "0 0"});
    return cases;
}

void CheckWindowsOwnTests(Ctx& ctx)
{
    for (const WindowsCase& c : WindowsCases())
        EXPECT_EQ(c.scenario(ctx), c.wine) << c.source << ": " << c.label;
}

// ---------------------------------------------------------------------------------------
// The table

enum Subject : unsigned {
    kWineManager = 1,
    kWineFake = 2,
    kWineFakeThousands = 4,     // the scripted database with thousands of long records more
    kBothManagers = kWineManager | kWineFake,
    kEverywhere = kBothManagers | kWineFakeThousands,
};

struct Row {
    std::string label;
    unsigned subjects;
    std::function<void(Ctx&)> run;
};

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = [] {
        std::vector<Row> r;
        for (const EnumCase& c : kEnumCases)
            r.push_back({c.label, kEverywhere, [&c](Ctx& ctx) { CheckEnumeration(ctx, c); }});
        for (const ConfigCase& c : kConfigCases)
            r.push_back({c.label, kBothManagers, [&c](Ctx& ctx) { CheckConfig(ctx, c); }});
        r.push_back({"OpenW_EachRight", kBothManagers, CheckRights});
        r.push_back({"NoOpenIsRefused", kBothManagers, CheckNoOpenIsRefused});
        r.push_back({"Commands_RefusedForTheState", kBothManagers, CheckRefusedForTheState});
        r.push_back({"Commands_ControlNotAccepted", kBothManagers, CheckControlNotAccepted});
        r.push_back({"Commands_StartDisabled", kBothManagers, CheckStartDisabled});
        r.push_back({"Commands_DeletedTwiceAndGone", kBothManagers, CheckDeletedTwiceAndGone});
        r.push_back({"Commands_DeletedWhileRunning", kBothManagers, CheckDeletedWhileRunning});
        r.push_back({"Handles_NullAndClosed", kBothManagers, CheckNullAndClosedHandles});
        r.push_back({"Handles_OfTheOtherKind", kBothManagers, CheckHandlesOfTheOtherKind});
        r.push_back({"Handles_NullStatus", kBothManagers, CheckNullStatus});
        r.push_back({"Machines_AnyNameIsThisMachine", kBothManagers, CheckAnyNameIsThisMachine});
        r.push_back({"Names_ThatOpenNothing", kBothManagers, CheckNamesThatOpenNothing});
        r.push_back({"Names_AsciiCaseOnly", kBothManagers, CheckAsciiCaseOnly});
        r.push_back({"Unicode_WideCallsKeepTheNames", kBothManagers, CheckWideCallsKeepUnicodeNames});
        r.push_back({"Unicode_AnsiQuerySeesTheCodePage", kBothManagers, CheckAnsiQuerySeesTheCodePage});
        r.push_back({"Change_Refusals", kBothManagers, CheckChangeRefusals});
        r.push_back({"Change_ReferencedDisplayName", kBothManagers, CheckReferencedDisplayName});
        r.push_back({"WindowsOwnTests", kBothManagers, CheckWindowsOwnTests});
        return r;
    }();
    return rows;
}

struct Param {
    Subject subject;
    const Row* row;
};

std::vector<Param> ParamsFor(Subject subject)
{
    std::vector<Param> params;
    for (const Row& row : Rows()) {
        if (row.subjects & subject)
            params.push_back({subject, &row});
    }
    return params;
}

void InstallShared(Manager& manager, DWORD* error)
{
    *error = ERROR_SUCCESS;
    for (const ServiceSetup& setup : SharedServices()) {
        if (DWORD e = manager.Install(setup)) {
            *error = e;
            ADD_FAILURE() << manager.Name() << " could not install " << setup.name << ": " << e;
        }
    }
}

class ContractTest : public ::testing::TestWithParam<Param> {
protected:
    static void TearDownTestSuite() { s_real.reset(); }

    // Wine's manager, with the table's services, for the rest of the run.
    static Manager& Real()
    {
        if (!s_real) {
            s_real.reset(new contract::RealManager);
            InstallShared(*s_real, &s_realError);
        }
        return *s_real;
    }

    static std::unique_ptr<contract::RealManager> s_real;
    static DWORD s_realError;
};

std::unique_ptr<contract::RealManager> ContractTest::s_real;
DWORD ContractTest::s_realError = ERROR_SUCCESS;

TEST_P(ContractTest, Holds)
{
    const Param& p = GetParam();
    std::unique_ptr<contract::FakeManager> fake;
    Manager* manager = nullptr;
    if (p.subject == kWineManager) {
        manager = &Real();
        ASSERT_EQ(s_realError, DWORD(ERROR_SUCCESS));
    } else {
        fake.reset(new contract::FakeManager);
        DWORD error = ERROR_SUCCESS;
        InstallShared(*fake, &error);
        ASSERT_EQ(error, DWORD(ERROR_SUCCESS));
        if (p.subject == kWineFakeThousands) {
            // 8,000 records of about 300 wide bytes: 2.4 MB wide, 1.3 MB ANSI.
            for (int n = 1; n <= 8000; ++n) {
                char name[16];
                std::snprintf(name, sizeof(name), "QmBulk%05d", n);
                fake->Fake().AddService(name, std::string(name) + " " + std::string(100 + n % 17, 'b'));
            }
        }
        manager = fake.get();
    }
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
    ASSERT_TRUE(scm.IsValid()) << GetLastError();
    Ctx ctx{*manager, scm};
    p.row->run(ctx);
    scm.Close();
    if (fake) {
        EXPECT_TRUE(fake->Fake().AllReleased()) << fake->Fake().Outstanding();
    }
}

std::string ParamName(const ::testing::TestParamInfo<Param>& info)
{
    return info.param.row->label;
}

INSTANTIATE_TEST_SUITE_P(WineManager, ContractTest, ::testing::ValuesIn(ParamsFor(kWineManager)), ParamName);
INSTANTIATE_TEST_SUITE_P(WineFake, ContractTest, ::testing::ValuesIn(ParamsFor(kWineFake)), ParamName);
INSTANTIATE_TEST_SUITE_P(WineFakeThousands, ContractTest, ::testing::ValuesIn(ParamsFor(kWineFakeThousands)),
                         ParamName);

// ---------------------------------------------------------------------------------------
// The scripted database's Windows contract, where it parts from Wine's

// The scripted database under one contract.
struct Scripted : fakes::ScopedFakeApi {
    explicit Scripted(fakes::Contract contract) { SetContract(contract); }
};

// A whole enumeration walked the documented way: blocks of the size asked for, on from the
// resume handle.
struct Walk {
    std::vector<std::string> names;
    int calls = 0;
    DWORD largestCall = 0;        // the most record bytes one call handed out
    bool resumeFollowed = true;   // each call left the resume handle past its records
};

Walk WalkEnumeration(fakes::FakeServiceApi& fake)
{
    Walk walk;
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_ENUMERATE_SERVICE));
    DWORD needed = 0, returned = 0, resume = 0;
    auto call = [&](void* block, DWORD size) {
        ++walk.calls;
        return Api().EnumServicesStatusW(scm, SERVICE_WIN32, SERVICE_STATE_ALL,
                                         static_cast<LPENUM_SERVICE_STATUSW>(block), size, &needed,
                                         &returned, &resume);
    };
    EXPECT_FALSE(call(nullptr, 0));
    while (needed != 0 && walk.calls < 100) {
        std::vector<BYTE> block(needed);
        const BOOL ok = call(block.data(), needed);
        EXPECT_TRUE(ok || GetLastError() == ERROR_MORE_DATA) << GetLastError();
        const auto* records = reinterpret_cast<const ENUM_SERVICE_STATUSW*>(block.data());
        DWORD bytes = 0;
        for (DWORD i = 0; i < returned; ++i) {
            walk.names.push_back(Utf8(records[i].lpServiceName));
            bytes += fake.EnumBytesW(fake.Service(walk.names.back()));
        }
        walk.largestCall = std::max(walk.largestCall, bytes);
        if (resume != (ok ? 0u : DWORD(walk.names.size())))
            walk.resumeFollowed = false;
        if (ok)
            break;
    }
    return walk;
}

TEST(WindowsContract, EnumerationComesIn256KBChunksOnFromTheResumeHandle)
{
    for (fakes::Contract contract : {fakes::Contract::Windows, fakes::Contract::Wine}) {
        SCOPED_TRACE(fakes::ContractName(contract));
        Scripted fake(contract);
        fake.AddServices(5000, "LongServiceNameForChunking");
        const Walk walk = WalkEnumeration(fake);
        ASSERT_EQ(walk.names.size(), 5000u);
        EXPECT_EQ(walk.names.front(), "LongServiceNameForChunking00001");
        EXPECT_EQ(walk.names.back(), "LongServiceNameForChunking05000");
        EXPECT_TRUE(walk.resumeFollowed);
        if (contract == fakes::Contract::Windows) {
            EXPECT_LE(walk.largestCall, 256u * 1024u);
            EXPECT_GE(walk.calls, 4) << "the probe and a call for each 256 KB";
        } else {
            EXPECT_EQ(walk.calls, 2) << "Wine hands everything to a block of the size asked for";
        }
    }
}

// One situation, and what each contract answers to it.
struct Difference {
    const char* label;
    std::function<DWORD(fakes::FakeServiceApi&, SC_HANDLE)> scenario;
    DWORD windows;
    DWORD wine;
};

DWORD OpenManagerError(LPCSTR machine, LPCSTR database, DWORD access)
{
    SC_HANDLE scm = Api().OpenSCManagerA(machine, database, access);
    return OpenError(scm);
}

// Service "Svc", its display name stored as kReference, whose text the database knows.
void AddReferenced(fakes::FakeServiceApi& f)
{
    f.SetResourceString(kReference, kReferenceText);
    f.AddService("Svc", kReference);
}

TEST(WindowsContract, PartsFromWinesWhereDocumented)
{
    const std::vector<Difference> differences = {
        {"an open beyond the service's security",
         [](fakes::FakeServiceApi& f, SC_HANDLE scm) {
             f.AddService("Svc", "Svc").grantedAccess = SERVICE_QUERY_STATUS;
             return OpenError(OpenW(scm, "Svc", SERVICE_STOP));
         },
         ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {"a manager that grants less than asked for",
         [](fakes::FakeServiceApi& f, SC_HANDLE) {
             f.SetManagerAccess(SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
             return OpenManagerError(NULL, NULL, SC_MANAGER_ALL_ACCESS);
         },
         ERROR_ACCESS_DENIED, ERROR_SUCCESS},
        {"a machine that cannot be reached",
         [](fakes::FakeServiceApi&, SC_HANDLE) { return OpenManagerError("NOWHERE", NULL, SC_MANAGER_CONNECT); },
         RPC_S_SERVER_UNAVAILABLE, ERROR_SUCCESS},
        {"the active database named in other case",
         [](fakes::FakeServiceApi&, SC_HANDLE) { return OpenManagerError(NULL, "servicesactive", SC_MANAGER_CONNECT); },
         ERROR_SUCCESS, ERROR_INVALID_NAME},
        {"start a service marked for delete",
         [](fakes::FakeServiceApi& f, SC_HANDLE scm) {
             f.AddService("Svc", "Svc");
             ServiceHandle h(OpenW(scm, "Svc", SERVICE_ALL_ACCESS));
             Api().DeleteService(h);
             return Start(h);
         },
         ERROR_SERVICE_MARKED_FOR_DELETE, ERROR_SUCCESS},
        {"stop a starting service that accepts stop",
         [](fakes::FakeServiceApi& f, SC_HANDLE scm) {
             fakes::FakeService& s = f.AddService("Svc", "Svc");
             s.state = SERVICE_START_PENDING;
             s.controlsAccepted = SERVICE_ACCEPT_STOP;
             ServiceHandle h(OpenW(scm, "Svc", SERVICE_STOP));
             return Control(h, SERVICE_CONTROL_STOP);
         },
         ERROR_SERVICE_CANNOT_ACCEPT_CTRL, ERROR_SUCCESS},
        {"the state a refused pause hands back",
         [](fakes::FakeServiceApi& f, SC_HANDLE scm) {
             fakes::FakeService& s = f.AddService("Svc", "Svc");
             s.state = SERVICE_RUNNING;
             s.controlsAccepted = SERVICE_ACCEPT_STOP;
             ServiceHandle h(OpenW(scm, "Svc", SERVICE_PAUSE_CONTINUE));
             SERVICE_STATUS status = {};
             Control(h, SERVICE_CONTROL_PAUSE, &status);
             return status.dwCurrentState;
         },
         SERVICE_RUNNING, 0},
        {"a display name that is another service's key name",
         [](fakes::FakeServiceApi& f, SC_HANDLE scm) {
             f.AddService("Svc", "Svc");
             f.AddService("Other", "Other display");
             ServiceHandle h(OpenW(scm, "Svc", SERVICE_CHANGE_CONFIG));
             return Outcome(Api().ChangeServiceConfigW(h, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                                       NULL, NULL, NULL, NULL, NULL, NULL, L"other"));
         },
         ERROR_DUPLICATE_SERVICE_NAME, ERROR_SUCCESS},
        {"an error control beyond critical",
         [](fakes::FakeServiceApi& f, SC_HANDLE scm) {
             f.AddService("Svc", "Svc");
             ServiceHandle h(OpenW(scm, "Svc", SERVICE_CHANGE_CONFIG));
             return Outcome(Api().ChangeServiceConfigW(h, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, 9, NULL, NULL,
                                                       NULL, NULL, NULL, NULL, NULL));
         },
         ERROR_INVALID_PARAMETER, ERROR_SUCCESS},
        {"a name of 300 characters",
         [](fakes::FakeServiceApi&, SC_HANDLE scm) { return OpenError(OpenW(scm, std::string(300, 'q'), SERVICE_QUERY_STATUS)); },
         ERROR_INVALID_NAME, ERROR_SERVICE_DOES_NOT_EXIST},
        {"a name with a slash",
         [](fakes::FakeServiceApi&, SC_HANDLE scm) { return OpenError(OpenW(scm, "Qm/Svc", SERVICE_QUERY_STATUS)); },
         ERROR_SERVICE_DOES_NOT_EXIST, ERROR_INVALID_NAME},
        {"the dependencies a configuration reports",
         [](fakes::FakeServiceApi& f, SC_HANDLE scm) {
             f.AddService("Svc", "Svc").dependencies = {"RpcSs", "+Group"};
             ServiceHandle h(OpenW(scm, "Svc", SERVICE_QUERY_CONFIG));
             std::vector<BYTE> block(8192);
             auto* c = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(block.data());
             DWORD needed = 0, count = 0;
             Api().QueryServiceConfigA(h, c, DWORD(block.size()), &needed);
             for (LPCSTR d = c->lpDependencies; *d != '\0'; d += std::strlen(d) + 1)
                 ++count;
             return count;
         },
         2, 0},
        {"a display name stored as a reference, from both queries and the enumeration: its text (1) "
         "or the reference (2)",
         [](fakes::FakeServiceApi& f, SC_HANDLE scm) {
             AddReferenced(f);
             ServiceHandle h(OpenW(scm, "Svc", SERVICE_QUERY_CONFIG));
             const std::string read[] = {DisplayNameOf(h), QueryConfig(h, false).displayName,
                                         ListedDisplayName(scm, "Svc")};
             if (std::count(std::begin(read), std::end(read), read[0]) != 3)
                 return 0u;
             return read[0] == kReferenceText ? 1u : read[0] == kReference ? 2u : 0u;
         },
         1, 2},
        {"a start-type change that passes back the display name a query handed out: the reference "
         "replaced by its text for good (1) or kept (2)",
         [](fakes::FakeServiceApi& f, SC_HANDLE scm) {
             AddReferenced(f);
             ServiceHandle h(OpenW(scm, "Svc", SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG));
             const std::string read = DisplayNameOf(h);
             ChangeStartAndName(h, SERVICE_DISABLED, read.c_str());
             const std::string& stored = f.Service("Svc").displayName;
             return stored == kReferenceText ? 1u : stored == kReference ? 2u : 0u;
         },
         1, 2},
        {"the size an ANSI configuration query asks for: its own (1) or the wide one (2)",
         [](fakes::FakeServiceApi& f, SC_HANDLE scm) {
             fakes::FakeService& s = f.AddService("Svc", "Svc");
             ServiceHandle h(OpenW(scm, "Svc", SERVICE_QUERY_CONFIG));
             DWORD needed = 0;
             Api().QueryServiceConfigA(h, NULL, 0, &needed);
             const DWORD ansi = DWORD(sizeof(QUERY_SERVICE_CONFIGA)) + AnsiBytes(s.binaryPath) + 1 + 2 +
                                AnsiBytes(s.startName) + AnsiBytes(s.displayName);
             return needed == ansi ? 1u : needed == f.ConfigBytesW(s) ? 2u : 0u;
         },
         1, 2},
    };
    for (const Difference& d : differences) {
        for (fakes::Contract contract : {fakes::Contract::Windows, fakes::Contract::Wine}) {
            Scripted fake(contract);
            DWORD got = 0;
            {
                ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
                got = d.scenario(fake, scm);
            }
            EXPECT_EQ(got, contract == fakes::Contract::Windows ? d.windows : d.wine)
                << d.label << ", " << fakes::ContractName(contract);
            EXPECT_TRUE(fake.AllReleased()) << d.label << ": " << fake.Outstanding();
        }
    }
}

TEST(WindowsContract, AnswersAsWindowsOwnTestsOfTheCalls)
{
    contract::FakeManager manager;
    manager.Fake().SetContract(fakes::Contract::Windows);
    manager.Install(Named(kAccess, "QmCt access"));
    ServiceHandle scm(Api().OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE));
    ASSERT_TRUE(scm.IsValid()) << GetLastError();
    Ctx ctx{manager, scm};
    for (const WindowsCase& c : WindowsCases())
        EXPECT_EQ(c.scenario(ctx), c.windows) << c.source << ": " << c.label;
    scm.Close();
    EXPECT_TRUE(manager.Fake().AllReleased()) << manager.Fake().Outstanding();
}

} // namespace
