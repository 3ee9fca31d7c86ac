// Whether a machine name in "Connect to" names this machine. Wine's service control manager
// takes every name for this machine, so there a name that is not this machine's must not reach
// it: the list would show this machine's services under another machine's name.
#ifndef QUILLMOOR_MAINWND_MACHINENAME_H
#define QUILLMOOR_MAINWND_MACHINENAME_H

#include <windows.h>

#include <string>
#include <vector>

// True when typed names this machine: one of localNames (its NetBIOS and DNS names),
// "localhost" or ".", after at most two leading backslashes, in any case; "" is this machine
// too. A local name also counts in the form the ANSI code page nCodePage gives it, because
// that is how GetComputerNameA puts it into "Connect to"; typed is taken exactly as typed, so
// a look-alike that the code page would turn into a local name does not pass for one.
bool IsThisMachine(const std::wstring& typed, const std::vector<std::wstring>& localNames,
                   UINT nCodePage);

// Whether the manager may be asked for typed: always where it reaches other machines, only for
// this machine's names where it does not.
bool ManagerCanBeAskedFor(const std::wstring& typed, bool bReachesOtherMachines,
                          const std::vector<std::wstring>& localNames, UINT nCodePage);

// The box for a name the manager cannot be asked for, in the program's words: which names it
// can be asked for instead (localNames as IsThisMachine takes them), and typed among none of
// them. It says nothing of what typed names, since a refused name may well be this machine
// by another road (127.0.0.1, "localhost.").
std::wstring UnreachableMachineText(const std::wstring& typed,
                                   const std::vector<std::wstring>& localNames);

#endif
