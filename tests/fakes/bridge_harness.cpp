#include "fakes/bridge_harness.hpp"

#include <thread>

#include "config/app_context.hpp"
#include "socket/pairing.hpp"
#include "windows/windows.hpp"

namespace kestrune::testing {

BridgeHarness::BridgeHarness(HarnessOptions options)
    : secret_env("KESTRUNE_PAIRING_SECRET", options.pairing_secret ? options.pairing_secret->c_str() : nullptr),
      service(options.listen),
      connection_(std::move(options.connection)) {
    take_pairing_secret_from_environment();  // as the program does at start-up
    shell::Builder builder;
    if (options.commands) builder.invoke_handler(options.commands(runtime));
    app = std::make_unique<shell::headless::HeadlessApp>(config::build_app_context(), std::move(builder));
    if (!app->start()) throw std::runtime_error("headless shell did not start");
    bridge = std::make_shared<Bridge>(*app, runtime, std::move(options.timing));
    bridge->show_approval_window = &show_approval_window;  // as start-up does
    state = std::make_shared<AppState>(*app, bridge);
    bridge->app_state.set(state);
    app->manage(state);
    runtime.start(2);
    if (options.connect) start_connection();
}

BridgeHarness::~BridgeHarness() {
    runtime.stop();
    // A connection's own channels go with it; one a test put in by hand is
    // let go here, while the runtime it belongs to still exists.
    bridge->writer_slot.set(nullptr);
    bridge->pending_replies.set({});
}

void BridgeHarness::start_connection() { spawn_connection(bridge, service.dir(), connection_); }

bool BridgeHarness::wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool BridgeHarness::wait_for_state(std::string_view wanted, std::chrono::milliseconds timeout) {
    return wait_until([&] { return bridge->state.get().state == wanted; }, timeout);
}

bool BridgeHarness::wait_connected(std::chrono::milliseconds timeout) {
    // The bridge's connect completes before the service accepts: wait for both
    // ends, so that what the service pushes next reaches the bridge.
    return wait_for_state("connected", timeout) &&
           wait_until([&] { return bridge->writer_slot.get() && service.has_connection(); }, timeout);
}

std::vector<shell::headless::EmittedEvent> BridgeHarness::events(std::string_view name) {
    std::vector<shell::headless::EmittedEvent> found;
    for (auto& event : app->emitted_to("main")) {
        if (event.event == name) found.push_back(std::move(event));
    }
    return found;
}

std::vector<nlohmann::json> BridgeHarness::payloads(std::string_view name) {
    std::vector<nlohmann::json> found;
    for (auto& event : events(name)) found.push_back(nlohmann::json::parse(event.payload));
    return found;
}

}  // namespace kestrune::testing
