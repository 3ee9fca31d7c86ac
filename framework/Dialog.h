// CDialog: a modal dialog from a template of the executable's resources, and the data
// exchange between its controls and members (DoDataExchange, DDX_Control, DDX_Text).
//
// DoModal creates the dialog through the wide API, so that template texts in any script show
// right whatever the ANSI code page; the window is then subclassed like any other CWnd and
// every message goes through the message maps. The loop that runs it is the system's: the
// dialog sees what that loop takes from the queue through PreTranslateMessage, which a message
// filter hook (WH_MSGFILTER, MSGF_DIALOGBOX: IsDialogMessage calls it for every message) hands
// over, the one way to have keys such as F5 reach the dialog whichever control has the focus.
//
// A dialog whose template does not place it (position 0, 0 and none of DS_CENTER,
// DS_CENTERMOUSE, DS_ABSALIGN) opens centred over its owner, or on the work area of its
// monitor when it has none (or the owner is hidden or minimised), and always inside that work
// area. The dialog manager alone would put it at the owner's client origin or at the screen's
// top left. This happens before OnInitDialog, which may still move the window.
//
// WM_SYSCOLORCHANGE and WM_SETTINGCHANGE, which the system sends to top-level windows only, are
// handed on to the dialog's controls, so that a control that draws in system colours or
// follows a setting (the hyperlink in high contrast) sees the change.
#ifndef QUILLMOOR_FRAMEWORK_DIALOG_H
#define QUILLMOOR_FRAMEWORK_DIALOG_H

#include "framework/Wnd.h"

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

    BOOL m_bSaveAndValidate;  // TRUE: controls to members; FALSE: members to controls
    CWnd* m_pDlgWnd;
};

// Binds rControl to dialog item nIDC the first time; later exchanges leave it alone.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// Moves the text of item nIDC to or from value, converted exactly or to '?' (WideToAnsi).
// Writing leaves a control alone whose text is already the same in ANSI, so that its caret,
// selection and scroll position survive, and so does a Unicode text set with the wide calls
// whose ANSI form the member holds.
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog; returns the value given to EndDialog, or -1 when it could not be made.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);
    // Moves the focus to pWnd as the dialog manager does for Tab, default button included.
    void GotoDlgCtrl(CWnd* pWnd);

    virtual BOOL OnInitDialog();  // first data exchange (members to controls)

    // TRUE for a dialog window that a CDialog made (as opposed to a system message box).
    static BOOL IsFrameworkDialog(HWND hWnd);

protected:
    virtual void OnOK();      // UpdateData(TRUE), then end with IDOK
    virtual void OnCancel();  // end with IDCANCEL

    // Keeps the focus on its control across minimise and restore (see Dialog.cpp).
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnPaint();
    void OnSysColorChange();
    void OnSettingChange(UINT uFlags);

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;

    DECLARE_MESSAGE_MAP()

private:
    BOOL HandleInitDialog();
    BOOL TemplatePlacesItself() const;
    void CentreOverOwner();
    void OnOKCommand() { OnOK(); }
    void OnCancelCommand() { OnCancel(); }
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK MsgFilterProc(int code, WPARAM wParam, LPARAM lParam);
    static CDialog* s_pCreating;

    void RememberFocus();
    bool RestoreFocus();
    HWND m_hWndFocus = NULL;   // the control that had the focus when the dialog went away
};

#endif
