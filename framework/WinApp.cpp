#include "framework/WinApp.h"
#include "framework/Wnd.h"

CWinApp* CWinApp::s_pApp = nullptr;

CWinApp::CWinApp(LPCSTR lpszAppName)
    : m_hInstance(NULL), m_pMainWnd(nullptr), m_strAppName(lpszAppName),
      m_bNameGiven(lpszAppName != nullptr)
{
    s_pApp = this;
}

CWinApp::~CWinApp()
{
    if (s_pApp == this)
        s_pApp = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

HINSTANCE CWinApp::GetResourceHandle()
{
    if (s_pApp != nullptr && s_pApp->m_hInstance != NULL)
        return s_pApp->m_hInstance;
    return GetModuleHandleA(nullptr);
}

void CWinApp::InitAppName()
{
    if (m_bNameGiven)
        return;
    if (m_strAppName.LoadString(IDS_APP_TITLE_RESOURCE))
        return;
    char path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(m_hInstance, path, MAX_PATH);
    std::string name(path, n);
    size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    m_strAppName = name.c_str();
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

int CWinApp::Run()
{
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return ExitInstance();
}

int CWinApp::Start(HINSTANCE hInstance)
{
    m_hInstance = hInstance;
    InitAppName();
    if (!InitInstance())
        return ExitInstance();
    return Run();
}

// There is no help content: the command is accepted and nothing is shown.
void CWinApp::OnHelp()
{
}

int AppMessageBox(LPCSTR lpszText, UINT nType)
{
    CWinApp* app = CWinApp::GetApp();
    HWND owner = NULL;
    if (app != nullptr && app->m_pMainWnd != nullptr)
        owner = app->m_pMainWnd->GetSafeHwnd();
    if (owner != NULL && !IsWindow(owner))
        owner = NULL;
    return MessageBoxA(owner, lpszText, app ? app->GetAppName() : "", nType);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    CWinApp* app = CWinApp::GetApp();
    return app != nullptr ? app->Start(hInstance) : 1;
}

// The C++ runtime's default terminate handler prints the demangled name of the exception,
// which links the whole demangler (about 100 KB) into the executable. Nothing here is meant
// to reach terminate; if something does, ending the process is all that is left to do.
namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    ExitProcess(3);
}
} // namespace __gnu_cxx
