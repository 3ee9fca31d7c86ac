// The machine-name check of "Go!!!" under the ANSI code pages a Windows machine may run with,
// Windows 10's UTF-8 among them. Wine's conversions accept flags that Windows refuses for some
// code pages, so a check that only ran under Wine's own code page would prove nothing: the
// program's conversions go through a stand-in that answers as Windows documents it, for the
// code page under test, while the dialog runs.
#include "tests/about/ImportPatch.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/DialogDriver.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using fakes::Call;
using testing_support::ItemText;

UINT s_nCodePage = CP_ACP;
decltype(&::WideCharToMultiByte) s_pfnRealToBytes = nullptr;
decltype(&::MultiByteToWideChar) s_pfnRealToWide = nullptr;

UINT Resolve(UINT nCodePage)
{
    return nCodePage == CP_ACP || nCodePage == CP_THREAD_ACP ? s_nCodePage : nCodePage;
}

// Code pages for which WideCharToMultiByte takes no flags and no default character: UTF-7,
// UTF-8, symbol, the ISO-2022 family and the ISCII ones.
bool TakesNoFlags(UINT nCodePage)
{
    return nCodePage == CP_UTF7 || nCodePage == CP_UTF8 || nCodePage == 42 ||
           (nCodePage >= 50220 && nCodePage <= 50229) ||
           (nCodePage >= 57002 && nCodePage <= 57011);
}

int WINAPI StrictToBytes(UINT nCodePage, DWORD dwFlags, LPCWCH pWide, int nWide, LPSTR pBytes,
                         int nBytes, LPCCH pDefault, LPBOOL pUsedDefault)
{
    nCodePage = Resolve(nCodePage);
    if (TakesNoFlags(nCodePage)) {
        const DWORD dwAllowed = nCodePage == CP_UTF8 ? 0x80 : 0;   // WC_ERR_INVALID_CHARS (Vista)
        if ((dwFlags & ~dwAllowed) != 0) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
        if (pDefault != nullptr || pUsedDefault != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    return s_pfnRealToBytes(nCodePage, dwFlags, pWide, nWide, pBytes, nBytes, pDefault,
                            pUsedDefault);
}

int WINAPI StrictToWide(UINT nCodePage, DWORD dwFlags, LPCCH pBytes, int nBytes, LPWSTR pWide,
                        int nWide)
{
    return s_pfnRealToWide(Resolve(nCodePage), dwFlags, pBytes, nBytes, pWide, nWide);
}

// The program's conversions answer as Windows does under code page nCodePage.
class ScopedCodePage {
public:
    explicit ScopedCodePage(UINT nCodePage)
        : m_toBytes("kernel32.dll", "WideCharToMultiByte", (void*)&StrictToBytes),
          m_toWide("kernel32.dll", "MultiByteToWideChar", (void*)&StrictToWide)
    {
        s_nCodePage = nCodePage;
        s_pfnRealToBytes = m_toBytes.Original<decltype(&::WideCharToMultiByte)>();
        s_pfnRealToWide = m_toWide.Original<decltype(&::MultiByteToWideChar)>();
    }
    ~ScopedCodePage() { s_nCodePage = CP_ACP; }
    bool Installed() const { return m_toBytes.Installed() && m_toWide.Installed(); }

private:
    ScopedImportPatch m_toBytes;
    ScopedImportPatch m_toWide;
};

struct Case {
    UINT nCodePage;
    const wchar_t* pszName;   // nullptr: the local computer name
    bool bReachesManager;
};

// By hand, from the code pages' tables: a name goes on only if every character has its own
// byte sequence there (no best fit, no default character).
const Case kCases[] = {
    { 1251, nullptr, true },         { 1251, L"QMHOST", true },
    { 1251, L"\x0421\x0415\x0420\x0412\x0415\x0420", true },   // СЕРВЕР
    { 1251, L"\x00DCN\x00CF" L"C\x00D6" L"D\x00C9", false },   // ÜNÏCÖDÉ, best fit "UNICODE"
    { 1252, nullptr, true },         { 1252, L"QMHOST", true },
    { 1252, L"\x00DCN\x00CF" L"C\x00D6" L"D\x00C9", true },
    { 1252, L"\x0421\x0415\x0420\x0412\x0415\x0420", false },
    { 932, nullptr, true },          { 932, L"QMHOST", true },
    { 932, L"\x30B5\x30FC\x30D0", true },                        // サーバ
    { 932, L"\x00DCN\x00CF" L"C\x00D6" L"D\x00C9", false },
    { 65001, nullptr, true },        { 65001, L"QMHOST", true },
    { 65001, L"\x00DCN\x00CF" L"C\x00D6" L"D\x00C9", true },
    { 65001, L"\x0421\x0415\x0420\x0412\x0415\x0420", true },
    { 65001, L"\x30B5\x30FC\x30D0", true },
    { 65001, L"QM\xD800HOST", false },                           // a lone surrogate
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << "code page " << c.nCodePage << ", ";
    if (c.pszName == nullptr) {
        *os << "the local computer name";
        return;
    }
    *os << "U+";
    for (const wchar_t* p = c.pszName; *p != 0; ++p) {
        char hex[8];
        wsprintfA(hex, "%04X ", (unsigned)*p);
        *os << hex;
    }
}

class CodePageName : public ::testing::TestWithParam<Case> {};

TEST_P(CodePageName, GoesOnOnlyWhenEveryCharacterHasItsOwnBytes)
{
    const Case& c = GetParam();
    fakes::ScopedFakeApi fake;
    fake.SetUnknownMachineError(RPC_S_SERVER_UNAVAILABLE);
    BoxCatcher boxes;
    ScopedCodePage codePage(c.nCodePage);
    ASSERT_TRUE(codePage.Installed());

    CServiceManagerDlg dlg;
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        // Right after start "Connect to" holds the local name, as typed by nobody.
        if (c.pszName != nullptr)
            SetDlgItemTextW(hDlg, IDC_CONNECT_TO, c.pszName);
        driver::Connect(hDlg);
        const int nOpens = fake.CallCount(Call::OpenSCManagerA);
        if (c.bReachesManager) {
            EXPECT_EQ(nOpens, 1) << "refused under code page " << c.nCodePage << ": "
                                 << driver::BoxTexts(boxes);
            if (c.pszName == nullptr) {
                EXPECT_TRUE(dlg.m_bConnected) << driver::BoxTexts(boxes);
            }
        } else {
            EXPECT_EQ(nOpens, 0) << "reached the manager under code page " << c.nCodePage;
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes[0].textA, testing_support::SystemText(ERROR_INVALID_NAME));
            EXPECT_FALSE(dlg.m_bConnected);
        }
        if (dlg.m_bConnected)
            testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
    });
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

std::string Label(const ::testing::TestParamInfo<Case>& info)
{
    return "cp" + std::to_string(info.param.nCodePage) + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(All, CodePageName, ::testing::ValuesIn(kCases), Label);

} // namespace
