/*
 * Carries a kill-switch change from request to visible result: wait for the turn, call the service
 * over the bridge, then update the tray mark and emit the event. The turn outlasts the call, so a
 * later change cannot overtake it.
 */
#include "tray/kill_switch.hpp"

#include <nlohmann/json.hpp>

#include "socket/call.hpp"
#include "tray/tray.hpp"

namespace kestrune {
namespace {

// Owns the turn in its coroutine frame, because the overload it awaits takes the turn by
// reference.
asio::awaitable<KillSwitchResult> apply_in_own_turn(std::shared_ptr<AppState> state, bool engaged,
                                                    TurnQueue::Turn turn) {
    co_return co_await apply_kill_switch(std::move(state), engaged, turn);
}

}  // namespace

asio::awaitable<KillSwitchResult> apply_kill_switch(std::shared_ptr<AppState> state, bool engaged,
                                                    TurnQueue::Turn& turn) {
    co_await turn.wait();
    // Named first: GCC 12 destroys temporaries inside a co_await expression twice.
    protocol::Request request = protocol::req::KillswitchSet{engaged};
    auto call = bridge_call(state->bridge, std::move(request));
    auto reply = co_await std::move(call);
    // Leaves before the mark and the event, so a failed call announces nothing.
    if (!reply) co_return unexpected(std::move(reply).error());

    bool resulting = engaged;  // a reply without a boolean "engaged" confirms the request
    if (reply->is_object()) {
        if (auto it = reply->find("engaged"); it != reply->end() && it->is_boolean()) resulting = it->get<bool>();
    }
    set_kill_switch_check(*state, resulting);
    (void)state->app.emit(kKillSwitchChangedEvent, nlohmann::json{{"engaged", resulting}}.dump());
    co_return resulting;
}

asio::awaitable<KillSwitchResult> apply_kill_switch(std::shared_ptr<AppState> state, bool engaged) {
    // A plain function, not a coroutine: the place is taken during the call, even if the returned
    // awaitable is started later.
    auto turn = state->kill_switch_turns.queue();
    return apply_in_own_turn(std::move(state), engaged, std::move(turn));
}

}  // namespace kestrune
