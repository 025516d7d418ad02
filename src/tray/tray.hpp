#pragma once
// The tray icon and its menu: a status line for the service and the session,
// the kill switch ("Stop all access"), the main window, quick links to the
// main views, the approval window and quitting. Start-up builds it once; later
// only the status text and the kill-switch check mark change.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "shell/shell.hpp"
#include "state/bridge.hpp"
#include "support/turn_queue.hpp"

namespace kestrune {

inline constexpr std::string_view kTrayId = "kestrune-tray";
inline constexpr std::string_view kTraySessionItem = "kestrune-session";
inline constexpr std::string_view kTrayKillSwitchItem = "kestrune-kill-switch";
inline constexpr std::string_view kTrayOpenItem = "kestrune-open";
inline constexpr std::string_view kTrayQuitItem = "kestrune-quit";

// A "Quick links" item and the page it opens in the main window.
struct QuickLink {
    std::string_view id;
    std::string_view text;
    std::string_view target;
};
std::span<const QuickLink> tray_quick_links();

// The icon, tooltip and the whole menu with every item's id, text, kind and
// initial state.
shell::TrayIconSpec tray_icon_spec();

// Creates the tray with its icon and menu handlers; the handles name the
// status item and the kill-switch item. A failure ends start-up.
shell::Result<TrayHandles> build_tray(shell::App& app);

// A left click (on release) or a left double click shows the main window;
// every other icon event does nothing.
void on_tray_icon_event(shell::App& app, const shell::TrayIconEvent& event);
// The kill-switch item reads the mark the click left and starts
// toggle_kill_switch_from_tray with it; a mark it cannot read changes nothing
// (a WARN line), since guessing could release a switch meant to stop access.
void on_tray_menu_event(shell::App& app, std::string_view item_id);

// Asks the service for `engaged` in `turn` (taken at the click, so clicks keep
// their order). On failure: a WARN line and the mark goes back to !engaged,
// inside the same turn, so it never overwrites a later answer.
asio::awaitable<void> toggle_kill_switch_from_tray(std::shared_ptr<AppState> state, bool engaged, TurnQueue::Turn turn);

// The status line for a bridge state and the last session state reported by
// the service: "session: …" while connected, "service: …" otherwise.
std::string tray_status_text(std::string_view bridge_state, const std::optional<std::string>& session_state);

// Stores a new session state when one is given, then shows the status line
// for `bridge_state` and the last session state. Does nothing before the
// bridge is linked to the application state or the tray exists.
void update_tray_status(Bridge& bridge, std::string_view bridge_state, std::optional<std::string> session_state);

// Sets the kill-switch check mark when the tray exists; a failure is ignored.
void set_kill_switch_check(AppState& state, bool engaged);

}  // namespace kestrune
