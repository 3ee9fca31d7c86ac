#include "controls/StaticLink.h"
#include "controls/LinkCursor.h"

IMPLEMENT_DYNAMIC(CStaticLink, CStatic)

COLORREF CStaticLink::s_clrLinkNormal = RGB(0, 0, 255);
COLORREF CStaticLink::s_clrLinkVisited = RGB(128, 0, 128);
HCURSOR CStaticLink::s_hLinkCursor = NULL;
BOOL CStaticLink::s_bLinkCursorTried = FALSE;
BOOL (*CStaticLink::s_pfnHighContrastOn)() = &CStaticLink::SystemHighContrastOn;

BEGIN_MESSAGE_MAP(CStaticLink, CStatic)
    ON_WM_NCHITTEST()
    ON_WM_CTLCOLOR_REFLECT()
    ON_WM_LBUTTONDOWN()
    ON_WM_SETCURSOR()
    ON_WM_GETDLGCODE()
    ON_WM_KEYDOWN()
    ON_WM_SETFOCUS()
    ON_WM_KILLFOCUS()
    ON_WM_PAINT()
    ON_WM_GETOBJECT()
    ON_MESSAGE(WM_OPEN_FOR_READER, OnOpenForReader)
    ON_WM_SYSCOLORCHANGE()
    ON_WM_SETTINGCHANGE()
END_MESSAGE_MAP()

CStaticLink::CStaticLink(LPCSTR lpszText, BOOL bDeleteOnDestroy)
    : m_target(lpszText), m_clrText(s_clrLinkNormal), m_bAutoDelete(bDeleteOnDestroy)
{
}

// The underlined font goes with m_fontUnderline; a control that outlives us must not keep
// drawing with it.
CStaticLink::~CStaticLink()
{
    if (m_bFontGiven && m_hWnd != NULL && ::IsWindow(m_hWnd) &&
        (HFONT)SendMessage(WM_GETFONT) == m_fontUnderline.GetSafeHandle())
        SendMessage(WM_SETFONT, (WPARAM)m_hOriginalFont, FALSE);
}

void CStaticLink::PreSubclassWindow()
{
    // A static of a template is no tab stop; a link must be reachable from the keyboard.
    ::SetWindowLongA(m_hWnd, GWL_STYLE, (LONG)(GetStyle() | WS_TABSTOP));
    m_bHighContrast = s_pfnHighContrastOn();
    if (!IsTextLink())
        return;
    CreateUnderlineFont();
    GiveUnderlineFont(TRUE);
}

void CStaticLink::GiveUnderlineFont(BOOL bRedraw)
{
    if (m_bFontGiven || m_fontUnderline.GetSafeHandle() == NULL)
        return;
    // Set first: the redraw may paint at once, and the paint asks for colours again.
    m_bFontGiven = true;
    m_hOriginalFont = (HFONT)SendMessage(WM_GETFONT);
    SendMessage(WM_SETFONT, (WPARAM)m_fontUnderline.GetSafeHandle(), bRedraw);
}

bool CStaticLink::IsTextLink() const
{
    // Icons, bitmaps, frames and texts with extra bits such as SS_NOPREFIX are left to their
    // parent and keep their ordinary look.
    return (GetStyle() & 0xFF) <= SS_RIGHT;
}

void CStaticLink::CreateUnderlineFont()
{
    if (m_fontUnderline.GetSafeHandle() != NULL)
        return;
    // A static whose parent set no font draws with the system font.
    HFONT hFont = (HFONT)SendMessage(WM_GETFONT);
    if (hFont == NULL)
        hFont = (HFONT)::GetStockObject(SYSTEM_FONT);
    LOGFONTA lf = {};
    if (::GetObjectA(hFont, sizeof(lf), &lf) > 0) {
        lf.lfUnderline = TRUE;
        // On failure the text keeps its ordinary font; the next paint tries again.
        m_fontUnderline.CreateFontIndirect(&lf);
    }
}

void CStaticLink::PostNcDestroy()
{
    m_accessible.Disconnect();
    if (m_bAutoDelete)
        delete this;
}

// A static without SS_NOTIFY lets the mouse through to its parent; the link wants every click
// and cursor request over its whole rectangle.
LRESULT CStaticLink::OnNcHitTest(CPoint)
{
    return HTCLIENT;
}

void CStaticLink::OnLButtonDown(UINT, CPoint)
{
    OpenLink();
}

CString CStaticLink::TargetText() const
{
    if (!m_target.IsEmpty())
        return m_target;
    CString text;
    // String numbers are 16-bit; a control without an id of that range has no string.
    const UINT nID = (UINT)GetDlgCtrlID();
    if (nID > 0xFFFF || !text.LoadString(nID))
        GetWindowText(text);
    return text;
}

void CStaticLink::OpenLink()
{
    if (m_target.IsEmpty()) {
        m_target = TargetText();
        if (m_target.IsEmpty())
            return;
    }
    m_target.Open();
    m_clrText = s_clrLinkVisited;
    m_bVisited = true;
    Redraw();
}

void CStaticLink::Redraw()
{
    InvalidateRect(nullptr, TRUE);
    HWND hParent = ::GetParent(m_hWnd);
    if (hParent == NULL)
        return;
    RECT rc;
    GetWindowRect(&rc);
    ::MapWindowPoints(NULL, hParent, reinterpret_cast<LPPOINT>(&rc), 2);
    ::RedrawWindow(hParent, &rc, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

BOOL CStaticLink::OnSetCursor(CWnd*, UINT, UINT)
{
    if (s_hLinkCursor == NULL && !s_bLinkCursorTried) {
        s_hLinkCursor = LoadLinkCursor();
        s_bLinkCursorTried = TRUE;
    }
    if (s_hLinkCursor == NULL)
        return FALSE;
    ::SetCursor(s_hLinkCursor);
    return TRUE;
}
