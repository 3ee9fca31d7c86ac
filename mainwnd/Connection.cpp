// "Go!!!", "Close connection", "Exit" and the services list: the connection to a service
// control manager and the services block of its last enumeration.
#include "mainwnd/ServiceManagerDlg.h"
#include "mainwnd/CodePage.h"
#include "mainwnd/ShownText.h"
#include "platform/ServiceApi.h"

#include <string>

namespace {

// Connecting and listing need no more than this; the handlers that act on one service open
// it with the rights of their own call.
const DWORD kManagerAccess = SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE;

// Turns a window's drawing off for its lifetime and repaints it once at the end, so that a
// list gaining thousands of rows does not redraw (and rescale its scroll bar) for each one.
class ScopedRedraw {
public:
    explicit ScopedRedraw(CWnd& wnd) : m_wnd(wnd) { m_wnd.SendMessage(WM_SETREDRAW, FALSE); }
    ~ScopedRedraw()
    {
        m_wnd.SendMessage(WM_SETREDRAW, TRUE);
        m_wnd.Invalidate();
    }
    ScopedRedraw(const ScopedRedraw&) = delete;
    ScopedRedraw& operator=(const ScopedRedraw&) = delete;

private:
    CWnd& m_wnd;
};

// The local computer name, or "" when it cannot be read (OpenSCManagerA takes "" as the
// local machine too).
CString LocalComputerName()
{
    char name[256] = {};
    DWORD size = sizeof(name);
    if (!GetComputerNameA(name, &size))
        name[0] = '\0';
    return CString(name);
}

// True when the name in the edit reaches the manager as it was typed. The manager is asked
// in the ANSI code page; a character outside it would arrive as '?' or, worse, as a look-alike,
// another machine's name.
bool TypedNameFitsCodePage(HWND hEdit)
{
    const int nLength = GetWindowTextLengthW(hEdit);
    if (nLength <= 0)
        return true;
    std::wstring typed((size_t)nLength + 1, L'\0');
    typed.resize((size_t)GetWindowTextW(hEdit, &typed[0], nLength + 1));
    return SurvivesCodePage(typed, CP_ACP);
}

} // namespace

void CServiceManagerDlg::OnGo()
{
    // "Go!!!" is disabled while connected; a second connection would leak the first.
    if (m_bConnected)
        return;
    UpdateData(TRUE);
    if (m_strConnectTo.IsEmpty()) {
        m_strConnectTo = LocalComputerName();
        UpdateData(FALSE);
    } else if (!TypedNameFitsCodePage(GetDlgItemHandle(IDC_CONNECT_TO))) {
        ReportError(ERROR_INVALID_NAME);
        GetDlgItem(IDC_CONNECT_TO)->SetFocus();
        return;
    }

    m_hSCManager = platform::Api().OpenSCManagerA(m_strConnectTo, NULL, kManagerAccess);
    if (m_hSCManager == NULL) {
        ReportError(GetLastError());
        GetDlgItem(IDC_CONNECT_TO)->SetFocus();
        return;
    }

    m_bConnected = TRUE;
    {
        // Version 6 of the common controls repaints a button the moment it is enabled or
        // disabled; these paint once, with the list.
        CWnd* pConnectTo = GetDlgItem(IDC_CONNECT_TO);
        ScopedRedraw quietGo(m_btnGo), quietClose(m_btnClose), quietEdit(*pConnectTo);
        m_btnGo.EnableWindow(FALSE);
        m_btnClose.EnableWindow(TRUE);
        pConnectTo->EnableWindow(FALSE);
    }
    ShowServiceList();
    // The edit and the button that had the focus are disabled now: without a new home for the
    // focus no key would reach a control. The list is where the user goes on.
    GotoDlgCtrl(&m_listServices);
    // Last, so that no tick meets a half-made connection; it runs even when the fill failed.
    SetTimer(REFRESH_TIMER_ID, REFRESH_PERIOD_MS, nullptr);
}

void CServiceManagerDlg::OnCloseConnection()
{
    if (!m_bConnected)
        return;
    KillTimer(REFRESH_TIMER_ID);
    if (!platform::Api().CloseServiceHandle(m_hSCManager)) {
        ReportError(GetLastError());
        return;
    }
    m_hSCManager = NULL;

    m_listDepends.ResetContent();
    m_btnRunMenu.EnableWindow(FALSE);
    m_btnAccount.EnableWindow(FALSE);
    m_btnStateMenu.EnableWindow(FALSE);
    m_btnDelete.EnableWindow(FALSE);

    EmptyTextFields();
    UpdateData(FALSE);

    m_bConnected = FALSE;
    m_strPopupService.clear();
    m_strReportedService.clear();
    m_btnGo.EnableWindow(TRUE);
    m_btnClose.EnableWindow(FALSE);
    CWnd* pConnectTo = GetDlgItem(IDC_CONNECT_TO);
    pConnectTo->EnableWindow(TRUE);
    ClearServiceList();
    GotoDlgCtrl(pConnectTo);
    RestoreDefaultButton();
}

// A push button reached with Tab takes the default look from "Go!!!", and keeps it when it is
// disabled with the focus on it ("Close connection" pressed from the keyboard, "Delete this
// service" before its reconnect): after a close only "Go!!!" looks like the default.
void CServiceManagerDlg::RestoreDefaultButton()
{
    for (CButton* pButton : { &m_btnClose, &m_btnDelete, &m_btnStateMenu, &m_btnRunMenu,
                              &m_btnAccount }) {
        if ((pButton->GetButtonStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            pButton->SetButtonStyle(BS_PUSHBUTTON, TRUE);
    }
    SendMessage(DM_SETDEFID, IDC_GO);
    m_btnGo.SetButtonStyle(BS_DEFPUSHBUTTON, TRUE);
}

// The timer stops before the connection goes: a tick must never meet a closed handle, and
// the dialog may live on for a while when it ends inside another handler's loop.
void CServiceManagerDlg::OnExit()
{
    if (m_bConnected) {
        KillTimer(REFRESH_TIMER_ID);
        if (!platform::Api().CloseServiceHandle(m_hSCManager)) {
            const DWORD dwError = GetLastError();
            SetTimer(REFRESH_TIMER_ID, REFRESH_PERIOD_MS, nullptr);
            ReportError(dwError);
            return;
        }
        // The window's end takes the list with it and the destructor lets go of the block.
        m_hSCManager = NULL;
        m_bConnected = FALSE;
    }
    OnCancel();
}

// The records come from as many calls as the manager needs (ServiceRecords); a failure leaves
// the list empty. The list scrolls sideways as far as its widest row needs.
void CServiceManagerDlg::FillServiceList()
{
    const DWORD dwError = m_services.Enumerate(m_hSCManager);
    m_pServices = m_services.Data();
    if (dwError != ERROR_SUCCESS) {
        ReportError(dwError);
        return;
    }

    ScopedRedraw noRedraw(m_listServices);
    // One allocation up front instead of one every few rows.
    m_listServices.SendMessage(LB_INITSTORAGE, (WPARAM)m_services.Count(),
                               (LPARAM)m_services.DisplayNameBytes());
    // Measured first and set while the list is still empty, so that the rows go into a list
    // already laid out with its scroll bar.
    int cxExtent = 0;
    {
        RowWidths widths(m_listServices);
        for (size_t i = 0; i < m_services.Count(); ++i)
            widths.Measure(m_services.RowText(i));
        cxExtent = widths.Extent();
    }
    // An extent no wider than the list is the same as none: the list keeps the 0 it was
    // cleared to, and spares itself the scroll bar's work.
    CRect rect;
    m_listServices.GetClientRect(&rect);
    if (cxExtent > rect.Width())
        m_listServices.SetHorizontalExtent(cxExtent);
    for (size_t i = 0; i < m_services.Count(); ++i)
        AddRow(m_listServices, m_services.RowText(i));
}

void CServiceManagerDlg::ShowServiceList()
{
    FillServiceList();
    m_listServices.EnableWindow(TRUE);
}

void CServiceManagerDlg::ClearServiceList()
{
    FreeServices();
    m_listServices.EnableWindow(FALSE);
    m_listServices.ResetContent();
    m_listServices.SetHorizontalExtent(0);
}

void CServiceManagerDlg::FreeServices()
{
    m_services.Clear();
    m_pServices = nullptr;
}

LPCSTR CServiceManagerDlg::SelectedServiceName(int index) const
{
    if (m_pServices == nullptr || index < 0 || (size_t)index >= m_services.Count())
        return nullptr;
    return m_pServices[index].lpServiceName;
}

std::wstring CServiceManagerDlg::SelectedKeyName() const
{
    const int index = m_listServices.GetCurSel();
    if (m_pServices == nullptr || index < 0 || (size_t)index >= m_services.Count())
        return std::wstring();
    return m_services.KeyName((size_t)index);
}

bool CServiceManagerDlg::SelectionIs(const std::wstring& strKeyName) const
{
    return m_bConnected && !strKeyName.empty() && SelectedKeyName() == strKeyName;
}
