// Machines and consoles: the machine list forwards like most commands; the
// console commands speak on lanes of their own (console_lanes), and opening a
// machine's window asks the service nothing.
#include <fmt/format.h>

#include "commands/forward.hpp"
#include "console_lanes/console_commands.hpp"
#include "windows/machine_window.hpp"

namespace kestrune::commands {
namespace {

namespace req = protocol::req;
using enum WindowRule;

const Forward kForwards[] = {
    {"machines_list", Any, plain<req::MachinesList>},
};

// The console registry ("consoles"), or the refusal of a call that needs it.
Expected<std::shared_ptr<ConsoleLanes>, Answer> managed_consoles(const Call& call) {
    if (auto consoles = call.app.state<ConsoleLanes>()) return consoles;
    return unexpected(refused_text(
        fmt::format("command {} needs the console registry, which has not been registered", call.name())));
}

asio::awaitable<Answer> answer_of(asio::awaitable<CallResult> running) {
    CallResult result = co_await std::move(running);
    co_return result ? resolved(*result) : refused(std::move(result).error());
}

// Each body reads the registry, then its arguments in order; the console
// commands check the calling window themselves.
asio::awaitable<Answer> console_open(Call& call) {
    auto consoles = managed_consoles(call);
    if (!consoles) co_return std::move(consoles).error();
    Args args(call.name(), call.invocation.args);
    auto service_id = args.need<Text>("serviceId");
    auto cols = args.need<std::uint16_t>("cols");
    auto rows = args.need<std::uint16_t>("rows");
    if (args.failure()) co_return refused_text(*args.failure());
    auto running = answer_of(machine_console_open(*consoles, call.window(), std::move(service_id), cols, rows));
    Answer answer = co_await std::move(running);
    co_return answer;
}

asio::awaitable<Answer> console_input(Call& call) {
    auto consoles = managed_consoles(call);
    if (!consoles) co_return std::move(consoles).error();
    Args args(call.name(), call.invocation.args);
    auto console = args.need<Text>("console");
    auto b64 = args.need<Text>("b64");
    auto cols = args.maybe<std::uint16_t>("cols");
    auto rows = args.maybe<std::uint16_t>("rows");
    if (args.failure()) co_return refused_text(*args.failure());
    auto running =
        answer_of(machine_console_input(*consoles, call.window(), std::move(console), std::move(b64), cols, rows));
    Answer answer = co_await std::move(running);
    co_return answer;
}

asio::awaitable<Answer> console_poll(Call& call) {
    auto consoles = managed_consoles(call);
    if (!consoles) co_return std::move(consoles).error();
    Args args(call.name(), call.invocation.args);
    auto console = args.need<Text>("console");
    auto since = args.need<std::uint64_t>("since");
    auto wait_ms = args.need<std::uint64_t>("waitMs");
    if (args.failure()) co_return refused_text(*args.failure());
    auto running = answer_of(machine_console_poll(*consoles, call.window(), std::move(console), since, wait_ms));
    Answer answer = co_await std::move(running);
    co_return answer;
}

asio::awaitable<Answer> console_close(Call& call) {
    auto consoles = managed_consoles(call);
    if (!consoles) co_return std::move(consoles).error();
    Args args(call.name(), call.invocation.args);
    auto console = args.need<Text>("console");
    if (args.failure()) co_return refused_text(*args.failure());
    auto running = answer_of(machine_console_close(*consoles, call.window(), std::move(console)));
    Answer answer = co_await std::move(running);
    co_return answer;
}

asio::awaitable<Answer> open_machine(Call& call) {
    Args args(call.name(), call.invocation.args);
    auto service_id = args.need<Text>("serviceId");
    auto name = args.need<Text>("name");
    auto desktop = args.need<bool>("desktop");
    if (args.failure()) co_return refused_text(*args.failure());
    if (auto denied = check_window(call, Main)) co_return std::move(*denied);
    auto opened = open_machine_window(call.app, service_id, name, desktop);
    co_return opened ? resolved(*opened) : refused(std::move(opened).error());
}

}  // namespace

std::vector<CommandEntry> machine_commands() {
    auto entries = forward_entries(kForwards);
    entries.insert(entries.end(), {
                                      {"machine_console_close", &console_close},
                                      {"machine_console_input", &console_input},
                                      {"machine_console_open", &console_open},
                                      {"machine_console_poll", &console_poll},
                                      {"open_machine_window", &open_machine},
                                  });
    return entries;
}

}  // namespace kestrune::commands
