#include "mainwnd/ServiceConfig.h"
#include "platform/ServiceApi.h"

#include <new>

const QUERY_SERVICE_CONFIGA* ServiceConfig::Query(SC_HANDLE hService)
{
    platform::ServiceApi& api = platform::Api();
    DWORD dwNeeded = 0;
    if (api.QueryServiceConfigA(hService, &m_fixed.config, sizeof(m_fixed), &dwNeeded))
        return &m_fixed.config;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || dwNeeded <= sizeof(m_fixed))
        return nullptr;
    m_pLarge.reset(new (std::nothrow) BYTE[dwNeeded]);
    if (!m_pLarge) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* pConfig = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(m_pLarge.get());
    DWORD dwAgain = 0;
    return api.QueryServiceConfigA(hService, pConfig, dwNeeded, &dwAgain) ? pConfig : nullptr;
}
