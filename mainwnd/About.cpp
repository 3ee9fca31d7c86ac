// The auxiliary dialogs of the main window: the about box (button and system menu) and the
// service account dialog, whose button is never enabled.
#include "mainwnd/ServiceManagerDlg.h"
#include "dialogs/AboutBoxDlg.h"
#include "dialogs/AccountDlg.h"

void CServiceManagerDlg::OnAbout()
{
    CAboutBoxDlg dlgAbout;
    dlgAbout.DoModal();
}

void CServiceManagerDlg::OnAccount()
{
    CAccountDlg dlgAccount(nullptr);
    dlgAccount.DoModal();
}
