#pragma once
// The real bridge against the fake service: a headless shell with the built-in
// windows, a started runtime, the bridge and the application state linked as
// the set-up step links them, and the connection task aimed at the fake
// service's directory. Tests run coroutines on it with `run`.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "fakes/fake_service.hpp"
#include "fakes/log_capture.hpp"
#include "shell/headless/headless_app.hpp"
#include "socket/connection.hpp"
#include "state/bridge.hpp"
#include "support/runtime.hpp"

namespace kestrune::testing {

struct HarnessOptions {
    BridgeTiming timing;
    ConnectionOptions connection;
    // KESTRUNE_PAIRING_SECRET for the harness's life; unset when empty.
    std::optional<std::string> pairing_secret;
    bool listen = true;   // the fake service listens from the start
    bool connect = true;  // the connection task starts at once
    // The shell's page-call handler, made once the runtime exists.
    std::function<shell::CommandHandler(Runtime&)> commands;
};

class BridgeHarness {
public:
    explicit BridgeHarness(HarnessOptions options = {});
    ~BridgeHarness();

    // Starts the connection task (when the options held it back).
    void start_connection();

    // Starts a coroutine on the runtime; the future holds its result.
    template <class T>
    std::future<T> spawn(asio::awaitable<T> task) {
        auto promise = std::make_shared<std::promise<T>>();
        auto future = promise->get_future();
        asio::co_spawn(runtime.executor(), deliver(std::move(task), std::move(promise)), asio::detached);
        return future;
    }

    // Runs a coroutine on the runtime and waits for its result, at most
    // `timeout`; throws when it takes longer.
    template <class T>
    T run(asio::awaitable<T> task, std::chrono::milliseconds timeout = kHangGuard) {
        auto future = spawn(std::move(task));
        if (future.wait_for(timeout) != std::future_status::ready) throw std::runtime_error("coroutine timed out");
        return future.get();
    }

    // Polls `done` until it holds or `timeout` passes.
    static bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = kHangGuard);
    // Waits for the bridge state to read `state`.
    bool wait_for_state(std::string_view state, std::chrono::milliseconds timeout = kHangGuard);
    // Connected at both ends, with the connection's line channel in place.
    bool wait_connected(std::chrono::milliseconds timeout = kHangGuard);

    // Events the main window received with this name, in order.
    std::vector<shell::headless::EmittedEvent> events(std::string_view name);
    // The payloads of those events, parsed.
    std::vector<nlohmann::json> payloads(std::string_view name);

    // Declaration order is destruction order in reverse: the runtime goes
    // first, so no task outlives the shell it talks to.
    ScopedEnv no_runtime_dir{"XDG_RUNTIME_DIR", nullptr};
    ScopedEnv secret_env;
    FakeService service;
    std::unique_ptr<shell::headless::HeadlessApp> app;
    std::shared_ptr<Bridge> bridge;
    std::shared_ptr<AppState> state;
    Runtime runtime;

private:
    // Results such as Expected have no default value, which asio's own
    // futures need; a promise does not.
    template <class T>
    static asio::awaitable<void> deliver(asio::awaitable<T> task, std::shared_ptr<std::promise<T>> promise) {
        try {
            promise->set_value(co_await std::move(task));
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    }

    ConnectionOptions connection_;
};

}  // namespace kestrune::testing
