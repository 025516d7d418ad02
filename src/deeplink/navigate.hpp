#pragma once
// Sending the main window somewhere: the request is kept as the pending
// navigation (for a page that was not listening yet), the main window is
// shown and the page is told with kestrune://navigate.
#include <chrono>
#include <string>
#include <string_view>

#include "shell/shell.hpp"
#include "state/nav_request.hpp"

namespace kestrune {

struct AppState;

inline constexpr std::string_view kNavigateEvent = "kestrune://navigate";
// A pending navigation older than this is dropped when it is taken.
inline constexpr std::chrono::seconds kPendingNavigateMaxAge{30};

// A request for `target` with every optional field absent.
NavRequest nav_to(std::string target);

// Stores the request as the pending navigation (when the application state is
// registered), shows the main window and emits the request to the main window
// only. Cannot fail; callable from any thread.
void navigate(shell::App& app, const NavRequest& request);

// Takes the pending navigation out, whatever its age: its JSON form when it
// was stored at most kPendingNavigateMaxAge before `now`, else "null".
// `now` is on the monotonic clock; tests pass their own.
std::string take_pending_navigate(AppState& state,
                                  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace kestrune
