#!/usr/bin/env bash
# scripts/host.sh: how the machine's answer on 32-bit programs is reached, with binfmt_misc
# entries of our own making (host_binfmt_dir) in place of the kernel's.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/../../scripts/host.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/check.sh"

# i386 ELF magic and mask as Debian's qemu-user-static registers them.
i386_magic=7f454c460101010000000000000000000200030000
i386_mask=fffffffffffefe00fffffffffffffffffeffffff00
arm_magic=7f454c4601010100000000000000000002002800
arm_mask=ffffffffffffff00fffffffffffffffffeffffff
binfmt() { # binfmt DIR STATUS [NAME STATE MAGIC MASK INTERPRETER]...
    local dir=$1
    mkdir -p "$dir"
    echo "$2" >"$dir/status"
    shift 2
    while [ "$#" -ge 5 ]; do
        printf '%s\ninterpreter %s\nflags: F\noffset 0\nmagic %s\nmask %s\n' \
            "$2" "$5" "$3" "$4" >"$dir/$1"
        shift 5
    done
}
probe=$work/i386
host_write_i386_probe "$probe" && chmod 700 "$probe"

binfmt "$work/qemu" enabled qemu-i386 enabled "$i386_magic" "$i386_mask" /usr/bin/qemu-i386-static
host_binfmt_dir=$work/qemu
check "an enabled entry for i386 ELF files names its emulator" \
    /usr/bin/qemu-i386-static "$(host_i386_binfmt "$probe")"

binfmt "$work/arm" enabled qemu-arm enabled "$arm_magic" "$arm_mask" /usr/bin/qemu-arm-static
host_binfmt_dir=$work/arm
check "an entry for another machine's programs is no emulator of 32-bit x86" "" \
    "$(host_i386_binfmt "$probe")"

binfmt "$work/off" enabled qemu-i386 disabled "$i386_magic" "$i386_mask" /usr/bin/qemu-i386-static
host_binfmt_dir=$work/off
check "a disabled entry is no emulator" "" "$(host_i386_binfmt "$probe")"

binfmt "$work/alloff" disabled qemu-i386 enabled "$i386_magic" "$i386_mask" /usr/bin/qemu-i386-static
host_binfmt_dir=$work/alloff
check "with binfmt_misc disabled no entry counts" "" "$(host_i386_binfmt "$probe")"

# The probe itself, on this machine, with the emulator entry in place: where the probe runs
# (natively or through such an entry), the answer must name the emulator, not "runs 32-bit".
unset QUILLMOOR_HOST_RUNS_32BIT QUILLMOOR_HOST_32BIT_WHY QUILLMOOR_HOST_I386_EMULATOR QUILLMOOR_64BIT_ONLY
host_binfmt_dir=$work/qemu
(
    host_probe
    echo "$host_runs_32bit|$host_i386_emulator|$host_32bit_why"
) >"$work/answer"
IFS='|' read -r runs emulator why <"$work/answer"
check "a machine whose 32-bit programs go through an emulator does not run them natively" no "$runs"
if [ -n "$emulator" ]; then
    check "and the emulator is named" /usr/bin/qemu-i386-static "$emulator"
    case $why in *"through the emulator /usr/bin/qemu-i386-static"*) why=named ;; esac
    check "and the reason says so" named "$why"
fi
host_binfmt_dir=$work/arm
(
    host_probe
    echo "$host_runs_32bit|$host_i386_emulator"
) >"$work/answer"
IFS='|' read -r runs emulator <"$work/answer"
native=$( ("$probe") >/dev/null 2>&1; echo $?)
if [ "$native" = 42 ]; then
    check "where the probe runs natively the machine runs 32-bit programs" "yes|" "$runs|$emulator"
fi

# The answer handed down (exported) is taken as it is, but QUILLMOOR_64BIT_ONLY=1 still wins.
answer() { (host_probe; echo "$host_runs_32bit|$QUILLMOOR_HOST_RUNS_32BIT"); }
check "a cached answer is taken" "yes|yes" \
    "$(QUILLMOOR_HOST_RUNS_32BIT=yes QUILLMOOR_64BIT_ONLY= answer)"
check "QUILLMOOR_64BIT_ONLY=1 overrides a cached answer, and hands its own down" "no|no" \
    "$(QUILLMOOR_HOST_RUNS_32BIT=yes QUILLMOOR_64BIT_ONLY=1 answer)"
check "QUILLMOOR_64BIT_ONLY=1 overrides the probe" "no|no" \
    "$(host_binfmt_dir=$work/arm QUILLMOOR_64BIT_ONLY=1 answer)"

checks_done
