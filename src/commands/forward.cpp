/*
 * Runs forwarding commands from their table rows. forward_entries turns rows into command entries,
 * and run_forward takes one row through decoding, the window check, the request and the shaping of
 * its reply. An error at any step ends the command with a refusal.
 */
#include "commands/forward.hpp"

#include "socket/call.hpp"
#include "windows/windows.hpp"

namespace kestrune::commands {

std::string_view window_rule_name(WindowRule rule) {
    switch (rule) {
        case WindowRule::Any: return "any";
        case WindowRule::Main: return "main";
        case WindowRule::Approval: return "approval";
        case WindowRule::Machine: return "machine";
    }
    return "any";
}

std::optional<Answer> check_window(const Call& call) {
    std::string_view required;
    switch (call.rule) {
        case WindowRule::Any:
        // Machine passes here because the console lanes check it.
        case WindowRule::Machine: return std::nullopt;
        case WindowRule::Main: required = kMainWindow; break;
        case WindowRule::Approval: required = kApprovalWindow; break;
    }
    auto allowed = require_window(call.window(), required);
    if (allowed) return std::nullopt;
    return refused(std::move(allowed).error());
}

asio::awaitable<Answer> run_forward(const Forward& row, Call& call) {
    auto ready = prepare(call, row.request);
    if (!ready) co_return std::move(ready).error();
    // These names refer into ready, which stays in the coroutine's frame across the wait.
    auto& [state, request] = *ready;

    // Only a row with a phrase pays for the extra status request.
    auto sending = row.outdated_phrase.empty()
                       ? bridge_call(state->bridge, std::move(request))
                       : call_if_supported(state->bridge, std::move(request), row.outdated_phrase);
    CallResult reply = co_await std::move(sending);
    if (!reply) co_return refused(std::move(reply).error());

    switch (row.result.shape) {
        case Shape::Reply: co_return resolved(*reply);
        case Shape::Null: co_return resolved(nullptr);
        case Shape::List: co_return resolved(result_array(std::move(*reply), row.result.key));
    }
    co_return resolved(nullptr);
}

std::vector<CommandEntry> forward_entries(std::span<const Forward> rows) {
    std::vector<CommandEntry> entries;
    entries.reserve(rows.size());
    // Stores the row's address, so the rows must outlive the entries.
    for (const Forward& row : rows) entries.push_back({row.name, &row, row.window});
    return entries;
}

}  // namespace kestrune::commands
