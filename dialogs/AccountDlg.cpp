#include "dialogs/AccountDlg.h"
#include "res/resource.h"

IMPLEMENT_DYNAMIC(CAccountDlg, CDialog)

BEGIN_MESSAGE_MAP(CAccountDlg, CDialog)
    ON_BN_CLICKED(IDC_BROWSE_ACCOUNT, OnBrowseAccount)
END_MESSAGE_MAP()

CAccountDlg::CAccountDlg(CWnd* pParent)
    : CDialog(IDD_ACCOUNT, pParent), m_nAccountType(0)
{
}

CAccountDlg::~CAccountDlg()
{
}

// The focus goes to the first tab stop, the account name.
BOOL CAccountDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

// No account browser exists yet; the button is there for the layout.
void CAccountDlg::OnBrowseAccount()
{
}
