#include "mainwnd/CodePage.h"

std::wstring ThroughCodePage(const std::wstring& text, UINT nCodePage)
{
    if (text.empty())
        return text;
    const int nWide = (int)text.size();
    const int nBytes = WideCharToMultiByte(nCodePage, 0, text.data(), nWide, nullptr, 0, nullptr,
                                           nullptr);
    if (nBytes <= 0)
        return std::wstring();
    std::string bytes((size_t)nBytes, '\0');
    if (WideCharToMultiByte(nCodePage, 0, text.data(), nWide, &bytes[0], nBytes, nullptr,
                            nullptr) != nBytes)
        return std::wstring();
    const int nBack = MultiByteToWideChar(nCodePage, 0, bytes.data(), nBytes, nullptr, 0);
    if (nBack <= 0)
        return std::wstring();
    std::wstring back((size_t)nBack, L'\0');
    MultiByteToWideChar(nCodePage, 0, bytes.data(), nBytes, &back[0], nBack);
    return back;
}

bool SurvivesCodePage(const std::wstring& text, UINT nCodePage)
{
    return text.empty() || ThroughCodePage(text, nCodePage) == text;
}
