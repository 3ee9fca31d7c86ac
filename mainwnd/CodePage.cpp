#include "mainwnd/CodePage.h"

bool SurvivesCodePage(const std::wstring& text, UINT nCodePage)
{
    if (text.empty())
        return true;
    const int nWide = (int)text.size();
    const int nBytes = WideCharToMultiByte(nCodePage, 0, text.data(), nWide, nullptr, 0, nullptr,
                                           nullptr);
    if (nBytes <= 0)
        return false;
    std::string bytes((size_t)nBytes, '\0');
    if (WideCharToMultiByte(nCodePage, 0, text.data(), nWide, &bytes[0], nBytes, nullptr,
                            nullptr) != nBytes)
        return false;
    const int nBack = MultiByteToWideChar(nCodePage, 0, bytes.data(), nBytes, nullptr, 0);
    if (nBack != nWide)
        return false;
    std::wstring back((size_t)nBack, L'\0');
    MultiByteToWideChar(nCodePage, 0, bytes.data(), nBytes, &back[0], nBack);
    return back == text;
}
