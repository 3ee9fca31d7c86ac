#include "framework/String.h"
#include "framework/WinApp.h"

#include <cstdlib>

UINT CString::GetConversionCodePage()
{
    // Windows 2000 and later convert with the thread's ANSI code page; earlier systems have no
    // CP_THREAD_ACP, so there the thread locale's default ANSI code page is asked for.
    static UINT s_codePage = 0;
    static bool s_chosen = false;
    if (!s_chosen) {
        OSVERSIONINFOA vi = {};
        vi.dwOSVersionInfoSize = sizeof(vi);
        if (GetVersionExA(&vi) && vi.dwPlatformId == VER_PLATFORM_WIN32_NT && vi.dwMajorVersion >= 5) {
            s_codePage = CP_THREAD_ACP;
        } else {
            char buf[8] = {};
            UINT cp = 0;
            if (GetLocaleInfoA(GetThreadLocale(), LOCALE_IDEFAULTANSICODEPAGE, buf, sizeof(buf)) > 0)
                cp = (UINT)std::atoi(buf);
            s_codePage = cp != 0 ? cp : GetACP();
        }
        s_chosen = true;
    }
    return s_codePage;
}

std::wstring LoadResourceStringW(HINSTANCE hInst, UINT nID)
{
    // Strings are stored sixteen to a block, each as a length word and that many UTF-16 units.
    HRSRC hRes = FindResourceW(hInst, MAKEINTRESOURCEW((nID >> 4) + 1), (LPCWSTR)RT_STRING);
    if (hRes == NULL)
        return std::wstring();
    HGLOBAL hData = LoadResource(hInst, hRes);
    const WCHAR* p = hData ? static_cast<const WCHAR*>(LockResource(hData)) : nullptr;
    if (p == nullptr)
        return std::wstring();
    const WCHAR* end = p + SizeofResource(hInst, hRes) / sizeof(WCHAR);
    for (UINT i = 0; i < (nID & 15); ++i) {
        if (p >= end)
            return std::wstring();
        p += 1 + *p;
    }
    if (p >= end || p + 1 + *p > end)
        return std::wstring();
    return std::wstring(p + 1, p + 1 + *p);
}

BOOL CString::LoadString(UINT nID)
{
    m_str.clear();
    std::wstring text = LoadResourceStringW(CWinApp::GetResourceHandle(), nID);
    if (text.empty())
        return FALSE;
    m_str = AnsiFromWide(text, GetConversionCodePage());
    return m_str.empty() ? FALSE : TRUE;
}

int WideToAnsi(UINT nCodePage, LPCWSTR pch, int nLength, LPSTR pBytes, int cbBytes)
{
    if (nLength == 0)
        return 0;
    const int n = WideCharToMultiByte(nCodePage, WC_NO_BEST_FIT_CHARS, pch, nLength, pBytes,
                                      cbBytes, nullptr, nullptr);
    if (n == 0 && GetLastError() == ERROR_INVALID_FLAGS)
        return WideCharToMultiByte(nCodePage, 0, pch, nLength, pBytes, cbBytes, nullptr, nullptr);
    return n;
}

std::string AnsiFromWide(const std::wstring& text, UINT nCodePage)
{
    const int nWide = (int)text.size();
    const int n = WideToAnsi(nCodePage, text.data(), nWide, nullptr, 0);
    if (n <= 0)
        return std::string();
    std::string bytes((size_t)n, '\0');
    const int nDone = WideToAnsi(nCodePage, text.data(), nWide, &bytes[0], n);
    bytes.resize(nDone > 0 ? (size_t)nDone : 0);
    return bytes;
}

std::wstring WideFromAnsi(LPCSTR psz, UINT nCodePage)
{
    const int n = MultiByteToWideChar(nCodePage, 0, psz, -1, nullptr, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring text((size_t)n, L'\0');
    MultiByteToWideChar(nCodePage, 0, psz, -1, &text[0], n);
    text.resize((size_t)n - 1);
    return text;
}
