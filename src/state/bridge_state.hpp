#pragma once
// The connection state as the pages and the tray see it.
#include <optional>
#include <string>

namespace kestrune {

struct BridgeState {
    std::string state = "connecting";   // "connecting", "connected" or "disconnected"
    std::optional<std::string> detail;  // why; only with "disconnected"

    friend bool operator==(const BridgeState&, const BridgeState&) = default;
};

// Appends {"state":…} and, only when a detail is present, "detail":… — never null.
void write_bridge_state_json(const BridgeState& state, std::string& out);
std::string bridge_state_json(const BridgeState& state);

}  // namespace kestrune
