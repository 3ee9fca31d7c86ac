// Machine names no one should type into "Connect to", typed anyway, key by key, and what the
// dialog shows before and after "Go!!!". Shared by the scripted and the end-to-end tests.
#ifndef QUILLMOOR_TESTS_BADINPUT_BADNAMES_H
#define QUILLMOOR_TESTS_BADINPUT_BADNAMES_H

#include "tests/support/DialogDriver.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace badinput {

// What the scripted database answers for a name: an error code, or one of these.
const DWORD kConnects = 0;
const DWORD kByCodePage = 0xFFFFFFFF;   // refused as an invalid name by the dialog itself when
                                        // the ANSI code page cannot hold it, else unknown

struct BadName {
    const char* label;
    std::wstring typed;     // as the keyboard delivers it
    DWORD scripted;         // see above; the end-to-end test takes whatever Wine answers
    bool pasted = false;    // in one piece, as a paste does: Wine's edit takes about 35 s to
                            // have 10,000 characters typed one by one (it measures the whole
                            // line again for each)
};

inline std::wstring Letters(size_t count)
{
    std::wstring s;
    for (size_t i = 0; i < count; ++i)
        s += (wchar_t)(L'a' + i % 26);
    return s;
}

inline std::vector<BadName> Names()
{
    return {
        { "Empty", L"", kConnects },
        { "Blanks", L"   ", ERROR_INVALID_NAME },
        { "Long300", Letters(300), ERROR_INVALID_NAME },
        { "Long10000", Letters(10000), ERROR_INVALID_NAME, true },
        { "TwoBackslashes", L"\\\\host", RPC_S_SERVER_UNAVAILABLE },
        { "FourBackslashes", L"\\\\\\\\host", ERROR_INVALID_NAME },
        { "Cyrillic", L"\x0441\x0435\x0440\x0432\x0435\x0440", kByCodePage },      // "server"
        { "Accented", L"\x00DCn\x00EF" L"c\x00F6" L"d\x00E9", kByCodePage },
    };
}

inline std::string Label(const ::testing::TestParamInfo<BadName>& info)
{
    return info.param.label;
}

// Empties the field and types the name into it, one WM_CHAR a character as a keyboard
// would, or pastes it. Either way the edit's limit and upper-case style apply.
inline void Type(HWND hEdit, const BadName& name)
{
    SetWindowTextW(hEdit, L"");
    if (name.pasted) {
        SendMessageW(hEdit, EM_REPLACESEL, TRUE, (LPARAM)name.typed.c_str());
        return;
    }
    for (wchar_t c : name.typed)
        SendMessageW(hEdit, WM_CHAR, (WPARAM)c, 1);
}

// Whether text survives the trip through the ANSI code page unchanged: what the manager would
// be asked for is then what was typed.
inline bool SurvivesCodePage(const std::wstring& text)
{
    if (text.empty())
        return true;
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr,
                                nullptr);
    std::string ansi((size_t)n, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), &ansi[0], n, nullptr, nullptr);
    int w = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), n, nullptr, 0);
    std::wstring back((size_t)w, L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), n, &back[0], w);
    return back == text;
}

// ANSI text for a report line: bytes outside ASCII as \xNN, long text cut short.
inline std::string Printable(const std::string& text)
{
    std::string s;
    for (size_t i = 0; i < text.size() && i < 24; ++i) {
        const unsigned char c = (unsigned char)text[i];
        char buf[8];
        std::snprintf(buf, sizeof(buf), c >= 0x20 && c < 0x7F ? "%c" : "\\x%02X", c);
        s += buf;
    }
    return text.size() > 24 ? s + "..." : s;
}

// What the upper-case style and the text limit make of typed text.
inline std::wstring AsTheEditKeepsIt(const std::wstring& typed, size_t limit)
{
    std::wstring s = typed.substr(0, limit);
    if (!s.empty())
        CharUpperBuffW(&s[0], (DWORD)s.size());
    return s;
}

// Every child of the dialog as the user sees it: id, text, rows of a list, enabled, visible.
inline std::vector<std::wstring> Snapshot(HWND hDlg)
{
    std::vector<std::wstring> lines;
    for (HWND h = GetWindow(hDlg, GW_CHILD); h != NULL; h = GetWindow(h, GW_HWNDNEXT)) {
        std::wstring line = std::to_wstring(GetDlgCtrlID(h)) + L" [" +
                            testing_support::TextW(h) + L"]";
        wchar_t cls[32] = {};
        GetClassNameW(h, cls, 32);
        if (lstrcmpiW(cls, L"ListBox") == 0)
            line += L" rows " + std::to_wstring(SendMessageW(h, LB_GETCOUNT, 0, 0));
        line += IsWindowEnabled(h) ? L" enabled" : L" disabled";
        line += IsWindowVisible(h) ? L" visible" : L" hidden";
        lines.push_back(line);
    }
    return lines;
}

inline std::string Outcome(bool connected, DWORD error)
{
    return connected ? "connected" : "error " + std::to_string(error);
}

// After "Go!!!" (timer: it left a refresh timer behind).
// A refused name: one "Error" box with the information icon, owned by the dialog, and nothing
// else changed; "Connect to" keeps the text and has the focus. The caller checks the text.
inline void ExpectOneBoxAndNothingElse(HWND hDlg, const CServiceManagerDlg& dlg,
                                       const BoxCatcher& boxes,
                                       const std::vector<std::wstring>& before, bool timer)
{
    ASSERT_EQ(boxes.Count(), 1u) << driver::BoxTexts(boxes);
    EXPECT_EQ(boxes[0].captionA, "Error");
    EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
    EXPECT_EQ(boxes[0].owner, hDlg);
    EXPECT_FALSE(dlg.m_bConnected);
    EXPECT_FALSE(timer) << "a refresh timer without a connection";
    EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, IDC_CONNECT_TO));
    EXPECT_EQ(Snapshot(hDlg), before);
}

// The box with the system's text for error.
inline void ExpectRefused(HWND hDlg, const CServiceManagerDlg& dlg, const BoxCatcher& boxes,
                          const std::vector<std::wstring>& before, bool timer, DWORD error)
{
    ExpectOneBoxAndNothingElse(hDlg, dlg, boxes, before, timer);
    if (boxes.Count() == 1) {
        EXPECT_EQ(boxes[0].textA, testing_support::SystemText(error)) << "error " << error;
    }
}

// The box for a machine the system's manager cannot reach: the program's own words, naming
// what "Connect to" holds (long names cut short) and the names that would connect, and never a
// system text.
inline void ExpectUnreachable(HWND hDlg, const CServiceManagerDlg& dlg, const BoxCatcher& boxes,
                              const std::vector<std::wstring>& before, bool timer,
                              const std::string& held)
{
    ExpectOneBoxAndNothingElse(hDlg, dlg, boxes, before, timer);
    if (boxes.Count() != 1)
        return;
    const std::string& text = boxes[0].textA;
    EXPECT_NE(text.find("cannot reach other machines"), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + held.substr(0, 64)), std::string::npos) << text;
    // The names that do connect, and the field by its label.
    EXPECT_NE(text.find("\"localhost\", \".\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Connect to\""), std::string::npos) << text;
    EXPECT_EQ(text.find("\r\n"), std::string::npos) << "a system text: " << text;
}

// A name that connects: no box, connected, the list filled, "Connect to" showing the name.
inline void ExpectConnected(HWND hDlg, const CServiceManagerDlg& dlg, const BoxCatcher& boxes,
                            bool timer, const std::string& used)
{
    EXPECT_EQ(boxes.Count(), 0u) << driver::BoxTexts(boxes);
    EXPECT_TRUE(dlg.m_bConnected);
    EXPECT_TRUE(timer);
    EXPECT_FALSE(testing_support::Enabled(hDlg, IDC_CONNECT_TO));
    EXPECT_TRUE(testing_support::Enabled(hDlg, IDC_CLOSE_CONNECTION));
    EXPECT_EQ(testing_support::ItemText(hDlg, IDC_CONNECT_TO), used);
    EXPECT_GT(SendDlgItemMessageA(hDlg, IDC_SERVICE_LIST, LB_GETCOUNT, 0, 0), 0);
}

} // namespace badinput

#endif
