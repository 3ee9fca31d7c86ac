// Message maps: each class that handles messages lists them in a table, and the table names
// its base class's table, so a message goes to the most derived handler first.
//
//   class CMyDlg : public CDialog { ... DECLARE_MESSAGE_MAP() };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_BN_CLICKED(IDC_GO, OnGo)
//       ON_WM_TIMER()
//   END_MESSAGE_MAP()
//
// Every entry carries a small thunk (a captureless lambda written by the ON_ macro) that
// unpacks WPARAM/LPARAM and calls the member with its real signature, so a handler with the
// wrong signature does not compile.
#ifndef QUILLMOOR_FRAMEWORK_CMDTARGET_H
#define QUILLMOOR_FRAMEWORK_CMDTARGET_H

#include "framework/Object.h"

class CCmdTarget;

// Returns TRUE when the message was handled; *pResult is then the message's result.
typedef BOOL (*MSGTHUNK)(CCmdTarget* pTarget, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

struct MSGMAP_ENTRY {
    UINT nMessage;  // WM_xxx, or a reflected message (WM_REFLECT_BASE + WM_xxx)
    UINT nCode;     // WM_COMMAND: the notification code (0 for menu commands and BN_CLICKED)
    UINT nID;       // WM_COMMAND: first command or control id
    UINT nLastID;   // WM_COMMAND: last id of the range (== nID for one id)
    MSGTHUNK pfnThunk;
};

struct MESSAGEMAP {
    const MESSAGEMAP* (*pfnGetBaseMap)();
    const MSGMAP_ENTRY* lpEntries;  // ends with an entry whose pfnThunk is null
};

// Messages a parent hands back to the child they concern.
#define WM_REFLECT_BASE 0xBC00
#define WM_REFLECT_CTLCOLOR (WM_REFLECT_BASE + WM_CTLCOLORSTATIC)

#define DECLARE_MESSAGE_MAP()                                                        \
protected:                                                                           \
    static const MESSAGEMAP* GetThisMessageMap();                                    \
    const MESSAGEMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
    const MESSAGEMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const MESSAGEMAP* theClass::GetThisMessageMap()                                  \
    {                                                                                \
        using ThisClass [[maybe_unused]] = theClass;                                 \
        using TheBaseClass = baseClass;                                              \
        static const MSGMAP_ENTRY entries[] = {

#define END_MESSAGE_MAP()                                                            \
            { 0, 0, 0, 0, nullptr }                                                  \
        };                                                                           \
        static const MESSAGEMAP map = { &TheBaseClass::GetThisMessageMap, entries }; \
        return &map;                                                                 \
    }

#define FW_THUNK [](CCmdTarget* p_, WPARAM wParam_, LPARAM lParam_, LRESULT* pResult_) -> BOOL
#define FW_THIS static_cast<ThisClass*>(p_)
#define FW_UNUSED (void)wParam_; (void)lParam_; (void)pResult_

// Commands and control notifications
#define ON_COMMAND(id, memberFxn)                                                    \
    { WM_COMMAND, 0, (UINT)(id), (UINT)(id),                                         \
      FW_THUNK { FW_UNUSED; FW_THIS->memberFxn(); return TRUE; } },
#define ON_COMMAND_RANGE(idFirst, idLast, memberFxn)                                 \
    { WM_COMMAND, 0, (UINT)(idFirst), (UINT)(idLast),                                \
      FW_THUNK { FW_UNUSED; FW_THIS->memberFxn((UINT)LOWORD(wParam_)); return TRUE; } },
#define ON_CONTROL(code, id, memberFxn)                                              \
    { WM_COMMAND, (UINT)(code), (UINT)(id), (UINT)(id),                              \
      FW_THUNK { FW_UNUSED; FW_THIS->memberFxn(); return TRUE; } },
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)

// Window messages (handler names are fixed, as the member is found by name)
#define ON_WM_PAINT()                                                                \
    { WM_PAINT, 0, 0, 0, FW_THUNK { FW_UNUSED; FW_THIS->OnPaint(); return TRUE; } },
#define ON_WM_QUERYDRAGICON()                                                        \
    { WM_QUERYDRAGICON, 0, 0, 0, FW_THUNK {                                          \
        FW_UNUSED; *pResult_ = (LRESULT)FW_THIS->OnQueryDragIcon(); return TRUE; } },
#define ON_WM_TIMER()                                                                \
    { WM_TIMER, 0, 0, 0, FW_THUNK {                                                  \
        FW_UNUSED; FW_THIS->OnTimer((UINT)wParam_); return TRUE; } },
#define ON_WM_SYSCOMMAND()                                                           \
    { WM_SYSCOMMAND, 0, 0, 0, FW_THUNK {                                             \
        FW_UNUSED; FW_THIS->OnSysCommand((UINT)wParam_, lParam_); return TRUE; } },
#define ON_WM_NCHITTEST()                                                            \
    { WM_NCHITTEST, 0, 0, 0, FW_THUNK {                                              \
        FW_UNUSED; *pResult_ = (LRESULT)FW_THIS->OnNcHitTest(                        \
            CPoint((short)LOWORD(lParam_), (short)HIWORD(lParam_))); return TRUE; } },
#define ON_WM_LBUTTONDOWN()                                                          \
    { WM_LBUTTONDOWN, 0, 0, 0, FW_THUNK {                                            \
        FW_UNUSED; FW_THIS->OnLButtonDown((UINT)wParam_,                             \
            CPoint((short)LOWORD(lParam_), (short)HIWORD(lParam_))); return TRUE; } },
#define ON_WM_SETCURSOR()                                                            \
    { WM_SETCURSOR, 0, 0, 0, FW_THUNK {                                              \
        FW_UNUSED; *pResult_ = (LRESULT)FW_THIS->OnSetCursor(                        \
            CWnd::FromHandle((HWND)wParam_), (UINT)LOWORD(lParam_),                  \
            (UINT)HIWORD(lParam_)); return TRUE; } },
// UINT OnGetDlgCode(LPMSG lpMsg): lpMsg is the message the dialog manager is about to act on,
// or null when it only asks what the control is.
#define ON_WM_GETDLGCODE()                                                           \
    { WM_GETDLGCODE, 0, 0, 0, FW_THUNK {                                             \
        FW_UNUSED; *pResult_ = (LRESULT)FW_THIS->OnGetDlgCode((LPMSG)lParam_); return TRUE; } },
// void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
#define ON_WM_KEYDOWN()                                                              \
    { WM_KEYDOWN, 0, 0, 0, FW_THUNK {                                                \
        FW_UNUSED; FW_THIS->OnKeyDown((UINT)wParam_, (UINT)LOWORD(lParam_),          \
            (UINT)HIWORD(lParam_)); return TRUE; } },
// void OnSetFocus(HWND hOldWnd), void OnKillFocus(HWND hNewWnd)
#define ON_WM_SETFOCUS()                                                             \
    { WM_SETFOCUS, 0, 0, 0, FW_THUNK {                                               \
        FW_UNUSED; FW_THIS->OnSetFocus((HWND)wParam_); return TRUE; } },
#define ON_WM_KILLFOCUS()                                                            \
    { WM_KILLFOCUS, 0, 0, 0, FW_THUNK {                                              \
        FW_UNUSED; FW_THIS->OnKillFocus((HWND)wParam_); return TRUE; } },
// LRESULT OnGetObject(WPARAM wParam, LPARAM lParam): the object for the system (see
// framework/Accessible.h), or Default().
#define ON_WM_GETOBJECT()                                                            \
    { WM_GETOBJECT, 0, 0, 0, FW_THUNK {                                              \
        FW_UNUSED; *pResult_ = FW_THIS->OnGetObject(wParam_, lParam_); return TRUE; } },
// A shortcut menu asked for: a right click, Shift+F10 or the menu key (then the point is -1, -1)
// over pWnd, this window or one of its children.
#define ON_WM_CONTEXTMENU()                                                          \
    { WM_CONTEXTMENU, 0, 0, 0, FW_THUNK {                                            \
        FW_UNUSED; FW_THIS->OnContextMenu(CWnd::FromHandle((HWND)wParam_),           \
            CPoint((short)LOWORD(lParam_), (short)HIWORD(lParam_))); return TRUE; } },
// The system's colours changed. Top-level windows get it; children only when handed on.
#define ON_WM_SYSCOLORCHANGE()                                                       \
    { WM_SYSCOLORCHANGE, 0, 0, 0, FW_THUNK {                                         \
        FW_UNUSED; FW_THIS->OnSysColorChange(); return TRUE; } },
// A system setting changed (uFlags: the SPI_SET... of SystemParametersInfo, or 0). Top-level
// windows get it; children only when handed on. The section name is left out: it comes in the
// character set of the window's procedure.
#define ON_WM_SETTINGCHANGE()                                                        \
    { WM_SETTINGCHANGE, 0, 0, 0, FW_THUNK {                                          \
        FW_UNUSED; FW_THIS->OnSettingChange((UINT)wParam_); return TRUE; } },
// The parent's colour request, handed back to the control itself. A null brush leaves the
// request to the parent.
#define ON_WM_CTLCOLOR_REFLECT()                                                     \
    { WM_REFLECT_CTLCOLOR, 0, 0, 0, FW_THUNK {                                       \
        FW_UNUSED; CDC dc_; dc_.Attach((HDC)wParam_);                                \
        HBRUSH hbr_ = FW_THIS->CtlColor(&dc_, (UINT)lParam_); dc_.Detach();          \
        *pResult_ = (LRESULT)hbr_; return hbr_ != NULL; } },
// LRESULT memberFxn(WPARAM wParam, LPARAM lParam): a message of the window's own (WM_APP and
// up for a control of the system's classes, whose own messages may use the WM_USER range).
#define ON_MESSAGE(message, memberFxn)                                               \
    { message, 0, 0, 0, FW_THUNK {                                                   \
        FW_UNUSED; *pResult_ = FW_THIS->memberFxn(wParam_, lParam_); return TRUE; } },
// WM_INITDIALOG: the dialog's first placement, then its virtual OnInitDialog (kept in
// CDialog's own map)
#define ON_WM_INITDIALOG()                                                           \
    { WM_INITDIALOG, 0, 0, 0, FW_THUNK {                                             \
        FW_UNUSED; *pResult_ = FW_THIS->HandleInitDialog(); return TRUE; } },

// Anything that takes part in message and command routing.
class CCmdTarget : public CObject {
public:
    // Looks msg up in this object's map chain and calls the handler. For WM_COMMAND, nCode and
    // nID come from wParam.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

    static const MESSAGEMAP* GetThisMessageMap();
    virtual const MESSAGEMAP* GetMessageMap() const;
};

#endif
