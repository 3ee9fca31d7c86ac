// Names the ANSI code page cannot hold, under Wine's real service control manager: the row and
// the fields of such a service read exactly as the manager has its names and path (read from
// the controls in Unicode), also where the code page turns them into another service's, and
// the row changes and deletes exactly that service; a start-type change leaves a display name
// outside the code page as it was; characters that would act on the screen (a right-to-left
// override, line breaks) are shown as escapes. Every change is read back from the manager.
//
// Run twice, under code pages 1251 and 1252 (CTest sets LC_ALL, from which Wine takes the
// code page, and QUILLMOOR_EXPECTED_ACP to the code page that should give). The services are
// registered with CreateServiceW, each case its own, and never started.
#include "tests/e2e/ServiceFixture.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/MenuCatcher.h"
#include "tests/support/WindowHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

using namespace driver;
using namespace testing_support;

namespace {

// What the list and the fields make of a name: the code page's conversion, best fit included.
std::string Ansi(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), nullptr, 0,
                                      nullptr, nullptr);
    std::string ansi((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), &ansi[0], n, nullptr,
                            nullptr);
    return ansi;
}

std::wstring Widen(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

bool PlainAscii(const std::string& text)
{
    for (char c : text) {
        if ((unsigned char)c >= 0x80 || c == '?')
            return false;
    }
    return true;
}

// Per code page, two key names it cannot hold whose look-alikes are plain ASCII: one whose
// look-alike is given to another service, one whose look-alike nobody has.
struct CodePageNames {
    UINT codePage;
    const wchar_t* twinned;
    const wchar_t* untwinned;
};

const CodePageNames kNames[] = {
    { 1251, L"QmE2e\u00C9toile", L"QmE2e\u00D6rsted" },        // É, Ö: Cyrillic has neither
    { 1252, L"QmE2e\u0141\u0105ka", L"QmE2e\u0150rsted" },     // Ł, ą, Ő: Western has none
};

const CodePageNames* NamesOfThisCodePage()
{
    for (const CodePageNames& names : kNames) {
        if (names.codePage == GetACP())
            return &names;
    }
    return nullptr;
}

enum class Role {
    Unicode,      // the twinned name, with a display name and a path twinned as well
    LookAlike,    // an ASCII service named what the code page makes of the twinned names
    Untwinned,
    SmileDisplay, // an ASCII name with a display name no code page holds
    Japanese,     // the same in Japanese: "????" under either code page
    Acting,       // names and a path whose characters would act on the screen
    Blanks,       // a key followed by blanks nobody sees, a display name with people's blanks
};

struct Service {
    std::wstring name;
    std::wstring displayName;   // the rows are found by it, as shown
    std::wstring binaryPath;
    // As the dialog shows them, where that differs (the escapes); empty: as above.
    std::wstring shownName, shownDisplayName, shownBinaryPath;

    std::wstring Name() const { return shownName.empty() ? name : shownName; }
    std::wstring Display() const { return shownDisplayName.empty() ? displayName : shownDisplayName; }
    std::wstring Path() const { return shownBinaryPath.empty() ? binaryPath : shownBinaryPath; }
};

Service ServiceOf(Role role, const CodePageNames& names)
{
    const std::wstring folder = L"C:\\Quillmoor e2e\\";
    switch (role) {
    case Role::Unicode:
        return { names.twinned, L"Quillmoor e2e Updat\u0113 Servic\u0113",
                 folder + L"svch\u014Dst.exe -k n\u0113tsvcs", {}, {}, {} };
    case Role::LookAlike:
        return { Widen(Ansi(names.twinned)), L"Quillmoor e2e Update Service",
                 folder + L"svchost.exe -k netsvcs", {}, {}, {} };
    case Role::Untwinned:
        return { names.untwinned, L"Quillmoor e2e no twin", folder + L"untwinned.exe", {}, {},
                 {} };
    case Role::SmileDisplay:
        return { L"QmE2eSmile", L"Quillmoor e2e smile \u263A", folder + L"smile.exe", {}, {},
                 {} };
    case Role::Japanese:
        return { L"QmE2eJapanese", L"\u30B5\u30FC\u30D3\u30B9", folder + L"japanese.exe", {},
                 {}, {} };
    case Role::Acting:
        return { L"QmE2e\u202Elive\u202C\n\nQmE2eVictim", L"Quillmoor e2e\u200F bidi\uFEFF",
                 folder + L"a\r\nb\tc.exe",
                 L"QmE2e<U+202E>live<U+202C><LF><LF>QmE2eVictim",
                 L"Quillmoor e2e<U+200F> bidi\uFEFF", folder + L"a<CR><LF>b<TAB>c.exe" };
    case Role::Blanks: {
        std::wstring shown = L"QmE2eSpooler";
        for (int i = 0; i < 150; ++i)
            shown += L"<U+0020>";
        return { L"QmE2eSpooler" + std::wstring(150, L' '), L"Quillmoor e2e  print\u00A0spooler",
                 folder + L"spool.exe", shown, {}, {} };
    }
    }
    return {};
}

struct Case {
    const char* label;
    std::vector<Role> created;   // in this order, which is the order Wine's manager lists them
    size_t acted;                // the service whose row is changed and deleted
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.label;
}

const Case kCases[] = {
    { "TwinListedBeforeTheUnicodeName", { Role::LookAlike, Role::Unicode }, 1 },
    { "TwinListedAfterTheUnicodeName", { Role::Unicode, Role::LookAlike }, 0 },
    { "NoTwin", { Role::Untwinned }, 0 },
    { "DisplayNameOutsideTheCodePage", { Role::SmileDisplay }, 0 },
    { "JapaneseDisplayName", { Role::Japanese }, 0 },
    { "CharactersThatWouldActOnTheScreen", { Role::Acting }, 0 },
    { "BlanksAfterTheKey", { Role::Blanks }, 0 },
};

// Deletes what a case registered, whichever way it ends.
class Registered {
public:
    ~Registered()
    {
        for (const std::wstring& name : m_names)
            e2e::DeleteServiceW(name);
    }
    DWORD Install(const Service& service)
    {
        m_names.push_back(service.name);
        return e2e::InstallServiceW(service.name, service.displayName, service.binaryPath);
    }

private:
    std::vector<std::wstring> m_names;
};

UINT ExpectedCodePage()
{
    const char* value = std::getenv("QUILLMOOR_EXPECTED_ACP");
    return value != nullptr ? (UINT)std::strtoul(value, nullptr, 10) : 0;
}

class UnicodeNamesE2e : public ::testing::TestWithParam<Case> {};

TEST(UnicodeNamesE2eCodePage, IsTheOneTheEnvironmentAsksFor)
{
    ASSERT_NE(ExpectedCodePage(), 0u) << "QUILLMOOR_EXPECTED_ACP is not set";
    const char* locale = std::getenv("LC_ALL");
    EXPECT_EQ(GetACP(), ExpectedCodePage()) << "LC_ALL=" << (locale != nullptr ? locale : "");
    EXPECT_NE(NamesOfThisCodePage(), nullptr) << "no names chosen for code page " << GetACP();
}

TEST_P(UnicodeNamesE2e, TheRowShowsChangesAndDeletesItsOwnService)
{
    const Case& c = GetParam();
    ASSERT_EQ(GetACP(), ExpectedCodePage()) << "see IsTheOneTheEnvironmentAsksFor";
    const CodePageNames* names = NamesOfThisCodePage();
    ASSERT_NE(names, nullptr);
    std::vector<Service> services;
    for (Role role : c.created)
        services.push_back(ServiceOf(role, *names));
    const Service& acted = services[c.acted];
    if (c.created[c.acted] == Role::Unicode || c.created[c.acted] == Role::Untwinned) {
        // A look-alike's name: not held by the code page, best-fitted to plain ASCII.
        const std::string lookAlike = Ansi(acted.name);
        ASSERT_TRUE(PlainAscii(lookAlike) && Widen(lookAlike) != acted.name) << lookAlike;
    }

    Registered registered;
    for (const Service& service : services)
        ASSERT_EQ(registered.Install(service), (DWORD)ERROR_SUCCESS) << Ansi(service.displayName);
    if (c.created[c.acted] == Role::Untwinned) {
        ASSERT_EQ(e2e::OpenErrorW(Widen(Ansi(acted.name))), (DWORD)ERROR_SERVICE_DOES_NOT_EXIST)
            << "the look-alike " << Ansi(acted.name) << " names a service";
    }

    BoxCatcher boxes;
    MenuCatcher menus;
    CServiceManagerDlg dlg;
    RunConnected(dlg, [&](HWND hDlg) {
        int previousRow = -1;
        for (const Service& service : services) {
            SCOPED_TRACE(Ansi(service.displayName));
            const int row = RowOf(hDlg, service.Display());
            ASSERT_GT(row, previousRow) << "not listed, or not in the order created";
            previousRow = row;
            ASSERT_TRUE(Select(hDlg, service.Display()));
            EXPECT_TRUE(FieldW(hDlg, IDC_SERVICE_NAME) == service.Name());
            EXPECT_TRUE(FieldW(hDlg, IDC_DISPLAY_NAME) == service.Display());
            EXPECT_TRUE(FieldW(hDlg, IDC_FILE_NAME) == service.Path());
            EXPECT_EQ(ItemText(hDlg, IDC_RUN), "Demand");
            EXPECT_TRUE(Enabled(hDlg, IDC_DELETE_SERVICE));
            ASSERT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
        }

        ASSERT_TRUE(Select(hDlg, acted.Display()));
        menus.Choose({ ID_START_DISABLED });
        ClickAndSettle(hDlg, IDC_RUN_MENU);
        ASSERT_EQ(menus.Count(), 1u);
        EXPECT_EQ(menus[0].chosen, (UINT)ID_START_DISABLED);
        EXPECT_TRUE(FieldShows(hDlg, IDC_RUN, "Disabled")) << ItemText(hDlg, IDC_RUN);
        EXPECT_TRUE(FieldW(hDlg, IDC_DISPLAY_NAME) == acted.Display());
        ASSERT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
        for (const Service& service : services) {
            SCOPED_TRACE(Ansi(service.displayName));
            const e2e::ServiceConfigReadW config = e2e::ReadServiceConfigW(service.name);
            ASSERT_TRUE(config.read);
            EXPECT_EQ(config.startType, (DWORD)(&service == &acted ? SERVICE_DISABLED
                                                                    : SERVICE_DEMAND_START));
            EXPECT_TRUE(config.displayName == service.displayName) << Ansi(config.displayName);
            EXPECT_TRUE(config.binaryPath == service.binaryPath) << Ansi(config.binaryPath);
        }

        boxes.Answer({ IDYES });
        ClickAndSettle(hDlg, IDC_DELETE_SERVICE);
        ASSERT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
        // The true name, whatever the code page ("Удалить ...?"), in as many lines as it takes.
        std::wstring prompt = boxes[0].text;
        ASSERT_FALSE(prompt.empty());
        prompt.erase(std::remove(prompt.begin(), prompt.end() - 1, L'\n'), prompt.end() - 1);
        EXPECT_TRUE(prompt ==
                    L"\x0423\x0434\x0430\x043B\x0438\x0442\x044C " + acted.Name() + L"?\n")
            << boxes[0].textA;
        EXPECT_EQ(RowOf(hDlg, acted.Display()), -1);
        for (const Service& service : services) {
            if (&service != &acted) {
                EXPECT_GE(RowOf(hDlg, service.Display()), 0) << Ansi(service.displayName);
            }
        }
    });

    EXPECT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
    EXPECT_TRUE(e2e::WaitUntilGoneW(acted.name)) << Ansi(acted.displayName) << " is still there";
    for (const Service& service : services) {
        if (&service != &acted) {
            EXPECT_EQ(e2e::OpenErrorW(service.name), (DWORD)ERROR_SUCCESS)
                << Ansi(service.displayName) << " was deleted with it";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnicodeNamesE2e, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.label);
                         });

} // namespace
