// CWinApp: the one application object. Constructed during static initialisation; WinMain
// (WinApp.cpp) runs its InitInstance, and a FALSE result ends the program without a message
// loop of its own.
#ifndef QUILLMOOR_FRAMEWORK_WINAPP_H
#define QUILLMOOR_FRAMEWORK_WINAPP_H

#include "framework/CmdTarget.h"
#include "framework/String.h"

#include <string>

class CWnd;

// The standard help command, routed to CWinApp::OnHelp.
#define ID_HELP 0xE146
// The string that, when present, names the application instead of its file name.
#define IDS_APP_TITLE_RESOURCE 0xE000

class CWinApp : public CCmdTarget {
public:
    // lpszAppName null: the title is string 0xE000, or else the executable's file name
    // without folder and extension.
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();

    // The application's title, used as the caption of boxes that have none of their own.
    LPCSTR GetAppName() const { return m_strAppName; }
    // The same title as the system has it, for the Unicode boxes: a file name outside the
    // ANSI code page keeps its characters here.
    LPCWSTR GetAppNameW() const { return m_strAppNameW.c_str(); }

    HINSTANCE m_hInstance;
    CWnd* m_pMainWnd;

    static CWinApp* GetApp() { return s_pApp; }
    // The module whose resources are loaded (the executable).
    static HINSTANCE GetResourceHandle();

    // Called by WinMain; tests call it to run an application object as the program would.
    int Start(HINSTANCE hInstance);

protected:
    void OnHelp();

    DECLARE_MESSAGE_MAP()

private:
    void InitAppName();

    CString m_strAppName;
    std::wstring m_strAppNameW;
    bool m_bNameGiven;
    static CWinApp* s_pApp;
};

// A message box with the application's title as caption, owned by the main window when it
// has one, else by nobody.
int AppMessageBox(LPCSTR lpszText, UINT nType = MB_OK);
int AppMessageBox(LPCWSTR lpszText, UINT nType = MB_OK);

#endif
