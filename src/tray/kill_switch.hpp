#pragma once
// The kill switch: while it is engaged the service refuses all access. The
// program keeps no flag of its own: the service's answer is the truth, shown
// by the tray's check mark and announced with kestrune://kill-switch-changed.
// Changes take turns in the application state's kill-switch queue, so they
// reach the service and the check mark in the same order and the mark always
// shows the last answer.
#include <memory>
#include <string_view>

#include <asio/awaitable.hpp>

#include "state/bridge.hpp"
#include "state/command_error.hpp"
#include "support/expected.hpp"
#include "support/turn_queue.hpp"

namespace kestrune {

inline constexpr std::string_view kKillSwitchChangedEvent = "kestrune://kill-switch-changed";

// The state the service reports after the change, or the call's error.
using KillSwitchResult = Expected<bool, CommandError>;

// Waits for `turn`, then asks the service to engage or release the switch.
// On success the resulting state (the reply's boolean "engaged", else the
// requested state) goes to the check mark and to every window; on failure the
// error comes back unchanged and nothing else happens. The turn stays with the
// caller, who may finish its own work in it.
asio::awaitable<KillSwitchResult> apply_kill_switch(std::shared_ptr<AppState> state, bool engaged,
                                                    TurnQueue::Turn& turn);

// The same in a turn of its own, queued at this call.
asio::awaitable<KillSwitchResult> apply_kill_switch(std::shared_ptr<AppState> state, bool engaged);

}  // namespace kestrune
