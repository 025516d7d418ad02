#pragma once
// The configuration built into the program: identity, the two windows that
// live as long as the program, the link scheme and the plug-ins' settings.
#include "shell/shell.hpp"

namespace kestrune::config {

inline constexpr std::string_view kProductName = "kestrune";
inline constexpr std::string_view kVersion = "0.5.15";
inline constexpr std::string_view kIdentifier = "sh.tavlo.kestrune.ui";
inline constexpr std::string_view kLinkScheme = "kestrune";

// Where updates are looked for, and the key that must have signed them (base64
// of a minisign public-key file). The maintainers set both for a release; while
// the key is empty the updater refuses to run.
inline constexpr std::string_view kUpdateEndpoint =
    "https://updates.kestrune.invalid/kestrune/{{target}}-{{arch}}/latest.json";
inline constexpr std::string_view kUpdatePublicKey = "";

// Always yields the same record; reads nothing outside the program.
shell::Context build_app_context();

}  // namespace kestrune::config
