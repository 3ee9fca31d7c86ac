#include "mainwnd/ShownText.h"

#include <cstddef>

namespace {

struct CodeRange {
    UINT32 first;
    UINT32 last;
};

#include "mainwnd/UnicodeTables.inc"

template <size_t N>
bool InTable(const CodeRange (&table)[N], UINT32 c)
{
    size_t lo = 0, hi = N;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (c < table[mid].first)
            hi = mid;
        else if (c > table[mid].last)
            lo = mid + 1;
        else
            return true;
    }
    return false;
}

enum class Kind { Text, KeyName };

bool IsSurrogate(UINT32 c) { return c >= 0xD800 && c <= 0xDFFF; }

// Characters that act instead of show, or (in a key name) show nothing. A half of a surrogate
// pair reaches this only when it stands alone.
bool ShownAsEscape(UINT32 c, Kind kind)
{
    if (c >= 0x20 && c < 0x7F)
        return false;
    if (IsSurrogate(c))
        return true;
    return kind == Kind::Text ? InTable(kTextEscapes, c) : InTable(kKeyEscapes, c);
}

bool IsBlank(UINT32 c) { return c == L' ' || (c >= 0xA0 && InTable(kSpaceSeparators, c)); }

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

// The character at psz[i], a surrogate pair whole; its length in units goes to nUnits.
UINT32 CharAt(LPCWSTR psz, size_t i, size_t& nUnits)
{
    const wchar_t c = psz[i];
    if (c >= 0xD800 && c <= 0xDBFF && psz[i + 1] >= 0xDC00 && psz[i + 1] <= 0xDFFF) {
        nUnits = 2;
        return 0x10000 + (((UINT32)c - 0xD800) << 10) + ((UINT32)psz[i + 1] - 0xDC00);
    }
    nUnits = 1;
    return c;
}

// Appends the character at psz[i] as people's text shows it and moves i past it.
void AppendShown(std::wstring& out, LPCWSTR psz, size_t& i)
{
    size_t nUnits = 0;
    const UINT32 c = CharAt(psz, i, nUnits);
    if (ShownAsEscape(c, Kind::Text))
        AppendEscape(out, c);
    else
        out.append(psz + i, nUnits);
    i += nUnits;
}

// True when every character of psz is shown as it is in people's text.
bool ShownAsItIs(LPCWSTR psz, int& nLength)
{
    bool bAsItIs = true;
    int n = 0;
    for (; psz[n] != L'\0'; ++n) {
        const wchar_t c = psz[n];
        if ((c < 0x20 || c >= 0x7F) && bAsItIs)
            bAsItIs = c >= 0xA0 && !ShownAsEscape(c, Kind::Text);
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

std::vector<ShownChar> ShownKeyName(LPCWSTR pszKey)
{
    std::vector<UINT32> chars;
    std::vector<size_t> starts;
    for (size_t i = 0, nUnits = 0; pszKey != nullptr && pszKey[i] != L'\0'; i += nUnits) {
        starts.push_back(i);
        chars.push_back(CharAt(pszKey, i, nUnits));
    }
    std::vector<ShownChar> shown(chars.size());
    for (size_t i = 0; i < chars.size(); ++i) {
        const UINT32 c = chars[i];
        bool bEscape = ShownAsEscape(c, Kind::KeyName);
        bool bBlank = !bEscape && IsBlank(c);
        // A blank can be seen only as the gap between two characters that can: at either end,
        // or beside another blank, it is not.
        if (bBlank) {
            const bool bAlone = i > 0 && i + 1 < chars.size() && !IsBlank(chars[i - 1]) &&
                                !IsBlank(chars[i + 1]);
            bEscape = !bAlone;
            bBlank = bAlone;
        }
        if (bEscape)
            AppendEscape(shown[i].text, c);
        else
            shown[i].text.assign(pszKey + starts[i], c >= 0x10000 ? 2 : 1);
        shown[i].bBlank = bBlank;
    }
    return shown;
}

std::wstring VisibleKeyName(LPCWSTR pszKey)
{
    std::wstring shown;
    for (const ShownChar& c : ShownKeyName(pszKey))
        shown += c.text;
    return shown;
}

bool ShowsNothing(LPCWSTR pszText)
{
    for (size_t i = 0, nUnits = 0; pszText != nullptr && pszText[i] != L'\0'; i += nUnits) {
        const UINT32 c = CharAt(pszText, i, nUnits);
        if (ShownAsEscape(c, Kind::Text) || (!ShownAsEscape(c, Kind::KeyName) && !IsBlank(c)))
            return false;
    }
    return true;
}

namespace {

void ShowIn(CWnd& dlg, int nID, CString& strBound, const std::wstring& shown)
{
    strBound = CString(AnsiFromWide(shown));
    CWnd* pField = dlg.GetDlgItem(nID);
    if (pField == nullptr)
        return;
    std::wstring current;
    pField->GetWindowText(current);
    if (current != shown)
        pField->SetWindowText(shown.c_str());
}

} // namespace

void ShowText(CWnd& dlg, int nID, CString& strBound, LPCWSTR pszText)
{
    ShowIn(dlg, nID, strBound, VisibleText(pszText));
}

void ShowKeyName(CWnd& dlg, int nID, CString& strBound, LPCWSTR pszKey)
{
    ShowIn(dlg, nID, strBound, VisibleKeyName(pszKey));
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
