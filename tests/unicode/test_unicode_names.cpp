// Services whose names the ANSI code page cannot hold, against the scripted database under
// the code page the test runs with (CTest runs it under 1251 and 1252) and on both managers'
// contracts. The list and the fields show such a name converted, a look-alike that may be
// another service's name; whatever the user does to the row must reach the service the row
// stands for, and a display name must come back from a start-type change exactly as it was.
#include "tests/fakes/FakeServiceApi.h"
#include "tests/fakes/FakeText.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/MenuCatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using fakes::Call;
using namespace driver;
using namespace testing_support;

namespace {

// A key name outside this code page whose conversion is a plain ASCII look-alike, so that a
// service of that look-alike name can stand beside it. "" when none of ours has one here.
std::string NameWithALookAlike()
{
    for (const char* utf8 : { "qm\xC3\x89toile",    // qmÉtoile: "qmEtoile" under 1251
                              "qm\xC5\x81odz" }) {  // qmŁodz: "qmLodz" under 1252
        const std::string ansi = fakes::Ansi(std::string(utf8));
        bool ascii = true;
        for (char c : ansi)
            ascii = ascii && (unsigned char)c < 0x80 && c != '?';
        if (ascii && ansi != utf8)
            return utf8;
    }
    return "";
}

const char kUnicodeShown[] = "Unicode row";
const char kTwinShown[] = "Twin row";
// U+263A, outside every ANSI code page: its conversion is '?'.
const char kSmileDisplay[] = "Quillmoor \xE2\x98\xBA service";

// The services a command or deletion reached, by key name (UTF-8), in order.
std::vector<std::string> Acted(const fakes::FakeServiceApi& fake)
{
    std::vector<std::string> names;
    for (const fakes::LoggedCall& call : fake.Log()) {
        if (call.call != Call::StartServiceA && call.call != Call::ControlService &&
            call.call != Call::ChangeServiceConfigA && call.call != Call::ChangeServiceConfigW &&
            call.call != Call::DeleteService)
            continue;
        for (const fakes::LoggedCall& open : fake.Log()) {
            const bool isOpen = open.call == Call::OpenServiceA || open.call == Call::OpenServiceW;
            if (isOpen && open.ok && open.returned == call.handle)
                names.push_back(open.name.value_or("?"));
        }
    }
    return names;
}

void AddRunning(fakes::FakeServiceApi& fake, const std::string& name, const char* shown,
                const char* path)
{
    fakes::FakeService& s = fake.AddService(name, shown);
    s.binaryPath = path;
    s.state = SERVICE_RUNNING;
    s.startType = SERVICE_AUTO_START;
}

const char kUnicodePath[] = "C:\\Unicode\\unicode.exe";
const char kTwinPath[] = "C:\\Twin\\twin.exe";

class UnicodeNames : public ::testing::TestWithParam<fakes::Contract> {
protected:
    void SetUp() override
    {
        fake.SetContract(GetParam());
        m_name = NameWithALookAlike();
        ASSERT_FALSE(m_name.empty()) << "no name with a look-alike under code page " << GetACP();
        m_lookAlike = fakes::Ansi(m_name);
    }
    void TearDown() override { EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding(); }

    void AddUnicode() { AddRunning(fake, m_name, kUnicodeShown, kUnicodePath); }
    void AddTwin() { AddRunning(fake, m_lookAlike, kTwinShown, kTwinPath); }

    // Selects the row, then: its details, the stop from the state popup, "Disabled" from the
    // start-type popup, the deletion prompt and Yes. Everything must name service name.
    void ActOnRow(HWND hDlg, const char* shown, const std::string& name)
    {
        ASSERT_TRUE(Select(hDlg, shown));
        EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
        const fakes::FakeService& s = fake.Service(name);
        EXPECT_EQ(ItemText(hDlg, IDC_FILE_NAME), s.binaryPath);
        EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), fakes::Ansi(name));
        const fakes::LoggedCall open = fake.LastCall(Call::OpenServiceW);
        EXPECT_TRUE(open.ok) << open.ToString();
        EXPECT_EQ(open.name, name);
        EXPECT_EQ(fake.CallCount(Call::OpenServiceA), 0) << "a name went through the code page";

        fake.ClearLog();
        menus.Choose({ ID_SERVICE_STOP });
        ClickAndSettle(hDlg, IDC_STATE_MENU);
        menus.Choose({ ID_START_DISABLED });
        ClickAndSettle(hDlg, IDC_RUN_MENU);
        EXPECT_EQ(fake.Service(name).startType, (DWORD)SERVICE_DISABLED);
        EXPECT_FALSE(fake.LastChangeConfig().displayName.has_value()) << "only the start type";

        boxes.Answer({ IDYES });
        ClickAndSettle(hDlg, IDC_DELETE_SERVICE);
        ASSERT_GE(boxes.Count(), 1u);
        EXPECT_EQ(boxes[boxes.Count() - 1].text,
                  L"\x0423\x0434\x0430\x043B\x0438\x0442\x044C " + fakes::Wide(name) + L"?\n");
        EXPECT_EQ(Acted(fake), (std::vector<std::string>{ name, name, name })) << fake.LogText();
        EXPECT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
    }

    fakes::ScopedFakeApi fake;
    BoxCatcher boxes;
    MenuCatcher menus;
    std::string m_name;
    std::string m_lookAlike;
};

TEST_P(UnicodeNames, TheRowOfANameWithATwinActsOnItselfInEitherOrder)
{
    for (bool twinFirst : { true, false }) {
        SCOPED_TRACE(twinFirst ? "twin listed first" : "twin listed second");
        fakes::ScopedFakeApi fresh;   // a database of its own for each order
        fresh.SetContract(GetParam());
        if (twinFirst)
            AddRunning(fresh, m_lookAlike, kTwinShown, kTwinPath);
        AddRunning(fresh, m_name, kUnicodeShown, kUnicodePath);
        if (!twinFirst)
            AddRunning(fresh, m_lookAlike, kTwinShown, kTwinPath);

        CServiceManagerDlg dlg;
        RunConnected(dlg, [&](HWND hDlg) {
            KillTimer(hDlg, REFRESH_TIMER_ID);
            ASSERT_TRUE(Select(hDlg, kUnicodeShown));
            EXPECT_EQ(ItemText(hDlg, IDC_FILE_NAME), kUnicodePath);
            EXPECT_EQ(ItemText(hDlg, IDC_SERVICE_NAME), m_lookAlike) << "shown converted";
            fresh.ClearLog();
            menus.Choose({ ID_START_DISABLED });
            ClickAndSettle(hDlg, IDC_RUN_MENU);
            boxes.Answer({ IDYES });
            ClickAndSettle(hDlg, IDC_DELETE_SERVICE);
            EXPECT_EQ(Acted(fresh), (std::vector<std::string>{ m_name, m_name }))
                << fresh.LogText();
        });
        EXPECT_EQ(fresh.Service(m_lookAlike).startType, (DWORD)SERVICE_AUTO_START);
        EXPECT_FALSE(fresh.Service(m_lookAlike).markedForDelete);
        const fakes::FakeService* unicode = fresh.Find(m_name);
        EXPECT_TRUE(unicode == nullptr || unicode->markedForDelete);
        boxes.Clear();
        EXPECT_TRUE(fresh.AllReleased()) << fresh.Outstanding();
    }
}

TEST_P(UnicodeNames, EveryCommandReachesTheServiceTheRowStandsFor)
{
    AddTwin();
    AddUnicode();
    CServiceManagerDlg dlg;
    RunConnected(dlg, [&](HWND hDlg) {
        KillTimer(hDlg, REFRESH_TIMER_ID);
        fake.ClearLog();
        ActOnRow(hDlg, kUnicodeShown, m_name);
    });
    EXPECT_EQ(fake.Service(m_lookAlike).state, (DWORD)SERVICE_RUNNING);
    EXPECT_EQ(fake.Service(m_lookAlike).startType, (DWORD)SERVICE_AUTO_START);
}

TEST_P(UnicodeNames, ANameWithoutATwinCanBeOpenedChangedAndDeleted)
{
    AddUnicode();
    CServiceManagerDlg dlg;
    RunConnected(dlg, [&](HWND hDlg) {
        KillTimer(hDlg, REFRESH_TIMER_ID);
        fake.ClearLog();
        ActOnRow(hDlg, kUnicodeShown, m_name);
    });
}

TEST_P(UnicodeNames, ADisplayNameOutsideTheCodePageSurvivesAStartTypeChange)
{
    fake.AddService("QmSmile", kSmileDisplay).state = SERVICE_RUNNING;
    const std::string shown = fakes::Ansi(std::string(kSmileDisplay));
    ASSERT_NE(shown, kSmileDisplay);
    CServiceManagerDlg dlg;
    RunConnected(dlg, [&](HWND hDlg) {
        KillTimer(hDlg, REFRESH_TIMER_ID);
        // The row and the field show what the code page makes of it.
        ASSERT_TRUE(Select(hDlg, shown));
        EXPECT_EQ(ItemText(hDlg, IDC_DISPLAY_NAME), shown);
        menus.Choose({ ID_START_DISABLED });
        ClickAndSettle(hDlg, IDC_RUN_MENU);
        EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
    });
    EXPECT_EQ(fake.Service("QmSmile").startType, (DWORD)SERVICE_DISABLED);
    EXPECT_EQ(fake.Service("QmSmile").displayName, kSmileDisplay) << "renamed to its look-alike";
    // Nothing of it is passed, so nothing of it can go through the code page.
    EXPECT_FALSE(fake.LastChangeConfig().displayName.has_value());
}

INSTANTIATE_TEST_SUITE_P(Contracts, UnicodeNames,
                         ::testing::Values(fakes::Contract::Windows, fakes::Contract::Wine),
                         [](const ::testing::TestParamInfo<fakes::Contract>& info) {
                             return std::string(fakes::ContractName(info.param));
                         });

} // namespace
