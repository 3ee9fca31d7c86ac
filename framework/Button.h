// CButton: a push button, check box or radio button of a dialog.
#ifndef QUILLMOOR_FRAMEWORK_BUTTON_H
#define QUILLMOOR_FRAMEWORK_BUTTON_H

#include "framework/Wnd.h"

class CButton : public CWnd {
public:
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE)
    {
        SendMessage(BM_SETSTYLE, nStyle, (LPARAM)bRedraw);
    }
    UINT GetButtonStyle() const { return (UINT)GetStyle() & 0xFFFF; }
    int GetCheck() const { return (int)SendMessage(BM_GETCHECK); }
};

#endif
