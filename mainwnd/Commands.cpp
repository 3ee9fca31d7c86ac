// The two "..." popups and the commands chosen from them. Each handler opens the selected
// service with only the rights its calls use: a user who may query a service but not control
// it still sees what it offers, and a command he may not send is refused at the open, with
// the system's own reason.
#include "mainwnd/ServiceManagerDlg.h"
#include "mainwnd/ServiceConfig.h"
#include "platform/ServiceHandle.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace {

struct StateCommand {
    UINT nID;
    DWORD dwRight;
    DWORD dwControl;   // 0: start the service
};

const StateCommand kStateCommands[] = {
    { ID_SERVICE_START, SERVICE_START, 0 },
    { ID_SERVICE_STOP, SERVICE_STOP, SERVICE_CONTROL_STOP },
    { ID_SERVICE_PAUSE, SERVICE_PAUSE_CONTINUE, SERVICE_CONTROL_PAUSE },
    { ID_SERVICE_CONTINUE, SERVICE_PAUSE_CONTINUE, SERVICE_CONTROL_CONTINUE },
};

struct StartType {
    UINT nID;
    DWORD dwStartType;
    LPCSTR pszItem;
};

const StartType kStartTypes[] = {
    { ID_START_AUTO, SERVICE_AUTO_START, "&Auto" },
    { ID_START_DEMAND, SERVICE_DEMAND_START, "D&emand" },
    { ID_START_DISABLED, SERVICE_DISABLED, "D&isabled" },
};

// At least as tall as the system makes a popup of plain text items: each item as tall as a
// menu bar or as the menu font with room around it, whichever is more, inside the popup's
// frame. More is harmless: it can only send a popup above a button that had just the room
// below it.
int PopupHeightAtMost(const CMenu& popup, CWnd* pOwner)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = (UINT)(offsetof(NONCLIENTMETRICSW, lfMessageFont) + sizeof(LOGFONTW));
    int cyText = 0;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0)) {
        CFont font;
        font.CreateFontIndirect(&metrics.lfMenuFont);
        CClientDC dc(pOwner);
        HFONT hOld = dc.SelectObject(&font);
        TEXTMETRICW tm = {};
        if (GetTextMetricsW(dc, &tm))
            cyText = tm.tmHeight + tm.tmExternalLeading;
        ::SelectObject(dc, hOld);
    }
    const int cyItem = std::max(GetSystemMetrics(SM_CYMENU), cyText + 8);
    const int cyFrame = 2 * (GetSystemMetrics(SM_CYEDGE) + 4);
    return (int)popup.GetMenuItemCount() * cyItem + cyFrame;
}

// The popup drops down from its button as a drop-down button's list does: right below it at
// its left edge, or right above it where the work area has no room below; never over it. A
// popup over the button puts an item under the pointer that opened it, and the next click
// there (meant to close the popup, or the second half of a double click) chooses that item
// unseen. The exclusion rectangle keeps the button clear on Windows; the side is chosen here
// too because Wine ignores that rectangle and only pushes a popup that does not fit back into
// the work area, over the button.
void TrackAtButton(CMenu& popup, const CButton& button, CWnd* pOwner)
{
    CRect rect;
    button.GetWindowRect(&rect);
    const RECT work = WorkAreaOf(button.GetSafeHwnd());
    const int cyBelow = work.bottom - rect.bottom, cyAbove = rect.top - work.top;
    const bool bAbove = cyBelow < PopupHeightAtMost(popup, pOwner) && cyAbove > cyBelow;
    TPMPARAMS params = {};
    params.cbSize = sizeof(params);
    params.rcExclude = rect;
    popup.TrackPopupMenuEx(TPM_LEFTALIGN | TPM_LEFTBUTTON | TPM_VERTICAL |
                               (bAbove ? TPM_BOTTOMALIGN : TPM_TOPALIGN),
                           rect.left, bAbove ? rect.top : rect.bottom, pOwner, &params);

    // A click outside a popup closes it and is left in the queue for the window under the
    // pointer (Wine does so; where the system takes that click itself, nothing waits here).
    // On the button it would press the button again and open the popup once more: the click
    // that closed the popup ends here, as the popup's.
    const HWND hButton = button.GetSafeHwnd();
    MSG msg;
    while (::PeekMessageW(&msg, hButton, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE)) {
        if (msg.message != WM_MOUSEMOVE && msg.message != WM_LBUTTONDOWN &&
            msg.message != WM_LBUTTONDBLCLK)
            break;
        ::PeekMessageW(&msg, hButton, msg.message, msg.message, PM_REMOVE);
        if (msg.message != WM_MOUSEMOVE)
            break;
    }
}

// A popup with no command to offer says so in one greyed item: an empty popup shows nothing,
// and the Escape meant to close it would end the program.
void OfferNothingIfEmpty(CMenu& popup)
{
    if (popup.GetMenuItemCount() != 0)
        return;
    CString strNothing;
    strNothing.LoadString(IDS_NOTHING_NOW);
    popup.AppendMenu(MF_STRING | MF_GRAYED, 0, strNothing);
}

// Opens service strName (its key name as the manager has it; "": no service selected) with
// dwAccess, or reports why it cannot be opened: the open's own reason, which the next call on
// a NULL handle would hide behind "The handle is invalid.".
SC_HANDLE OpenForCommand(CServiceManagerDlg& dlg, const std::wstring& strName, DWORD dwAccess)
{
    if (strName.empty())
        return NULL;
    SC_HANDLE hService =
        platform::Api().OpenServiceW(dlg.m_hSCManager, strName.c_str(), dwAccess);
    if (hService == NULL)
        dlg.ReportServiceError(strName, GetLastError());
    return hService;
}

} // namespace

void CServiceManagerDlg::OnStateMenu()
{
    const std::wstring strName = SelectedKeyName();
    platform::ServiceHandle service(OpenForCommand(*this, strName, SERVICE_QUERY_STATUS));
    if (!service.IsValid())
        return;

    // Nothing is offered from a status that could not be read.
    SERVICE_STATUS status = {};
    if (!platform::Api().QueryServiceStatus(service, &status)) {
        ReportFailedCall(service, &strName);
        return;
    }
    m_bCanPause = (status.dwControlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE) ? TRUE : FALSE;
    BOOL bCanStop = (status.dwControlsAccepted & SERVICE_ACCEPT_STOP) ? TRUE : FALSE;

    CMenu popup;
    popup.CreatePopupMenu();
    switch (status.dwCurrentState) {
    case SERVICE_STOPPED:
        popup.AppendMenu(MF_STRING, ID_SERVICE_START, "&Start");
        break;
    case SERVICE_RUNNING:
        if (m_bCanPause)
            popup.AppendMenu(MF_STRING, ID_SERVICE_PAUSE, "&Pause");
        if (bCanStop)
            popup.AppendMenu(MF_STRING, ID_SERVICE_STOP, "S&top");
        break;
    case SERVICE_PAUSED:
        if (m_bCanPause)
            popup.AppendMenu(MF_STRING, ID_SERVICE_CONTINUE, "&Continue");
        if (bCanStop)
            popup.AppendMenu(MF_STRING, ID_SERVICE_STOP, "S&top");
        break;
    default:
        // A pending state accepts no command now.
        break;
    }
    OfferNothingIfEmpty(popup);
    m_strPopupService = strName;
    {
        ModalLoop loop(*this);
        TrackAtButton(popup, m_btnStateMenu, this);
    }
    popup.DestroyMenu();
    service.Close();
}

void CServiceManagerDlg::OnRunMenu()
{
    const std::wstring strName = SelectedKeyName();
    platform::ServiceHandle service(OpenForCommand(*this, strName, SERVICE_QUERY_CONFIG));
    if (!service.IsValid())
        return;

    // Nothing is offered from a configuration that could not be read.
    ServiceConfig config;
    const QUERY_SERVICE_CONFIGA* pConfig = config.Query(service);
    if (pConfig == nullptr) {
        ReportFailedCall(service, &strName);
        return;
    }

    // Boot and system start types belong to drivers: nothing here may change them.
    DWORD dwCurrent = pConfig->dwStartType;
    bool bChangeable = false;
    for (const StartType& type : kStartTypes)
        bChangeable = bChangeable || type.dwStartType == dwCurrent;

    CMenu popup;
    popup.CreatePopupMenu();
    if (bChangeable) {
        for (const StartType& type : kStartTypes) {
            if (type.dwStartType != dwCurrent)
                popup.AppendMenu(MF_STRING, type.nID, type.pszItem);
        }
    }
    OfferNothingIfEmpty(popup);
    m_strPopupService = strName;
    {
        ModalLoop loop(*this);
        TrackAtButton(popup, m_btnRunMenu, this);
    }
    popup.DestroyMenu();
    service.Close();
}

// The keyboard's way to a popup (Shift+F10, the menu key), and the mouse's right button, on a
// "..." button: the popup its click opens, from the same handler, at the same place. The
// button's own default handling sends the request here; any other window's goes on as before.
void CServiceManagerDlg::OnContextMenu(CWnd* pWnd, CPoint)
{
    const HWND hWnd = pWnd != nullptr ? pWnd->GetSafeHwnd() : NULL;
    const bool bStateMenu = hWnd != NULL && hWnd == m_btnStateMenu.GetSafeHwnd();
    const bool bRunMenu = hWnd != NULL && hWnd == m_btnRunMenu.GetSafeHwnd();
    if (!bStateMenu && !bRunMenu) {
        Default();
        return;
    }
    // As a click: a disabled button offers nothing.
    if (!::IsWindowEnabled(hWnd))
        return;
    if (bStateMenu)
        OnStateMenu();
    else
        OnRunMenu();
}

// The command of an item chosen in a popup, posted by the menu when it closed. Ticks and
// (under Wine) clicks came between the popup and now: the command goes to the service the
// popup was built for, and only if the selection still shows it.
void CServiceManagerDlg::OnServiceCommand(UINT nID)
{
    const std::wstring strName = m_strPopupService;
    m_strPopupService.clear();
    if (!SelectionIs(strName))
        return;

    for (const StateCommand& command : kStateCommands) {
        if (command.nID != nID)
            continue;
        platform::ServiceHandle service(OpenForCommand(*this, strName, command.dwRight));
        if (!service.IsValid())
            return;
        BOOL bDone;
        if (command.dwControl == 0) {
            bDone = platform::Api().StartServiceA(service, 0, NULL);
        } else {
            SERVICE_STATUS status = {};
            bDone = platform::Api().ControlService(service, command.dwControl, &status);
        }
        if (!bDone)
            ReportFailedCall(service);
        return;
    }

    for (const StartType& type : kStartTypes) {
        if (type.nID != nID)
            continue;
        platform::ServiceHandle service(OpenForCommand(*this, strName, SERVICE_CHANGE_CONFIG));
        if (!service.IsValid())
            return;
        // The start type alone: NULL leaves the display name as it is stored. A query hands
        // out a display name stored as a reference ("@%SystemRoot%\system32\x.dll,-101")
        // resolved into the reader's language, and passing that text back would replace the
        // reference, for every other user too; passing back any name read earlier would undo
        // a rename made since.
        BOOL bDone = platform::Api().ChangeServiceConfigW(
            service, SERVICE_NO_CHANGE, type.dwStartType, SERVICE_NO_CHANGE, NULL, NULL, NULL,
            NULL, NULL, NULL, NULL);
        if (!bDone)
            ReportFailedCall(service);
        return;
    }
}
