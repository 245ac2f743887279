#!/bin/sh
# Instructions of one project save and load beside QSettings writing and
# reading the same INI file, counted by callgrind (for machines without a
# hardware counter). Usage: count_instructions.sh [path/to/bench_serialization]
set -e
bench=${1:-build/bench/serialization/bench_serialization}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
count() {
    valgrind --tool=callgrind --callgrind-out-file="$out/$1" --toggle-collect="$2" \
        "$bench" --once="$1" >/dev/null 2>&1 &
}
count save '*saveProject*'
count write '*writeWithQSettings*'
count load '*loadProject*'
count read '*readWithQSettings*'
wait
total() { sed -n 's/^summary: //p' "$out/$1"; }
awk -v s="$(total save)" -v w="$(total write)" -v l="$(total load)" -v r="$(total read)" 'BEGIN {
    printf "save %.0fM vs QSettings write %.0fM instructions: ratio %.2f\n", s / 1e6, w / 1e6, s / w
    printf "load %.0fM vs QSettings read %.0fM instructions: ratio %.2f\n", l / 1e6, r / 1e6, l / r
}'
