#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/demo builds only what it runs: the three programs and their data. The target it
# builds must never pull in the tests or the benchmarks (a first demo start would take the
# whole build again).
# usage: demo_build_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src=$1
build=$2

grep -q -- '--target velmora_programs' "$src/scripts/demo" ||
    { echo "scripts/demo does not build the target velmora_programs"; exit 1; }
if [ ! -f "$build/build.ninja" ]; then
    echo "not a Ninja build: nothing to ask"
    exit 77
fi

commands=$(ninja -C "$build" -t commands velmora_programs)
status=0
for wanted in ' -o bin/velmora ' ' -o bin/velmora-cli ' ' -o bin/velmora-sim ' 'velmora-mkdb --factory'; do
    if ! grep -q -- "$wanted" <<<"$commands"; then
        echo "velmora_programs does not build '$wanted'"
        status=1
    fi
done
extra=$(grep -E -- ' -o (tests|bench|fuzz)/|CMakeFiles/test_|velmora_test_support' <<<"$commands" || true)
if [ -n "$extra" ]; then
    echo "velmora_programs builds more than the programs and their data:"
    head -5 <<<"$extra"
    status=1
fi
exit $status
