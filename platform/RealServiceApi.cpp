#include "platform/RealServiceApi.h"

// The product must import OpenThreadToken from ADVAPI32 (Windows 2000 has it nowhere else),
// which depends on advapi32 coming before kernel32 on the link line; see the top-level
// CMakeLists.txt.

namespace platform {

RealServiceApi& RealApi()
{
    // A function-level static: Api() may be called during static initialisation.
    static RealServiceApi s_api;
    return s_api;
}

SC_HANDLE RealServiceApi::OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access)
{
    return ::OpenSCManagerA(machine, database, access);
}

BOOL RealServiceApi::EnumServicesStatusW(SC_HANDLE manager, DWORD serviceType,
                                         DWORD serviceState, LPENUM_SERVICE_STATUSW services,
                                         DWORD bufSize, LPDWORD bytesNeeded,
                                         LPDWORD servicesReturned, LPDWORD resumeHandle)
{
    return ::EnumServicesStatusW(manager, serviceType, serviceState, services, bufSize,
                                 bytesNeeded, servicesReturned, resumeHandle);
}

SC_HANDLE RealServiceApi::OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD access)
{
    return ::OpenServiceW(manager, serviceName, access);
}

BOOL RealServiceApi::QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status)
{
    return ::QueryServiceStatus(service, status);
}

BOOL RealServiceApi::QueryServiceConfigA(SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config,
                                         DWORD bufSize, LPDWORD bytesNeeded)
{
    return ::QueryServiceConfigA(service, config, bufSize, bytesNeeded);
}

BOOL RealServiceApi::QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config,
                                         DWORD bufSize, LPDWORD bytesNeeded)
{
    return ::QueryServiceConfigW(service, config, bufSize, bytesNeeded);
}

BOOL RealServiceApi::StartServiceA(SC_HANDLE service, DWORD argc, LPCSTR* argv)
{
    return ::StartServiceA(service, argc, argv);
}

BOOL RealServiceApi::ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status)
{
    return ::ControlService(service, control, status);
}

BOOL RealServiceApi::ChangeServiceConfigW(SC_HANDLE service, DWORD serviceType,
                                          DWORD startType, DWORD errorControl,
                                          LPCWSTR binaryPathName, LPCWSTR loadOrderGroup,
                                          LPDWORD tagId, LPCWSTR dependencies,
                                          LPCWSTR serviceStartName, LPCWSTR password,
                                          LPCWSTR displayName)
{
    return ::ChangeServiceConfigW(service, serviceType, startType, errorControl,
                                  binaryPathName, loadOrderGroup, tagId, dependencies,
                                  serviceStartName, password, displayName);
}

BOOL RealServiceApi::DeleteService(SC_HANDLE service)
{
    return ::DeleteService(service);
}

BOOL RealServiceApi::CloseServiceHandle(SC_HANDLE handle)
{
    return ::CloseServiceHandle(handle);
}

// Wine's services.exe hands every machine name its own database. Wine is told by ntdll's
// export, asked at run time so that the import table stays as Windows 2000 has it.
bool RealServiceApi::ReachesOtherMachines()
{
    HMODULE hNtdll = ::GetModuleHandleA("ntdll.dll");
    return hNtdll == NULL || ::GetProcAddress(hNtdll, "wine_get_version") == NULL;
}

// Those of the names that can be read; GetComputerNameExW is in Windows 2000's kernel32.
std::vector<std::wstring> RealServiceApi::LocalMachineNames()
{
    std::vector<std::wstring> names;
    for (COMPUTER_NAME_FORMAT format :
         { ComputerNameNetBIOS, ComputerNameDnsHostname, ComputerNameDnsFullyQualified }) {
        wchar_t name[256] = {};
        DWORD size = 256;
        if (::GetComputerNameExW(format, name, &size) && name[0] != L'\0')
            names.push_back(name);
    }
    return names;
}

BOOL RealServiceApi::OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf,
                                     PHANDLE token)
{
    return ::OpenThreadToken(thread, access, openAsSelf, token);
}

BOOL RealServiceApi::OpenProcessToken(HANDLE process, DWORD access, PHANDLE token)
{
    return ::OpenProcessToken(process, access, token);
}

BOOL RealServiceApi::GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS infoClass,
                                         LPVOID info, DWORD infoLength, PDWORD returnLength)
{
    return ::GetTokenInformation(token, infoClass, info, infoLength, returnLength);
}

BOOL RealServiceApi::CloseHandle(HANDLE handle)
{
    return ::CloseHandle(handle);
}

BOOL RealServiceApi::AllocateAndInitializeSid(PSID_IDENTIFIER_AUTHORITY authority, BYTE count,
                                              DWORD sub0, DWORD sub1, DWORD sub2, DWORD sub3,
                                              DWORD sub4, DWORD sub5, DWORD sub6, DWORD sub7,
                                              PSID* sid)
{
    return ::AllocateAndInitializeSid(authority, count, sub0, sub1, sub2, sub3, sub4, sub5,
                                      sub6, sub7, sid);
}

PVOID RealServiceApi::FreeSid(PSID sid)
{
    return ::FreeSid(sid);
}

} // namespace platform
