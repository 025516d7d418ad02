#pragma once
// The console commands. Each takes the calling window's label and its decoded
// arguments, checks the label before anything else, and resolves with the
// service's reply as it is.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "console_lanes/console_lanes.hpp"
#include "shell/shell.hpp"
#include "socket/call.hpp"

namespace kestrune {

inline constexpr std::string_view kMachineWindowPrefix = "machine-";

// Succeeds for a label that begins "machine-" (the bare prefix included);
// otherwise window_not_authorized, naming the caller.
Expected<void, CommandError> require_machine_window(std::string_view caller);

// Opens a console on two new lanes and registers it for `caller`. The reply
// must name the console under "console", else bridge_bad_answer.
asio::awaitable<CallResult> machine_console_open(std::shared_ptr<ConsoleLanes> consoles, std::string caller,
                                                 std::string service_id, std::uint16_t cols, std::uint16_t rows);

// `b64` goes to the service undecoded; cols and rows are sent only together.
asio::awaitable<CallResult> machine_console_input(std::shared_ptr<ConsoleLanes> consoles, std::string caller,
                                                  std::string console, std::string b64,
                                                  std::optional<std::uint16_t> cols, std::optional<std::uint16_t> rows);

// On the console's own poll lane, so input never waits behind it.
asio::awaitable<CallResult> machine_console_poll(std::shared_ptr<ConsoleLanes> consoles, std::string caller,
                                                 std::string console, std::uint64_t since, std::uint64_t wait_ms);

// Unregisters the console first, so it is gone even when the service fails.
asio::awaitable<CallResult> machine_console_close(std::shared_ptr<ConsoleLanes> consoles, std::string caller,
                                                  std::string console);

// After the window `label` is destroyed: takes every console it opened out of
// the registry and closes them one after another, ignoring the answers.
// Does nothing when the registry is not set up.
asio::awaitable<void> close_window_consoles(shell::App& app, std::string label);

}  // namespace kestrune
