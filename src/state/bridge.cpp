/*
 * Publishes a connection state, storing it first so that code reacting to the event finds the new
 * value in place.
 */
#include "state/bridge.hpp"

namespace kestrune {

void set_bridge_state(Bridge& bridge, std::string state, std::optional<std::string> detail) {
    BridgeState next{std::move(state), std::move(detail)};
    bridge.state.set(next);
    (void)bridge.app.emit(kBridgeStateEvent, bridge_state_json(next));
    // Without a live application state the tray step is skipped.
    if (auto app_state = bridge.app_state.get().lock()) {
        if (app_state->refresh_tray_status) app_state->refresh_tray_status(next.state, std::nullopt);
    }
}

}  // namespace kestrune
