// ShownText: how the dialog shows text that comes from the service control manager (names,
// display names, paths, dependencies). The text goes to the controls in Unicode, as the manager
// gave it, so that a name outside the code page is neither a '?' nor a look-alike of another
// service's name; and every character that would act instead of show is shown as a visible
// escape, so that what the user reads is what is there:
//
//   <LF> <CR> <TAB>   line feed, carriage return, tab
//   <U+XXXX>          any other control character (C0, DEL, C1), the line and paragraph
//                     separators, the characters Unicode marks as default-ignorable (invisible:
//                     U+200B to U+200F, U+202A to U+202E, U+2060 to U+206F, U+061C, U+FEFF,
//                     U+00AD, variation selectors, tags...) and halves of a surrogate pair
//                     standing alone; four to six upper-case hex digits
//
// Angle brackets, because a backslash notation would read like the paths it is meant to make
// plain ("C:\Windows" LF "otepad.exe" would read "C:\Windows\notepad.exe"); a backslash stays a
// backslash, and a '<' as well. The text is only shown this way: the key name a handler passes
// to the manager is the one it was given.
//
//   ShowText(*this, IDC_FILE_NAME, m_strFileName, pConfig->lpBinaryPathName);
//   AddRow(m_listServices, m_services.RowText(i));
#ifndef QUILLMOOR_MAINWND_SHOWNTEXT_H
#define QUILLMOOR_MAINWND_SHOWNTEXT_H

#include "framework/Framework.h"

#include <windows.h>

#include <string>

// pszText as the dialog shows it (NULL: "").
std::wstring VisibleText(LPCWSTR pszText);

// Field nID of dlg shows pszText (as VisibleText has it), and strBound, the member bound to that
// field, holds the same in the ANSI code page (exact or '?'), so that the dialog's data exchange
// finds the field up to date and leaves it alone. A field that shows the text already is not
// written: its caret and scroll position survive the refresh.
void ShowText(CWnd& dlg, int nID, CString& strBound, LPCWSTR pszText);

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

// pszText as VisibleText has it, with a line break inside every run of it without a blank that
// would be wider than half the screen in the font of message boxes: a box wraps its text only
// at blanks, and a long name alone would make it wider than the screen.
std::wstring VisibleInBox(CWnd& owner, LPCWSTR pszText);

#endif
