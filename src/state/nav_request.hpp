#pragma once
// Where the main window should go: from a link, a tray quick link or an
// answer of the approval window.
#include <optional>
#include <string>

namespace kestrune {

struct NavPair {
    std::optional<std::string> hub;
    std::optional<std::string> code;
    std::optional<std::string> name;
    bool from_external_link = false;

    friend bool operator==(const NavPair&, const NavPair&) = default;
};

struct NavRequest {
    std::string target;
    std::optional<std::string> section;
    std::optional<std::string> query;
    std::optional<std::string> plugin_id;
    std::optional<NavPair> pair;
    std::optional<std::string> model;

    friend bool operator==(const NavRequest&, const NavRequest&) = default;
};

// Compact JSON, keys in declaration order, absent fields left out.
std::string nav_request_json(const NavRequest& request);

}  // namespace kestrune
