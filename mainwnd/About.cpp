// The auxiliary dialogs of the main window: the about box (button and system menu) and the
// service account dialog, whose button is never enabled.
#include "mainwnd/ServiceManagerDlg.h"
#include "dialogs/AboutBoxDlg.h"
#include "dialogs/AccountDlg.h"

void CServiceManagerDlg::OnAbout()
{
    CAboutBoxDlg dlgAbout;
    ModalLoop loop(*this);
    dlgAbout.DoModal();
}

void CServiceManagerDlg::OnAccount()
{
    CAccountDlg dlgAccount(nullptr);
    ModalLoop loop(*this);
    dlgAccount.DoModal();
}
