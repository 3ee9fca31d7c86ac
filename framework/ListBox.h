// CListBox: a list box of a dialog.
#ifndef QUILLMOOR_FRAMEWORK_LISTBOX_H
#define QUILLMOOR_FRAMEWORK_LISTBOX_H

#include "framework/Wnd.h"

class CListBox : public CWnd {
public:
    int AddString(LPCSTR lpszItem) { return (int)SendMessage(LB_ADDSTRING, 0, (LPARAM)lpszItem); }
    int AddString(LPCWSTR lpszItem)
    {
        return (int)::SendMessageW(m_hWnd, LB_ADDSTRING, 0, (LPARAM)lpszItem);
    }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    int GetCount() const { return (int)SendMessage(LB_GETCOUNT); }
    int GetCurSel() const { return (int)SendMessage(LB_GETCURSEL); }
    int SetCurSel(int nSelect) { return (int)SendMessage(LB_SETCURSEL, (WPARAM)nSelect); }
    int GetTopIndex() const { return (int)SendMessage(LB_GETTOPINDEX); }
    void SetHorizontalExtent(int cxExtent) { SendMessage(LB_SETHORIZONTALEXTENT, (WPARAM)cxExtent); }
    int GetHorizontalExtent() const { return (int)SendMessage(LB_GETHORIZONTALEXTENT); }
    void GetText(int nIndex, std::wstring& rString) const
    {
        int n = (int)::SendMessageW(m_hWnd, LB_GETTEXTLEN, (WPARAM)nIndex, 0);
        if (n < 0) {
            rString.clear();
            return;
        }
        rString.assign((size_t)n + 1, L'\0');
        n = (int)::SendMessageW(m_hWnd, LB_GETTEXT, (WPARAM)nIndex, (LPARAM)&rString[0]);
        rString.resize(n > 0 ? (size_t)n : 0);
    }
};

#endif
