// The selected service's details and the refresh timer. Each display opens the service anew,
// reads it and closes it again, so the fields follow changes made by anyone. A field or the
// dependency list is written only when what it shows differs: a tick on an unchanged service
// must leave carets, scroll positions and the screen alone, or a long path could never be
// read to its end.
#include "mainwnd/ServiceManagerDlg.h"
#include "mainwnd/ServiceConfig.h"
#include "mainwnd/ShownText.h"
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

} // namespace

void CServiceManagerDlg::ShowSelectedService()
{
    if (!m_bConnected)
        return;
    const int nSelected = m_listServices.GetCurSel();
    if (nSelected < 0)
        return;
    LPCSTR lpServiceName = SelectedServiceName(nSelected);
    if (lpServiceName == nullptr)
        return;
    const std::wstring strKeyName = SelectedKeyName();

    platform::ServiceApi& api = platform::Api();
    platform::ServiceHandle hService(
        api.OpenServiceW(m_hSCManager, strKeyName.c_str(), kDisplayAccess));
    if (!hService.IsValid()) {
        const DWORD dwError = GetLastError();
        ShowRows(m_listDepends, {});
        // Inside another loop of ours (a box, a prompt, a popup, the about box) the refresh
        // stays quiet: one box at a time, and none over a question the user is answering.
        // Outside, a service that stays unopenable is reported once, not every half second.
        const bool bReported =
            m_strReportedService == strKeyName && m_dwReportedError == dwError;
        if (m_nModalLoops == 0 && !bReported) {
            m_strReportedService = strKeyName;
            m_dwReportedError = dwError;
            ReportError(dwError);
        }
        return;
    }
    m_strReportedService.clear();

    // A query that fails leaves what it would have set as it was.
    SERVICE_STATUS status = {};
    if (api.QueryServiceStatus(hService, &status)) {
        m_bCanPause = (status.dwControlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE) ? TRUE : FALSE;
        if (UINT nSentence = StateSentence(status.dwCurrentState))
            m_strCurrentState.LoadString(nSentence);
    }

    // Read in Unicode: the names and the path are shown as the manager has them.
    ServiceConfig config;
    if (const QUERY_SERVICE_CONFIGW* pConfig = config.QueryW(hService)) {
        if (LPCSTR lpStartType = StartTypeName(pConfig->dwStartType))
            m_strRun = lpStartType;
        ShowRows(m_listDepends, DependencyRows(pConfig->lpDependencies));
        ShowText(*this, IDC_FILE_NAME, m_strFileName, pConfig->lpBinaryPathName);
        ShowText(*this, IDC_DISPLAY_NAME, m_strDisplayName, pConfig->lpDisplayName);
    } else {
        ShowRows(m_listDepends, {});
    }
    // The configuration carries no service name; the enumeration does.
    ShowText(*this, IDC_SERVICE_NAME, m_strServiceName, strKeyName.c_str());

    m_btnRunMenu.EnableWindow(TRUE);
    m_btnStateMenu.EnableWindow(TRUE);
    m_btnDelete.EnableWindow(TRUE);
    UpdateData(FALSE);
    hService.Close();
}

void CServiceManagerDlg::OnTimer(UINT nIDEvent)
{
    if (nIDEvent == REFRESH_TIMER_ID)
        ShowSelectedService();
    CDialog::OnTimer(nIDEvent);
}
