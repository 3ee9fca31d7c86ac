// The one door to advapi32: every service control manager and token call of the program
// goes through ServiceApi, so that tests can put a scripted service database in its place.
//
//   platform::Api().OpenSCManagerA(machine, NULL, access);
//
// The product uses the advapi32 implementation (RealServiceApi.cpp); a test installs its own
// with platform::SetApi() and restores the previous one when it is done.
#ifndef QUILLMOOR_PLATFORM_SERVICEAPI_H
#define QUILLMOOR_PLATFORM_SERVICEAPI_H

#include <windows.h>

#include <string>
#include <vector>

namespace platform {

class ServiceApi {
public:
    virtual ~ServiceApi() {}

    // Service control manager
    virtual SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access) = 0;
    virtual BOOL EnumServicesStatusW(SC_HANDLE manager, DWORD serviceType, DWORD serviceState,
                                     LPENUM_SERVICE_STATUSW services, DWORD bufSize,
                                     LPDWORD bytesNeeded, LPDWORD servicesReturned,
                                     LPDWORD resumeHandle) = 0;
    virtual SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access) = 0;
    virtual BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) = 0;
    virtual BOOL QueryServiceConfigA(SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config,
                                     DWORD bufSize, LPDWORD bytesNeeded) = 0;
    virtual BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config,
                                     DWORD bufSize, LPDWORD bytesNeeded) = 0;
    virtual BOOL StartServiceA(SC_HANDLE service, DWORD argc, LPCSTR* argv) = 0;
    virtual BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) = 0;
    virtual BOOL ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType,
                                      DWORD errorControl, LPCWSTR binaryPathName,
                                      LPCWSTR loadOrderGroup, LPDWORD tagId,
                                      LPCWSTR dependencies, LPCWSTR serviceStartName,
                                      LPCWSTR password, LPCWSTR displayName) = 0;
    virtual BOOL DeleteService(SC_HANDLE service) = 0;
    virtual BOOL CloseServiceHandle(SC_HANDLE handle) = 0;

    // What the manager can reach: false where it takes every machine name for this machine
    // (Wine's does), and this machine's own names (NetBIOS, DNS host, full DNS).
    virtual bool ReachesOtherMachines() = 0;
    virtual std::vector<std::wstring> LocalMachineNames() = 0;

    // Access tokens and SIDs (the administrator gate)
    virtual BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, PHANDLE token) = 0;
    virtual BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) = 0;
    virtual BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass,
                                     LPVOID info, DWORD infoLength, PDWORD returnLength) = 0;
    virtual BOOL CloseHandle(HANDLE handle) = 0;
    virtual BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count,
                                          DWORD sub0, DWORD sub1, DWORD sub2, DWORD sub3,
                                          DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                                          PSID* sid) = 0;
    virtual PVOID FreeSid(PSID sid) = 0;
};

// The implementation in use; advapi32 unless a test installed another one.
ServiceApi& Api();

// Installs api (nullptr: advapi32 again) and returns the one it replaces.
ServiceApi* SetApi(ServiceApi* api);

} // namespace platform

#endif
