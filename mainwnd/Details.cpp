// The selected service's details and the refresh timer. Each display opens the service anew,
// reads it and closes it again, so the fields follow changes made by anyone. A field or the
// dependency list is written only when what it shows differs: a tick on an unchanged service
// must leave carets, scroll positions and the screen alone, or a long path could never be
// read to its end.
#include "mainwnd/ServiceManagerDlg.h"
#include "mainwnd/ServiceConfig.h"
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

// The names of a run of NUL-terminated strings closed by an empty one.
std::vector<std::string> DependencyNames(LPCSTR lpDependencies)
{
    std::vector<std::string> names;
    if (lpDependencies != nullptr) {
        for (LPCSTR p = lpDependencies; *p != '\0'; p += lstrlenA(p) + 1)
            names.emplace_back(p);
    }
    return names;
}

// Puts names into a sorted list box, unless it holds exactly these rows already.
void ShowRows(CListBox& list, std::vector<std::string> names)
{
    std::vector<std::string> shown;
    const int nRows = list.GetCount();
    for (int i = 0; i < nRows; ++i) {
        CString row;
        list.GetText(i, row);
        shown.push_back(row.Str());
    }
    std::sort(names.begin(), names.end());
    std::sort(shown.begin(), shown.end());
    if (names == shown)
        return;

    list.ResetContent();
    for (const std::string& name : names)
        list.AddString(name.c_str());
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

    ServiceConfig config;
    if (const QUERY_SERVICE_CONFIGA* pConfig = config.Query(hService)) {
        if (LPCSTR lpStartType = StartTypeName(pConfig->dwStartType))
            m_strRun = lpStartType;
        ShowRows(m_listDepends, DependencyNames(pConfig->lpDependencies));
        m_strFileName = pConfig->lpBinaryPathName;
        m_strDisplayName = pConfig->lpDisplayName;
    } else {
        ShowRows(m_listDepends, {});
    }
    // The configuration carries no service name; the enumeration record does (as the code
    // page shows it).
    m_strServiceName = lpServiceName;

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
