#include "mainwnd/MachineName.h"
#include "framework/Framework.h"
#include "mainwnd/CodePage.h"
#include "res/resource.h"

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

std::wstring UnreachableMachineText(const std::wstring& typed,
                                   const std::vector<std::wstring>& localNames)
{
    // Every name IsThisMachine takes, once each: "vm" is "VM" again.
    std::vector<std::wstring> names;
    for (const std::wstring& name : localNames) {
        if (name.empty())
            continue;
        bool bListed = false;
        for (const std::wstring& listed : names)
            bListed = bListed || Key(listed) == Key(name);
        if (!bListed)
            names.push_back(name);
    }
    names.push_back(L"localhost");
    names.push_back(L".");
    std::wstring list;
    for (const std::wstring& name : names)
        list += (list.empty() ? L"\"" : L", \"") + name + L"\"";

    // A name of thousands of characters would make a box taller than the screen.
    const size_t kShown = 64;
    const std::wstring shown = typed.size() > kShown ? typed.substr(0, kShown) + L"..." : typed;

    // In one pass, so that nothing a name holds is read as a place for another.
    const std::wstring pattern =
        LoadResourceStringW(CWinApp::GetResourceHandle(), IDS_UNREACHABLE_MACHINE);
    std::wstring text;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t next = i + 1 < pattern.size() ? pattern[i + 1] : L'\0';
        if (pattern[i] == L'%' && (next == L'1' || next == L'2')) {
            text += next == L'1' ? list : shown;
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}
