// "Delete this service" through the real dialog and real message boxes against the scripted
// service database: the prompt, the deletion, the reconnection that follows it, and what is
// left untouched when the user declines or the deletion is refused.
#include "mainwnd/ServiceManagerDlg.h"
#include "tests/support/DialogDriver.h"
#include "platform/ServiceHandle.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using fakes::Call;
using namespace driver;
using namespace testing_support;

namespace {

// The application object as the program has one: its title captions the prompt.
class TestApp : public CWinApp {
public:
    BOOL InitInstance() override { return FALSE; }
};

// Waits (pumping) until pred holds; false if it does not within a generous bound, which only
// a broken refresh would reach.
template <class Pred>
bool PumpUntil(Pred pred)
{
    for (int i = 0; i < 10000 && !pred(); ++i)
        Pump(1);
    return pred();
}

class DeletionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app.Start(GetModuleHandleW(nullptr));
        fakes::FakeService& s = fake.AddService("QmSvc", "Quillmoor Test Service");
        s.dependencies = { "RpcSs" };
        fake.AddService("Spooler", "Print Spooler");
        fake.AddService("W32Time", "Windows Time");
    }

    TestApp m_app;
    fakes::ScopedFakeApi fake;
};

// A user's Enter on the box the dialog is waiting on: to the control with the focus, through
// the box's own dialog handling. The box may get the focus a moment after it shows. Returns
// that control's id and style, or 0 and 0 when the box never got the focus.
std::pair<int, LONG> PressEnterInBox(HWND hDlg)
{
    HWND focus = NULL;
    for (int i = 0; i < 10000 && focus == NULL; ++i) {
        HWND candidate = GetFocus();
        HWND window = candidate != NULL ? GetAncestor(candidate, GA_ROOT) : NULL;
        if (window != NULL && window != hDlg && GetWindow(window, GW_OWNER) == hDlg)
            focus = candidate;
        else
            Pump(1);
    }
    if (focus == NULL)
        return { 0, 0 };
    PostMessageW(focus, WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(focus, WM_KEYUP, VK_RETURN, 0);
    return { GetDlgCtrlID(focus), GetWindowLongW(focus, GWL_STYLE) };
}

TEST_F(DeletionTest, PromptNamesTheKeyNameAndEnterAnswersNo)
{
    BoxCatcher boxes;
    CServiceManagerDlg dlg;
    RunConnected(dlg, [&](HWND hDlg) {
        ASSERT_TRUE(Select(hDlg, "Quillmoor Test Service"));
        const Shown before = WhatIsShown(hDlg);
        fake.ClearLog();
        std::pair<int, LONG> focused;
        boxes.WhileShown([&](const CaughtBox&) { focused = PressEnterInBox(hDlg); });
        ClickAndSettle(hDlg, IDC_DELETE_SERVICE);

        ASSERT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
        const CaughtBox& prompt = boxes[0];
        // The key name, not the display name the list shows; Cyrillic on any code page.
        EXPECT_EQ(prompt.text, L"\x0423\x0434\x0430\x043B\x0438\x0442\x044C QmSvc?\n");
        EXPECT_EQ(prompt.captionA, m_app.GetAppName());
        EXPECT_EQ(prompt.captionA, "test_deletion");
        EXPECT_EQ(prompt.icon, BoxIcon::Question);
        EXPECT_EQ(prompt.buttons, (std::vector<int>{ IDYES, IDNO }));
        // No is the default: it has the focus and the default-button look.
        EXPECT_EQ(focused.first, IDNO);
        EXPECT_EQ(focused.second & BS_TYPEMASK, BS_DEFPUSHBUTTON);
        EXPECT_EQ(prompt.owner, hDlg);
        EXPECT_TRUE(prompt.ownerDisabled);

        EXPECT_EQ(fake.CallCount(Call::DeleteService), 0);
        EXPECT_EQ(fake.CallCount(Call::OpenSCManagerA), 0);
        for (const fakes::LoggedCall& open : fake.Calls(Call::OpenServiceW))
            EXPECT_EQ(open.access & DELETE, 0u) << "only the refresh opens the service";
        EXPECT_TRUE(WhatIsShown(hDlg) == before);
    });
    EXPECT_NE(fake.Find("QmSvc"), nullptr);
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

struct MachineCase {
    const char* what;
    std::string typed;      // what the user types in "Connect to" ("" leaves the local name)
    std::string machine;    // the name connected to, before and after
    int selectedRow;        // the row selected after it, and its key name
    std::string selected;
};

TEST_F(DeletionTest, YesDeletesAndReconnectsToTheSameMachine)
{
    // Under Wine only this machine's names connect: another machine needs Windows' manager.
    // Here it lets the service go with its last handle, as Wine's does (the moment Windows may
    // list it longer has a test of its own).
    fake.SetContract(fakes::Contract::Windows);
    fake.SetDeletionLag(0);
    fake.AddMachine("FARHOST");
    const std::vector<MachineCase> cases = {
        { "local", "", fake.LocalMachine(), 0, "Spooler" },
        // Added again, it is the last row: the one before it is selected.
        { "remote", "farhost", "FARHOST", 1, "W32Time" },
    };
    for (const MachineCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (fake.Find("QmSvc") == nullptr)
            fake.AddService("QmSvc", "Quillmoor Test Service");
        BoxCatcher boxes;
        boxes.Answer({ IDYES });
        CServiceManagerDlg dlg;
        testing_support::RunModal(dlg, [&](HWND hDlg) {
            if (!c.typed.empty())
                SetDlgItemTextA(hDlg, IDC_CONNECT_TO, c.typed.c_str());
            Click(hDlg, IDC_GO);
            ASSERT_EQ(ItemText(hDlg, IDC_CONNECT_TO), c.machine);
            ASSERT_TRUE(Select(hDlg, "Quillmoor Test Service"));
            fake.ClearLog();
            ClickAndSettle(hDlg, IDC_DELETE_SERVICE);

            ASSERT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
            ASSERT_EQ(fake.CallCount(Call::DeleteService), 1) << fake.LogText();
            const fakes::LoggedCall deleted = fake.Calls(Call::DeleteService)[0];
            EXPECT_TRUE(deleted.ok);
            // Deleting is the one right the deletion asks for.
            bool found = false;
            for (const fakes::LoggedCall& open : fake.Calls(Call::OpenServiceW)) {
                if (open.returned == deleted.handle) {
                    EXPECT_EQ(open.access, (DWORD)DELETE);
                    EXPECT_EQ(open.name, std::optional<std::string>("QmSvc"));
                    found = true;
                }
            }
            EXPECT_TRUE(found) << fake.LogText();

            // Reconnected to the same machine, with a fresh enumeration that no longer has it,
            // and on the row that followed it.
            ASSERT_EQ(fake.CallCount(Call::OpenSCManagerA), 1) << fake.LogText();
            EXPECT_EQ(fake.Calls(Call::OpenSCManagerA)[0].name, std::optional<std::string>(c.machine));
            EXPECT_EQ(ItemText(hDlg, IDC_CONNECT_TO), c.machine);
            EXPECT_EQ(ListRows(GetDlgItem(hDlg, IDC_SERVICE_LIST)),
                      (std::vector<std::string>{ "Print Spooler", "Windows Time" }));
            EXPECT_EQ(Selection(hDlg), c.selectedRow);
            EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), c.selected);
            EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), "The service is stopped.");
            EXPECT_TRUE(ListRows(GetDlgItem(hDlg, IDC_DEPENDS_LIST)).empty());
            EXPECT_TRUE(Enabled(hDlg, IDC_RUN_MENU));
            EXPECT_TRUE(Enabled(hDlg, IDC_STATE_MENU));
            EXPECT_TRUE(Enabled(hDlg, IDC_DELETE_SERVICE));
            EXPECT_TRUE(dlg.m_bConnected);
            EXPECT_TRUE(Enabled(hDlg, IDC_CLOSE_CONNECTION));
            EXPECT_FALSE(Enabled(hDlg, IDC_GO));
            EXPECT_EQ(fake.OpenServiceHandles(), 0);
            EXPECT_EQ(fake.OpenManagerHandles(), 1);

            Click(hDlg, IDC_EXIT);
        });
        EXPECT_EQ(fake.Find("QmSvc"), nullptr);
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    }
}

struct RefusalCase {
    const char* what;
    DWORD granted;
    bool alreadyMarked;
    DWORD error;
    int deleteCalls;
    std::optional<fakes::Contract> contract;   // where only one manager refuses so
};

TEST_F(DeletionTest, RefusedDeletionLeavesEverythingAsItWasWhileTheRefreshGoesOn)
{
    const std::vector<RefusalCase> cases = {
        // The open's own reason, not the "handle is invalid" of deleting through NULL.
        { "no right to delete", SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG, false,
          ERROR_ACCESS_DENIED, 0, fakes::Contract::Windows },
        // Deleted by another program meanwhile; still listed while it runs.
        { "already marked for deletion", SERVICE_ALL_ACCESS, true,
          ERROR_SERVICE_MARKED_FOR_DELETE, 1, std::nullopt },
    };
    const fakes::Contract contract = fake.GetContract();
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        fake.SetContract(c.contract ? *c.contract : contract);
        fakes::FakeService& s = fake.Service("QmSvc");
        s.grantedAccess = c.granted;
        s.state = SERVICE_RUNNING;
        if (c.alreadyMarked)
            fake.RemoveService("QmSvc");
        BoxCatcher boxes;
        boxes.Answer({ IDYES });
        CServiceManagerDlg dlg;
        RunConnected(dlg, [&](HWND hDlg) {
            ASSERT_TRUE(Select(hDlg, "Quillmoor Test Service"));
            const Shown before = WhatIsShown(hDlg);
            fake.ClearLog();
            ClickAndSettle(hDlg, IDC_DELETE_SERVICE);

            ASSERT_EQ(boxes.Count(), 2u) << BoxTexts(boxes);
            EXPECT_EQ(boxes[1].textA, SystemText(c.error));
            EXPECT_EQ(boxes[1].captionA, "Error");
            EXPECT_EQ(fake.CallCount(Call::DeleteService), c.deleteCalls);
            EXPECT_EQ(fake.CallCount(Call::OpenSCManagerA), 0) << "no reconnection";
            EXPECT_EQ(fake.OpenServiceHandles(), 0);
            EXPECT_TRUE(WhatIsShown(hDlg) == before);
            EXPECT_TRUE(dlg.m_bConnected);

            // The refresh goes on: a change made elsewhere shows up by itself.
            fake.Service("QmSvc").state = SERVICE_PAUSED;
            EXPECT_TRUE(PumpUntil([&] {
                return ItemText(hDlg, IDC_CURRENT_STATE) == "The service is paused.";
            })) << ItemText(hDlg, IDC_CURRENT_STATE);
            EXPECT_EQ(Selection(hDlg), before.selection);
        });
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    }
}

struct StillListedCase {
    const char* what;
    DWORD state;      // when deleted
    bool held;        // another program holds it open
};

// A deletion that went through, of a service the new list still holds: a running one, one that
// another program holds open, and a stopped one that no program holds, which Windows lets go
// a moment after its last handle (Wine at once: there it is simply gone). The user is told
// once, on its own row, in a box that is no error box; the refresh then shows the row as it
// can, staying quiet while the service lingers, and says once that it is gone.
TEST_F(DeletionTest, ADeletionTheListStillHoldsIsToldOnceAndIsNoError)
{
    const std::vector<StillListedCase> cases = {
        // First, on the first row: where it is gone at once, the row that followed it is
        // selected.
        { "stopped and unheld", SERVICE_STOPPED, false },
        { "running", SERVICE_RUNNING, false },
        { "held by another program", SERVICE_STOPPED, true },
    };
    const bool bWindows = fake.GetContract() == fakes::Contract::Windows;
    // Windows: listed until the test says its moment is over.
    fake.SetDeletionLag(1000000);
    for (const StillListedCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (fake.Find("QmSvc") == nullptr)
            fake.AddService("QmSvc", "Quillmoor Test Service");
        fake.Service("QmSvc").state = c.state;
        platform::ServiceHandle scm(fake.OpenSCManagerA(NULL, NULL, SC_MANAGER_CONNECT));
        platform::ServiceHandle other(
            c.held ? fake.OpenServiceW(scm, L"QmSvc", SERVICE_QUERY_STATUS) : NULL);
        const bool bListed = c.state != SERVICE_STOPPED || c.held || bWindows;
        BoxCatcher boxes;
        boxes.Answer({ IDYES });
        HeldRefreshTimer held;   // only the ticks delivered here, after each reconnect too
        CServiceManagerDlg dlg;
        RunConnected(dlg, [&](HWND hDlg) {
            ASSERT_TRUE(Select(hDlg, "Quillmoor Test Service"));
            ClickAndSettle(hDlg, IDC_DELETE_SERVICE);
            const fakes::FakeService* s = fake.Find("QmSvc");
            ASSERT_TRUE(s == nullptr || s->markedForDelete);
            if (!bListed) {
                EXPECT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
                EXPECT_EQ(RowOf(hDlg, "Quillmoor Test Service"), -1);
                EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Spooler");
                return;
            }

            ASSERT_EQ(boxes.Count(), 2u) << BoxTexts(boxes);
            ExpectToldStillListed(hDlg, boxes[1]);
            EXPECT_EQ(Selection(hDlg), RowOf(hDlg, "Quillmoor Test Service"));
            EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "QmSvc");
            const std::string shown = c.state == SERVICE_RUNNING ? "The service is running."
                                      : c.held ? "The service is stopped."
                                               : StateTextFor(ERROR_SERVICE_MARKED_FOR_DELETE);
            EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), shown);
            EXPECT_TRUE(Enabled(hDlg, IDC_DELETE_SERVICE));
            for (int i = 0; i < 3; ++i)
                Tick(hDlg);
            EXPECT_EQ(boxes.Count(), 2u) << "told once: " << BoxTexts(boxes);

            // Stopped and let go: Windows lists it a moment more, and that is no news.
            fake.Service("QmSvc").state = SERVICE_STOPPED;
            other.Close();
            Tick(hDlg);
            if (bWindows) {
                EXPECT_EQ(boxes.Count(), 2u) << BoxTexts(boxes);
                EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE),
                          StateTextFor(ERROR_SERVICE_MARKED_FOR_DELETE));
                fake.LetDeletedGo();
            }
            Tick(hDlg);
            Tick(hDlg);
            EXPECT_EQ(fake.Find("QmSvc"), nullptr);
            ASSERT_EQ(boxes.Count(), 3u) << BoxTexts(boxes);
            EXPECT_EQ(boxes[2].textA, SystemText(ERROR_SERVICE_DOES_NOT_EXIST));
            EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "QmSvc");
            EXPECT_EQ(ItemText(hDlg, IDC_CURRENT_STATE), StateTextFor(ERROR_SERVICE_DOES_NOT_EXIST));
            EXPECT_FALSE(Enabled(hDlg, IDC_STATE_MENU));
        });
        other.Close();
        scm.Close();
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    }
}

struct PlaceCase {
    const char* what;
    const char* deleted;          // the display name of the row deleted
    const char* goneMeanwhile;    // the key name of a service another program deletes while
                                  // the prompt is up (nullptr: none)
    const char* selected;         // the display name of the row selected after
};

// Far down a long list, the user goes on at the row that followed the deleted one, in view.
TEST_F(DeletionTest, TheRowThatFollowedIsSelectedInView)
{
    fake.AddServices(3050);   // "Svc00001" ... shown as "Svc service 00001" ...
    fake.SetDeletionLag(0);   // gone with its last handle
    const std::vector<PlaceCase> cases = {
        { "near the end", "Svc service 03030", nullptr, "Svc service 03031" },
        { "the last row", "Svc service 03050", nullptr, "Svc service 03049" },
        { "the next one gone too", "Svc service 03020", "Svc03021", "Svc service 03022" },
        { "the first row", "Quillmoor Test Service", nullptr, "Print Spooler" },
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        BoxCatcher boxes;
        boxes.Answer({ IDYES });
        boxes.WhileShown([&](const CaughtBox&) {
            if (c.goneMeanwhile != nullptr && fake.Find(c.goneMeanwhile) != nullptr)
                fake.RemoveService(c.goneMeanwhile);
        });
        CServiceManagerDlg dlg;
        RunConnected(dlg, [&](HWND hDlg) {
            ASSERT_TRUE(Select(hDlg, c.deleted));
            ClickAndSettle(hDlg, IDC_DELETE_SERVICE);
            ASSERT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
            ASSERT_EQ(RowOf(hDlg, c.deleted), -1);

            const int row = Selection(hDlg);
            EXPECT_EQ(row, RowOf(hDlg, c.selected));
            EXPECT_NE(row, -1);
            EXPECT_EQ(ItemText(hDlg, IDC_DISPLAY_NAME), c.selected);
            EXPECT_TRUE(Enabled(hDlg, IDC_DELETE_SERVICE));
            HWND hList = GetDlgItem(hDlg, IDC_SERVICE_LIST);
            RECT client = {};
            GetClientRect(hList, &client);
            const int top = (int)SendMessageW(hList, LB_GETTOPINDEX, 0, 0);
            const int height = (int)SendMessageW(hList, LB_GETITEMHEIGHT, 0, 0);
            ASSERT_GT(height, 0);
            EXPECT_GE(row, top);
            EXPECT_LT(row, top + client.bottom / height) << "top row " << top;
        });
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    }
}

// The manager goes right after the deletion (its process ended, its machine rebooting): the
// close fails, and every call after it. The connection ends all the same with one box, and no
// reconnect adds a second one; "Connect to" keeps the machine for "Go!!!".
TEST_F(DeletionTest, AFailedCloseEndsTheConnectionWithOneBoxAndNoReconnect)
{
    // The closes are counted from the prompt on: a tick's close would take the deletion's place.
    HeldRefreshTimer held;
    BoxCatcher boxes;
    boxes.Answer({ IDYES });
    // Armed while the prompt is up: the deletion's own close of the service is the first
    // close after it, the connection's the second.
    boxes.WhileShown([&](const CaughtBox& box) {
        if (box.icon == BoxIcon::Question) {
            fake.FailFrom(Call::CloseServiceHandle, RPC_S_SERVER_UNAVAILABLE, 2);
            fake.FailFrom(Call::OpenSCManagerA, RPC_S_SERVER_UNAVAILABLE);
        }
    });

    CServiceManagerDlg dlg;
    SC_HANDLE gone = NULL;
    RunConnected(dlg, [&](HWND hDlg) {
        gone = dlg.m_hSCManager;
        ASSERT_TRUE(Select(hDlg, "Quillmoor Test Service"));
        fake.ClearLog();
        ClickAndSettle(hDlg, IDC_DELETE_SERVICE);

        ASSERT_EQ(boxes.Count(), 2u) << BoxTexts(boxes);
        EXPECT_EQ(boxes[1].textA, SystemText(RPC_S_SERVER_UNAVAILABLE));
        EXPECT_EQ(fake.CallCount(Call::DeleteService), 1);
        EXPECT_EQ(fake.CallCount(Call::OpenSCManagerA), 0) << "no second connection";
        EXPECT_EQ(fake.CallCount(Call::EnumServicesStatusW), 0) << "no second fill";
        EXPECT_TRUE(ListRows(GetDlgItem(hDlg, IDC_SERVICE_LIST)).empty());
        EXPECT_FALSE(dlg.m_bConnected);
        EXPECT_FALSE(KillTimer(hDlg, REFRESH_TIMER_ID)) << "a refresh without a connection";
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hDlg, IDC_GO)));
        EXPECT_EQ(ItemText(hDlg, IDC_CONNECT_TO), fake.LocalMachine());
        EXPECT_EQ(GetFocus(), GetDlgItem(hDlg, IDC_CONNECT_TO));
        EXPECT_EQ(fake.OpenServiceHandles(), 0);
    });
    EXPECT_EQ(boxes.Count(), 2u) << BoxTexts(boxes);
    // Not closed again by the destructor; the fake keeps what it could not close.
    EXPECT_EQ(fake.CallCount(Call::CloseServiceHandle), 2) << fake.LogText();
    fake.ClearFaults();
    EXPECT_TRUE(fake.CloseServiceHandle(gone));
    EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
}

} // namespace
