#include "framework/Gdi.h"
#include "framework/Wnd.h"

#include "framework/TempMap.h"

namespace {
CTempMap<CFont, HFONT, &CFont::m_hObject>& TempFonts()
{
    static CTempMap<CFont, HFONT, &CFont::m_hObject> s_map;
    return s_map;
}
} // namespace

BOOL CFont::CreateFontIndirect(const LOGFONTA* lpLogFont)
{
    DeleteObject();
    m_hObject = ::CreateFontIndirectA(lpLogFont);
    return m_hObject != NULL;
}

BOOL CFont::CreateFontIndirect(const LOGFONTW* lpLogFont)
{
    DeleteObject();
    m_hObject = ::CreateFontIndirectW(lpLogFont);
    return m_hObject != NULL;
}

BOOL CFont::Attach(HFONT hFont)
{
    if (m_hObject != NULL || hFont == NULL)
        return FALSE;
    m_hObject = hFont;
    return TRUE;
}

HFONT CFont::Detach()
{
    HFONT h = m_hObject;
    m_hObject = NULL;
    return h;
}

BOOL CFont::DeleteObject()
{
    if (m_hObject == NULL)
        return FALSE;
    BOOL ok = ::DeleteObject(m_hObject);
    m_hObject = NULL;
    return ok;
}

int CFont::GetLogFont(LOGFONTA* pLogFont) const
{
    return ::GetObjectA(m_hObject, sizeof(LOGFONTA), pLogFont);
}

CFont* CFont::FromHandle(HFONT hFont)
{
    return TempFonts().FromHandle(hFont);
}

void CFont::DeleteTempMap()
{
    TempFonts().DeleteAll();
}

HFONT CDC::SelectObject(CFont* pFont)
{
    return (HFONT)::SelectObject(m_hDC, pFont ? pFont->GetSafeHandle() : NULL);
}

COLORREF CDC::SetTextColor(COLORREF crColor)
{
    return ::SetTextColor(m_hDC, crColor);
}

int CDC::SetBkMode(int nBkMode)
{
    return ::SetBkMode(m_hDC, nBkMode);
}

BOOL CDC::DrawIcon(int x, int y, HICON hIcon)
{
    return ::DrawIcon(m_hDC, x, y, hIcon);
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd->GetSafeHwnd())
{
    m_hDC = ::GetDC(m_hWnd);
}

CClientDC::~CClientDC()
{
    if (m_hDC != NULL)
        ::ReleaseDC(m_hWnd, m_hDC);
}

CPaintDC::CPaintDC(CWnd* pWnd) : m_ps(), m_hWnd(pWnd->GetSafeHwnd())
{
    m_hDC = ::BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC()
{
    ::EndPaint(m_hWnd, &m_ps);
}
