// The main window, the about box and the minimised icon at the screen's DPI, where the windows
// open, and the main window's rows in Japanese. CTest runs this program at 96, 144 and 192 DPI
// (Windows' 100%, 150% and 200%; QUILLMOOR_WINE_DPI) and at 96 under a Japanese locale, each
// in a prefix with Wine's own fonts, those a user's prefix has (QUILLMOOR_WINE_FONTS=wine, see
// scripts/wine-run): without them Wine lays the dialogs out in other faces. All runs hold the
// windows to the same table of what is cut off, so nothing is cut off at another DPI that is
// not at 96; and everything that the program sizes itself (fonts, the link's underlined font,
// the icon, the hand cursor) and the windows themselves must come out at the screen's scale.
#include "controls/StaticLink.h"
#include "dialogs/AboutBoxDlg.h"
#include "dialogs/AccountDlg.h"
#include "mainwnd/ServiceManagerDlg.h"
#include "res/resource.h"
#include "tests/about/ImportPatch.h"
#include "tests/about/MainWindow.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/WindowHelpers.h"

#include "BuildSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using testing_support::RunModal;
using testing_support::Text;

namespace {

// The application object, as the program has one.
CWinApp g_app;

const COLORREF kBlue = RGB(0, 0, 255);

// The DPI this run is meant for: QUILLMOOR_WINE_DPI, which also chose the Wine prefix.
int ExpectedDpi()
{
    char value[16] = {};
    const DWORD n = GetEnvironmentVariableA("QUILLMOOR_WINE_DPI", value, sizeof(value));
    return n > 0 && n < sizeof(value) ? atoi(value) : 96;
}

int ScreenDpi()
{
    HDC screen = GetDC(NULL);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(NULL, screen);
    return dpi;
}

// Points to pixels at the screen's DPI, as the dialog manager sizes a template's font.
int PointsToPixels(int points)
{
    return MulDiv(points, ScreenDpi(), 72);
}

struct MemoryDC {
    MemoryDC() : h(CreateCompatibleDC(nullptr)) {}
    ~MemoryDC() { DeleteDC(h); }
    MemoryDC(const MemoryDC&) = delete;
    MemoryDC& operator=(const MemoryDC&) = delete;
    HDC h;
};

// Selects a font into a DC for a scope.
class FontIn {
public:
    FontIn(HDC dc, HFONT font) : m_dc(dc), m_old(SelectObject(dc, font)) {}
    ~FontIn() { SelectObject(m_dc, m_old); }
    FontIn(const FontIn&) = delete;
    FontIn& operator=(const FontIn&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

LOGFONTW FontOf(HFONT font)
{
    LOGFONTW lf = {};
    GetObjectW(font, sizeof(lf), &lf);
    return lf;
}

HFONT WindowFont(HWND h)
{
    HFONT font = (HFONT)SendMessageW(h, WM_GETFONT, 0, 0);
    return font != NULL ? font : (HFONT)GetStockObject(SYSTEM_FONT);
}

int TextHeight(HFONT font)
{
    MemoryDC dc;
    FontIn in(dc.h, font);
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc.h, &tm);
    return tm.tmHeight;
}

SIZE ClientSize(HWND h)
{
    RECT rc = {};
    GetClientRect(h, &rc);
    return { rc.right - rc.left, rc.bottom - rc.top };
}

std::wstring ClassOf(HWND h)
{
    wchar_t name[64] = {};
    GetClassNameW(h, name, 64);
    return name;
}


// How a control shows its text, and whether it has room for it: a control is cut off when its
// text (in its own font, as the control lays it out) does not fit its client area, an edit
// when a line of its font does not, a list box when not one whole row does.
struct Fit {
    std::string name;   // the text, or the class and id for controls without text
    SIZE room = {};
    SIZE needed = {};
    bool cutOff = false;
};

Fit Measure(HWND h)
{
    Fit fit;
    const std::wstring cls = ClassOf(h);
    const LONG style = GetWindowLongW(h, GWL_STYLE);
    const std::string text = Text(h);
    fit.name = !text.empty() ? text : std::string(cls.begin(), cls.end()) + " " +
                                          std::to_string(GetDlgCtrlID(h));
    fit.room = ClientSize(h);
    HFONT font = WindowFont(h);
    MemoryDC dc;
    FontIn in(dc.h, font);
    RECT rc = { 0, 0, fit.room.cx, 0 };
    if (lstrcmpiW(cls.c_str(), L"Static") == 0) {
        const LONG type = style & SS_TYPEMASK;
        UINT flags = DT_CALCRECT | DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
        // A static wraps its words unless it centres its one line vertically.
        flags |= (style & SS_CENTERIMAGE) || type == SS_LEFTNOWORDWRAP ? DT_SINGLELINE : DT_WORDBREAK;
        DrawTextA(dc.h, text.c_str(), -1, &rc, flags);
    } else if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
        DrawTextA(dc.h, text.c_str(), -1, &rc, DT_CALCRECT | DT_SINGLELINE);
        // Inside the button's raised edge.
        fit.room.cx -= 2 * GetSystemMetrics(SM_CXEDGE);
        fit.room.cy -= 2 * GetSystemMetrics(SM_CYEDGE);
    } else if (lstrcmpiW(cls.c_str(), L"Edit") == 0) {
        rc.right = 0;
        rc.bottom = TextHeight(font);
    } else if (lstrcmpiW(cls.c_str(), L"ListBox") == 0) {
        rc.right = 0;
        rc.bottom = (LONG)SendMessageW(h, LB_GETITEMHEIGHT, 0, 0);
    }
    fit.needed = { rc.right - rc.left, rc.bottom - rc.top };
    fit.cutOff = fit.needed.cx > fit.room.cx || fit.needed.cy > fit.room.cy;
    return fit;
}

// The about box's texts that come from the build settings were measured with the defaults;
// with others, whether they fit is theirs to say, and the comparison leaves them out.
bool DefaultBuildTexts()
{
    return strcmp(QUILLMOOR_MAIL, "qm@qm.test") == 0 &&
           strcmp(QUILLMOOR_COPYRIGHT, "Copyright (C) 2026 Quillmoor") == 0;
}

// Holds the dialog's controls to what is cut off at 96 DPI: exactly those at 96, none beyond
// them at any other DPI. Every measurement goes to the log, to compare the runs.
void ExpectCutOffAsAt96(HWND dialog, const std::set<std::string>& at96)
{
    std::set<std::string> cut;
    for (HWND child : testing_support::ChildWindows(dialog)) {
        const Fit fit = Measure(child);
        printf("  %-28s room %3ldx%-3ld needs %3ldx%-3ld%s\n", fit.name.c_str(), fit.room.cx,
               fit.room.cy, fit.needed.cx, fit.needed.cy, fit.cutOff ? "  cut off" : "");
        const bool judged = DefaultBuildTexts() ||
                            (fit.name != QUILLMOOR_MAIL && fit.name != QUILLMOOR_COPYRIGHT);
        if (fit.cutOff && judged)
            cut.insert(fit.name);
    }
    if (ScreenDpi() == 96) {
        EXPECT_EQ(cut, at96);
        return;
    }
    for (const std::string& name : cut)
        EXPECT_EQ(at96.count(name), 1u) << "\"" << name << "\" is cut off at " << ScreenDpi()
                                        << " DPI, not at 96";
}

// The size of an icon or a cursor as made, in pixels.
SIZE ImageSize(HICON image)
{
    ICONINFO info = {};
    BITMAP mask = {};
    if (GetIconInfo(image, &info)) {
        GetObjectW(info.hbmMask, sizeof(mask), &mask);
        // A monochrome image's mask holds its AND and XOR halves.
        if (info.hbmColor == NULL)
            mask.bmHeight /= 2;
        DeleteObject(info.hbmMask);
        if (info.hbmColor != NULL)
            DeleteObject(info.hbmColor);
    }
    return SIZE{ mask.bmWidth, mask.bmHeight };
}

// The dialog base units of a font, as the dialog manager takes them: the average width of the
// Latin letters, rounded, and the height of a line.
SIZE BaseUnits(HFONT font)
{
    MemoryDC dc;
    FontIn in(dc.h, font);
    TEXTMETRICW tm = {};
    GetTextMetricsW(dc.h, &tm);
    SIZE letters = {};
    GetTextExtentPoint32W(dc.h, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
    return { (letters.cx / 26 + 1) / 2, tm.tmHeight };
}

// The dialog grows with the screen: its client area is the one its font's face gives at 96 DPI
// (the same face at the template's size in pixels there), times the DPI over 96, give or take
// a tenth for the rounding of the font's size. A face that stops growing (a bitmap font at its
// largest size) leaves the window smaller than that.
void ExpectGrowsWithTheDpi(HWND dialog, int templateCx, int templateCy, int points)
{
    LOGFONTW at96 = FontOf(WindowFont(dialog));
    at96.lfHeight = -MulDiv(points, 96, 72);
    HFONT font96 = CreateFontIndirectW(&at96);
    ASSERT_NE(font96, (HFONT)NULL);
    const SIZE units96 = BaseUnits(font96);
    DeleteObject(font96);
    const SIZE size96 = { MulDiv(templateCx, units96.cx, 4), MulDiv(templateCy, units96.cy, 8) };
    const SIZE client = ClientSize(dialog);
    const double scale = ScreenDpi() / 96.0;
    printf("%dx%d units: %ldx%ld pixels at 96 DPI in this face, %ldx%ld at %d (%.2f and %.2f "
           "times)\n", templateCx, templateCy, size96.cx, size96.cy, client.cx, client.cy,
           ScreenDpi(), (double)client.cx / size96.cx, (double)client.cy / size96.cy);
    EXPECT_NEAR(client.cx, size96.cx * scale, size96.cx * scale / 10);
    EXPECT_NEAR(client.cy, size96.cy * scale, size96.cy * scale / 10);
}

// A dialog made from a template sized in dialog units: its client area is the template's size
// in the units of its font, and that font is the template's point size at the screen's DPI.
void ExpectScaled(HWND dialog, int templateCx, int templateCy, int points)
{
    const LOGFONTW font = FontOf(WindowFont(dialog));
    EXPECT_EQ(-font.lfHeight, PointsToPixels(points));
    RECT units = { 0, 0, templateCx, templateCy };
    ASSERT_TRUE(MapDialogRect(dialog, &units));
    const SIZE client = ClientSize(dialog);
    EXPECT_EQ(client.cx, units.right);
    EXPECT_EQ(client.cy, units.bottom);
    // The dialog unit follows the font: a line of it is eight units high.
    RECT line = { 0, 0, 4, 8 };
    MapDialogRect(dialog, &line);
    EXPECT_EQ(line.bottom, TextHeight(WindowFont(dialog)));
    printf("%dx%d units at %d DPI: %ldx%ld pixels, %ld-pixel font, %ldx%ld pixels a 4x8 unit\n",
           templateCx, templateCy, ScreenDpi(), client.cx, client.cy, -font.lfHeight, line.right,
           line.bottom);
    ExpectGrowsWithTheDpi(dialog, templateCx, templateCy, points);
}

TEST(Dpi, TheScreenIsAtTheDpiOfThisRun)
{
    EXPECT_EQ(ScreenDpi(), ExpectedDpi()) << "LogPixels of the Wine prefix";
    // And the code page the run asks for (Wine takes it from LC_ALL), where it asks for one.
    char acp[16] = {};
    const DWORD n = GetEnvironmentVariableA("QUILLMOOR_EXPECTED_ACP", acp, sizeof(acp));
    if (n > 0 && n < sizeof(acp)) {
        EXPECT_EQ(GetACP(), (UINT)atoi(acp));
    }
}

TEST(Dpi, MainWindowIsLaidOutAtTheScreensScale)
{
    fakes::ScopedFakeApi fake;
    CServiceManagerDlg dlg;
    bool ran = false;
    RunModal(dlg, [&](HWND h) {
        ran = true;
        ExpectScaled(h, 302, 174, 8);
        // The template's fixed sizes, laid out for a narrower face: in the shell font (Tahoma
        // under Wine) these texts are one to five pixels wider than their controls at 96 DPI,
        // and "Connect to" breaks before "to".
        ExpectCutOffAsAt96(h, { "Connect to", "Close connection", "Service name", "Current state" });
        // Controls where the template puts them, in the dialog's units: the dialog manager
        // converts the position and the size each on its own.
        const struct {
            int id;
            RECT units;   // x, y, width, height
        } placed[] = {
            { IDC_GO, { 116, 7, 39, 13 } },
            { IDC_SERVICE_LIST, { 7, 27, 103, 141 } },
            { IDC_DEPENDS_LIST, { 116, 139, 179, 29 } },
            { IDC_STATE_MENU, { 281, 69, 14, 13 } },
        };
        for (const auto& p : placed) {
            RECT want = p.units, got = {};
            MapDialogRect(h, &want);
            GetWindowRect(GetDlgItem(h, p.id), &got);
            MapWindowPoints(NULL, h, reinterpret_cast<POINT*>(&got), 2);
            EXPECT_EQ(got.left, want.left) << p.id;
            EXPECT_EQ(got.top, want.top) << p.id;
            EXPECT_EQ(got.right - got.left, want.right) << p.id;
            EXPECT_EQ(got.bottom - got.top, want.bottom) << p.id;
        }
    });
    EXPECT_TRUE(ran);
}

// The minimised window draws the application icon at the size of the screen's icons, centred.
TEST(Dpi, MinimisedIconIsTheSizeOfTheScreensIcons)
{
    fakes::ScopedFakeApi fake;
    CServiceManagerDlg dlg;
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    printf("icons at %d DPI: %dx%d\n", ScreenDpi(), cx, cy);
    const SIZE icon = ImageSize(dlg.m_hAppIcon);
    EXPECT_EQ(icon.cx, cx);
    EXPECT_EQ(icon.cy, cy);

    // As the minimised window paints it: drawn, it covers the whole icon square.
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 2 * cx;
    bi.bmiHeader.biHeight = -2 * cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    MemoryDC dc;
    HBITMAP bmp = CreateDIBSection(dc.h, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bmp, (HBITMAP)NULL);
    HGDIOBJ old = SelectObject(dc.h, bmp);
    PatBlt(dc.h, 0, 0, 2 * cx, 2 * cy, WHITENESS);
    const int x = CenteredIconOrigin(2 * cx, cx), y = CenteredIconOrigin(2 * cy, cy);
    ASSERT_TRUE(DrawIcon(dc.h, x, y, dlg.m_hAppIcon));
    GdiFlush();
    RECT ink = { 2 * cx, 2 * cy, -1, -1 };
    const DWORD* px = static_cast<const DWORD*>(bits);
    for (int row = 0; row < 2 * cy; ++row)
        for (int col = 0; col < 2 * cx; ++col)
            if ((px[row * 2 * cx + col] & 0xFFFFFF) != 0xFFFFFF) {
                ink.left = std::min<LONG>(ink.left, col);
                ink.top = std::min<LONG>(ink.top, row);
                ink.right = std::max<LONG>(ink.right, col + 1);
                ink.bottom = std::max<LONG>(ink.bottom, row + 1);
            }
    SelectObject(dc.h, old);
    DeleteObject(bmp);
    printf("icon ink %ld,%ld-%ld,%ld in %dx%d\n", ink.left, ink.top, ink.right, ink.bottom, 2 * cx,
           2 * cy);
    EXPECT_GE(ink.left, x);
    EXPECT_GE(ink.top, y);
    EXPECT_LE(ink.right, x + cx);
    EXPECT_LE(ink.bottom, y + cy);
    // The picture reaches across most of the square: drawn at its size, not at 32 pixels.
    EXPECT_GE(ink.right - ink.left, cx * 3 / 4);
    EXPECT_GE(ink.bottom - ink.top, cy * 3 / 4);
}

// Over the link the pointer is the link's hand, as big as the system's own cursors at this
// DPI.
void ExpectHandAtTheScreensScale(HWND link)
{
    const HCURSOR arrow = LoadCursor(NULL, IDC_ARROW);
    SetCursor(arrow);
    EXPECT_TRUE(SendMessageW(link, WM_SETCURSOR, (WPARAM)link, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
    const HCURSOR hand = GetCursor();
    ASSERT_NE(hand, (HCURSOR)NULL);
    EXPECT_EQ(hand, CStaticLink::s_hLinkCursor);
    EXPECT_NE(hand, arrow);
    const SIZE handSize = ImageSize(hand), arrowSize = ImageSize(arrow);
    printf("hand %ldx%ld, arrow %ldx%ld\n", handSize.cx, handSize.cy, arrowSize.cx, arrowSize.cy);
    EXPECT_EQ(handSize.cx, arrowSize.cx);
    EXPECT_EQ(handSize.cy, arrowSize.cy);
    EXPECT_EQ(handSize.cx, GetSystemMetrics(SM_CXCURSOR));
}

// What the link selects for painting: the underlined font, the control's own once it has one.
HFONT LinkPaintFont(HWND link, COLORREF* colour)
{
    MemoryDC dc;
    SetTextColor(dc.h, RGB(1, 2, 3));
    HGDIOBJ before = GetCurrentObject(dc.h, OBJ_FONT);
    SendMessageW(GetParent(link), WM_CTLCOLORSTATIC, (WPARAM)dc.h, (LPARAM)link);
    *colour = GetTextColor(dc.h);
    HFONT selected = (HFONT)GetCurrentObject(dc.h, OBJ_FONT);
    SelectObject(dc.h, before);
    HFONT own = (HFONT)SendMessageW(link, WM_GETFONT, 0, 0);
    return own != NULL && FontOf(own).lfUnderline ? own : selected;
}

TEST(Dpi, AboutBoxAndItsLinkAreAtTheScreensScale)
{
    // As in a new process: the link looks for its hand when the pointer first comes.
    CStaticLink::s_hLinkCursor = NULL;
    CStaticLink::s_bLinkCursorTried = FALSE;
    CAboutBoxDlg dlg;
    bool ran = false;
    RunModal(dlg, [&](HWND h) {
        ran = true;
        ExpectScaled(h, 135, 82, 9);
        // The template's fixed sizes: the label breaks after "e-", and the address has room
        // for about eight of its characters.
        ExpectCutOffAsAt96(h, DefaultBuildTexts() ? std::set<std::string>{ "e-mail:", QUILLMOOR_MAIL }
                                                  : std::set<std::string>{ "e-mail:" });

        HWND link = GetDlgItem(h, IDC_MAIL_LINK);
        COLORREF colour = 0;
        const LOGFONTW underlined = FontOf(LinkPaintFont(link, &colour));
        EXPECT_EQ(colour, kBlue);
        EXPECT_TRUE(underlined.lfUnderline);
        EXPECT_EQ(underlined.lfHeight, FontOf(WindowFont(h)).lfHeight);
        EXPECT_EQ(-underlined.lfHeight, PointsToPixels(9));

        ExpectHandAtTheScreensScale(link);
    });
    EXPECT_TRUE(ran);
}

// The help program's hand, where there is one (Wine's has none: above, the link took the
// system's): this program's own hand 106 stands in for it.
HMODULE WINAPI LoadOwnModuleForTheHelpProgram(LPCSTR path, HANDLE file, DWORD flags);
ScopedImportPatch* g_loadLibraryEx = nullptr;

HMODULE WINAPI LoadOwnModuleForTheHelpProgram(LPCSTR path, HANDLE file, DWORD flags)
{
    auto real = g_loadLibraryEx->Original<decltype(&::LoadLibraryExA)>();
    const std::string name = "\\winhlp32.exe", p = path != nullptr ? path : "";
    if (p.size() < name.size() || lstrcmpiA(p.c_str() + p.size() - name.size(), name.c_str()) != 0)
        return real(path, file, flags);
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    return real(self, file, flags);
}

TEST(Dpi, TheHelpProgramsHandIsMadeAtTheScreensScale)
{
    ScopedImportPatch loadEx("kernel32.dll", "LoadLibraryExA",
                             reinterpret_cast<void*>(&LoadOwnModuleForTheHelpProgram));
    ASSERT_TRUE(loadEx.Installed());
    g_loadLibraryEx = &loadEx;
    CStaticLink::s_hLinkCursor = NULL;
    CStaticLink::s_bLinkCursorTried = FALSE;
    CAboutBoxDlg dlg;
    RunModal(dlg, [&](HWND h) {
        ExpectHandAtTheScreensScale(GetDlgItem(h, IDC_MAIL_LINK));
        EXPECT_NE(CStaticLink::s_hLinkCursor, LoadCursor(NULL, IDC_HAND));
    });
    // Ours to destroy here; the program keeps its hand for the process's life.
    if (CStaticLink::s_hLinkCursor != NULL)
        DestroyCursor(CStaticLink::s_hLinkCursor);
    CStaticLink::s_hLinkCursor = NULL;
    CStaticLink::s_bLinkCursorTried = FALSE;
    g_loadLibraryEx = nullptr;
}

// Where the windows open. The templates put them at 0, 0; the framework centres a dialog over
// its owner, or on the work area when it has none, and keeps it inside the work area. The
// account dialog's template asks for DS_CENTER (the work area of the owner's monitor), which
// the framework leaves to the dialog manager.
RECT WindowRect(HWND h)
{
    RECT rc = {};
    GetWindowRect(h, &rc);
    return rc;
}

RECT MonitorWorkArea(HWND h)
{
    MONITORINFO info = {};
    info.cbSize = sizeof(info);
    EXPECT_TRUE(GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &info));
    return info.rcWork;
}

void ExpectCentredInside(HWND h, const RECT& around, const RECT& work, const char* what)
{
    const RECT rc = WindowRect(h);
    const LONG cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    const LONG x = std::max(work.left, std::min(around.left + (around.right - around.left - cx) / 2,
                                                work.right - cx));
    const LONG y = std::max(work.top, std::min(around.top + (around.bottom - around.top - cy) / 2,
                                               work.bottom - cy));
    printf("%s at %ld,%ld-%ld,%ld (work area %ld,%ld-%ld,%ld)\n", what, rc.left, rc.top, rc.right,
           rc.bottom, work.left, work.top, work.right, work.bottom);
    // A pixel either way: the dialog manager rounds DS_CENTER's halves its own way.
    EXPECT_NEAR(rc.left, x, 1) << what;
    EXPECT_NEAR(rc.top, y, 1) << what;
}

TEST(Dpi, WindowsOpenCentredAndOnScreen)
{
    fakes::ScopedFakeApi fake;
    WithMainWindow([](CServiceManagerDlg&, HWND main) {
        const RECT work = MonitorWorkArea(main);
        ExpectCentredInside(main, work, work, "main window");
        const RECT mainRect = WindowRect(main);
        CAboutBoxDlg about;
        RunModal(about, [&](HWND h) { ExpectCentredInside(h, mainRect, work, "about box"); });
        CAccountDlg account;
        RunModal(account, [&](HWND h) { ExpectCentredInside(h, mainRect, work, "account dialog"); });

        // Over a main window moved partly off the screen the about box stays inside the work
        // area, and so it does near the top left.
        const POINT corners[] = { { work.right - 80, work.bottom - 60 },
                                  { work.left - 200, work.top - 100 } };
        for (const POINT& at : corners) {
            SetWindowPos(main, NULL, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            const RECT moved = WindowRect(main);
            CAboutBoxDlg again;
            RunModal(again, [&](HWND h) {
                ExpectCentredInside(h, moved, work, "about box over a moved main window");
                const RECT rc = WindowRect(h);
                EXPECT_GE(rc.left, work.left);
                EXPECT_GE(rc.top, work.top);
                EXPECT_LE(rc.right, work.right);
                EXPECT_LE(rc.bottom, work.bottom);
            });
        }

        // Over a minimised main window there is nothing to centre on: the work area instead.
        ShowWindow(main, SW_MINIMIZE);
        CAboutBoxDlg overIcon;
        RunModal(overIcon, [&](HWND h) {
            ExpectCentredInside(h, work, work, "about box over the minimised main window");
        });
        ShowWindow(main, SW_RESTORE);
    });
}

// The main window's rows draw Japanese text in glyphs of their own, not in the box a face
// without the script draws for every character: under a Japanese locale the list box once
// showed boxes where the edits showed the names. Each character is drawn alone in the services
// list as its only row (the list's own painting, WM_PRINTCLIENT, into a bitmap); boxes would
// all look alike, and like the row of a private-use character that no font has.
std::vector<DWORD> RowPixels(HWND list, const wchar_t* text)
{
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)text);
    const SIZE size = ClientSize(list);
    const LONG rowHeight = (LONG)SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = size.cx;
    bi.bmiHeader.biHeight = -rowHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    MemoryDC dc;
    HBITMAP bmp = CreateDIBSection(dc.h, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bmp == NULL)
        return {};
    HGDIOBJ old = SelectObject(dc.h, bmp);
    PatBlt(dc.h, 0, 0, size.cx, rowHeight, WHITENESS);
    SendMessageW(list, WM_PRINTCLIENT, (WPARAM)dc.h, PRF_CLIENT | PRF_ERASEBKGND);
    GdiFlush();
    const DWORD* px = static_cast<const DWORD*>(bits);
    std::vector<DWORD> pixels(px, px + size.cx * rowHeight);
    SelectObject(dc.h, old);
    DeleteObject(bmp);
    for (DWORD& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

// Wine links a Japanese face to the UI font only under a Japanese locale (Windows does under
// every one): the run under ja_JP.UTF-8 (code page 932) is the one that counts.
TEST(Dpi, TheServicesListDrawsJapanese)
{
    if (GetACP() != 932)
        GTEST_SKIP() << "for the run under a Japanese locale; code page " << GetACP();
    fakes::ScopedFakeApi fake;
    CServiceManagerDlg dlg;
    RunModal(dlg, [](HWND h) {
        HWND list = GetDlgItem(h, IDC_SERVICE_LIST);
        const std::vector<DWORD> background = RowPixels(list, L"");
        const std::vector<DWORD> missing = RowPixels(list, L"\xE000");
        // Katakana "sa", "bi", "su" and the kanji of "Japan".
        const wchar_t* const japanese[] = { L"\x30B5", L"\x30D3", L"\x30B9", L"\x65E5", L"\x672C" };
        std::vector<std::vector<DWORD>> rows;
        for (const wchar_t* c : japanese) {
            rows.push_back(RowPixels(list, c));
            const std::vector<DWORD>& row = rows.back();
            ASSERT_FALSE(row.empty());
            EXPECT_FALSE(row == background) << "U+" << std::hex << (unsigned)c[0]
                                            << " draws nothing";
            EXPECT_FALSE(row == missing) << "U+" << std::hex << (unsigned)c[0]
                                         << " draws as a character no font has";
        }
        for (size_t i = 0; i < rows.size(); ++i)
            for (size_t j = i + 1; j < rows.size(); ++j)
                EXPECT_FALSE(rows[i] == rows[j]) << "U+" << std::hex << (unsigned)japanese[i][0]
                                            << " and U+" << (unsigned)japanese[j][0]
                                            << " draw the same shape";
        printf("code page %u: %zu Japanese characters drawn in shapes of their own\n", GetACP(),
               rows.size());
    });
}

} // namespace
