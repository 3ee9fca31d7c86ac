// CString: a single-byte (ANSI) string. Texts from the string table, stored as UTF-16, are
// converted with one code page that is chosen at the first conversion (see String.cpp); every
// conversion to ANSI here is exact or '?' (WideToAnsi).
#ifndef QUILLMOOR_FRAMEWORK_STRING_H
#define QUILLMOOR_FRAMEWORK_STRING_H

#include <windows.h>
#include <string>

class CString {
public:
    CString() {}
    CString(LPCSTR psz) : m_str(psz ? psz : "") {}
    CString(LPCSTR pch, int nLength) : m_str(pch, pch + nLength) {}
    CString(const std::string& s) : m_str(s) {}

    int GetLength() const { return (int)m_str.size(); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }

    operator LPCSTR() const { return m_str.c_str(); }
    LPCSTR GetString() const { return m_str.c_str(); }
    const std::string& Str() const { return m_str; }
    char operator[](int i) const { return m_str[(size_t)i]; }

    CString& operator=(LPCSTR psz) { m_str = psz ? psz : ""; return *this; }
    CString& operator+=(LPCSTR psz) { if (psz) m_str += psz; return *this; }
    CString& operator+=(const CString& s) { m_str += s.m_str; return *this; }
    CString& operator+=(char ch) { m_str += ch; return *this; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_str + b.m_str); }
    friend CString operator+(const CString& a, LPCSTR b) { CString r(a); r += b; return r; }
    friend CString operator+(LPCSTR a, const CString& b) { CString r(a); r += b; return r; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, LPCSTR b) { return a.m_str == (b ? b : ""); }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, LPCSTR b) { return !(a == b); }

    // Loads string nID of the application's string table. A missing or empty string leaves
    // this string empty and returns FALSE.
    BOOL LoadString(UINT nID);

    // The code page string-table texts are converted with; chosen once per process.
    static UINT GetConversionCodePage();

private:
    std::string m_str;
};

// Reads string nID of module hInst as UTF-16 (empty when missing).
std::wstring LoadResourceStringW(HINSTANCE hInst, UINT nID);

// Converts nLength UTF-16 units into code page nCodePage, as WideCharToMultiByte does (cbBytes
// 0 asks for the size), except that a character the code page cannot hold becomes its default
// character ('?'), never a look-alike ("HXsvch\u014Dst" must not read "HXsvchost"). Code pages
// that refuse WC_NO_BEST_FIT_CHARS (UTF-8 among them) hold every character and convert plainly.
int WideToAnsi(UINT nCodePage, LPCWSTR pch, int nLength, LPSTR pBytes, int cbBytes);
std::string AnsiFromWide(const std::wstring& text, UINT nCodePage = CP_ACP);
// The NUL-terminated text psz of code page nCodePage in UTF-16 ("" when it converts to nothing).
std::wstring WideFromAnsi(LPCSTR psz, UINT nCodePage = CP_ACP);

#endif
