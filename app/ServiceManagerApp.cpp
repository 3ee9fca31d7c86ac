#include "app/ServiceManagerApp.h"
#include "mainwnd/ServiceManagerDlg.h"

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
    CServiceManagerDlg dlg;
    if (!dlg.IsUserAdministrator()) {
        AppMessageBox("Access denied!", MB_ICONERROR | MB_OK);
    } else {
        m_pMainWnd = &dlg;
        dlg.DoModal();
    }
    m_pMainWnd = nullptr;
    return FALSE;
}
