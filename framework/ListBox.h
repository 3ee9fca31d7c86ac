// CListBox: a list box of a dialog.
#ifndef QUILLMOOR_FRAMEWORK_LISTBOX_H
#define QUILLMOOR_FRAMEWORK_LISTBOX_H

#include "framework/Wnd.h"

class CListBox : public CWnd {
public:
    int AddString(LPCSTR lpszItem) { return (int)SendMessage(LB_ADDSTRING, 0, (LPARAM)lpszItem); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return (int)SendMessage(LB_GETCOUNT); }
    int GetCurSel() const { return (int)SendMessage(LB_GETCURSEL); }
    int SetCurSel(int nSelect) { return (int)SendMessage(LB_SETCURSEL, (WPARAM)nSelect); }
    int GetTopIndex() const { return (int)SendMessage(LB_GETTOPINDEX); }
    void GetText(int nIndex, CString& rString) const
    {
        int n = (int)SendMessage(LB_GETTEXTLEN, (WPARAM)nIndex);
        if (n < 0) {
            rString.Empty();
            return;
        }
        std::string buf((size_t)n + 1, '\0');
        n = (int)SendMessage(LB_GETTEXT, (WPARAM)nIndex, (LPARAM)&buf[0]);
        buf.resize(n > 0 ? (size_t)n : 0);
        rString = CString(buf);
    }
};

#endif
