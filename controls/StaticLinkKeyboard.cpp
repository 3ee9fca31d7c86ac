// The link from the keyboard: Enter and Space open it, and it shows a focus rectangle while it
// has the focus.
#include "controls/StaticLink.h"

// The dialog manager keeps Enter for the default button unless the control with the focus
// wants it; the link does, and only Enter (Tab and Escape stay the dialog's).
UINT CStaticLink::OnGetDlgCode(LPMSG lpMsg)
{
    UINT code = (UINT)Default();
    if (lpMsg != nullptr &&
        ((lpMsg->message == WM_KEYDOWN && lpMsg->wParam == VK_RETURN) ||
         (lpMsg->message == WM_CHAR && lpMsg->wParam == '\r')))
        code |= DLGC_WANTMESSAGE;
    return code;
}

// A key held down opens the link once, not at every repeat.
void CStaticLink::OnKeyDown(UINT nChar, UINT, UINT nFlags)
{
    if ((nChar == VK_RETURN || nChar == VK_SPACE) && (nFlags & KF_REPEAT) == 0)
        OpenLink();
    else
        Default();
}

void CStaticLink::OnSetFocus(HWND)
{
    Default();
    Redraw();
}

void CStaticLink::OnKillFocus(HWND)
{
    Default();
    Redraw();
}

void CStaticLink::OnPaint()
{
    Default();
    if (::GetFocus() == m_hWnd)
        DrawFocus();
}

// Around the text as the static lays it out (its font, its alignment, words wrapped at its
// width), kept inside the control.
void CStaticLink::DrawFocus()
{
    CRect rcClient;
    GetClientRect(&rcClient);
    const std::wstring text = WindowTextW(m_hWnd);

    CClientDC dc(this);
    if (dc.GetSafeHdc() == NULL)
        return;
    HFONT hFont = (HFONT)SendMessage(WM_GETFONT);
    HGDIOBJ hOldFont = hFont != NULL ? ::SelectObject(dc, hFont) : NULL;
    const DWORD style = GetStyle();
    RECT rcText = { 0, 0, rcClient.Width(), 0 };
    ::DrawTextW(dc, text.c_str(), (int)text.size(), &rcText,
                DT_CALCRECT | DT_WORDBREAK | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0));
    if (hOldFont != NULL)
        ::SelectObject(dc, hOldFont);

    const int cxText = rcText.right - rcText.left;
    int x = 0;
    if ((style & SS_TYPEMASK) == SS_CENTER)
        x = (rcClient.Width() - cxText) / 2;
    else if ((style & SS_TYPEMASK) == SS_RIGHT)
        x = rcClient.Width() - cxText;
    RECT rcFocus = { x - 1, 0, x + cxText + 1, rcText.bottom - rcText.top + 1 };
    if (text.empty() || !::IntersectRect(&rcFocus, &rcFocus, &rcClient))
        rcFocus = rcClient;
    ::DrawFocusRect(dc, &rcFocus);
}
