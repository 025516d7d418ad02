/*
 * Runs machine consoles over connections of their own to the background service, two for each
 * console: one for polls, the other for opening, input and closing, so a waiting poll does not
 * hold up typing. Opening makes both connections and files them under the id the service returns,
 * along with the label of the window that asked. Input, poll and close check the caller's label,
 * find the pair by label and id, and send one request. The registry is shared, so its map is
 * changed only inside consoles.with, and no request is awaited there.
 */
#include "console_lanes/console_commands.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "console_lanes/lane_connection.hpp"

namespace kestrune {
namespace {

namespace req = protocol::req;

// Sends `request` on one of a console's lanes with the commands' time-out.
asio::awaitable<CallResult> on_lane(std::shared_ptr<LaneConnection> lane, protocol::Request request) {
    // Every console request gets the same time-out, whatever it asks for.
    auto sending = lane_request(std::move(lane), std::move(request), kLaneTimeout);
    auto result = co_await std::move(sending);
    co_return result;
}

// An asio coroutine starts only when awaited, so lanes must outlive the await;
// machine_console_open ensures this by holding the registry's shared pointer in its own frame.
asio::awaitable<Expected<std::shared_ptr<LaneConnection>, CommandError>> open_lane(const ConsoleLanes& lanes) {
    auto opening = open_lane_connection(lanes.support_dir, lanes.peer_uid);
    auto opened = co_await std::move(opening);
    co_return opened;
}

}  // namespace

Expected<void, CommandError> require_machine_window(std::string_view caller) {
    // The comparison is by exact case: "machine-7" passes, while "main" and "Machine-7" are
    // refused.
    if (caller.starts_with(kMachineWindowPrefix)) return {};
    return unexpected(CommandError::with_message(
        "window_not_authorized", fmt::format("the '{}' window has no machine console", caller)));
}

// Nothing is registered until the service has named the console, so each early return leaves the
// registry as it was and just lets go of the connections opened so far.
asio::awaitable<CallResult> machine_console_open(std::shared_ptr<ConsoleLanes> consoles, std::string caller,
                                                 std::string service_id, std::uint16_t cols, std::uint16_t rows) {
    if (auto allowed = require_machine_window(caller); !allowed) co_return unexpected(std::move(allowed).error());

    auto opening_poll = open_lane(*consoles);
    auto poll = co_await std::move(opening_poll);
    if (!poll) co_return unexpected(std::move(poll).error());
    auto opening_input = open_lane(*consoles);
    auto input = co_await std::move(opening_input);
    if (!input) co_return unexpected(std::move(input).error());

    auto opening = on_lane(*input, req::MachinesConsoleOpen{.service_id = service_id, .cols = cols, .rows = rows});
    auto reply = co_await std::move(opening);
    if (!reply) co_return reply;
    // find is used only on an object. {"console": "c1"} passes; null, a list, {} and {"console":
    // 7} all end in bridge_bad_answer.
    auto console = reply->is_object() ? reply->find("console") : reply->end();
    if (!reply->is_object() || console == reply->end() || !console->is_string()) {
        co_return unexpected(CommandError::make("bridge_bad_answer", "the background service opened no console"));
    }

    // The values are filled in by position: owner, poll, input. The two connections have the same
    // type, so swapping them would still compile but would send input behind the polls.
    auto lane = std::make_shared<ConsoleLane>(ConsoleLane{std::move(caller), std::move(*poll), std::move(*input)});
    auto replaced = consoles->consoles.with([&](ConsoleMap& map) {
        // A new id creates an empty slot, and replaced is then null. If "c1" is already there, the
        // new pair takes the slot and the old one is handed out, to be dropped after the lock is
        // released.
        auto& slot = map[console->get<std::string>()];
        return std::exchange(slot, std::move(lane));
    });
    replaced.reset();  // outside the lock: dropping a lane closes its sockets
    co_return reply;
}

asio::awaitable<CallResult> machine_console_input(std::shared_ptr<ConsoleLanes> consoles, std::string caller,
                                                  std::string console, std::string b64,
                                                  std::optional<std::uint16_t> cols,
                                                  std::optional<std::uint16_t> rows) {
    if (auto allowed = require_machine_window(caller); !allowed) co_return unexpected(std::move(allowed).error());
    auto lane = lane_for_window(*consoles, caller, console);
    if (!lane) co_return unexpected(std::move(lane).error());
    // A size goes to the service only whole.
    if (!cols || !rows) cols = rows = std::nullopt;
    // With cols 80 and no rows, both are cleared and the input is still sent. on_lane holds its
    // own share of the connection, so a close that removes the console meanwhile does not destroy
    // it under this request.
    auto sending = on_lane((*lane)->input, req::MachinesConsoleInput{
                                               .console = std::move(console), .b64 = std::move(b64), .cols = cols,
                                               .rows = rows});
    auto result = co_await std::move(sending);
    co_return result;
}

asio::awaitable<CallResult> machine_console_poll(std::shared_ptr<ConsoleLanes> consoles, std::string caller,
                                                 std::string console, std::uint64_t since, std::uint64_t wait_ms) {
    if (auto allowed = require_machine_window(caller); !allowed) co_return unexpected(std::move(allowed).error());
    auto lane = lane_for_window(*consoles, caller, console);
    if (!lane) co_return unexpected(std::move(lane).error());
    // wait_ms is only a field of the request and does not lengthen the lane's time-out, so a wait
    // has to fit within kLaneTimeout to be answered.
    auto polling = on_lane((*lane)->poll,
                           req::MachinesConsolePoll{.console = std::move(console), .since = since, .wait_ms = wait_ms});
    auto result = co_await std::move(polling);
    co_return result;
}

asio::awaitable<CallResult> machine_console_close(std::shared_ptr<ConsoleLanes> consoles, std::string caller,
                                                  std::string console) {
    if (auto allowed = require_machine_window(caller); !allowed) co_return unexpected(std::move(allowed).error());
    auto lane = lane_for_window(*consoles, caller, console);
    if (!lane) co_return unexpected(std::move(lane).error());
    // The erase must come before the next line moves console away. The local lane keeps the pair
    // alive after it leaves the map, so the close request still has a connection to go out on.
    consoles->consoles.with([&](ConsoleMap& map) { map.erase(console); });
    auto closing = on_lane((*lane)->input, req::MachinesConsoleClose{.console = std::move(console)});
    auto result = co_await std::move(closing);
    co_return result;
}

// The label is taken by value because the window it names is already gone while this runs; app is
// a reference and must last until the end.
asio::awaitable<void> close_window_consoles(shell::App& app, std::string label) {
    auto consoles = app.state<ConsoleLanes>();
    if (!consoles) co_return;
    auto removed = consoles->consoles.with([&](ConsoleMap& map) {
        // The ids are gathered first because erasing from the map inside this loop would upset the
        // iteration. If c1 and c3 belong to "machine-a" and c2 to "machine-b", closing "machine-a"
        // gathers c1 and c3 and leaves c2 registered.
        std::vector<std::string> owned;
        for (const auto& [id, lane] : map) {
            if (lane->owner == label) owned.push_back(id);
        }
        return remove_lanes(map, owned);
    });
    for (auto& [id, lane] : removed) {
        // The answer is dropped so that one failed close does not stop the rest. Requests run in
        // turn, so three consoles whose service stays silent can take three time-outs.
        auto closing = on_lane(lane->input, req::MachinesConsoleClose{.console = id});
        (void)co_await std::move(closing);
        lane.reset();  // both of its connections close before the next console's request
    }
}

}  // namespace kestrune
