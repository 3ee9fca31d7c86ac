// CWnd: a C++ object bound to one window. The binding lives in a handle map; a window that we
// subclass gets StdWndProc, which looks the message up in the object's message map and hands
// anything unhandled to the window's previous procedure (Default).
//
// A parent hands WM_CTLCOLOR* back to the child's own map first (ON_WM_CTLCOLOR_REFLECT), so a
// control class can colour itself without help from its parent. Unhandled WM_COMMAND goes on
// to the application object (ID_HELP).
//
// Wnd.cpp holds the handle map, subclassing and dispatch; WndWrappers.cpp the plain wrappers.
#ifndef QUILLMOOR_FRAMEWORK_WND_H
#define QUILLMOOR_FRAMEWORK_WND_H

#include "framework/CmdTarget.h"
#include "framework/String.h"
#include "framework/Types.h"

#include <utility>
#include <vector>

class CAccessible;
class CDataExchange;
class CMenu;
class CDC;
class CFont;

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd();
    ~CWnd() override;

    HWND m_hWnd;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The handle map
    static CWnd* FromHandlePermanent(HWND hWnd);
    // The permanent object, or a temporary one that lives until the current message is done.
    static CWnd* FromHandle(HWND hWnd);
    BOOL Attach(HWND hWnd);
    HWND Detach();

    // message, with Unicode parameters, straight to the window's own procedure: past our
    // message map, for bulk work where it has nothing to do (a list filled with thousands of
    // rows spends a third of its time in the dispatch otherwise). Hooks do not see it. A window
    // we do not subclass, or whose procedure is not Unicode, gets a plain SendMessageW.
    LRESULT SendToOwnProcW(UINT message, WPARAM wParam, LPARAM lParam);

    // An accessible object that answers the system's WM_GETOBJECT for this window before its
    // message map does (CAccessibleNames), or nullptr; not owned. It is disconnected when the
    // window goes.
    void SetAccessibleName(CAccessible* pAccessible) { m_pAccessibleName = pAccessible; }
    CAccessible* GetAccessibleName() const { return m_pAccessibleName; }

    // Subclassing: our window procedure in front of the window's own.
    BOOL SubclassWindow(HWND hWnd);
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);
    HWND UnsubclassWindow();

    // Message handling
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default();  // the current message, to the previous procedure
    // The current message, sent on to each child window (not to their children).
    void SendCurrentMessageToChildren();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual void PostNcDestroy();
    // Called once the window is ours (SubclassWindow, SubclassDlgItem), before any message
    // reaches the map.
    virtual void PreSubclassWindow();
    // A message of a modal dialog's loop meant for this window or one of its controls, before
    // the dialog manager and the control see it (CDialog::DoModal); TRUE: taken, it goes no
    // further.
    virtual BOOL PreTranslateMessage(MSG* pMsg);

    // Data exchange
    virtual void DoDataExchange(CDataExchange* pDX);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Plain wrappers
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    CWnd* SetFocus();
    CWnd* GetDlgItem(int nID) const;
    // The child window with this id, or NULL. Handles found once are remembered: finding a
    // child by id walks the parent's child list (under Wine a round trip to its server), and
    // data exchange looks up every field at every refresh. A remembered handle is handed out
    // only while it still is a child of this window with this id.
    HWND GetDlgItemHandle(int nID) const;
    int GetDlgCtrlID() const;
    void SetDlgItemText(int nID, LPCSTR lpszString);
    void SetWindowText(LPCSTR lpszString);
    void SetWindowText(LPCWSTR lpszString);
    // The text in the ANSI code page, exact or '?' (WideToAnsi), or as the window has it.
    void GetWindowText(CString& rString) const;
    void GetWindowText(std::wstring& rString) const;
    // Any window's text in Unicode, as the window holds it.
    static std::wstring WindowTextW(HWND hWnd);
    DWORD GetStyle() const;
    void GetWindowRect(LPRECT lpRect) const;
    void GetClientRect(LPRECT lpRect) const;
    BOOL IsIconic() const;
    void InvalidateRect(LPCRECT lpRect, BOOL bErase = TRUE);
    void Invalidate(BOOL bErase = TRUE);
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    CMenu* GetSystemMenu(BOOL bRevert) const;
    UINT_PTR SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer);
    BOOL KillTimer(UINT_PTR nIDEvent);
    CFont* GetFont() const;

    // A box owned by this window; a null caption shows the application's title.
    int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);
    int MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption = nullptr, UINT nType = MB_OK);

protected:
    // Default handlers that the derived maps may call
    void OnTimer(UINT nIDEvent);
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();

    static LRESULT CALLBACK StdWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT Dispatch(CWnd* pWnd, UINT message, WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    WNDPROC m_pfnSuper;
    bool m_bUnicodeProc;
    CAccessible* m_pAccessibleName = nullptr;
    mutable std::vector<std::pair<int, HWND>> m_childHandles;

    friend class CDialog;
    friend class CMenu;
};

// The work area of the monitor that holds most of hWnd.
RECT WorkAreaOf(HWND hWnd);

// Temporary wrappers made by FromHandle are released when the outermost message is done.
void DeleteTempObjects();

#endif
