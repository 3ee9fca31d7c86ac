// The two service managers the contract table runs against, behind one face: Wine's real one
// (advapi32, with the real test service installed under known names) and the scripted
// database in its Wine contract. A row of the table calls the manager through platform::Api()
// and asks the fixture only for what a test service does on its own: leave a pending state.
//
//   contract::FakeManager fake;                 // platform::Api() is the scripted database
//   fake.Install({"QmCtCmd", "QmCt command"});
//   ... calls through platform::Api() ...
//   fake.Advance("QmCtCmd", SERVICE_RUNNING);   // the service has finished starting
#ifndef QUILLMOOR_TESTS_CONTRACT_CONTRACTMANAGERS_H
#define QUILLMOOR_TESTS_CONTRACT_CONTRACTMANAGERS_H

#include "tests/fakes/FakeServiceApi.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace contract {

// One service of the table: the real test service under this name (UTF-8).
struct ServiceSetup {
    std::string name;
    std::string displayName;
    // The text a display name stored as a reference resolves to. Only the scripted database
    // is told it, so that its contract alone decides whether it is handed out.
    std::string displayNameText;
    DWORD startType = SERVICE_DEMAND_START;
    // What the running service accepts (it accepts nothing while a change is under way).
    DWORD accept = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    // Pending states last until Advance; names of gated services are ASCII.
    bool gated = false;
    std::vector<std::string> dependencies;
};

// The binary path the service is installed with.
std::string CommandLine(const ServiceSetup& setup);

class Manager {
public:
    virtual ~Manager() {}
    virtual const char* Name() const = 0;
    virtual bool IsReal() const = 0;
    // Puts the service in, stopped (a leftover of that name is taken out first).
    virtual DWORD Install(const ServiceSetup& setup) = 0;
    // Stops it if it runs, deletes it and waits until it is gone.
    virtual DWORD Uninstall(const std::string& name) = 0;
    // The gated service ends its pending state and reaches stable.
    virtual void Advance(const std::string& name, DWORD stable) = 0;
    // What the service reports once a command reached it: no controls while pending.
    virtual void Settle(const std::string& name) = 0;
};

// Wine's service control manager; everything it installs it takes out again when it goes.
class RealManager : public Manager {
public:
    ~RealManager() override;
    const char* Name() const override { return "WineManager"; }
    bool IsReal() const override { return true; }
    DWORD Install(const ServiceSetup& setup) override;
    DWORD Uninstall(const std::string& name) override;
    void Advance(const std::string& name, DWORD stable) override;
    void Settle(const std::string&) override {}

private:
    std::map<std::string, HANDLE> m_gates;   // by name, for the gated services
    std::vector<std::string> m_installed;
};

// The scripted database in its Wine contract, installed as platform::Api() while it lives.
class FakeManager : public Manager {
public:
    FakeManager() { m_fake.SetContract(fakes::Contract::Wine); }
    const char* Name() const override { return "WineFake"; }
    bool IsReal() const override { return false; }
    DWORD Install(const ServiceSetup& setup) override;
    DWORD Uninstall(const std::string& name) override;
    void Advance(const std::string& name, DWORD stable) override;
    void Settle(const std::string& name) override;

    fakes::ScopedFakeApi& Fake() { return m_fake; }

private:
    fakes::ScopedFakeApi m_fake;
    std::map<std::string, DWORD> m_accept;
};

} // namespace contract

#endif
