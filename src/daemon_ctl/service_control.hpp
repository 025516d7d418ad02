#pragma once
// The five service-control commands: install, start (or restart), stop,
// uninstall and inspect the background service as a per-user agent. They send
// nothing to the service; tools run on the blocking pool, and two of the four
// tool-running commands never run at the same time.
#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include "daemon_ctl/ctl_error.hpp"
#include "daemon_ctl/setup.hpp"

namespace kestrune::daemon_ctl {

// Each resolves with the tool's trimmed standard output as a JSON string.
asio::awaitable<CtlResult> daemon_install(ControlSetup setup, asio::thread_pool& pool);
asio::awaitable<CtlResult> daemon_uninstall(ControlSetup setup, asio::thread_pool& pool);
// Restarts a loaded service; when that fails and the service definition file
// exists, loads the service from that file instead and reports that outcome.
asio::awaitable<CtlResult> daemon_start(ControlSetup setup, asio::thread_pool& pool);
asio::awaitable<CtlResult> daemon_stop(ControlSetup setup, asio::thread_pool& pool);

// {"reachable", "installed", "binary": {"path", "source"}, "socketPath",
// "serviceDefinitionPath"}; never fails.
asio::awaitable<CtlResult> daemon_status(ControlSetup setup, asio::thread_pool& pool);

}  // namespace kestrune::daemon_ctl
