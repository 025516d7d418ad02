#pragma once
// The bridge harness with the console registry and the machine-window record
// registered as the set-up step registers them, aimed at the fake service.
// The bridge's own connection is held back unless a test starts it, so every
// connection the fake service sees is a console lane.
#include <gtest/gtest.h>

#include <future>
#include <optional>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "console_lanes/console_lanes.hpp"
#include "fakes/bridge_harness.hpp"
#include "socket/call.hpp"
#include "console_lanes/machine_window.hpp"

namespace kestrune::testing {

// A spawned task's value must be default-constructible.
template <class T>
asio::awaitable<std::optional<T>> optional_of(asio::awaitable<T> task) {
    auto value = co_await std::move(task);
    co_return value;
}

inline HarnessOptions without_bridge() {
    HarnessOptions options;
    options.connect = false;
    return options;
}

class ConsoleTest : public ::testing::Test {
protected:
    ConsoleTest() {
        consoles = std::make_shared<ConsoleLanes>(h.service.dir(), h.runtime.executor());
        h.app->manage(consoles);
        h.app->manage(windows);
    }
    // The shell outlives the runtime in the harness: drop the lanes, whose
    // sockets belong to the runtime, while it still exists.
    ~ConsoleTest() override {
        h.runtime.stop();
        consoles->consoles.set({});
    }

    // Runs a command to its end.
    CallResult run(asio::awaitable<CallResult> task) { return *h.run(optional_of(std::move(task))); }
    // Starts a command and leaves it running.
    std::future<std::optional<CallResult>> start(asio::awaitable<CallResult> task) {
        return asio::co_spawn(h.runtime.executor(), optional_of(std::move(task)), asio::use_future);
    }

    std::size_t registered() {
        return consoles->consoles.with([](const ConsoleMap& map) { return map.size(); });
    }

    BridgeHarness h{without_bridge()};
    std::shared_ptr<ConsoleLanes> consoles;
    std::shared_ptr<MachineWindows> windows = std::make_shared<MachineWindows>();
};

inline void expect_result(const CallResult& result, const nlohmann::json& expected) {
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, expected);
}

inline CommandError error_of(const CallResult& result) {
    EXPECT_FALSE(result) << "expected a failure, got " << (result ? result->dump() : "");
    return result ? CommandError{} : result.error();
}

}  // namespace kestrune::testing
