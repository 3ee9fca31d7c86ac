// The tour: the real Quillmoor.exe (QUILLMOOR_PRODUCT_EXE of the test tree, built by the
// win32-thread compilers in a product tree) started as a process of its own and used from this
// one as a user would, under Wine's service control manager with the real test service,
// installed where a user's service would be (under "C:\Program Files"). Every step checks what
// the user sees: texts, which buttons can be clicked, the focus, list rows, popup items, boxes
// and their captions.
//
// scripts/screenshots.sh runs the same program with QUILLMOOR_TOUR_SHOTS set, and the tour
// then stops at three points for the pictures of docs/.
#include "res/resource.h"
#include "tests/e2e/ServiceFixture.h"
#include "tests/tour/ProductDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#ifndef QM_TOUR_PRODUCT_EXE
#define QM_TOUR_PRODUCT_EXE ""
#endif

namespace {

using Names = std::vector<std::string>;
using tour::ListRows;
using tour::Text;
using tour::WaitForText;

const char kName[] = "QmTour";
const char kDisplayName[] = "Quillmoor tour service";
const char kInstalledExe[] = "C:\\Program Files\\Quillmoor Tour\\qm_test_service.exe";

const char kStopped[] = "The service is stopped.";
const char kStarting[] = "The service is starting...";
const char kRunning[] = "The service is running.";
const char kPausing[] = "The service is pausing...";
const char kPaused[] = "The service is paused.";
const char kStopping[] = "The service is stopping...";

// The buttons of the main window in template order, named as a user tells them apart.
struct Button {
    int id;
    const char* name;
};
const Button kButtons[] = {
    { IDC_GO, "Go!!!" },
    { IDC_EXIT, "Exit" },
    { IDC_CLOSE_CONNECTION, "Close connection" },
    { IDC_RUN_MENU, "Run ..." },
    { IDC_STATE_MENU, "Current state ..." },
    { IDC_DELETE_SERVICE, "Delete this service" },
    { IDC_ACCOUNT, "Account..." },
    { IDC_ABOUT, "About..." },
};
const Names kNotConnected = { "Go!!!", "Exit", "About..." };
const Names kConnected = { "Exit", "Close connection", "About..." };
const Names kServiceShown = { "Exit", "Close connection", "Run ...", "Current state ...",
                              "Delete this service", "About..." };

std::string LocalComputerName()
{
    char name[256] = {};
    DWORD size = sizeof(name);
    return GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}

std::string Lower(std::string s)
{
    if (!s.empty())
        CharLowerBuffA(&s[0], (DWORD)s.size());
    return s;
}

// ASCII text as it is.
std::wstring Widen(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

class Tour : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_exe = QM_TOUR_PRODUCT_EXE;
        if (m_exe.empty())
            GTEST_SKIP() << "no product to tour: configure the test tree with "
                            "-DQUILLMOOR_PRODUCT_EXE=<product tree>/Quillmoor.exe";
        e2e::TestServiceOptions options;
        options.gated = true;
        // Where a user's service would be: the pictures show no folder of this machine.
        options.installedExe = kInstalledExe;
        m_svc.reset(new e2e::InstalledService(kName, kDisplayName, options));
        ASSERT_EQ(m_svc->InstallError(), (DWORD)ERROR_SUCCESS) << e2e::TestServiceExe();
        m_config = e2e::ReadServiceConfig(kName);
        ASSERT_TRUE(m_config.read);

        m_product.reset(new tour::Product);
        ASSERT_EQ(m_product->Start(tour::ToWindowsPath(m_exe)), (DWORD)ERROR_SUCCESS) << m_exe;
        m_main = m_product->WaitForMainWindow();
        ASSERT_NE(m_main, (HWND)NULL) << "no \"Service Manager\" window came up";
    }

    // On every path: the product goes first (killed if the tour stopped midway), then the
    // service.
    void TearDown() override
    {
        m_product.reset();
        m_svc.reset();
    }

    HWND Item(int id) const { return GetDlgItem(m_main, id); }
    std::string ItemText(int id) const { return Text(Item(id)); }

    Names EnabledButtons() const
    {
        Names names;
        for (const Button& button : kButtons) {
            if (IsWindowEnabled(Item(button.id)))
                names.push_back(button.name);
        }
        return names;
    }

    // Service name, display name, file name, current state, start type.
    Names Fields() const
    {
        return { ItemText(IDC_SERVICE_NAME), ItemText(IDC_DISPLAY_NAME), ItemText(IDC_FILE_NAME),
                 ItemText(IDC_CURRENT_STATE), ItemText(IDC_RUN) };
    }

    Names ServiceRows() const { return ListRows(Item(IDC_SERVICE_LIST)); }
    Names DependencyRows() const { return ListRows(Item(IDC_DEPENDS_LIST)); }
    int Selection() const { return tour::ListSelection(Item(IDC_SERVICE_LIST)); }
    int FocusId() const
    {
        HWND focus = m_product->Focus();
        return focus != NULL && GetParent(focus) == m_main ? GetDlgCtrlID(focus) : 0;
    }
    // The button Enter presses, and it looks the part.
    bool IsDefaultButton(int id) const
    {
        const LONG style = GetWindowLongA(Item(id), GWL_STYLE);
        return tour::DefaultButton(m_main) == id && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    }

    void ExpectNoOtherWindow() const
    {
        for (HWND h : m_product->OtherDialogs(m_main))
            ADD_FAILURE() << "a window the tour did not open: \"" << Text(h) << "\"";
        EXPECT_EQ(m_product->PopupMenu(), (HWND)NULL) << "a popup menu is still open";
    }

    // Clicks one of the "..." buttons; the popup it opens is left open in m_popup.
    void OpenPopup(int button, Names* items)
    {
        const LONG seen = m_product->PopupsSeen();
        ASSERT_TRUE(m_product->Click(Item(button)));
        m_popup = m_product->WaitForPopupMenu();
        ASSERT_NE(m_popup, (HWND)NULL) << "no popup menu opened";
        ASSERT_TRUE(m_product->PopupItemsAfter(seen, items)) << "the popup's items were not seen";
    }

    // Chooses item index of the open popup with the keyboard, as a user does: the first Down
    // selects the first item.
    void ChooseFromPopup(int index)
    {
        for (int i = 0; i <= index; ++i)
            m_product->PressKey(m_popup, VK_DOWN);
        m_product->PressKey(m_popup, VK_RETURN);
        EXPECT_EQ(m_product->PopupMenu(), (HWND)NULL) << "the popup stayed open";
        m_popup = NULL;
    }

    // Clicks button and returns the dialog it opened (a box or the about box), checking that
    // it is modal to the main window.
    void OpenDialog(int button, HWND* dialog)
    {
        ASSERT_TRUE(m_product->Click(Item(button)));
        *dialog = m_product->WaitForOtherDialog(m_main);
        ASSERT_NE(*dialog, (HWND)NULL) << "no window opened";
        EXPECT_EQ(GetWindow(*dialog, GW_OWNER), m_main);
        EXPECT_FALSE(IsWindowEnabled(m_main)) << "the main window is usable beside its box";
    }

    // Presses a button of a dialog and waits for it to close; the main window is usable again.
    void CloseDialog(HWND dialog, int button)
    {
        ASSERT_TRUE(m_product->Click(GetDlgItem(dialog, button)));
        EXPECT_FALSE(IsWindow(dialog) && IsWindowVisible(dialog)) << "the window stayed open";
        EXPECT_TRUE(IsWindowEnabled(m_main));
    }

    void TakeShot(const char* name, std::initializer_list<HWND> windows)
    {
        EXPECT_TRUE(m_shots.Take(*m_product, name, windows)) << "no picture " << name;
    }

    std::string m_exe;
    std::unique_ptr<e2e::InstalledService> m_svc;
    e2e::ServiceConfigRead m_config;
    std::unique_ptr<tour::Product> m_product;
    tour::Shots m_shots;
    HWND m_main = NULL;
    HWND m_popup = NULL;
};

TEST_F(Tour, ConnectSelectControlDeleteAboutCloseAndExit)
{
    const std::string computer = LocalComputerName();
    ASSERT_FALSE(computer.empty());
    Names machine;   // the services when the tour connected
    int row = -1;    // the test service's row
    Names items;     // of the last popup

    {
        SCOPED_TRACE("fresh window");
        EXPECT_EQ(tour::TextW(m_main), L"Service Manager");
        EXPECT_EQ(ItemText(IDC_CONNECT_TO), computer);
        EXPECT_TRUE(IsWindowEnabled(Item(IDC_CONNECT_TO)));
        EXPECT_EQ(FocusId(), IDC_CONNECT_TO);
        EXPECT_EQ(EnabledButtons(), kNotConnected);
        EXPECT_TRUE(IsDefaultButton(IDC_GO));
        EXPECT_TRUE(IsWindowEnabled(Item(IDC_SERVICE_LIST)));
        EXPECT_EQ(ServiceRows(), Names());
        EXPECT_EQ(Fields(), Names(5));
        EXPECT_EQ(DependencyRows(), Names());
        ExpectNoOtherWindow();
    }

    {
        SCOPED_TRACE("connect");
        // Typed in lower case, shown in upper case.
        m_product->Type(Item(IDC_CONNECT_TO), Lower(computer));
        ASSERT_EQ(ItemText(IDC_CONNECT_TO), computer);
        ASSERT_TRUE(m_product->Click(Item(IDC_GO)));
        machine = e2e::MachineDisplayNames();
        EXPECT_EQ(ServiceRows(), machine);
        const auto at = std::find(machine.begin(), machine.end(), kDisplayName);
        ASSERT_NE(at, machine.end()) << "the test service is not among the machine's services";
        row = (int)(at - machine.begin());
        EXPECT_EQ(EnabledButtons(), kConnected);
        EXPECT_FALSE(IsWindowEnabled(Item(IDC_CONNECT_TO)));
        EXPECT_EQ(ItemText(IDC_CONNECT_TO), computer);
        EXPECT_TRUE(IsWindowEnabled(Item(IDC_SERVICE_LIST)));
        EXPECT_EQ(Selection(), -1);
        EXPECT_EQ(Fields(), Names(5));
        ExpectNoOtherWindow();
    }

    {
        SCOPED_TRACE("select the test service");
        m_product->SelectRow(Item(IDC_SERVICE_LIST), row);
        EXPECT_EQ(Selection(), row);
        EXPECT_EQ(Fields(),
                  (Names{ kName, kDisplayName, m_config.binaryPath, kStopped, "Demand" }));
        EXPECT_EQ(m_config.binaryPath.rfind("\"" + std::string(kInstalledExe) + "\" ", 0), 0u)
            << m_config.binaryPath;
        EXPECT_EQ(DependencyRows(), m_config.dependencies);
        EXPECT_EQ(EnabledButtons(), kServiceShown);
        ExpectNoOtherWindow();
    }

    {
        SCOPED_TRACE("start from the state popup");
        ASSERT_NO_FATAL_FAILURE(OpenPopup(IDC_STATE_MENU, &items));
        EXPECT_EQ(items, Names{ "&Start" });
        ASSERT_NO_FATAL_FAILURE(ChooseFromPopup(0));
        // Only the refresh brings the new state into the field; the gate holds it there.
        EXPECT_TRUE(WaitForText(Item(IDC_CURRENT_STATE), kStarting)) << ItemText(IDC_CURRENT_STATE);
        m_svc->Advance();
        ASSERT_TRUE(WaitForText(Item(IDC_CURRENT_STATE), kRunning)) << ItemText(IDC_CURRENT_STATE);
        EXPECT_EQ(m_svc->State(), (DWORD)SERVICE_RUNNING);
        ExpectNoOtherWindow();
        TakeShot("main", { m_main });
    }

    {
        SCOPED_TRACE("paused by another program");
        ASSERT_EQ(e2e::ControlByName(kName, SERVICE_CONTROL_PAUSE), (DWORD)ERROR_SUCCESS);
        EXPECT_TRUE(WaitForText(Item(IDC_CURRENT_STATE), kPausing)) << ItemText(IDC_CURRENT_STATE);
        m_svc->Advance();
        ASSERT_TRUE(WaitForText(Item(IDC_CURRENT_STATE), kPaused)) << ItemText(IDC_CURRENT_STATE);
    }

    {
        SCOPED_TRACE("disabled from the start-type popup");
        ASSERT_NO_FATAL_FAILURE(OpenPopup(IDC_RUN_MENU, &items));
        EXPECT_EQ(items, (Names{ "&Auto", "D&isabled" }));
        ASSERT_NO_FATAL_FAILURE(ChooseFromPopup(1));
        EXPECT_TRUE(WaitForText(Item(IDC_RUN), "Disabled")) << ItemText(IDC_RUN);
        EXPECT_EQ(ItemText(IDC_CURRENT_STATE), kPaused);
        const e2e::ServiceConfigRead disabled = e2e::ReadServiceConfig(kName);
        EXPECT_EQ(disabled.startType, (DWORD)SERVICE_DISABLED);
        EXPECT_EQ(disabled.displayName, m_config.displayName);
        EXPECT_EQ(disabled.binaryPath, m_config.binaryPath);
        ExpectNoOtherWindow();
    }

    {
        SCOPED_TRACE("stopped from the state popup");
        ASSERT_NO_FATAL_FAILURE(OpenPopup(IDC_STATE_MENU, &items));
        EXPECT_EQ(items, (Names{ "&Continue", "S&top" }));
        TakeShot("state-popup", { m_main, m_popup });
        ASSERT_NO_FATAL_FAILURE(ChooseFromPopup(1));
        EXPECT_TRUE(WaitForText(Item(IDC_CURRENT_STATE), kStopping)) << ItemText(IDC_CURRENT_STATE);
        m_svc->Advance();
        ASSERT_TRUE(WaitForText(Item(IDC_CURRENT_STATE), kStopped)) << ItemText(IDC_CURRENT_STATE);
        ExpectNoOtherWindow();
    }

    {
        SCOPED_TRACE("delete, answered No and then Yes");
        const Names rowsBefore = ServiceRows(), fieldsBefore = Fields();
        const Names dependsBefore = DependencyRows(), buttonsBefore = EnabledButtons();
        // "Удалить QmTour?\n": the key name, not the display name. The caption is the
        // application's title, the executable's name.
        const std::wstring prompt =
            L"\x0423\x0434\x0430\x043B\x0438\x0442\x044C " + Widen(kName) + L"?\n";
        HWND box = NULL;
        ASSERT_NO_FATAL_FAILURE(OpenDialog(IDC_DELETE_SERVICE, &box));
        tour::DialogView view = tour::Describe(box);
        EXPECT_EQ(view.caption, Widen(tour::BaseName(m_exe)));
        EXPECT_EQ(view.text, prompt);
        EXPECT_EQ(view.buttons, (std::vector<int>{ IDYES, IDNO }));
        EXPECT_EQ(view.defaultId, IDNO);
        // Enter answers No.
        EXPECT_EQ(m_product->Focus(), GetDlgItem(box, IDNO));
        ASSERT_NO_FATAL_FAILURE(CloseDialog(box, IDNO));
        // No leaves everything as it was.
        EXPECT_EQ(ServiceRows(), rowsBefore);
        EXPECT_EQ(Selection(), row);
        EXPECT_EQ(Fields(), fieldsBefore);
        EXPECT_EQ(DependencyRows(), dependsBefore);
        EXPECT_EQ(EnabledButtons(), buttonsBefore);
        EXPECT_EQ(m_svc->State(), (DWORD)SERVICE_STOPPED) << "the service is not there any more";
        ExpectNoOtherWindow();

        ASSERT_NO_FATAL_FAILURE(OpenDialog(IDC_DELETE_SERVICE, &box));
        view = tour::Describe(box);
        EXPECT_EQ(view.text, prompt);
        EXPECT_EQ(view.defaultId, IDNO);
        ASSERT_NO_FATAL_FAILURE(CloseDialog(box, IDYES));
        EXPECT_EQ(e2e::QueryServiceState(kName), 0u) << "the service is still there";
        const Names remaining = e2e::MachineDisplayNames();
        EXPECT_EQ(ServiceRows(), remaining);
        EXPECT_EQ(remaining.size(), machine.size() - 1);
        EXPECT_EQ(std::count(remaining.begin(), remaining.end(), kDisplayName), 0);
        // On the row that followed it (the last row, when it was the last), shown.
        ASSERT_FALSE(remaining.empty());
        const int next = std::min(row, (int)remaining.size() - 1);
        EXPECT_EQ(Selection(), next);
        EXPECT_TRUE(WaitForText(Item(IDC_DISPLAY_NAME), remaining[(size_t)next]))
            << ItemText(IDC_DISPLAY_NAME);
        EXPECT_NE(ItemText(IDC_SERVICE_NAME), "");
        EXPECT_EQ(EnabledButtons(), kServiceShown);
        EXPECT_EQ(ItemText(IDC_CONNECT_TO), computer) << "reconnected to another machine";
        ExpectNoOtherWindow();
    }

    {
        SCOPED_TRACE("about");
        HWND about = NULL;
        ASSERT_NO_FATAL_FAILURE(OpenDialog(IDC_ABOUT, &about));
        const tour::DialogView view = tour::Describe(about);
        // "О программе...", whatever the ANSI code page.
        EXPECT_EQ(view.caption,
                  L"\x041E \x043F\x0440\x043E\x0433\x0440\x0430\x043C\x043C\x0435...");
        EXPECT_EQ(view.buttons, std::vector<int>{ IDOK });
        EXPECT_EQ(Text(GetDlgItem(about, IDC_VERSION)), "Quillmoor Version 0.6");
        EXPECT_EQ(Text(GetDlgItem(about, IDC_BUILD_DATE)).rfind("Compiled on ", 0), 0u);
        TakeShot("about", { m_main, about });
        ASSERT_NO_FATAL_FAILURE(CloseDialog(about, IDOK));
        EXPECT_EQ(EnabledButtons(), kServiceShown);
        ExpectNoOtherWindow();
    }

    {
        SCOPED_TRACE("close connection");
        ASSERT_TRUE(m_product->Click(Item(IDC_CLOSE_CONNECTION)));
        EXPECT_EQ(ServiceRows(), Names());
        EXPECT_FALSE(IsWindowEnabled(Item(IDC_SERVICE_LIST)));
        EXPECT_TRUE(IsWindowEnabled(Item(IDC_CONNECT_TO)));
        EXPECT_EQ(ItemText(IDC_CONNECT_TO), "");
        EXPECT_EQ(FocusId(), IDC_CONNECT_TO);
        EXPECT_TRUE(IsDefaultButton(IDC_GO));
        EXPECT_EQ(EnabledButtons(), kNotConnected);
        EXPECT_EQ(Fields(), Names(5));
        ExpectNoOtherWindow();
    }

    {
        SCOPED_TRACE("exit");
        m_product->Click(Item(IDC_EXIT));
        DWORD code = 1;
        ASSERT_TRUE(m_product->WaitForExit(&code)) << "the program did not end";
        EXPECT_EQ(code, 0u);
    }
}

} // namespace
