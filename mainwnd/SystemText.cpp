#include "mainwnd/SystemText.h"

#include <vector>

std::wstring SystemErrorText(DWORD dwError)
{
    LPWSTR lpMsgBuf = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_FROM_SYSTEM,
                   nullptr, dwError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<LPWSTR>(&lpMsgBuf), 0, nullptr);
    if (lpMsgBuf == nullptr)
        return std::wstring();
    std::wstring text(lpMsgBuf);
    LocalFree(lpMsgBuf);
    return text;
}

std::wstring ErrorMessage(DWORD dwError)
{
    std::wstring text = SystemErrorText(dwError);
    if (text.empty()) {
        wchar_t fallback[32];
        wsprintfW(fallback, L"Error %lu.", (unsigned long)dwError);
        text = fallback;
    }
    return text;
}

CString ErrorText(DWORD dwError)
{
    const std::wstring text = ErrorMessage(dwError);
    const int cch = static_cast<int>(text.size());
    int cb = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), cch, nullptr, 0,
                                 nullptr, nullptr);
    if (cb <= 0)   // a code page that takes no flags (UTF-8)
        cb = WideCharToMultiByte(CP_ACP, 0, text.data(), cch, nullptr, 0, nullptr, nullptr);
    if (cb <= 0)
        return CString();
    std::vector<char> bytes(static_cast<size_t>(cb));
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), cch, bytes.data(), cb,
                            nullptr, nullptr) <= 0)
        WideCharToMultiByte(CP_ACP, 0, text.data(), cch, bytes.data(), cb, nullptr, nullptr);
    return CString(bytes.data(), cb);
}
