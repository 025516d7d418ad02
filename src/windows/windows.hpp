#pragma once
// Showing windows and keeping the activation policy in step with them:
// Regular while any window is visible, Accessory when none is. Callable from
// any thread; the shell carries the work to the main thread.
#include <string_view>

#include "shell/shell.hpp"
#include "state/window_labels.hpp"

namespace kestrune {

// Regular policy, then show, unminimise and focus; each step's failure is
// ignored and the next still runs.
void show_window(shell::App& app, std::string_view label);
void show_main_window(shell::App& app);
void show_approval_window(shell::App& app);

// Regular when some window answers that it is visible (a failed query counts
// as not visible), else Accessory.
void sync_activation_policy(shell::App& app);
void set_regular_activation_policy(shell::App& app);

// For the main and approval windows: a close request hides the window instead.
void on_app_window_event(shell::App& app, std::string_view label, shell::WindowEvent& event);

}  // namespace kestrune
