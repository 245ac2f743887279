#!/bin/sh
# System calls per round trip of the framework beside the plain TCP
# ping-pong, counted by strace. Each side runs twice, with n and 2n round
# trips, and the difference leaves out the set-up. strace slows every call,
# so the counts are those of a slow machine: a response waiter's poll, for
# one, rarely ends in time there. Usage: count_syscalls.sh [path/to/bench_kvfcomms] [n]
set -e
bench=${1:-build/bench/kvfcomms/bench_kvfcomms}
n=${2:-2000}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for side in framework plain; do
    strace -f -c -o "$out/$side.1" "$bench" --only=$side --round-trips="$n" >/dev/null
    strace -f -c -o "$out/$side.2" "$bench" --only=$side --round-trips=$((2 * n)) >/dev/null
done
awk -v n="$n" '
    # strace -c: % time, seconds, usecs/call, calls, [errors,] name.
    $1 ~ /^[0-9.]+$/ && NF >= 5 {
        split(FILENAME, part, "/")
        key = part[length(part)]
        side = substr(key, 1, index(key, ".") - 1)
        sign = key ~ /\.2$/ ? 1 : -1
        calls[side, $NF] += sign * $4
        names[$NF] = 1
    }
    END {
        printf "%-16s %10s %10s  (system calls per round trip)\n", "", "framework", "plain"
        for (name in names) {
            f = calls["framework", name] / n
            p = calls["plain", name] / n
            if (name != "total" && (f >= 0.05 || p >= 0.05))
                printf "%-16s %10.2f %10.2f\n", name, f, p | "sort"
        }
        close("sort")
        printf "%-16s %10.2f %10.2f\n", "total", calls["framework", "total"] / n, calls["plain", "total"] / n
    }' "$out"/framework.1 "$out"/framework.2 "$out"/plain.1 "$out"/plain.2
