// Every service control manager call failing, once, in every handler that makes it: the real
// dialog, real boxes and real popups against the scripted service database. One row a fault:
// the handler, the call (and which of its calls, when the handler makes more than one of that
// kind), the error a real manager gives there, and what the user is left with.
#include "mainwnd/ServiceManagerDlg.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/MenuCatcher.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using driver::Shown;
using driver::SystemText;
using fakes::Call;
using testing_support::Enabled;
using testing_support::ItemText;

using Rows = std::vector<std::string>;
using Fields = std::vector<std::string>;   // service name, display name, file name, state, run

const char kRunning[] = "The service is running.";
const char kStopped[] = "The service is stopped.";

// The handlers, as the user reaches them.
enum class H {
    Go, Select, Tick, Refresh, StatePopup, RunPopup,   // Refresh: F5
    Start, Stop, Pause, Continue,        // chosen from the state popup
    Auto, Demand, Disabled,              // chosen from the start-type popup
    Delete, CloseConnection, Exit,
    Escape,                              // the dialog ends without "Exit": the destructor closes
};

// What each handler needs before it runs and what it does when nothing fails.
struct Handler {
    H id;
    const char* selected;   // the row selected (and shown) before it runs; nullptr: none
    const char* service;    // the key name of the service it reads or acts on
    int button;             // the popup's button (popups and their commands)
    UINT item;              // the command chosen from that popup; 0: closed without a choice
    bool (*done)(fakes::FakeServiceApi&);   // its change reached the database (commands only)
};

const Handler kHandlers[] = {
    { H::Go, nullptr, nullptr, 0, 0, nullptr },
    { H::Select, nullptr, "Bravo", 0, 0, nullptr },
    { H::Tick, "Alpha display", "Alpha", 0, 0, nullptr },
    { H::Refresh, "Alpha display", "Alpha", 0, 0, nullptr },
    { H::StatePopup, "Alpha display", "Alpha", IDC_STATE_MENU, 0, nullptr },
    { H::RunPopup, "Alpha display", "Alpha", IDC_RUN_MENU, 0, nullptr },
    { H::Start, "Bravo display", "Bravo", IDC_STATE_MENU, ID_SERVICE_START,
      [](fakes::FakeServiceApi& f) { return f.Service("Bravo").state == SERVICE_RUNNING; } },
    { H::Stop, "Alpha display", "Alpha", IDC_STATE_MENU, ID_SERVICE_STOP,
      [](fakes::FakeServiceApi& f) { return f.Service("Alpha").state == SERVICE_STOPPED; } },
    { H::Pause, "Alpha display", "Alpha", IDC_STATE_MENU, ID_SERVICE_PAUSE,
      [](fakes::FakeServiceApi& f) { return f.Service("Alpha").state == SERVICE_PAUSED; } },
    { H::Continue, "Charlie display", "Charlie", IDC_STATE_MENU, ID_SERVICE_CONTINUE,
      [](fakes::FakeServiceApi& f) { return f.Service("Charlie").state == SERVICE_RUNNING; } },
    { H::Auto, "Bravo display", "Bravo", IDC_RUN_MENU, ID_START_AUTO,
      [](fakes::FakeServiceApi& f) { return f.Service("Bravo").startType == SERVICE_AUTO_START; } },
    { H::Demand, "Alpha display", "Alpha", IDC_RUN_MENU, ID_START_DEMAND,
      [](fakes::FakeServiceApi& f) { return f.Service("Alpha").startType == SERVICE_DEMAND_START; } },
    { H::Disabled, "Bravo display", "Bravo", IDC_RUN_MENU, ID_START_DISABLED,
      [](fakes::FakeServiceApi& f) { return f.Service("Bravo").startType == SERVICE_DISABLED; } },
    // Marked is enough: it goes once it is stopped and its last handle is closed.
    { H::Delete, "Bravo display", "Bravo", 0, 0,
      [](fakes::FakeServiceApi& f) {
          const fakes::FakeService* s = f.Find("Bravo");
          return s == nullptr || s->markedForDelete;
      } },
    { H::CloseConnection, "Alpha display", "Alpha", 0, 0, nullptr },
    { H::Exit, "Alpha display", "Alpha", 0, 0, nullptr },
    { H::Escape, "Alpha display", "Alpha", 0, 0, nullptr },
};

const Handler& HandlerOf(H id)
{
    for (const Handler& h : kHandlers) {
        if (h.id == id)
            return h;
    }
    return kHandlers[0];
}

// The nth call of that kind, counted from the moment the handler starts.
struct Site {
    Call call;
    int nth;
};

// Whether the fault is injected, or the manager answers so by itself given the setup.
enum class Given { Injected, Answered };

enum class Setup {
    None,
    LongConfig,    // the service's configuration is larger than the documented 8 KB
    SmallChunks,   // the manager hands out one record per enumeration call
};

// What the window shows; same: exactly what it showed before the handler ran.
struct View {
    bool same;
    Rows rows;
    int selection;
    Fields fields;    // kReason stands for the row's error as "Current state" shows it
    Rows depends;
    bool menus;       // the two "..." enabled
    bool deletable;   // "Delete this service" enabled
};

const char kReason[] = "<the row's error>";
const Rows kAll = { "Alpha display", "Bravo display", "Charlie display" };
const Fields kNoFields = { "", "", "", "", "" };
const Fields kAlpha = { "Alpha", "Alpha display", "C:\\Alpha\\alpha.exe", kRunning, "Auto" };
const Fields kBravo = { "Bravo", "Bravo display", "C:\\Bravo\\bravo.exe", kStopped, "Demand" };

const View kSame = { true, {}, -1, {}, {}, false, false };
const View kNoRows = { false, {}, -1, kNoFields, {}, false, false };
const View kListed = { false, kAll, -1, kNoFields, {}, false, false };
const View kBravoShown = { false, kAll, 1, kBravo, { "Alpha" }, true, true };
// A row that cannot be displayed: its names as enumerated, the reason as its state.
const View kBravoUndisplayable = { false, kAll, 1, { "Bravo", "Bravo display", "", kReason, "" },
                                   {}, false, true };
const View kAlphaUndisplayable = { false, kAll, 0, { "Alpha", "Alpha display", "", kReason, "" },
                                   {}, false, true };

// What Expect::box says: no box, or one box captioned "Error" with the system's text for the
// row's error (kBox) or for another error (its code), or the window's own box that says a
// deletion went through while the service is still listed (kStillListed).
const DWORD kNoBox = 0, kBox = 0xFFFFFFFF, kStillListed = 0xFFFFFFFE;

struct Expect {
    DWORD box;
    bool connected;
    bool timer;           // the refresh timer runs afterwards
    View view;
    bool popup;           // a popup with items was tracked
    bool done;            // the handler's change reached the database; else it is untouched
    int leakedServices;   // handles a failed close left open (the fake keeps them)
    int leakedManagers;
    bool ended;           // the dialog has ended
};

struct Row {
    const char* name;
    H handler;
    Site site;
    DWORD error;
    Given given;
    Setup setup;
    Expect expect;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const bool kConnected = true, kNotConnected = false;
const bool kTimer = true, kNoTimer = false;
const bool kPopup = true, kNoPopup = false;
const bool kDone = true, kUntouched = false;
const bool kEnded = true, kOpen = false;
const Given kInjected = Given::Injected, kAnswered = Given::Answered;

// The calls, by what they are to the program.
const Site OpenManager = { Call::OpenSCManagerA, 1 };
const Site Probe = { Call::EnumServicesStatusW, 1 };
const Site Fill = { Call::EnumServicesStatusW, 2 };
const Site LaterFill = { Call::EnumServicesStatusW, 3 };
const Site OpenService = { Call::OpenServiceW, 1 };
const Site OpenForCommand = { Call::OpenServiceW, 2 };           // after the popup's own
const Site Status = { Call::QueryServiceStatus, 1 };
// The display reads the configuration in Unicode, the start-type popup in ANSI.
const Site DisplayConfig = { Call::QueryServiceConfigW, 1 };
const Site DisplayConfigAgain = { Call::QueryServiceConfigW, 2 };   // the larger block's query
const Site Config = { Call::QueryServiceConfigA, 1 };
const Site ConfigAgain = { Call::QueryServiceConfigA, 2 };       // the larger block's query
const Site Start = { Call::StartServiceA, 1 };
const Site Control = { Call::ControlService, 1 };
const Site Change = { Call::ChangeServiceConfigW, 1 };
const Site Delete = { Call::DeleteService, 1 };
const Site CloseService = { Call::CloseServiceHandle, 1 };
const Site CloseCommandService = { Call::CloseServiceHandle, 2 };   // after the popup's own
const Site CloseManager = { Call::CloseServiceHandle, 1 };
const Site CloseManagerAfterDelete = { Call::CloseServiceHandle, 2 };

const std::vector<Row> kRows = {
    // "Go!!!"
    { "Go_OpenManager_ServerUnavailable", H::Go, OpenManager, RPC_S_SERVER_UNAVAILABLE, kInjected, Setup::None,
      { kBox, kNotConnected, kNoTimer, kNoRows, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Go_OpenManager_AccessDenied", H::Go, OpenManager, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kNotConnected, kNoTimer, kNoRows, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Go_OpenManager_InvalidName", H::Go, OpenManager, ERROR_INVALID_NAME, kInjected, Setup::None,
      { kBox, kNotConnected, kNoTimer, kNoRows, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Go_Probe_AccessDenied", H::Go, Probe, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kNoRows, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Go_Probe_InvalidHandle", H::Go, Probe, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kNoRows, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Go_Probe_MoreDataIsTheAnswer", H::Go, Probe, ERROR_MORE_DATA, kAnswered, Setup::None,
      { kNoBox, kConnected, kTimer, kListed, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Go_Fill_AccessDenied", H::Go, Fill, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kNoRows, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Go_Fill_ServerUnavailable", H::Go, Fill, RPC_S_SERVER_UNAVAILABLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kNoRows, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Go_Fill_MoreDataInChunks", H::Go, Fill, ERROR_MORE_DATA, kAnswered, Setup::SmallChunks,
      { kNoBox, kConnected, kTimer, kListed, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Go_LaterFill_InvalidHandle", H::Go, LaterFill, ERROR_INVALID_HANDLE, kInjected, Setup::SmallChunks,
      { kBox, kConnected, kTimer, kNoRows, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Go_LaterFill_ServerUnavailable", H::Go, LaterFill, RPC_S_SERVER_UNAVAILABLE, kInjected, Setup::SmallChunks,
      { kBox, kConnected, kTimer, kNoRows, kNoPopup, kUntouched, 0, 0, kOpen } },

    // The first display of a selected row. Whatever fails, the row shows itself and the reason.
    { "Select_OpenService_AccessDenied", H::Select, OpenService, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kBravoUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Select_OpenService_InvalidHandle", H::Select, OpenService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kBravoUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Select_OpenService_InvalidName", H::Select, OpenService, ERROR_INVALID_NAME, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kBravoUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Select_Status_AccessDenied", H::Select, Status, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kBravoUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Select_Status_InvalidHandle", H::Select, Status, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kBravoUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Select_Config_AccessDenied", H::Select, DisplayConfig, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kBravoUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Select_Config_InvalidHandle", H::Select, DisplayConfig, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kBravoUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Select_Config_InsufficientBufferIsAsked", H::Select, DisplayConfig, ERROR_INSUFFICIENT_BUFFER, kAnswered, Setup::LongConfig,
      { kNoBox, kConnected, kTimer, kBravoShown, kNoPopup, kUntouched, 0, 0, kOpen } },
    // Grown again between the two queries.
    { "Select_ConfigAgain_InsufficientBuffer", H::Select, DisplayConfigAgain, ERROR_INSUFFICIENT_BUFFER, kInjected, Setup::LongConfig,
      { kBox, kConnected, kTimer, kBravoUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Select_CloseService_InvalidHandle", H::Select, CloseService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kNoBox, kConnected, kTimer, kBravoShown, kNoPopup, kUntouched, 1, 0, kOpen } },

    // The refresh tick on the service shown: the same, whatever fails.
    { "Tick_OpenService_AccessDenied", H::Tick, OpenService, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kAlphaUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Tick_OpenService_ServerUnavailable", H::Tick, OpenService, RPC_S_SERVER_UNAVAILABLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kAlphaUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Tick_Status_InvalidHandle", H::Tick, Status, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kAlphaUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Tick_Config_AccessDenied", H::Tick, DisplayConfig, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kAlphaUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Tick_CloseService_InvalidHandle", H::Tick, CloseService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kNoBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 1, 0, kOpen } },

    // F5: a failed enumeration leaves the list as it was; the display of the selected service
    // that follows a good one is the tick's.
    { "Refresh_Probe_AccessDenied", H::Refresh, Probe, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Refresh_Fill_ServerUnavailable", H::Refresh, Fill, RPC_S_SERVER_UNAVAILABLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Refresh_LaterFill_InvalidHandle", H::Refresh, LaterFill, ERROR_INVALID_HANDLE, kInjected, Setup::SmallChunks,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Refresh_OpenService_AccessDenied", H::Refresh, OpenService, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kAlphaUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Refresh_Status_InvalidHandle", H::Refresh, Status, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kAlphaUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Refresh_Config_AccessDenied", H::Refresh, DisplayConfig, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kAlphaUndisplayable, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Refresh_CloseService_InvalidHandle", H::Refresh, CloseService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kNoBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 1, 0, kOpen } },

    // The state popup: nothing is offered from a status that could not be read.
    { "StatePopup_OpenService_AccessDenied", H::StatePopup, OpenService, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "StatePopup_OpenService_InvalidHandle", H::StatePopup, OpenService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "StatePopup_Status_AccessDenied", H::StatePopup, Status, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "StatePopup_Status_InvalidHandle", H::StatePopup, Status, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "StatePopup_CloseService_InvalidHandle", H::StatePopup, CloseService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kNoBox, kConnected, kTimer, kSame, kPopup, kUntouched, 1, 0, kOpen } },

    // The start-type popup.
    { "RunPopup_OpenService_AccessDenied", H::RunPopup, OpenService, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "RunPopup_Config_AccessDenied", H::RunPopup, Config, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "RunPopup_Config_InvalidHandle", H::RunPopup, Config, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "RunPopup_Config_InsufficientBufferIsAsked", H::RunPopup, Config, ERROR_INSUFFICIENT_BUFFER, kAnswered, Setup::LongConfig,
      { kNoBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "RunPopup_ConfigAgain_InsufficientBuffer", H::RunPopup, ConfigAgain, ERROR_INSUFFICIENT_BUFFER, kInjected, Setup::LongConfig,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "RunPopup_CloseService_InvalidHandle", H::RunPopup, CloseService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kNoBox, kConnected, kTimer, kSame, kPopup, kUntouched, 1, 0, kOpen } },

    // State commands: the popup's own open, query and close succeed first.
    { "Start_OpenService_AccessDenied", H::Start, OpenForCommand, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Start_Start_ServiceDisabled", H::Start, Start, ERROR_SERVICE_DISABLED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Start_Start_AlreadyRunning", H::Start, Start, ERROR_SERVICE_ALREADY_RUNNING, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Start_Start_MarkedForDelete", H::Start, Start, ERROR_SERVICE_MARKED_FOR_DELETE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Start_Start_AccessDenied", H::Start, Start, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Start_Start_InvalidHandle", H::Start, Start, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Start_CloseService_InvalidHandle", H::Start, CloseCommandService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kNoBox, kConnected, kTimer, kSame, kPopup, kDone, 1, 0, kOpen } },
    { "Stop_OpenService_AccessDenied", H::Stop, OpenForCommand, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Stop_Control_NotActive", H::Stop, Control, ERROR_SERVICE_NOT_ACTIVE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Stop_Control_CannotAcceptCtrl", H::Stop, Control, ERROR_SERVICE_CANNOT_ACCEPT_CTRL, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Stop_Control_AccessDenied", H::Stop, Control, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Stop_CloseService_InvalidHandle", H::Stop, CloseCommandService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kNoBox, kConnected, kTimer, kSame, kPopup, kDone, 1, 0, kOpen } },
    { "Pause_OpenService_AccessDenied", H::Pause, OpenForCommand, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Pause_Control_CannotAcceptCtrl", H::Pause, Control, ERROR_SERVICE_CANNOT_ACCEPT_CTRL, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Pause_Control_NotActive", H::Pause, Control, ERROR_SERVICE_NOT_ACTIVE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Pause_CloseService_InvalidHandle", H::Pause, CloseCommandService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kNoBox, kConnected, kTimer, kSame, kPopup, kDone, 1, 0, kOpen } },
    { "Continue_OpenService_AccessDenied", H::Continue, OpenForCommand, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Continue_Control_NotActive", H::Continue, Control, ERROR_SERVICE_NOT_ACTIVE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Continue_Control_CannotAcceptCtrl", H::Continue, Control, ERROR_SERVICE_CANNOT_ACCEPT_CTRL, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Continue_CloseService_InvalidHandle", H::Continue, CloseCommandService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kNoBox, kConnected, kTimer, kSame, kPopup, kDone, 1, 0, kOpen } },

    // Start-type commands: the popup reads the configuration, the command reads nothing.
    { "Auto_OpenService_AccessDenied", H::Auto, OpenForCommand, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Auto_Change_AccessDenied", H::Auto, Change, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Auto_Change_MarkedForDelete", H::Auto, Change, ERROR_SERVICE_MARKED_FOR_DELETE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Auto_Change_InvalidHandle", H::Auto, Change, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Auto_CloseService_InvalidHandle", H::Auto, CloseCommandService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kNoBox, kConnected, kTimer, kSame, kPopup, kDone, 1, 0, kOpen } },
    { "Demand_OpenService_AccessDenied", H::Demand, OpenForCommand, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Demand_Change_InvalidHandle", H::Demand, Change, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Demand_Change_AccessDenied", H::Demand, Change, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Demand_CloseService_InvalidHandle", H::Demand, CloseCommandService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kNoBox, kConnected, kTimer, kSame, kPopup, kDone, 1, 0, kOpen } },
    { "Disabled_OpenService_AccessDenied", H::Disabled, OpenForCommand, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Disabled_Change_MarkedForDelete", H::Disabled, Change, ERROR_SERVICE_MARKED_FOR_DELETE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Disabled_Change_InvalidHandle", H::Disabled, Change, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kPopup, kUntouched, 0, 0, kOpen } },
    { "Disabled_CloseService_InvalidHandle", H::Disabled, CloseCommandService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kNoBox, kConnected, kTimer, kSame, kPopup, kDone, 1, 0, kOpen } },

    // Deletion, answered Yes, and the reconnection that follows it.
    { "Delete_OpenService_AccessDenied", H::Delete, OpenService, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Delete_OpenService_InvalidHandle", H::Delete, OpenService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Delete_Delete_MarkedForDelete", H::Delete, Delete, ERROR_SERVICE_MARKED_FOR_DELETE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Delete_Delete_AccessDenied", H::Delete, Delete, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    { "Delete_Delete_InvalidHandle", H::Delete, Delete, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kSame, kNoPopup, kUntouched, 0, 0, kOpen } },
    // The handle the fake still counts keeps the marked service listed, as a real one would:
    // its row is selected again and the user told that the deletion went through all the same.
    { "Delete_CloseService_InvalidHandle", H::Delete, CloseService, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kStillListed, kConnected, kTimer, kBravoShown, kNoPopup, kDone, 1, 0, kOpen } },
    // A failed close ends the connection all the same: no reconnect, whose box would only
    // repeat it when the manager is gone. The fake keeps the handle it could not close.
    { "Delete_CloseManager_InvalidHandle", H::Delete, CloseManagerAfterDelete, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kNotConnected, kNoTimer, kNoRows, kNoPopup, kDone, 0, 1, kOpen } },
    { "Delete_Reconnect_AccessDenied", H::Delete, OpenManager, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kNotConnected, kNoTimer, kNoRows, kNoPopup, kDone, 0, 0, kOpen } },
    { "Delete_Reconnect_ServerUnavailable", H::Delete, OpenManager, RPC_S_SERVER_UNAVAILABLE, kInjected, Setup::None,
      { kBox, kNotConnected, kNoTimer, kNoRows, kNoPopup, kDone, 0, 0, kOpen } },
    { "Delete_Probe_AccessDenied", H::Delete, Probe, ERROR_ACCESS_DENIED, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kNoRows, kNoPopup, kDone, 0, 0, kOpen } },
    { "Delete_Fill_ServerUnavailable", H::Delete, Fill, RPC_S_SERVER_UNAVAILABLE, kInjected, Setup::None,
      { kBox, kConnected, kTimer, kNoRows, kNoPopup, kDone, 0, 0, kOpen } },

    // Leaving the connection or the dialog.
    // A failed close of the manager ends the connection, and "Exit" the dialog, all the same;
    // the fake keeps the handle it could not close.
    { "CloseConnection_CloseManager_InvalidHandle", H::CloseConnection, CloseManager, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kNotConnected, kNoTimer, kNoRows, kNoPopup, kUntouched, 0, 1, kOpen } },
    { "Exit_CloseManager_InvalidHandle", H::Exit, CloseManager, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kBox, kNotConnected, kNoTimer, kSame, kNoPopup, kUntouched, 0, 1, kEnded } },
    // Nothing is left to report to; the fake keeps the handle it could not close.
    { "Escape_CloseManager_InvalidHandle", H::Escape, CloseManager, ERROR_INVALID_HANDLE, kInjected, Setup::None,
      { kNoBox, kConnected, kNoTimer, kSame, kNoPopup, kUntouched, 0, 1, kEnded } },
};

// What the database holds of the three services, to tell a handler that changed nothing.
std::string Database(fakes::FakeServiceApi& fake)
{
    std::string s;
    for (const char* name : { "Alpha", "Bravo", "Charlie" }) {
        const fakes::FakeService* svc = fake.Find(name);
        s += name;
        if (svc == nullptr) {
            s += ": gone\n";
            continue;
        }
        s += ": state " + std::to_string(svc->state) + ", start " + std::to_string(svc->startType) +
             (svc->markedForDelete ? ", marked" : "") + ", \"" + svc->displayName + "\"\n";
    }
    return s;
}

std::string Join(const std::vector<std::string>& items)
{
    std::string s;
    for (const std::string& item : items)
        s += "[" + item + "]";
    return s;
}

std::string Describe(const Shown& s)
{
    return "rows " + Join(s.rows) + " selection " + std::to_string(s.selection) + " fields " +
           Join(s.fields) + " depends " + Join(s.depends) + " buttons " +
           std::to_string(s.runMenu) + std::to_string(s.stateMenu) + std::to_string(s.deleteButton);
}

// Alpha: running, automatic, accepts stop and pause. Bravo: stopped, on demand, depends on
// Alpha. Charlie: paused.
template <class Param>
class FaultFixture : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override
    {
        fakes::FakeService& alpha = fake.AddService("Alpha", "Alpha display");
        alpha.binaryPath = "C:\\Alpha\\alpha.exe";
        alpha.state = SERVICE_RUNNING;
        alpha.controlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
        alpha.startType = SERVICE_AUTO_START;
        alpha.dependencies = { "Tcpip", "RpcSs" };

        fakes::FakeService& bravo = fake.AddService("Bravo", "Bravo display");
        bravo.binaryPath = "C:\\Bravo\\bravo.exe";
        bravo.dependencies = { "Alpha" };

        fakes::FakeService& charlie = fake.AddService("Charlie", "Charlie display");
        charlie.state = SERVICE_PAUSED;
        charlie.controlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    }

    void Arrange(const Row& row)
    {
        if (row.setup == Setup::LongConfig)
            fake.Service(HandlerOf(row.handler).service).loadOrderGroup = std::string(9000, 'G');
        if (row.setup == Setup::SmallChunks)
            fake.SetEnumLimit(100);
        if (row.handler == H::Delete)
            boxes.Answer({ IDYES });
    }

    // Connected, the real timer replaced by one that never comes due during the row (so that
    // whether the handler stopped it can still be told), the handler's row selected.
    void Prepare(HWND hDlg, const Handler& h)
    {
        if (h.id == H::Go)
            return;
        ASSERT_TRUE(driver::Connect(hDlg));
        SetTimer(hDlg, REFRESH_TIMER_ID, 3600 * 1000, nullptr);
        if (h.selected != nullptr) {
            ASSERT_TRUE(driver::Select(hDlg, std::string(h.selected)));
        }
    }

    void Act(HWND hDlg, const Handler& h)
    {
        switch (h.id) {
        case H::Go:
            testing_support::Click(hDlg, IDC_GO);
            break;
        case H::Select:
            driver::Select(hDlg, std::string("Bravo display"));
            break;
        case H::Tick:
            driver::Tick(hDlg);
            break;
        case H::Refresh:
            driver::PressKey(hDlg, VK_F5);
            break;
        case H::Delete:
            driver::ClickAndSettle(hDlg, IDC_DELETE_SERVICE);
            break;
        case H::CloseConnection:
            testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
            break;
        case H::Exit:
            testing_support::Click(hDlg, IDC_EXIT);
            break;
        case H::Escape:
            SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            break;
        default:   // a popup, and the command chosen from it
            if (h.item != 0)
                menus.Choose({ h.item });
            driver::ClickAndSettle(hDlg, h.button);
            break;
        }
    }

    void ExpectFailedAtSite(const Row& row)
    {
        const std::vector<fakes::LoggedCall> calls = fake.Calls(row.site.call);
        ASSERT_GE(calls.size(), (size_t)row.site.nth) << fake.LogText();
        EXPECT_FALSE(calls[row.site.nth - 1].ok) << fake.LogText();
        EXPECT_EQ(calls[row.site.nth - 1].error, row.error) << fake.LogText();
    }

    fakes::ScopedFakeApi fake;
    BoxCatcher boxes;
    MenuCatcher menus;
    // The faults count their calls from the row's site: a tick after "Go!!!" or after the
    // deletion's reconnect (each starts the real timer again) would take a call of the row's.
    driver::HeldRefreshTimer held;
    std::unique_ptr<driver::WatchedDlg> dlg = std::make_unique<driver::WatchedDlg>();
};

class FaultTable : public FaultFixture<Row> {};

TEST_P(FaultTable, LeavesTheUserWithWhatTheRowSays)
{
    const Row& row = GetParam();
    const Expect& e = row.expect;
    const Handler& h = HandlerOf(row.handler);
    ASSERT_FALSE(SystemText(row.error).empty()) << "the system has no text for " << row.error;

    Arrange(row);

    testing_support::RunModal(*dlg, [&](HWND hDlg) {
        Prepare(hDlg, h);
        ASSERT_EQ(boxes.Count(), 0u) << driver::BoxTexts(boxes);
        const Shown before = driver::WhatIsShown(hDlg);
        const std::string databaseBefore = Database(fake);
        fake.ClearLog();
        menus.Clear();
        if (row.given == Given::Injected)
            fake.FailAt(row.site.call, row.error, row.site.nth);

        Act(hDlg, h);

        const bool ended = dlg->m_nCancels > 0;
        EXPECT_EQ(ended, e.ended);

        // The boxes: the deletion's prompt first, then the error, if any.
        size_t first = 0;
        if (row.handler == H::Delete) {
            ASSERT_GE(boxes.Count(), 1u);
            EXPECT_EQ(boxes[0].icon, BoxIcon::Question) << boxes[0].textA;
            first = 1;
        }
        EXPECT_EQ(boxes.Count() - first, e.box != kNoBox ? 1u : 0u) << driver::BoxTexts(boxes);
        for (size_t i = first; i < boxes.Count(); ++i) {
            if (e.box == kStillListed) {
                driver::ExpectToldStillListed(hDlg, boxes[i]);
                continue;
            }
            EXPECT_EQ(boxes[i].owner, hDlg);
            EXPECT_EQ(boxes[i].captionA, "Error");
            EXPECT_EQ(boxes[i].textA, SystemText(e.box == kBox ? row.error : e.box));
        }

        if (e.popup) {
            ASSERT_EQ(menus.Count(), 1u);
            EXPECT_FALSE(menus[0].ids.empty()) << "the popup showed empty";
            EXPECT_EQ(menus[0].chosen, h.item);
        } else {
            EXPECT_EQ(menus.Count(), 0u);
        }

        if (e.done) {
            ASSERT_NE(h.done, nullptr);
            EXPECT_TRUE(h.done(fake)) << Database(fake);
        } else {
            EXPECT_EQ(Database(fake), databaseBefore);
        }
        EXPECT_EQ(fake.OpenServiceHandles(), e.leakedServices) << fake.Outstanding();

        if (!ended) {
            EXPECT_EQ(KillTimer(hDlg, REFRESH_TIMER_ID) != FALSE, e.timer);
            EXPECT_EQ(dlg->m_bConnected != FALSE, e.connected);
            EXPECT_EQ(fake.OpenManagerHandles(), (e.connected ? 1 : 0) + e.leakedManagers)
                << fake.Outstanding();
            EXPECT_EQ(Enabled(hDlg, IDC_GO), !e.connected);
            EXPECT_EQ(Enabled(hDlg, IDC_CLOSE_CONNECTION), e.connected);
            EXPECT_EQ(Enabled(hDlg, IDC_CONNECT_TO), !e.connected);
            // "Close connection" empties it; everything else keeps or restores the name.
            EXPECT_EQ(ItemText(hDlg, IDC_CONNECT_TO),
                      row.handler == H::CloseConnection && !e.connected ? ""
                                                                        : fake.LocalMachine());

            const Shown after = driver::WhatIsShown(hDlg);
            if (e.view.same) {
                EXPECT_TRUE(after == before) << "before: " << Describe(before) << "\nafter:  "
                                             << Describe(after);
            } else {
                Fields fields = e.view.fields;
                for (std::string& field : fields) {
                    if (field == kReason)
                        field = driver::StateTextFor(row.error);
                }
                EXPECT_EQ(after.rows, e.view.rows);
                EXPECT_EQ(after.selection, e.view.selection);
                EXPECT_EQ(after.fields, fields);
                EXPECT_EQ(after.depends, e.view.depends);
                EXPECT_EQ(after.runMenu, e.view.menus);
                EXPECT_EQ(after.stateMenu, e.view.menus);
                EXPECT_EQ(after.deleteButton, e.view.deletable);
            }

            // Leave as the user would; the fault has had its one call.
            fake.ClearFaults();
            const size_t nBoxes = boxes.Count();
            testing_support::Click(hDlg, IDC_EXIT);
            EXPECT_EQ(dlg->m_nCancels, 1) << "Exit did not end the dialog";
            EXPECT_EQ(boxes.Count(), nBoxes) << driver::BoxTexts(boxes);
        }
    });
    dlg.reset();

    // The row exercised what it names: that call, failing with that error, and where the
    // manager answered so by itself, the caller went on with another call of the kind.
    ExpectFailedAtSite(row);
    const std::vector<fakes::LoggedCall> calls = fake.Calls(row.site.call);
    if (row.given == Given::Answered) {
        EXPECT_GT(calls.size(), (size_t)row.site.nth) << fake.LogText();
    }

    EXPECT_EQ(fake.OpenServiceHandles(), e.leakedServices) << fake.Outstanding();
    EXPECT_EQ(fake.OpenManagerHandles(), e.leakedManagers) << fake.Outstanding();
    if (e.leakedServices == 0 && e.leakedManagers == 0) {
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTable, ::testing::ValuesIn(kRows),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// ---- The same faults, lasting ------------------------------------------------------------
//
// Real faults last: a machine gone, rights withdrawn, a service held by a debugger. Each row
// again with every call of its kind failing from its site on, until the dialog has ended:
// the ticks after the handler, the ticks inside its boxes and popups, and the way out meet the
// fault too. What the user is left with then is what it must always be: at most one error box
// for the action, none more from the refresh for the same failure, the refresh timer running
// exactly while connected, and a way out that works under the fault: "Close connection"
// disconnects, "Exit" and the close box end the dialog.

enum class Leave { CloseThenExit, Exit, CloseBox };

struct Lasting {
    Row row;
    Leave leave;
};

void PrintTo(const Lasting& lasting, std::ostream* os) { *os << lasting.row.name; }

std::vector<Lasting> LastingRows()
{
    std::vector<Lasting> rows;
    for (const Row& row : kRows) {
        // The manager's own answers ask for more room once; they are no faults.
        if (row.given != Given::Injected)
            continue;
        for (Leave leave : { Leave::CloseThenExit, Leave::Exit, Leave::CloseBox })
            rows.push_back({ row, leave });
    }
    return rows;
}

class LastingFaultTable : public FaultFixture<Lasting> {
protected:
    // A refresh tick inside every box and popup (ticks arrive in nested loops), noting how many
    // boxes were ever open at once.
    void TickInsideLoops()
    {
        auto tick = [this] {
            m_maxOpen = std::max(m_maxOpen, boxes.OpenNow());
            if (m_nTicking == 0 && m_hDlg != NULL && dlg && dlg->m_bConnected) {
                ++m_nTicking;
                driver::Tick(m_hDlg);
                --m_nTicking;
            }
            m_maxOpen = std::max(m_maxOpen, boxes.OpenNow());
        };
        boxes.WhileShown([tick](const CaughtBox&) { tick(); });
        menus.WhileShown([tick](const CaughtMenu&) { tick(); });
    }

    // The error boxes shown since box number first.
    size_t ErrorBoxesFrom(size_t first) const
    {
        size_t n = 0;
        for (size_t i = first; i < boxes.Count(); ++i)
            n += boxes[i].icon == BoxIcon::Question ? 0 : 1;
        return n;
    }

    HWND m_hDlg = NULL;
    int m_nTicking = 0;
    int m_maxOpen = 0;
};

TEST_P(LastingFaultTable, LeavesOneBoxAndAWayOut)
{
    const Row& row = GetParam().row;
    const Leave leave = GetParam().leave;
    const Handler& h = HandlerOf(row.handler);
    Arrange(row);
    TickInsideLoops();

    testing_support::RunModal(*dlg, [&](HWND hDlg) {
        Prepare(hDlg, h);
        ASSERT_EQ(boxes.Count(), 0u) << driver::BoxTexts(boxes);
        m_hDlg = hDlg;
        fake.ClearLog();
        fake.FailFrom(row.site.call, row.error, row.site.nth);

        Act(hDlg, h);
        bool ended = dlg->m_nCancels > 0;
        EXPECT_EQ(ended, row.expect.ended);
        const size_t nAction = ErrorBoxesFrom(0);
        EXPECT_LE(nAction, 1u) << "one action, one box: " << driver::BoxTexts(boxes);
        // A fault that is told once is told when it lasts.
        if (row.expect.box) {
            EXPECT_EQ(nAction, 1u) << driver::BoxTexts(boxes);
        }

        if (!ended) {
            const bool connected = dlg->m_bConnected != FALSE;
            const bool timer = KillTimer(hDlg, REFRESH_TIMER_ID) != FALSE;
            EXPECT_EQ(timer, connected);
            if (timer)
                SetTimer(hDlg, REFRESH_TIMER_ID, 3600 * 1000, nullptr);

            // The refresh tells a failure the user has not been told yet, once.
            const size_t nBeforeTicks = boxes.Count();
            for (int i = 0; connected && i < 3; ++i)
                driver::Tick(hDlg);
            EXPECT_LE(ErrorBoxesFrom(nBeforeTicks), nAction == 0 ? 1u : 0u)
                << "the refresh repeats the failure: " << driver::BoxTexts(boxes);

            // The way out, the fault still there.
            if (leave == Leave::CloseThenExit && dlg->m_bConnected) {
                const size_t nBeforeClose = boxes.Count();
                testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
                EXPECT_FALSE(dlg->m_bConnected) << "\"Close connection\" left it connected";
                EXPECT_FALSE(KillTimer(hDlg, REFRESH_TIMER_ID)) << "the timer outlived the close";
                EXPECT_TRUE(Enabled(hDlg, IDC_GO));
                EXPECT_LE(ErrorBoxesFrom(nBeforeClose), 1u) << driver::BoxTexts(boxes);
            }
            const size_t nBeforeLeave = boxes.Count();
            if (leave == Leave::CloseBox) {
                SendMessageA(hDlg, WM_SYSCOMMAND, SC_CLOSE, 0);
                testing_support::Pump();
            } else {
                testing_support::Click(hDlg, IDC_EXIT);
            }
            ended = dlg->m_nCancels > 0;
            EXPECT_TRUE(ended) << (leave == Leave::CloseBox ? "the close box" : "\"Exit\"")
                               << " did not end the dialog";
            // Nothing is left to report to once the close box ends it.
            EXPECT_LE(ErrorBoxesFrom(nBeforeLeave), leave == Leave::CloseBox ? 0u : 1u)
                << driver::BoxTexts(boxes);
            if (!ended)
                SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
        m_hDlg = NULL;
    });
    dlg.reset();

    EXPECT_LE(m_maxOpen, 1) << "two boxes open at once: " << driver::BoxTexts(boxes);
    for (const CaughtBox& box : boxes.Boxes()) {
        if (box.icon == BoxIcon::Question)
            continue;
        EXPECT_EQ(box.captionA, "Error");
        EXPECT_EQ(box.textA, SystemText(row.error));
    }
    ExpectFailedAtSite(row);
    // The scripted database keeps every handle whose close failed.
    if (row.site.call != Call::CloseServiceHandle) {
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    }
}

std::string LastingName(const ::testing::TestParamInfo<Lasting>& info)
{
    static const char* const kLeave[] = { "CloseThenExit", "Exit", "CloseBox" };
    return std::string(info.param.row.name) + "_" + kLeave[(int)info.param.leave];
}

INSTANTIATE_TEST_SUITE_P(Faults, LastingFaultTable, ::testing::ValuesIn(LastingRows()),
                         LastingName);

} // namespace
