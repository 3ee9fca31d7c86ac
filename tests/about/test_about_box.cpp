// The about box: its texts after it starts, its mail link, its mirrored layout, the ways it
// ends, and the two ways the main window opens it. No shell request leaves the program.
#include "dialogs/AboutBoxDlg.h"
#include "mainwnd/ServiceManagerDlg.h"
#include "res/resource.h"
#include "tests/about/MainWindow.h"
#include "tests/about/NextDialog.h"
#include "tests/about/ShellRecorder.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/WindowHelpers.h"

#include "BuildSettings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using testing_support::Click;
using testing_support::ItemText;
using testing_support::RunModal;
using testing_support::Text;

namespace {

// The application object, as the program has one: the about box's owner is its main window.
CWinApp g_app;

const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kPurple = RGB(128, 0, 128);
const char kMailTarget[] = "mailto:" QUILLMOOR_MAIL "?subject=Quillmoor 0.6";

// "Mmm dd yyyy" as compilers write __DATE__: an English month, the day in two places with a
// space in front of days below 10, the year in four digits.
bool IsCompilerDate(const std::string& s)
{
    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    if (s.size() != 11 || s[3] != ' ' || s[6] != ' ')
        return false;
    bool month = false;
    for (const char* m : months)
        month = month || s.compare(0, 3, m) == 0;
    auto digit = [&](size_t i) { return std::isdigit((unsigned char)s[i]) != 0; };
    const bool day = digit(5) && (s[4] == ' ' ? s[5] != '0' : (s[4] >= '1' && s[4] <= '3'));
    return month && day && digit(7) && digit(8) && digit(9) && digit(10);
}


HWND ChildWithText(HWND h, const std::string& text)
{
    for (HWND c : testing_support::ChildWindows(h))
        if (Text(c) == text)
            return c;
    return NULL;
}

CStaticLink* MailLink(HWND hAbout)
{
    CWnd* p = CWnd::FromHandlePermanent(GetDlgItem(hAbout, IDC_MAIL_LINK));
    return p != nullptr && p->IsKindOf(RUNTIME_CLASS(CStaticLink)) ? static_cast<CStaticLink*>(p) : nullptr;
}

// The text colour the link is painted in now (the dialog's colour request for it).
COLORREF PaintedColour(HWND hCtl)
{
    HDC dc = CreateCompatibleDC(nullptr);
    SetTextColor(dc, RGB(1, 2, 3));
    HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
    SendMessageW(GetParent(hCtl), WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)hCtl);
    COLORREF c = GetTextColor(dc);
    SelectObject(dc, font);
    DeleteDC(dc);
    return c;
}

void ClickLink(HWND hCtl)
{
    SendMessageW(hCtl, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageW(hCtl, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
}

TEST(AboutBox, DateCheckTellsTheCompilersFormatApart)
{
    EXPECT_TRUE(IsCompilerDate("Jan  1 2026"));
    EXPECT_TRUE(IsCompilerDate("Dec 31 1999"));
    EXPECT_FALSE(IsCompilerDate("Jan 01 2026"));
    EXPECT_FALSE(IsCompilerDate("Jan 1 2026"));
    EXPECT_FALSE(IsCompilerDate("010101"));
}

TEST(AboutBox, ShowsVersionBuildDateAndMailAddress)
{
    CAboutBoxDlg dlg;
    bool ran = false;
    RunModal(dlg, [&](HWND h) {
        ran = true;
        EXPECT_EQ(ItemText(h, IDC_VERSION), "Quillmoor Version 0.6");
        const std::string built = ItemText(h, IDC_BUILD_DATE);
        ASSERT_EQ(built.compare(0, 12, "Compiled on "), 0) << built;
        EXPECT_TRUE(IsCompilerDate(built.substr(12))) << built;
        EXPECT_EQ(ItemText(h, IDC_MAIL_LINK), QUILLMOOR_MAIL);
        EXPECT_NE(ChildWithText(h, QUILLMOOR_COPYRIGHT), (HWND)NULL);
        for (HWND c : testing_support::ChildWindows(h)) {
            EXPECT_NE(Text(c), "Quillmoor Version");
            EXPECT_NE(Text(c), "Compiled on 010101");
        }
        EXPECT_NE(MailLink(h), nullptr);
        EXPECT_EQ(GetFocus(), GetDlgItem(h, IDOK));
    });
    EXPECT_TRUE(ran);
}

TEST(AboutBox, MailLinkOpensAMailWhoseSubjectNamesTheVersion)
{
    ShellRecorder shell;
    ASSERT_TRUE(shell.Installed());
    BoxCatcher boxes;
    CAboutBoxDlg dlg;
    RunModal(dlg, [&](HWND h) { ClickLink(GetDlgItem(h, IDC_MAIL_LINK)); });
    ASSERT_EQ(shell.Requests().size(), 1u);
    EXPECT_EQ(shell.Requests()[0].file, std::optional<std::string>(kMailTarget));
    EXPECT_EQ(shell.Requests()[0].verb, std::optional<std::string>("open"));
    EXPECT_EQ(shell.Requests()[0].owner, (HWND)NULL);
    EXPECT_EQ(ApartmentName(shell.Requests()[0].apartment),
              ApartmentName(Apartment::SingleThreaded));
    EXPECT_EQ(boxes.Count(), 0u);
}

// Takes the strings from a module that has no string 109 while the box starts.
class AboutBoxWithoutVersion : public CAboutBoxDlg {
public:
    explicit AboutBoxWithoutVersion(HINSTANCE hNoStrings) : m_hNoStrings(hNoStrings) {}
    CLinkTarget Target() const { return m_mailLink.m_target; }

protected:
    BOOL OnInitDialog() override
    {
        HINSTANCE saved = g_app.m_hInstance;
        g_app.m_hInstance = m_hNoStrings;
        BOOL result = CAboutBoxDlg::OnInitDialog();
        g_app.m_hInstance = saved;
        return result;
    }

private:
    HINSTANCE m_hNoStrings;
};

TEST(AboutBox, MissingVersionStringLeavesBothPlacesEmpty)
{
    // Any module without a string table will do; the precondition says this one has none.
    HMODULE hNoStrings = LoadLibraryExA("version.dll", NULL, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(hNoStrings, (HMODULE)NULL);
    ASSERT_TRUE(LoadResourceStringW(hNoStrings, IDS_VERSION).empty());

    ShellRecorder shell;
    ASSERT_TRUE(shell.Installed());
    AboutBoxWithoutVersion dlg(hNoStrings);
    RunModal(dlg, [&](HWND h) {
        EXPECT_EQ(ItemText(h, IDC_VERSION), "Quillmoor Version ");
        EXPECT_EQ(dlg.Target(), "mailto:" QUILLMOOR_MAIL "?subject=Quillmoor ");
        ClickLink(GetDlgItem(h, IDC_MAIL_LINK));
    });
    EXPECT_EQ(shell.Files(), (std::vector<std::string>{ "mailto:" QUILLMOOR_MAIL "?subject=Quillmoor " }));
    FreeLibrary(hNoStrings);
}

TEST(AboutBox, LinkIsBlueAgainEachTimeTheBoxOpens)
{
    ShellRecorder shell;
    ASSERT_TRUE(shell.Installed());
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        CAboutBoxDlg dlg;
        RunModal(dlg, [&](HWND h) {
            HWND hLink = GetDlgItem(h, IDC_MAIL_LINK);
            EXPECT_EQ(PaintedColour(hLink), kBlue);
            ClickLink(hLink);
            EXPECT_EQ(PaintedColour(hLink), kPurple);
        });
    }
    EXPECT_EQ(shell.Files(), (std::vector<std::string>{ kMailTarget, kMailTarget }));
}

// Mirrored: the template puts "e-mail:" at x 77 and the address at x 36, counted from the
// right edge, so on screen the label comes first.
TEST(AboutBox, EmailLabelStandsLeftOfTheAddress)
{
    CAboutBoxDlg dlg;
    RunModal(dlg, [&](HWND h) {
        EXPECT_TRUE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
        HWND label = ChildWithText(h, "e-mail:");
        ASSERT_NE(label, (HWND)NULL);
        RECT rLabel, rLink;
        GetWindowRect(label, &rLabel);
        GetWindowRect(GetDlgItem(h, IDC_MAIL_LINK), &rLink);
        EXPECT_LE(rLabel.right, rLink.left);
        EXPECT_LT(rLabel.left, rLink.left);
    });
}

TEST(AboutBox, OkEscapeAndTheCloseBoxEndIt)
{
    struct Case {
        const char* name;
        void (*act)(HWND);
        INT_PTR result;
    } cases[] = {
        { "OK", [](HWND h) { Click(h, IDOK); }, IDOK },
        { "Esc", [](HWND h) { PressDialogKey(h, VK_ESCAPE); }, IDCANCEL },
        { "close box", [](HWND h) { SendMessageW(h, WM_SYSCOMMAND, SC_CLOSE, 0); }, IDCANCEL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAboutBoxDlg dlg;
        bool ended = false;
        INT_PTR result = RunModal(dlg, [&](HWND h) {
            c.act(h);
            testing_support::Pump();      // the close box's cancel arrives as a posted command
            ended = !IsWindowVisible(h);  // EndDialog hides it; it goes once its loop is left
        });
        EXPECT_TRUE(ended);
        EXPECT_EQ(result, c.result);
    }
}

// ------------------------------------------------------------------------------------------
// Opened from the main window

// What the about box showed, from inside its loop; it is then ended with OK.
struct AboutSeen {
    std::string version;
    bool link = false;
};

void ExpectAboutBoxFrom(HWND hMain, const NextDialog& next, const AboutSeen& seen)
{
    ASSERT_TRUE(next.Seen());
    EXPECT_EQ(next.Caption(), L"\u041E \u043F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u0435...");
    EXPECT_EQ(next.Owner(), hMain);
    EXPECT_TRUE(next.OwnerDisabled());
    EXPECT_EQ(seen.version, "Quillmoor Version 0.6");
    EXPECT_TRUE(seen.link);
    EXPECT_TRUE(IsWindowEnabled(hMain));
    EXPECT_TRUE(IsWindowVisible(hMain));
}

std::function<void(HWND)> LookAndClose(AboutSeen& seen)
{
    return [&seen](HWND hAbout) {
        seen.version = ItemText(hAbout, IDC_VERSION);
        seen.link = MailLink(hAbout) != nullptr;
        Click(hAbout, IDOK);
    };
}

TEST(MainWindowAbout, AboutButtonOpensTheBoxOverTheMainWindow)
{
    BoxCatcher boxes;
    WithMainWindow([&](CServiceManagerDlg&, HWND hMain) {
        AboutSeen seen;
        NextDialog next(LookAndClose(seen));
        Click(hMain, IDC_ABOUT);
        ExpectAboutBoxFrom(hMain, next, seen);
    });
    EXPECT_EQ(boxes.Count(), 0u);
}

// The system menu's entry; the low four bits of a system command belong to the system.
TEST(MainWindowAbout, SystemMenuEntryOpensTheSameBox)
{
    for (UINT command : { (UINT)IDM_ABOUT, (UINT)IDM_ABOUT | 0x0003 }) {
        SCOPED_TRACE(command);
        WithMainWindow([&](CServiceManagerDlg&, HWND hMain) {
            AboutSeen seen;
            NextDialog next(LookAndClose(seen));
            SendMessageW(hMain, WM_SYSCOMMAND, command, 0);
            ExpectAboutBoxFrom(hMain, next, seen);
        });
    }
}

TEST(MainWindowAbout, OtherSystemCommandsKeepTheirUsualEffect)
{
    WithMainWindow([&](CServiceManagerDlg&, HWND hMain) {
        NextDialog next([](HWND) {});
        SendMessageW(hMain, WM_SYSCOMMAND, SC_CLOSE, 0);
        testing_support::Pump();
        EXPECT_FALSE(next.Seen());
        EXPECT_FALSE(IsWindowVisible(hMain));  // closed, as by its close box
    });
}

} // namespace
