#pragma once
// The one connection object of the program and the application state that
// every command speaking to the service receives. Each mutable field sits
// behind its own lock; where two are held together the order is: the bridge's
// `state`, its `app_state` link, the application state's
// `last_session_state`, then its `tray`.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/shell.hpp"
#include "state/bridge_state.hpp"
#include "state/nav_request.hpp"
#include "support/guarded.hpp"

namespace kestrune {

class Runtime;
struct AppState;

struct Bridge {
    Bridge(shell::App& app, Runtime& runtime) : app(app), runtime(runtime) {}

    shell::App& app;
    Runtime& runtime;
    Guarded<BridgeState> state;
    Guarded<std::weak_ptr<AppState>> app_state;
};

// The tray's two live items, addressed by their menu ids.
struct TrayHandles {
    std::string status_item;
    std::string kill_switch_item;
};

struct PendingNavigate {
    NavRequest request;
    std::chrono::steady_clock::time_point stored_at;
};

struct AppState {
    AppState(shell::App& app, std::shared_ptr<Bridge> bridge) : app(app), bridge(std::move(bridge)) {}

    shell::App& app;
    std::shared_ptr<Bridge> bridge;
    Guarded<std::optional<TrayHandles>> tray;
    Guarded<std::optional<std::string>> last_session_state;
    Guarded<std::optional<PendingNavigate>> pending_navigate;

    // Refreshes the tray's status line from a bridge state and, when given, a
    // new session state. Set once by the set-up step before any task starts,
    // so it is read without a lock.
    std::function<void(std::string_view bridge_state, std::optional<std::string> session_state)> refresh_tray_status;
};

inline constexpr std::string_view kBridgeStateEvent = "kestrune://bridge-state";

// Stores the new state, then emits kestrune://bridge-state to every window (an
// emit failure is ignored), then refreshes the tray's status line. No lock is
// held while emitting or refreshing.
void set_bridge_state(Bridge& bridge, std::string state, std::optional<std::string> detail = std::nullopt);

}  // namespace kestrune
