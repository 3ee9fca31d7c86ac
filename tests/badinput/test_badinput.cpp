// Bad machine names typed into "Connect to", against the scripted service database answering
// unknown machines as a real network does (RPC_S_SERVER_UNAVAILABLE) and malformed names with
// ERROR_INVALID_NAME: the name reaches OpenSCManagerA exactly as the edit holds it (a name the
// ANSI code page cannot hold is refused before), and the dialog either connects or shows one
// error box and changes nothing else. Then which names name this machine, for a system whose
// manager cannot reach other machines (Wine's), and the dialog under both answers.
#include "tests/badinput/BadNames.h"
#include "mainwnd/MachineName.h"
#include "tests/fakes/FakeServiceApi.h"
#include "tests/fakes/FakeText.h"
#include "tests/support/BoxCatcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using badinput::BadName;
using fakes::Call;
using testing_support::Text;
using testing_support::TextW;

class ScriptedBadName : public ::testing::TestWithParam<BadName> {
protected:
    void SetUp() override
    {
        fake.SetUnknownMachineError(RPC_S_SERVER_UNAVAILABLE);
        fake.AddService("Alpha", "Alpha display");
        fake.AddService("Beta", "Beta display");
    }
    void TearDown() override { EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding(); }

    fakes::ScopedFakeApi fake;
    BoxCatcher boxes;
};

TEST_P(ScriptedBadName, ReachesTheManagerAsHeldAndConnectsOrShowsOneBox)
{
    const BadName& c = GetParam();
    CServiceManagerDlg dlg;
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        HWND hEdit = GetDlgItem(hDlg, IDC_CONNECT_TO);
        badinput::Type(hEdit, c);
        const size_t limit = (size_t)SendMessageW(hEdit, EM_GETLIMITTEXT, 0, 0);
        EXPECT_EQ(TextW(hEdit), badinput::AsTheEditKeepsIt(c.typed, limit))
            << "the edit did not keep what was typed, upper case, up to its limit";
        const std::string held = Text(hEdit);
        const std::vector<std::wstring> before = badinput::Snapshot(hDlg);

        fake.ClearLog();
        const bool timer = driver::Connect(hDlg);

        // A name the code page cannot hold is refused before the manager is asked: it would
        // reach it as '?' or as a look-alike of another machine's name.
        if (!badinput::SurvivesCodePage(TextW(hEdit))) {
            std::printf("[scripted] %-16s typed %5u, held \"%s\" (code page %u) -> refused "
                        "before the manager is asked\n",
                        c.label, (unsigned)c.typed.size(), badinput::Printable(held).c_str(),
                        GetACP());
            EXPECT_EQ(c.scripted, badinput::kByCodePage) << "an ASCII name did not reach the manager";
            EXPECT_EQ(fake.CallCount(Call::OpenSCManagerA), 0) << fake.LogText();
            badinput::ExpectRefused(hDlg, dlg, boxes, before, timer, ERROR_INVALID_NAME);
            return;
        }

        const std::vector<fakes::LoggedCall> opens = fake.Calls(Call::OpenSCManagerA);
        ASSERT_EQ(opens.size(), 1u) << fake.LogText();
        const std::string used = held.empty() ? fake.LocalMachine() : held;
        // The log keeps names in UTF-8.
        EXPECT_EQ(opens[0].name, fakes::Utf8FromAnsi(used.c_str())) << "not the name the edit holds";
        DWORD expected = c.scripted;
        if (expected == badinput::kByCodePage)
            expected = RPC_S_SERVER_UNAVAILABLE;
        std::printf("[scripted] %-16s typed %5u, held %5u \"%s\" (limit %u, code page %u) -> "
                    "%s\n",
                    c.label, (unsigned)c.typed.size(), (unsigned)held.size(),
                    badinput::Printable(held).c_str(), (unsigned)limit, GetACP(),
                    badinput::Outcome(opens[0].ok, opens[0].error).c_str());

        if (expected == badinput::kConnects) {
            EXPECT_TRUE(opens[0].ok) << opens[0].ToString();
            badinput::ExpectConnected(hDlg, dlg, boxes, timer, used);
            testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
            EXPECT_FALSE(dlg.m_bConnected);
        } else {
            EXPECT_FALSE(opens[0].ok);
            EXPECT_EQ(opens[0].error, expected) << opens[0].ToString();
            badinput::ExpectRefused(hDlg, dlg, boxes, before, timer, expected);
            EXPECT_EQ((int)fake.Log().size(), 1) << fake.LogText();
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Names, ScriptedBadName, ::testing::ValuesIn(badinput::Names()),
                         badinput::Label);

// Which names name this machine, given its names and the code page; and whether the manager
// may be asked for them under both answers of the system: Windows reaches other machines and
// is asked for every name, Wine's manager would take every one of them for this machine.
struct NameRow {
    const char* label;
    std::wstring typed;
    std::vector<std::wstring> names;   // the machine's NetBIOS and DNS names
    UINT codePage;
    bool thisMachine;
};

const std::vector<std::wstring> kVm = { L"VM", L"vm", L"vm.corp.example" };
const std::wstring kCyrillicPc = L"\x041F\x041A";                          // "ПК"
const std::wstring kAccented = L"\x00DCN\x00CF" L"C\x00D6" L"D\x00C9";     // "ÜNÏCÖDÉ"

TEST(MachineNames, ThisMachineAndNoOther)
{
    const NameRow rows[] = {
        { "NetBios", L"VM", kVm, 1252, true },
        { "LowerCase", L"vm", kVm, 1252, true },
        { "DnsFullMixedCase", L"Vm.Corp.Example", kVm, 1252, true },
        { "TwoBackslashes", L"\\\\VM", kVm, 1252, true },
        { "OneBackslash", L"\\VM", kVm, 1252, true },
        { "ThreeBackslashes", L"\\\\\\VM", kVm, 1252, false },
        { "OnlyBackslashes", L"\\\\", kVm, 1252, false },
        { "Localhost", L"LOCALHOST", kVm, 1252, true },
        { "LocalhostUnc", L"\\\\localhost", kVm, 1252, true },
        { "Dot", L".", kVm, 1252, true },
        { "DotUnc", L"\\\\.", kVm, 1252, true },
        { "Empty", L"", kVm, 1252, true },
        { "NoSuchHost", L"NOSUCHHOST", kVm, 1252, false },
        { "NoSuchHostUnc", L"\\\\NOSUCHHOST", kVm, 1252, false },
        { "WithABlank", L"my host", kVm, 1252, false },
        { "Long320", badinput::Letters(320), kVm, 1252, false },
        { "LeadingBlank", L" VM", kVm, 1252, false },
        // This machine by other roads, which Wine's manager would take for any machine's name
        // all the same.
        { "TrailingDot", L"VM.", kVm, 1252, false },
        { "LocalhostTrailingDot", L"localhost.", kVm, 1252, false },
        { "LoopbackV4", L"127.0.0.1", kVm, 1252, false },
        { "LoopbackV6", L"::1", kVm, 1252, false },
        { "LongerName", L"VM2", kVm, 1252, false },
        { "DomainOnly", L"corp.example", kVm, 1252, false },
        { "NoMachineNames", L"VM", {}, 1252, false },
        // A locale's comparison would ignore the hyphen.
        { "HyphenMatters", L"MYHOST", { L"MY-HOST" }, 1252, false },
        // A Cyrillic "М" in a Latin name: never this machine, whatever the code page.
        { "LookAlikeLetter1252", L"V\x041C", kVm, 1252, false },
        { "LookAlikeLetter1251", L"V\x041C", kVm, 1251, false },
        // A name the code page turns into this machine's by best fit is not this machine's.
        { "BestFitIntoTheName", kAccented, { L"UNICODE" }, 1251, false },
        // This machine's name outside the code page: itself, and the form GetComputerNameA gives
        // it, which is what "Connect to" shows at start.
        { "OwnNameOutsideCodePage", kCyrillicPc, { kCyrillicPc }, 1252, true },
        { "OwnNameAsTheCodePageHasIt", L"??", { kCyrillicPc }, 1252, true },
        { "QuestionMarksWhereTheCodePageHoldsIt", L"??", { kCyrillicPc }, 1251, false },
        { "OwnAccentedNameBestFit", L"UNICODE", { kAccented }, 1251, true },
        { "OwnAccentedName", kAccented, { kAccented }, 1251, true },
    };
    for (const NameRow& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(IsThisMachine(r.typed, r.names, r.codePage), r.thisMachine);
        EXPECT_TRUE(ManagerCanBeAskedFor(r.typed, true, r.names, r.codePage)) << "Windows";
        EXPECT_EQ(ManagerCanBeAskedFor(r.typed, false, r.names, r.codePage), r.thisMachine)
            << "Wine";
    }
}

// The box for a name that is refused says what is true of every such name, this machine's by
// another road included: which names connect, and that the name is none of them.
TEST(MachineNames, TheRefusalNamesTheNamesThatConnect)
{
    const std::wstring kConnect =
        L"\"VM\", \"vm.corp.example\", \"localhost\", \".\", in any case";
    const struct {
        std::wstring typed;
        std::vector<std::wstring> names;
        std::wstring list;       // as the box gives the names that connect
    } rows[] = {
        { L"127.0.0.1", kVm, kConnect },
        { L"::1", kVm, kConnect },
        { L"localhost.", kVm, kConnect },
        { L"VM.", kVm, kConnect },
        { L"NOSUCHHOST", kVm, kConnect },
        { L"%2 %1", kVm, kConnect },
        { L"VM", {}, L"\"localhost\", \".\", in any case" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(fakes::Utf8(r.typed));
        ASSERT_FALSE(ManagerCanBeAskedFor(r.typed, false, r.names, 1252));
        const std::wstring text = UnreachableMachineText(r.typed, r.names);
        EXPECT_NE(text.find(L"own names: " + r.list), std::wstring::npos) << fakes::Utf8(text);
        EXPECT_NE(text.find(L"\"" + r.typed + L"\" is not one of them."), std::wstring::npos)
            << fakes::Utf8(text);
        EXPECT_NE(text.find(L"leave \"Connect to\" empty"), std::wstring::npos);
    }
}

// The dialog under both answers, from the scripted database's two contracts: under Wine's a
// name of another machine gets the program's box and reaches no manager, this machine's names
// connect; under Windows' the manager is asked and says what it says.
TEST(MachineNames, TheDialogAsksTheManagerOnlyWhereItCanReach)
{
    struct Case {
        fakes::Contract contract;
        std::string typed;       // "": the fake's DNS name
        DWORD outcome;           // badinput::kConnects, an error of the manager, or kRefused
    };
    const DWORD kRefused = 0xFFFFFFFE;
    const Case cases[] = {
        { fakes::Contract::Wine, "NOSUCHHOST", kRefused },
        { fakes::Contract::Wine, "\\\\NOSUCHHOST", kRefused },
        { fakes::Contract::Wine, "", badinput::kConnects },
        { fakes::Contract::Wine, "localhost", badinput::kConnects },
        { fakes::Contract::Windows, "NOSUCHHOST", RPC_S_SERVER_UNAVAILABLE },
        { fakes::Contract::Windows, "", badinput::kConnects },
    };
    for (const Case& c : cases) {
        fakes::ScopedFakeApi fake;
        fake.SetContract(c.contract);
        fake.AddService("Alpha", "Alpha display");
        const std::string typed = c.typed.empty() ? fake.LocalDnsName() : c.typed;
        SCOPED_TRACE(std::string(fakes::ContractName(c.contract)) + " " + typed);
        BoxCatcher boxes;
        CServiceManagerDlg dlg;
        testing_support::RunModal(dlg, [&](HWND hDlg) {
            SetDlgItemTextA(hDlg, IDC_CONNECT_TO, typed.c_str());
            const std::string held = Text(GetDlgItem(hDlg, IDC_CONNECT_TO));
            const std::vector<std::wstring> before = badinput::Snapshot(hDlg);
            fake.ClearLog();
            const bool timer = driver::Connect(hDlg);
            if (c.outcome == kRefused) {
                badinput::ExpectUnreachable(hDlg, dlg, boxes, before, timer, held);
                EXPECT_EQ(fake.CallCount(Call::OpenSCManagerA), 0) << fake.LogText();
                return;
            }
            EXPECT_EQ(fake.CallCount(Call::OpenSCManagerA), 1) << fake.LogText();
            if (c.outcome == badinput::kConnects) {
                badinput::ExpectConnected(hDlg, dlg, boxes, timer, held);
                testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
            } else {
                badinput::ExpectRefused(hDlg, dlg, boxes, before, timer, c.outcome);
            }
        });
        EXPECT_TRUE(fake.AllReleased()) << fake.Outstanding();
    }
}

} // namespace
