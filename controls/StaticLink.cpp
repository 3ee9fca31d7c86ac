#include "controls/StaticLink.h"
#include "res/resource.h"

#include <oleacc.h>

IMPLEMENT_DYNAMIC(CStaticLink, CStatic)

namespace {
// Posted to the link itself by its default action.
const UINT WM_OPEN_FOR_READER = WM_APP + 0x51;
} // namespace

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

namespace {

const WORD kHelpHandCursor = 106;

// Builds cursor group nID of a module loaded as data. Nothing of the module is run, and the
// cursor made here is our own: it stays valid after the module is released.
HCURSOR CursorFromDataModule(HMODULE hModule, WORD nID)
{
    HRSRC hGroup = ::FindResourceA(hModule, MAKEINTRESOURCEA(nID), RT_GROUP_CURSOR);
    HGLOBAL hGroupData = hGroup != NULL ? ::LoadResource(hModule, hGroup) : NULL;
    const BYTE* dir = hGroupData != NULL ? static_cast<const BYTE*>(::LockResource(hGroupData)) : nullptr;
    if (dir == nullptr)
        return NULL;
    // The directory: three words (reserved, type 2, count), then 14 bytes per image. The file
    // is not ours, so its count is checked against its size before the system reads it.
    const DWORD dirSize = ::SizeofResource(hModule, hGroup);
    if (dirSize < 6)
        return NULL;
    const WORD count = (WORD)(dir[4] | (dir[5] << 8));
    if (count == 0 || dirSize < 6u + 14u * count)
        return NULL;
    int nImage = ::LookupIconIdFromDirectoryEx(const_cast<BYTE*>(dir), FALSE, 0, 0, LR_DEFAULTCOLOR | LR_DEFAULTSIZE);
    if (nImage <= 0 || nImage > 0xFFFF)
        return NULL;

    HRSRC hImage = ::FindResourceA(hModule, MAKEINTRESOURCEA(nImage), RT_CURSOR);
    HGLOBAL hImageData = hImage != NULL ? ::LoadResource(hModule, hImage) : NULL;
    BYTE* bits = hImageData != NULL ? static_cast<BYTE*>(::LockResource(hImageData)) : nullptr;
    const DWORD imageSize = hImage != NULL ? ::SizeofResource(hModule, hImage) : 0;
    // A cursor image is its hot spot (two words) followed by a bitmap header at least.
    if (bits == nullptr || imageSize < 4 + sizeof(BITMAPINFOHEADER))
        return NULL;
    // At the size of the system's cursors, which grow with the screen's DPI: the image is
    // stretched to it as LoadCursor would.
    return (HCURSOR)::CreateIconFromResourceEx(bits, imageSize, FALSE, 0x00030000, 0, 0,
                                               LR_DEFAULTCOLOR | LR_DEFAULTSIZE);
}

// The hand of the system help program, read from its resources; else the system's own hand
// (not on every system), else none.
HCURSOR LoadLinkCursor()
{
    HCURSOR hCursor = NULL;
    char path[MAX_PATH + 16] = {};
    UINT n = ::GetWindowsDirectoryA(path, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        if (path[n - 1] != '\\')
            path[n++] = '\\';
        lstrcpyA(path + n, "winhlp32.exe");
        // As data only: the help program's code must never run in this process.
        HMODULE hHelp = ::LoadLibraryExA(path, NULL, LOAD_LIBRARY_AS_DATAFILE);
        if (hHelp != NULL) {
            hCursor = CursorFromDataModule(hHelp, kHelpHandCursor);
            ::FreeLibrary(hHelp);
        }
    }
    if (hCursor == NULL)
        hCursor = ::LoadCursorA(NULL, IDC_HAND);
    return hCursor;
}

} // namespace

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

HBRUSH CStaticLink::CtlColor(CDC* pDC, UINT)
{
    if (!IsTextLink())
        return NULL;

    // Made here when it could not be made at attachment; the control draws with it from the
    // paint in progress on (no redraw: we are inside one).
    CreateUnderlineFont();
    GiveUnderlineFont(FALSE);

    if (m_fontUnderline.GetSafeHandle() != NULL)
        pDC->SelectObject(&m_fontUnderline);
    pDC->SetTextColor(DrawnColour());
    pDC->SetBkMode(TRANSPARENT);
    return (HBRUSH)::GetStockObject(NULL_BRUSH);
}

BOOL CStaticLink::SystemHighContrastOn()
{
    HIGHCONTRASTA hc = {};
    hc.cbSize = sizeof(hc);
    return ::SystemParametersInfoA(SPI_GETHIGHCONTRAST, sizeof(hc), &hc, 0) &&
           (hc.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

// The system's link colour is read at each paint: a change of the colour scheme comes with
// WM_SYSCOLORCHANGE, which repaints.
COLORREF CStaticLink::DrawnColour() const
{
    return m_bHighContrast ? ::GetSysColor(COLOR_HOTLIGHT) : m_clrText;
}

void CStaticLink::FollowContrastMode()
{
    m_bHighContrast = s_pfnHighContrastOn();
    // The text is drawn over whatever lies under it (the control paints no background): the
    // parent repaints that first, or the smoothed edges of the letters keep the old colour.
    Redraw();
}

// Switching high contrast on or off changes the colour scheme (WM_SYSCOLORCHANGE) and the
// setting itself (WM_SETTINGCHANGE with SPI_SETHIGHCONTRAST); either may come first, and the
// scheme alone may change the link colour.
void CStaticLink::OnSysColorChange()
{
    FollowContrastMode();
    Default();
}

void CStaticLink::OnSettingChange(UINT)
{
    FollowContrastMode();
    Default();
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

LRESULT CStaticLink::OnGetObject(WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = m_accessible.OnGetObject(m_hWnd, wParam, lParam);
    return result != 0 ? result : Default();
}

bool CStaticLink::GetAccessibleName(std::wstring& name)
{
    name = WindowTextW(m_hWnd);
    return !name.empty();
}

bool CStaticLink::GetAccessibleRole(LONG& role)
{
    role = ROLE_SYSTEM_LINK;
    return true;
}

// The mailto: text a reader may read out or copy, which the window's text (the address) is
// not.
bool CStaticLink::GetAccessibleValue(std::wstring& value)
{
    value = WideFromAnsi(TargetText());
    return !value.empty();
}

LONG CStaticLink::GetAccessibleExtraState()
{
    return STATE_SYSTEM_LINKED | (m_bVisited ? STATE_SYSTEM_TRAVERSED : 0);
}

bool CStaticLink::GetAccessibleDefaultAction(std::wstring& action)
{
    return LoadAccessibleText(IDS_ACC_JUMP, action);
}

// Posted: the shell may show a box of its own (no mail program, a choice of programs) before
// it returns, and the reader waits for this call.
bool CStaticLink::DoAccessibleDefaultAction(HRESULT& result)
{
    result = ::PostMessageW(m_hWnd, WM_OPEN_FOR_READER, 0, 0) ? S_OK
                                                            : HRESULT_FROM_WIN32(::GetLastError());
    return true;
}

LRESULT CStaticLink::OnOpenForReader(WPARAM, LPARAM)
{
    OpenLink();
    return 0;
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
