#include "mainwnd/SystemText.h"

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
