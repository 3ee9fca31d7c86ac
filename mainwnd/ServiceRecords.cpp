#include "mainwnd/ServiceRecords.h"
#include "framework/String.h"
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

EnumCall CallEnum(SC_HANDLE hManager, ENUM_SERVICE_STATUSW* pBlock, DWORD dwSize,
                  DWORD* pResume)
{
    EnumCall call;
    call.bOk = platform::Api().EnumServicesStatusW(hManager, SERVICE_WIN32, SERVICE_STATE_ALL,
                                                   pBlock, dwSize, &call.dwNeeded,
                                                   &call.dwReturned, pResume);
    call.dwError = call.bOk ? ERROR_SUCCESS : GetLastError();
    return call;
}

// "Give me a larger block". Wine's ANSI call says so with ERROR_INSUFFICIENT_BUFFER too; the
// wide one has not been seen to, but a manager that does is asking for the same thing.
bool AsksForMore(DWORD dwError)
{
    return dwError == ERROR_MORE_DATA || dwError == ERROR_INSUFFICIENT_BUFFER;
}

// Appends psz in the ANSI code page, NUL-terminated; returns where it starts. What the code
// page cannot hold comes out as '?', never as a look-alike that may be another service's name.
size_t AppendAnsi(std::vector<char>& strings, LPCWSTR psz)
{
    const size_t offset = strings.size();
    const int nWide = psz != nullptr ? lstrlenW(psz) : 0;
    // Most names are plain ASCII, which every ANSI code page holds as it is: copied, they cost
    // nothing like a conversion call each (thousands of services, two names each).
    int nAscii = 0;
    while (nAscii < nWide && psz[nAscii] < 0x80)
        ++nAscii;
    if (nAscii == nWide) {
        strings.insert(strings.end(), psz, psz + nWide);
    } else {
        // One call: no code page needs more than four bytes for a UTF-16 unit.
        strings.resize(offset + (size_t)nWide * 4);
        const int nBytes = WideToAnsi(CP_ACP, psz, nWide, &strings[offset], nWide * 4);
        strings.resize(offset + (size_t)(nBytes > 0 ? nBytes : 0));
    }
    strings.push_back('\0');
    return offset;
}

size_t AppendWide(std::vector<wchar_t>& strings, LPCWSTR psz)
{
    const size_t offset = strings.size();
    if (psz != nullptr)
        strings.insert(strings.end(), psz, psz + lstrlenW(psz));
    strings.push_back(L'\0');
    return offset;
}

} // namespace

void ServiceRecords::Clear()
{
    std::vector<ENUM_SERVICE_STATUSA>().swap(m_records);
    std::vector<char>().swap(m_strings);
    std::vector<wchar_t>().swap(m_wideNames);
    std::vector<WideOffsets>().swap(m_wideOffsets);
    m_nDisplayBytes = 0;
}

void ServiceRecords::Take(const ENUM_SERVICE_STATUSW* pBlock, DWORD count)
{
    // The strings move while they are gathered; until the end the records hold offsets.
    for (DWORD i = 0; i < count; ++i) {
        ENUM_SERVICE_STATUSA record;
        record.ServiceStatus = pBlock[i].ServiceStatus;
        const size_t nName = AppendAnsi(m_strings, pBlock[i].lpServiceName);
        const size_t nDisplay = AppendAnsi(m_strings, pBlock[i].lpDisplayName);
        record.lpServiceName = reinterpret_cast<LPSTR>(nName);
        record.lpDisplayName = reinterpret_cast<LPSTR>(nDisplay);
        m_records.push_back(record);
        WideOffsets wide;
        wide.key = AppendWide(m_wideNames, pBlock[i].lpServiceName);
        wide.display = AppendWide(m_wideNames, pBlock[i].lpDisplayName);
        m_nDisplayBytes += (m_wideNames.size() - wide.display) * sizeof(wchar_t);
        m_wideOffsets.push_back(wide);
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
    // What the manager asks for holds the records and their wide strings: room enough for the
    // wide names, and for the ANSI strings unless the code page takes more bytes than UTF-16.
    m_strings.reserve(probe.dwNeeded);
    m_wideNames.reserve(probe.dwNeeded / sizeof(wchar_t));

    std::unique_ptr<BYTE[]> pBlock;
    DWORD dwBlockSize = 0;
    DWORD dwSize = probe.dwNeeded > 0 ? probe.dwNeeded : sizeof(ENUM_SERVICE_STATUSW);
    int nTriesLeft = kMaxTriesWithoutProgress;
    DWORD dwFailure = ERROR_SUCCESS;
    for (int nCalls = 1;; ++nCalls) {
        if (dwSize > dwBlockSize) {
            pBlock.reset(new (std::nothrow) BYTE[dwSize]);
            dwBlockSize = pBlock ? dwSize : 0;
            if (!pBlock) {
                dwFailure = ERROR_NOT_ENOUGH_MEMORY;
                break;
            }
        }
        auto* pRecords = reinterpret_cast<ENUM_SERVICE_STATUSW*>(pBlock.get());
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
        if (nCalls == kMaxCalls) {
            dwFailure = call.dwError;
            break;
        }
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
