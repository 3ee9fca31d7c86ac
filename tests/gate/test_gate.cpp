// The administrator gate and the program's start: who is let in, who meets "Access denied!",
// which token decides, and that every token handle and SID is released on every path.
#include "app/ServiceManagerApp.h"
#include "mainwnd/ServiceManagerDlg.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/BoxCatcher.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using fakes::Call;
using fakes::TokenScript;

namespace {

// ---------------------------------------------------------------------------------------------
// IsUserAdministrator

TokenScript AdminWith(DWORD attributes, TokenScript t = TokenScript::Admin())
{
    t.adminAttributes = attributes;
    return t;
}

TokenScript AdminAt(int index, unsigned groups)
{
    TokenScript t = TokenScript::Admin(groups);
    t.adminIndex = index;
    return t;
}

struct GateCase {
    const char* what;
    TokenScript thread;
    TokenScript process;
    BOOL expected;
    bool processTokenOpened;
    Call failCall = Call::OpenSCManagerA;
    DWORD failError = 0;    // 0: no fault
    int failNth = 1;
};

const TokenScript kNoThreadToken = TokenScript::Failing(ERROR_NO_TOKEN);

const GateCase kGateCases[] = {
    {"an administrator", kNoThreadToken, TokenScript::Admin(), TRUE, true},
    {"not an administrator", kNoThreadToken, TokenScript::User(), FALSE, true},
    {"Administrators alone", kNoThreadToken, TokenScript::Admin(1), TRUE, true},
    {"Administrators first", kNoThreadToken, AdminAt(0, 4), TRUE, true},
    {"no groups at all", kNoThreadToken, TokenScript::User(0), FALSE, true},
    // An impersonating thread is judged by the user it impersonates.
    {"thread token of an administrator", TokenScript::Admin(), TokenScript::User(), TRUE, false},
    {"thread token of a user", TokenScript::User(), TokenScript::Admin(), FALSE, false},
    {"thread token refused: access denied", TokenScript::Failing(ERROR_ACCESS_DENIED),
     TokenScript::Admin(), FALSE, false},
    {"thread token refused: bad impersonation level",
     TokenScript::Failing(ERROR_BAD_IMPERSONATION_LEVEL), TokenScript::Admin(), FALSE, false},
    {"process token refused", kNoThreadToken, TokenScript::Failing(ERROR_ACCESS_DENIED), FALSE, true},
    {"group list unreadable", kNoThreadToken, TokenScript::Admin(), FALSE, true,
     Call::GetTokenInformation, ERROR_ACCESS_DENIED},
    {"thread token's group list unreadable", TokenScript::Admin(), TokenScript::Admin(), FALSE, false,
     Call::GetTokenInformation, ERROR_ACCESS_DENIED},
    {"SID cannot be built", kNoThreadToken, TokenScript::Admin(), FALSE, true,
     Call::AllocateAndInitializeSid, ERROR_NOT_ENOUGH_MEMORY},
    // A deny-only entry grants nothing (a restricted token, a "basic user" run-as, the
    // filtered token of an administrator under UAC): every command would be refused.
    {"deny-only Administrators", kNoThreadToken, AdminWith(SE_GROUP_USE_FOR_DENY_ONLY), FALSE, true},
    {"deny-only Administrators, thread token", AdminWith(SE_GROUP_USE_FOR_DENY_ONLY),
     TokenScript::Admin(), FALSE, false},
    {"100 groups, deny-only Administrators in the middle", kNoThreadToken,
     AdminWith(SE_GROUP_USE_FOR_DENY_ONLY, AdminAt(57, 100)), FALSE, true},
    // Other attributes are not looked at: a disabled entry still counts.
    {"disabled Administrators", kNoThreadToken, AdminWith(0), TRUE, true},
    {"disabled Administrators, thread token", AdminWith(SE_GROUP_MANDATORY), TokenScript::User(),
     TRUE, false},
    // A list over 1024 bytes is read with the size the system asks for.
    {"100 groups, Administrators last", kNoThreadToken, TokenScript::Admin(100), TRUE, true},
    {"100 groups, Administrators first", kNoThreadToken, AdminAt(0, 100), TRUE, true},
    {"100 groups, Administrators in the middle", kNoThreadToken, AdminAt(57, 100), TRUE, true},
    {"100 groups, no Administrators", kNoThreadToken, TokenScript::User(100), FALSE, true},
    {"100 groups, the second read fails", kNoThreadToken, TokenScript::Admin(100), FALSE, true,
     Call::GetTokenInformation, ERROR_ACCESS_DENIED, 2},
};

class Gate : public ::testing::TestWithParam<GateCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, Gate, ::testing::ValuesIn(kGateCases),
                         [](const ::testing::TestParamInfo<GateCase>& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (isalnum((unsigned char)*p))
                                     name += *p;
                             return name;
                         });

TEST_P(Gate, DecidesAndReleasesEverything)
{
    const GateCase& c = GetParam();
    fakes::ScopedFakeApi fake;
    fake.SetThreadToken(c.thread);
    fake.SetProcessToken(c.process);
    if (c.failError != 0)
        fake.FailAt(c.failCall, c.failError, c.failNth);

    CServiceManagerDlg dlg;
    EXPECT_EQ(dlg.IsUserAdministrator(), c.expected) << fake.LogText();
    EXPECT_EQ(fake.CallCount(Call::OpenThreadToken), 1);
    EXPECT_EQ(fake.CallCount(Call::OpenProcessToken), c.processTokenOpened ? 1 : 0);
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    // The gate asks nothing of the service control manager and reports nothing itself.
    EXPECT_EQ(fake.CallCount(Call::OpenSCManagerA), 0);
    EXPECT_EQ(dlg.GetSafeHwnd(), (HWND)NULL);
}

TEST(GateCalls, AskForQueryAccessTheGroupsAndTheBuiltinAdministratorsSid)
{
    fakes::ScopedFakeApi fake;
    CServiceManagerDlg dlg;
    ASSERT_TRUE(dlg.IsUserAdministrator());

    std::vector<fakes::LoggedCall> thread = fake.Calls(Call::OpenThreadToken);
    ASSERT_EQ(thread.size(), 1u);
    EXPECT_EQ(thread[0].access, (DWORD)TOKEN_QUERY);
    EXPECT_EQ(thread[0].code, (DWORD)TRUE);        // OpenAsSelf
    EXPECT_EQ(thread[0].error, (DWORD)ERROR_NO_TOKEN);
    std::vector<fakes::LoggedCall> process = fake.Calls(Call::OpenProcessToken);
    ASSERT_EQ(process.size(), 1u);
    EXPECT_EQ(process[0].access, (DWORD)TOKEN_QUERY);

    std::vector<fakes::LoggedCall> read = fake.Calls(Call::GetTokenInformation);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].code, (DWORD)TokenGroups);
    EXPECT_EQ(read[0].size, 1024u);
    EXPECT_EQ(read[0].handle, process[0].returned);

    std::vector<fakes::LoggedCall> sid = fake.Calls(Call::AllocateAndInitializeSid);
    ASSERT_EQ(sid.size(), 1u);
    EXPECT_EQ(sid[0].code, 2u);
    EXPECT_EQ(sid[0].code2, (DWORD)SECURITY_BUILTIN_DOMAIN_RID);
    EXPECT_EQ(sid[0].code3, (DWORD)DOMAIN_ALIAS_RID_ADMINS);
    std::vector<fakes::LoggedCall> freed = fake.Calls(Call::FreeSid);
    ASSERT_EQ(freed.size(), 1u);
    EXPECT_EQ(freed[0].handle, sid[0].returned);
}

TEST(GateCalls, TheTokenIsClosedRightAfterTheGroupsAreRead)
{
    fakes::ScopedFakeApi fake;
    fake.SetProcessToken(TokenScript::Admin(100));
    CServiceManagerDlg dlg;
    ASSERT_TRUE(dlg.IsUserAdministrator());

    std::vector<Call> order;
    for (const fakes::LoggedCall& call : fake.Log())
        order.push_back(call.call);
    const std::vector<Call> expected = {
        Call::OpenThreadToken, Call::OpenProcessToken,
        Call::GetTokenInformation, Call::GetTokenInformation, Call::CloseHandle,
        Call::AllocateAndInitializeSid, Call::FreeSid,
    };
    EXPECT_EQ(order, expected) << fake.LogText();

    // The first read is the fixed 1024 bytes; the second the size the system asked for.
    std::vector<fakes::LoggedCall> read = fake.Calls(Call::GetTokenInformation);
    ASSERT_EQ(read.size(), 2u);
    const DWORD needed = fakes::FakeServiceApi::GroupListBytes(TokenScript::Admin(100));
    ASSERT_GT(needed, 1024u);
    EXPECT_EQ(read[0].size, 1024u);
    EXPECT_EQ(read[0].error, (DWORD)ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(read[1].size, needed);
    EXPECT_TRUE(read[1].ok);
}

// ---------------------------------------------------------------------------------------------
// Real tokens: Wine's own process token (which holds Administrators) impersonated on the
// thread, as it is and restricted so that Administrators is deny-only

// The process token, or a restricted copy with Administrators deny-only, impersonated by this
// thread while the object lives.
class Impersonating {
public:
    explicit Impersonating(bool administratorsDenyOnly)
    {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                      0, 0, 0, 0, 0, 0, &m_administrators))
            return;
        HANDLE process = NULL;
        if (!OpenProcessToken(GetCurrentProcess(),
                              TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_IMPERSONATE, &process))
            return;
        SID_AND_ATTRIBUTES deny = {m_administrators, 0};
        const BOOL made = administratorsDenyOnly
            ? CreateRestrictedToken(process, 0, 1, &deny, 0, nullptr, 0, nullptr, &m_token)
            : DuplicateToken(process, SecurityImpersonation, &m_token);
        CloseHandle(process);
        m_impersonating = made && ImpersonateLoggedOnUser(m_token);
    }
    ~Impersonating()
    {
        if (m_impersonating)
            RevertToSelf();
        if (m_token != NULL)
            CloseHandle(m_token);
        if (m_administrators != nullptr)
            FreeSid(m_administrators);
    }
    Impersonating(const Impersonating&) = delete;
    Impersonating& operator=(const Impersonating&) = delete;

    bool Active() const { return m_impersonating; }
    PSID Administrators() const { return m_administrators; }

    // The attributes of Administrators in the thread's token; -1 when it is not there.
    long long AdministratorsAttributes() const
    {
        HANDLE thread = NULL;
        if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &thread))
            return -1;
        DWORD size = 0;
        GetTokenInformation(thread, TokenGroups, nullptr, 0, &size);
        std::vector<BYTE> buffer(size + 1);
        long long attributes = -1;
        if (GetTokenInformation(thread, TokenGroups, buffer.data(), size, &size)) {
            const TOKEN_GROUPS* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
            for (DWORD i = 0; i < groups->GroupCount; ++i)
                if (EqualSid(groups->Groups[i].Sid, m_administrators))
                    attributes = groups->Groups[i].Attributes;
        }
        CloseHandle(thread);
        return attributes;
    }

private:
    PSID m_administrators = nullptr;
    HANDLE m_token = NULL;
    bool m_impersonating = false;
};

TEST(GateRealTokens, AnImpersonatedTokenDecidesAndDenyOnlyAdministratorsAreRefused)
{
    for (bool denyOnly : {false, true}) {
        SCOPED_TRACE(denyOnly ? "Administrators deny-only" : "the process token as it is");
        Impersonating as(denyOnly);
        ASSERT_TRUE(as.Active()) << GetLastError();
        const long long attributes = as.AdministratorsAttributes();
        ASSERT_NE(attributes, -1) << "Administrators is not in the impersonated token";
        EXPECT_EQ((attributes & SE_GROUP_USE_FOR_DENY_ONLY) != 0, denyOnly) << attributes;

        CServiceManagerDlg dlg;
        EXPECT_EQ(dlg.IsUserAdministrator(), denyOnly ? FALSE : TRUE);
        // The system's own membership test agrees.
        BOOL member = -1;
        ASSERT_TRUE(CheckTokenMembership(NULL, as.Administrators(), &member));
        EXPECT_EQ(member, denyOnly ? FALSE : TRUE);
    }
    // Back on the process token, which holds Administrators under Wine.
    CServiceManagerDlg dlg;
    EXPECT_TRUE(dlg.IsUserAdministrator());
}

// ---------------------------------------------------------------------------------------------
// InitInstance

// The product's application object, with InitInstance's answer recorded. It always tells the
// framework FALSE itself, so that a wrong answer shows as a failure instead of a message loop.
class CProbeApp : public CServiceManagerApp {
public:
    int m_nCalls = 0;
    BOOL m_bResult = -1;

    BOOL InitInstance() override
    {
        ++m_nCalls;
        m_bResult = CServiceManagerApp::InitInstance();
        return FALSE;
    }
};

// Every dialog window (class #32770, message boxes included) this thread creates.
class DialogWindows {
public:
    DialogWindows()
    {
        s_current = this;
        m_hook = SetWindowsHookExW(WH_CBT, &DialogWindows::CbtProc, NULL, GetCurrentThreadId());
    }
    ~DialogWindows()
    {
        UnhookWindowsHookEx(m_hook);
        s_current = nullptr;
    }
    DialogWindows(const DialogWindows&) = delete;
    DialogWindows& operator=(const DialogWindows&) = delete;

    const std::vector<HWND>& Created() const { return m_created; }

private:
    static LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam)
    {
        if (code == HCBT_CREATEWND && s_current != nullptr) {
            char cls[16] = {};
            GetClassNameA(reinterpret_cast<HWND>(wParam), cls, sizeof(cls));
            if (lstrcmpA(cls, "#32770") == 0)
                s_current->m_created.push_back(reinterpret_cast<HWND>(wParam));
        }
        return CallNextHookEx(NULL, code, wParam, lParam);
    }

    HHOOK m_hook;
    std::vector<HWND> m_created;
    static DialogWindows* s_current;
};
DialogWindows* DialogWindows::s_current = nullptr;

// Starts the program, which must show the "Access denied!" box and no dialog of its own.
void StartExpectingOnlyAccessDenied()
{
    CProbeApp app;
    DialogWindows dialogs;
    BoxCatcher boxes;
    app.Start(GetModuleHandleW(nullptr));
    EXPECT_EQ(app.m_bResult, FALSE);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes[0].text, L"Access denied!");
    EXPECT_EQ(dialogs.Created().size(), 1u);
}

TEST(Start, ANonAdministratorGetsOneAccessDeniedBoxAndNoWindow)
{
    const struct { const char* what; TokenScript token; } users[] = {
        {"not in Administrators", TokenScript::User()},
        {"Administrators deny-only", AdminWith(SE_GROUP_USE_FOR_DENY_ONLY)},
    };
    for (const auto& user : users) {
        SCOPED_TRACE(user.what);
        fakes::ScopedFakeApi fake;
        fake.SetProcessToken(user.token);
        CProbeApp app;
        DialogWindows dialogs;
        BoxCatcher boxes;
        CWnd* mainWhileShown = reinterpret_cast<CWnd*>(&app);
        boxes.WhileShown([&](const CaughtBox&) { mainWhileShown = app.m_pMainWnd; });

        EXPECT_EQ(app.Start(GetModuleHandleW(nullptr)), 0);

        EXPECT_EQ(app.m_nCalls, 1);
        EXPECT_EQ(app.m_bResult, FALSE);
        ASSERT_EQ(boxes.Count(), 1u);
        const CaughtBox& box = boxes[0];
        EXPECT_EQ(box.text, L"Access denied!");
        EXPECT_EQ(box.caption, L"test_gate");   // the application title: this program's file name
        EXPECT_STREQ(app.GetAppName(), "test_gate");
        EXPECT_EQ(box.icon, BoxIcon::Error);
        EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
        EXPECT_EQ(box.owner, (HWND)NULL);
        // The box was the only dialog window: the main dialog never existed.
        EXPECT_EQ(dialogs.Created().size(), 1u);
        EXPECT_EQ(mainWhileShown, nullptr);
        EXPECT_EQ(app.m_pMainWnd, nullptr);
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    }
}

// Wine's real token, restricted and impersonated: the real calls refuse it at start.
TEST(Start, ARealTokenWithAdministratorsDenyOnlyMeetsAccessDenied)
{
    Impersonating as(true);
    ASSERT_TRUE(as.Active()) << GetLastError();
    StartExpectingOnlyAccessDenied();
}

TEST(Start, EveryGateFailureEndsInTheSameBox)
{
    const struct { const char* what; Call call; DWORD error; } cases[] = {
        {"process token", Call::OpenProcessToken, ERROR_ACCESS_DENIED},
        {"group list", Call::GetTokenInformation, ERROR_INVALID_HANDLE},
        {"SID", Call::AllocateAndInitializeSid, ERROR_NOT_ENOUGH_MEMORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::ScopedFakeApi fake;
        fake.FailAt(c.call, c.error);
        StartExpectingOnlyAccessDenied();
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    }
}

struct MainDialogSeen {
    DialogWindows* dialogs = nullptr;
    CProbeApp* app = nullptr;
    HWND hDlg = NULL;
    bool mainIsTheDialog = false;
    bool visible = false;
    std::wstring caption;
};
MainDialogSeen* s_seen = nullptr;

// Runs inside the main dialog's modal loop: looks at it, then closes it as a user would.
void CALLBACK LookAndClose(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(NULL, id);
    MainDialogSeen& seen = *s_seen;
    if (seen.dialogs->Created().empty())
        return;
    seen.hDlg = seen.dialogs->Created().back();
    CWnd* main = seen.app->m_pMainWnd;
    seen.mainIsTheDialog = main != nullptr && main->GetSafeHwnd() == seen.hDlg &&
                           dynamic_cast<CServiceManagerDlg*>(main) != nullptr;
    seen.visible = IsWindowVisible(seen.hDlg) != FALSE;
    WCHAR caption[64] = {};
    GetWindowTextW(seen.hDlg, caption, 64);
    seen.caption = caption;
    PostMessageW(seen.hDlg, WM_COMMAND, IDCANCEL, 0);
}

TEST(Start, AnAdministratorGetsTheMainDialogAndInitInstanceStillReturnsFalse)
{
    fakes::ScopedFakeApi fake;   // an administrator's process token, as under Wine
    CProbeApp app;
    DialogWindows dialogs;
    BoxCatcher boxes;
    MainDialogSeen seen;
    seen.dialogs = &dialogs;
    seen.app = &app;
    s_seen = &seen;
    UINT_PTR timer = SetTimer(NULL, 0, 10, &LookAndClose);

    app.Start(GetModuleHandleW(nullptr));
    KillTimer(NULL, timer);
    s_seen = nullptr;

    EXPECT_EQ(app.m_nCalls, 1);
    EXPECT_EQ(app.m_bResult, FALSE);
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_EQ(dialogs.Created().size(), 1u);
    EXPECT_EQ(seen.hDlg, dialogs.Created()[0]);
    EXPECT_TRUE(seen.mainIsTheDialog);
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.caption, L"Service Manager");
    EXPECT_FALSE(IsWindow(seen.hDlg));
    EXPECT_EQ(app.m_pMainWnd, nullptr);   // the dialog object is gone with InitInstance
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

TEST(Start, TheApplicationTakesTheHelpCommand)
{
    CServiceManagerApp app;
    LRESULT result = 1;
    EXPECT_TRUE(app.OnWndMsg(WM_COMMAND, ID_HELP, 0, &result));
    EXPECT_FALSE(app.OnWndMsg(WM_COMMAND, IDC_GO, 0, &result));
    EXPECT_FALSE(app.OnWndMsg(WM_COMMAND, MAKEWPARAM(ID_HELP, EN_CHANGE), 0, &result));
}

} // namespace
