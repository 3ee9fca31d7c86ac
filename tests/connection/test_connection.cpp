// "Go!!!", "Close connection", "Exit" and the services list, on the real dialog against the
// scripted service database.
#include "tests/support/DialogDriver.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/fakes/FakeText.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/Watchdog.h"
#include "tests/fakes/FakeText.h"
#include "mainwnd/ServiceRecords.h"
#include "platform/ServiceApi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using driver::Connect;
using driver::Select;
using driver::SystemText;
using driver::Tick;
using fakes::Call;
using testing_support::Click;
using testing_support::ItemText;
using testing_support::ListRows;
using testing_support::TextWidth;

const DWORD kLeastManagerAccess = SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE;

// Which controls are enabled, as one line that reads well in a failure.
std::string EnabledControls(HWND hDlg)
{
    static const struct { int id; const char* name; } controls[] = {
        { IDC_CONNECT_TO, "connect" }, { IDC_GO, "go" }, { IDC_CLOSE_CONNECTION, "close" },
        { IDC_SERVICE_LIST, "list" }, { IDC_RUN_MENU, "run" }, { IDC_STATE_MENU, "state" },
        { IDC_DELETE_SERVICE, "delete" }, { IDC_ACCOUNT, "account" }, { IDC_EXIT, "exit" },
        { IDC_ABOUT, "about" },
    };
    std::string line;
    for (const auto& c : controls) {
        line += std::string(line.empty() ? "" : " ") + c.name + ":" +
                (testing_support::Enabled(hDlg, c.id) ? "1" : "0");
    }
    return line;
}

// The enabled states through a connection's life.
const char kFresh[] =
    "connect:1 go:1 close:0 list:1 run:0 state:0 delete:0 account:0 exit:1 about:1";
const char kConnected[] =
    "connect:0 go:0 close:1 list:1 run:0 state:0 delete:0 account:0 exit:1 about:1";
const char kShown[] =
    "connect:0 go:0 close:1 list:1 run:1 state:1 delete:1 account:0 exit:1 about:1";
const char kClosed[] =
    "connect:1 go:1 close:0 list:0 run:0 state:0 delete:0 account:0 exit:1 about:1";

const int kTextFields[] = { IDC_CONNECT_TO, IDC_DISPLAY_NAME, IDC_SERVICE_NAME, IDC_FILE_NAME,
                            IDC_CURRENT_STATE, IDC_RUN };

HWND ServiceList(HWND hDlg) { return GetDlgItem(hDlg, IDC_SERVICE_LIST); }

bool HasFocus(HWND hDlg, int id) { return GetFocus() == GetDlgItem(hDlg, id); }

// The names AddServices gives service n (1-based).
std::string ServiceName(const std::string& prefix, unsigned n)
{
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%05u", n);
    return prefix + buf;
}
std::string DisplayName(const std::string& prefix, unsigned n)
{
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%05u", n);
    return prefix + " service " + buf;
}

// The real dialog over a scripted database; after each test the dialog is destroyed and
// nothing it opened may be left open.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Display names out of alphabetical order: the list must keep the manager's order.
        fake.AddService("Zeta", "Zulu display");
        fake.AddService("Alpha", "Alpha display");
        fake.AddService("Mike", "Mike display");
    }
    void TearDown() override
    {
        dlg.reset();
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    }

    INT_PTR Run(const std::function<void(HWND)>& script)
    {
        return testing_support::RunModal(*dlg, script);
    }

    fakes::ScopedFakeApi fake;
    BoxCatcher boxes;
    std::unique_ptr<driver::WatchedDlg> dlg = std::make_unique<driver::WatchedDlg>();
};

TEST_F(ConnectionTest, LifeCycleFollowsTheStateTables)
{
    Run([&](HWND hDlg) {
        EXPECT_EQ(EnabledControls(hDlg), kFresh);

        ASSERT_TRUE(Connect(hDlg, false)) << "no refresh timer with id 1 after Go!!!";
        EXPECT_EQ(EnabledControls(hDlg), kConnected);
        EXPECT_TRUE(dlg->m_bConnected);
        EXPECT_EQ(ListRows(ServiceList(hDlg)),
                  (std::vector<std::string>{ "Zulu display", "Alpha display", "Mike display" }));
        ASSERT_NE(dlg->m_pServices, nullptr);
        EXPECT_STREQ(dlg->m_pServices[1].lpServiceName, "Alpha");

        std::vector<fakes::LoggedCall> opens = fake.Calls(Call::OpenSCManagerA);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].name, fake.LocalMachine());
        EXPECT_FALSE(opens[0].name2.has_value()) << "the active database is asked for by NULL";
        EXPECT_EQ(opens[0].access, kLeastManagerAccess);
        std::vector<fakes::LoggedCall> enums = fake.Calls(Call::EnumServicesStatusW);
        ASSERT_GE(enums.size(), 2u);
        EXPECT_EQ(enums[0].size, 0u) << "the first call only asks for the size";
        for (const fakes::LoggedCall& e : enums) {
            EXPECT_EQ(e.code, (DWORD)SERVICE_WIN32);
            EXPECT_EQ(e.code2, (DWORD)SERVICE_STATE_ALL);
        }

        Select(hDlg, 1);
        EXPECT_EQ(EnabledControls(hDlg), kShown);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Alpha");

        Click(hDlg, IDC_CLOSE_CONNECTION);
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(EnabledControls(hDlg), kClosed);
        EXPECT_FALSE(dlg->m_bConnected);
        EXPECT_EQ(dlg->m_pServices, nullptr);
        for (int id : kTextFields)
            EXPECT_EQ(ItemText(hDlg, id), "") << "field " << id;
        EXPECT_TRUE(ListRows(ServiceList(hDlg)).empty());
        EXPECT_TRUE(ListRows(GetDlgItem(hDlg, IDC_DEPENDS_LIST)).empty());
        EXPECT_TRUE(HasFocus(hDlg, IDC_CONNECT_TO));
        EXPECT_TRUE(GetWindowLongA(GetDlgItem(hDlg, IDC_GO), GWL_STYLE) & BS_DEFPUSHBUTTON);
        EXPECT_FALSE(KillTimer(hDlg, REFRESH_TIMER_ID)) << "the refresh timer survived the close";
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();

        // The emptied field connects to the local machine again.
        ASSERT_TRUE(Connect(hDlg));
        EXPECT_EQ(EnabledControls(hDlg), kConnected);
        EXPECT_EQ(ItemText(hDlg, IDC_CONNECT_TO), fake.LocalMachine());
        EXPECT_EQ(ListRows(ServiceList(hDlg)).size(), 3u);
    });
}

// What "Connect to" holds before "Go!!!", what it shows after and the name handed to the
// manager.
struct MachineCase {
    const char* label;
    const char* set;     // nullptr: left as the dialog filled it in
    const char* typed;   // typed key by key after set
    const char* shown;   // nullptr: the local computer name
    const char* used;    // nullptr: the local computer name
};

class MachineNameTest : public ConnectionTest,
                        public ::testing::WithParamInterface<MachineCase> {};

TEST_P(MachineNameTest, IsShownAndUsedAsHeld)
{
    const MachineCase& c = GetParam();
    // Under Wine's manager the dialog asks for no machine but this one (tests/badinput).
    fake.SetContract(fakes::Contract::Windows);
    fake.AddMachine("REMOTE1");
    Run([&](HWND hDlg) {
        HWND hEdit = GetDlgItem(hDlg, IDC_CONNECT_TO);
        if (c.set != nullptr)
            SetWindowTextA(hEdit, c.set);
        for (const char* p = c.typed; p != nullptr && *p != '\0'; ++p)
            SendMessageA(hEdit, WM_CHAR, (WPARAM)(unsigned char)*p, 1);

        ASSERT_TRUE(Connect(hDlg));
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_TRUE(dlg->m_bConnected);
        const std::string local = fake.LocalMachine();
        EXPECT_EQ(ItemText(hDlg, IDC_CONNECT_TO), c.shown != nullptr ? c.shown : local);
        std::vector<fakes::LoggedCall> opens = fake.Calls(Call::OpenSCManagerA);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ(opens[0].name, std::string(c.used != nullptr ? c.used : local));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Names, MachineNameTest,
    ::testing::Values(
        MachineCase{ "LocalNameLeft", nullptr, nullptr, nullptr, nullptr },
        MachineCase{ "EmptyFillsInTheLocalName", "", nullptr, nullptr, nullptr },
        MachineCase{ "TypedLowerCaseIsUpperCase", "", "remote1", "REMOTE1", "REMOTE1" },
        MachineCase{ "BackslashesKept", "\\\\REMOTE1", nullptr, "\\\\REMOTE1", "\\\\REMOTE1" }),
    [](const ::testing::TestParamInfo<MachineCase>& info) { return info.param.label; });

TEST_F(ConnectionTest, ManagerThatRefusesFullAccessStillConnects)
{
    // An administrator whose token is filtered gets no more than this.
    fake.SetManagerAccess(kLeastManagerAccess);
    Run([&](HWND hDlg) {
        ASSERT_TRUE(Connect(hDlg));
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_TRUE(dlg->m_bConnected);
        EXPECT_EQ(ListRows(ServiceList(hDlg)).size(), 3u);
    });
}

// Machines that cannot be connected to.
struct RefusalCase {
    const char* label;
    const char* machine;
    DWORD error;          // what the manager says
    bool scripted;        // SetMachineError for this machine
};

class RefusedMachineTest : public ConnectionTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedMachineTest, ShowsOneBoxAndStaysNotConnected)
{
    const RefusalCase& c = GetParam();
    // Wine's manager takes every machine name for its own: only Windows refuses one.
    fake.SetContract(fakes::Contract::Windows);
    if (c.scripted)
        fake.SetMachineError(c.machine, c.error);
    Run([&](HWND hDlg) {
        SetDlgItemTextA(hDlg, IDC_CONNECT_TO, c.machine);
        EXPECT_FALSE(Connect(hDlg)) << "a refresh timer runs without a connection";

        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes[0].captionA, "Error");
        EXPECT_EQ(boxes[0].textA, SystemText(c.error));
        EXPECT_EQ(boxes[0].icon, BoxIcon::Information);
        EXPECT_EQ(boxes[0].owner, hDlg);

        EXPECT_TRUE(HasFocus(hDlg, IDC_CONNECT_TO));
        EXPECT_EQ(EnabledControls(hDlg), kFresh);
        EXPECT_FALSE(dlg->m_bConnected);
        EXPECT_EQ(ItemText(hDlg, IDC_CONNECT_TO), c.machine);
        EXPECT_EQ(fake.CallCount(Call::EnumServicesStatusW), 0);
        EXPECT_TRUE(ListRows(ServiceList(hDlg)).empty());
    });
}

INSTANTIATE_TEST_SUITE_P(
    Machines, RefusedMachineTest,
    ::testing::Values(
        RefusalCase{ "Unreachable", "NOWHERE", RPC_S_SERVER_UNAVAILABLE, false },
        RefusalCase{ "AccessDenied", "LOCKED", ERROR_ACCESS_DENIED, true },
        RefusalCase{ "BlanksAreNotEmpty", "   ", ERROR_INVALID_NAME, false }),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.label; });

// Databases that need more than one probe and one fill, and managers that bend the rules
// the enumeration holds them to.
struct EnumCase {
    const char* label;
    unsigned bulk;            // AddServices(bulk, "Bulk") after the three of the fixture
    DWORD chunkLimit;         // 0: the manager's own 256 KB
    bool addAfterProbe;       // another program adds a service between probe and fill
    bool growAfterProbe;      // ... or makes the first record longer than the whole block
    size_t minCalls;          // enumeration calls at least (Windows)
    size_t minCallsWine;      // ... under Wine, which hands out everything or nothing
    // How the manager answers besides; with windows set the row needs the resume handle, so
    // it runs on the Windows contract only.
    fakes::EnumScript script = {};
    bool windows = false;
    // Three services more whose names take two bytes a character under code page 932.
    bool japanese = false;
    // "Close connection" and "Go!!!" once more: the same list again.
    bool again = false;
    // The box the enumeration ends in, with an empty list; ERROR_SUCCESS: the whole list and
    // no box.
    DWORD error = ERROR_SUCCESS;
    size_t maxCalls = 0;      // enumeration calls at most; 0: not counted
    // Nearly all of the address space is taken before "Go!!!": the heap cannot give the block.
    bool heapFull = false;
};

// The one-fill row, changed as change says.
EnumCase Rule(const char* label, const std::function<void(EnumCase&)>& change)
{
    EnumCase c{ label, 0, 0, false, false, 2, 2 };
    change(c);
    return c;
}

// Names of two bytes a character under code page 932 (katakana and kanji): "サービス一"...,
// displayed as "表示名一"....
const char* const kJapaneseNames[][2] = {
    { "\xE3\x82\xB5\xE3\x83\xBC\xE3\x83\x93\xE3\x82\xB9\xE4\xB8\x80",
      "\xE8\xA1\xA8\xE7\xA4\xBA\xE5\x90\x8D\xE4\xB8\x80" },
    { "\xE3\x82\xB5\xE3\x83\xBC\xE3\x83\x93\xE3\x82\xB9\xE4\xBA\x8C",
      "\xE8\xA1\xA8\xE7\xA4\xBA\xE5\x90\x8D\xE4\xBA\x8C" },
    { "\xE3\x82\xB5\xE3\x83\xBC\xE3\x83\x93\xE3\x82\xB9\xE4\xB8\x89",
      "\xE8\xA1\xA8\xE7\xA4\xBA\xE5\x90\x8D\xE4\xB8\x89" },
};

// The code page CTest asks this run for (QUILLMOOR_EXPECTED_ACP), 0 when it asks for none.
UINT ExpectedCodePage()
{
    const char* value = std::getenv("QUILLMOOR_EXPECTED_ACP");
    return value != nullptr ? (UINT)std::strtoul(value, nullptr, 10) : 0;
}

// Takes the address space in large pieces until none is left, so that no large block can be
// had from the heap while it lives; small ones still come from what is left between.
class AddressSpaceTaken {
public:
    AddressSpaceTaken()
    {
        for (SIZE_T size = 256u << 20; size >= (16u << 20); size /= 2) {
            while (void* p = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS))
                m_pieces.push_back(p);
        }
    }
    ~AddressSpaceTaken()
    {
        for (void* p : m_pieces)
            VirtualFree(p, 0, MEM_RELEASE);
    }
    AddressSpaceTaken(const AddressSpaceTaken&) = delete;
    AddressSpaceTaken& operator=(const AddressSpaceTaken&) = delete;

private:
    std::vector<void*> m_pieces;
};

// Each enumeration counts the bytes of its own display names in Unicode, which the services
// list is told to make room for: enumerated twice into the same records, and after a failure, none.
void ExpectDisplayBytesOfEachEnumeration()
{
    SC_HANDLE hManager = platform::Api().OpenSCManagerA(nullptr, nullptr, kLeastManagerAccess);
    ASSERT_NE(hManager, nullptr);
    ServiceRecords records;
    for (int pass = 1; pass <= 2; ++pass) {
        records.Enumerate(hManager);
        size_t bytes = 0;
        for (size_t i = 0; i < records.Count(); ++i)
            bytes += ((size_t)lstrlenW(records.DisplayName(i)) + 1) * sizeof(wchar_t);
        EXPECT_EQ(records.DisplayNameBytes(), bytes) << "enumeration " << pass;
    }
    platform::Api().CloseServiceHandle(hManager);
}

class EnumerationTest : public ConnectionTest, public ::testing::WithParamInterface<EnumCase> {};

TEST_P(EnumerationTest, ListsEveryServiceInOrderAsOneArray)
{
    const EnumCase& c = GetParam();
    fake.AddServices(c.bulk, "Bulk");
    std::vector<std::string> names = { "Zeta", "Alpha", "Mike" };
    std::vector<std::string> displays = { "Zulu display", "Alpha display", "Mike display" };
    for (unsigned n = 1; n <= c.bulk; ++n) {
        names.push_back(ServiceName("Bulk", n));
        displays.push_back(DisplayName("Bulk", n));
    }
    if (c.japanese) {
        for (const auto& japanese : kJapaneseNames) {
            fake.AddService(japanese[0], japanese[1]);
            names.push_back(japanese[0]);
            displays.push_back(japanese[1]);
            if (GetACP() == 932) {
                ASSERT_EQ(fakes::Ansi(japanese[0]).size(), 2 * fakes::Wide(japanese[0]).size());
                ASSERT_EQ(fakes::Ansi(japanese[1]).size(), 2 * fakes::Wide(japanese[1]).size());
            }
        }
    }
    if (c.chunkLimit != 0 || c.windows) {
        // Chunks and the resume handle are the Windows contract.
        fake.SetContract(fakes::Contract::Windows);
    }
    if (c.chunkLimit != 0)
        fake.SetEnumLimit(c.chunkLimit);
    if (c.addAfterProbe) {
        fake.AfterCall(Call::EnumServicesStatusW, 1, [](fakes::FakeServiceApi& f) {
            f.AddService("Latecomer", "Latecomer display");
        });
        names.push_back("Latecomer");
        displays.push_back("Latecomer display");
    }
    if (c.growAfterProbe) {
        const std::string first = names.front();
        const std::string longer(250, 'L');
        fake.AfterCall(Call::EnumServicesStatusW, 1, [first, longer](fakes::FakeServiceApi& f) {
            f.Service(first).displayName = longer;
        });
        displays.front() = longer;
    }
    fake.SetEnumScript(c.script);
    // What the list and the records hold: the names as the code page makes them.
    for (std::string& name : names)
        name = fakes::Ansi(name);
    for (std::string& display : displays)
        display = fakes::Ansi(display);

    const auto expectTheWholeList = [&](HWND hDlg) {
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes[0].textA : "");
        const std::vector<std::string> rows = ListRows(ServiceList(hDlg));
        EXPECT_EQ(rows, displays);
        // One row a record: the records are read no further than the rows go.
        ASSERT_EQ(rows.size(), names.size());
        ASSERT_TRUE(dlg->m_pServices != nullptr || names.empty());
        size_t wrong = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] != dlg->m_pServices[i].lpServiceName ||
                displays[i] != dlg->m_pServices[i].lpDisplayName)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << "records that are not their list row";
    };
    Run([&](HWND hDlg) {
        {
            std::unique_ptr<AddressSpaceTaken> taken;
            if (c.heapFull)
                taken = std::make_unique<AddressSpaceTaken>();
            // A count read past the block, or a manager asked for ever, would hang here.
            testing_support::Watchdog watchdog("\"Go!!!\"", 60000);
            ASSERT_TRUE(Connect(hDlg));
            watchdog.Disarm();
        }
        const size_t calls = (size_t)fake.CallCount(Call::EnumServicesStatusW);
        if (c.maxCalls != 0) {
            EXPECT_LE(calls, c.maxCalls) << fake.LogText();
        }
        if (c.error != ERROR_SUCCESS) {
            // One box, an empty list, and the dialog goes on.
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes[0].textA, SystemText(c.error));
            EXPECT_TRUE(ListRows(ServiceList(hDlg)).empty());
            EXPECT_EQ(dlg->m_pServices, nullptr);
            EXPECT_EQ(EnabledControls(hDlg), kConnected);
            Click(hDlg, IDC_CLOSE_CONNECTION);
            EXPECT_EQ(EnabledControls(hDlg), kClosed);
            fake.SetEnumScript({});
            boxes.Clear();
            ASSERT_TRUE(Connect(hDlg));
            EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes[0].textA : "");
            EXPECT_EQ(ListRows(ServiceList(hDlg)).size(), names.size());
            return;
        }
        expectTheWholeList(hDlg);
        const size_t minCalls =
            fake.GetContract() == fakes::Contract::Wine ? c.minCallsWine : c.minCalls;
        EXPECT_GE(calls, minCalls) << fake.LogText();
        if (c.again) {
            Click(hDlg, IDC_CLOSE_CONNECTION);
            ASSERT_TRUE(Connect(hDlg));
            expectTheWholeList(hDlg);
        }
    });
    ExpectDisplayBytesOfEachEnumeration();
}

INSTANTIATE_TEST_SUITE_P(
    Databases, EnumerationTest,
    ::testing::Values(
        EnumCase{ "OneFill", 0, 0, false, false, 2, 2 },
        EnumCase{ "FiveThousandNeedMoreThan256KB", 5000, 0, false, false, 3, 2 },
        EnumCase{ "ServiceAddedBetweenProbeAndFill", 0, 0, true, false, 3, 2 },
        EnumCase{ "AddedAfterProbeOfFiveThousand", 5000, 0, true, false, 3, 2 },
        EnumCase{ "FirstRecordGrewPastTheBlock", 0, 0, false, true, 3, 3 },
        EnumCase{ "SmallChunks", 60, 1000, false, false, 5, 5 },
        // "A larger block" said as ERROR_INSUFFICIENT_BUFFER is asked for as well.
        Rule("MoreSaidAsInsufficientBuffer", [](EnumCase& c) {
            c.bulk = 5000;
            c.minCalls = 3;
            c.script.moreError = ERROR_INSUFFICIENT_BUFFER;
        }),
        // A call that hands out nothing but moves the resume handle is no progress: the
        // handle goes back to where it was, and no record is skipped.
        Rule("EmptyCallsMoveTheResumeHandle", [](EnumCase& c) {
            c.bulk = 60;
            c.chunkLimit = 1000;
            c.minCalls = 10;
            c.script.emptyEvery = 2;
            c.script.emptyMovesResume = true;
        }),
        // ... and one that does so for ever uses up the calls without progress.
        Rule("ResumeMovesForEverWithNothing", [](EnumCase& c) {
            c.windows = true;
            c.script.emptyEvery = 1;
            c.script.emptyMovesResume = true;
            c.error = ERROR_MORE_DATA;
            c.maxCalls = 1 + ServiceRecords::kMaxTriesWithoutProgress;
        }),
        // Progress gives back the whole allowance of calls without progress: more of them in
        // all than one allowance, never more than one in a row.
        Rule("EveryOtherCallHandsOutNothing", [](EnumCase& c) {
            c.bulk = 100;
            c.chunkLimit = 1000;
            c.minCalls = 2 * ServiceRecords::kMaxTriesWithoutProgress;
            c.script.emptyEvery = 2;
        }),
        // A manager that asks for less than it needs: the next call after nothing was handed
        // out asks with a larger block, not with the same one.
        Rule("ManagerAsksForTooLittle", [](EnumCase& c) {
            c.minCalls = 3;
            c.minCallsWine = 3;
            c.script.neededShortBy = 40;
        }),
        // Names of two bytes a character (code page 932) come out whole.
        Rule("NamesOfTwoBytesACharacter", [](EnumCase& c) { c.japanese = true; }),
        Rule("EnumeratedAgain", [](EnumCase& c) {
            c.bulk = 60;
            c.again = true;
        }),
        // Sizes no service record set can have, and a heap that cannot give what is asked.
        Rule("ProbeAsksFor0x70000000", [](EnumCase& c) {
            c.script.needed = 0x70000000;
            c.error = ERROR_NOT_ENOUGH_MEMORY;
        }),
        Rule("ProbeAsksFor0xFFFFFFF0", [](EnumCase& c) {
            c.script.needed = 0xFFFFFFF0;
            c.error = ERROR_NOT_ENOUGH_MEMORY;
        }),
        Rule("ProbeAsksForOneByteTooMany", [](EnumCase& c) {
            c.script.needed = ServiceRecords::kMaxBytes + 1;
            c.error = ERROR_NOT_ENOUGH_MEMORY;
        }),
        Rule("ProbeAsksForTheMost", [](EnumCase& c) { c.script.needed = ServiceRecords::kMaxBytes; }),
        Rule("SecondChunkAsksFor0xFFFFFFF0", [](EnumCase& c) {
            c.bulk = 5000;
            c.windows = true;
            c.script.needed = 0xFFFFFFF0;
            c.script.neededFrom = 2;
            c.error = ERROR_NOT_ENOUGH_MEMORY;
            c.maxCalls = 2;
        }),
        Rule("HeapHasNoRoom", [](EnumCase& c) {
            c.script.needed = 48u << 20;
            c.heapFull = true;
            c.error = ERROR_NOT_ENOUGH_MEMORY;
        }),
        // A count of records past the end of the block is not read.
        Rule("CountsMoreThanTheBlockHolds", [](EnumCase& c) {
            c.script.countedExtra = 0x10000000;
            c.error = ERROR_INVALID_DATA;
        })),
    [](const ::testing::TestParamInfo<EnumCase>& info) { return info.param.label; });

// The run under code page 932 (tests/CMakeLists.txt) has the code page it asks for, so that
// the names above take two bytes a character there.
TEST(EnumerationCodePage, IsTheOneTheEnvironmentAsksFor)
{
    if (ExpectedCodePage() == 0)
        GTEST_SKIP() << "QUILLMOOR_EXPECTED_ACP is not set";
    const char* locale = std::getenv("LC_ALL");
    EXPECT_EQ(GetACP(), ExpectedCodePage()) << "LC_ALL=" << (locale != nullptr ? locale : "");
}

TEST_F(ConnectionTest, FiveThousandServicesDoNeedMoreThanOneChunk)
{
    fake.AddServices(5000, "Bulk");
    DWORD bytes = 0;
    for (unsigned n = 1; n <= 5000; ++n)
        bytes += fake.EnumBytesW(fake.Service(ServiceName("Bulk", n)));
    EXPECT_GT(bytes, 256u * 1024u) << "the table above would not exercise the resume handle";
}

TEST_F(ConnectionTest, EmptyDatabaseGivesAnEmptyListAndNoBox)
{
    fakes::ScopedFakeApi empty;
    Run([&](HWND hDlg) {
        ASSERT_TRUE(Connect(hDlg));
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(EnabledControls(hDlg), kConnected);
        EXPECT_TRUE(ListRows(ServiceList(hDlg)).empty());
        Click(hDlg, IDC_CLOSE_CONNECTION);
        EXPECT_TRUE(empty.AllReleased()) << empty.Outstanding();
    });
}

bool ShowsHorizontalScrollBar(HWND hList)
{
    return (GetWindowLongW(hList, GWL_STYLE) & WS_HSCROLL) != 0;
}

// Rows wider than the list: its horizontal scroll bar reaches the end of the widest one, and
// rows that fit show none. A service without a display name is listed by its key name.
TEST_F(ConnectionTest, TheWidestRowCanBeScrolledToItsEndAndNoRowIsBlank)
{
    const std::wstring genuine = L"Windows Update Service (genuine, keep)";
    const std::wstring rogue = L"Windows Update Service (rogue, delete me)";
    Run([&](HWND hDlg) {
        HWND hList = ServiceList(hDlg);
        RECT client = {};
        GetClientRect(hList, &client);
        ASSERT_TRUE(Connect(hDlg));
        EXPECT_LE(SendMessageW(hList, LB_GETHORIZONTALEXTENT, 0, 0), client.right);
        EXPECT_FALSE(ShowsHorizontalScrollBar(hList));
        Click(hDlg, IDC_CLOSE_CONNECTION);

        fake.AddService("HXgenuine", fakes::Utf8(genuine));
        fake.AddService("HXrogue", fakes::Utf8(rogue));
        fake.AddService("HXnodisplay", "");
        ASSERT_TRUE(Connect(hDlg));
        const std::vector<std::wstring> rows = testing_support::ListRowsW(hList);
        ASSERT_EQ(rows.size(), 6u);
        EXPECT_EQ(rows[3], genuine);
        EXPECT_EQ(rows[4], rogue);
        EXPECT_EQ(rows[5], L"HXnodisplay");

        GetClientRect(hList, &client);
        const int widest = TextWidth(hList, rogue);
        ASSERT_GT(widest, client.right) << "the rows fit: nothing to scroll";
        const int extent = (int)SendMessageW(hList, LB_GETHORIZONTALEXTENT, 0, 0);
        EXPECT_GT(extent, widest);
        EXPECT_LT(extent, widest + TextWidth(hList, L"xxx")) << "a small margin";
        EXPECT_TRUE(ShowsHorizontalScrollBar(hList));
        SCROLLINFO info = {};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE;
        ASSERT_TRUE(GetScrollInfo(hList, SB_HORZ, &info));
        EXPECT_EQ(info.nMax + 1, extent);

        Click(hDlg, IDC_CLOSE_CONNECTION);
        EXPECT_EQ(SendMessageW(hList, LB_GETHORIZONTALEXTENT, 0, 0), 0);
        EXPECT_FALSE(ShowsHorizontalScrollBar(hList));
    });
}

// An enumeration call that fails after the connection is open.
struct FillFailureCase {
    const char* label;
    unsigned bulk;
    int failingCall;      // which enumeration call fails (1: the probe)
    DWORD error;
};

class FillFailureTest : public ConnectionTest,
                        public ::testing::WithParamInterface<FillFailureCase> {};

TEST_P(FillFailureTest, ShowsOneBoxLeavesTheListEmptyAndTheTimerOn)
{
    const FillFailureCase& c = GetParam();
    // Only Windows hands a large database out in chunks.
    if (c.bulk > 0)
        fake.SetContract(fakes::Contract::Windows);
    fake.AddServices(c.bulk, "Bulk");
    fake.FailAt(Call::EnumServicesStatusW, c.error, c.failingCall);
    Run([&](HWND hDlg) {
        EXPECT_TRUE(Connect(hDlg)) << "the timer starts even when the fill failed";
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes[0].textA, SystemText(c.error));
        EXPECT_EQ(EnabledControls(hDlg), kConnected);
        EXPECT_TRUE(dlg->m_bConnected);
        EXPECT_TRUE(ListRows(ServiceList(hDlg)).empty());

        Click(hDlg, IDC_CLOSE_CONNECTION);
        EXPECT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(EnabledControls(hDlg), kClosed);
        EXPECT_EQ(dlg->m_pServices, nullptr);
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    });
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FillFailureTest,
    ::testing::Values(
        FillFailureCase{ "Fill", 0, 2, ERROR_ACCESS_DENIED },
        FillFailureCase{ "ProbeForAnotherReason", 0, 1, ERROR_ACCESS_DENIED },
        FillFailureCase{ "SecondChunk", 5000, 3, RPC_S_CALL_FAILED }),
    [](const ::testing::TestParamInfo<FillFailureCase>& info) { return info.param.label; });

// A manager whose list keeps growing while it is asked (a service added after every call): the
// enumeration gives up with the manager's own answer in a box instead of asking for ever,
// after a few calls where each block held none of the records (Wine: everything or nothing),
// after a bounded number where each call brought some (Windows: chunks).
TEST_F(ConnectionTest, AListThatNeverStopsGrowingEndsInOneBox)
{
    for (fakes::Contract contract : { fakes::Contract::Wine, fakes::Contract::Windows }) {
        SCOPED_TRACE(fakes::ContractName(contract));
        fakes::ScopedFakeApi growing;
        growing.SetContract(contract);
        growing.AddServices(50, "Grow");
        int added = 0;
        for (int n = 1; n <= 5000; ++n) {
            growing.AfterCall(Call::EnumServicesStatusW, n, [&added](fakes::FakeServiceApi& f) {
                f.AddService("Late" + std::to_string(++added), "Late service");
            });
        }
        boxes.Clear();
        Run([&](HWND hDlg) {
            EXPECT_TRUE(Connect(hDlg)) << "the timer starts even when the fill failed";
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes[0].textA, SystemText(ERROR_MORE_DATA));
            EXPECT_TRUE(ListRows(ServiceList(hDlg)).empty());
            EXPECT_LE(growing.CallCount(Call::EnumServicesStatusW), 4097);
            if (contract == fakes::Contract::Wine) {
                EXPECT_EQ(growing.CallCount(Call::EnumServicesStatusW), 1 + 6);
            }
            Click(hDlg, IDC_CLOSE_CONNECTION);
            EXPECT_TRUE(growing.AllReleased()) << growing.Outstanding();
        });
        dlg = std::make_unique<driver::WatchedDlg>();
    }
}

// A manager that is gone for good (its process ended, its machine rebooting): from now on
// every call of every kind fails with the RPC error, as a real one does.
void ManagerGoes(fakes::FakeServiceApi& fake)
{
    for (Call call : { Call::OpenSCManagerA, Call::EnumServicesStatusW, Call::OpenServiceW,
                       Call::QueryServiceStatus, Call::QueryServiceConfigA, Call::QueryServiceConfigW,
                       Call::StartServiceA, Call::ControlService, Call::ChangeServiceConfigW,
                       Call::DeleteService, Call::CloseServiceHandle })
        fake.FailFrom(call, RPC_S_SERVER_UNAVAILABLE);
}

// The manager handle of the last "Go!!!" that connected, and how often it was closed since.
SC_HANDLE LastManager(const fakes::FakeServiceApi& fake)
{
    return (SC_HANDLE)fake.LastCall(Call::OpenSCManagerA).returned;
}
int ClosesOf(const fakes::FakeServiceApi& fake, SC_HANDLE manager)
{
    int closes = 0;
    for (const fakes::LoggedCall& c : fake.Calls(Call::CloseServiceHandle))
        closes += c.handle == (HANDLE)manager;
    return closes;
}

TEST_F(ConnectionTest, CloseWithTheManagerGoneEndsTheConnectionAsAClosedOneWould)
{
    SC_HANDLE gone = NULL;
    Run([&](HWND hDlg) {
        ASSERT_TRUE(Connect(hDlg));
        Click(hDlg, IDC_CLOSE_CONNECTION);
        const std::string closed = driver::Look(hDlg);
        ASSERT_EQ(EnabledControls(hDlg), kClosed);

        ASSERT_TRUE(Connect(hDlg));
        gone = LastManager(fake);
        // A timer that never comes due in the test, to tell whether the close stopped it.
        SetTimer(hDlg, REFRESH_TIMER_ID, 3600 * 1000, nullptr);
        Select(hDlg, 2);
        ASSERT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), "Mike");
        ManagerGoes(fake);
        fake.ClearLog();
        Click(hDlg, IDC_CLOSE_CONNECTION);

        ASSERT_EQ(boxes.Count(), 1u) << driver::BoxTexts(boxes);
        EXPECT_EQ(boxes[0].captionA, "Error");
        EXPECT_EQ(boxes[0].textA, SystemText(RPC_S_SERVER_UNAVAILABLE));
        EXPECT_EQ(boxes[0].owner, hDlg);
        EXPECT_FALSE(dlg->m_bConnected);
        EXPECT_EQ(dlg->m_hSCManager, (SC_HANDLE)NULL);
        EXPECT_EQ(dlg->m_pServices, nullptr);
        EXPECT_FALSE(KillTimer(hDlg, REFRESH_TIMER_ID)) << "the refresh still runs";
        EXPECT_EQ(driver::Look(hDlg), closed);

        // "Go!!!" meets the manager that is gone: one box more, still not connected.
        EXPECT_FALSE(Connect(hDlg)) << "a refresh timer without a connection";
        ASSERT_EQ(boxes.Count(), 2u) << driver::BoxTexts(boxes);
        EXPECT_EQ(boxes[1].textA, SystemText(RPC_S_SERVER_UNAVAILABLE));
        EXPECT_FALSE(dlg->m_bConnected);
        EXPECT_EQ(EnabledControls(hDlg), kClosed);
        EXPECT_TRUE(HasFocus(hDlg, IDC_CONNECT_TO));
        EXPECT_EQ(fake.CallCount(Call::OpenSCManagerA), 1);

        Click(hDlg, IDC_EXIT);
        EXPECT_EQ(dlg->m_nCancels, 1) << "Exit did not end the dialog";
        EXPECT_EQ(boxes.Count(), 2u) << driver::BoxTexts(boxes);
    });
    dlg.reset();
    EXPECT_EQ(ClosesOf(fake, gone), 1) << "a handle whose close failed was used again\n"
                                       << fake.LogText();
    // The fake keeps what it could not close; let it go for the fixture's check.
    fake.ClearFaults();
    EXPECT_TRUE(fake.CloseServiceHandle(gone));
}

TEST_F(ConnectionTest, ExitWithTheManagerGoneSaysSoOnceAndEnds)
{
    SC_HANDLE gone = NULL;
    const INT_PTR result = Run([&](HWND hDlg) {
        ASSERT_TRUE(Connect(hDlg, false));
        gone = LastManager(fake);
        ManagerGoes(fake);
        Click(hDlg, IDC_EXIT);

        ASSERT_EQ(boxes.Count(), 1u) << driver::BoxTexts(boxes);
        EXPECT_EQ(boxes[0].captionA, "Error");
        EXPECT_EQ(boxes[0].textA, SystemText(RPC_S_SERVER_UNAVAILABLE));
        EXPECT_EQ(dlg->m_nCancels, 1) << "the dialog was not ended";
    });
    EXPECT_EQ(result, IDCANCEL);
    dlg.reset();
    EXPECT_EQ(boxes.Count(), 1u) << driver::BoxTexts(boxes);
    EXPECT_EQ(ClosesOf(fake, gone), 1) << fake.LogText();
    fake.ClearFaults();
    EXPECT_TRUE(fake.CloseServiceHandle(gone));
}

// The ways out of the dialog, and what each does with the connection.
struct EndCase {
    const char* label;
    bool connect;
    int command;          // clicked (IDC_EXIT) or sent as WM_COMMAND (IDCANCEL: Escape)
    int managerCloses;    // CloseServiceHandle calls before the dialog object goes
};

class EndTest : public ConnectionTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTest, EndsTheDialog)
{
    const EndCase& c = GetParam();
    const INT_PTR result = Run([&](HWND hDlg) {
        if (c.connect) {
            ASSERT_TRUE(Connect(hDlg, false));
        }
        fake.ClearLog();
        if (c.command == IDC_EXIT)
            Click(hDlg, IDC_EXIT);
        else
            SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(c.command, BN_CLICKED), 0);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(fake.CallCount(Call::CloseServiceHandle), c.managerCloses) << fake.LogText();
    EXPECT_EQ((int)fake.Log().size(), c.managerCloses) << fake.LogText();
    if (c.managerCloses > 0) {
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndTest,
    ::testing::Values(EndCase{ "ExitNotConnected", false, IDC_EXIT, 0 },
                      EndCase{ "ExitConnected", true, IDC_EXIT, 1 },
                      EndCase{ "EscapeConnected", true, IDCANCEL, 0 }),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.label; });

TEST_F(ConnectionTest, RealTimerHasIdOneAndTicks)
{
    Run([&](HWND hDlg) {
        ASSERT_TRUE(Connect(hDlg, false));
        Select(hDlg, 0);
        fake.ClearLog();
        const DWORD start = GetTickCount();
        while (fake.CallCount(Call::QueryServiceStatus) == 0 && GetTickCount() - start < 10000)
            testing_support::Pump(10);
        const DWORD waited = GetTickCount() - start;
        // More than one when the machine is slow enough for a second tick within the pump.
        EXPECT_GE(fake.CallCount(Call::QueryServiceStatus), 1) << "no refresh tick arrived";
        RecordProperty("first_tick_ms", (int)waited);
        EXPECT_TRUE(KillTimer(hDlg, REFRESH_TIMER_ID));
    });
}

TEST_F(ConnectionTest, TickAfterCloseFindsNoSelectionAndDoesNothing)
{
    Run([&](HWND hDlg) {
        ASSERT_TRUE(Connect(hDlg));
        Select(hDlg, 0);
        Click(hDlg, IDC_CLOSE_CONNECTION);
        fake.ClearLog();
        Tick(hDlg);
        EXPECT_TRUE(fake.Log().empty()) << fake.LogText();
        EXPECT_EQ(boxes.Count(), 0u);
    });
}

} // namespace
