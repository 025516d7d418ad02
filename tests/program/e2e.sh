#!/usr/bin/env bash
# The real program in its real web engine, driven by WebKit's WebDriver under
# Xvfb against the fake service (tests/e2e). $1: the build directory. Ends
# with "N passed, N failed".
set -uo pipefail
build=${1:?usage: e2e.sh <build directory>}
here=$(cd "$(dirname "$0")/../e2e" && pwd)

for tool in WebKitWebDriver xvfb-run dbus-run-session node timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "e2e: $tool is missing (scripts/setup installs it)"
    echo "0 passed, 1 failed"
    exit 1
  fi
done
for binary in "$build/kestrune" "$build/tests/fake_service"; do
  if [ ! -x "$binary" ]; then
    echo "e2e: $binary is not built"
    echo "0 passed, 1 failed"
    exit 1
  fi
done

# The runner ends its own processes; the time limit and this trap cover a
# runner that hangs or a caller that stops us.
timeout -k 10 1800 xvfb-run -a -s "-screen 0 1440x900x24" \
  dbus-run-session -- node "$here/run.mjs" "$build" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null; wait "$child"' INT TERM
wait "$child"
status=$?
trap - INT TERM
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "e2e: the suite ran out of time"
  echo "0 passed, 1 failed"
fi
exit "$status"
