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

namespace {

// The file name without folder and extension: "C:\\Tools\\Quillmoor.exe" gives "Quillmoor".
template <class Char>
std::basic_string<Char> FileTitle(std::basic_string<Char> name)
{
    const Char separators[] = { Char('\\'), Char('/'), Char(':'), Char(0) };
    const size_t slash = name.find_last_of(separators);
    if (slash != std::basic_string<Char>::npos)
        name.erase(0, slash + 1);
    const size_t dot = name.rfind(Char('.'));
    if (dot != std::basic_string<Char>::npos)
        name.erase(dot);
    return name;
}

} // namespace

void CWinApp::InitAppName()
{
    if (m_bNameGiven) {
        m_strAppNameW = WideFromAnsi(m_strAppName);
        return;
    }
    if (m_strAppName.LoadString(IDS_APP_TITLE_RESOURCE)) {
        m_strAppNameW = LoadResourceStringW(GetResourceHandle(), IDS_APP_TITLE_RESOURCE);
        return;
    }
    char path[MAX_PATH + 1] = {};
    DWORD n = GetModuleFileNameA(m_hInstance, path, MAX_PATH);
    m_strAppName = FileTitle(std::string(path, n)).c_str();
    wchar_t pathW[MAX_PATH + 1] = {};
    n = GetModuleFileNameW(m_hInstance, pathW, MAX_PATH);
    m_strAppNameW = FileTitle(std::wstring(pathW, n));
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

namespace {

// The main window when it has one, else nobody.
HWND AppBoxOwner(CWinApp* app)
{
    HWND owner = NULL;
    if (app != nullptr && app->m_pMainWnd != nullptr)
        owner = app->m_pMainWnd->GetSafeHwnd();
    if (owner != NULL && !IsWindow(owner))
        owner = NULL;
    return owner;
}

} // namespace

int AppMessageBox(LPCSTR lpszText, UINT nType)
{
    CWinApp* app = CWinApp::GetApp();
    return MessageBoxA(AppBoxOwner(app), lpszText, app ? app->GetAppName() : "", nType);
}

int AppMessageBox(LPCWSTR lpszText, UINT nType)
{
    CWinApp* app = CWinApp::GetApp();
    return MessageBoxW(AppBoxOwner(app), lpszText, app ? app->GetAppNameW() : L"", nType);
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
