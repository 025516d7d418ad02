/*
 * Shared steps for command bodies: building answers, checking the calling window, reaching the
 * application state and dealing with a background service too old for an operation. Answers carry
 * finished JSON text, so the value forms serialise first and the text form passes its input
 * through. call_if_supported ties the service helpers together, asking for the status before it
 * sends the real request. Two small synchronous commands at the end use the same pieces.
 */
#include "commands/helpers.hpp"

#include <fmt/format.h>

#include "protocol/json_text.hpp"
#include "deeplink/navigate.hpp"
#include "state/bridge_state.hpp"

namespace kestrune::commands {
namespace {

// This application's version, as the outdated-service message names it.
constexpr std::string_view kAppVersion = KESTRUNE_VERSION;

}  // namespace

Answer resolved(const Json& value) { return {true, protocol::to_json_text(value)}; }

Answer resolved_text(std::string json_text) { return {true, std::move(json_text)}; }

Answer refused(CommandError error) {
    // A message may quote outside text; bad UTF-8 is replaced, never thrown over.
    return {false, command_error_to_json(std::move(error)).dump(-1, ' ', false, Json::error_handler_t::replace)};
}

Answer refused_text(std::string_view text) { return {false, protocol::to_json_text(Json(text))}; }

Expected<void, CommandError> require_window(std::string_view caller, std::string_view required) {
    if (caller == required) return {};
    return unexpected(CommandError::with_message(
        kWindowNotAuthorized,
        fmt::format("the '{}' window may not perform this operation; it is only accepted from the '{}' window", caller,
                    required)));
}

Json::array_t result_array(Json reply, std::string_view key) {
    // A reply of another shape gives an empty list, not an error, so the page gets [] when the key
    // is missing or isn't an array.
    if (!reply.is_object()) return {};
    auto it = reply.find(key);
    if (it == reply.end() || !it->is_array()) return {};
    // Moves the array out of the reply, which this function owns, instead of copying it.
    return std::move(it->get_ref<Json::array_t&>());
}

bool service_supports_op(const Json& status, std::string_view op) {
    if (!status.is_object()) return false;
    auto ops = status.find("ops");
    // A status without a list of operations counts as not supporting any.
    if (ops == status.end() || !ops->is_array()) return false;
    for (const auto& name : *ops) {
        if (name.is_string() && name.get_ref<const std::string&>() == op) return true;
    }
    return false;
}

bool is_unknown_op_error(const CommandError& error) {
    // Both the code and the start of the message must match, since the code alone doesn't single
    // out an unknown operation.
    return error.code == "malformed_request" && error.message.starts_with("unknown op");
}

CommandError daemon_outdated_error(const Json& status, std::string_view phrase) {
    const Json* version = nullptr;
    if (status.is_object()) {
        auto it = status.find("version");
        // A version that isn't a string is treated as absent, which selects the "predates this
        // app" wording.
        if (it != status.end() && it->is_string()) version = &*it;
    }
    std::string which = version ? fmt::format("is version {}, this app is {}", version->get_ref<const std::string&>(),
                                              kAppVersion)
                                : fmt::format("predates this app (version {})", kAppVersion);
    return CommandError::with_message(
        kDaemonOutdated,
        fmt::format("the kestrune background service {}, and that build can't {}. Restart the service to pick up the "
                    "installed update, then try again \u2014 nothing has been changed.",
                    which, phrase));
}

nlohmann::ordered_json command_error_to_json(CommandError error) {
    // The ordered type keeps code ahead of message; the plain one would sort its keys by name.
    nlohmann::ordered_json json;
    json["code"] = std::move(error.code);
    json["message"] = std::move(error.message);
    return json;
}

asio::awaitable<CallResult> call_if_supported(std::shared_ptr<Bridge> bridge, protocol::Request request,
                                              std::string_view phrase) {
    // The bridge is copied here because the second call still needs it.
    auto asking = bridge_call(bridge, protocol::req::Status{});
    CallResult status = co_await std::move(asking);
    if (!status) co_return unexpected(std::move(status).error());
    // Nothing but the status request has been sent at this point, which is what the message's
    // "nothing has been changed" rests on.
    if (!service_supports_op(*status, protocol::op_name(request))) {
        co_return unexpected(daemon_outdated_error(*status, phrase));
    }
    auto sending = bridge_call(std::move(bridge), std::move(request));
    CallResult reply = co_await std::move(sending);
    // A service may list the operation and still reject it as unknown; the page then gets the same
    // outdated message. Other errors pass through unchanged.
    if (!reply && is_unknown_op_error(reply.error())) co_return unexpected(daemon_outdated_error(*status, phrase));
    co_return reply;
}

// The result refers to the call's name and arguments, so it must not outlive the call.
Args call_args(const Call& call) { return Args(call.name(), call.invocation.args, call.services->read_log); }

Expected<std::shared_ptr<AppState>, Answer> managed_state(const Call& call) {
    if (auto state = call.app.state<AppState>()) return state;
    return unexpected(refused_text(
        fmt::format("command {} needs the application state, which has not been registered", call.name())));
}

Answer get_bridge_state(Call& call) {
    auto state = managed_state(call);
    if (!state) return std::move(state).error();
    // The state is already JSON text; resolved would encode it again as a quoted string.
    return resolved_text(bridge_state_json((*state)->bridge->state.get()));
}

Answer take_pending_navigate_command(Call& call) {
    auto state = managed_state(call);
    if (!state) return std::move(state).error();
    return resolved_text(take_pending_navigate(**state));
}

}  // namespace kestrune::commands
