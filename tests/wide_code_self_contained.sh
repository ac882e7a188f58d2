#!/bin/sh
# Checks that the named objects of a static library, compiled for a wider instruction set than
# the program's baseline, define no weak symbol: no inline function (a template of the
# standard library, a member defined in a shared header) that other objects also define. The
# linker keeps one copy of such a function for the whole program, and if it keeps the one
# compiled for AVX-512 it fails on a processor without it, wherever the program calls it.
# (Unoptimised builds emit every inline function they call; optimised ones may inline them
# all away and hide the fault, so the sanitizer build's run of this test is the strict one.)
# Exit code 77 (skipped) without nm.
# Usage: wide_code_self_contained.sh LIBRARY OBJECT...
set -u
library=${1:?usage: wide_code_self_contained.sh LIBRARY OBJECT...}
shift
command -v nm >/dev/null 2>&1 || { echo "nm not found: skipped"; exit 77; }

status=0
for object in "$@"; do
    # The library's defined symbols as "library:member:value type name", this member's only.
    symbols=$(nm -A -C --defined-only "$library" 2>/dev/null | awk -v member="$object:" '
        { split($1, where, ":"); if (where[2] ":" == member) print }')
    if [ -z "$symbols" ]; then
        echo "$object: not in $library, or defines nothing"
        status=1
        continue
    fi
    # Weak functions and objects (W, V), but the personality routine's reference that every
    # object with exception tables carries, which is data and no code.
    shared=$(printf '%s\n' "$symbols" | awk '($2 == "W" || $2 == "V") && $3 != "DW.ref.__gxx_personality_v0"')
    if [ -n "$shared" ]; then
        echo "$object: inline functions that other objects may share"
        printf '%s\n' "$shared" | sed 's/^[^ ]* [WV] /    /'
        status=1
    fi
done
exit $status
