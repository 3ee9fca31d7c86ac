// ServiceConfig: one service's configuration record, read whole. The documented maximum fits
// the fixed block; anything larger gets a second query with the size the manager asked for.
// The wide record is what the details show; the start-type popup reads only the start type,
// from the ANSI one. A size past kMaxBytes, or one the heap cannot give, fails as
// ERROR_NOT_ENOUGH_MEMORY.
#ifndef QUILLMOOR_MAINWND_SERVICECONFIG_H
#define QUILLMOOR_MAINWND_SERVICECONFIG_H

#include "mainwnd/PodArray.h"

#include <windows.h>

class ServiceConfig {
public:
    // The record, or nullptr when it could not be read (the reason in the last error). The
    // record lives as long as this object, or until the next query.
    const QUERY_SERVICE_CONFIGA* Query(SC_HANDLE hService);
    const QUERY_SERVICE_CONFIGW* QueryW(SC_HANDLE hService);

    // The most a configuration may ask for: 128 times the documented largest, room for paths
    // and dependency lists far past anything Windows stores (Wine sets names no limit).
    // Anything beyond it comes from a manager that is wrong.
    static const DWORD kMaxBytes = 1024 * 1024;

private:
    template <class Record, class Call>
    const Record* QueryWith(SC_HANDLE hService, Call call);

    // The largest configuration record the manager documents.
    static const DWORD kFixedBytes = 8 * 1024;

    union {
        QUERY_SERVICE_CONFIGA config;
        QUERY_SERVICE_CONFIGW configW;
        BYTE bytes[kFixedBytes];
    } m_fixed;
    PodArray<BYTE> m_large{kMaxBytes};
};

#endif
