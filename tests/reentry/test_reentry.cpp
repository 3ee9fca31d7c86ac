// What may happen inside the dialog's nested loops (error boxes, the deletion prompt, the two
// popups, the about box) and may not change what the handler that opened them does: refresh
// ticks, a service that stops opening, and the clicks on the main window that Wine lets
// through once a box has closed (its dialog manager enables the owner again while another of
// our modal windows is still open). Some cases go further and run the other handlers directly
// from inside the loop, as if nothing held them back: the handler that is waiting must still
// act only on the service the user saw and chose, or do nothing.
#include "mainwnd/ServiceManagerDlg.h"
#include "tests/about/NextDialog.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/MenuCatcher.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using fakes::Call;
using namespace driver;
using namespace testing_support;

namespace {

// The application object, as the program has one: the about box's owner is its main window.
CWinApp g_app;

const char kShown[] = "Quillmoor Test Service";

// The refresh timer as the tests keep it: it exists, but the ticks come from the test.
void StandingTimer(HWND hDlg)
{
    SetTimer(hDlg, REFRESH_TIMER_ID, 60 * 1000, nullptr);
}

// Whether the dialog's refresh timer exists (asked by killing it, and setting it again).
bool TimerRuns(HWND hDlg)
{
    if (!KillTimer(hDlg, REFRESH_TIMER_ID))
        return false;
    StandingTimer(hDlg);
    return true;
}

// Deleted, as far as the database goes: a running service stays listed until it stops.
bool Deleted(fakes::FakeServiceApi& fake, const std::string& name)
{
    const fakes::FakeService* s = fake.Find(name);
    return s == nullptr || s->markedForDelete;
}

// The clicks a user could make on the main window once Wine had enabled it again.
void ClickEverything(HWND hDlg)
{
    for (int id : { IDC_CLOSE_CONNECTION, IDC_GO, IDC_DELETE_SERVICE, IDC_STATE_MENU,
                    IDC_RUN_MENU, IDC_ABOUT, IDC_EXIT, IDCANCEL }) {
        SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     (LPARAM)GetDlgItem(hDlg, id));
    }
    SendMessageA(hDlg, WM_SYSCOMMAND, IDM_ABOUT, 0);
}

// The services a command or deletion reached, by key name, in order.
std::vector<std::string> Acted(const fakes::FakeServiceApi& fake)
{
    std::vector<std::string> names;
    for (const fakes::LoggedCall& call : fake.Log()) {
        if (call.call != Call::StartServiceA && call.call != Call::ControlService &&
            call.call != Call::ChangeServiceConfigW && call.call != Call::DeleteService)
            continue;
        for (const fakes::LoggedCall& open : fake.Calls(Call::OpenServiceW)) {
            if (open.ok && open.returned == call.handle)
                names.push_back(open.name.value_or("?"));
        }
    }
    return names;
}

// One run of the dialog against a fresh database: Alpha, the test service, Spooler.
struct World {
    World()
    {
        fake.AddService("Alpha", "Alpha service");
        fakes::FakeService& s = fake.AddService("QmSvc", kShown);
        s.state = SERVICE_RUNNING;
        s.controlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
        fake.AddService("Spooler", "Print Spooler").state = SERVICE_RUNNING;
    }
    ~World() { EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding(); }

    // Connected (the timer standing: the test delivers the ticks), the test service selected
    // and shown, the log cleared; then body.
    void Run(const std::function<void(HWND)>& body)
    {
        CServiceManagerDlg dlg;
        pDlg = &dlg;
        g_app.m_pMainWnd = &dlg;
        RunModal(dlg, [&](HWND hDlg) {
            Connect(hDlg);
            StandingTimer(hDlg);
            ASSERT_TRUE(Select(hDlg, kShown));
            ASSERT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
            fake.ClearLog();
            body(hDlg);
            Pump();
            if (dlg.m_bConnected)
                Click(hDlg, IDC_EXIT);
        });
        g_app.m_pMainWnd = nullptr;
        pDlg = nullptr;
    }

    // Inside a loop: the selected service stops opening and three ticks come. Returns the
    // most boxes that were open at once.
    int TicksWithTheServiceUnopenable(HWND hDlg)
    {
        fake.FailFrom(Call::OpenServiceW, ERROR_ACCESS_DENIED);
        int most = boxes.OpenNow();
        for (int i = 0; i < 3; ++i) {
            Tick(hDlg);
            most = std::max(most, boxes.OpenNow());
        }
        fake.ClearFaults();
        return most;
    }

    // Inside a loop, as if nothing held the other handlers back: a new connection in which
    // Alpha is gone, so that the selected row now stands for another service.
    void ReconnectWithRowsMoved(HWND hDlg)
    {
        const int row = Selection(hDlg);
        fake.RemoveService("Alpha");
        pDlg->OnCloseConnection();
        pDlg->OnGo();
        StandingTimer(hDlg);
        Select(hDlg, row);
    }

    fakes::ScopedFakeApi fake;
    BoxCatcher boxes;
    MenuCatcher menus;
    CServiceManagerDlg* pDlg = nullptr;
};

// ---------------------------------------------------------------------------------------
// The refresh inside another loop

TEST(Reentry, RefreshRaisesNoBoxInsideAnyLoopAndReportsAgainAfter)
{
    using Inside = std::function<void()>;
    struct LoopCase {
        const char* what;
        std::function<void(World&, HWND, const Inside&)> open;
    };
    const std::vector<LoopCase> loops = {
        { "deletion prompt",
          [](World& w, HWND hDlg, const Inside& inside) {
              w.boxes.Answer({ IDNO });
              w.boxes.WhileShown([&](const CaughtBox&) { inside(); });
              ClickAndSettle(hDlg, IDC_DELETE_SERVICE);
          } },
        { "error box of a refused command",
          [](World& w, HWND hDlg, const Inside& inside) {
              w.fake.FailAt(Call::ControlService, ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
              w.menus.Choose({ ID_SERVICE_PAUSE });
              w.boxes.WhileShown([&](const CaughtBox&) { inside(); });
              ClickAndSettle(hDlg, IDC_STATE_MENU);
          } },
        { "state popup",
          [](World& w, HWND hDlg, const Inside& inside) {
              w.menus.WhileShown([&](const CaughtMenu&) { inside(); });
              ClickAndSettle(hDlg, IDC_STATE_MENU);
          } },
        { "start-type popup",
          [](World& w, HWND hDlg, const Inside& inside) {
              w.menus.WhileShown([&](const CaughtMenu&) { inside(); });
              ClickAndSettle(hDlg, IDC_RUN_MENU);
          } },
        { "about box",
          [](World&, HWND hDlg, const Inside& inside) {
              NextDialog next([&](HWND) { inside(); });
              Click(hDlg, IDC_ABOUT);
              EXPECT_TRUE(next.Seen());
          } },
    };
    for (const LoopCase& loop : loops) {
        SCOPED_TRACE(loop.what);
        World w;
        w.Run([&](HWND hDlg) {
            int most = -1;
            bool once = false;
            loop.open(w, hDlg, [&] {
                if (once)
                    return;
                once = true;
                most = w.TicksWithTheServiceUnopenable(hDlg);
            });
            w.boxes.WhileShown(nullptr);
            w.menus.WhileShown(nullptr);
            EXPECT_TRUE(once) << "the loop never came";
            // The loop's own box, if it has one, and nothing on top of it.
            const size_t own = w.boxes.Count();
            EXPECT_LE(most, 1) << BoxTexts(w.boxes);
            EXPECT_LE(own, 1u) << BoxTexts(w.boxes);

            // Outside, a service that cannot be opened is reported again.
            w.fake.FailAt(Call::OpenServiceW, ERROR_ACCESS_DENIED);
            Tick(hDlg);
            ASSERT_EQ(w.boxes.Count(), own + 1) << BoxTexts(w.boxes);
            EXPECT_EQ(w.boxes[own].textA, SystemText(ERROR_ACCESS_DENIED));
        });
    }
}

// ---------------------------------------------------------------------------------------
// Clicks that reach the main window inside a loop

TEST(Reentry, ClicksInsideThePromptRunNoHandler)
{
    World w;
    w.boxes.Answer({ IDYES });
    int boxesInside = -1;
    bool connectedInside = false;
    w.boxes.WhileShown([&](const CaughtBox& box) {
        if (box.text.find(L"QmSvc") == std::wstring::npos)
            return;
        ClickEverything(w.pDlg->GetSafeHwnd());
        Pump();
        boxesInside = w.boxes.OpenNow();
        connectedInside = w.pDlg->m_bConnected != FALSE;
    });
    w.Run([&](HWND hDlg) {
        ClickAndSettle(hDlg, IDC_DELETE_SERVICE);
        EXPECT_EQ(boxesInside, 1) << BoxTexts(w.boxes);
        EXPECT_TRUE(connectedInside);
        // Yes deleted the service the prompt named, then reconnected as always.
        EXPECT_EQ(Acted(w.fake), std::vector<std::string>{ "QmSvc" }) << w.fake.LogText();
        EXPECT_EQ(w.fake.CallCount(Call::OpenSCManagerA), 1) << w.fake.LogText();
        EXPECT_TRUE(w.pDlg->m_bConnected);
        EXPECT_TRUE(TimerRuns(hDlg));
    });
    EXPECT_TRUE(Deleted(w.fake, "QmSvc"));
}

TEST(Reentry, ClicksInsideThePopupAndTheAboutBoxRunNoHandler)
{
    World w;
    w.Run([&](HWND hDlg) {
        w.menus.Choose({ ID_SERVICE_STOP });
        w.menus.WhileShown([&](const CaughtMenu&) { ClickEverything(hDlg); });
        ClickAndSettle(hDlg, IDC_STATE_MENU);
        w.menus.WhileShown(nullptr);
        EXPECT_EQ(Acted(w.fake), std::vector<std::string>{ "QmSvc" }) << w.fake.LogText();

        NextDialog next([&](HWND) {
            ClickEverything(hDlg);
            Pump();
        });
        Click(hDlg, IDC_ABOUT);
        EXPECT_TRUE(next.Seen());
        EXPECT_TRUE(w.pDlg->m_bConnected);
        EXPECT_TRUE(TimerRuns(hDlg));
        EXPECT_EQ(w.fake.OpenManagerHandles(), 1);
        EXPECT_EQ(w.fake.CallCount(Call::OpenSCManagerA), 0) << w.fake.LogText();
        EXPECT_EQ(w.boxes.Count(), 0u) << BoxTexts(w.boxes);
    });
}

// ---------------------------------------------------------------------------------------
// The other handlers run inside the loop all the same

TEST(Reentry, YesDeletesOnlyTheServiceThePromptNamedAndTheWindowStillShows)
{
    struct Case {
        const char* what;
        std::function<void(World&, HWND)> inside;
        std::vector<std::string> deleted;
    };
    const std::vector<Case> cases = {
        { "nothing changed", [](World&, HWND) {}, { "QmSvc" } },
        { "reconnected, the same row now another service",
          [](World& w, HWND hDlg) { w.ReconnectWithRowsMoved(hDlg); }, {} },
        { "reconnected, the service selected again at its new row",
          [](World& w, HWND hDlg) {
              w.ReconnectWithRowsMoved(hDlg);
              Select(hDlg, kShown);
          },
          { "QmSvc" } },
        { "connection closed", [](World& w, HWND) { w.pDlg->OnCloseConnection(); }, {} },
        { "another row selected", [](World&, HWND hDlg) { Select(hDlg, "Print Spooler"); }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        w.boxes.Answer({ IDYES });
        w.boxes.WhileShown([&](const CaughtBox& box) {
            if (box.text.find(L"QmSvc") != std::wstring::npos)
                c.inside(w, w.pDlg->GetSafeHwnd());
        });
        w.Run([&](HWND hDlg) {
            ClickAndSettle(hDlg, IDC_DELETE_SERVICE);
            EXPECT_EQ(Acted(w.fake), c.deleted) << w.fake.LogText();
        });
        w.boxes.WhileShown(nullptr);
        EXPECT_EQ(Deleted(w.fake, "QmSvc"), !c.deleted.empty());
    }
}

TEST(Reentry, PopupCommandGoesOnlyToTheServiceThePopupWasBuiltFor)
{
    struct Case {
        const char* what;
        int button;
        UINT item;
        std::function<void(World&, HWND)> inside;
        std::vector<std::string> acted;
    };
    const std::vector<Case> cases = {
        { "nothing changed", IDC_STATE_MENU, ID_SERVICE_STOP, [](World&, HWND) {}, { "QmSvc" } },
        { "another row selected", IDC_STATE_MENU, ID_SERVICE_STOP,
          [](World&, HWND hDlg) { Select(hDlg, "Print Spooler"); }, {} },
        { "reconnected, rows moved", IDC_RUN_MENU, ID_START_DISABLED,
          [](World& w, HWND hDlg) { w.ReconnectWithRowsMoved(hDlg); }, {} },
        { "connection closed", IDC_RUN_MENU, ID_START_DISABLED,
          [](World& w, HWND) { w.pDlg->OnCloseConnection(); }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        w.Run([&](HWND hDlg) {
            w.menus.Choose({ c.item });
            w.menus.WhileShown([&](const CaughtMenu&) { c.inside(w, hDlg); });
            ClickAndSettle(hDlg, c.button);
            w.menus.WhileShown(nullptr);
            EXPECT_EQ(Acted(w.fake), c.acted) << w.fake.LogText();
            // A command that arrives with no popup behind it does nothing either.
            w.fake.ClearLog();
            SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(ID_SERVICE_STOP, 0), 0);
            EXPECT_TRUE(Acted(w.fake).empty()) << w.fake.LogText();
        });
    }
}

TEST(Reentry, ExitInsideTheAboutBoxStopsTheTimerBeforeTheConnectionGoes)
{
    World w;
    w.Run([&](HWND hDlg) {
        bool timerInside = true;
        NextDialog next([&](HWND) {
            w.pDlg->OnExit();
            timerInside = TimerRuns(hDlg);
            for (int i = 0; i < 3; ++i)
                Tick(hDlg);
        });
        Click(hDlg, IDC_ABOUT);
        ASSERT_TRUE(next.Seen());
        EXPECT_FALSE(timerInside) << "the timer outlived the connection";
        EXPECT_FALSE(w.pDlg->m_bConnected);
        EXPECT_EQ(w.boxes.Count(), 0u) << BoxTexts(w.boxes);
        EXPECT_EQ(w.fake.OpenManagerHandles(), 0);
        EXPECT_EQ(w.fake.CallCount(Call::OpenServiceW), 0) << w.fake.LogText();
    });
}

} // namespace
