# Sourced by common.sh and wine-run (not run): whether this machine runs 32-bit x86 programs.
#
# Some kernels run 64-bit user programs only: every 32-bit program, Wine's 32-bit loader
# included, fails there with "Exec format error", and /usr/bin/wine, which starts that loader
# first whenever wine32 is installed, fails for 64-bit programs too. The machine is asked once,
# by running a 32-bit program (not by the kernel's name or version); the answer is exported, so
# that the scripts and the wine-run calls CTest makes below them take it from there.
#
#   QUILLMOOR_64BIT_ONLY=1   answer "64-bit programs only" on any machine (tests that path)
#
# After host_probe: host_runs_32bit (yes or no), host_32bit_why (a sentence when no) and
# host_i386_emulator (the interpreter binfmt_misc hands 32-bit programs to, or empty).

wine64_loader=/usr/lib/wine/wine64

# A complete 32-bit x86 Linux program of 96 bytes, static and without libraries: an ELF header,
# one loadable segment, and `mov ebx, 42; mov eax, 1 (exit); int 0x80`.
host_write_i386_probe() {
    local elf='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
    elf+='\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00'
    elf+='\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00'
    elf+='\x00\x00\x00\x00'
    elf+='\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'
    elf+='\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'
    elf+='\xbb\x2a\x00\x00\x00\xb8\x01\x00\x00\x00\xcd\x80'
    printf '%b' "$elf" >"$1"
}

# Prints the interpreter of an enabled binfmt_misc entry that takes the 32-bit program $1 (an
# emulator such as qemu-i386), or nothing.
host_i386_binfmt() {
    local dir=${host_binfmt_dir:-/proc/sys/fs/binfmt_misc} entry offset magic mask ours i m k o
    [ -r "$dir/status" ] && [ "$(cat "$dir/status" 2>/dev/null)" = enabled ] || return 0
    ours=$(od -An -v -tx1 "$1" | tr -d ' \n')
    for entry in "$dir"/*; do
        case ${entry##*/} in register | status) continue ;; esac
        [ "$(head -n1 "$entry" 2>/dev/null)" = enabled ] || continue
        magic=$(sed -n 's/^magic //p' "$entry")
        [ -n "$magic" ] || continue              # an extension entry, not a magic one
        mask=$(sed -n 's/^mask //p' "$entry")
        offset=$(sed -n 's/^offset //p' "$entry")
        offset=${offset:-0}
        [ "${#mask}" -eq "${#magic}" ] || mask=$(printf 'f%.0s' $(seq "${#magic}"))
        for ((i = 0; i < ${#magic}; i += 2)); do
            m=$((16#${magic:i:2})); k=$((16#${mask:i:2}))
            o=${ours:offset * 2 + i:2}
            [ -n "$o" ] && (( (16#$o & k) == (m & k) )) || continue 2
        done
        sed -n 's/^interpreter //p' "$entry"
        return 0
    done
}

# A new folder whose programs can run (a copy of the machine's own `true` runs there: /tmp may
# be mounted noexec), or failure.
host_exec_dir() {
    local base dir
    for base in "${TMPDIR:-/tmp}" "${repo:+$repo/build}"; do
        [ -n "$base" ] && mkdir -p "$base" 2>/dev/null || continue
        dir=$(mktemp -d "$base/quillmoor-probe.XXXXXX" 2>/dev/null) || continue
        if cp /bin/true "$dir/true" 2>/dev/null && "$dir/true" 2>/dev/null; then
            echo "$dir"
            return 0
        fi
        rm -rf "$dir"
    done
    return 1
}

host_probe() {
    local probe rc
    if [ -n "${QUILLMOOR_HOST_RUNS_32BIT:-}" ]; then
        host_runs_32bit=$QUILLMOOR_HOST_RUNS_32BIT
        host_32bit_why=${QUILLMOOR_HOST_32BIT_WHY:-}
        host_i386_emulator=${QUILLMOOR_HOST_I386_EMULATOR:-}
        host_force_64bit_only
        return 0
    fi
    host_runs_32bit=yes host_32bit_why= host_i386_emulator=
    probe=$(host_exec_dir) || probe=
    if [ -z "$probe" ]; then
        echo "warning: found no folder to run a probe in; taking this machine to run 32-bit programs" >&2
    else
        host_write_i386_probe "$probe/i386" && chmod 700 "$probe/i386"
        (exec "$probe/i386") >/dev/null 2>&1
        rc=$?
        host_i386_emulator=$(host_i386_binfmt "$probe/i386")
        rm -rf "$probe"
        if [ "$rc" != 42 ]; then
            host_runs_32bit=no
            host_32bit_why="this machine runs 64-bit programs only (a 32-bit program fails here, exit code $rc)"
            [ "$rc" = 126 ] && host_32bit_why="this machine runs 64-bit programs only (a 32-bit program fails here with \"Exec format error\")"
        elif [ -n "$host_i386_emulator" ]; then
            host_runs_32bit=no
            host_32bit_why="this machine runs 32-bit programs only through the emulator $host_i386_emulator (binfmt_misc), about fifty times slower"
        fi
    fi
    host_force_64bit_only
}

host_force_64bit_only() {
    if [ "${QUILLMOOR_64BIT_ONLY:-}" = 1 ]; then
        host_runs_32bit=no
        host_32bit_why="QUILLMOOR_64BIT_ONLY=1 treats this machine as one that runs 64-bit programs only"
    fi
    export QUILLMOOR_HOST_RUNS_32BIT=$host_runs_32bit QUILLMOOR_HOST_32BIT_WHY=$host_32bit_why
    export QUILLMOOR_HOST_I386_EMULATOR=$host_i386_emulator
}
