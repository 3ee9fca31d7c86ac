#include "app/ServiceManagerApp.h"
#include "framework/ComApartment.h"
#include "mainwnd/ServiceManagerDlg.h"

#include <commctrl.h>

BEGIN_MESSAGE_MAP(CServiceManagerApp, CWinApp)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CServiceManagerApp::CServiceManagerApp()
{
}

CServiceManagerApp::~CServiceManagerApp()
{
}

// The process ends when this returns: FALSE means no message loop of our own; the modal
// dialog's loop is the only one.
BOOL CServiceManagerApp::InitInstance()
{
    // A screen reader gets the controls' accessible objects through COM marshalling
    // (LresultFromObject), which works only on a thread that has joined an apartment, and
    // nothing else gives this one an apartment for the life of the dialog (Windows 2000 and XP
    // never make one by themselves). Joined before the dialog's window exists, left once it is
    // gone. A thread that cannot join (multithreaded already, or COM failing) runs the program
    // all the same.
    ScopedComApartment apartment;

    // The manifest asks for the version 6 common controls; XP gives their look to the dialogs
    // and message boxes only once comctl32 is loaded, which this call ensures.
    InitCommonControls();

    CServiceManagerDlg dlg;
    if (!dlg.IsUserAdministrator()) {
        AppMessageBox(L"Access denied!", MB_ICONERROR | MB_OK);
    } else {
        m_pMainWnd = &dlg;
        dlg.DoModal();
    }
    m_pMainWnd = nullptr;
    return FALSE;
}
