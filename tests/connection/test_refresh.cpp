// F5 in the main window: the services list again, as the manager has it now, after other
// programs added, deleted or renamed services; on the real dialog against the scripted
// service database, keys delivered as the dialog's modal loop delivers them.
#include "tests/support/DialogDriver.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/MenuCatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace driver;
using fakes::Call;
using testing_support::Click;
using testing_support::RunModal;
using testing_support::ItemText;
using testing_support::ListRows;
using testing_support::SystemTextW;

const int kServices = 40;   // more than the list shows at once: it scrolls

std::string KeyName(int i)
{
    char name[16];
    std::snprintf(name, sizeof(name), "Svc%02d", i);
    return name;
}

std::string DisplayName(int i)
{
    char name[32];
    std::snprintf(name, sizeof(name), "Service %02d", i);
    return name;
}

HWND ServiceList(HWND hDlg) { return GetDlgItem(hDlg, IDC_SERVICE_LIST); }

int TopRow(HWND hDlg) { return (int)SendMessageA(ServiceList(hDlg), LB_GETTOPINDEX, 0, 0); }

// F5 pressed while the focus is on control id.
void PressF5In(HWND hDlg, int id)
{
    SetFocus(GetDlgItem(hDlg, id));
    PressKey(hDlg, VK_F5);
}

// F5 for the main dialog's list, from inside a nested loop (a click that Wine lets through
// puts the focus there): the dialog manager of that loop hands it over all the same.
void F5FromInsideALoop(HWND hDlg)
{
    MSG msg = {};
    msg.hwnd = ServiceList(hDlg);
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_F5;
    msg.lParam = 1;
    IsDialogMessageW(hDlg, &msg);
}

class RefreshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < kServices; ++i)
            fake.AddService(KeyName(i), DisplayName(i));
    }
    void TearDown() override { EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding(); }

    int Enumerations() const { return fake.CallCount(Call::EnumServicesStatusW); }

    fakes::ScopedFakeApi fake;
    BoxCatcher boxes;
};

TEST_F(RefreshTest, F5ListsWhatOthersChangedKeepingTheSelectedServiceAndTheTopRow)
{
    WatchedDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Connect(hDlg));
        const std::string connectTo = ItemText(hDlg, IDC_CONNECT_TO);
        ASSERT_TRUE(Select(hDlg, DisplayName(20)));
        SendMessageA(ServiceList(hDlg), LB_SETTOPINDEX, 15, 0);
        ASSERT_EQ(TopRow(hDlg), 15);

        // Other programs at work: one service deleted above the top row, one renamed, the
        // selected one renamed too, one added.
        fake.RemoveService(KeyName(3));
        fake.Service(KeyName(10)).displayName = "Renamed 10";
        fake.Service(KeyName(20)).displayName = "Renamed 20";
        fake.AddService("Added", "Added service");
        std::vector<std::string> now;
        for (int i = 0; i < kServices; ++i) {
            if (i != 3)
                now.push_back(i == 10 ? "Renamed 10" : i == 20 ? "Renamed 20" : DisplayName(i));
        }
        now.push_back("Added service");
        // The list is a snapshot until then.
        EXPECT_EQ(ListRows(ServiceList(hDlg)).size(), (size_t)kServices);

        fake.ClearLog();
        PressF5In(hDlg, IDC_SERVICE_LIST);
        EXPECT_EQ(ListRows(ServiceList(hDlg)), now);
        EXPECT_EQ(Selection(hDlg), RowOf(hDlg, "Renamed 20"));
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), KeyName(20));
        EXPECT_EQ(ItemText(hDlg, IDC_DISPLAY_NAME), "Renamed 20");
        EXPECT_EQ(TopRow(hDlg), RowOf(hDlg, DisplayName(15)));
        EXPECT_EQ(ItemText(hDlg, IDC_CONNECT_TO), connectTo);
        // The same connection, listed again.
        EXPECT_EQ(fake.CallCount(Call::OpenSCManagerA), 0);
        EXPECT_EQ(fake.CallCount(Call::CloseServiceHandle) - fake.CallCount(Call::OpenServiceW),
                  0);
        EXPECT_GE(Enumerations(), 1);
        EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
        EXPECT_TRUE(dlg.m_bConnected);

        // Whichever control has the focus.
        for (int id : { IDC_EXIT, IDC_SERVICE_NAME, IDC_DEPENDS_LIST, IDC_STATE_MENU }) {
            SCOPED_TRACE(id);
            fake.AddService("More" + std::to_string(id), "More " + std::to_string(id));
            const size_t before = ListRows(ServiceList(hDlg)).size();
            PressF5In(hDlg, id);
            EXPECT_EQ(ListRows(ServiceList(hDlg)).size(), before + 1);
            EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), KeyName(20));
            EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, id));
        }
        EXPECT_EQ(dlg.m_nCancels, 0);
        Click(hDlg, IDC_EXIT);
    });
    EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
}

TEST_F(RefreshTest, TheSelectedServiceGoneNothingIsSelectedOrShown)
{
    CServiceManagerDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Connect(hDlg));
        const std::string connectTo = ItemText(hDlg, IDC_CONNECT_TO);
        ASSERT_TRUE(Select(hDlg, DisplayName(5)));
        ASSERT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), KeyName(5));
        fake.RemoveService(KeyName(5));

        PressF5In(hDlg, IDC_DELETE_SERVICE);
        EXPECT_EQ(RowOf(hDlg, DisplayName(5)), -1);
        EXPECT_EQ(Selection(hDlg), -1);
        for (int id : { IDC_SERVICE_NAME, IDC_DISPLAY_NAME, IDC_FILE_NAME, IDC_CURRENT_STATE,
                        IDC_RUN })
            EXPECT_EQ(ItemText(hDlg, id), "") << "field " << id;
        EXPECT_EQ(ItemText(hDlg, IDC_CONNECT_TO), connectTo);
        for (int id : { IDC_RUN_MENU, IDC_STATE_MENU, IDC_DELETE_SERVICE })
            EXPECT_FALSE(testing_support::Enabled(hDlg, id)) << "button " << id;
        // The focus was on "Delete this service": it goes where the keys still work.
        EXPECT_EQ(GetFocus(), ServiceList(hDlg));
        PressKey(hDlg, VK_DOWN);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), KeyName(0));
        Click(hDlg, IDC_EXIT);
    });
    EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
}

TEST_F(RefreshTest, F5DoesNothingWhenNotConnectedOrInsideANestedLoop)
{
    WatchedDlg dlg;
    MenuCatcher menus;
    RunModal(dlg, [&](HWND hDlg) {
        PressF5In(hDlg, IDC_CONNECT_TO);
        EXPECT_EQ(Enumerations(), 0);
        EXPECT_EQ(ListRows(ServiceList(hDlg)).size(), 0u);

        ASSERT_TRUE(Connect(hDlg));
        ASSERT_TRUE(Select(hDlg, DisplayName(1)));
        fake.AddService("Added", "Added service");
        fake.ClearLog();

        // Inside an error box, a popup and the about box.
        boxes.WhileShown([&](const CaughtBox&) { F5FromInsideALoop(hDlg); });
        dlg.ReportError(ERROR_ACCESS_DENIED);
        menus.WhileShown([&](const CaughtMenu&) { F5FromInsideALoop(hDlg); });
        ClickAndSettle(hDlg, IDC_STATE_MENU);
        ASSERT_EQ(boxes.Count(), 1u);
        ASSERT_EQ(menus.Count(), 1u);
        EXPECT_TRUE(menus[0].shown);
        EXPECT_EQ(Enumerations(), 0);
        EXPECT_EQ(ListRows(ServiceList(hDlg)).size(), (size_t)kServices);

        // After the loops it works again.
        PressF5In(hDlg, IDC_SERVICE_LIST);
        EXPECT_GE(Enumerations(), 1);
        EXPECT_EQ(ListRows(ServiceList(hDlg)).size(), (size_t)kServices + 1);

        Click(hDlg, IDC_CLOSE_CONNECTION);
        ASSERT_FALSE(dlg.m_bConnected);
        fake.ClearLog();
        PressF5In(hDlg, IDC_CONNECT_TO);
        EXPECT_EQ(Enumerations(), 0);
        EXPECT_EQ(ListRows(ServiceList(hDlg)).size(), 0u);
        EXPECT_EQ(dlg.m_nCancels, 0);
    });
    EXPECT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
}

TEST_F(RefreshTest, AFailedEnumerationShowsOneBoxAndLeavesTheListAsItWas)
{
    CServiceManagerDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Connect(hDlg));
        ASSERT_TRUE(Select(hDlg, DisplayName(7)));
        const std::vector<std::string> before = ListRows(ServiceList(hDlg));
        fake.AddService("Added", "Added service");

        fake.FailAt(Call::EnumServicesStatusW, ERROR_ACCESS_DENIED);
        PressF5In(hDlg, IDC_SERVICE_LIST);
        ASSERT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
        EXPECT_EQ(boxes[0].text, SystemTextW(ERROR_ACCESS_DENIED));
        EXPECT_EQ(boxes[0].caption, L"Error");
        EXPECT_EQ(ListRows(ServiceList(hDlg)), before);
        EXPECT_EQ(Selection(hDlg), RowOf(hDlg, DisplayName(7)));
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), KeyName(7));
        EXPECT_TRUE(dlg.m_bConnected);

        // Still usable: the next F5 lists, the keys move, "Close connection" closes.
        PressF5In(hDlg, IDC_SERVICE_LIST);
        EXPECT_EQ(ListRows(ServiceList(hDlg)).size(), before.size() + 1);
        EXPECT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
        PressKey(hDlg, VK_DOWN);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), KeyName(8));
        Click(hDlg, IDC_CLOSE_CONNECTION);
        EXPECT_FALSE(dlg.m_bConnected);
    });
    EXPECT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
}

// The services list's width for rows: a row wider than this needs the horizontal scroll bar.
int ListWidth(HWND hDlg)
{
    RECT client = {};
    GetClientRect(ServiceList(hDlg), &client);
    return client.right;
}

// A display name as wide as about factor times the list.
std::string NameWiderThanTheList(HWND hDlg, double factor)
{
    std::string name = "Wide";
    while (testing_support::TextWidth(ServiceList(hDlg), std::wstring(name.begin(), name.end())) <
           factor * ListWidth(hDlg))
        name += " wide";
    return name;
}

int Extent(HWND hDlg)
{
    return (int)SendMessageA(ServiceList(hDlg), LB_GETHORIZONTALEXTENT, 0, 0);
}

bool ShowsHorizontalScrollBar(HWND hDlg)
{
    return (GetWindowLongW(ServiceList(hDlg), GWL_STYLE) & WS_HSCROLL) != 0;
}

// The mend of a list listed again: the extent follows the rows it holds now, down as well as up.
struct NarrowerCase {
    const char* label;
    double before;   // the widest row, in widths of the list
    double after;    // 0: every row fits
};

void PrintTo(const NarrowerCase& c, std::ostream* os) { *os << c.label; }

class NarrowerRowsTest : public RefreshTest, public ::testing::WithParamInterface<NarrowerCase> {};

TEST_P(NarrowerRowsTest, ShrinkTheHorizontalExtent)
{
    const NarrowerCase& c = GetParam();
    WatchedDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        fake.AddService("Wide", NameWiderThanTheList(hDlg, c.before));
        ASSERT_TRUE(Connect(hDlg));
        const int wideExtent = Extent(hDlg);
        ASSERT_GT(wideExtent, ListWidth(hDlg));
        ASSERT_TRUE(ShowsHorizontalScrollBar(hDlg));

        const std::string after = c.after > 0 ? NameWiderThanTheList(hDlg, c.after) : "Narrow";
        fake.Service("Wide").displayName = after;
        PressF5In(hDlg, IDC_SERVICE_LIST);
        ASSERT_EQ(RowOf(hDlg, after), kServices);
        if (c.after > 0) {
            const int widest = testing_support::TextWidth(
                ServiceList(hDlg), std::wstring(after.begin(), after.end()));
            EXPECT_LT(Extent(hDlg), wideExtent);
            EXPECT_GT(Extent(hDlg), widest);
            EXPECT_LT(Extent(hDlg), widest + testing_support::TextWidth(ServiceList(hDlg), L"xxx"));
            EXPECT_TRUE(ShowsHorizontalScrollBar(hDlg));
            SCROLLINFO info = {};
            info.cbSize = sizeof(info);
            info.fMask = SIF_RANGE;
            ASSERT_TRUE(GetScrollInfo(ServiceList(hDlg), SB_HORZ, &info));
            EXPECT_EQ(info.nMax + 1, Extent(hDlg));
        } else {
            EXPECT_EQ(Extent(hDlg), 0);
            EXPECT_FALSE(ShowsHorizontalScrollBar(hDlg));
        }
        Click(hDlg, IDC_EXIT);
    });
    EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
}

INSTANTIATE_TEST_SUITE_P(
    F5, NarrowerRowsTest,
    ::testing::Values(NarrowerCase{ "StillWiderThanTheList", 2.0, 1.3 },
                      NarrowerCase{ "AllFit", 1.5, 0 }),
    [](const ::testing::TestParamInfo<NarrowerCase>& info) { return info.param.label; });

// What the window shows and the state of its controls; with paintsDue, once the paints that are
// due are done, as the dialog's loop does them.
struct Picture {
    std::vector<COLORREF> pixels;
    std::string states;
};

Picture PictureOf(HWND hDlg, bool paintsDue = true)
{
    if (paintsDue)
        RedrawWindow(hDlg, nullptr, NULL, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Picture p;
    RECT client = {};
    GetClientRect(hDlg, &client);
    p.pixels = testing_support::Pixels(hDlg, client);
    p.states = Look(hDlg);
    for (HWND h = GetWindow(hDlg, GW_CHILD); h != NULL; h = GetWindow(h, GW_HWNDNEXT)) {
        const LONG style = GetWindowLongW(h, GWL_STYLE);
        p.states += "\n" + std::to_string(GetDlgCtrlID(h)) +
                    ((style & WS_VISIBLE) ? " visible" : " hidden") +
                    ((style & WS_DISABLED) ? " disabled" : " enabled") +
                    ((style & WS_HSCROLL) ? " hscroll" : "") +
                    ((style & WS_VSCROLL) ? " vscroll" : "");
    }
    HWND hList = ServiceList(hDlg);
    for (int bar : { SB_HORZ, SB_VERT }) {
        SCROLLINFO info = {};
        info.cbSize = sizeof(info);
        info.fMask = SIF_ALL;
        if (GetScrollInfo(hList, bar, &info))
            p.states += "\nbar " + std::to_string(bar) + ": " + std::to_string(info.nMin) + "-" +
                        std::to_string(info.nMax) + " page " + std::to_string(info.nPage) +
                        " at " + std::to_string(info.nPos);
    }
    p.states += "\ntop " + std::to_string(TopRow(hDlg)) + " selected " +
                std::to_string(Selection(hDlg)) + " extent " + std::to_string(Extent(hDlg));
    return p;
}

// The same window drawn afresh, every control and frame.
Picture RepaintedPictureOf(HWND hDlg)
{
    RedrawWindow(hDlg, nullptr, NULL,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    return PictureOf(hDlg);
}

size_t PixelsApart(const Picture& a, const Picture& b)
{
    if (a.pixels.size() != b.pixels.size())
        return std::max(a.pixels.size(), b.pixels.size());
    size_t n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        n += a.pixels[i] != b.pixels[i];
    return n;
}

// The list is drawn once, with its drawing off while rows go in: whatever it and its scroll
// bars look like afterwards is what they look like drawn afresh, and every control is visible
// and in its state. The error box of a fill that fails finds the window drawn already, before
// its loop has done any paint.
TEST_F(RefreshTest, GoAndF5LeaveTheWindowAsItIsDrawnAfresh)
{
    WatchedDlg dlg;
    RunModal(dlg, [&](HWND hDlg) {
        auto expectAsDrawnAfresh = [&](const char* step, bool paintsDue = true) {
            SCOPED_TRACE(step);
            const Picture shown = PictureOf(hDlg, paintsDue);
            EXPECT_TRUE(IsWindowVisible(ServiceList(hDlg)));
            const Picture fresh = RepaintedPictureOf(hDlg);
            EXPECT_EQ(shown.states, fresh.states);
            EXPECT_EQ(PixelsApart(shown, fresh), 0u) << "of " << shown.pixels.size();
            return shown;
        };
        ASSERT_TRUE(Connect(hDlg));
        expectAsDrawnAfresh("Go!!!, rows that fit");
        ASSERT_TRUE(Select(hDlg, DisplayName(20)));
        SendMessageA(ServiceList(hDlg), LB_SETTOPINDEX, 15, 0);

        fake.AddService("Wide", NameWiderThanTheList(hDlg, 1.5));
        PressF5In(hDlg, IDC_SERVICE_LIST);
        const Picture wide = expectAsDrawnAfresh("F5, a row wider than the list");
        EXPECT_TRUE(ShowsHorizontalScrollBar(hDlg));
        PressF5In(hDlg, IDC_SERVICE_LIST);
        const Picture again = expectAsDrawnAfresh("F5, the same rows");
        EXPECT_EQ(again.states, wide.states);
        EXPECT_EQ(PixelsApart(again, wide), 0u);

        fake.RemoveService("Wide");
        PressF5In(hDlg, IDC_EXIT);
        expectAsDrawnAfresh("F5, the wide row gone");
        EXPECT_FALSE(ShowsHorizontalScrollBar(hDlg));

        fake.AddService("Wide", NameWiderThanTheList(hDlg, 1.5));
        Click(hDlg, IDC_CLOSE_CONNECTION);
        ASSERT_TRUE(Connect(hDlg));
        expectAsDrawnAfresh("Go!!!, a row wider than the list");

        Click(hDlg, IDC_CLOSE_CONNECTION);
        PictureOf(hDlg);   // the closed window on the screen, as the user sees it before "Go!!!"
        fake.FailAt(Call::EnumServicesStatusW, ERROR_ACCESS_DENIED);
        boxes.WhileShown([&](const CaughtBox&) {
            expectAsDrawnAfresh("inside the fill's error box", false);
            EXPECT_FALSE(testing_support::Enabled(hDlg, IDC_GO));
            EXPECT_TRUE(testing_support::Enabled(hDlg, IDC_CLOSE_CONNECTION));
            EXPECT_FALSE(testing_support::Enabled(hDlg, IDC_CONNECT_TO));
        });
        ASSERT_TRUE(Connect(hDlg));
        expectAsDrawnAfresh("Go!!!, the fill failed");
        Click(hDlg, IDC_EXIT);
    });
    EXPECT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
}


} // namespace
