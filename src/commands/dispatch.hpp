#pragma once
// Routes every page call to its command. Eight commands answer inside the
// dispatcher on the main thread; every other one runs as a task of its own on
// the async runtime. Each call is answered exactly once.
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/command.hpp"
#include "shell/shell.hpp"

namespace kestrune::commands {

// A known name takes the invocation over: a synchronous command has answered
// it when this returns, a task command answers from its task; nothing awaits,
// joins or cancels that task. An unknown name leaves the invocation untouched
// and returns false.
bool dispatch_command(shell::App& app, shell::Invocation& invocation,
                      const std::shared_ptr<const CommandServices>& services);

// The shell's page-call handler: dispatch_command, and an unknown name refused
// with "Command {} not found", the name as the page sent it.
shell::CommandHandler command_handler(std::shared_ptr<const CommandServices> services);

// Every routed name, in byte order.
std::vector<std::string_view> command_names();

// Every routed name with the window it may be called from, in byte order.
std::vector<std::pair<std::string_view, WindowRule>> command_rules();

}  // namespace kestrune::commands
