// The windows at the screen's DPI, where they open, whether every text in them is whole, and
// the main window's rows in Japanese. CTest runs this program at 96, 144 and 192 DPI (Windows'
// 100%, 150% and 200%; QUILLMOOR_WINE_DPI) under en_US, and the texts and the Japanese rows
// again under ru_RU and ja_JP, each in a prefix with Wine's own fonts, those a user's prefix has
// (QUILLMOOR_WINE_FONTS=wine, see scripts/wine-run): without them Wine lays the dialogs out in
// other faces; the Japanese prefixes have the proportional dialog face of a Japanese Windows.
// Everything that the program sizes itself (fonts, the link's underlined font, the icon, the
// hand cursor) and the windows themselves must come out at the screen's scale.
#include "controls/StaticLink.h"
#include "dialogs/AboutBoxDlg.h"
#include "dialogs/AccountDlg.h"
#include "mainwnd/ServiceManagerDlg.h"
#include "mainwnd/ShownText.h"
#include "res/resource.h"
#include "tests/about/ImportPatch.h"
#include "tests/about/MainWindow.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/fakes/FakeText.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/Canvas.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/WindowHelpers.h"

#include "BuildSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using testing_support::Canvas;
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

// The face a font comes out in, where the dialog's face name is only an alias (which
// GetTextFace repeats, and Wine's family name too): the outline font's full name.
std::wstring RealFace(HFONT font)
{
    MemoryDC dc;
    FontIn in(dc.h, font);
    const UINT size = GetOutlineTextMetricsW(dc.h, 0, nullptr);
    if (size < sizeof(OUTLINETEXTMETRICW))
        return L"(not an outline font)";
    std::vector<BYTE> buffer(size);
    auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    if (GetOutlineTextMetricsW(dc.h, size, otm) == 0)
        return L"(unknown)";
    return reinterpret_cast<const wchar_t*>(buffer.data() + (size_t)otm->otmpFullName);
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
    // Under a Japanese locale the dialogs' face is a proportional one, as a Japanese Windows
    // has it (the prefix's substitutes, scripts/wine-run); Wine's own choice there is the
    // monospaced IPAGothic.
    if (GetACP() == 932) {
        LOGFONTW lf = {};
        lf.lfHeight = -PointsToPixels(8);
        lf.lfCharSet = DEFAULT_CHARSET;
        lstrcpyW(lf.lfFaceName, L"MS Shell Dlg");
        HFONT font = CreateFontIndirectW(&lf);
        ASSERT_NE(font, (HFONT)NULL);
        TEXTMETRICW tm = {};
        {
            MemoryDC dc;
            FontIn in(dc.h, font);
            GetTextMetricsW(dc.h, &tm);
        }
        // The bit set means a variable pitch.
        EXPECT_TRUE(tm.tmPitchAndFamily & TMPF_FIXED_PITCH) << RealFace(font) << " is monospaced";
        printf("\"MS Shell Dlg\" is %ls\n", RealFace(font).c_str());
        DeleteObject(font);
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
    Canvas canvas(2 * cx, 2 * cy);
    ASSERT_TRUE(canvas.Made());
    const int x = CenteredIconOrigin(2 * cx, cx), y = CenteredIconOrigin(2 * cy, cy);
    ASSERT_TRUE(DrawIcon(canvas.Dc(), x, y, dlg.m_hAppIcon));
    const RECT ink = canvas.Ink();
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

// Every label and button text of the three windows whole, judged by its ink as the window
// shows it. Each window is taken as a picture twice (its DC and BitBlt, which takes the
// children's pixels; PrintWindow leaves them out under the null driver): once as it is and once
// with the texts of its labels and buttons emptied. What differs inside a control is the ink of
// its text there, and that must be as wide and as high as the ink of the same text drawn alone
// on one line in the control's font: no glyph cut at an edge, no word wrapped onto a line the
// control does not show (a second line that it does show makes the ink too high). A push
// button's text must leave a pixel of the face free inside the button's raised frame. Ink, not
// GetTextExtentPoint32: Wine's extents of its Tahoma run wider than what it draws.

// A window as the screen shows it, non-client area included; a mirrored window's pixels come
// out as they lie on the screen.
class Picture {
public:
    explicit Picture(HWND window)
    {
        RedrawWindow(window, NULL, NULL,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        GetWindowRect(window, &m_rect);
        Canvas canvas(m_rect.right - m_rect.left, m_rect.bottom - m_rect.top);
        HDC windowDc = GetWindowDC(window);
        SetLayout(windowDc, 0);
        BitBlt(canvas.Dc(), 0, 0, canvas.Width(), canvas.Height(), windowDc, 0, 0, SRCCOPY);
        ReleaseDC(window, windowDc);
        m_pixels = canvas.Pixels();
    }

    // The box around the pixels of area (screen coordinates) that differ from other's, relative
    // to area's corner; empty when none do.
    RECT DifferenceIn(const Picture& other, const RECT& area) const
    {
        RECT box = { LONG_MAX, LONG_MAX, LONG_MIN, LONG_MIN };
        const LONG cx = m_rect.right - m_rect.left;
        for (LONG y = area.top; y < area.bottom; ++y)
            for (LONG x = area.left; x < area.right; ++x) {
                const size_t i = (size_t)((y - m_rect.top) * cx + (x - m_rect.left));
                if (i >= m_pixels.size() || i >= other.m_pixels.size() ||
                    m_pixels[i] == other.m_pixels[i])
                    continue;
                box.left = std::min(box.left, x - area.left);
                box.top = std::min(box.top, y - area.top);
                box.right = std::max(box.right, x - area.left + 1);
                box.bottom = std::max(box.bottom, y - area.top + 1);
            }
        return box.left < box.right ? box : RECT{};
    }

    bool Taken() const { return !m_pixels.empty(); }

private:
    RECT m_rect = {};
    std::vector<DWORD> m_pixels;
};

// The ink of a text drawn alone on one line in a font, the mnemonics' underlines hidden.
SIZE InkOf(const std::wstring& text, HFONT font, UINT format)
{
    SIZE extent = {};
    {
        MemoryDC dc;
        FontIn in(dc.h, font);
        GetTextExtentPoint32W(dc.h, text.c_str(), (int)text.size(), &extent);
    }
    const LONG margin = extent.cy + 8;
    Canvas canvas(extent.cx + 2 * margin, extent.cy + 2 * margin);
    FontIn in(canvas.Dc(), font);
    SetTextColor(canvas.Dc(), RGB(0, 0, 0));
    SetBkMode(canvas.Dc(), TRANSPARENT);
    RECT at = { margin, margin, canvas.Width() - margin, canvas.Height() - margin };
    DrawTextW(canvas.Dc(), text.c_str(), (int)text.size(), &at, DT_SINGLELINE | DT_NOCLIP | format);
    const RECT ink = canvas.Ink();
    return { ink.right - ink.left, ink.bottom - ink.top };
}

// How much of a control's text the window shows.
struct Shown {
    SIZE room = {};      // the control's client area
    RECT ink = {};       // the text's ink there, in client coordinates
    SIZE whole = {};     // the ink of the whole text on one line
    LONG extent = 0;     // GetTextExtentPoint32's width of it, by which a static wraps
    bool touchesFrame = false;
    bool Whole() const
    {
        const LONG cx = ink.right - ink.left, cy = ink.bottom - ink.top;
        // Embossed (disabled) text is a pixel wider and higher than its ink.
        return cx >= whole.cx && cy >= whole.cy && cy <= whole.cy + 1 && !touchesFrame;
    }
};

Shown MeasureShown(HWND control, const std::wstring& text, const Picture& shown,
                   const Picture& blank)
{
    Shown m;
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    const bool isStatic = lstrcmpiW(ClassOf(control).c_str(), L"Static") == 0;
    m.whole = InkOf(text, WindowFont(control),
                    isStatic && (style & SS_NOPREFIX) ? DT_NOPREFIX : DT_HIDEPREFIX);
    m.extent = testing_support::TextWidth(control, text);
    // The client area, inside any edge of the control's own.
    RECT area = {};
    GetWindowRect(control, &area);
    m.room = ClientSize(control);
    InflateRect(&area, -(area.right - area.left - m.room.cx) / 2,
                -(area.bottom - area.top - m.room.cy) / 2);
    m.ink = shown.DifferenceIn(blank, area);
    // A push button's face lies inside its raised edge (and the default one's black frame):
    // its text must leave a pixel of the face free.
    const LONG type = style & BS_TYPEMASK;
    if (!isStatic && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)) {
        const LONG frame = GetSystemMetrics(SM_CXEDGE) + (type == BS_DEFPUSHBUTTON ? 1 : 0);
        m.touchesFrame = m.ink.left <= frame || m.ink.right >= m.room.cx - frame;
    }
    return m;
}

// The about box's texts that come from the build settings are judged with the defaults; other
// texts' fit is theirs to say.
bool JudgedText(const std::string& text)
{
    const bool defaults = strcmp(QUILLMOOR_MAIL, "qm@qm.test") == 0 &&
                          strcmp(QUILLMOOR_COPYRIGHT, "Copyright (C) 2026 Quillmoor") == 0;
    return defaults || (text != QUILLMOOR_MAIL && text != QUILLMOOR_COPYRIGHT);
}

void ExpectEveryTextWhole(HWND window, const char* what)
{
    // Mnemonics and focus as a user who has not pressed Alt or Tab sees them; InkOf hides the
    // underlines too.
    SendMessageW(window, WM_CHANGEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS | UISF_HIDEACCEL), 0);
    std::vector<std::pair<HWND, std::wstring>> labels;
    for (HWND child : testing_support::ChildWindows(window)) {
        const std::wstring cls = ClassOf(child), text = testing_support::TextW(child);
        if (!text.empty() &&
            (lstrcmpiW(cls.c_str(), L"Static") == 0 || lstrcmpiW(cls.c_str(), L"Button") == 0))
            labels.emplace_back(child, text);
    }
    ASSERT_FALSE(labels.empty()) << what;
    const Picture shown(window);
    // A space, not an empty text: a radio button places its mark by its text's line.
    for (const auto& label : labels)
        SetWindowTextW(label.first, L" ");
    const Picture blank(window);
    for (const auto& label : labels)
        SetWindowTextW(label.first, label.second.c_str());
    ASSERT_TRUE(shown.Taken() && blank.Taken()) << what;

    printf("%s at %d DPI, code page %u, in %ls:\n", what, ScreenDpi(), GetACP(),
           RealFace(WindowFont(window)).c_str());
    for (const auto& label : labels) {
        const Shown m = MeasureShown(label.first, label.second, shown, blank);
        const std::string name = testing_support::Text(label.first);
        printf("  %-28s room %3ldx%-3ld ink %3ld-%-3ld x %2ld-%-2ld of %3ldx%-2ld extent %3ld%s\n",
               name.c_str(), m.room.cx, m.room.cy, m.ink.left, m.ink.right, m.ink.top,
               m.ink.bottom, m.whole.cx, m.whole.cy, m.extent, m.Whole() ? "" : "  NOT WHOLE");
        if (!JudgedText(name))
            continue;
        EXPECT_TRUE(m.Whole())
            << what << ": \"" << name << "\" shows " << m.ink.right - m.ink.left << "x"
            << m.ink.bottom - m.ink.top << " pixels of ink of " << m.whole.cx << "x"
            << m.whole.cy << " in " << m.room.cx << "x" << m.room.cy
            << (m.touchesFrame ? ", against the button's frame" : "") << " at " << ScreenDpi()
            << " DPI, code page " << GetACP();
    }
}

TEST(Dpi, EveryTextIsWhole)
{
    fakes::ScopedFakeApi fake;
    WithMainWindow([](CServiceManagerDlg&, HWND main) {
        ExpectEveryTextWhole(main, "main window");
        CAboutBoxDlg about;
        RunModal(about, [](HWND h) { ExpectEveryTextWhole(h, "about box"); });
        CAccountDlg account;
        RunModal(account, [](HWND h) { ExpectEveryTextWhole(h, "account dialog"); });
    });
}

// Keys as long as the manager holds them (256 characters) whose escapes make the longest
// prompts, each deleted through its prompt: the box lies inside the work area, caption, text
// and both buttons; it keeps the lines it is given (a line it broke again would break inside
// an escape); and where the whole key does not fit, its middle gives way to the number of
// characters left out, never more than it has to. Yes deletes exactly the key.
std::wstring Repeated(const std::wstring& piece, size_t n)
{
    std::wstring s;
    while (n-- > 0)
        s += piece;
    return s;
}

// A shown key with the escapes of single blanks (which a line's edge shows) back as blanks.
std::wstring BlanksAsBlanks(std::wstring s)
{
    for (size_t at; (at = s.find(L"<U+0020>")) != std::wstring::npos;)
        s.replace(at, 8, L" ");
    return s;
}

TEST(Dpi, TheDeletionPromptLiesOnTheScreenForEveryKey)
{
    const std::vector<std::wstring> keys = {
        Repeated(L"\x85", 256),                     // the longest escapes of the basic plane
        Repeated(L"\xDB40\xDC01", 128),             // U+E0001: the longest escapes of all
        L"Spooler" + Repeated(L" ", 249),           // blanks, all shown
        Repeated(L"W", 256),                        // the widest letter, as it is
        Repeated(L"W ", 127) + L"WW",               // single blanks, where lines break
        Repeated(L"\x4E2D", 256),                   // a script the face has not
        L"Spooler",                                 // and a short one, on one line
    };
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = (UINT)(offsetof(NONCLIENTMETRICSW, lfMessageFont) + sizeof(LOGFONTW));
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0));
    const LOGFONTW& messageFont = metrics.lfMessageFont;
    fakes::ScopedFakeApi fake;
    for (size_t i = 0; i < keys.size(); ++i)
        fake.AddService(fakes::Utf8(keys[i]), "Key " + std::to_string(i));
    BoxCatcher boxes;

    CServiceManagerDlg dlg;
    driver::RunConnected(dlg, [&](HWND hDlg) {
        KillTimer(hDlg, REFRESH_TIMER_ID);
        const RECT work = WorkAreaOf(hDlg);
        for (size_t i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE("key " + std::to_string(i));
            ASSERT_TRUE(driver::Select(hDlg, "Key " + std::to_string(i)));
            boxes.Clear();
            boxes.Answer({ IDYES });
            driver::ClickAndSettle(hDlg, IDC_DELETE_SERVICE);
            ASSERT_GE(boxes.Count(), 1u);
            const CaughtBox& box = boxes[0];
            const RECT& rc = box.rect;
            EXPECT_TRUE(rc.left >= work.left && rc.top >= work.top && rc.right <= work.right &&
                        rc.bottom <= work.bottom)
                << "box " << rc.left << "," << rc.top << " to " << rc.right << "," << rc.bottom;
            ASSERT_EQ(box.buttonRects.size(), 2u);
            std::vector<RECT> parts = box.buttonRects;
            parts.push_back(box.textRect);
            for (const RECT& part : parts)
                EXPECT_TRUE(part.left >= rc.left && part.top >= rc.top && part.right <= rc.right &&
                            part.bottom <= rc.bottom);
            EXPECT_EQ(box.textHeightLaidOut, box.textHeightGiven) << "the box broke lines again";
            // In the font the lines were measured in.
            EXPECT_EQ(box.textFont.lfHeight, messageFont.lfHeight);
            EXPECT_TRUE(lstrcmpiW(box.textFont.lfFaceName, messageFont.lfFaceName) == 0)
                << fakes::Utf8(box.textFont.lfFaceName);
            EXPECT_GE(box.textRect.bottom - box.textRect.top, box.textHeightGiven);

            // Each line holds whole escapes; the lines together are the key as the Service
            // name field shows it, or its two ends around the number of those left out.
            const std::wstring prefix = L"\x0423\x0434\x0430\x043B\x0438\x0442\x044C";
            ASSERT_EQ(box.text.compare(0, prefix.size(), prefix), 0);
            ASSERT_GE(box.text.size(), prefix.size() + 2);
            ASSERT_EQ(box.text.compare(box.text.size() - 2, 2, L"?\n"), 0);
            std::wstring joined;
            size_t nLines = 0;
            for (size_t at = prefix.size(); at < box.text.size() - 2;) {
                size_t end = box.text.find(L'\n', at);
                if (end == std::wstring::npos || end > box.text.size() - 2)
                    end = box.text.size() - 2;
                const std::wstring line = box.text.substr(at, end - at);
                EXPECT_EQ(std::count(line.begin(), line.end(), L'<'),
                          std::count(line.begin(), line.end(), L'>')) << fakes::Utf8(line);
                joined += line;
                ++nLines;
                at = end + 1;
            }
            if (!joined.empty() && joined[0] == L' ')
                joined.erase(0, 1);   // the prompt's own blank, where it did not break
            joined = BlanksAsBlanks(joined);
            const std::vector<ShownChar> shown = ShownKeyName(keys[i].c_str());
            const size_t nMark = joined.find(L"<\x2026 ");
            size_t nLeftOut = 0;
            if (nMark == std::wstring::npos) {
                EXPECT_TRUE(joined == BlanksAsBlanks(VisibleKeyName(keys[i].c_str())))
                    << fakes::Utf8(joined);
            } else {
                const size_t nEnd = joined.find(L" characters \x2026>", nMark);
                ASSERT_NE(nEnd, std::wstring::npos) << fakes::Utf8(joined);
                nLeftOut = std::stoul(joined.substr(nMark + 2, nEnd - nMark - 2));
                const std::wstring head = joined.substr(0, nMark);
                const std::wstring tail = joined.substr(joined.find(L'>', nEnd) + 1);
                std::wstring front, back;
                size_t nFront = 0, nBack = 0;
                while (nFront < shown.size() && front.size() < head.size())
                    front += BlanksAsBlanks(shown[nFront++].text);
                while (nBack < shown.size() && back.size() < tail.size())
                    back = BlanksAsBlanks(shown[shown.size() - 1 - nBack++].text) + back;
                EXPECT_TRUE(front == head && back == tail) << fakes::Utf8(joined);
                EXPECT_EQ(nFront + nLeftOut + nBack, shown.size());
                // Left out only what had to be: the box takes most of the screen's height.
                EXPECT_GT(rc.bottom - rc.top, (work.bottom - work.top) * 3 / 4);
            }
            printf("[ %u DPI ] key %u: box %ldx%ld, %u lines, %u of %u characters left out\n",
                   (unsigned)ScreenDpi(), (unsigned)i, rc.right - rc.left, rc.bottom - rc.top,
                   (unsigned)nLines, (unsigned)nLeftOut, (unsigned)shown.size());

            const fakes::FakeService* s = fake.Find(fakes::Utf8(keys[i]));
            EXPECT_TRUE(s == nullptr || s->markedForDelete) << "not deleted";
            for (size_t j = i + 1; j < keys.size(); ++j)
                EXPECT_NE(fake.Find(fakes::Utf8(keys[j])), nullptr) << "key " << j << " deleted";
        }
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
    Canvas canvas(ClientSize(list).cx, (LONG)SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
    SendMessageW(list, WM_PRINTCLIENT, (WPARAM)canvas.Dc(), PRF_CLIENT | PRF_ERASEBKGND);
    return canvas.Pixels();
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
