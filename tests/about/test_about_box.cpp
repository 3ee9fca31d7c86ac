// The about box: its texts after it starts, its mail link, its mirrored layout, the ways it
// ends, and the two ways the main window opens it. No shell request leaves the program.
#include "dialogs/AboutBoxDlg.h"
#include "mainwnd/ServiceManagerDlg.h"
#include "res/resource.h"
#include "tests/about/MainWindow.h"
#include "tests/about/ImportPatch.h"
#include "tests/about/NextDialog.h"
#include "tests/about/ShellRecorder.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/WindowHelpers.h"

#include "BuildSettings.h"

#include <oleacc.h>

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

// Mirrored: the template puts "e-mail:" at x 77 and the address at x 30, counted from the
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
// The mail link from the keyboard

// DrawFocusRect calls of this program, by window.
struct FocusRects {
    static FocusRects* s_current;
    std::vector<std::pair<HWND, RECT>> calls;
    ScopedImportPatch patch{ "user32.dll", "DrawFocusRect", (void*)&Record };

    FocusRects() { s_current = this; }
    ~FocusRects() { s_current = nullptr; }
    static BOOL WINAPI Record(HDC hdc, const RECT* rc)
    {
        if (s_current != nullptr && rc != nullptr)
            s_current->calls.push_back({ WindowFromDC(hdc), *rc });
        return TRUE;
    }
    size_t CountFor(HWND h) const
    {
        size_t n = 0;
        for (const auto& c : calls)
            n += c.first == h ? 1 : 0;
        return n;
    }
};
FocusRects* FocusRects::s_current = nullptr;

// Tab goes from OK to the link and back; with the focus the link shows a focus rectangle
// inside itself, and without it none.
TEST(AboutBoxKeyboard, TabReachesTheLinkWhichShowsItHasTheFocus)
{
    FocusRects rects;
    ASSERT_TRUE(rects.patch.Installed());
    CAboutBoxDlg dlg;
    RunModal(dlg, [&](HWND h) {
        HWND link = GetDlgItem(h, IDC_MAIL_LINK);
        ASSERT_EQ(GetFocus(), GetDlgItem(h, IDOK));
        testing_support::Pump();
        EXPECT_EQ(rects.CountFor(link), 0u);

        PressDialogKey(h, VK_TAB);
        testing_support::Pump();
        ASSERT_EQ(GetFocus(), link);
        ASSERT_GE(rects.CountFor(link), 1u) << "no focus rectangle";
        RECT client;
        GetClientRect(link, &client);
        const RECT drawn = rects.calls.back().second;
        EXPECT_TRUE(drawn.left >= client.left && drawn.top >= client.top &&
                    drawn.right <= client.right && drawn.bottom <= client.bottom &&
                    drawn.right > drawn.left && drawn.bottom > drawn.top);

        rects.calls.clear();
        PressDialogKey(h, VK_TAB);
        testing_support::Pump();
        EXPECT_EQ(GetFocus(), GetDlgItem(h, IDOK));
        EXPECT_EQ(rects.CountFor(link), 0u) << "the rectangle stays without the focus";
        EXPECT_TRUE(IsWindowVisible(h));
    });
}

// Enter and Space open the link once each, as a click does, and Enter does not press OK; a
// key held down opens it once.
TEST(AboutBoxKeyboard, EnterAndSpaceOpenTheLink)
{
    ShellRecorder shell;
    ASSERT_TRUE(shell.Installed());
    BoxCatcher boxes;
    CAboutBoxDlg dlg;
    bool open = false;
    RunModal(dlg, [&](HWND h) {
        HWND link = GetDlgItem(h, IDC_MAIL_LINK);
        PressDialogKey(h, VK_TAB);
        ASSERT_EQ(GetFocus(), link);

        PressDialogKey(h, VK_RETURN);
        testing_support::Pump();
        EXPECT_EQ(shell.Files(), (std::vector<std::string>{ kMailTarget }));
        PressDialogKey(h, VK_SPACE);
        testing_support::Pump();
        EXPECT_EQ(shell.Files(), (std::vector<std::string>(2, kMailTarget)));
        // Repeats of a key that is down already.
        SendMessageW(link, WM_KEYDOWN, VK_RETURN, 0x40000001);
        SendMessageW(link, WM_KEYDOWN, VK_SPACE, 0x40000001);
        EXPECT_EQ(shell.Files().size(), 2u);

        EXPECT_EQ(PaintedColour(link), kPurple);
        open = IsWindowVisible(h) != FALSE;
    });
    EXPECT_TRUE(open) << "Enter on the link ended the box";
    EXPECT_EQ(boxes.Count(), 0u);
}

// The link is read as a link, named by its address; its default action is "Jump", and doing it
// opens the link, which is "traversed" from then on.
TEST(AboutBoxKeyboard, ScreenReadersReadALinkAndCanFollowIt)
{
    static const IID kIID_IAccessible = { 0x618736E0, 0x3C3D, 0x11CF,
                                          { 0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 } };
    ShellRecorder shell;
    ASSERT_TRUE(shell.Installed());
    IAccessible* held = nullptr;
    CAboutBoxDlg dlg;
    RunModal(dlg, [&](HWND h) {
        IAccessible* acc = nullptr;
        ASSERT_EQ(AccessibleObjectFromWindow(GetDlgItem(h, IDC_MAIL_LINK), (DWORD)OBJID_CLIENT,
                                             kIID_IAccessible, reinterpret_cast<void**>(&acc)),
                  S_OK);
        ASSERT_NE(acc, nullptr);
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        BSTR action = nullptr;
        VARIANT role;
        VariantInit(&role);
        EXPECT_EQ(acc->get_accName(self, &name), S_OK);
        EXPECT_EQ(acc->get_accRole(self, &role), S_OK);
        EXPECT_EQ(acc->get_accDefaultAction(self, &action), S_OK);
        EXPECT_EQ(name != nullptr ? std::wstring(name) : L"", testing_support::TextW(GetDlgItem(h, IDC_MAIL_LINK)));
        EXPECT_EQ(role.vt, VT_I4);
        EXPECT_EQ(role.lVal, ROLE_SYSTEM_LINK);
        EXPECT_EQ(action != nullptr ? std::wstring(action) : L"", L"Jump");
        SysFreeString(name);
        SysFreeString(action);

        auto state = [&] {
            VARIANT v;
            VariantInit(&v);
            EXPECT_EQ(acc->get_accState(self, &v), S_OK);
            return v.vt == VT_I4 ? v.lVal : -1;
        };
        EXPECT_EQ(state() & (STATE_SYSTEM_LINKED | STATE_SYSTEM_TRAVERSED), STATE_SYSTEM_LINKED);

        EXPECT_TRUE(shell.Files().empty());
        EXPECT_EQ(acc->accDoDefaultAction(self), S_OK);
        // Back before the shell was asked: the shell may show a box of its own.
        EXPECT_TRUE(shell.Files().empty());
        testing_support::Pump();
        EXPECT_EQ(shell.Files(), (std::vector<std::string>{ kMailTarget }));
        EXPECT_EQ(state() & (STATE_SYSTEM_LINKED | STATE_SYSTEM_TRAVERSED),
                  STATE_SYSTEM_LINKED | STATE_SYSTEM_TRAVERSED);
        held = acc;
    });
    // A reader may hold the object after the box is gone: it asks the link nothing more, and
    // the reader's reference is the last one.
    ASSERT_NE(held, nullptr);
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    EXPECT_EQ(held->accDoDefaultAction(self), CO_E_OBJNOTCONNECTED);
    testing_support::Pump();
    EXPECT_EQ(shell.Files().size(), 1u);
    EXPECT_EQ(held->Release(), 0u);
}

// A link whose target is left to its first click says what that click would open, and keeps
// saying it after the click.
TEST(StaticLinkReaders, TheValueIsWhatAClickOpens)
{
    static const IID kIID_IAccessible = { 0x618736E0, 0x3C3D, 0x11CF,
                                          { 0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 } };
    ShellRecorder shell;
    ASSERT_TRUE(shell.Installed());
    CAboutBoxDlg dlg;
    RunModal(dlg, [&](HWND h) {
        HWND hLink = GetDlgItem(h, IDC_MAIL_LINK);
        CStaticLink* link = MailLink(h);
        ASSERT_NE(link, nullptr);
        // As a link of a template with no text given would be: its window text is opened.
        link->m_target = "";
        IAccessible* acc = nullptr;
        ASSERT_EQ(AccessibleObjectFromWindow(hLink, (DWORD)OBJID_CLIENT, kIID_IAccessible,
                                             reinterpret_cast<void**>(&acc)),
                  S_OK);
        VARIANT self;
        VariantInit(&self);
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        auto value = [&] {
            BSTR b = nullptr;
            EXPECT_EQ(acc->get_accValue(self, &b), S_OK);
            std::wstring v = b != nullptr ? std::wstring(b) : L"";
            SysFreeString(b);
            return v;
        };
        const std::wstring shown = testing_support::TextW(hLink);
        EXPECT_EQ(value(), shown);
        ClickLink(hLink);
        EXPECT_EQ(shell.Files(), (std::vector<std::string>{ QUILLMOOR_MAIL }));
        SetWindowTextW(hLink, L"someone.else@example.org");
        EXPECT_EQ(value(), shown);
        acc->Release();
    });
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
