#pragma once
// The service-control and mesh-helper commands as the dispatcher runs them:
// their bodies live in daemon_ctl and answer with their own {code, message}
// record; these adapters hand them the control setup and the blocking pool.
#include <string>

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>

#include "commands/command.hpp"
#include "daemon_ctl/ctl_error.hpp"
#include "daemon_ctl/setup.hpp"
#include "support/runtime.hpp"

namespace kestrune::commands {

Answer ctl_answer(const daemon_ctl::CtlResult& result);

using ToolBody = asio::awaitable<daemon_ctl::CtlResult> (*)(daemon_ctl::ControlSetup, asio::thread_pool&);
using CallerToolBody = asio::awaitable<daemon_ctl::CtlResult> (*)(std::string caller_label,
                                                                  daemon_ctl::ControlSetup, asio::thread_pool&);

// Any window; no arguments, no application state.
template <ToolBody Body>
asio::awaitable<Answer> tool_command(Call& call) {
    auto running = Body(call.services->control, call.services->runtime.blocking());
    daemon_ctl::CtlResult result = co_await std::move(running);
    co_return ctl_answer(result);
}

// The body checks the calling window itself.
template <CallerToolBody Body>
asio::awaitable<Answer> caller_tool_command(Call& call) {
    auto running = Body(call.window(), call.services->control, call.services->runtime.blocking());
    daemon_ctl::CtlResult result = co_await std::move(running);
    co_return ctl_answer(result);
}

}  // namespace kestrune::commands
