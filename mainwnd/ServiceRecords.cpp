#include "mainwnd/ServiceRecords.h"
#include "framework/String.h"
#include "mainwnd/ShownText.h"
#include "platform/ServiceApi.h"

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

// Appends psz in the ANSI code page, NUL-terminated, and sets offset to where it starts; false
// when there is no room. What the code page cannot hold comes out as '?', never as a look-alike
// that may be another service's name.
bool AppendAnsi(PodArray<char>& strings, LPCWSTR psz, size_t& offset)
{
    offset = strings.Size();
    const int nWide = psz != nullptr ? lstrlenW(psz) : 0;
    // Most names are plain ASCII, which every ANSI code page holds as it is: copied, they cost
    // nothing like a conversion call each (thousands of services, two names each).
    int nAscii = 0;
    while (nAscii < nWide && psz[nAscii] < 0x80)
        ++nAscii;
    if (nAscii == nWide) {
        char* pOut = strings.Extend((size_t)nWide);
        if (pOut == nullptr)
            return false;
        for (int i = 0; i < nWide; ++i)
            pOut[i] = (char)psz[i];
    } else {
        // One call: no code page needs more than four bytes for a UTF-16 unit.
        const size_t nRoom = (size_t)nWide * 4;
        char* pOut = strings.Extend(nRoom);
        if (pOut == nullptr)
            return false;
        const int nBytes = WideToAnsi(CP_ACP, psz, nWide, pOut, (int)nRoom);
        strings.Truncate(offset + (size_t)(nBytes > 0 ? nBytes : 0));
    }
    return strings.Push('\0');
}

bool AppendWide(PodArray<wchar_t>& strings, LPCWSTR psz, size_t& offset)
{
    offset = strings.Size();
    return (psz == nullptr || strings.Append(psz, (size_t)lstrlenW(psz))) && strings.Push(L'\0');
}

} // namespace

void ServiceRecords::Clear()
{
    m_records.Clear();
    m_strings.Clear();
    m_wideNames.Clear();
    m_wideOffsets.Clear();
    m_nDisplayBytes = 0;
}

bool ServiceRecords::Take(const ENUM_SERVICE_STATUSW* pBlock, DWORD count)
{
    // The strings move while they are gathered; until the end the records hold offsets.
    for (DWORD i = 0; i < count; ++i) {
        ENUM_SERVICE_STATUSA record;
        record.ServiceStatus = pBlock[i].ServiceStatus;
        size_t nName = 0, nDisplay = 0;
        WideOffsets wide = {};
        if (!AppendAnsi(m_strings, pBlock[i].lpServiceName, nName) ||
            !AppendAnsi(m_strings, pBlock[i].lpDisplayName, nDisplay) ||
            !AppendWide(m_wideNames, pBlock[i].lpServiceName, wide.key) ||
            !AppendWide(m_wideNames, pBlock[i].lpDisplayName, wide.display))
            return false;
        m_nDisplayBytes += (m_wideNames.Size() - wide.display) * sizeof(wchar_t);
        record.lpServiceName = reinterpret_cast<LPSTR>(nName);
        record.lpDisplayName = reinterpret_cast<LPSTR>(nDisplay);
        if (!m_records.Push(record) || !m_wideOffsets.Push(wide))
            return false;
    }
    return true;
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
    if (probe.dwNeeded > kMaxBytes || !m_strings.Reserve(probe.dwNeeded) ||
        !m_wideNames.Reserve(probe.dwNeeded / sizeof(wchar_t))) {
        Clear();
        return ERROR_NOT_ENOUGH_MEMORY;
    }

    PodArray<BYTE> block(kMaxBytes);
    DWORD dwSize = probe.dwNeeded > 0 ? probe.dwNeeded : sizeof(ENUM_SERVICE_STATUSW);
    int nTriesLeft = kMaxTriesWithoutProgress;
    DWORD dwFailure = ERROR_SUCCESS;
    for (int nCalls = 1;; ++nCalls) {
        // A block past the limit (asked for, or grown to) is more than any service record
        // set; the old one goes before the new one comes, so only one is held at a time.
        if (dwSize > block.Size()) {
            block.Clear();
            if (block.Extend(dwSize) == nullptr) {
                dwFailure = ERROR_NOT_ENOUGH_MEMORY;
                break;
            }
        }
        auto* pRecords = reinterpret_cast<ENUM_SERVICE_STATUSW*>(block.Data());
        const DWORD dwResumeBefore = dwResume;
        const EnumCall call = CallEnum(hManager, pRecords, dwSize, &dwResume);
        if (!call.bOk && !AsksForMore(call.dwError)) {
            dwFailure = call.dwError;
            break;
        }
        // A count from a failed call that left the resume handle alone names records that
        // were not written (Wine), or written only up to what fitted and to be sent again.
        const bool bWritten = call.bOk || (dwResume != dwResumeBefore && call.dwReturned > 0);
        // Records that a call says it wrote lie inside its block; a count past that is not
        // read.
        if (bWritten && call.dwReturned > dwSize / sizeof(ENUM_SERVICE_STATUSW)) {
            dwFailure = ERROR_INVALID_DATA;
            break;
        }
        if (bWritten && !Take(pRecords, call.dwReturned)) {
            dwFailure = ERROR_NOT_ENOUGH_MEMORY;
            break;
        }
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
        // dwSize is at most kMaxBytes here: doubling it cannot wrap.
        if (call.dwNeeded > dwSize)
            dwSize = call.dwNeeded;
        else
            dwSize *= 2;
    }

    if (dwFailure != ERROR_SUCCESS) {
        Clear();
        return dwFailure;
    }
    for (size_t i = 0; i < m_records.Size(); ++i) {
        ENUM_SERVICE_STATUSA& record = m_records[i];
        record.lpServiceName = m_strings.Data() + reinterpret_cast<size_t>(record.lpServiceName);
        record.lpDisplayName = m_strings.Data() + reinterpret_cast<size_t>(record.lpDisplayName);
    }
    return ERROR_SUCCESS;
}

LPCWSTR ServiceRecords::RowText(size_t i) const
{
    LPCWSTR pszDisplay = DisplayName(i);
    return ShowsNothing(pszDisplay) ? KeyName(i) : pszDisplay;
}
