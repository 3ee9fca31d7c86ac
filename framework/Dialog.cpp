#include "framework/Dialog.h"
#include "framework/WinApp.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

CDialog* CDialog::s_pCreating = nullptr;

namespace {

// The dialogs whose modal loops are running on this (the one) thread, innermost last, and the
// message filter that shows them their messages while any of them runs.
std::vector<CDialog*>& RunningDialogs()
{
    static std::vector<CDialog*> s_dialogs;
    return s_dialogs;
}
HHOOK s_hMsgFilter = NULL;

} // namespace

// Every message a dialog's loop takes passes here with MSGF_DIALOGBOX, also in the loops of
// message boxes; a dialog sees only those for its own window and controls.
LRESULT CALLBACK CDialog::MsgFilterProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == MSGF_DIALOGBOX) {
        MSG* pMsg = reinterpret_cast<MSG*>(lParam);
        const std::vector<CDialog*>& dialogs = RunningDialogs();
        for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
            HWND hDlg = (*it)->m_hWnd;
            if (hDlg == NULL || (pMsg->hwnd != hDlg && !IsChild(hDlg, pMsg->hwnd)))
                continue;
            if ((*it)->PreTranslateMessage(pMsg))
                return TRUE;
            break;
        }
    }
    return CallNextHookEx(s_hMsgFilter, code, wParam, lParam);
}

BEGIN_MESSAGE_MAP(CDialog, CWnd)
    ON_WM_INITDIALOG()
    ON_COMMAND(IDOK, OnOKCommand)
    ON_COMMAND(IDCANCEL, OnCancelCommand)
    ON_WM_SYSCOLORCHANGE()
    ON_WM_SETTINGCHANGE()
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
    RunningDialogs().push_back(this);
    if (s_hMsgFilter == NULL)
        s_hMsgFilter = SetWindowsHookExW(WH_MSGFILTER, &CDialog::MsgFilterProc, NULL,
                                         GetCurrentThreadId());
    INT_PTR result = DialogBoxParamW(CWinApp::GetResourceHandle(), MAKEINTRESOURCEW(m_nIDTemplate),
                                     hOwner, &CDialog::DialogProc, 0);
    RunningDialogs().pop_back();
    if (RunningDialogs().empty() && s_hMsgFilter != NULL) {
        UnhookWindowsHookEx(s_hMsgFilter);
        s_hMsgFilter = NULL;
    }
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

// The dialog manager gives the focus back to the control that had it when the dialog is
// activated again, having noted it when the dialog lost the activation. Under Wine a dialog
// that is minimised stays active (no WA_INACTIVE, nothing noted) and on restore gets the
// focus itself, which the dialog manager, knowing of no control, hands to the first tab stop
// that is enabled: the focus left the list for "Exit", where Space ends the program. So the
// control is noted here too, also when minimising, and the focus goes back to it from the
// dialog's own WM_SETFOCUS or activation.
LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_MINIMIZE)
            RememberFocus();
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            RememberFocus();
        } else if (!HIWORD(wParam)) {
            const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
            RestoreFocus();
            return result;
        }
        break;
    case WM_SETFOCUS:
        if (RestoreFocus())
            return 0;
        break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CDialog::RememberFocus()
{
    HWND hFocus = ::GetFocus();
    if (hFocus != NULL && ::IsChild(m_hWnd, hFocus))
        m_hWndFocus = hFocus;
}

// False when there is no control to go back to (no longer there, hidden or disabled): the
// dialog manager's own choice stands.
bool CDialog::RestoreFocus()
{
    HWND hControl = m_hWndFocus;
    if (hControl == NULL || ::IsIconic(m_hWnd))
        return false;
    m_hWndFocus = NULL;
    if (!::IsChild(m_hWnd, hControl) || !::IsWindowVisible(hControl) ||
        !::IsWindowEnabled(hControl))
        return false;
    if (::GetFocus() != hControl)
        ::SetFocus(hControl);
    return true;
}

void CDialog::EndDialog(int nResult)
{
    ::EndDialog(m_hWnd, nResult);
}

void CDialog::GotoDlgCtrl(CWnd* pWnd)
{
    SendMessage(WM_NEXTDLGCTL, (WPARAM)pWnd->GetSafeHwnd(), TRUE);
}

BOOL CDialog::HandleInitDialog()
{
    if (!TemplatePlacesItself())
        CentreOverOwner();
    return OnInitDialog();
}

// Reads the position and the style from the template itself: the window's position says only
// where the dialog manager put it.
BOOL CDialog::TemplatePlacesItself() const
{
    HINSTANCE hInst = CWinApp::GetResourceHandle();
    HRSRC hRes = FindResourceW(hInst, MAKEINTRESOURCEW(m_nIDTemplate),
                              reinterpret_cast<LPCWSTR>(RT_DIALOG));
    HGLOBAL hData = hRes != NULL ? LoadResource(hInst, hRes) : NULL;
    const BYTE* data = hData != NULL ? static_cast<const BYTE*>(LockResource(hData)) : nullptr;
    const DWORD size = hRes != NULL ? SizeofResource(hInst, hRes) : 0;
    if (data == nullptr || size < 14)
        return TRUE;
    auto word = [data](size_t at) { return (WORD)(data[at] | data[at + 1] << 8); };
    // DLGTEMPLATEEX: version 1, signature 0xFFFF, help id, extended style, style, item count,
    // x, y. DLGTEMPLATE: style, extended style, item count, x, y.
    const bool extended = word(0) == 1 && word(2) == 0xFFFF;
    if (extended && size < 22)
        return TRUE;
    const size_t styleAt = extended ? 12 : 0, xAt = extended ? 18 : 10;
    const DWORD style = word(styleAt) | (DWORD)word(styleAt + 2) << 16;
    if (style & (DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN | WS_CHILD))
        return TRUE;
    return word(xAt) != 0 || word(xAt + 2) != 0;
}

void CDialog::CentreOverOwner()
{
    HWND hOwner = ::GetWindow(m_hWnd, GW_OWNER);
    const bool overOwner = hOwner != NULL && ::IsWindowVisible(hOwner) && !::IsIconic(hOwner);
    const RECT work = WorkAreaOf(overOwner ? hOwner : m_hWnd);
    RECT around = work, rc = {};
    if (overOwner)
        ::GetWindowRect(hOwner, &around);
    ::GetWindowRect(m_hWnd, &rc);
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    int x = around.left + ((around.right - around.left) - cx) / 2;
    int y = around.top + ((around.bottom - around.top) - cy) / 2;
    // Inside the work area; a dialog larger than it keeps its caption on screen.
    x = std::max<int>(work.left, std::min<int>(x, work.right - cx));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - cy));
    ::SetWindowPos(m_hWnd, NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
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

void CDialog::OnSysColorChange()
{
    SendCurrentMessageToChildren();
    Default();
}

void CDialog::OnSettingChange(UINT)
{
    SendCurrentMessageToChildren();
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
    CString current(AnsiFromWide(CWnd::WindowTextW(hCtl)));
    if (pDX->m_bSaveAndValidate)
        value = current;
    else if (current != value)
        ::SetWindowTextA(hCtl, value);
}
