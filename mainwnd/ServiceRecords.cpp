#include "mainwnd/ServiceRecords.h"
#include "platform/ServiceApi.h"

#include <memory>
#include <new>

namespace {

// One enumeration call with its inputs and outputs.
struct EnumCall {
    BOOL bOk = FALSE;
    DWORD dwError = ERROR_SUCCESS;
    DWORD dwNeeded = 0;
    DWORD dwReturned = 0;
};

EnumCall CallEnum(SC_HANDLE hManager, ENUM_SERVICE_STATUSA* pBlock, DWORD dwSize,
                  DWORD* pResume)
{
    EnumCall call;
    call.bOk = platform::Api().EnumServicesStatusA(hManager, SERVICE_WIN32, SERVICE_STATE_ALL,
                                                   pBlock, dwSize, &call.dwNeeded,
                                                   &call.dwReturned, pResume);
    call.dwError = call.bOk ? ERROR_SUCCESS : GetLastError();
    return call;
}

// "Give me a larger block": Wine's ANSI call says so with ERROR_INSUFFICIENT_BUFFER.
bool AsksForMore(DWORD dwError)
{
    return dwError == ERROR_MORE_DATA || dwError == ERROR_INSUFFICIENT_BUFFER;
}

size_t Append(std::vector<char>& strings, LPCSTR psz)
{
    const size_t offset = strings.size();
    if (psz != nullptr)
        strings.insert(strings.end(), psz, psz + lstrlenA(psz));
    strings.push_back('\0');
    return offset;
}

} // namespace

void ServiceRecords::Clear()
{
    std::vector<ENUM_SERVICE_STATUSA>().swap(m_records);
    std::vector<char>().swap(m_strings);
}

void ServiceRecords::Take(const ENUM_SERVICE_STATUSA* pBlock, DWORD count)
{
    // The strings move while they are gathered; until the end the records hold offsets.
    for (DWORD i = 0; i < count; ++i) {
        ENUM_SERVICE_STATUSA record = pBlock[i];
        record.lpServiceName = reinterpret_cast<LPSTR>(Append(m_strings, pBlock[i].lpServiceName));
        record.lpDisplayName = reinterpret_cast<LPSTR>(Append(m_strings, pBlock[i].lpDisplayName));
        m_records.push_back(record);
    }
}

DWORD ServiceRecords::Enumerate(SC_HANDLE hManager)
{
    Clear();

    // The probe: no block, only the size the manager asks for.
    DWORD dwResume = 0;
    EnumCall probe = CallEnum(hManager, nullptr, 0, &dwResume);
    if (probe.bOk)
        return ERROR_SUCCESS;   // nothing to list
    if (!AsksForMore(probe.dwError))
        return probe.dwError;
    dwResume = 0;
    // What the manager asks for holds the records and their strings: room enough for the
    // strings in one allocation, however many calls bring them.
    m_strings.reserve(probe.dwNeeded);

    std::unique_ptr<BYTE[]> pBlock;
    DWORD dwBlockSize = 0;
    DWORD dwSize = probe.dwNeeded > 0 ? probe.dwNeeded : sizeof(ENUM_SERVICE_STATUSA);
    int nTriesLeft = kMaxTriesWithoutProgress;
    DWORD dwFailure = ERROR_SUCCESS;
    for (;;) {
        if (dwSize > dwBlockSize) {
            pBlock.reset(new (std::nothrow) BYTE[dwSize]);
            dwBlockSize = pBlock ? dwSize : 0;
            if (!pBlock) {
                dwFailure = ERROR_NOT_ENOUGH_MEMORY;
                break;
            }
        }
        auto* pRecords = reinterpret_cast<ENUM_SERVICE_STATUSA*>(pBlock.get());
        const DWORD dwResumeBefore = dwResume;
        const EnumCall call = CallEnum(hManager, pRecords, dwSize, &dwResume);
        if (!call.bOk && !AsksForMore(call.dwError)) {
            dwFailure = call.dwError;
            break;
        }
        // A count from a failed call that left the resume handle alone names records that
        // were not written (Wine), or written only up to what fitted and to be sent again.
        const bool bWritten = call.bOk || (dwResume != dwResumeBefore && call.dwReturned > 0);
        if (bWritten)
            Take(pRecords, call.dwReturned);
        if (call.bOk)
            break;
        if (bWritten) {
            nTriesLeft = kMaxTriesWithoutProgress;
            if (call.dwNeeded > 0)
                dwSize = call.dwNeeded;
            continue;
        }

        // Nothing taken: ask again from the same place with a larger block, never with the
        // same arguments, and not for ever.
        dwResume = dwResumeBefore;
        if (--nTriesLeft == 0) {
            dwFailure = call.dwError;
            break;
        }
        if (call.dwNeeded > dwSize)
            dwSize = call.dwNeeded;
        else if (dwSize <= MAXDWORD / 2)
            dwSize *= 2;
        else {
            dwFailure = call.dwError;
            break;
        }
    }

    if (dwFailure != ERROR_SUCCESS) {
        Clear();
        return dwFailure;
    }
    for (ENUM_SERVICE_STATUSA& record : m_records) {
        record.lpServiceName = &m_strings[reinterpret_cast<size_t>(record.lpServiceName)];
        record.lpDisplayName = &m_strings[reinterpret_cast<size_t>(record.lpDisplayName)];
    }
    return ERROR_SUCCESS;
}
