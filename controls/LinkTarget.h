// CLinkTarget: the text a hyperlink opens. It is a CString, so the owner assigns it, loads it
// from the string table or reads a window's text into it like any string; Open hands it to the
// shell. A class derived from it may open its text in another way.
#ifndef QUILLMOOR_CONTROLS_LINKTARGET_H
#define QUILLMOOR_CONTROLS_LINKTARGET_H

#include "framework/String.h"

class CLinkTarget : public CString {
public:
    CLinkTarget() {}
    CLinkTarget(LPCSTR lpszText) : CString(lpszText) {}

    using CString::operator=;
    CLinkTarget& operator=(const CString& s)
    {
        CString::operator=(s);
        return *this;
    }

    // Asks the shell to open the text ("open" verb, no owner window), inside a COM apartment
    // (the thread's own if it has one). Returns what the shell returns (above 32 on success),
    // or null without asking when there is no text.
    virtual HINSTANCE Open();
};

#endif
