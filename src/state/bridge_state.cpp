#include "state/bridge_state.hpp"

#include <nlohmann/json.hpp>

namespace kestrune {

void write_bridge_state_json(const BridgeState& state, std::string& out) {
    nlohmann::ordered_json json;
    json["state"] = state.state;
    if (state.detail) json["detail"] = *state.detail;
    // Replace invalid UTF-8 rather than throw: a detail can quote a system error.
    out += json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string bridge_state_json(const BridgeState& state) {
    std::string out;
    write_bridge_state_json(state, out);
    return out;
}

}  // namespace kestrune
