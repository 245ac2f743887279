#!/bin/sh
# Runs the click stress program (bench/platform/x11clickstress.cpp) by hand
# on a machine made busy beside it: LOAD spinning processes (30 by default)
# run for as long as it does and are stopped after it, however it ends.
#   scripts/click-stress.sh <build folder> [gtest arguments...]
# STRESS_N sets the rounds per case. The lines "STRESS ..." are the tallies.
set -u
build=${1:?usage: click-stress.sh <build folder> [gtest arguments...]}
shift
spinners=""
stop_spinners() {
    for pid in $spinners; do kill "$pid" 2>/dev/null; done
    spinners=""
}
trap stop_spinners EXIT INT TERM
for _ in $(seq "${LOAD:-30}"); do
    sh -c 'while :; do :; done' &
    spinners="$spinners $!"
done
"$build/bench/platform/bench_platform_clickstress" "$@"
status=$?
uptime
exit $status
