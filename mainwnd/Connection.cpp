// "Go!!!", "Close connection", "Exit" and the services list: the connection to a service
// control manager and the services block of its last enumeration.
#include "mainwnd/ServiceManagerDlg.h"
#include "mainwnd/CodePage.h"
#include "mainwnd/MachineName.h"
#include "mainwnd/ShownText.h"
#include "platform/ServiceApi.h"

#include <algorithm>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

namespace {

// Connecting and listing need no more than this; the handlers that act on one service open
// it with the rights of their own call.
const DWORD kManagerAccess = SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE;

// Turns a window's drawing off for its lifetime and draws it once at the end, frame and all: a
// list gaining thousands of rows does not redraw (and rescale its scroll bar) for each one, and
// a control that changes state is painted once, not at the change and again afterwards.
//
// WM_SETREDRAW to the control stops what the control itself would draw, where it keeps a flag
// of its own (a list box then lays out its scroll bars once, when drawing comes back). The
// default window procedure's WM_SETREDRAW does more: it clears WS_VISIBLE while the window stays
// on the screen, so that nothing the system draws for it (a scroll bar shown, a repaint on
// WM_ENABLE) reaches the screen, and sets the bit again on TRUE. A control that passes the
// message on gets that from the first call, and the second changes nothing; Wine's list box
// keeps only its own flag and its edit ignores the message, and without the bit cleared they
// draw their scroll bar and their new state at once, to be drawn again by the repaint. Drawing
// comes back in the other order: the control's own first, while the window is still hidden, so
// that the scroll bars it lays out then are not drawn either; then the bit; then the repaint
// Microsoft gives for WM_SETREDRAW, RedrawWindow with the frame, which holds the scroll bars.
// It paints at once: a box that opens next finds the window drawn.
class ScopedRedraw {
public:
    explicit ScopedRedraw(CWnd& wnd)
        : m_wnd(wnd), m_bShown((::GetWindowLongW(wnd, GWL_STYLE) & WS_VISIBLE) != 0)
    {
        m_wnd.SendMessage(WM_SETREDRAW, FALSE);
        ::DefWindowProcW(m_wnd, WM_SETREDRAW, FALSE, 0);
    }
    ~ScopedRedraw()
    {
        m_wnd.SendMessage(WM_SETREDRAW, TRUE);
        // The default procedure's TRUE shows a window that was hidden before.
        if (m_bShown)
            ::DefWindowProcW(m_wnd, WM_SETREDRAW, TRUE, 0);
        ::RedrawWindow(m_wnd, nullptr, NULL,
                       RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    ScopedRedraw(const ScopedRedraw&) = delete;
    ScopedRedraw& operator=(const ScopedRedraw&) = delete;

private:
    CWnd& m_wnd;
    bool m_bShown;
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
    } else {
        // The manager is asked in the ANSI code page; a character outside it would arrive as
        // '?' or, worse, as a look-alike, another machine's name. The typed text is read in
        // Unicode: the ANSI text would hide what the code page changed.
        const std::wstring typed = WindowTextW(GetDlgItemHandle(IDC_CONNECT_TO));
        if (!SurvivesCodePage(typed, CP_ACP)) {
            ReportError(ERROR_INVALID_NAME);
            GetDlgItem(IDC_CONNECT_TO)->SetFocus();
            return;
        }
        platform::ServiceApi& api = platform::Api();
        const std::vector<std::wstring> localNames = api.LocalMachineNames();
        if (!ManagerCanBeAskedFor(typed, api.ReachesOtherMachines(), localNames, CP_ACP)) {
            ReportText(UnreachableMachineText(typed, localNames));
            GetDlgItem(IDC_CONNECT_TO)->SetFocus();
            return;
        }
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
        // disabled, and Wine's edit repaints itself too: each paints once, in its new state.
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

// A close that fails ends the connection all the same, and says so once the window shows it
// ended: the handle is of no more use, and keeping it would leave the user connected to
// nothing with no way out but the close box.
void CServiceManagerDlg::OnCloseConnection()
{
    ReportFailedClose(CloseConnection());
}

void CServiceManagerDlg::ReportFailedClose(DWORD dwError)
{
    if (dwError == ERROR_SUCCESS)
        return;
    ReportError(dwError);
    // The box took the focus; "Connect to" is where the user goes on, unless the box's loop
    // saw a new connection made.
    if (!m_bConnected)
        GotoDlgCtrl(GetDlgItem(IDC_CONNECT_TO));
}

DWORD CServiceManagerDlg::CloseConnection()
{
    if (!m_bConnected)
        return ERROR_SUCCESS;
    KillTimer(REFRESH_TIMER_ID);
    const DWORD dwError = ReleaseManager();

    m_listDepends.ResetContent();
    m_btnRunMenu.EnableWindow(FALSE);
    m_btnAccount.EnableWindow(FALSE);
    m_btnStateMenu.EnableWindow(FALSE);
    m_btnDelete.EnableWindow(FALSE);

    EmptyTextFields();
    UpdateData(FALSE);

    m_strPopupService.clear();
    m_strReportedService.clear();
    m_strDeletedService.clear();
    m_btnGo.EnableWindow(TRUE);
    m_btnClose.EnableWindow(FALSE);
    CWnd* pConnectTo = GetDlgItem(IDC_CONNECT_TO);
    pConnectTo->EnableWindow(TRUE);
    ClearServiceList();
    GotoDlgCtrl(pConnectTo);
    RestoreDefaultButton();
    return dwError;
}

DWORD CServiceManagerDlg::ReleaseManager()
{
    const DWORD dwError =
        platform::Api().CloseServiceHandle(m_hSCManager) ? ERROR_SUCCESS : GetLastError();
    m_hSCManager = NULL;
    m_bConnected = FALSE;
    return dwError;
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
// the dialog may live on for a while when it ends inside another handler's loop. A close that
// fails is reported and the dialog ends all the same: trying again would fail again.
void CServiceManagerDlg::OnExit()
{
    if (m_bConnected) {
        KillTimer(REFRESH_TIMER_ID);
        // The window's end takes the list with it and the destructor lets go of the block.
        const DWORD dwError = ReleaseManager();
        if (dwError != ERROR_SUCCESS)
            ReportError(dwError);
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
    AddServiceRows();
    // What ShowServiceList does next, done while the list is not drawn, so that it is drawn once
    // and as enabled: its scroll bars, drawn while it is disabled, would keep that look, since
    // a list that is enabled again redraws only its rows.
    m_listServices.EnableWindow(TRUE);
}

void CServiceManagerDlg::AddServiceRows()
{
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
    // An extent no wider than the list is the same as none: a list cleared to 0 keeps it, and
    // spares itself the scroll bar's work; one listed again by F5 loses the old rows' extent.
    CRect rect;
    m_listServices.GetClientRect(&rect);
    if (cxExtent <= rect.Width())
        cxExtent = 0;
    if (cxExtent != m_listServices.GetHorizontalExtent())
        m_listServices.SetHorizontalExtent(cxExtent);
    for (size_t i = 0; i < m_services.Count(); ++i)
        AddRow(m_listServices, m_services.RowText(i));
}

// The list is what the manager said at the last enumeration; services that others add, delete
// or rename since then show after F5. The selection stays on its service (by key name, the
// only name that does not change), and the row at the top stays at the top. A failed
// enumeration leaves the list as it was.
void CServiceManagerDlg::OnRefreshList()
{
    if (!m_bConnected || m_nModalLoops > 0)
        return;
    const std::wstring strSelected = SelectedKeyName();
    const int nTop = m_listServices.GetTopIndex();
    const std::wstring strTop = KeyNameOfRow(nTop);

    ServiceRecords fresh;
    const DWORD dwError = fresh.Enumerate(m_hSCManager);
    if (dwError != ERROR_SUCCESS) {
        ReportError(dwError);
        return;
    }
    m_services = std::move(fresh);
    m_pServices = m_services.Data();

    int nSelected = -1;
    int nNewTop = -1;
    for (size_t i = 0; i < m_services.Count(); ++i) {
        const LPCWSTR lpKeyName = m_services.KeyName(i);
        if (!strSelected.empty() && strSelected == lpKeyName)
            nSelected = (int)i;
        if (!strTop.empty() && strTop == lpKeyName)
            nNewTop = (int)i;
    }
    // The top service is gone: the same place in the list, as far as the list still goes.
    if (nNewTop < 0)
        nNewTop = std::min(nTop, (int)m_services.Count() - 1);
    {
        ScopedRedraw noRedraw(m_listServices);
        m_listServices.ResetContent();
        AddServiceRows();
        if (nSelected >= 0)
            m_listServices.SetCurSel(nSelected);
        if (nNewTop >= 0)
            m_listServices.SendMessage(LB_SETTOPINDEX, (WPARAM)nNewTop);
    }
    if (nSelected >= 0)
        ShowSelectedService();
    else if (!strSelected.empty())
        ForgetShownService();
}

void CServiceManagerDlg::ForgetShownService()
{
    const CString strConnectTo = m_strConnectTo;
    EmptyTextFields();
    m_strConnectTo = strConnectTo;
    UpdateData(FALSE);
    m_listDepends.ResetContent();
    // A key that went to a button that is now disabled would reach no control.
    HWND hFocus = ::GetFocus();
    for (CButton* pButton : { &m_btnRunMenu, &m_btnStateMenu, &m_btnDelete }) {
        pButton->EnableWindow(FALSE);
        if (pButton->GetSafeHwnd() == hFocus)
            GotoDlgCtrl(&m_listServices);
    }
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

std::wstring CServiceManagerDlg::KeyNameOfRow(int index) const
{
    if (m_pServices == nullptr || index < 0 || (size_t)index >= m_services.Count())
        return std::wstring();
    return m_services.KeyName((size_t)index);
}

std::wstring CServiceManagerDlg::SelectedKeyName() const
{
    return KeyNameOfRow(m_listServices.GetCurSel());
}

bool CServiceManagerDlg::SelectionIs(const std::wstring& strKeyName) const
{
    return m_bConnected && !strKeyName.empty() && SelectedKeyName() == strKeyName;
}

int CServiceManagerDlg::FirstListedRow(const std::vector<std::wstring>& names) const
{
    // One pass over the records, however far down the list the first listed name is.
    std::unordered_map<std::wstring, size_t> rank;
    for (size_t i = 0; i < names.size(); ++i)
        rank.emplace(names[i], i);
    int nRow = -1;
    size_t nBest = names.size();
    for (size_t i = 0; i < m_services.Count() && nBest > 0; ++i) {
        auto it = rank.find(m_services.KeyName(i));
        if (it != rank.end() && it->second < nBest) {
            nBest = it->second;
            nRow = (int)i;
        }
    }
    return nRow;
}

void CServiceManagerDlg::SelectRow(int index)
{
    // A list box scrolls the row it selects into view itself.
    m_listServices.SetCurSel(index);
    ShowSelectedService();
}
