// The hyperlink static on a dialog of the tests' own (link_test.rc), with statics of the styles
// it must tell apart. No shell request leaves the program: ShellRecorder answers them.
#include "controls/StaticLink.h"
#include "tests/about/ImportPatch.h"
#include "tests/about/ShellRecorder.h"
#include "tests/about/link_test_ids.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/Canvas.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using testing_support::RunModal;
using testing_support::SentMessages;

namespace {

const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kPurple = RGB(128, 0, 128);
const COLORREF kUntouched = RGB(1, 2, 3);  // what a colour request found in the DC

class LinkTestDlg : public CDialog {
public:
    LinkTestDlg() : CDialog(IDD_LINK_TEST) {}
};

// Runs the test dialog and body(dlg, hDlg) inside it; fails when the dialog never came up.
void WithLinkDialog(const std::function<void(CDialog&, HWND)>& body)
{
    LinkTestDlg dlg;
    bool ran = false;
    RunModal(dlg, [&](HWND h) {
        ran = true;
        body(dlg, h);
    });
    EXPECT_TRUE(ran) << "the test dialog did not come up";
}

void Click(HWND hCtl)
{
    SendMessageW(hCtl, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
    SendMessageW(hCtl, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
}

// Something of the control waits to be repainted.
bool NeedsRepaint(HWND hCtl)
{
    return GetUpdateRect(hCtl, nullptr, FALSE) != FALSE;
}

struct MemoryDC {
    MemoryDC() : h(CreateCompatibleDC(nullptr)) {}
    ~MemoryDC() { DeleteDC(h); }
    HDC h;
};

// What the parent's colour request for hCtl leaves in a device context.
struct ColourAnswer {
    HBRUSH brush = NULL;
    COLORREF text = 0;
    int bkMode = 0;
    HFONT font = NULL;
    bool underlined = false;
};

ColourAnswer AskColour(HWND hCtl)
{
    MemoryDC dc;
    SetTextColor(dc.h, kUntouched);
    SetBkMode(dc.h, OPAQUE);
    HGDIOBJ before = GetCurrentObject(dc.h, OBJ_FONT);
    ColourAnswer a;
    a.brush = (HBRUSH)SendMessageW(GetParent(hCtl), WM_CTLCOLORSTATIC, (WPARAM)dc.h, (LPARAM)hCtl);
    a.text = GetTextColor(dc.h);
    a.bkMode = GetBkMode(dc.h);
    a.font = (HFONT)GetCurrentObject(dc.h, OBJ_FONT);
    LOGFONTW lf = {};
    a.underlined = GetObjectW(a.font, sizeof(lf), &lf) > 0 && lf.lfUnderline;
    SelectObject(dc.h, before);
    return a;
}

// How many pixels of colour c the control paints into a white bitmap.
// The control as it paints itself onto white, one 0x00RRGGBB value a pixel, row by row.
struct Drawn {
    LONG width = 0, height = 0;
    std::vector<DWORD> pixels;
};

Drawn Draw(HWND hCtl)
{
    Drawn d;
    RECT rc;
    GetClientRect(hCtl, &rc);
    testing_support::Canvas canvas(rc.right, rc.bottom);
    if (!canvas.Made())
        return d;
    SendMessageW(hCtl, WM_PRINTCLIENT, (WPARAM)canvas.Dc(), PRF_CLIENT);
    d.width = rc.right;
    d.height = rc.bottom;
    d.pixels = canvas.Pixels();
    return d;
}

DWORD Rgb(COLORREF c)
{
    return ((DWORD)GetRValue(c) << 16) | ((DWORD)GetGValue(c) << 8) | GetBValue(c);
}

int DrawnPixels(HWND hCtl, COLORREF c)
{
    const Drawn d = Draw(hCtl);
    if (d.pixels.empty())
        return -1;
    int n = 0;
    for (DWORD px : d.pixels)
        n += px == Rgb(c);
    return n;
}

// The longest unbroken row of pixels in colour c: an underline runs under the whole text,
// while no stroke of a glyph comes near that.
LONG LongestRun(HWND hCtl, COLORREF c)
{
    const Drawn d = Draw(hCtl);
    LONG longest = 0;
    for (LONG y = 0; y < d.height; ++y) {
        LONG run = 0;
        for (LONG x = 0; x < d.width; ++x) {
            run = d.pixels[(size_t)(y * d.width + x)] == Rgb(c) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// How wide the control's text is in the font it draws with.
LONG TextWidth(HWND hCtl)
{
    return testing_support::TextWidth(hCtl, testing_support::TextW(hCtl));
}

TEST(StaticLink, CarriesItsRunTimeClass)
{
    CStaticLink link;
    EXPECT_STREQ(link.GetRuntimeClass()->m_lpszClassName, "CStaticLink");
    EXPECT_TRUE(link.IsKindOf(RUNTIME_CLASS(CStatic)));
    EXPECT_EQ(link.m_clrText, kBlue);
    EXPECT_TRUE(link.m_target.IsEmpty());
    EXPECT_FALSE(link.m_bAutoDelete);
}

// Which text a click opens: the owner's, else the string with the control's id, else the
// control's own text.
TEST(StaticLink, ClickOpensTheFirstTextFound)
{
    struct Case {
        int id;
        const char* ownerText;
        const char* opened;
    } cases[] = {
        { IDC_LINK_OWNER, "http://owner.example/", "http://owner.example/" },
        { IDC_LINK_STRING, nullptr, "http://string.example/" },
        { IDC_LINK_WINDOW, nullptr, "http://window.example/" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ShellRecorder shell;
        ASSERT_TRUE(shell.Installed());
        WithLinkDialog([&](CDialog& dlg, HWND) {
            CStaticLink link(c.ownerText, FALSE);
            ASSERT_TRUE(link.SubclassDlgItem(c.id, &dlg));
            UpdateWindow(link.m_hWnd);
            ASSERT_FALSE(NeedsRepaint(link.m_hWnd));

            Click(link.m_hWnd);

            ASSERT_EQ(shell.Requests().size(), 1u);
            const ShellRequest& r = shell.Requests()[0];
            EXPECT_EQ(r.owner, (HWND)NULL);
            EXPECT_EQ(r.verb, std::optional<std::string>("open"));
            EXPECT_EQ(r.file, std::optional<std::string>(c.opened));
            EXPECT_EQ(r.parameters, std::nullopt);
            EXPECT_EQ(r.directory, std::nullopt);
            EXPECT_EQ(r.show, SW_SHOWNORMAL);
            EXPECT_EQ(link.m_clrText, kPurple);
            EXPECT_TRUE(NeedsRepaint(link.m_hWnd));
        });
    }
}

TEST(StaticLink, ClickWithNoTextAnywhereDoesNothing)
{
    ShellRecorder shell;
    ASSERT_TRUE(shell.Installed());
    WithLinkDialog([&](CDialog& dlg, HWND) {
        CStaticLink link;
        ASSERT_TRUE(link.SubclassDlgItem(IDC_LINK_EMPTY, &dlg));
        UpdateWindow(link.m_hWnd);

        Click(link.m_hWnd);
        Click(link.m_hWnd);

        EXPECT_TRUE(shell.Requests().empty());
        EXPECT_EQ(link.m_clrText, kBlue);
        EXPECT_FALSE(NeedsRepaint(link.m_hWnd));
        EXPECT_EQ(AskColour(link.m_hWnd).text, kBlue);
    });
}

TEST(StaticLink, TextFoundByTheFirstClickStaysFixed)
{
    ShellRecorder shell;
    ASSERT_TRUE(shell.Installed());
    WithLinkDialog([&](CDialog& dlg, HWND) {
        CStaticLink link;
        ASSERT_TRUE(link.SubclassDlgItem(IDC_LINK_WINDOW, &dlg));
        Click(link.m_hWnd);
        SetWindowTextA(link.m_hWnd, "http://changed.example/");
        Click(link.m_hWnd);

        EXPECT_EQ(shell.Files(),
                  (std::vector<std::string>{ "http://window.example/", "http://window.example/" }));
        EXPECT_EQ(link.m_clrText, kPurple);
    });
}

TEST(StaticLink, FailingShellRequestStillTurnsPurpleSilently)
{
    BoxCatcher boxes;
    ShellRecorder shell(SE_ERR_NOASSOC);
    ASSERT_TRUE(shell.Installed());
    WithLinkDialog([&](CDialog& dlg, HWND) {
        CStaticLink link("nosuchscheme:x", FALSE);
        ASSERT_TRUE(link.SubclassDlgItem(IDC_LINK_OWNER, &dlg));
        Click(link.m_hWnd);
        EXPECT_EQ(shell.Requests().size(), 1u);
        EXPECT_EQ(link.m_clrText, kPurple);
        EXPECT_EQ(AskColour(link.m_hWnd).text, kPurple);
    });
    EXPECT_EQ(boxes.Count(), 0u);
}

// Plain left, centred and right texts look like links, blue and then purple; other statics
// keep their ordinary look, and a click on them opens the link all the same.
TEST(StaticLink, OnlyPlainTextStaticsLookLikeLinks)
{
    struct Case {
        int id;
        bool linkLook;
        const char* opened;
    } cases[] = {
        { IDC_LINK_OWNER, true, "owner's link wins" },
        { IDC_LINK_WINDOW, true, "http://window.example/" },
        { IDC_LINK_NOPREFIX, false, "no prefix" },
        { IDC_LINK_ICON, false, "http://icon.example/" },
        { IDC_LINK_SIMPLE, false, "simple" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ShellRecorder shell;
        ASSERT_TRUE(shell.Installed());
        WithLinkDialog([&](CDialog& dlg, HWND) {
            const HFONT before = (HFONT)SendDlgItemMessageW(dlg.m_hWnd, c.id, WM_GETFONT, 0, 0);
            CStaticLink link;
            ASSERT_TRUE(link.SubclassDlgItem(c.id, &dlg));
            for (COLORREF expected : { kBlue, kPurple }) {
                ColourAnswer a = AskColour(link.m_hWnd);
                if (c.linkLook) {
                    EXPECT_EQ(a.brush, (HBRUSH)GetStockObject(NULL_BRUSH));
                    EXPECT_EQ(a.text, expected);
                    EXPECT_EQ(a.bkMode, TRANSPARENT);
                    EXPECT_TRUE(a.underlined);
                    EXPECT_EQ(a.font, link.m_fontUnderline.GetSafeHandle());
                    // The control has the underlined font itself: Wine's static selects the
                    // font it was given after asking for colours, and so draws the line too.
                    EXPECT_EQ((HFONT)SendMessageW(link.m_hWnd, WM_GETFONT, 0, 0),
                              link.m_fontUnderline.GetSafeHandle());
                    // Painted in the link colour, with a line under the whole text.
                    EXPECT_GT(DrawnPixels(link.m_hWnd, expected), 0);
                    EXPECT_GE(LongestRun(link.m_hWnd, expected), TextWidth(link.m_hWnd) * 9 / 10);
                } else {
                    EXPECT_NE(a.text, kBlue);
                    EXPECT_NE(a.text, kPurple);
                    EXPECT_FALSE(a.underlined);
                    EXPECT_EQ(link.m_fontUnderline.GetSafeHandle(), (HFONT)NULL);
                    EXPECT_EQ((HFONT)SendMessageW(link.m_hWnd, WM_GETFONT, 0, 0), before);
                    EXPECT_EQ(DrawnPixels(link.m_hWnd, kBlue), 0);
                    EXPECT_EQ(DrawnPixels(link.m_hWnd, kPurple), 0);
                }
                Click(link.m_hWnd);
            }
            EXPECT_EQ(shell.Files(), (std::vector<std::string>{ c.opened, c.opened }));
        });
    }
}

// The underlined font is a copy of the control's own font, made once.
TEST(StaticLink, UnderlinedFontCopiesTheControlsFontOnce)
{
    WithLinkDialog([&](CDialog& dlg, HWND) {
        HWND hCtl = GetDlgItem(dlg.m_hWnd, IDC_LINK_OWNER);
        HFONT own = (HFONT)SendMessageW(hCtl, WM_GETFONT, 0, 0);
        ASSERT_NE(own, (HFONT)NULL);
        {
            CStaticLink link;
            ASSERT_TRUE(link.SubclassDlgItem(IDC_LINK_OWNER, &dlg));
            HFONT first = AskColour(link.m_hWnd).font;
            EXPECT_EQ(AskColour(link.m_hWnd).font, first);
            EXPECT_EQ(link.m_fontUnderline.GetSafeHandle(), first);
            EXPECT_EQ((HFONT)SendMessageW(hCtl, WM_GETFONT, 0, 0), first);

            LOGFONTA expected = {}, actual = {};
            ASSERT_GT(GetObjectA(own, sizeof(expected), &expected), 0);
            ASSERT_GT(GetObjectA(first, sizeof(actual), &actual), 0);
            expected.lfUnderline = TRUE;
            EXPECT_EQ(memcmp(&expected, &actual, sizeof(LOGFONTA)), 0);
        }
        // A control that outlives its link gets its own font back before the copy goes.
        EXPECT_EQ((HFONT)SendMessageW(hCtl, WM_GETFONT, 0, 0), own);
    });
}

// Wine's static asks for its colours before it selects its own font, so the first paint
// draws the line only if the control has the underlined font before that request: it gets
// it as it is attached.
TEST(StaticLink, TheControlHasItsUnderlinedFontFromTheMomentItIsAttached)
{
    WithLinkDialog([&](CDialog& dlg, HWND) {
        HWND hCtl = GetDlgItem(dlg.m_hWnd, IDC_LINK_OWNER);
        const HFONT own = (HFONT)SendMessageW(hCtl, WM_GETFONT, 0, 0);
        // The control's font when its parent gets the first colour request for it.
        bool asked = false;
        HFONT fontWhenAsked = NULL;
        SentMessages watch([&](const CWPSTRUCT& m) {
            if (!asked && m.message == WM_CTLCOLORSTATIC && (HWND)m.lParam == hCtl) {
                asked = true;
                fontWhenAsked = (HFONT)SendMessageW(hCtl, WM_GETFONT, 0, 0);
            }
        });
        ASSERT_TRUE(watch.Hooked());
        CStaticLink link;
        ASSERT_TRUE(link.SubclassDlgItem(IDC_LINK_OWNER, &dlg));

        const HFONT font = (HFONT)SendMessageW(hCtl, WM_GETFONT, 0, 0);
        ASSERT_NE(font, own);
        EXPECT_EQ(font, link.m_fontUnderline.GetSafeHandle());
        LOGFONTW lf = {};
        ASSERT_GT(GetObjectW(font, sizeof(lf), &lf), 0);
        EXPECT_TRUE(lf.lfUnderline);

        RedrawWindow(hCtl, nullptr, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        ASSERT_TRUE(asked);
        EXPECT_EQ(fontWhenAsked, font);
    });
}

// A control without a font of its own draws with the system font; its link copies that.
TEST(StaticLink, ControlWithoutFontGetsAnUnderlinedSystemFont)
{
    WithLinkDialog([&](CDialog& dlg, HWND) {
        SendDlgItemMessageW(dlg.m_hWnd, IDC_LINK_OWNER, WM_SETFONT, 0, FALSE);
        ASSERT_EQ(SendDlgItemMessageW(dlg.m_hWnd, IDC_LINK_OWNER, WM_GETFONT, 0, 0), 0);
        CStaticLink link;
        ASSERT_TRUE(link.SubclassDlgItem(IDC_LINK_OWNER, &dlg));
        ColourAnswer a = AskColour(link.m_hWnd);
        EXPECT_TRUE(a.underlined);
        LOGFONTA system = {}, actual = {};
        GetObjectA(GetStockObject(SYSTEM_FONT), sizeof(system), &system);
        GetObjectA(a.font, sizeof(actual), &actual);
        EXPECT_STREQ(actual.lfFaceName, system.lfFaceName);
        EXPECT_EQ(actual.lfHeight, system.lfHeight);
    });
}

int g_fontFailures = 0;
HFONT WINAPI FailingCreateFontIndirectA(const LOGFONTA*)
{
    ++g_fontFailures;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return NULL;
}

// Without its font the link still has its colour; the next colour request tries again, and
// the control gets the font once there is one.
TEST(StaticLink, FailedFontCreationIsTriedAgain)
{
    WithLinkDialog([&](CDialog& dlg, HWND) {
        CStaticLink link;
        HFONT own = (HFONT)SendDlgItemMessageW(dlg.m_hWnd, IDC_LINK_OWNER, WM_GETFONT, 0, 0);
        {
            g_fontFailures = 0;
            ScopedImportPatch fail("gdi32.dll", "CreateFontIndirectA",
                                   reinterpret_cast<void*>(&FailingCreateFontIndirectA));
            ASSERT_TRUE(fail.Installed());
            ASSERT_TRUE(link.SubclassDlgItem(IDC_LINK_OWNER, &dlg));
            EXPECT_EQ(g_fontFailures, 1);
            EXPECT_EQ((HFONT)SendMessageW(link.m_hWnd, WM_GETFONT, 0, 0), own);
            ColourAnswer a = AskColour(link.m_hWnd);
            EXPECT_EQ(g_fontFailures, 2);
            EXPECT_EQ(a.text, kBlue);
            EXPECT_EQ(a.brush, (HBRUSH)GetStockObject(NULL_BRUSH));
            EXPECT_FALSE(a.underlined);
            EXPECT_EQ(link.m_fontUnderline.GetSafeHandle(), (HFONT)NULL);
        }
        ColourAnswer a = AskColour(link.m_hWnd);
        EXPECT_TRUE(a.underlined);
        EXPECT_NE(link.m_fontUnderline.GetSafeHandle(), (HFONT)NULL);
        EXPECT_EQ((HFONT)SendMessageW(link.m_hWnd, WM_GETFONT, 0, 0),
                  link.m_fontUnderline.GetSafeHandle());
    });
}

struct ScreenPoint {
    const char* where;
    int x, y;
};

std::vector<ScreenPoint> CornersAndCentre(HWND h)
{
    RECT r;
    GetWindowRect(h, &r);
    return { { "top left", r.left, r.top }, { "bottom right", r.right - 1, r.bottom - 1 },
             { "centre", (r.left + r.right) / 2, (r.top + r.bottom) / 2 },
             { "top right", r.right - 1, r.top } };
}

// A static without SS_NOTIFY lets the mouse through to the dialog; the link takes it anywhere
// in its rectangle, text or not.
TEST(StaticLink, WholeRectangleTakesTheMouse)
{
    WithLinkDialog([&](CDialog& dlg, HWND h) {
        CStaticLink link;
        ASSERT_TRUE(link.SubclassDlgItem(IDC_LINK_WINDOW, &dlg));
        HWND plain = GetDlgItem(h, IDC_PLAIN);
        for (const ScreenPoint& p : CornersAndCentre(link.m_hWnd)) {
            SCOPED_TRACE(p.where);
            EXPECT_EQ(SendMessageW(link.m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTCLIENT);
            EXPECT_EQ(WindowFromPoint(POINT{ p.x, p.y }), link.m_hWnd);
        }
        for (const ScreenPoint& p : CornersAndCentre(plain)) {
            SCOPED_TRACE(p.where);
            EXPECT_EQ(SendMessageW(plain, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTTRANSPARENT);
            EXPECT_EQ(WindowFromPoint(POINT{ p.x, p.y }), h);
        }
    });
}

// ------------------------------------------------------------------------------------------
// The hand cursor. The class-wide handle and flag are reset before each case, as in a new
// process; the help program is met through this program's LoadLibraryExA.

enum class HelpProgram { WithHand, Absent, Real };
HelpProgram g_help = HelpProgram::Real;
bool g_systemHand = true;
int g_helpLoads = 0;           // through LoadLibraryExA
int g_helpModuleLoads = 0;     // through LoadLibraryA, which would run its code
DWORD g_helpFlags = 0;
ScopedImportPatch* g_loadLibraryEx = nullptr;
ScopedImportPatch* g_loadLibrary = nullptr;
ScopedImportPatch* g_loadCursor = nullptr;

bool IsHelpProgram(LPCSTR path)
{
    const std::string name = "\\winhlp32.exe";
    std::string p = path != nullptr ? path : "";
    return p.size() >= name.size() &&
           lstrcmpiA(p.c_str() + p.size() - name.size(), name.c_str()) == 0;
}

HMODULE WINAPI HookLoadLibraryExA(LPCSTR path, HANDLE file, DWORD flags)
{
    auto real = g_loadLibraryEx->Original<decltype(&::LoadLibraryExA)>();
    if (!IsHelpProgram(path))
        return real(path, file, flags);
    ++g_helpLoads;
    g_helpFlags = flags;
    switch (g_help) {
    case HelpProgram::WithHand: {
        // This program's own resources hold a hand 106 (link_test.rc).
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, MAX_PATH);
        return real(self, file, flags);
    }
    case HelpProgram::Absent:
        SetLastError(ERROR_FILE_NOT_FOUND);
        return NULL;
    case HelpProgram::Real:
        break;
    }
    return real(path, file, flags);
}

HMODULE WINAPI HookLoadLibraryA(LPCSTR path)
{
    if (IsHelpProgram(path))
        ++g_helpModuleLoads;
    return g_loadLibrary->Original<decltype(&::LoadLibraryA)>()(path);
}

HCURSOR WINAPI HookLoadCursorA(HINSTANCE hInst, LPCSTR name)
{
    if (hInst == NULL && name == IDC_HAND && !g_systemHand)
        return NULL;
    return g_loadCursor->Original<decltype(&::LoadCursorA)>()(hInst, name);
}

BOOL AskCursor(HWND hCtl)
{
    return (BOOL)SendMessageW(hCtl, WM_SETCURSOR, (WPARAM)hCtl, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

struct CursorHotSpot {
    bool isCursor = false;
    DWORD x = 0, y = 0;
};

CursorHotSpot HotSpotOf(HCURSOR h)
{
    CursorHotSpot hs;
    ICONINFO info = {};
    if (h != NULL && GetIconInfo(h, &info)) {
        hs.isCursor = !info.fIcon;
        hs.x = info.xHotspot;
        hs.y = info.yHotspot;
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
    }
    return hs;
}

TEST(StaticLink, HandCursorIsLookedForOncePerProcess)
{
    enum class Expect { TestHand, SystemHand, AnyCursor, None };
    struct Case {
        const char* name;
        HelpProgram help;
        bool systemHand;
        Expect cursor;
    } cases[] = {
        { "help program with its hand", HelpProgram::WithHand, true, Expect::TestHand },
        { "help program absent", HelpProgram::Absent, true, Expect::SystemHand },
        { "no hand anywhere", HelpProgram::Absent, false, Expect::None },
        { "this system's help program", HelpProgram::Real, true, Expect::AnyCursor },
    };
    ScopedImportPatch loadEx("kernel32.dll", "LoadLibraryExA", reinterpret_cast<void*>(&HookLoadLibraryExA));
    ScopedImportPatch load("kernel32.dll", "LoadLibraryA", reinterpret_cast<void*>(&HookLoadLibraryA));
    ScopedImportPatch cursor("user32.dll", "LoadCursorA", reinterpret_cast<void*>(&HookLoadCursorA));
    g_loadLibraryEx = &loadEx;
    g_loadLibrary = &load;
    g_loadCursor = &cursor;
    ASSERT_TRUE(loadEx.Installed());
    ASSERT_TRUE(cursor.Installed());
    const HCURSOR systemHand = LoadCursorW(NULL, (LPCWSTR)IDC_HAND);
    const HCURSOR arrow = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStaticLink::s_hLinkCursor = NULL;
        CStaticLink::s_bLinkCursorTried = FALSE;
        g_help = c.help;
        g_systemHand = c.systemHand;
        g_helpLoads = g_helpModuleLoads = 0;
        g_helpFlags = 0;

        WithLinkDialog([&](CDialog& dlg, HWND) {
            CStaticLink first, second;
            ASSERT_TRUE(first.SubclassDlgItem(IDC_LINK_OWNER, &dlg));
            ASSERT_TRUE(second.SubclassDlgItem(IDC_LINK_WINDOW, &dlg));
            for (CStaticLink* link : { &first, &second, &first, &second }) {
                SetCursor(arrow);
                BOOL set = AskCursor(link->m_hWnd);
                if (c.cursor == Expect::None) {
                    EXPECT_FALSE(set);
                    EXPECT_EQ(GetCursor(), arrow);  // the pointer keeps its shape
                } else {
                    EXPECT_TRUE(set);
                    EXPECT_EQ(GetCursor(), CStaticLink::s_hLinkCursor);
                }
            }
        });

        EXPECT_EQ(g_helpLoads, 1);
        EXPECT_EQ(g_helpModuleLoads, 0);
        EXPECT_TRUE(g_helpFlags & LOAD_LIBRARY_AS_DATAFILE);
        EXPECT_TRUE(CStaticLink::s_bLinkCursorTried);
        const HCURSOR got = CStaticLink::s_hLinkCursor;
        switch (c.cursor) {
        case Expect::TestHand: {
            CursorHotSpot hs = HotSpotOf(got);
            EXPECT_TRUE(hs.isCursor);
            EXPECT_EQ(hs.x, (DWORD)TEST_HAND_HOTSPOT_X);
            EXPECT_EQ(hs.y, (DWORD)TEST_HAND_HOTSPOT_Y);
            EXPECT_NE(got, systemHand);
            DestroyCursor(got);  // ours; the product keeps it for the process's life
            break;
        }
        case Expect::SystemHand:
            EXPECT_EQ(got, systemHand);
            break;
        case Expect::AnyCursor:
            EXPECT_TRUE(HotSpotOf(got).isCursor);
            break;
        case Expect::None:
            EXPECT_EQ(got, (HCURSOR)NULL);
            break;
        }
    }
    CStaticLink::s_hLinkCursor = NULL;
    CStaticLink::s_bLinkCursorTried = FALSE;
    g_loadLibraryEx = g_loadLibrary = g_loadCursor = nullptr;
}

// ------------------------------------------------------------------------------------------

class CountedLink : public CStaticLink {
public:
    CountedLink(BOOL bAutoDelete, int* pDestroyed) : CStaticLink(nullptr, bAutoDelete), m_pDestroyed(pDestroyed) {}
    ~CountedLink() override { ++*m_pDestroyed; }

private:
    int* m_pDestroyed;
};

TEST(StaticLink, AutoDeleteDecidesWhoDestroysTheObject)
{
    for (BOOL autoDelete : { TRUE, FALSE }) {
        SCOPED_TRACE(autoDelete ? "TRUE" : "FALSE");
        WithLinkDialog([&](CDialog& dlg, HWND h) {
            int destroyed = 0;
            auto* link = new CountedLink(autoDelete, &destroyed);
            ASSERT_TRUE(link->SubclassDlgItem(IDC_LINK_OWNER, &dlg));
            DestroyWindow(GetDlgItem(h, IDC_LINK_OWNER));
            if (autoDelete) {
                EXPECT_EQ(destroyed, 1);
            } else {
                EXPECT_EQ(destroyed, 0);
                EXPECT_EQ(link->m_hWnd, (HWND)NULL);
                EXPECT_EQ(CWnd::FromHandlePermanent(GetDlgItem(h, IDC_LINK_OWNER)), nullptr);
                delete link;
                EXPECT_EQ(destroyed, 1);
            }
        });
    }
}

// ------------------------------------------------------------------------------------------

TEST(LinkTarget, OpenHandsTheTextToTheShell)
{
    ShellRecorder shell(SE_ERR_NOASSOC);
    ASSERT_TRUE(shell.Installed());

    CLinkTarget none(nullptr);
    EXPECT_EQ(none.Open(), (HINSTANCE)NULL);
    EXPECT_TRUE(shell.Requests().empty());

    CLinkTarget target("mailto:a@example.org?subject=Quillmoor 0.6");
    EXPECT_EQ(target.Open(), (HINSTANCE)SE_ERR_NOASSOC);
    ASSERT_EQ(shell.Requests().size(), 1u);
    EXPECT_EQ(shell.Requests()[0].file, std::optional<std::string>("mailto:a@example.org?subject=Quillmoor 0.6"));
    EXPECT_EQ(shell.Requests()[0].verb, std::optional<std::string>("open"));
}

// The shell is asked inside an apartment-threaded COM apartment; a thread that had one keeps
// it, a thread that was multithreaded stays so, and a thread that had none has none after.
TEST(LinkTarget, OpenRunsTheShellInsideAnApartmentAndLeavesTheThreadAsItWas)
{
    const struct {
        Apartment before;
        int callerInit;   // the caller's own CoInitializeEx; -1: none
        Apartment during;
    } cases[] = {
        { Apartment::None, -1, Apartment::SingleThreaded },
        { Apartment::SingleThreaded, COINIT_APARTMENTTHREADED, Apartment::SingleThreaded },
        { Apartment::MultiThreaded, COINIT_MULTITHREADED, Apartment::MultiThreaded },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ApartmentName(c.before));
        ASSERT_EQ(ThreadApartment(), Apartment::None);
        if (c.callerInit != -1) {
            ASSERT_EQ(CoInitializeEx(nullptr, (DWORD)c.callerInit), S_OK);
        }
        ASSERT_EQ(ThreadApartment(), c.before);
        {
            ShellRecorder shell;
            ASSERT_TRUE(shell.Installed());
            CLinkTarget target("mailto:a@example.org");
            for (int click = 0; click < 2; ++click)
                target.Open();
            ASSERT_EQ(shell.Requests().size(), 2u);
            for (const ShellRequest& r : shell.Requests())
                EXPECT_EQ(ApartmentName(r.apartment), ApartmentName(c.during));
        }
        EXPECT_EQ(ApartmentName(ThreadApartment()), ApartmentName(c.before));
        // Every initialisation of Open was balanced: the caller's own undoes the last one.
        if (c.callerInit != -1)
            CoUninitialize();
        EXPECT_EQ(ApartmentName(ThreadApartment()), ApartmentName(Apartment::None));
    }
}

} // namespace
