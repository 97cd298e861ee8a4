#!/usr/bin/env bash
# Builds with ThreadSanitizer in build-tsan/ and runs the threaded tests: the debug server's
# transport, command handler, run control and mailbox, velmora_run as a process in headless
# and observe mode, self-heal's build workers and warm load in velmora_run, and the touch
# service shared by the host, session and debug threads.
#   scripts/tsan.sh            the threaded tests
#   scripts/tsan.sh -R REGEX   a chosen subset (ctest's own options)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=${VELMORA_JOBS:-$(nproc)}
cmake -S . -B build-tsan -G Ninja -DVELMORA_WERROR=ON -DVELMORA_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ $# -eq 0 ]; then
  # Only what the threaded tests need: the driver, the guest programs and the debug tests.
  cmake --build build-tsan -j "$jobs" --target velmora_run velmora_guest_programs debug_server_tcp_transport_test \
    debug_server_tcp_request_test debug_server_tcp_commands_test debug_server_run_control_test \
    debug_server_debug_process_test session_self_heal_process_test \
    touch_touch_model_concurrency_test
else
  cmake --build build-tsan -j "$jobs"
fi

# The system's GL driver runs threads of its own; its reports are suppressed
# (scripts/tsan.supp). Everything else fails the run.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"
if [ $# -eq 0 ]; then
  set -- -R '^(Transport|TcpRequest|Commands|RunControl|Mailbox|DebugProcess|DebugObserveProcess|SelfHealProcess|TouchModelConcurrency)\.'
fi
ctest --test-dir build-tsan -j "$jobs" --output-on-failure "$@"
