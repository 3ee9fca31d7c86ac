// The "Service Manager" dialog: the program's only top-level window. Handlers live in one
// file per feature: Connection.cpp (connect, list, close, exit), Details.cpp (the selected
// service and the refresh timer), Commands.cpp (the two popups), Deletion.cpp, About.cpp;
// this file's .cpp holds construction, data exchange, the icon, the system menu and the
// error box.
#ifndef QUILLMOOR_MAINWND_SERVICEMANAGERDLG_H
#define QUILLMOOR_MAINWND_SERVICEMANAGERDLG_H

#include "framework/Framework.h"
#include "mainwnd/ServiceRecords.h"
#include "res/resource.h"

#include <windows.h>

#include <string>
#include <vector>

namespace platform {
class ServiceHandle;
}

// The refresh of the selected service while connected.
#define REFRESH_TIMER_ID 1
#define REFRESH_PERIOD_MS 500

// The left (or top) edge that centres an icon of iconSize pixels in clientSize pixels, as the
// minimised window draws it.
int CenteredIconOrigin(int clientSize, int iconSize);

class CServiceManagerDlg : public CDialog {
public:
    explicit CServiceManagerDlg(CWnd* pParent = nullptr);
    ~CServiceManagerDlg() override;

    // The administrator gate: TRUE when the thread's token (or, without one, the process's)
    // lists the local Administrators group. Touches no member.
    BOOL IsUserAdministrator();

    // The one error box: the system's text for dwError, captioned "Error".
    void ReportError(DWORD dwError);
    // The same box with a text in the program's own words.
    void ReportText(const std::wstring& text);
    // A box owned by the dialog with the information icon and OK, counted as one of the
    // dialog's nested loops.
    void InformationBox(const std::wstring& text, const std::wstring& caption);
    // The box for service strKeyName, which could not be opened or read for dwError. The
    // refresh takes it as said: its own display failing for the same service and reason stays
    // quiet, so that a lasting fault (rights withdrawn, a machine gone) is told once, not once
    // by the command and again at the next tick.
    void ReportServiceError(const std::wstring& strKeyName, DWORD dwError);
    // The call just made on service failed: the box for the thread's last error, then the
    // handle closed, in that order. With a key name the box goes through ReportServiceError
    // (a popup that could not read its service), else through ReportError (a command).
    void ReportFailedCall(platform::ServiceHandle& service, const std::wstring* pKeyName = nullptr);

    // Connection and services list (Connection.cpp)
    void OnGo();
    void OnCloseConnection();
    void OnExit();
    void FillServiceList();
    // F5: the services again, as the manager has them now.
    void OnRefreshList();
    void ShowServiceList();
    void ClearServiceList();
    void FreeServices();

    // The selected service (Details.cpp)
    void ShowSelectedService();
    void OnTimer(UINT nIDEvent);

    // Popups and their commands (Commands.cpp), deletion (Deletion.cpp)
    void OnStateMenu();
    void OnRunMenu();
    // Shift+F10, the menu key or a right click over pWnd: a "..." button opens its popup.
    void OnContextMenu(CWnd* pWnd, CPoint point);
    void OnServiceCommand(UINT nID);
    void OnDeleteService();

    // Auxiliary dialogs (About.cpp)
    void OnAbout();
    void OnAccount();

    // Members in declaration order; the controls are bound by DoDataExchange.
    CListBox m_listDepends;
    CButton m_btnDelete;
    CButton m_btnAccount;
    CButton m_btnStateMenu;
    CButton m_btnRunMenu;
    CListBox m_listServices;
    CButton m_btnClose;
    CButton m_btnGo;
    CString m_strConnectTo;
    CString m_strDisplayName;
    CString m_strServiceName;
    CString m_strFileName;
    CString m_strCurrentState;
    CString m_strRun;
    BOOL m_bCanPause;
    ENUM_SERVICE_STATUSA* m_pServices;
    BOOL m_bConnected;
    SC_HANDLE m_hSCManager;
    HICON m_hAppIcon;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Everything goes to the message map, except the user's commands that reach the dialog
    // while one of its nested loops is open (see ModalLoop).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // F5, whichever control has the focus.
    BOOL PreTranslateMessage(MSG* pMsg) override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();

    DECLARE_MESSAGE_MAP()

private:
    // Marks a nested message loop of the dialog: an error box, the deletion prompt, a popup
    // menu, the about box or the account dialog. Ticks arrive inside such a loop, and under
    // Wine so do clicks on the dialog, because a box that closes enables its owner again
    // while another of our modal windows is still open. While one is open the dialog takes no
    // commands and the refresh raises no box; every handler checks again after its loop.
    class ModalLoop {
    public:
        explicit ModalLoop(CServiceManagerDlg& dlg) : m_dlg(dlg) { ++m_dlg.m_nModalLoops; }
        ~ModalLoop() { --m_dlg.m_nModalLoops; }
        ModalLoop(const ModalLoop&) = delete;
        ModalLoop& operator=(const ModalLoop&) = delete;

    private:
        CServiceManagerDlg& m_dlg;
    };

    // "Close connection" without its box: the connection ends whether or not the manager
    // handle could be closed; returns the close's error, ERROR_SUCCESS when it closed.
    DWORD CloseConnection();
    // Closes the manager handle and lets go of it either way: a manager that is gone (its
    // process ended, its machine rebooted) fails every close from then on, so a failed close
    // is never tried again. Returns the close's error, ERROR_SUCCESS when it closed.
    DWORD ReleaseManager();
    // The box for a close that failed (nothing for ERROR_SUCCESS), the focus back in
    // "Connect to".
    void ReportFailedClose(DWORD dwError);
    // Names for screen readers where the template's order does not put each control's label
    // just before it (its order is the tab order, and stays).
    void NameControlsForReaders();

    // After a close: "Go!!!" is the default button again, and the only one that looks it.
    void RestoreDefaultButton();

    // "Connect to" and the five detail fields to "" (the controls follow at the next
    // UpdateData(FALSE)).
    void EmptyTextFields();

    // Before a key reaches the services list (see PreTranslateMessage).
    void PrepareListKey(UINT nKey);

    // One row for each record of the last enumeration, in its order.
    void AddServiceRows();
    // The detail fields, the dependencies and the three service buttons as before any service
    // was shown: the one they showed is no longer listed.
    void ForgetShownService();

    // The service name of record index of the last enumeration (the services list's row
    // index), as the fields show it, or nullptr when there is no such record.
    LPCSTR SelectedServiceName(int index) const;
    // The key name of row index as the manager has it, or "" when there is no such row.
    std::wstring KeyNameOfRow(int index) const;
    // The key name of the selected row as the manager has it (the name to open it by), or ""
    // when nothing is selected. A handler copies it before a nested loop; a pointer into the
    // records would not survive a reconnect.
    std::wstring SelectedKeyName() const;
    // Still connected, and the selected row still stands for this service.
    bool SelectionIs(const std::wstring& strKeyName) const;
    // The row of the last enumeration whose key name is the first of names that it lists, or
    // -1 when it lists none of them.
    int FirstListedRow(const std::vector<std::wstring>& names) const;
    // Selects row index, scrolled into view, and displays it as a selection change would.
    void SelectRow(int index);
    // After a deletion that went through: row index still lists the service strKeyName, which
    // the manager has only marked for deletion. Selects it and says so, once.
    void ShowDeletedButListed(int index, const std::wstring& strKeyName);

    // The selected row, record index, whose service cannot be displayed for dwReason: its
    // names as enumerated, the reason as its state, nothing read from another service.
    void ShowUndisplayableRow(int index, DWORD dwReason);

    // What m_pServices points to: the records of the last enumeration and their strings.
    ServiceRecords m_services;
    int m_nModalLoops = 0;
    // The service the last popup was built for: its command, posted when the popup closes,
    // acts on this service only, and only if the selection still shows it.
    std::wstring m_strPopupService;
    // The service that could not be opened or read last, and why (ReportServiceError and the
    // display): the refresh shows that box once, not at every tick, until the selection or
    // the error changes or a display succeeds.
    std::wstring m_strReportedService;
    DWORD m_dwReportedError = ERROR_SUCCESS;
    // The service whose deletion went through while the new list still held it: the manager's
    // refusing it as marked for deletion is what the user was told, not news, however many
    // displays succeeded since (it runs on, then stops, then lingers a moment on Windows).
    std::wstring m_strDeletedService;
    // Last, so that its window procedures leave the controls before the wrappers do.
    CAccessibleNames m_accNames;
};

#endif
