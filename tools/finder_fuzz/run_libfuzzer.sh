#!/usr/bin/env bash
# Runs the function finder's libFuzzer target for the given seconds (default 300), through
# the common fuzz runner (tools/fuzz/run.sh), starting from the kept regression cases. A
# crasher is written to build-fuzz/run/finder/ as crash-*; copy it to
# tests/recompiler/finder_fuzz_cases/ to keep it as a regression case.
set -euo pipefail
cd "$(dirname "$0")/../.."
exec tools/fuzz/run.sh "${1:-300}" finder
