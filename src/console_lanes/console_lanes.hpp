#pragma once
// The registry of open machine consoles. Each console owns dedicated
// connections to the control socket, apart from the bridge's.
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "state/command_error.hpp"
#include "support/expected.hpp"
#include "support/guarded.hpp"

namespace kestrune {

class LaneConnection;

// One open console. The registry holds one reference and each command using
// the console another; the last one gone closes both connections.
struct ConsoleLane {
    std::string owner;  // label of the machine window that opened it
    // Only polls, so a poll held open by the service never delays input.
    std::shared_ptr<LaneConnection> poll;
    // The opening request, input, close, and the clean-up of a closed window.
    std::shared_ptr<LaneConnection> input;
};

using ConsoleMap = std::map<std::string, std::shared_ptr<ConsoleLane>, std::less<>>;

struct ConsoleLanes {
    ConsoleLanes(std::filesystem::path support_dir, asio::any_io_executor executor)
        : support_dir(std::move(support_dir)), executor(std::move(executor)) {}

    // The lanes derive the control socket's path from this directory.
    const std::filesystem::path support_dir;
    // Where the clean-up of a destroyed window runs.
    const asio::any_io_executor executor;
    // The user every lane's peer must run as; set before any lane opens.
    uid_t peer_uid = ::getuid();
    // By console id as the service issued it. Locked only for a lookup, an
    // insertion or a removal, never across a request.
    Guarded<ConsoleMap> consoles;
};

inline constexpr std::string_view kConsoleUnknown = "console_unknown";

// The console `console_id` when the window `caller` opened it; whether the id
// is missing or another window's, console_unknown.
Expected<std::shared_ptr<ConsoleLane>, CommandError> lane_for_window(ConsoleLanes& lanes, std::string_view caller,
                                                                     std::string_view console_id);

// Takes each listed console out of `map` and hands back those that were
// there, in the order of the list.
std::vector<std::pair<std::string, std::shared_ptr<ConsoleLane>>> remove_lanes(ConsoleMap& map,
                                                                               const std::vector<std::string>& ids);

}  // namespace kestrune
