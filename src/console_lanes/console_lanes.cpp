/*
 * Looks up a console on behalf of one window and takes batches of consoles out of the registry,
 * sending nothing to the service itself.
 */
#include "console_lanes/console_lanes.hpp"

namespace kestrune {

Expected<std::shared_ptr<ConsoleLane>, CommandError> lane_for_window(ConsoleLanes& lanes, std::string_view caller,
                                                                     std::string_view console_id) {
    // The pointer is copied out under the lock, so the lane stays alive for the caller even if
    // another thread removes its entry right afterwards.
    auto lane = lanes.consoles.with([&](ConsoleMap& map) -> std::shared_ptr<ConsoleLane> {
        auto it = map.find(console_id);
        return it == map.end() ? nullptr : it->second;
    });
    // Another window's console looks exactly like one that never existed.
    if (!lane || lane->owner != caller) {
        return unexpected(
            CommandError::make(kConsoleUnknown, "That machine window has closed. Open the machine again."));
    }
    return lane;
}

std::vector<std::pair<std::string, std::shared_ptr<ConsoleLane>>> remove_lanes(ConsoleMap& map,
                                                                               const std::vector<std::string>& ids) {
    std::vector<std::pair<std::string, std::shared_ptr<ConsoleLane>>> removed;
    for (const auto& id : ids) {
        // An id listed twice yields an empty node the second time, so its lane is handed back
        // once.
        auto node = map.extract(id);
        if (node) removed.emplace_back(std::move(node.key()), std::move(node.mapped()));
    }
    return removed;
}

}  // namespace kestrune
