// GDI wrappers: CFont owns its font (deleted with the object unless borrowed through
// FromHandle); CDC borrows a device context; CPaintDC begins and ends painting; CClientDC
// holds a window's client-area context (GetDC) and releases it.
#ifndef QUILLMOOR_FRAMEWORK_GDI_H
#define QUILLMOOR_FRAMEWORK_GDI_H

#include "framework/Object.h"

class CWnd;

class CFont : public CObject {
public:
    CFont() : m_hObject(NULL) {}
    ~CFont() override { DeleteObject(); }

    HFONT m_hObject;
    HFONT GetSafeHandle() const { return m_hObject; }
    operator HFONT() const { return m_hObject; }

    BOOL CreateFontIndirect(const LOGFONTA* lpLogFont);
    BOOL CreateFontIndirect(const LOGFONTW* lpLogFont);
    BOOL Attach(HFONT hFont);
    HFONT Detach();
    BOOL DeleteObject();
    int GetLogFont(LOGFONTA* pLogFont) const;

    static CFont* FromHandle(HFONT hFont);
    static void DeleteTempMap();
};

class CDC {
public:
    CDC() : m_hDC(NULL) {}
    virtual ~CDC() {}

    HDC m_hDC;
    HDC GetSafeHdc() const { return m_hDC; }
    operator HDC() const { return m_hDC; }

    void Attach(HDC hDC) { m_hDC = hDC; }
    HDC Detach() { HDC h = m_hDC; m_hDC = NULL; return h; }

    HFONT SelectObject(CFont* pFont);
    COLORREF SetTextColor(COLORREF crColor);
    int SetBkMode(int nBkMode);
    BOOL DrawIcon(int x, int y, HICON hIcon);

private:
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
};

class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd* pWnd);
    ~CClientDC() override;

private:
    HWND m_hWnd;
};

class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps;

private:
    HWND m_hWnd;
};

#endif
