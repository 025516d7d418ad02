#pragma once
// Request calls: the one way to ask the service something over the bridge's
// connection. Any number may be in flight; replies are matched by id.
#include <memory>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "protocol/request.hpp"
#include "protocol/response.hpp"
#include "state/bridge.hpp"
#include "state/command_error.hpp"
#include "support/expected.hpp"

namespace kestrune {

inline constexpr std::string_view kBridgeDisconnected = "bridge_disconnected";
inline constexpr std::string_view kBridgeTimeout = "bridge_timeout";

using CallResult = Expected<nlohmann::json, CommandError>;

// Sends `request` with a fresh id and waits for its reply, at most the
// bridge's call time-out (10 s) from the moment the line is queued. The result
// is the reply's "result" (null when it has none), or:
//   bridge_disconnected  no connection, its writer has ended, or it ended while waiting
//   bridge_timeout       no reply in time
//   unknown              the reply failed without an error record
//   the service's code   the reply failed with {code, message}
// May be called from any task on the runtime.
asio::awaitable<CallResult> bridge_call(std::shared_ptr<Bridge> bridge, protocol::Request request);

// A reply as a call's result: its "result" (null when it has none), its error
// record, or `unknown` with `no_detail` when it failed without one.
CallResult to_result(protocol::ResponseEnvelope reply, std::string_view no_detail);

}  // namespace kestrune
