#!/usr/bin/env bash
# check-imports.sh PROGRAM.exe
# Fails unless the program would load on Windows 2000: it may import only from the system DLLs
# that Windows 2000 ships and that this program is meant to use, must carry subsystem version
# 5.0 at most, and must not import the few functions that mingw-w64's import libraries or
# runtime are known to bring in from later systems.
set -uo pipefail

if [ $# -ne 1 ]; then
    echo "usage: check-imports.sh PROGRAM.exe" >&2
    exit 2
fi
exe=$1
if [ ! -f "$exe" ]; then
    echo "check-imports: $exe: no such file" >&2
    exit 2
fi

# The x86_64 objdump reads both pei-i386 and pei-x86-64 images.
objdump=
for tool in x86_64-w64-mingw32-objdump i686-w64-mingw32-objdump objdump; do
    if command -v "$tool" >/dev/null; then objdump=$tool; break; fi
done
[ -n "$objdump" ] || { echo "check-imports: no objdump found (run scripts/setup.sh)" >&2; exit 2; }

if ! dump=$("$objdump" -p "$exe" 2>&1); then
    echo "check-imports: $objdump cannot read $exe: $dump" >&2
    exit 2
fi

allowed_dlls="KERNEL32.DLL USER32.DLL GDI32.DLL ADVAPI32.DLL SHELL32.DLL OLE32.DLL COMCTL32.DLL MSVCRT.DLL"

# The program needs comctl32 only so that the version 6 controls are loaded: it may take just
# the two start-up calls, both in Windows 2000's comctl32 (5.81).
allowed_comctl32="InitCommonControls InitCommonControlsEx"
# ole32 only for the apartment the shell's mail link is opened in (both since NT 4.0).
allowed_ole32="CoInitializeEx CoUninitialize"

# Not in Windows 2000 under the DLL named: OpenThreadToken and friends live in advapi32 there
# (mingw's kernel32 import library lists them too); the rest arrived with XP or later and are
# what the C/C++ runtime and winpthreads reach for.
forbidden_kernel32="OpenThreadToken SetThreadToken CreateProcessAsUserA CreateProcessAsUserW
    GetTickCount64 AddVectoredExceptionHandler RemoveVectoredExceptionHandler
    AddVectoredContinueHandler RemoveVectoredContinueHandler
    InitializeConditionVariable WakeConditionVariable WakeAllConditionVariable
    SleepConditionVariableCS SleepConditionVariableSRW InitializeSRWLock
    AcquireSRWLockExclusive AcquireSRWLockShared ReleaseSRWLockExclusive ReleaseSRWLockShared
    TryAcquireSRWLockExclusive InitOnceExecuteOnce InitOnceBeginInitialize InitOnceComplete
    FlsAlloc FlsFree FlsGetValue FlsSetValue EncodePointer DecodePointer
    GetModuleHandleExA GetModuleHandleExW GetNativeSystemInfo IsWow64Process
    GetSystemTimePreciseAsFileTime GetCurrentProcessorNumber GetLogicalProcessorInformation
    CreateSymbolicLinkA CreateSymbolicLinkW GetFinalPathNameByHandleA GetFinalPathNameByHandleW
    InitializeCriticalSectionEx CreateEventExA CreateEventExW CreateMutexExA CreateMutexExW
    CreateSemaphoreExA CreateSemaphoreExW SetFileInformationByHandle
    GetFileInformationByHandleEx"

failures=0
fail() { echo "check-imports: $exe: $*" >&2; failures=$((failures + 1)); }

major=$(awk '$1 == "MajorSubsystemVersion" { print $2 }' <<<"$dump")
minor=$(awk '$1 == "MinorSubsystemVersion" { print $2 }' <<<"$dump")
if [ "$major" != 5 ] || [ "$minor" != 0 ]; then
    fail "subsystem version is ${major:-?}.${minor:-?}; Windows 2000 loads 5.0 at most"
fi

# objdump prints "DLL Name: X" and then that DLL's functions, one per line:
#   <vma> <hint> <name>
imports=$(awk '
    /^[[:space:]]*DLL Name:/ { dll = toupper($3); print "DLL " dll; next }
    /^[[:space:]]*$/ { dll = "" }
    dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ { print "FN " dll " " $3 }
' <<<"$dump")

dlls=$(awk '$1 == "DLL" { print $2 }' <<<"$imports")
if [ -z "$dlls" ]; then
    fail "objdump shows no imports at all"
fi
for dll in $dlls; do
    case " $allowed_dlls " in
        *" $dll "*) ;;
        *) fail "imports $dll (allowed: $allowed_dlls)" ;;
    esac
done

for fn in $forbidden_kernel32; do
    if grep -qx "FN KERNEL32.DLL $fn" <<<"$imports"; then
        fail "imports KERNEL32!$fn, which Windows 2000 does not have"
    fi
done

# only_from DLL "FUNCTIONS": of that DLL the program may import just these.
only_from() {
    local dll=$1 allowed=$2 fn
    while read -r _ _ fn; do
        case " $allowed " in
            *" $fn "*) ;;
            *) fail "imports $dll!$fn (allowed from it: $allowed)" ;;
        esac
    done < <(grep "^FN $dll " <<<"$imports")
}
only_from COMCTL32.DLL "$allowed_comctl32"
only_from OLE32.DLL "$allowed_ole32"

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "check-imports: $exe: OK (subsystem $major.$minor; imports $(tr '\n' ' ' <<<"$dlls"| sed 's/ $//'))"
