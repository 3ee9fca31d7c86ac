// CWnd's plain wrappers: each passes its arguments to the user32 call of the same name for this
// window (Wnd.cpp holds the binding, subclassing and dispatch).
#include "framework/Wnd.h"
#include "framework/Gdi.h"
#include "framework/Menu.h"
#include "framework/String.h"
#include "framework/WinApp.h"

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    return ::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const
{
    return ::IsWindowEnabled(m_hWnd);
}

CWnd* CWnd::SetFocus()
{
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* CWnd::GetDlgItem(int nID) const
{
    return FromHandle(GetDlgItemHandle(nID));
}

HWND CWnd::GetDlgItemHandle(int nID) const
{
    if (m_hWnd == NULL)
        return NULL;
    for (auto& entry : m_childHandles) {
        if (entry.first != nID)
            continue;
        HWND h = entry.second;
        if (::IsWindow(h) && ::GetParent(h) == m_hWnd && ::GetDlgCtrlID(h) == nID)
            return h;
        entry.second = ::GetDlgItem(m_hWnd, nID);
        return entry.second;
    }
    HWND h = ::GetDlgItem(m_hWnd, nID);
    if (h != NULL)
        m_childHandles.emplace_back(nID, h);
    return h;
}

int CWnd::GetDlgCtrlID() const
{
    return ::GetDlgCtrlID(m_hWnd);
}

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString)
{
    ::SetDlgItemTextA(m_hWnd, nID, lpszString);
}

void CWnd::SetWindowText(LPCSTR lpszString)
{
    ::SetWindowTextA(m_hWnd, lpszString);
}

void CWnd::SetWindowText(LPCWSTR lpszString)
{
    ::SetWindowTextW(m_hWnd, lpszString);
}

void CWnd::GetWindowText(CString& rString) const
{
    std::wstring text;
    GetWindowText(text);
    rString = CString(AnsiFromWide(text));
}

void CWnd::GetWindowText(std::wstring& rString) const
{
    rString = WindowTextW(m_hWnd);
}

std::wstring CWnd::WindowTextW(HWND hWnd)
{
    const int nLength = ::GetWindowTextLengthW(hWnd);
    if (nLength <= 0)
        return std::wstring();
    std::wstring text((size_t)nLength + 1, L'\0');
    const int n = ::GetWindowTextW(hWnd, &text[0], nLength + 1);
    text.resize(n > 0 ? (size_t)n : 0);
    return text;
}

DWORD CWnd::GetStyle() const
{
    return (DWORD)GetWindowLongA(m_hWnd, GWL_STYLE);
}

void CWnd::GetWindowRect(LPRECT lpRect) const
{
    ::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::GetClientRect(LPRECT lpRect) const
{
    ::GetClientRect(m_hWnd, lpRect);
}

BOOL CWnd::IsIconic() const
{
    return ::IsIconic(m_hWnd);
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase)
{
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}

void CWnd::Invalidate(BOOL bErase)
{
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    return (HICON)SendMessage(WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL, (LPARAM)hIcon);
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert) const
{
    return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert));
}

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    return ::KillTimer(m_hWnd, nIDEvent);
}

CFont* CWnd::GetFont() const
{
    return CFont::FromHandle((HFONT)SendMessage(WM_GETFONT));
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    if (lpszCaption == nullptr) {
        CWinApp* app = CWinApp::GetApp();
        lpszCaption = app != nullptr ? app->GetAppName() : "";
    }
    return ::MessageBoxA(m_hWnd, lpszText, lpszCaption, nType);
}

int CWnd::MessageBox(LPCWSTR lpszText, LPCWSTR lpszCaption, UINT nType)
{
    if (lpszCaption == nullptr) {
        CWinApp* app = CWinApp::GetApp();
        lpszCaption = app != nullptr ? app->GetAppNameW() : L"";
    }
    return ::MessageBoxW(m_hWnd, lpszText, lpszCaption, nType);
}
