#pragma once
// What a command is to the dispatcher: a name and a body that answers once.
// A synchronous body runs inside the dispatcher on the main thread; a task body
// runs as a coroutine on the async runtime. Each owning area lists its own
// entries (`trust_commands`, ...); the dispatcher joins them into one table.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "daemon_ctl/setup.hpp"
#include "shell/shell.hpp"
#include "state/command_error.hpp"

namespace kestrune {
class Runtime;
}

namespace kestrune::commands {

using Json = nlohmann::json;

class ReadLog;  // args.hpp

// What the commands need of the program besides the shell; start-up builds it
// once and the command handler keeps it for the program's life.
struct CommandServices {
    Runtime& runtime;
    daemon_ctl::ControlSetup control;
    // Told of every argument key a command reads; the program keeps none.
    ReadLog* read_log = nullptr;
};

// Which window may make a call. Main and Approval are checked by the body
// through `check_window`; Machine commands are checked by the console lanes,
// which know the window that owns each console.
enum class WindowRule : std::uint8_t { Any, Main, Approval, Machine };

std::string_view window_rule_name(WindowRule rule);

// One page call on its way through a command.
struct Call {
    shell::App& app;
    std::shared_ptr<const CommandServices> services;
    shell::Invocation invocation;
    WindowRule rule = WindowRule::Any;  // the command's, from its table entry

    const std::string& name() const { return invocation.command; }
    // The label of the web view that made the call; never taken from the payload.
    const std::string& window() const { return invocation.window; }
};

// How a call ends: resolved or rejected, with JSON text either way.
struct Answer {
    bool ok = true;
    std::string json = "null";
};

Answer resolved(const Json& value);
Answer resolved_text(std::string json_text);
// Rejected with the page's error record {code, message}.
Answer refused(CommandError error);
// Rejected with a plain text, as the shell refuses a call it cannot decode.
Answer refused_text(std::string_view text);

using SyncBody = Answer (*)(Call& call);
using TaskBody = asio::awaitable<Answer> (*)(Call& call);

struct Forward;  // a forwarding command's table row (forward.hpp)

struct CommandEntry {
    std::string_view name;
    std::variant<SyncBody, TaskBody, const Forward*> body;
    WindowRule window = WindowRule::Any;
};

// The areas' entries, in no particular order.
std::vector<CommandEntry> trust_commands();
std::vector<CommandEntry> approval_commands();
std::vector<CommandEntry> lab_commands();
std::vector<CommandEntry> compute_commands();
std::vector<CommandEntry> secrets_commands();
std::vector<CommandEntry> machine_commands();

}  // namespace kestrune::commands
