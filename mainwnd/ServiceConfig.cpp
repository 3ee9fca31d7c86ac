#include "mainwnd/ServiceConfig.h"
#include "platform/ServiceApi.h"

template <class Record, class Call>
const Record* ServiceConfig::QueryWith(SC_HANDLE hService, Call call)
{
    auto* pFixed = reinterpret_cast<Record*>(m_fixed.bytes);
    DWORD dwNeeded = 0;
    if (call(hService, pFixed, (DWORD)sizeof(m_fixed), &dwNeeded))
        return pFixed;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || dwNeeded <= sizeof(m_fixed))
        return nullptr;
    m_large.Clear();
    if (m_large.Extend(dwNeeded) == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* pConfig = reinterpret_cast<Record*>(m_large.Data());
    DWORD dwAgain = 0;
    return call(hService, pConfig, dwNeeded, &dwAgain) ? pConfig : nullptr;
}

const QUERY_SERVICE_CONFIGA* ServiceConfig::Query(SC_HANDLE hService)
{
    return QueryWith<QUERY_SERVICE_CONFIGA>(
        hService, [](SC_HANDLE h, QUERY_SERVICE_CONFIGA* p, DWORD n, DWORD* pNeeded) {
            return platform::Api().QueryServiceConfigA(h, p, n, pNeeded);
        });
}

const QUERY_SERVICE_CONFIGW* ServiceConfig::QueryW(SC_HANDLE hService)
{
    return QueryWith<QUERY_SERVICE_CONFIGW>(
        hService, [](SC_HANDLE h, QUERY_SERVICE_CONFIGW* p, DWORD n, DWORD* pNeeded) {
            return platform::Api().QueryServiceConfigW(h, p, n, pNeeded);
        });
}
