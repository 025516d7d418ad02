// The bridge against the fake service. Targets: a bridge_call round trip
// within 3x a bare Unix-socket ping-pong of the same bytes (measured in the
// same run), at least 200,000 relayed events per second, and resident memory
// that stays flat during a sustained flood of events.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "fakes/fake_service.hpp"
#include "fakes/log_capture.hpp"
#include "protocol/request.hpp"
#include "socket/call.hpp"
#include "support/request_id.hpp"
#include "socket/connection.hpp"
#include "state/bridge.hpp"
#include "support/runtime.hpp"

namespace kestrune {
namespace {

using namespace std::chrono_literals;

// A shell that only counts emitted events: the headless shell keeps every
// event, which would hide whether the bridge itself holds on to memory.
class CountingApp final : public shell::App {
public:
    // Grows for the life of the app and is never reset, so a benchmark waits for the value it read
    // before sending plus the number of events it sends.
    std::atomic<std::uint64_t> emitted{0};

    // Blocks until the running total, not the number of new events, reaches count. There is no
    // timeout, so the caller must be sure that many events will be emitted.
    void wait_for(std::uint64_t count) {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return emitted.load() >= count; });
    }

private:
    // Every label names a window, so events to one window are counted too.
    const shell::Context& context_impl() const override { return context_; }
    std::vector<std::string> window_labels_impl() override { return {}; }
    bool has_window_impl(std::string_view) override { return true; }
    shell::Result<void> create_window_impl(const shell::WindowSpec&, shell::WindowEventHandler) override { return {}; }
    void set_window_event_handler_impl(std::string_view, shell::WindowEventHandler) override {}
    shell::Result<void> show_window_impl(std::string_view) override { return {}; }
    shell::Result<void> hide_window_impl(std::string_view) override { return {}; }
    shell::Result<void> unminimize_window_impl(std::string_view) override { return {}; }
    shell::Result<void> focus_window_impl(std::string_view) override { return {}; }
    shell::Result<void> close_window_impl(std::string_view) override { return {}; }
    shell::Result<bool> is_window_visible_impl(std::string_view) override { return false; }
    shell::Result<bool> is_window_fullscreen_impl(std::string_view) override { return false; }
    shell::Result<void> set_window_fullscreen_impl(std::string_view, bool) override { return {}; }
    shell::Result<void> set_activation_policy_impl(shell::ActivationPolicy) override { return {}; }
    shell::Result<void> create_tray_impl(const shell::TrayIconSpec&, shell::TrayIconHandler,
                                         shell::TrayMenuHandler) override {
        return {};
    }
    shell::Result<void> set_menu_item_text_impl(std::string_view, std::string_view) override { return {}; }
    shell::Result<void> set_menu_item_enabled_impl(std::string_view, bool) override { return {}; }
    shell::Result<void> set_menu_item_checked_impl(std::string_view, bool) override { return {}; }
    shell::Result<bool> menu_item_checked_impl(std::string_view) override { return false; }
    shell::Result<void> emit_impl(std::string_view, std::string) override { return count(); }
    shell::Result<void> emit_to_impl(std::string_view, std::string_view, std::string) override { return count(); }
    // Runs the function at once on the calling thread, because no main loop exists here to hand it
    // to; on_main_thread_impl answers true to match.
    void run_on_main_impl(std::function<void()> fn) override { fn(); }
    bool on_main_thread_impl() const override { return true; }
    void exit_impl(int) override {}
    void restart_impl() override {}

    // The counter is raised before the mutex is taken, and the notification is sent under the
    // mutex. Without the lock, the last event could arrive between a waiter's check of the count
    // and its going to sleep, and that waiter would never wake.
    shell::Result<void> count() {
        emitted.fetch_add(1);
        std::lock_guard lock(mutex_);
        cv_.notify_all();
        return {};
    }
    shell::Context context_;
    std::mutex mutex_;
    std::condition_variable cv_;
};

// The bridge connected to its own fake service.
struct World {
    // Members are built in this order and destroyed in reverse, so both environment overrides are
    // in place before the service and bridge exist and end after them.
    testing::ScopedEnv no_runtime_dir{"XDG_RUNTIME_DIR", nullptr};
    testing::ScopedEnv no_secret{"KESTRUNE_PAIRING_SECRET", nullptr};
    testing::FakeService service;
    CountingApp app;
    std::shared_ptr<Bridge> bridge;
    std::shared_ptr<AppState> state;
    Runtime runtime;

    // The bridge gets its AppState before the runtime starts, so nothing running there finds the
    // slot empty. The closing loop waits until the bridge has a writer and the service has seen
    // the connection; otherwise a first call or raw burst could be sent with one end not yet up.
    World() {
        bridge = std::make_shared<Bridge>(app, runtime);
        state = std::make_shared<AppState>(app, bridge);
        bridge->app_state.set(state);
        runtime.start(2);
        spawn_connection(bridge, service.dir());
        while (!(bridge->writer_slot.get() && service.has_connection())) std::this_thread::sleep_for(1ms);
    }
    // A destructor's body runs before the members are destroyed, so the runtime is told to stop
    // while the service, app and bridge still exist.
    ~World() { runtime.stop(); }
};

// The second field of statm counts resident pages, so 5000 pages of 4096 bytes give 20000 KiB. If
// the file cannot be read, the result is 0.
std::size_t resident_kib() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

// Shared by both round-trip benchmarks, so their times per iteration compare directly. It also
// spreads the cost of starting one coroutine over 64 calls.
constexpr int kCallsPerIteration = 64;

// Awaits each reply before sending the next request, so one call is in flight at a time, as in the
// bare socket loop. The bridge is taken by value so that the coroutine keeps it alive while
// suspended. The first failure ends the run with false.
asio::awaitable<bool> sequential_calls(std::shared_ptr<Bridge> bridge, int count) {
    for (int i = 0; i < count; ++i) {
        protocol::Request status = protocol::req::Status{};
        auto result = co_await bridge_call(bridge, std::move(status));
        if (!result) co_return false;
    }
    co_return true;
}

void BM_BridgeCallRoundTrip(benchmark::State& state) {
    World world;
    world.service.answer("status", {{"version", "0.5.15"}, {"state", "connected"}});
    for (auto _ : state) {
        std::promise<bool> done;
        auto finished = done.get_future();
        // The benchmark thread blocks on the future while the calls run on the runtime. If the
        // coroutine throws, the handler receives a default false, so an exception is reported like
        // a failed call.
        asio::co_spawn(world.runtime.executor(), sequential_calls(world.bridge, kCallsPerIteration),
                       [&done](std::exception_ptr, bool ok) { done.set_value(ok); });
        if (!finished.get()) state.SkipWithError("a call failed");
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
// Real time is needed because the work happens on other threads while this one waits; its own CPU
// time would leave most of the round trip out.
BENCHMARK(BM_BridgeCallRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The same request bytes over a plain blocking socket to the same fake service.
void BM_BareSocketPingPong(benchmark::State& state) {
    testing::ScopedEnv no_runtime_dir{"XDG_RUNTIME_DIR", nullptr};
    testing::FakeService service;
    service.answer("status", {{"version", "0.5.15"}, {"state", "connected"}});
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    auto path = service.socket_path().string();
    // Copies the terminating zero too, so the path must be at least one byte shorter than
    // sun_path.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("cannot connect");
        return;
    }
    // Lives across calls, since one read may bring part of a reply or bytes beyond its newline.
    std::string buffer;
    char chunk[4096];
    for (auto _ : state) {
        for (int i = 0; i < kCallsPerIteration; ++i) {
            std::string line = protocol::serialize_request(new_request_id(), protocol::req::Status{}) + "\n";
            // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
            // would end the process. A short write counts as a failure because the rest of the
            // line is not sent again.
            if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
                state.SkipWithError("send failed");
                break;
            }
            std::size_t lf;
            // Reads only while no complete line is buffered. With "abc\nde" in the buffer, lf is
            // 3: three bytes are parsed, four are erased and "de" stays for the next reply.
            while ((lf = buffer.find('\n')) == std::string::npos) {
                ssize_t n = ::read(fd, chunk, sizeof chunk);
                if (n <= 0) {
                    state.SkipWithError("read failed");
                    return;
                }
                buffer.append(chunk, static_cast<std::size_t>(n));
            }
            benchmark::DoNotOptimize(nlohmann::json::parse(std::string_view(buffer).substr(0, lf)));
            buffer.erase(0, lf + 1);
        }
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations() * kCallsPerIteration);
}
BENCHMARK(BM_BareSocketPingPong)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A mix of what the service sends: state snapshots, session changes, finished
// invocations, and approval requests with their resolution.
std::string event_burst(int events) {
    // Adjacent literals join, so these are five entries, each a single line without its newline.
    // The modulus in the loop below must match that count.
    const std::string lines[] = {
        R"({"event":"serve.state","enabled":true,"paused":false,"max_concurrent_requests":4,"max_services":2,)"
        R"("kv_quota_bytes":1073741824,"channel":"open","in_flight":1,"active_services":1,"kv_bytes_used":52428800})",
        R"({"event":"session.state","state":"connected"})",
        R"({"event":"invocation.finished","invocation_id":"inv-1","capability":"fs.read","outcome":"allowed",)"
        R"("prompted_user":false})",
        R"({"event":"approval.request","invocation_id":"inv-2","capability":"fs.read","description":"Read files",)"
        R"("risk":"read_sensitive","params_summary":"~/notes","attribution":{"origin":"agent","actor_name":"helper",)"
        R"("surface":"cli","stated_reason":"summarise"},"allow_remember":true,"prompt_timeout_seconds":60})",
        R"({"event":"approval.resolved","invocation_id":"inv-2"})",
    };
    std::string burst;
    // Entries go out in turn, so each approval request is followed directly by its resolution. A
    // count divisible by five, such as kBurst, gives equal shares (20,000 of each) and ends on a
    // resolution.
    for (int i = 0; i < events; ++i) burst.append(lines[i % 5]).push_back('\n');
    return burst;
}

constexpr int kBurst = 100'000;

void BM_RelayBurst(benchmark::State& state) {
    World world;
    auto burst = event_burst(kBurst);
    for (auto _ : state) {
        // Must be read before sending: events already relayed by the time of a later read would be
        // counted twice, and the wait would not end. The target also relies on at least one
        // emitted event per line.
        auto target = world.app.emitted.load() + kBurst;
        world.service.send_raw(burst);
        world.app.wait_for(target);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(burst.size()));
}
BENCHMARK(BM_RelayBurst)->UseRealTime()->Unit(benchmark::kMillisecond);

// Twenty bursts in a row; resident memory after the first and after the last.
void BM_SustainedFlood(benchmark::State& state) {
    World world;
    auto burst = event_burst(kBurst);
    double growth_kib = 0;
    std::size_t after_first = 0;
    for (auto _ : state) {
        for (int round = 0; round < 20; ++round) {
            auto target = world.app.emitted.load() + kBurst;
            world.service.send_raw(burst);
            world.app.wait_for(target);
            // The baseline is taken after one full burst, so memory that is first claimed under
            // load and then reused does not count as growth.
            if (round == 0) after_first = resident_kib();
        }
        // Both values become double before the subtraction, because unsigned numbers would wrap if
        // memory had shrunk: 30000 KiB down to 29600 gives -400.
        growth_kib = static_cast<double>(resident_kib()) - static_cast<double>(after_first);
    }
    state.counters["rss_after_first_kib"] = static_cast<double>(after_first);
    state.counters["rss_growth_kib"] = growth_kib;
    // Every burst ends by resolving the one approval id it uses, so a large number here would
    // point to requests piling up in the bridge.
    state.counters["pending_approvals"] = static_cast<double>(world.bridge->pending_approvals.get().size());
    // The 20 must match the number of rounds above: one iteration is 2,000,000 events.
    state.SetItemsProcessed(state.iterations() * 20 * kBurst);
}
// Runs one iteration only, because another would replace the baseline with one taken after twenty
// earlier bursts and hide their growth.
BENCHMARK(BM_SustainedFlood)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kestrune
