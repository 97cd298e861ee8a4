#!/usr/bin/env bash
# Installs what is missing, builds the game and runs it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)" --target lumetide
exec build/bin/lumetide "$@"
