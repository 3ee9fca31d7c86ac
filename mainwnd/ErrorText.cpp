#include "mainwnd/ErrorText.h"

CString ErrorText(DWORD dwError)
{
    LPSTR lpMsgBuf = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                       FORMAT_MESSAGE_FROM_SYSTEM,
                   nullptr, dwError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<LPSTR>(&lpMsgBuf), 0, nullptr);
    if (lpMsgBuf == nullptr) {
        char fallback[64];
        wsprintfA(fallback, "Error %lu.", (unsigned long)dwError);
        return CString(fallback);
    }
    CString text(lpMsgBuf);
    LocalFree(lpMsgBuf);
    return text;
}
