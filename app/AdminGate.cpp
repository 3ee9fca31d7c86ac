// The administrator gate: is the local Administrators group in the user's token?
#include "mainwnd/ServiceManagerDlg.h"
#include "platform/ServiceApi.h"

#include <vector>

namespace {

// The token handle, closed on every path once it was opened.
class TokenHandle {
public:
    TokenHandle() : m_h(NULL) {}
    ~TokenHandle() { Close(); }
    TokenHandle(const TokenHandle&) = delete;
    TokenHandle& operator=(const TokenHandle&) = delete;

    PHANDLE Out() { return &m_h; }
    HANDLE Get() const { return m_h; }
    void Close()
    {
        if (m_h != NULL) {
            platform::Api().CloseHandle(m_h);
            m_h = NULL;
        }
    }

private:
    HANDLE m_h;
};

} // namespace

BOOL CServiceManagerDlg::IsUserAdministrator()
{
    platform::ServiceApi& api = platform::Api();

    // A thread that impersonates is judged by the user it impersonates.
    TokenHandle token;
    if (!api.OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.Out())) {
        if (GetLastError() != ERROR_NO_TOKEN)
            return FALSE;
        if (!api.OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Out()))
            return FALSE;
    }

    // 1024 bytes hold the groups of most users; members of many groups (common in a domain)
    // need more, and the size the system asks for is then used.
    std::vector<BYTE> groups(1024);
    BOOL read = FALSE;
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD needed = 0;
        read = api.GetTokenInformation(token.Get(), TokenGroups, groups.data(),
                                       (DWORD)groups.size(), &needed);
        if (read || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= groups.size())
            break;
        groups.resize(needed);
    }
    token.Close();
    if (!read)
        return FALSE;

    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!api.AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                      DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                      &administrators))
        return FALSE;

    // A deny-only entry (a restricted token, a "basic user" run-as, the filtered token of an
    // administrator under UAC) grants nothing: with it every command would fail with "Access
    // is denied.", so such a user is refused here and not after the window opens.
    const TOKEN_GROUPS* tokenGroups = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
    BOOL found = FALSE;
    for (DWORD i = 0; i < tokenGroups->GroupCount; ++i) {
        if (EqualSid(tokenGroups->Groups[i].Sid, administrators)) {
            found = (tokenGroups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY) == 0;
            break;
        }
    }
    api.FreeSid(administrators);
    return found;
}
