// The selected service's details and the refresh timer. Each display opens the service anew,
// reads it and closes it again, so the fields follow changes made by anyone. A field or the
// dependency list is written only when what it shows differs: a tick on an unchanged service
// must leave carets, scroll positions and the screen alone, or a long path could never be
// read to its end.
#include "mainwnd/ServiceManagerDlg.h"
#include "mainwnd/ServiceConfig.h"
#include "mainwnd/ShownText.h"
#include "mainwnd/SystemText.h"
#include "platform/ServiceHandle.h"

#include <algorithm>
#include <string>

namespace {

// Reading is all a display does.
const DWORD kDisplayAccess = SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG;

// The sentence for a state, or 0 for a state we have none for. A service continuing from a
// pause reads as starting.
UINT StateSentence(DWORD dwState)
{
    switch (dwState) {
    case SERVICE_STOPPED: return IDS_STATE_STOPPED;
    case SERVICE_START_PENDING: return IDS_STATE_STARTING;
    case SERVICE_STOP_PENDING: return IDS_STATE_STOPPING;
    case SERVICE_RUNNING: return IDS_STATE_RUNNING;
    case SERVICE_CONTINUE_PENDING: return IDS_STATE_STARTING;
    case SERVICE_PAUSE_PENDING: return IDS_STATE_PAUSING;
    case SERVICE_PAUSED: return IDS_STATE_PAUSED;
    default: return 0;
    }
}

// The name of a start type, or nullptr for one we have no name for.
LPCSTR StartTypeName(DWORD dwStartType)
{
    static const LPCSTR names[] = { "Boot", "System", "Auto", "Demand", "Disabled" };
    return dwStartType < sizeof(names) / sizeof(names[0]) ? names[dwStartType] : nullptr;
}

// The names of a run of NUL-terminated strings closed by an empty one, as the rows show them.
std::vector<std::wstring> DependencyRows(LPCWSTR lpDependencies)
{
    std::vector<std::wstring> rows;
    if (lpDependencies != nullptr) {
        for (LPCWSTR p = lpDependencies; *p != L'\0'; p += lstrlenW(p) + 1)
            rows.push_back(VisibleText(p));
    }
    return rows;
}

// Puts rows into a sorted list box, unless it holds exactly these rows already.
void ShowRows(CListBox& list, std::vector<std::wstring> rows)
{
    std::vector<std::wstring> shown;
    const int nRows = list.GetCount();
    for (int i = 0; i < nRows; ++i) {
        std::wstring row;
        list.GetText(i, row);
        shown.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    std::sort(shown.begin(), shown.end());
    if (rows == shown)
        return;

    list.ResetContent();
    for (const std::wstring& row : rows)
        list.AddString(row.c_str());
}

// A system message for a one-line field: its line breaks as blanks, none at the end.
std::wstring OneLine(const std::wstring& text)
{
    std::wstring line;
    for (wchar_t c : text) {
        if (c == L'\r' || c == L'\n') {
            if (!line.empty() && line.back() != L' ')
                line += L' ';
        } else {
            line += c;
        }
    }
    while (!line.empty() && line.back() == L' ')
        line.pop_back();
    return line;
}

} // namespace

void CServiceManagerDlg::ShowSelectedService()
{
    if (!m_bConnected)
        return;
    const int nSelected = m_listServices.GetCurSel();
    if (SelectedServiceName(nSelected) == nullptr)
        return;
    const std::wstring strKeyName = SelectedKeyName();

    // Every field comes from this service or is emptied: a read that fails shows the row as
    // one that cannot be displayed, never what the last display left.
    platform::ServiceApi& api = platform::Api();
    platform::ServiceHandle hService(
        api.OpenServiceW(m_hSCManager, strKeyName.c_str(), kDisplayAccess));
    SERVICE_STATUS status = {};
    ServiceConfig config;
    // Read in Unicode: the names and the path are shown as the manager has them.
    const QUERY_SERVICE_CONFIGW* pConfig = nullptr;
    DWORD dwFailure = ERROR_SUCCESS;
    if (!hService.IsValid())
        dwFailure = GetLastError();
    else if (!api.QueryServiceStatus(hService, &status))
        dwFailure = GetLastError();
    else if ((pConfig = config.QueryW(hService)) == nullptr)
        dwFailure = GetLastError();
    hService.Close();

    if (dwFailure != ERROR_SUCCESS) {
        ShowUndisplayableRow(nSelected, dwFailure);
        // Inside another loop of ours (a box, a prompt, a popup, the about box) the refresh
        // stays quiet: one box at a time, and none over a question the user is answering.
        // Outside, a service that stays undisplayable is reported once, not every half second.
        const bool bReported =
            (m_strReportedService == strKeyName && m_dwReportedError == dwFailure) ||
            (m_strDeletedService == strKeyName && dwFailure == ERROR_SERVICE_MARKED_FOR_DELETE);
        if (m_nModalLoops == 0 && !bReported)
            ReportServiceError(strKeyName, dwFailure);
        return;
    }
    m_strReportedService.clear();

    m_bCanPause = (status.dwControlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE) ? TRUE : FALSE;
    // A state or start type we have no word for shows nothing, not the word of the one before.
    if (UINT nSentence = StateSentence(status.dwCurrentState))
        m_strCurrentState.LoadString(nSentence);
    else
        m_strCurrentState.Empty();
    LPCSTR lpStartType = StartTypeName(pConfig->dwStartType);
    m_strRun = lpStartType != nullptr ? lpStartType : "";
    ShowRows(m_listDepends, DependencyRows(pConfig->lpDependencies));
    ShowText(*this, IDC_FILE_NAME, m_strFileName, pConfig->lpBinaryPathName);
    ShowText(*this, IDC_DISPLAY_NAME, m_strDisplayName, pConfig->lpDisplayName);
    // The configuration carries no service name; the enumeration does.
    ShowKeyName(*this, IDC_SERVICE_NAME, m_strServiceName, strKeyName.c_str());

    m_btnRunMenu.EnableWindow(TRUE);
    m_btnStateMenu.EnableWindow(TRUE);
    m_btnDelete.EnableWindow(TRUE);
    UpdateData(FALSE);
}

// The row stays what the enumeration said it is, and the reason stands where its state would.
// Deleting needs nothing the display reads, so "Delete this service" stays usable (a refusal
// has its own box); the popups would be built from what could not be read.
void CServiceManagerDlg::ShowUndisplayableRow(int index, DWORD dwReason)
{
    ShowKeyName(*this, IDC_SERVICE_NAME, m_strServiceName, m_services.KeyName((size_t)index));
    ShowText(*this, IDC_DISPLAY_NAME, m_strDisplayName, m_services.DisplayName((size_t)index));
    m_strFileName.Empty();
    m_strRun.Empty();
    ShowText(*this, IDC_CURRENT_STATE, m_strCurrentState, OneLine(ErrorMessage(dwReason)).c_str());
    ShowRows(m_listDepends, {});
    m_bCanPause = FALSE;

    // A button that goes with the focus on it would leave the keyboard nowhere.
    const HWND hFocus = ::GetFocus();
    if (hFocus == m_btnRunMenu.GetSafeHwnd() || hFocus == m_btnStateMenu.GetSafeHwnd())
        GotoDlgCtrl(&m_listServices);
    m_btnRunMenu.EnableWindow(FALSE);
    m_btnStateMenu.EnableWindow(FALSE);
    m_btnDelete.EnableWindow(TRUE);
    UpdateData(FALSE);
}

void CServiceManagerDlg::OnTimer(UINT nIDEvent)
{
    if (nIDEvent == REFRESH_TIMER_ID)
        ShowSelectedService();
    CDialog::OnTimer(nIDEvent);
}
