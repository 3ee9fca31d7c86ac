#include "tests/e2e/ManyServices.h"

#include <cstdio>
#include <map>

namespace e2e {

namespace {

// Record sizes on i686 / x86_64: ENUM_SERVICE_STATUSA 36 / 48 bytes, the service names 16
// bytes with their terminator.
const ServiceSet kSets[] = {
    // 2900 x (36..48 + 16 + 45) bytes: 281 / 316 KB of ANSI records, 458 / 493 KB of wide ones.
    // Past 256 KB of ANSI while the wide records still fit in twice that, which is where
    // Wine's EnumServicesStatusA answers a 256 KB block with ERROR_INSUFFICIENT_BUFFER.
    { "past-256k", "QmMany256k_", 2900, 44, 256 * 1024, 512 * 1024 },
    // 4000 x (36..48 + 14 + 251) bytes: 1.15 / 1.19 MB of ANSI records, 2.2 / 2.2 MB of wide
    // ones. Wine answers any block short of everything with ERROR_MORE_DATA and nothing
    // written.
    { "past-1m", "QmMany1m_", 4000, 250, 1024 * 1024, 0 },
};

// Never started; a start would fail at once for want of the file.
const char kBinaryPath[] = "C:\\quillmoor-test\\never-started.exe";

DWORD FixDisplayName(SC_HANDLE scm, const std::string& name, const std::string& displayName)
{
    ScHandle service(::OpenServiceA(scm, name.c_str(), SERVICE_CHANGE_CONFIG));
    if (service == NULL)
        return GetLastError();
    return ::ChangeServiceConfigA(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                  SERVICE_NO_CHANGE, NULL, NULL, NULL, NULL, NULL, NULL,
                                  displayName.c_str())
               ? ERROR_SUCCESS
               : GetLastError();
}

} // namespace

const ServiceSet* FindServiceSet(const std::string& id)
{
    for (const ServiceSet& set : kSets) {
        if (id == set.id)
            return &set;
    }
    return nullptr;
}

const ServiceSet* ServiceSetFromEnvironment()
{
    char id[64] = {};
    const DWORD n = GetEnvironmentVariableA("QM_MANY_SERVICES", id, sizeof(id));
    return n > 0 && n < sizeof(id) ? FindServiceSet(id) : nullptr;
}

std::string ServiceName(const ServiceSet& set, unsigned index)
{
    char digits[16];
    std::snprintf(digits, sizeof(digits), "%04u", index);
    return set.namePrefix + std::string(digits);
}

std::string DisplayName(const ServiceSet& set, unsigned index)
{
    // The number shown is a permutation of the index (7919 is prime to both counts), so that
    // the display names sort in another order than the service names: a list that sorted its
    // rows would not pass for one in the manager's order.
    char head[64];
    std::snprintf(head, sizeof(head), "Quillmoor %s %04u ", set.id,
                  (unsigned)((index * 7919ull + 13) % set.count));
    std::string text(head);
    for (unsigned i = 0; text.size() < set.displayLength; ++i)
        text += (char)('a' + (index + i) % 26);
    text.resize(set.displayLength);
    return text;
}

DWORD RegisterMissing(const ServiceSet& set, unsigned& created)
{
    created = 0;
    std::vector<MachineService> listed;
    if (DWORD error = MachineServices(listed))
        return error;
    std::map<std::string, std::string> displayOf;
    for (const MachineService& service : listed)
        displayOf[service.name] = service.displayName;

    ScHandle scm(::OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (scm == NULL)
        return GetLastError();
    for (unsigned i = 0; i < set.count; ++i) {
        const std::string name = ServiceName(set, i);
        const std::string displayName = DisplayName(set, i);
        auto it = displayOf.find(name);
        if (it != displayOf.end()) {
            if (it->second != displayName) {
                if (DWORD error = FixDisplayName(scm, name, displayName))
                    return error;
            }
            continue;
        }
        ScHandle service(::CreateServiceA(scm, name.c_str(), displayName.c_str(),
                                          SERVICE_QUERY_STATUS, SERVICE_WIN32_OWN_PROCESS,
                                          SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, kBinaryPath,
                                          NULL, NULL, NULL, NULL, NULL));
        if (service == NULL)
            return GetLastError();
        ++created;
    }
    return ERROR_SUCCESS;
}

RecordBytes BytesOf(const std::vector<MachineService>& services)
{
    RecordBytes bytes;
    auto wideChars = [](const std::string& text) {
        return (size_t)MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    };
    for (const MachineService& service : services) {
        bytes.ansi += sizeof(ENUM_SERVICE_STATUSA) + service.name.size() + 1 +
                      service.displayName.size() + 1;
        bytes.wide += sizeof(ENUM_SERVICE_STATUSW) +
                      sizeof(WCHAR) * (wideChars(service.name) + wideChars(service.displayName));
    }
    return bytes;
}

} // namespace e2e
