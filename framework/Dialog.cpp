#include "framework/Dialog.h"
#include "framework/WinApp.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)

CDialog* CDialog::s_pCreating = nullptr;

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_WM_INITDIALOG()
    ON_COMMAND(IDOK, OnOKCommand)
    ON_COMMAND(IDCANCEL, OnCancelCommand)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd)
{
}

CDialog::~CDialog()
{
}

INT_PTR CDialog::DoModal()
{
    // Without a parent the dialog belongs to the main window, if that window exists and is
    // not this dialog.
    HWND hOwner = m_pParentWnd != nullptr ? m_pParentWnd->GetSafeHwnd() : NULL;
    if (hOwner == NULL) {
        CWinApp* app = CWinApp::GetApp();
        CWnd* pMain = app != nullptr ? app->m_pMainWnd : nullptr;
        if (pMain != nullptr && pMain != this && IsWindow(pMain->GetSafeHwnd()))
            hOwner = pMain->GetSafeHwnd();
    }
    if (hOwner != NULL)
        hOwner = GetAncestor(hOwner, GA_ROOT);

    CDialog* saved = s_pCreating;
    s_pCreating = this;
    INT_PTR result = DialogBoxParamW(CWinApp::GetResourceHandle(), MAKEINTRESOURCEW(m_nIDTemplate),
                                     hOwner, &CDialog::DialogProc, 0);
    s_pCreating = saved;
    return result;
}

// The dialog manager calls this for the dialog window's first messages (WM_SETFONT, then
// WM_INITDIALOG). The first one binds the object and subclasses the window; from then on
// StdWndProc sees every message first and this procedure only says "not handled".
INT_PTR CALLBACK CDialog::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (FromHandlePermanent(hWnd) != nullptr)
        return FALSE;
    CDialog* pDlg = s_pCreating;
    if (pDlg == nullptr || pDlg->m_hWnd != NULL)
        return FALSE;
    s_pCreating = nullptr;
    if (!pDlg->SubclassWindow(hWnd))
        return FALSE;
    if (message != WM_INITDIALOG)
        return FALSE;
    // This WM_INITDIALOG is already on its way through the dialog's own procedure.
    return (INT_PTR)Dispatch(pDlg, message, wParam, lParam);
}

BOOL CDialog::IsFrameworkDialog(HWND hWnd)
{
    return GetWindowLongPtrW(hWnd, DWLP_DLGPROC) == reinterpret_cast<LONG_PTR>(&CDialog::DialogProc);
}

void CDialog::EndDialog(int nResult)
{
    ::EndDialog(m_hWnd, nResult);
}

void CDialog::GotoDlgCtrl(CWnd* pWnd)
{
    SendMessage(WM_NEXTDLGCTL, (WPARAM)pWnd->GetSafeHwnd(), TRUE);
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    UpdateData(TRUE);
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

void CDialog::OnPaint()
{
    Default();
}

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (rControl.m_hWnd == NULL)
        rControl.SubclassDlgItem((UINT)nIDC, pDX->m_pDlgWnd);
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    HWND hCtl = pDX->m_pDlgWnd->GetDlgItemHandle(nIDC);
    if (hCtl == NULL)
        return;
    // Read in Unicode and converted exactly or to '?': the system's own conversion would hand a
    // look-alike for a character the code page cannot hold.
    int n = ::GetWindowTextLengthW(hCtl);
    std::wstring text((size_t)(n > 0 ? n : 0) + 1, L'\0');
    n = ::GetWindowTextW(hCtl, &text[0], (int)text.size());
    text.resize(n > 0 ? (size_t)n : 0);
    CString current(AnsiFromWide(text));
    if (pDX->m_bSaveAndValidate)
        value = current;
    else if (current != value)
        ::SetWindowTextA(hCtl, value);
}
