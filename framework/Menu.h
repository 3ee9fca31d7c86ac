// CMenu: owns a menu it created (CreatePopupMenu) and destroys it with the object; a wrapper
// from FromHandle (the system menu) only borrows the handle.
#ifndef QUILLMOOR_FRAMEWORK_MENU_H
#define QUILLMOOR_FRAMEWORK_MENU_H

#include "framework/Object.h"

class CWnd;

class CMenu : public CObject {
public:
    CMenu() : m_hMenu(NULL) {}
    ~CMenu() override { DestroyMenu(); }

    HMENU m_hMenu;
    HMENU GetSafeHmenu() const { return m_hMenu; }

    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    BOOL Attach(HMENU hMenu);
    HMENU Detach();

    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    UINT GetMenuItemCount() const;
    // lptpm->rcExclude: a part of the screen the popup keeps clear of (NULL: none).
    BOOL TrackPopupMenuEx(UINT nFlags, int x, int y, CWnd* pWnd, LPTPMPARAMS lptpm = nullptr);

    // A borrowed wrapper, released with the other temporary objects.
    static CMenu* FromHandle(HMENU hMenu);
    static void DeleteTempMap();
};

#endif
