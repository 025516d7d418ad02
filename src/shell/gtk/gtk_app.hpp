#pragma once
// The desktop backend's entry point. Includes no GTK header, so main.cpp can
// call it without seeing the toolkit.
#include "shell/shell.hpp"

namespace kestrune::shell {

// Runs the application on the desktop and returns the process's exit code:
// 1. With the single-instance plug-in, a launch while another instance runs
//    hands its arguments to that instance (which calls `on_second_instance` on
//    its main thread) and returns 0 at once.
// 2. Opens the display ("error while building the kestrune tray application: …"
//    and 1 when it cannot).
// 3. In the running loop: creates the configured windows, runs `setup`, then
//    hands Ready to `on_run_event`; a failure of either prints "Failed to setup
//    app: {}" and returns 1.
// 4. Runs until an exit: `App::exit(code)` returns `code`; SIGTERM and SIGINT
//    are an exit with code 0; the last window destroyed asks `on_run_event`
//    (ExitRequested without a code) and, unless prevented, returns 0.
// With the link plug-in, `<link_scheme>:` URLs among the arguments of this or a
// later launch are raised as kDeepLinkEvent, held until a listener exists.
int run_gtk(Builder builder, Context context, int argc, char** argv, RunEventHandler on_run_event);

}  // namespace kestrune::shell
