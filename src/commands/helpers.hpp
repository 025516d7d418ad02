#pragma once
// Helpers every command body uses: the caller-window check, the list
// extractor, the outdated-service check and the page's form of an error.
#include <memory>
#include <string_view>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "commands/args.hpp"
#include "commands/command.hpp"
#include "protocol/request.hpp"
#include "socket/call.hpp"
#include "state/bridge.hpp"
#include "state/command_error.hpp"
#include "support/expected.hpp"

namespace kestrune::commands {

inline constexpr std::string_view kWindowNotAuthorized = "window_not_authorized";
inline constexpr std::string_view kDaemonOutdated = "daemon_outdated";

// Succeeds when the caller's label equals `required` byte for byte.
Expected<void, CommandError> require_window(std::string_view caller, std::string_view required);

// A copy of the reply's list member `key`; an empty list when the reply is not
// an object or the member is missing or not a list. Never fails.
Json::array_t result_array(Json reply, std::string_view key);

// True when the status reply's "ops" list holds the text `op`.
bool service_supports_op(const Json& status, std::string_view op);
// A service that predates an operation answers it with malformed_request and
// a message beginning "unknown op".
bool is_unknown_op_error(const CommandError& error);
// daemon_outdated, naming the service's version when the status reply has one.
CommandError daemon_outdated_error(const Json& status, std::string_view phrase);

// {"code", "message"}, in that order.
nlohmann::ordered_json command_error_to_json(CommandError error);

// Sends `request` only when the running service knows its operation (asked
// through `status` first); an older service's refusal becomes daemon_outdated
// with `phrase`, "nothing has been changed" being true either way.
asio::awaitable<CallResult> call_if_supported(std::shared_ptr<Bridge> bridge, protocol::Request request,
                                              std::string_view phrase);

// The call's arguments, each read told to the services' read log when there is one.
Args call_args(const Call& call);

// The managed application state, or the refusal of a call that needs it.
Expected<std::shared_ptr<AppState>, Answer> managed_state(const Call& call);

// Synchronous, any window: the bridge's connection state as JSON.
Answer get_bridge_state(Call& call);
// Synchronous, any window: the pending navigation for the main window's page
// (taken out), or null.
Answer take_pending_navigate_command(Call& call);

}  // namespace kestrune::commands
