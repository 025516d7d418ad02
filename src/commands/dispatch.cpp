/*
 * Finds the command a page call names and gets the call answered. The areas' entries are joined
 * once into a sorted table, which both the lookup and the listings use. A synchronous body is run
 * and answered on the spot; any other body is started as a coroutine that owns its call, with a
 * completion handler that rejects the call if the coroutine throws.
 */
#include "commands/dispatch.hpp"

#include <algorithm>
#include <cassert>
#include <exception>

#include <asio/co_spawn.hpp>
#include <fmt/format.h>

#include "commands/forward.hpp"
#include "support/log.hpp"
#include "support/runtime.hpp"

namespace kestrune::commands {
namespace {

const std::vector<CommandEntry>& command_table() {
    // Built on first use and never changed afterwards, so pointers to its entries stay valid for
    // running tasks.
    static const std::vector<CommandEntry> table = [] {
        std::vector<CommandEntry> all = {
            {"get_bridge_state", &get_bridge_state},
            {"take_pending_navigate", &take_pending_navigate_command},
        };
        for (auto area : {trust_commands(), approval_commands(), lab_commands(), compute_commands(),
                          secrets_commands(), machine_commands()}) {
            all.insert(all.end(), area.begin(), area.end());
        }
        // The binary search in find_command needs this order.
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        // With two entries of one name the search would reach only one of them. The check is gone
        // in builds that define NDEBUG.
        assert(std::adjacent_find(all.begin(), all.end(),
                                  [](const auto& a, const auto& b) { return a.name == b.name; }) == all.end());
        return all;
    }();
    return table;
}

const CommandEntry* find_command(std::string_view name) {
    const auto& table = command_table();
    auto it = std::lower_bound(table.begin(), table.end(), name,
                               [](const CommandEntry& entry, std::string_view wanted) { return entry.name < wanted; });
    // The search yields the first name not less than the wanted one, so "models" can land on
    // "models_available"; the comparison rejects that.
    return it != table.end() && it->name == name ? &*it : nullptr;
}

void deliver(const shell::Reply& reply, Answer answer) {
    if (answer.ok) reply.resolve(std::move(answer.json));
    else reply.reject(std::move(answer.json));
}

asio::awaitable<Answer> run_body(std::variant<SyncBody, TaskBody, const Forward*> body, Call& call) {
    if (auto* forward = std::get_if<const Forward*>(&body)) return run_forward(**forward, call);
    // Expects a task body: std::get throws on a SyncBody, which dispatch_command handles before it
    // starts a task.
    return std::get<TaskBody>(body)(call);
}

// The task of one command: owns the call and answers it.
asio::awaitable<void> run_task(const CommandEntry* entry, Call call) {
    // The body only gets a reference to the call. The call is a by-value parameter, so it lives in
    // this coroutine's frame until the answer is delivered.
    auto running = run_body(entry->body, call);
    Answer answer = co_await std::move(running);
    deliver(call.invocation.reply, std::move(answer));
}

}  // namespace

bool dispatch_command(shell::App& app, shell::Invocation& invocation,
                      const std::shared_ptr<const CommandServices>& services) {
    const CommandEntry* entry = find_command(invocation.command);
    if (!entry) return false;

    // The invocation is moved only after the lookup succeeded; from here on the caller's object
    // must not be used.
    Call call{app, services, std::move(invocation), entry->window};
    if (auto* sync = std::get_if<SyncBody>(&entry->body)) {
        deliver(call.invocation.reply, (*sync)(call));
        return true;
    }
    // Reply and name are copied out before the call moves into the task, because the completion
    // handler needs them after the task's frame has failed.
    shell::Reply reply = call.invocation.reply;  // shares the call's answer slot
    std::string name = log::truncated(call.name());
    asio::co_spawn(services->runtime.executor(), run_task(entry, std::move(call)),
                   [reply, name](std::exception_ptr failure) {
                       if (!failure) return;
                       // A body is not expected to throw; the page still gets its answer.
                       std::string what = "unknown failure";
                       try {
                           std::rethrow_exception(failure);
                       } catch (const std::exception& e) {
                           what = e.what();
                       } catch (...) {
                       }
                       log::warn(log::kCommands, "command failed unexpectedly", {{"command", name}, {"error", what}});
                       // The page gets a fixed text; the exception's own message goes only to the
                       // log.
                       reply.reject(R"({"code":"unknown","message":"the command failed unexpectedly"})");
                   });
    return true;
}

shell::CommandHandler command_handler(std::shared_ptr<const CommandServices> services) {
    return [services = std::move(services)](shell::App& app, shell::Invocation invocation) {
        if (dispatch_command(app, invocation, services)) return;
        // The invocation is still whole here, since a failed lookup doesn't move it.
        invocation.reply.reject(refused_text(fmt::format("Command {} not found", invocation.command)).json);
    };
}

std::vector<std::string_view> command_names() {
    std::vector<std::string_view> names;
    for (const auto& entry : command_table()) names.push_back(entry.name);
    return names;
}

std::vector<std::pair<std::string_view, WindowRule>> command_rules() {
    std::vector<std::pair<std::string_view, WindowRule>> rules;
    for (const auto& entry : command_table()) rules.emplace_back(entry.name, entry.window);
    return rules;
}

}  // namespace kestrune::commands
