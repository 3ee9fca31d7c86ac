// The about box's mail link in high contrast, as a user sees it: the box runs in a prefix whose
// colours are those of a high-contrast scheme (scripts/wine-run, QUILLMOOR_WINE_CONTRAST=high:
// black backgrounds, white text, links in yellow), and what it shows is read back from its
// window's surface, which Wine's null driver keeps (PrintWindow leaves the controls out there).
// Wine will not switch the mode on, so the link is told whether it is on.
#include "dialogs/AboutBoxDlg.h"
#include "res/resource.h"
#include "tests/about/ShellRecorder.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using testing_support::RunModal;

namespace {

// The application object, as the program has one: the about box's owner is its main window.
CWinApp g_app;

const COLORREF kBlue = RGB(0, 0, 255);
const COLORREF kPurple = RGB(128, 0, 128);
const COLORREF kYellow = RGB(255, 255, 0);   // the prefix's HotTrackingColor
const COLORREF kBlack = RGB(0, 0, 0);

// The answer the link gets when it asks whether high contrast is on; the system's own asking
// comes back when the test is over.
bool g_highContrast = false;
BOOL TestHighContrastOn()
{
    return g_highContrast ? TRUE : FALSE;
}

class LinkContrast : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = CStaticLink::s_pfnHighContrastOn;
        CStaticLink::s_pfnHighContrastOn = &TestHighContrastOn;
        g_highContrast = false;
        ASSERT_TRUE(shell.Installed());
        // Without the prefix's colours nothing here would be what a user of such a scheme sees.
        ASSERT_EQ(GetSysColor(COLOR_HOTLIGHT), kYellow)
            << "not a prefix with high-contrast colours (QUILLMOOR_WINE_CONTRAST=high)";
        ASSERT_EQ(GetSysColor(COLOR_BTNFACE), kBlack);
    }
    void TearDown() override { CStaticLink::s_pfnHighContrastOn = m_saved; }

    ShellRecorder shell;   // a click on the link opens nothing

private:
    BOOL (*m_saved)();
};

// What the screen shows of a control: its rectangle on its dialog's surface, once the paints
// that are due have been done (nothing is invalidated here), one COLORREF a pixel.
std::vector<COLORREF> Shown(HWND hCtl)
{
    HWND hDlg = GetParent(hCtl);
    RedrawWindow(hDlg, nullptr, NULL, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT rc;
    GetWindowRect(hCtl, &rc);
    MapWindowPoints(NULL, hDlg, reinterpret_cast<POINT*>(&rc), 2);
    return testing_support::Pixels(hDlg, rc);
}

size_t Count(const std::vector<COLORREF>& pixels, COLORREF c)
{
    size_t n = 0;
    for (COLORREF p : pixels)
        n += p == c;
    return n;
}

// The colour most pixels have: the background the text stands on.
COLORREF Background(const std::vector<COLORREF>& pixels)
{
    std::map<COLORREF, size_t> counts;
    for (COLORREF p : pixels)
        ++counts[p];
    COLORREF most = 0;
    size_t n = 0;
    for (const auto& kv : counts) {
        if (kv.second > n) {
            most = kv.first;
            n = kv.second;
        }
    }
    return most;
}

// The contrast ratio of two colours as the accessibility guidelines define it (4.5:1 at least
// for text).
double Luminance(COLORREF c)
{
    auto channel = [](BYTE v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) +
           0.0722 * channel(GetBValue(c));
}

double ContrastRatio(COLORREF a, COLORREF b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void ClickLink(HWND hCtl)
{
    SendMessageW(hCtl, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    SendMessageW(hCtl, WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
}

// The text is in exactly one of the link's possible colours: the expected one.
void ExpectDrawnIn(const std::vector<COLORREF>& shown, COLORREF expected)
{
    ASSERT_FALSE(shown.empty()) << "nothing could be read back";
    EXPECT_GT(Count(shown, expected), 0u);
    for (COLORREF other : { kBlue, kPurple, kYellow }) {
        if (other != expected) {
            EXPECT_EQ(Count(shown, other), 0u) << std::hex << other;
        }
    }
    EXPECT_EQ(Background(shown), kBlack);
    // Yellow on black, smoothed or not, has no blue in it: nothing of an earlier colour is
    // left at the edges of the letters.
    if (expected == kYellow) {
        size_t tinted = 0;
        for (COLORREF p : shown)
            tinted += GetBValue(p) != 0;
        EXPECT_EQ(tinted, 0u);
    }
}

TEST_F(LinkContrast, TheLinkIsDrawnInTheColoursOfTheMode)
{
    struct Case {
        const char* what;
        bool highContrast;
        bool visited;
        COLORREF expected;
    } cases[] = {
        { "off, not opened yet", false, false, kBlue },
        { "off, opened", false, true, kPurple },
        { "on, not opened yet", true, false, kYellow },
        { "on, opened", true, true, kYellow },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_highContrast = c.highContrast;
        CAboutBoxDlg dlg;
        RunModal(dlg, [&](HWND hAbout) {
            HWND hLink = GetDlgItem(hAbout, IDC_MAIL_LINK);
            if (c.visited) {
                const size_t before = shell.Requests().size();
                ClickLink(hLink);
                ASSERT_EQ(shell.Requests().size(), before + 1);
            }
            const std::vector<COLORREF> shown = Shown(hLink);
            ExpectDrawnIn(shown, c.expected);
            // In high contrast the link is as readable as the scheme's own text.
            if (c.highContrast) {
                EXPECT_GE(ContrastRatio(c.expected, Background(shown)), 4.5);
            }
        });
    }
}

// A switch while the box is open comes to the box as the system sends it to top-level windows;
// the link reads the mode again and has itself repainted (the test invalidates nothing).
TEST_F(LinkContrast, ASwitchWhileTheBoxIsOpenRepaintsTheLink)
{
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        bool visited;
    } cases[] = {
        { "setting changed", WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, false },
        { "setting changed, link opened", WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, true },
        { "colours changed", WM_SYSCOLORCHANGE, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_highContrast = false;
        CAboutBoxDlg dlg;
        RunModal(dlg, [&](HWND hAbout) {
            HWND hLink = GetDlgItem(hAbout, IDC_MAIL_LINK);
            if (c.visited)
                ClickLink(hLink);
            const COLORREF own = c.visited ? kPurple : kBlue;
            ExpectDrawnIn(Shown(hLink), own);

            g_highContrast = true;
            SendMessageW(hAbout, c.message, c.wParam, 0);
            ExpectDrawnIn(Shown(hLink), kYellow);

            g_highContrast = false;
            SendMessageW(hAbout, c.message, c.wParam, 0);
            ExpectDrawnIn(Shown(hLink), own);
        });
    }
}

} // namespace
