// Bad machine names typed into "Connect to", against Wine's real service control manager (the
// program's own advapi32, nothing scripted). Wine accepts names a real network would not, so
// the outcome may be either: one "Error" box with the system's text for what OpenSCManagerA
// says of that name, nothing else changed; or a connection. Each run prints which.
#include "tests/badinput/BadNames.h"
#include "platform/ServiceApi.h"
#include "tests/support/BoxCatcher.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using badinput::BadName;
using testing_support::Text;
using testing_support::TextW;

// What the manager says of this name when asked directly: ERROR_SUCCESS or the error.
DWORD OpenDirectly(const std::string& machine)
{
    SC_HANDLE scm = ::OpenSCManagerA(machine.c_str(), NULL,
                                     SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
    if (scm == NULL)
        return GetLastError();
    ::CloseServiceHandle(scm);
    return ERROR_SUCCESS;
}

std::string LocalComputerName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof(name);
    return GetComputerNameA(name, &size) ? name : "";
}

class WineBadName : public ::testing::TestWithParam<BadName> {
protected:
    void SetUp() override
    {
        // The platform's own implementation: whatever a test installed before is put back.
        m_previous = platform::SetApi(nullptr);
    }
    void TearDown() override { platform::SetApi(m_previous); }

    BoxCatcher boxes;

private:
    platform::ServiceApi* m_previous = nullptr;
};

TEST_P(WineBadName, ConnectsOrShowsOneBoxWithTheSystemsText)
{
    const BadName& c = GetParam();
    CServiceManagerDlg dlg;
    std::string used;
    bool connected = false;
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        HWND hEdit = GetDlgItem(hDlg, IDC_CONNECT_TO);
        badinput::Type(hEdit, c);
        const size_t limit = (size_t)SendMessageW(hEdit, EM_GETLIMITTEXT, 0, 0);
        EXPECT_EQ(TextW(hEdit), badinput::AsTheEditKeepsIt(c.typed, limit));
        const std::string held = Text(hEdit);
        used = held.empty() ? LocalComputerName() : held;
        const std::vector<std::wstring> before = badinput::Snapshot(hDlg);
        const bool fits = badinput::SurvivesCodePage(TextW(hEdit));
        // A name the code page cannot hold is refused by the dialog before the manager hears it.
        const DWORD direct = fits ? OpenDirectly(used) : (DWORD)ERROR_INVALID_NAME;

        const bool timer = driver::Connect(hDlg);
        connected = dlg.m_bConnected != FALSE;
        std::printf("[wine] %-16s held %5u, used \"%s\" -> %s%s\n", c.label,
                    (unsigned)held.size(), badinput::Printable(used).c_str(),
                    badinput::Outcome(connected, direct).c_str(),
                    fits ? "" : " (outside the code page)");

        EXPECT_EQ(connected, direct == ERROR_SUCCESS)
            << "the dialog and a direct OpenSCManagerA disagree (direct: " << direct << ")";
        if (connected) {
            badinput::ExpectConnected(hDlg, dlg, boxes, timer, used);
            testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
            EXPECT_FALSE(dlg.m_bConnected);
            EXPECT_EQ(boxes.Count(), 0u) << driver::BoxTexts(boxes);
        } else {
            badinput::ExpectRefused(hDlg, dlg, boxes, before, timer, direct);
        }
    });
    if (c.scripted == badinput::kConnects) {
        EXPECT_TRUE(connected) << "the local machine refused";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, WineBadName, ::testing::ValuesIn(badinput::Names()),
                         badinput::Label);

} // namespace
