// Services whose names the ANSI code page cannot hold, against the scripted database under
// the code page the test runs with (CTest runs it under 1251 and 1252) and on both managers'
// contracts. The code page's conversion of such a name is '?' or a look-alike that may be
// another service's name: the rows and the fields show the name as the manager has it, in
// Unicode, and whatever the user does to the row must reach the service the row stands for; a
// display name must come back from a start-type change exactly as it was. What would act
// instead of show (line breaks, bidi overrides, invisible marks) is shown as an escape.
#include "mainwnd/ShownText.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/fakes/FakeText.h"
#include "tests/support/BoxCatcher.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/MenuCatcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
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
            call.call != Call::ChangeServiceConfigW && call.call != Call::DeleteService)
            continue;
        for (const fakes::LoggedCall& open : fake.Log()) {
            if (open.call == Call::OpenServiceW && open.ok && open.returned == call.handle)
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
        // A deleted service goes with its last handle: the moment Windows may list it longer
        // has its own tests (tests/deletion).
        fake.SetDeletionLag(0);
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
        EXPECT_TRUE(FieldW(hDlg, IDC_FILE_NAME) == fakes::Wide(s.binaryPath));
        EXPECT_TRUE(FieldW(hDlg, IDC_SERVICE_NAME) == fakes::Wide(name)) << s.name;
        const fakes::LoggedCall open = fake.LastCall(Call::OpenServiceW);
        EXPECT_TRUE(open.ok) << open.ToString();
        EXPECT_EQ(open.name, name);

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
        fresh.SetDeletionLag(0);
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
            EXPECT_TRUE(FieldW(hDlg, IDC_SERVICE_NAME) == fakes::Wide(m_name))
                << "shown as its look-alike " << m_lookAlike;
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
        // The row and the field show it as it is.
        ASSERT_TRUE(Select(hDlg, fakes::Wide(kSmileDisplay)));
        EXPECT_TRUE(FieldW(hDlg, IDC_DISPLAY_NAME) == fakes::Wide(kSmileDisplay)) << shown;
        menus.Choose({ ID_START_DISABLED });
        ClickAndSettle(hDlg, IDC_RUN_MENU);
        EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
    });
    EXPECT_EQ(fake.Service("QmSmile").startType, (DWORD)SERVICE_DISABLED);
    EXPECT_EQ(fake.Service("QmSmile").displayName, kSmileDisplay) << "renamed to its look-alike";
    // Nothing of it is passed, so nothing of it can go through the code page.
    EXPECT_FALSE(fake.LastChangeConfig().displayName.has_value());
}

// One service as the manager has it, and what the dialog must show of it.
struct Named {
    Named(std::wstring k, std::wstring d, std::wstring p, std::vector<std::wstring> deps = {},
          std::wstring sk = {}, std::wstring sd = {}, std::wstring sp = {},
          std::vector<std::wstring> sdeps = {}, std::wstring sr = {})
        : key(std::move(k)), display(std::move(d)), path(std::move(p)), depends(std::move(deps)),
          shownKey(std::move(sk)), shownDisplay(std::move(sd)), shownPath(std::move(sp)),
          shownDepends(std::move(sdeps)), shownRow(std::move(sr))
    {
    }

    std::wstring key, display, path;
    std::vector<std::wstring> depends;
    // As shown, where it differs from the above ({} where it does not).
    std::wstring shownKey, shownDisplay, shownPath;
    std::vector<std::wstring> shownDepends;
    std::wstring shownRow;   // the services list's row, where it is not the display name

    std::wstring Row() const { return shownRow.empty() ? Display() : shownRow; }
    std::wstring Key() const { return shownKey.empty() ? key : shownKey; }
    std::wstring Display() const { return shownDisplay.empty() ? display : shownDisplay; }
    std::wstring Path() const { return shownPath.empty() ? path : shownPath; }
    std::vector<std::wstring> Depends() const
    {
        std::vector<std::wstring> rows = shownDepends.empty() ? depends : shownDepends;
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

void AddNamed(fakes::FakeServiceApi& fake, const Named& n)
{
    fakes::FakeService& s = fake.AddService(fakes::Utf8(n.key), fakes::Utf8(n.display));
    s.binaryPath = fakes::Utf8(n.path);
    for (const std::wstring& d : n.depends)
        s.dependencies.push_back(fakes::Utf8(d));
}

// Selects n's row, found by what it must show, and compares every field and the dependency
// list with what the manager has, read from the controls in Unicode.
void ExpectShown(HWND hDlg, const fakes::FakeServiceApi& fake, const Named& n)
{
    SCOPED_TRACE(fakes::Printable(fakes::Utf8(n.key)));
    ASSERT_TRUE(Select(hDlg, n.Row())) << "no row reads " << fakes::Utf8(n.Row());
    EXPECT_TRUE(FieldW(hDlg, IDC_SERVICE_NAME) == n.Key()) << fakes::Utf8(FieldW(hDlg, IDC_SERVICE_NAME));
    EXPECT_TRUE(FieldW(hDlg, IDC_DISPLAY_NAME) == n.Display()) << fakes::Utf8(FieldW(hDlg, IDC_DISPLAY_NAME));
    EXPECT_TRUE(FieldW(hDlg, IDC_FILE_NAME) == n.Path()) << fakes::Utf8(FieldW(hDlg, IDC_FILE_NAME));
    if (fake.GetContract() == fakes::Contract::Windows) {   // Wine reports no dependencies
        EXPECT_TRUE(ListRowsW(GetDlgItem(hDlg, IDC_DEPENDS_LIST)) == n.Depends());
    }
}

const Named kGenuine = { L"HXsvchost", L"Windows Update Service",
                         L"C:\\windows\\system32\\svchost.exe -k netsvcs", { L"RpcSs" } };
// Its rogue twin, which both code pages turn into the genuine one's names and path.
const Named kRogue = { L"HXsvch\u014Dst", L"Windows Updat\u0113 Servic\u0113",
                       L"C:\\windows\\system32\\svch\u014Dst.exe -k n\u0113tsvcs",
                       { L"RpcS\u015B" } };
const Named kPlainKey = { L"HXaa", L"HXaa plain", L"C:\\aa.exe" };
const Named kMacronKey = { L"HXa\u0101", L"HXa macron", L"C:\\a.exe" };
// Japanese, which no Western or Cyrillic code page holds: "????" there.
const Named kJapanese = { L"HXjapan", L"\u30B5\u30FC\u30D3\u30B9", L"C:\\jp.exe" };

TEST_P(UnicodeNames, RowsAndFieldsReadAsTheManagerHasThemTwinsAndLookAlikesIncluded)
{
    // The fault shown: the code page's best fit makes the rogue read as the genuine service.
    ASSERT_EQ(fakes::Ansi(kRogue.key), fakes::Ansi(kGenuine.key));
    ASSERT_EQ(fakes::Ansi(kRogue.display), fakes::Ansi(kGenuine.display));
    ASSERT_EQ(fakes::Ansi(kRogue.path), fakes::Ansi(kGenuine.path));
    ASSERT_EQ(fakes::Ansi(kMacronKey.key), fakes::Ansi(kPlainKey.key));
    ASSERT_EQ(fakes::Ansi(kJapanese.display), "????");
    const std::vector<Named> services = { kGenuine, kRogue, kPlainKey, kMacronKey, kJapanese };
    for (const Named& n : services)
        AddNamed(fake, n);

    CServiceManagerDlg dlg;
    RunConnected(dlg, [&](HWND hDlg) {
        KillTimer(hDlg, REFRESH_TIMER_ID);
        // Created through the wide API, the controls hold Unicode under Wine too.
        for (int id : { IDC_SERVICE_LIST, IDC_DEPENDS_LIST, IDC_SERVICE_NAME, IDC_DISPLAY_NAME,
                        IDC_FILE_NAME })
            EXPECT_TRUE(IsWindowUnicode(GetDlgItem(hDlg, id))) << id;
        std::vector<std::wstring> rows;
        for (const Named& n : services)
            rows.push_back(n.display);
        EXPECT_TRUE(ListRowsW(GetDlgItem(hDlg, IDC_SERVICE_LIST)) == rows);
        for (const Named& n : services)
            ExpectShown(hDlg, fake, n);

        // What stays ANSI (the records, the members bound to the fields) holds '?' for what
        // the code page has not, never a look-alike.
        ASSERT_TRUE(Select(hDlg, kRogue.display));
        EXPECT_STREQ(dlg.m_pServices[1].lpServiceName, "HXsvch?st");
        EXPECT_STREQ(dlg.m_pServices[1].lpDisplayName, "Windows Updat? Servic?");
        EXPECT_EQ(dlg.m_strServiceName, "HXsvch?st");
        EXPECT_EQ(dlg.m_strDisplayName, "Windows Updat? Servic?");
        EXPECT_EQ(dlg.m_strFileName, "C:\\windows\\system32\\svch?st.exe -k n?tsvcs");
        EXPECT_STREQ(dlg.m_pServices[3].lpServiceName, "HXa?");
        EXPECT_STREQ(dlg.m_pServices[4].lpDisplayName, "????");
        EXPECT_EQ(boxes.Count(), 0u) << BoxTexts(boxes);
    });
}

const wchar_t kDeletePrefix[] = L"\x0423\x0434\x0430\x043B\x0438\x0442\x044C ";   // "Удалить "

const Named kVictim = { L"HXvictim", L"Victim service", L"C:\\victim.exe" };

// Names and paths whose characters would act on the screen, or hide in it. Each row, field and
// prompt shows them as escapes (a key name those that show nothing as well); the key itself is
// what is deleted.
const Named kActing[] = {
    // A right-to-left override: the prompt would read "Удалить  HXvictim?" and Yes delete this.
    { L"\u202EmitcivXH\u202C", L"Victim \u202Eecivres", L"C:\\spoof.exe", {},
      L"<U+202E>mitcivXH<U+202C>", L"Victim <U+202E>ecivres" },
    // Line breaks: the prompt's last line would be its own "Удалить HXvictim".
    { L"HXspoof\n\n\x0423\x0434\x0430\x043B\x0438\x0442\x044C HXvictim", L"Spoof\r\nservice",
      L"C:\\a\r\nb\tc.exe", {},
      L"HXspoof<LF><LF>\x0423\x0434\x0430\x043B\x0438\x0442\x044C HXvictim",
      L"Spoof<CR><LF>service", L"C:\\a<CR><LF>b<TAB>c.exe" },
    // Invisible marks: the key would read "HXvictim". In a display name they are people's text
    // and stay, a bidi mark excepted. A path full of backslashes that look like escapes stays as
    // it is; so does a character outside the basic plane.
    { L"HXvictim\u200F", L"Victim\u200B service\uFEFF",
      L"C:\\new\\tools\\x86\\u2066\\\u2066a\u2069.exe \U0001F4E7", { L"Rpc\x01Ss", L"\u061C+Group" },
      L"HXvictim<U+200F>", {},
      L"C:\\new\\tools\\x86\\u2066\\<U+2066>a<U+2069>.exe \U0001F4E7",
      { L"Rpc<U+0001>Ss", L"<U+061C>+Group" } },
    // Blanks: a key's that nobody sees (leading, trailing, a run of two) are escapes; people's
    // double and non-breaking spaces stay.
    { L" HX  sp\u00A0", L"Print  Spooler\u00A0", L"C:\\Print  Spooler\\spool.exe", { L"Rpc  Ss" },
      L"<U+0020>HX<U+0020><U+0020>sp<U+00A0>" },
    // Format characters the escapes' first table missed, a joiner and a supplementary one: in a
    // key they are escapes; joiners, the soft hyphen, a variation selector and the Arabic
    // number sign stay in people's text; the line and paragraph separators and NEL are escapes
    // in every text.
    { L"HX\u070Fv\u0600\u06DD\u200D\U000110BD\uFFFB", L"Caf\u00E9\u00AD \u200D\u2764\uFE0F \u0600\u0661",
      L"C:\\\u2028x\u2029\x85.exe", { L"Rpc\u2028Ss" },
      L"HX<U+070F>v<U+0600><U+06DD><U+200D><U+110BD><U+FFFB>", {},
      L"C:\\<U+2028>x<U+2029><U+0085>.exe", { L"Rpc<U+2028>Ss" } },
    // Display names that show nothing: the row is the key name, as for an empty one.
    { L"HXblank", L"   ", L"C:\\blank.exe", {}, {}, {}, {}, {}, L"HXblank" },
    { L"HXnbsp", L"\u00A0", L"C:\\nbsp.exe", {}, {}, {}, {}, {}, L"HXnbsp" },
};

TEST_P(UnicodeNames, WhatWouldActOnTheScreenIsShownAsEscapesAndTheKeyIsUsedAsItIs)
{
    AddNamed(fake, kVictim);
    for (const Named& n : kActing)
        AddNamed(fake, n);

    CServiceManagerDlg dlg;
    RunConnected(dlg, [&](HWND hDlg) {
        KillTimer(hDlg, REFRESH_TIMER_ID);
        ExpectShown(hDlg, fake, kVictim);
        for (const Named& n : kActing) {
            ExpectShown(hDlg, fake, n);
            if (::testing::Test::HasFatalFailure())
                return;   // another row is selected: no deletion
            fake.ClearLog();
            boxes.Clear();
            boxes.Answer({ IDYES });
            ClickAndSettle(hDlg, IDC_DELETE_SERVICE);
            ASSERT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
            // Broken into lines wherever the box needs it (the screen's tests hold the lines).
            std::wstring prompt = boxes[0].text;
            ASSERT_FALSE(prompt.empty());
            prompt.erase(std::remove(prompt.begin(), prompt.end() - 1, L'\n'), prompt.end() - 1);
            EXPECT_TRUE(prompt == kDeletePrefix + n.Key() + L"?\n") << fakes::Utf8(boxes[0].text);
            EXPECT_EQ(Acted(fake), (std::vector<std::string>{ fakes::Utf8(n.key) }))
                << fake.LogText();
        }
    });
    EXPECT_FALSE(fake.Service("HXvictim").markedForDelete);
    for (const Named& n : kActing) {
        const fakes::FakeService* s = fake.Find(fakes::Utf8(n.key));
        EXPECT_TRUE(s == nullptr || s->markedForDelete) << fakes::Printable(fakes::Utf8(n.key));
    }
}

// The escapes character by character: as people's text shows them, and as a key name does.
TEST(ShownText, EachKindOfCharacterIsShownAsItsTextAndAsAKeyName)
{
    const struct {
        const wchar_t* text;
        const wchar_t* asText;
        const wchar_t* asKey;
    } cases[] = {
        { L"a\tb\r\n", L"a<TAB>b<CR><LF>", L"a<TAB>b<CR><LF>" },
        { L"\x7F\x85\x9F", L"<U+007F><U+0085><U+009F>", L"<U+007F><U+0085><U+009F>" },
        // The line and paragraph separators break lines in an edit.
        { L"a\u2028b", L"a<U+2028>b", L"a<U+2028>b" },
        { L"a\u2029b", L"a<U+2029>b", L"a<U+2029>b" },
        { L"\u061C\u200E\u202A\u2066\u2069", L"<U+061C><U+200E><U+202A><U+2066><U+2069>",
          L"<U+061C><U+200E><U+202A><U+2066><U+2069>" },
        // Halves of a surrogate pair standing alone, a pair the wrong way round, and a pair.
        { L"x\xD800y", L"x<U+D800>y", L"x<U+D800>y" },
        { L"x\xDC00", L"x<U+DC00>", L"x<U+DC00>" },
        { L"\xDC00\xD800", L"<U+DC00><U+D800>", L"<U+DC00><U+D800>" },
        { L"\U0001F4E7", L"\U0001F4E7", L"\U0001F4E7" },
        // Format characters and default-ignorables: people's text keeps them.
        { L"X\u070FY", L"X\u070FY", L"X<U+070F>Y" },
        { L"\u0600\u0605\u06DD\u08E2", L"\u0600\u0605\u06DD\u08E2",
          L"<U+0600><U+0605><U+06DD><U+08E2>" },
        { L"\U000110BD\U000110CD\U00013430\U0001343F", L"\U000110BD\U000110CD\U00013430\U0001343F",
          L"<U+110BD><U+110CD><U+13430><U+1343F>" },
        { L"\uFFF9\uFFFB\uFEFF", L"\uFFF9\uFFFB\uFEFF", L"<U+FFF9><U+FFFB><U+FEFF>" },
        { L"\u00AD\u200B\u200D\uFE0F\u3164", L"\u00AD\u200B\u200D\uFE0F\u3164",
          L"<U+00AD><U+200B><U+200D><U+FE0F><U+3164>" },
        { L"\U000E0001\U000E0FFF", L"\U000E0001\U000E0FFF", L"<U+E0001><U+E0FFF>" },
        // Blanks: a key's single ones between two visible characters stay.
        { L"a b\u00A0c\u3000d", L"a b\u00A0c\u3000d", L"a b\u00A0c\u3000d" },
        { L" a  b\u00A0\u2003c\u00A0", L" a  b\u00A0\u2003c\u00A0",
          L"<U+0020>a<U+0020><U+0020>b<U+00A0><U+2003>c<U+00A0>" },
        { L"\u00A0", L"\u00A0", L"<U+00A0>" },
        { L"a \u200Bb", L"a \u200Bb", L"a <U+200B>b" },
        { L"<U+0041> \\n", L"<U+0041> \\n", L"<U+0041> \\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fakes::Printable(fakes::Utf8(c.text)));
        EXPECT_TRUE(VisibleText(c.text) == c.asText) << fakes::Utf8(VisibleText(c.text));
        EXPECT_TRUE(VisibleKeyName(c.text) == c.asKey) << fakes::Utf8(VisibleKeyName(c.text));
    }
    for (const wchar_t* nothing : { L"", L"   ", L"\u00A0", L"\u3000\u200B" })
        EXPECT_TRUE(ShowsNothing(nothing)) << fakes::Utf8(nothing);
    for (const wchar_t* something : { L" a ", L"\u2028", L"\x85", L"\xD800", L"\u00A0." })
        EXPECT_FALSE(ShowsNothing(something)) << fakes::Utf8(something);
}

// A key as long as keys get, without a blank: the prompt breaks it into lines that fit the
// screen, and deletes exactly that key.
TEST_P(UnicodeNames, APromptWithALongKeyFitsTheScreen)
{
    const std::wstring key = L"HX" + std::wstring(254, L'W');
    AddNamed(fake, Named(key, L"Long key", L"C:\\long.exe"));
    RECT work = {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));

    CServiceManagerDlg dlg;
    RunConnected(dlg, [&](HWND hDlg) {
        KillTimer(hDlg, REFRESH_TIMER_ID);
        ASSERT_TRUE(Select(hDlg, std::wstring(L"Long key")));
        boxes.Answer({ IDYES });
        ClickAndSettle(hDlg, IDC_DELETE_SERVICE);
        ASSERT_EQ(boxes.Count(), 1u) << BoxTexts(boxes);
        const CaughtBox& box = boxes[0];
        EXPECT_GE(box.rect.left, work.left);
        EXPECT_LE(box.rect.right, work.right) << "a box " << box.rect.right - box.rect.left
                                              << " pixels wide";
        // The name is all there, broken only by line feeds between its letters.
        const std::wstring prefix = kDeletePrefix;
        ASSERT_GT(box.text.size(), prefix.size() + 2);
        EXPECT_TRUE(box.text.compare(0, prefix.size(), prefix) == 0);
        std::wstring name = box.text.substr(prefix.size(), box.text.size() - prefix.size() - 2);
        EXPECT_NE(name.find(L'\n'), std::wstring::npos);
        name.erase(std::remove(name.begin(), name.end(), L'\n'), name.end());
        EXPECT_TRUE(name == key) << fakes::Utf8(name);
        EXPECT_TRUE(box.text.compare(box.text.size() - 2, 2, L"?\n") == 0);
        EXPECT_EQ(Acted(fake), (std::vector<std::string>{ fakes::Utf8(key) })) << fake.LogText();
    });
}

INSTANTIATE_TEST_SUITE_P(Contracts, UnicodeNames,
                         ::testing::Values(fakes::Contract::Windows, fakes::Contract::Wine),
                         [](const ::testing::TestParamInfo<fakes::Contract>& info) {
                             return std::string(fakes::ContractName(info.param));
                         });

} // namespace
