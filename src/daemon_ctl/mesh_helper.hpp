#pragma once
// The privileged mesh helper: whether it is installed and running, whether the
// installed copy matches the one shipped beside the application, and
// installing or removing it behind the administrator prompt. Nothing is sent
// to the service; all file and process work runs on the blocking pool.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include "daemon_ctl/ctl_error.hpp"
#include "daemon_ctl/setup.hpp"

namespace kestrune::daemon_ctl {

// {"installed", "running", "installedVersion", "bundledVersion",
// "bundled": {"path", "source"}, "outdated", "socketPath"}; never fails.
asio::awaitable<CtlResult> mesh_helper_status(ControlSetup setup, asio::thread_pool& pool);

// Only the "main" window may call these two; any other caller is refused with
// tool_failed before anything runs. Each resolves with the helper's trimmed
// standard output as a JSON string.
asio::awaitable<CtlResult> mesh_helper_install(std::string caller_label, ControlSetup setup,
                                               asio::thread_pool& pool);
asio::awaitable<CtlResult> mesh_helper_uninstall(std::string caller_label, ControlSetup setup,
                                                 asio::thread_pool& pool);

// The refusal for a caller other than "main", as the two commands above give it.
Expected<void, DaemonCtlError> check_mesh_helper_caller(std::string_view caller_label);

// The trimmed output of `program version` when it succeeds within the time
// limit and prints something; otherwise none.
std::optional<std::string> binary_version(const std::filesystem::path& program, std::chrono::milliseconds time_limit);

}  // namespace kestrune::daemon_ctl
