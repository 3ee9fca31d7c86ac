#include "mainwnd/ShownText.h"

#include <cstddef>

namespace {

// Characters that act instead of show, or show nothing: controls, the line and paragraph
// separators and Unicode's default-ignorable code points.
bool ShownAsEscape(UINT32 c)
{
    if (c >= 0x20 && c < 0x7F)
        return false;
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x34F || c == 0x61C ||
           (c >= 0x115F && c <= 0x1160) || (c >= 0x17B4 && c <= 0x17B5) ||
           (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0x3164 ||
           (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
           (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
           (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

void AppendEscape(std::wstring& out, UINT32 c)
{
    switch (c) {
    case L'\n': out += L"<LF>"; return;
    case L'\r': out += L"<CR>"; return;
    case L'\t': out += L"<TAB>"; return;
    default: break;
    }
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    wchar_t digits[8];
    int n = 0;
    do {
        digits[n++] = kHex[c & 0xF];
        c >>= 4;
    } while (c != 0 || n < 4);
    out += L"<U+";
    while (n > 0)
        out += digits[--n];
    out += L'>';
}

// Appends the character at psz[i] as it is shown (a surrogate pair whole) and moves i past it.
void AppendShown(std::wstring& out, LPCWSTR psz, size_t& i)
{
    const wchar_t c = psz[i];
    if (c >= 0xD800 && c <= 0xDBFF && psz[i + 1] >= 0xDC00 && psz[i + 1] <= 0xDFFF) {
        const UINT32 code = 0x10000 + (((UINT32)c - 0xD800) << 10) + ((UINT32)psz[i + 1] - 0xDC00);
        if (ShownAsEscape(code))
            AppendEscape(out, code);
        else
            out.append(psz + i, 2);
        i += 2;
        return;
    }
    if (ShownAsEscape(c) || (c >= 0xD800 && c <= 0xDFFF))
        AppendEscape(out, c);
    else
        out += c;
    ++i;
}

// True when every character of psz is shown as it is.
bool ShownAsItIs(LPCWSTR psz, int& nLength)
{
    bool bAsItIs = true;
    int n = 0;
    for (; psz[n] != L'\0'; ++n) {
        const wchar_t c = psz[n];
        if ((c < 0x20 || c >= 0x7F) && bAsItIs)
            bAsItIs = c >= 0xA0 && !ShownAsEscape(c) && (c < 0xD800 || c > 0xDFFF);
    }
    nLength = n;
    return bAsItIs;
}

} // namespace

std::wstring VisibleText(LPCWSTR pszText)
{
    std::wstring shown;
    if (pszText == nullptr)
        return shown;
    for (size_t i = 0; pszText[i] != L'\0';)
        AppendShown(shown, pszText, i);
    return shown;
}

void ShowText(CWnd& dlg, int nID, CString& strBound, LPCWSTR pszText)
{
    const std::wstring shown = VisibleText(pszText);
    strBound = CString(AnsiFromWide(shown));
    CWnd* pField = dlg.GetDlgItem(nID);
    if (pField == nullptr)
        return;
    std::wstring current;
    pField->GetWindowText(current);
    if (current != shown)
        pField->SetWindowText(shown.c_str());
}

RowWidths::RowWidths(CListBox& list)
    : m_dc(&list), m_hOldFont(NULL), m_cxWidest(0), m_cxMargin(0), m_bAsciiWidths(false)
{
    if (m_dc.GetSafeHdc() == NULL)
        return;
    // A list without a font of its own draws in the system font, which the context has.
    if (CFont* pFont = list.GetFont())
        m_hOldFont = m_dc.SelectObject(pFont);
    TEXTMETRICW tm = {};
    if (GetTextMetricsW(m_dc, &tm))
        m_cxMargin = tm.tmAveCharWidth;
    m_bAsciiWidths = GetCharWidth32W(m_dc, 0, 0x7F, m_cxAscii) != FALSE;
}

RowWidths::~RowWidths()
{
    if (m_hOldFont != NULL)
        ::SelectObject(m_dc, m_hOldFont);
}

void RowWidths::Measure(LPCWSTR pszText)
{
    int nLength = 0;
    if (pszText == nullptr)
        return;
    if (ShownAsItIs(pszText, nLength)) {
        MeasureShown(pszText, nLength);
    } else {
        const std::wstring row = VisibleText(pszText);
        MeasureShown(row.data(), (int)row.size());
    }
}

void RowWidths::MeasureShown(LPCWSTR pchRow, int nLength)
{
    if (m_dc.GetSafeHdc() == NULL || nLength <= 0)
        return;
    // Text without kerning is as wide as its characters' advances: for a row of ASCII, which
    // most are, adding them up from the table spares a call into GDI for each of thousands.
    int cx = 0;
    int i = 0;
    if (m_bAsciiWidths) {
        while (i < nLength && pchRow[i] < 0x80)
            cx += m_cxAscii[pchRow[i++]];
    }
    if (i < nLength) {
        SIZE size = {};
        cx = GetTextExtentPoint32W(m_dc, pchRow, nLength, &size) ? size.cx : 0;
    }
    if (cx > m_cxWidest)
        m_cxWidest = cx;
}

int RowWidths::Extent() const
{
    return m_cxWidest > 0 ? m_cxWidest + m_cxMargin : 0;
}

int AddRow(CListBox& list, LPCWSTR pszText)
{
    int nLength = 0;
    if (pszText != nullptr && ShownAsItIs(pszText, nLength))
        return (int)list.SendToOwnProcW(LB_ADDSTRING, 0, (LPARAM)pszText);
    const std::wstring shown = VisibleText(pszText);
    return (int)list.SendToOwnProcW(LB_ADDSTRING, 0, (LPARAM)shown.c_str());
}

std::wstring VisibleInBox(CWnd& owner, LPCWSTR pszText)
{
    std::wstring shown;
    if (pszText == nullptr)
        return shown;

    // The font message boxes use, on a context of the owner's screen. The size is the one
    // every Windows since 2000 takes (without the padding Vista added).
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = (UINT)(offsetof(NONCLIENTMETRICSW, lfMessageFont) + sizeof(LOGFONTW));
    CFont font;
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0))
        font.CreateFontIndirect(&metrics.lfMessageFont);
    RECT work = {};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        SetRect(&work, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    const int cxMax = (work.right - work.left) / 2;
    CClientDC dc(&owner);
    HGDIOBJ hOld = font.GetSafeHandle() != NULL ? dc.SelectObject(&font) : NULL;

    int cxRun = 0;   // the width since the last blank or break
    for (size_t i = 0; pszText[i] != L'\0';) {
        const size_t nBefore = shown.size();
        AppendShown(shown, pszText, i);
        if (shown[nBefore] == L' ') {
            cxRun = 0;
            continue;
        }
        SIZE size = {};
        GetTextExtentPoint32W(dc, shown.data() + nBefore, (int)(shown.size() - nBefore), &size);
        if (cxRun > 0 && cxRun + size.cx > cxMax) {
            shown.insert(nBefore, 1, L'\n');
            cxRun = 0;
        }
        cxRun += size.cx;
    }

    if (hOld != NULL)
        ::SelectObject(dc, hOld);
    return shown;
}
