#pragma once
// The one connection object of the program and the application state that
// every command speaking to the service receives. Each mutable field sits
// behind its own lock; where two are held together the order is: the bridge's
// `state`, its `app_state` link, the application state's
// `last_session_state`, then its `tray`.
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/pending.hpp"
#include "shell/shell.hpp"
#include "state/bridge_state.hpp"
#include "state/nav_request.hpp"
#include "support/guarded.hpp"
#include "support/turn_queue.hpp"

namespace kestrune {

class Runtime;
struct AppState;
// Defined by the socket module: the one-shot slot that carries a reply to its
// waiting call, and the channel of outgoing lines of one connection.
struct ReplySlot;
struct LineChannel;
// Defined by the relay: pending requests dropped over the bound, not yet logged.
struct DroppedRequests;

// The bridge's clocks. Set at creation, before any task runs, and read without
// a lock; tests shorten the call time-out and drive the sign-in clock by hand.
struct BridgeTiming {
    std::chrono::steady_clock::duration call_timeout = std::chrono::seconds(10);
    // Monotonic: expiries must not move when the wall clock is set.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

// Requests waiting for a human answer: bounded, and past the bound the oldest
// leaves first, so dropping from the front must not move the rest.
template <class T>
using PendingList = std::deque<T>;

// A sign-in waiting for approval, and when the bridge stored it: its
// `expires_in_ms` counts from that instant.
struct PendingSignIn {
    protocol::SignInRequestPayload request;
    std::chrono::steady_clock::time_point received_at;
};

struct Bridge {
    Bridge(shell::App& app, Runtime& runtime, BridgeTiming timing = {})
        : app(app), runtime(runtime), timing(std::move(timing)) {}

    shell::App& app;
    Runtime& runtime;
    const BridgeTiming timing;
    Guarded<BridgeState> state;
    Guarded<std::weak_ptr<AppState>> app_state;
    // Calls waiting for their reply, by request id.
    Guarded<std::map<std::string, std::shared_ptr<ReplySlot>, std::less<>>> pending_replies;
    // The sending end of the open connection's line channel; null when no
    // connection is open.
    Guarded<std::shared_ptr<LineChannel>> writer_slot;
    // Requests waiting for a human answer, in arrival order. Held together
    // only in this order: approvals, host actions, sign-ins, key-holder prompts.
    Guarded<PendingList<protocol::ApprovalRequest>> pending_approvals;
    Guarded<PendingList<protocol::HostActionRequest>> pending_host_actions;
    Guarded<PendingList<protocol::KeeperRequest>> pending_keeper_requests;
    Guarded<PendingList<PendingSignIn>> pending_sign_ins;
    // A burst of requests raises the approval window once: set while a raise
    // waits for the main thread.
    const std::shared_ptr<std::atomic<bool>> approval_window_queued = std::make_shared<std::atomic<bool>>(false);
    // Brings the approval window forward, on the main thread. Set by start-up
    // before the connection starts (the socket layer knows no windows); unset,
    // a waiting request raises nothing.
    std::function<void(shell::App&)> show_approval_window;
    Guarded<std::shared_ptr<DroppedRequests>> dropped_requests;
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
    // The tray status text last handed to the main thread: a flood of session
    // states posts one change, not one per event.
    Guarded<std::optional<std::string>> tray_status_posted;
    Guarded<std::optional<PendingNavigate>> pending_navigate;
    // Kill-switch changes take turns here, so they reach the service and the
    // tray's check mark in the same order. Not a kill-switch flag: the
    // service's answer stays the only record of the switch.
    TurnQueue kill_switch_turns;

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
