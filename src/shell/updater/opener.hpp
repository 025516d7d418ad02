#pragma once
// Opens a web address with the desktop's default handler.
#include <string_view>

#include "shell/updater/result.hpp"

namespace kestrune::shell::updater {

// Checks that `url` is a well-formed https address (bounded, no control
// characters or blanks, a host) without launching anything.
Result<void> check_openable_url(std::string_view url);

// Opens an https address through GIO's default-handler lookup; no shell and no
// command line is ever built from the address.
Result<void> open_url(std::string_view url);

}  // namespace kestrune::shell::updater
