// ShownText: how the dialog shows text that comes from the service control manager (names,
// display names, paths, dependencies). The text goes to the controls in Unicode, as the manager
// gave it, so that a name outside the code page is neither a '?' nor a look-alike of another
// service's name; and every character that would act instead of show is shown as a visible
// escape, so that what the user reads is what is there:
//
//   <LF> <CR> <TAB>   line feed, carriage return, tab
//   <U+XXXX>          any other character shown as an escape; four to six upper-case hex digits
//
// Two kinds of text, two sets of escapes (their tables come from the Unicode Character
// Database, mainwnd/UnicodeTables.inc):
//   - people's text (display names, the path, the rows, dependencies): controls (Cc), the bidi
//     controls, the line and paragraph separators and halves of a surrogate pair standing
//     alone. Joiners, the soft hyphen, variation selectors, double and non-breaking spaces are
//     what people write, and stay;
//   - key names, which are identifiers (the Service name field, the deletion prompt): those
//     and every format character (Cf) and default-ignorable code point, and the blanks a
//     reader cannot see: leading, trailing, and every blank of a run of two or more (U+0020,
//     U+00A0 and the other space separators). "Spooler" and "Spooler" with 150 blanks after
//     it must not read alike. Letters of another script that look like ours (a Cyrillic "с"
//     in "svchost") are letters, and shown as such.
//
// Angle brackets, because a backslash notation would read like the paths it is meant to make
// plain ("C:\Windows" LF "otepad.exe" would read "C:\Windows\notepad.exe"); a backslash stays a
// backslash, and a '<' as well. The text is only shown this way: the key name a handler passes
// to the manager is the one it was given.
//
//   ShowText(*this, IDC_FILE_NAME, m_strFileName, pConfig->lpBinaryPathName);
//   ShowKeyName(*this, IDC_SERVICE_NAME, m_strServiceName, strKeyName.c_str());
//   AddRow(m_listServices, m_services.RowText(i));
#ifndef QUILLMOOR_MAINWND_SHOWNTEXT_H
#define QUILLMOOR_MAINWND_SHOWNTEXT_H

#include "framework/Framework.h"

#include <windows.h>

#include <string>
#include <vector>

// pszText as the dialog shows people's text (NULL: "").
std::wstring VisibleText(LPCWSTR pszText);
// pszKey as the dialog shows a key name (NULL: "").
std::wstring VisibleKeyName(LPCWSTR pszKey);

// One character of a key name as it is shown: itself or its escape. bBlank: a blank shown as
// itself (a single one between two visible characters).
struct ShownChar {
    std::wstring text;
    bool bBlank;
};
std::vector<ShownChar> ShownKeyName(LPCWSTR pszKey);

// True when pszText shows nothing a reader can see: it is empty or all blanks and invisible
// characters that people's text keeps (a display name of "   " or U+00A0 alone).
bool ShowsNothing(LPCWSTR pszText);

// Field nID of dlg shows pszText (as VisibleText has it), and strBound, the member bound to that
// field, holds the same in the ANSI code page (exact or '?'), so that the dialog's data exchange
// finds the field up to date and leaves it alone. A field that shows the text already is not
// written: its caret and scroll position survive the refresh.
void ShowText(CWnd& dlg, int nID, CString& strBound, LPCWSTR pszText);
// The same for a key name, as VisibleKeyName has it.
void ShowKeyName(CWnd& dlg, int nID, CString& strBound, LPCWSTR pszKey);

// The width a list box's rows need, measured in the list's own font on its own device context:
// what its horizontal extent must be for the widest row to be scrolled to its end.
class RowWidths {
public:
    explicit RowWidths(CListBox& list);
    ~RowWidths();
    RowWidths(const RowWidths&) = delete;
    RowWidths& operator=(const RowWidths&) = delete;

    // Measures the row that shows pszText (as AddRow adds it).
    void Measure(LPCWSTR pszText);
    // The widest row so far and a margin of an average character; 0 when no row was measured.
    int Extent() const;

private:
    void MeasureShown(LPCWSTR pchRow, int nLength);

    CClientDC m_dc;
    HGDIOBJ m_hOldFont;
    int m_cxWidest;
    int m_cxMargin;
    bool m_bAsciiWidths;
    INT m_cxAscii[0x80];
};

// Adds pszText to list as one row, as VisibleText has it, straight to the list's own procedure
// (CWnd::SendToOwnProcW: a fill adds thousands). Returns the row's index, or LB_ERR /
// LB_ERRSPACE.
int AddRow(CListBox& list, LPCWSTR pszText);

#endif
