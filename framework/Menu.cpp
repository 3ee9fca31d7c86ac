#include "framework/Menu.h"
#include "framework/Wnd.h"

#include "framework/TempMap.h"

namespace {
CTempMap<CMenu, HMENU, &CMenu::m_hMenu>& TempMenus()
{
    static CTempMap<CMenu, HMENU, &CMenu::m_hMenu> s_map;
    return s_map;
}
} // namespace

BOOL CMenu::CreatePopupMenu()
{
    DestroyMenu();
    m_hMenu = ::CreatePopupMenu();
    return m_hMenu != NULL;
}

BOOL CMenu::DestroyMenu()
{
    if (m_hMenu == NULL)
        return FALSE;
    BOOL ok = ::DestroyMenu(m_hMenu);
    m_hMenu = NULL;
    return ok;
}

BOOL CMenu::Attach(HMENU hMenu)
{
    if (m_hMenu != NULL || hMenu == NULL)
        return FALSE;
    m_hMenu = hMenu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    m_hMenu = NULL;
    return h;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem)
{
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

UINT CMenu::GetMenuItemCount() const
{
    return (UINT)::GetMenuItemCount(m_hMenu);
}

BOOL CMenu::TrackPopupMenuEx(UINT nFlags, int x, int y, CWnd* pWnd, LPTPMPARAMS lptpm)
{
    return ::TrackPopupMenuEx(m_hMenu, nFlags, x, y, pWnd ? pWnd->GetSafeHwnd() : NULL, lptpm);
}

CMenu* CMenu::FromHandle(HMENU hMenu)
{
    return TempMenus().FromHandle(hMenu);
}

void CMenu::DeleteTempMap()
{
    TempMenus().DeleteAll();
}
