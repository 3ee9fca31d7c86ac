// CAccountDlg: "Service User Accounts", the choice between the system account and a named
// account with its password. Only a layout: nothing typed is read, checked or applied, and OK
// and Cancel both just close it. The main window's "Account..." button that opens it is never
// enabled.
#ifndef QUILLMOOR_DIALOGS_ACCOUNTDLG_H
#define QUILLMOOR_DIALOGS_ACCOUNTDLG_H

#include "framework/Framework.h"

class CAccountDlg : public CDialog {
    DECLARE_DYNAMIC(CAccountDlg)
public:
    explicit CAccountDlg(CWnd* pParent = nullptr);
    ~CAccountDlg() override;

protected:
    BOOL OnInitDialog() override;
    void OnBrowseAccount();

    DECLARE_MESSAGE_MAP()

private:
    // Meant for the chosen radio button; with no data exchange nothing ever binds it.
    int m_nAccountType;
};

#endif
