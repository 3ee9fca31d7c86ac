// Bad machine names typed into "Connect to", against Wine's real service control manager (the
// program's own advapi32, nothing scripted). Wine's manager takes every name for this machine,
// so the dialog asks it only for this machine's names: any other name gets one "Error" box in
// the program's words and reaches no manager; a name the code page cannot hold gets the
// system's text for ERROR_INVALID_NAME. Each run prints what Wine's manager would have done
// with the name, asked directly.
#include "tests/badinput/BadNames.h"
#include "platform/RealServiceApi.h"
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

std::wstring ComputerName(COMPUTER_NAME_FORMAT format)
{
    wchar_t name[256] = {};
    DWORD size = 256;
    return GetComputerNameExW(format, name, &size) ? name : L"";
}

std::wstring Lower(std::wstring s)
{
    if (!s.empty())
        CharLowerBuffW(&s[0], (DWORD)s.size());
    return s;
}

// advapi32, counting the machines the dialog asks for.
class CountingApi : public platform::RealServiceApi {
public:
    CountingApi() : m_previous(platform::SetApi(this)) {}
    ~CountingApi() override { platform::SetApi(m_previous); }

    SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access) override
    {
        ++m_opens;
        return RealServiceApi::OpenSCManagerA(machine, database, access);
    }
    int Opens() const { return m_opens; }

private:
    platform::ServiceApi* m_previous;
    int m_opens = 0;
};

class WineBadName : public ::testing::TestWithParam<BadName> {
protected:
    CountingApi api;
    BoxCatcher boxes;
};

TEST_P(WineBadName, ReachesNoManagerUnlessItNamesThisMachine)
{
    ASSERT_FALSE(platform::RealApi().ReachesOtherMachines()) << "not Wine's manager";
    const BadName& c = GetParam();
    CServiceManagerDlg dlg;
    testing_support::RunModal(dlg, [&](HWND hDlg) {
        HWND hEdit = GetDlgItem(hDlg, IDC_CONNECT_TO);
        badinput::Type(hEdit, c);
        const size_t limit = (size_t)SendMessageW(hEdit, EM_GETLIMITTEXT, 0, 0);
        EXPECT_EQ(TextW(hEdit), badinput::AsTheEditKeepsIt(c.typed, limit));
        const std::string held = Text(hEdit);
        const std::vector<std::wstring> before = badinput::Snapshot(hDlg);
        const bool fits = badinput::SurvivesCodePage(TextW(hEdit));
        // The only name of the list that names this machine: the empty field, which "Go!!!"
        // fills with the computer name.
        const bool thisMachine = c.typed.empty();

        const DWORD direct = fits ? OpenDirectly(held) : (DWORD)ERROR_INVALID_NAME;

        const bool timer = driver::Connect(hDlg);
        const bool connected = dlg.m_bConnected != FALSE;
        std::printf("[wine] %-16s held %5u \"%s\" -> %s; Wine's manager asked directly: %s\n",
                    c.label, (unsigned)held.size(), badinput::Printable(held).c_str(),
                    connected ? "connected"
                    : fits    ? "refused as another machine"
                              : "refused, outside the code page",
                    fits ? badinput::Outcome(direct == ERROR_SUCCESS, direct).c_str()
                         : "not asked");

        if (!fits) {
            badinput::ExpectRefused(hDlg, dlg, boxes, before, timer, ERROR_INVALID_NAME);
            EXPECT_EQ(api.Opens(), 0);
        } else if (thisMachine) {
            badinput::ExpectConnected(hDlg, dlg, boxes, timer,
                                      Text(GetDlgItem(hDlg, IDC_CONNECT_TO)));
            testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
            EXPECT_FALSE(dlg.m_bConnected);
            EXPECT_EQ(boxes.Count(), 0u) << driver::BoxTexts(boxes);
        } else {
            badinput::ExpectUnreachable(hDlg, dlg, boxes, before, timer, held);
            EXPECT_EQ(api.Opens(), 0) << "the manager was asked for another machine";
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Names, WineBadName, ::testing::ValuesIn(badinput::Names()),
                         badinput::Label);

// Machine names Wine's manager would connect to this machine in a few milliseconds: only this
// machine's own names reach it.
struct MachineCase {
    const char* label;
    std::wstring typed;
    bool thisMachine;
};

std::vector<MachineCase> MachineCases()
{
    const std::wstring netbios = ComputerName(ComputerNameNetBIOS);
    const std::wstring dns = ComputerName(ComputerNameDnsHostname);
    const std::wstring full = ComputerName(ComputerNameDnsFullyQualified);
    return {
        { "NetBios", netbios, true },
        { "NetBiosLowerCase", Lower(netbios), true },
        { "NetBiosUnc", L"\\\\" + netbios, true },
        { "DnsHost", dns, true },
        { "DnsFull", full, true },
        { "DnsFullUnc", L"\\\\" + full, true },
        { "Localhost", L"localhost", true },
        { "LocalhostUnc", L"\\\\LocalHost", true },
        { "Dot", L".", true },
        { "DotUnc", L"\\\\.", true },
        { "NoSuchHost", L"NOSUCHHOST", false },
        { "NoSuchHostUnc", L"\\\\NOSUCHHOST", false },
        { "WithABlank", L"my host", false },
        { "Long320", badinput::Letters(320), false },
        { "NetBiosAndMore", netbios + L"2", false },
        // This machine by other roads: refused all the same, and the box says nothing untrue.
        { "LoopbackV4", L"127.0.0.1", false },
        { "LoopbackV6", L"::1", false },
        { "LocalhostTrailingDot", L"localhost.", false },
        { "DnsFullTrailingDot", full + L".", false },
        { "ThreeBackslashes", L"\\\\\\" + netbios, false },
    };
}

TEST(WineMachineNames, OnlyThisMachinesNamesReachTheManager)
{
    ASSERT_FALSE(ComputerName(ComputerNameNetBIOS).empty());
    for (const MachineCase& c : MachineCases()) {
        SCOPED_TRACE(c.label);
        CountingApi api;
        BoxCatcher boxes;
        CServiceManagerDlg dlg;
        testing_support::RunModal(dlg, [&](HWND hDlg) {
            HWND hEdit = GetDlgItem(hDlg, IDC_CONNECT_TO);
            badinput::Type(hEdit, BadName{ c.label, c.typed, 0, true });
            const std::string held = Text(hEdit);
            const std::vector<std::wstring> before = badinput::Snapshot(hDlg);
            const bool timer = driver::Connect(hDlg);
            std::printf("[wine] %-16s \"%s\" -> %s\n", c.label, badinput::Printable(held).c_str(),
                        dlg.m_bConnected ? "connected" : "refused");
            if (c.thisMachine) {
                badinput::ExpectConnected(hDlg, dlg, boxes, timer, held);
                EXPECT_EQ(api.Opens(), 1);
                testing_support::Click(hDlg, IDC_CLOSE_CONNECTION);
            } else {
                badinput::ExpectUnreachable(hDlg, dlg, boxes, before, timer, held);
                EXPECT_EQ(api.Opens(), 0) << "the manager was asked for another machine";
            }
        });
    }
}

} // namespace
