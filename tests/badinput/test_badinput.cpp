// Bad machine names typed into "Connect to", against the scripted service database answering
// unknown machines as a real network does (RPC_S_SERVER_UNAVAILABLE) and malformed names with
// ERROR_INVALID_NAME: the name reaches OpenSCManagerA exactly as the edit holds it (a name the
// ANSI code page cannot hold is refused before), and the dialog either connects or shows one
// error box and changes nothing else.
#include "tests/badinput/BadNames.h"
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

} // namespace
