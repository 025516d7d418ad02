// Machines and consoles: the machine list forwards like most commands; the
// console commands speak on lanes of their own (console_lanes), and opening a
// machine's window asks the service nothing.
#include <fmt/format.h>

#include "commands/forward.hpp"
#include "console_lanes/console_commands.hpp"
#include "console_lanes/machine_window.hpp"

namespace kestrune::commands {
namespace {

namespace req = protocol::req;
using enum WindowRule;

// Only the plain list request fits the forwarding table. The other commands here need the console
// registry or the application itself, so machine_commands adds them by hand.
const Forward kMachineForwards[] = {
    {"machines_list", Any, plain<req::MachinesList>},
};

// The console registry ("consoles"), or the refusal of a call that needs it.
Expected<std::shared_ptr<ConsoleLanes>, Answer> managed_consoles(const Call& call) {
    // The pointer returned is a share in the registry, which keeps it alive while a console
    // command is suspended waiting for the service.
    if (auto consoles = call.app.state<ConsoleLanes>()) return consoles;
    // The refusal is already a finished Answer, so console_command can return it unchanged.
    return unexpected(refused_text(
        fmt::format("command {} needs the console registry, which has not been registered", call.name())));
}

// The registry, then the arguments: `read` takes them in order and returns
// the body to run with them, which checks the calling window itself.
template <class Read>
asio::awaitable<Answer> console_command(Call& call, Read read) {
    // The registry comes first, so when it is absent the call is refused before any argument is
    // read.
    auto consoles = managed_consoles(call);
    if (!consoles) co_return std::move(consoles).error();
    Args args = call_args(call);
    // This only builds the closure; no console work starts yet. The reader runs to its end even if
    // an argument fails, which is why one check of failure() afterwards covers all of its reads
    // and the closure is then dropped without being run.
    auto body = read(args);
    if (args.failure()) co_return refused_text(*args.failure());
    auto running = body(std::move(*consoles), call.window());
    CallResult result = co_await std::move(running);
    co_return result ? resolved(*result) : refused(std::move(result).error());
}

using Consoles = std::shared_ptr<ConsoleLanes>;

// This is a plain function that returns console_command's coroutine. The reader is passed by value
// and so lives in the coroutine's frame, but call is held by reference and must outlive the await.
// The inner closure captures by copy because the reader's locals are gone by the time it runs.
asio::awaitable<Answer> console_open(Call& call) {
    return console_command(call, [](Args& a) {
        auto service_id = a.need<Text>("serviceId");
        auto cols = a.need<std::uint16_t>("cols");
        auto rows = a.need<std::uint16_t>("rows");
        return [=](Consoles consoles, std::string caller) {
            return machine_console_open(std::move(consoles), std::move(caller), service_id, cols, rows);
        };
    });
}

// The size is optional here, unlike in console_open, since input can arrive without a resize. A
// half-given size is dealt with later, in machine_console_input.
asio::awaitable<Answer> console_input(Call& call) {
    return console_command(call, [](Args& a) {
        auto console = a.need<Text>("console");
        auto b64 = a.need<Text>("b64");
        auto cols = a.maybe<std::uint16_t>("cols");
        auto rows = a.maybe<std::uint16_t>("rows");
        return [=](Consoles consoles, std::string caller) {
            return machine_console_input(std::move(consoles), std::move(caller), console, b64, cols, rows);
        };
    });
}

// since and waitMs go through as given; this layer neither limits them nor remembers the last
// position, so the page must supply it on each poll.
asio::awaitable<Answer> console_poll(Call& call) {
    return console_command(call, [](Args& a) {
        auto console = a.need<Text>("console");
        auto since = a.need<std::uint64_t>("since");
        auto wait_ms = a.need<std::uint64_t>("waitMs");
        return [=](Consoles consoles, std::string caller) {
            return machine_console_poll(std::move(consoles), std::move(caller), console, since, wait_ms);
        };
    });
}

asio::awaitable<Answer> console_close(Call& call) {
    return console_command(call, [](Args& a) {
        auto console = a.need<Text>("console");
        return [=](Consoles consoles, std::string caller) {
            return machine_console_close(std::move(consoles), std::move(caller), console);
        };
    });
}

// The arguments are checked before the window, so a call that is wrong in both ways is refused for
// its arguments. Nothing is awaited: co_return alone makes this a coroutine, which gives it the
// same signature as the other bodies.
asio::awaitable<Answer> open_machine(Call& call) {
    Args args = call_args(call);
    auto service_id = args.need<Text>("serviceId");
    auto name = args.need<Text>("name");
    auto desktop = args.need<bool>("desktop");
    if (args.failure()) co_return refused_text(*args.failure());
    // A value here is the refusal itself; an empty result means the window may go on.
    if (auto denied = check_window(call)) co_return std::move(*denied);
    auto opened = open_machine_window(call.app, service_id, name, desktop);
    co_return opened ? resolved(*opened) : refused(std::move(opened).error());
}

}  // namespace

// The console bodies also check the caller's label through require_machine_window, while
// open_machine relies on check_window, so its rule in this list matters to the body too.
std::vector<CommandEntry> machine_commands() {
    auto entries = forward_entries(kMachineForwards);
    entries.insert(entries.end(), {
                                      {"machine_console_close", &console_close, Machine},
                                      {"machine_console_input", &console_input, Machine},
                                      {"machine_console_open", &console_open, Machine},
                                      {"machine_console_poll", &console_poll, Machine},
                                      {"open_machine_window", &open_machine, Main},
                                  });
    return entries;
}

}  // namespace kestrune::commands
