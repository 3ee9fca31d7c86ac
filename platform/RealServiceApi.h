// RealServiceApi: the advapi32 behind platform::Api() in the product. Each member passes its
// arguments straight to the function of the same name and returns its result; the last error
// is whatever that function left.
#ifndef QUILLMOOR_PLATFORM_REALSERVICEAPI_H
#define QUILLMOOR_PLATFORM_REALSERVICEAPI_H

#include "platform/ServiceApi.h"

namespace platform {

class RealServiceApi : public ServiceApi {
public:
    SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access) override;
    BOOL EnumServicesStatusW(SC_HANDLE manager, DWORD serviceType, DWORD serviceState,
                             LPENUM_SERVICE_STATUSW services, DWORD bufSize,
                             LPDWORD bytesNeeded, LPDWORD servicesReturned,
                             LPDWORD resumeHandle) override;
    SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access) override;
    BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) override;
    BOOL QueryServiceConfigA(SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config, DWORD bufSize,
                             LPDWORD bytesNeeded) override;
    BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufSize,
                             LPDWORD bytesNeeded) override;
    BOOL StartServiceA(SC_HANDLE service, DWORD argc, LPCSTR* argv) override;
    BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) override;
    BOOL ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType, DWORD startType,
                              DWORD errorControl, LPCWSTR binaryPathName, LPCWSTR loadOrderGroup,
                              LPDWORD tagId, LPCWSTR dependencies, LPCWSTR serviceStartName,
                              LPCWSTR password, LPCWSTR displayName) override;
    BOOL DeleteService(SC_HANDLE service) override;
    BOOL CloseServiceHandle(SC_HANDLE handle) override;
    bool ReachesOtherMachines() override;
    std::vector<std::wstring> LocalMachineNames() override;

    BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, PHANDLE token) override;
    BOOL OpenProcessToken(HANDLE process, DWORD access, PHANDLE token) override;
    BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass, LPVOID info,
                             DWORD infoLength, PDWORD returnLength) override;
    BOOL CloseHandle(HANDLE handle) override;
    BOOL AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count, DWORD sub0,
                                  DWORD sub1, DWORD sub2, DWORD sub3, DWORD sub4, DWORD sub5,
                                  DWORD sub6, DWORD sub7, PSID* sid) override;
    PVOID FreeSid(PSID sid) override;
};

// The one advapi32 implementation of the process.
RealServiceApi& RealApi();

} // namespace platform

#endif
