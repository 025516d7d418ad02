#pragma once
// The registry of open machine consoles. Each console owns dedicated
// connections to the control socket, apart from the bridge's.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "support/guarded.hpp"

namespace kestrune {

struct ConsoleLane;

struct ConsoleLanes {
    explicit ConsoleLanes(std::filesystem::path support_dir) : support_dir(std::move(support_dir)) {}

    // The lanes derive the control socket's path from this directory.
    const std::filesystem::path support_dir;
    Guarded<std::map<std::string, std::shared_ptr<ConsoleLane>>> consoles;
};

}  // namespace kestrune
