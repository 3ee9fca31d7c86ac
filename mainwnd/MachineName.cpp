#include "mainwnd/MachineName.h"
#include "mainwnd/CodePage.h"

namespace {

// The name without its first two backslashes, in upper case. CharUpperBuffW rather than a
// locale's comparison: lstrcmpiW's word sort would take "my-host" for "myhost".
std::wstring Key(const std::wstring& name)
{
    size_t skip = 0;
    while (skip < 2 && skip < name.size() && name[skip] == L'\\')
        ++skip;
    std::wstring key = name.substr(skip);
    if (!key.empty())
        CharUpperBuffW(&key[0], (DWORD)key.size());
    return key;
}

} // namespace

bool IsThisMachine(const std::wstring& typed, const std::vector<std::wstring>& localNames,
                   UINT nCodePage)
{
    if (typed.empty())
        return true;
    const std::wstring key = Key(typed);
    if (key.empty())
        return false;
    if (key == L"LOCALHOST" || key == L".")
        return true;
    for (const std::wstring& name : localNames) {
        if (name.empty())
            continue;
        if (key == Key(name) || key == Key(ThroughCodePage(name, nCodePage)))
            return true;
    }
    return false;
}

bool ManagerCanBeAskedFor(const std::wstring& typed, bool bReachesOtherMachines,
                          const std::vector<std::wstring>& localNames, UINT nCodePage)
{
    return bReachesOtherMachines || IsThisMachine(typed, localNames, nCodePage);
}

std::wstring UnreachableMachineText(const std::wstring& typed)
{
    // A name of thousands of characters would make a box taller than the screen.
    const size_t kShown = 64;
    const std::wstring shown = typed.size() > kShown ? typed.substr(0, kShown) + L"..." : typed;
    return L"The service control manager of this system cannot reach other machines, and \"" +
           shown +
           L"\" is not this machine: it would list this machine's services under that name."
           L"\n\nTo manage this machine's services, leave \"Connect to\" empty.";
}
