#!/usr/bin/env bash
# Whole-program smoke test: the real binary under Xvfb. It must create its two
# windows and show the main one with no toolkit warning and no warning or error
# in a page's console, put its icon in an embedded tray, name the links it
# drops, hand a second launch's link to the first instance, and end cleanly on
# SIGTERM. Prints "N passed, N failed" last.
set -uo pipefail
build=${1:?build directory}
bin="$build/kestrune"
if [ -z "${KESTRUNE_SMOKE_INNER:-}" ]; then
  work=$(mktemp -d /tmp/kestrune-smoke.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/home" "$work/run"
  chmod 700 "$work/run"
  HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/home/.local/share" \
    KESTRUNE_SMOKE_INNER=1 KESTRUNE_LOG=kestrune_ui=debug NO_COLOR=1 KESTRUNE_SMOKE_WORK="$work" \
    timeout 120 xvfb-run -a -s "-screen 0 1280x800x24" dbus-run-session -- bash "$0" "$build" 2>&1 \
    | grep -v -E '^dbus-daemon|SpiRegistry'
  exit "${PIPESTATUS[0]}"
fi

work=$KESTRUNE_SMOKE_WORK
log="$work/first.log"
passed=0
failed=0
check() {  # name, then a command that must succeed
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
  fi
}
# Waits up to $1 seconds for a command to succeed.
eventually() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS >= end)) && return 1
    sleep 0.2
  done
}
# What the toolkit prints on standard error for a failed assertion or a
# warning, and what the pages' console writes to standard output (it is on at
# debug): messages from page code carry their level only, errors the engine
# reports carry their source before it, or none (an unhandled rejection, such
# as a start-up module that failed to load).
toolkit_noise='^\([^)]*\): [A-Za-z-]+-(CRITICAL|WARNING) \*\*'
console_noise='(^| )CONSOLE ([A-Z]+ )?(WARN|ERROR) '
sees() { printf '%s\n' "$2" | grep -q -E -- "$1"; }
check "the toolkit check sees a Gdk assertion" sees "$toolkit_noise" \
  '(kestrune:41): Gdk-CRITICAL **: 20:01:02.003: gdk_window_thaw_toplevel_updates: assertion '"'"'window->update_and_descendants_freeze_count > 0'"'"' failed'
check "the console check sees a ResizeObserver loop" sees "$console_noise" \
  'kestrune-app://localhost/index.html: CONSOLE JS ERROR ResizeObserver loop completed with undelivered notifications.'
check "the console check sees a page's warning" sees "$console_noise" \
  'kestrune-app://localhost/assets/index.js:1:200: CONSOLE WARN [Vue warn]: something'
check "the console check sees a page's error" sees "$console_noise" \
  'kestrune-app://localhost/assets/index.js:1:233: CONSOLE ERROR [kestrune] event handler failed:'
check "the console check sees an error without a source" sees "$console_noise" \
  "CONSOLE JS ERROR Unhandled Promise Rejection: TypeError: 'text/html' is not a valid JavaScript MIME type."

visible() { xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
main_viewable() { visible kestrune; }
approval_hidden() { ! visible 'kestrune — approval needed'; }
logged() { grep -q -- "$1" "$log"; }

# A desktop that hosts only the older embedded tray icons: the tray falls back
# to one of those, which must neither warn nor stay out of the tray.
check "an embedded tray runs" bash -c 'command -v trayer >/dev/null'
trayer --edge top --align right --widthtype pixel --width 200 --height 24 >/dev/null 2>&1 &
tray=$!
tray_ready() { xwininfo -root -tree 2>/dev/null | grep -q '("panel" "trayer")'; }
check "the embedded tray is up" eventually 15 tray_ready
in_tray() { xwininfo -root -tree 2>/dev/null | grep -A4 '("panel" "trayer")' | grep -q -i '("kestrune'; }

# A link too long to take: the first launch says so, as a second one would.
long_link="kestrune://settings/$(head -c 8200 /dev/zero | tr '\0' a)"
"$bin" "$long_link" >"$log" 2>&1 &
pid=$!

check "main window created" eventually 30 logged 'window created label=main'
check "approval window created" logged 'window created label=approval'
check "main window shown" eventually 30 main_viewable
page_loaded() { logged 'page loaded uri=kestrune-app://localhost/index.html'; }
check "main page loaded" eventually 30 page_loaded
check "no page failed to load" bash -c "! grep -q 'page failed to load' '$log'"
check "approval window hidden" approval_hidden
check "the tray icon sits in the embedded tray" eventually 15 in_tray
check "first launch names the link it drops" logged "kestrune: dropped the link in argument 1 (${#long_link} bytes)"

"$bin" "kestrune://settings?section=updates" "$long_link" >"$work/second.log" 2>&1 &
second=$!
second_done() { ! kill -0 "$second" 2>/dev/null; }
check "second launch ends" eventually 15 second_done
wait "$second"
check "second launch exits 0" test $? -eq 0
check "link reaches the first instance" eventually 15 logged 'link received'
check "second launch names the link it drops" grep -q -- "kestrune: dropped the link in argument 2 (${#long_link} bytes)" "$work/second.log"
check "first instance still runs" kill -0 "$pid"

kill -TERM "$pid"
stopped() { ! kill -0 "$pid" 2>/dev/null; }
check "SIGTERM ends the program" eventually 15 stopped
wait "$pid"
code=$?
check "exit code 0 after SIGTERM" test "$code" -eq 0
kill "$tray" 2>/dev/null
# The whole run is start-up, a hand-over and an exit: none of it may warn.
check "no toolkit warning" bash -c "! grep -E -- '$toolkit_noise' '$log'"
check "no warning or error in a page's console" bash -c "! grep -E -- '$console_noise' '$log'"
# Under the sanitizer build a report ends the program; any report is a failure.
check "no sanitizer report" bash -c "! grep -q -E 'ERROR: AddressSanitizer|runtime error:' '$log' '$work/second.log'"
if ((failed > 0)); then
  echo "--- first instance log"
  tail -n 40 "$log"
fi
echo "$passed passed, $failed failed"
((failed == 0))
