/*
 * Runs a bridge against a fake service over the control socket and checks how it connects, backs
 * off, refuses an unsuitable peer or directory, and recovers from a lost connection. The
 * connection works alongside the test body, so tests act on the service and then poll with
 * wait_until, wait_connected or wait_for_connections before they assert. Back-off is observed
 * through a shared DelayLog filled by an injected wait function. Where an environment variable, a
 * file mode or a hook must be in place before the first attempt, the harness is built with connect
 * set to false and start_connection is called later. The last test goes through the application's
 * own builder instead of the harness.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include "app/startup.hpp"
#include "config/app_context.hpp"
#include "fakes/bridge_harness.hpp"
#include "socket/call.hpp"
#include "socket/channels.hpp"
#include "socket/pairing.hpp"
#include "socket/socket_path.hpp"

namespace kestrune {
namespace {

using testing::BridgeHarness;
using testing::HarnessOptions;
using testing::LogCapture;
using testing::ScopedEnv;
using namespace std::chrono_literals;

// Records every back-off delay and waits only a millisecond of it, so the
// spacing can be checked without waiting real seconds.
struct DelayLog {
    // Guards delays, which recorded_wait appends to from the connection's coroutine while the test
    // body polls size and at.
    std::mutex mutex;
    std::vector<std::uint32_t> delays;

    std::size_t size() {
        std::lock_guard lock(mutex);
        return delays.size();
    }
    // Returns a copy, so nothing refers into the vector after the lock is released. An index that
    // has not been recorded yet throws std::out_of_range, so callers first wait until enough
    // attempts have been made.
    std::uint32_t at(std::size_t i) {
        std::lock_guard lock(mutex);
        return delays.at(i);
    }
};

// The log is taken by value so that the coroutine frame keeps it alive across the suspension. The
// inner block ends before the first co_await: holding the mutex while suspended would stall every
// reader of the log for the length of the timer.
asio::awaitable<void> recorded_wait(std::shared_ptr<DelayLog> log, std::chrono::milliseconds delay) {
    {
        std::lock_guard lock(log->mutex);
        log->delays.push_back(static_cast<std::uint32_t>(delay.count()));
    }
    asio::steady_timer timer(co_await asio::this_coro::executor, 1ms);
    co_await timer.async_wait(use_nothrow);
}

// Jitter that always takes the top of the range, and recorded waits.
HarnessOptions recorded_backoff(const std::shared_ptr<DelayLog>& delays) {
    HarnessOptions options;
    // Returning the cap itself makes the delays exact, 500 then 1000 then 2000, so tests can
    // compare with equality instead of a range.
    options.connection.jitter = [](std::uint32_t cap) { return cap; };
    // The shared pointer is captured by value, so the log lives as long as the options that hold
    // this function.
    options.connection.wait = [delays](std::chrono::milliseconds d) { return recorded_wait(delays, d); };
    return options;
}

std::vector<nlohmann::json> states(BridgeHarness& h) { return h.payloads(kBridgeStateEvent); }

// Compares whole objects, so an event with another key or a slightly different detail does not
// match. It searches everything emitted so far and tells nothing about when or how often the state
// was announced.
bool announced_disconnect(BridgeHarness& h, const std::string& detail) {
    auto all = states(h);
    return std::find(all.begin(), all.end(), nlohmann::json{{"state", "disconnected"}, {"detail", detail}}) != all.end();
}

TEST(SocketPath, FollowsTheRuntimeDirectoryUnlessItIsBlank) {
    struct Case {
        const char* runtime_dir;
        std::string expected;
    };
    // A null runtime_dir leaves the variable unset, which must act like an empty or
    // whitespace-only value: all three fall back to /support. A trailing slash must not be
    // doubled, so /run/user/1000/ gives the same path as /run/user/1000.
    std::vector<Case> cases = {
        {nullptr, "/support/kestrune.sock"},
        {"", "/support/kestrune.sock"},
        {"  \t", "/support/kestrune.sock"},
        {"/run/user/1000", "/run/user/1000/kestrune.sock"},
        {"/run/user/1000/", "/run/user/1000/kestrune.sock"},
        {" /run/x", " /run/x/kestrune.sock"},  // kept untrimmed
    };
    for (const auto& c : cases) {
        ScopedEnv env("XDG_RUNTIME_DIR", c.runtime_dir);
        EXPECT_EQ(socket_path_string("/support"), c.expected) << (c.runtime_dir ? c.runtime_dir : "(unset)");
        // The flag has to agree with the path that was chosen: true for the first three rows,
        // false for the rest.
        EXPECT_EQ(socket_location("/support").in_fallback_dir, c.expected.starts_with("/support"));
    }
}

TEST(SocketPath, BackOffCapsDoubleUpToTenSeconds) {
    std::vector<std::uint32_t> caps;
    // The cap is 500 doubled once per attempt: attempt 4 gives 8000, and attempt 5 would give
    // 16000 but is held at 10000. The last value is the largest std::uint32_t, where a plain shift
    // or multiplication would overflow and must not bring the cap back down.
    for (std::uint32_t attempt : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 9u, 4'294'967'295u}) caps.push_back(backoff_cap_ms(attempt));
    EXPECT_EQ(caps, (std::vector<std::uint32_t>{500, 1000, 2000, 4000, 8000, 10000, 10000, 10000, 10000}));
}

TEST(Connection, ConnectsAndAnnouncesEachState) {
    BridgeHarness h;
    ASSERT_TRUE(h.wait_connected());
    auto announced = states(h);
    // Only a lower bound is needed, because the two states of interest are the first two ever
    // announced.
    ASSERT_GE(announced.size(), 2u);
    EXPECT_EQ(announced[0], (nlohmann::json{{"state", "connecting"}}));
    EXPECT_EQ(announced[1], (nlohmann::json{{"state", "connected"}}));
    // Every window hears it, not only the main one.
    EXPECT_FALSE(h.app->emitted_to("approval").empty());
}

TEST(Connection, BackOffGrowsWhileTheServiceIsAwayAndResetsAfterAConnect) {
    auto delays = std::make_shared<DelayLog>();
    auto options = recorded_backoff(delays);
    // With nothing listening each attempt fails at once, so the failure counter climbs without a
    // break.
    options.listen = false;
    BridgeHarness h(std::move(options));

    // Seven delays are enough to see the cap reached and then held: the sixth and the seventh are
    // both 10000.
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return delays->size() >= 7; }));
    std::vector<std::uint32_t> first;
    for (std::size_t i = 0; i < 7; ++i) first.push_back(delays->at(i));
    EXPECT_EQ(first, (std::vector<std::uint32_t>{500, 1000, 2000, 4000, 8000, 10000, 10000}));
    auto announced = states(h);
    ASSERT_GE(announced.size(), 4u);
    // A failed attempt announces two states, so a step of two walks over attempts; four entries
    // cover the first two.
    for (std::size_t i = 0; i < 4; i += 2) {
        EXPECT_EQ(announced[i], (nlohmann::json{{"state", "connecting"}}));
        EXPECT_EQ(announced[i + 1],
                  (nlohmann::json{{"state", "disconnected"}, {"detail", "cannot reach kestruned: No such file or directory"}}));
    }

    h.service.start_listening();
    ASSERT_TRUE(h.wait_connected());
    // Counted only after the connect, since further failures may have been logged between the
    // seventh delay and start_listening. The next delay recorded lands at exactly this index.
    auto before_close = delays->size();
    h.service.close_connection();
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return delays->size() > before_close; }));
    EXPECT_EQ(delays->at(before_close), 500u);  // the counter restarted with the connect
    EXPECT_TRUE(h.wait_connected());
    EXPECT_TRUE(announced_disconnect(h, "connection to kestruned closed"));
}

TEST(Connection, DefaultJitterStaysWithinTheCap) {
    auto delays = std::make_shared<DelayLog>();
    HarnessOptions options;
    options.listen = false;
    options.connection.wait = [delays](std::chrono::milliseconds d) { return recorded_wait(delays, d); };
    BridgeHarness h(std::move(options));
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return delays->size() >= 40; }));
    // The real jitter is random, so only the upper bound can be checked. No attempt succeeds here,
    // so the counter never resets and delay i belongs to attempt i: at most 500 for the first,
    // 4000 for the fourth, 10000 from the sixth on.
    for (std::size_t i = 0; i < 40; ++i) EXPECT_LE(delays->at(i), backoff_cap_ms(static_cast<std::uint32_t>(i)));
}

TEST(Connection, RefusesAPeerRunningAsAnotherUserAndSendsItNothing) {
    auto delays = std::make_shared<DelayLog>();
    auto options = recorded_backoff(delays);
    options.pairing_secret = "do-not-send";
    // The fake service runs in this process, so its peer uid is getuid(). Expecting the next uid
    // makes it a stranger without needing a second account.
    options.connection.expected_uid = ::getuid() + 1;
    options.connect = false;
    BridgeHarness h(std::move(options));
    // In the runtime directory: the fallback directory's owner check stays out of the way.
    ScopedEnv runtime_dir("XDG_RUNTIME_DIR", h.service.dir().c_str());
    h.start_connection();
    // A second connection shows that the first was given up and tried again, so the checks below
    // cover a whole refused attempt.
    ASSERT_TRUE(h.service.wait_for_connections(2));
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return delays->size() >= 2; }));
    auto detail = fmt::format("refusing the control socket: its peer runs as uid {}, not as this user (uid {})",
                              ::getuid(), ::getuid() + 1);
    EXPECT_TRUE(announced_disconnect(h, detail));
    EXPECT_EQ(delays->at(1), 1000u);  // a refusal counts as a failed attempt
    EXPECT_TRUE(h.service.lines().empty());
    EXPECT_FALSE(h.bridge->writer_slot.get());
    for (const auto& state : states(h)) EXPECT_NE(state["state"], "connected");
}

TEST(Connection, RefusesAFallbackDirectoryOthersCanWriteTo) {
    auto delays = std::make_shared<DelayLog>();
    // The lambda is called on the spot, because the options must be complete before the harness is
    // constructed.
    BridgeHarness h([&] {
        auto options = recorded_backoff(delays);
        options.connect = false;
        return options;
    }());
    // Set before start_connection, because the directory is examined ahead of connecting. That
    // order is what keeps the connection count at 0 below.
    ASSERT_EQ(::chmod(h.service.dir().c_str(), 0777), 0);
    h.start_connection();
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return delays->size() >= 1; }));
    EXPECT_TRUE(announced_disconnect(
        h, "refusing the control socket: " + h.service.dir().string() + " is writable by other users"));
    EXPECT_EQ(h.service.connections(), 0);
}

TEST(Connection, PrivateDirectoryCheck) {
    testing::FakeService service(false);
    EXPECT_TRUE(check_private_dir(service.dir(), ::getuid()));
    EXPECT_TRUE(check_private_dir(service.dir() / "missing", ::getuid()));  // connecting will say so
    auto foreign = check_private_dir(service.dir(), ::getuid() + 1);
    ASSERT_FALSE(foreign);
    EXPECT_NE(foreign.error().find("belongs to uid"), std::string::npos);
    // Mode 0720 gives the group write access and others nothing, so group write alone is enough
    // for a refusal.
    ASSERT_EQ(::chmod(service.dir().c_str(), 0720), 0);
    EXPECT_FALSE(check_private_dir(service.dir(), ::getuid()));
}

TEST(Connection, ALineOverTheLimitEndsTheConnectionWithAWarning) {
    LogCapture logs("warn");
    BridgeHarness h;
    ASSERT_TRUE(h.wait_connected());
    // Past 16 MiB (and a carriage return) with no line feed yet: noticed
    // without waiting for one.
    std::string huge(kMaxLineBytes + 2, 'x');
    ASSERT_TRUE(h.service.send_raw(huge));
    ASSERT_TRUE(h.service.wait_for_connections(2));  // reconnected
    auto warned = logs.matching("longer than 16777216 bytes, closing the connection");
    // One warning for the whole line, although its bytes arrive over many reads.
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_LT(warned[0].size(), 300u);  // the line itself is not in the log
    EXPECT_TRUE(h.wait_connected());
}

TEST(Connection, ALineTheReaderCannotTakeCostsThatLineAndNotTheConnection) {
    LogCapture logs("warn");
    BridgeHarness h;
    ASSERT_TRUE(h.wait_connected());
    using namespace std::string_literals;
    // 1e400 is well-formed JSON but larger than a double can hold (about 1.8e308), so it fails in
    // number conversion and not in syntax.
    ASSERT_TRUE(h.service.send_raw("{\"id\":\"x\",\"ok\":true,\"result\":1e400}\n"));  // out of range
    // The s suffix builds a std::string that counts the embedded NUL. As a plain literal the text
    // would end at the NUL, leaving a valid response with no garbage and no line feed.
    ASSERT_TRUE(h.service.send_raw("{\"id\":\"y\",\"ok\":true}\0garbage\n"s));        // a raw NUL
    h.service.answer("status", "up");
    // The answer travels behind both bad lines on the same stream, so receiving it proves they
    // have been read and passed over.
    auto status = h.run(bridge_call(h.bridge, protocol::req::Status{}));
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, "up");
    EXPECT_EQ(logs.matching("malformed line from kestruned").size(), 2u);
    EXPECT_EQ(h.service.connections(), 1) << "the same connection still serves";
    EXPECT_EQ(h.bridge->state.get().state, "connected");
}

TEST(Connection, InvalidUtf8EndsTheConnectionAndTheBridgeComesBack) {
    LogCapture logs("kestrune_ui::socket=debug");
    auto delays = std::make_shared<DelayLog>();
    BridgeHarness h(recorded_backoff(delays));
    ASSERT_TRUE(h.wait_connected());
    // 0xC3 opens a two-byte UTF-8 sequence, but a quote follows instead of a continuation byte.
    // Unlike a line that is merely bad JSON, this costs the connection.
    ASSERT_TRUE(h.service.send_raw("{\"event\":\"session.state\",\"state\":\"caf\xC3\"}\n"));
    ASSERT_TRUE(h.service.wait_for_connections(2));
    // Reconnecting comes after the wait, so with two connections seen this entry must exist. It is
    // 500 because the loss followed a successful connect.
    EXPECT_EQ(delays->at(0), 500u);
    EXPECT_EQ(logs.matching("control socket read error").size(), 1u);
    EXPECT_TRUE(h.events("kestrune://session-state").empty());
}

TEST(Connection, WriterSlotIsEmptiedBeforeDisconnectedIsAnnounced) {
    BridgeHarness h([] {
        HarnessOptions options;
        options.connect = false;
        return options;
    }());
    // The tray refresh runs right after each state is stored: sample the slot there.
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> seen;
    // Installed before start_connection so that the very first state is sampled too. The hook runs
    // on the connection's side, hence the lock around seen.
    h.state->refresh_tray_status = [&](std::string_view state, std::optional<std::string>) {
        std::lock_guard lock(mutex);
        seen.emplace_back(std::string(state), bool(h.bridge->writer_slot.get()));
    };
    h.start_connection();
    ASSERT_TRUE(h.wait_connected());
    h.service.close_connection();
    // Waiting for the second connection comes first: right after the close the stored state may
    // still say connected from the first one, and wait_connected alone could return too early.
    ASSERT_TRUE(h.service.wait_for_connections(2));
    ASSERT_TRUE(h.wait_connected());
    std::lock_guard lock(mutex);
    std::vector<std::string> order;
    for (auto& [state, slot_open] : seen) {
        order.push_back(state);
        // A state other than connected must find the slot empty, or a call made on hearing it
        // could still be handed the writer of a dead connection.
        if (state != "connected") {
            EXPECT_FALSE(slot_open) << state;
        }
    }
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5),
              (std::vector<std::string>{"connecting", "connected", "disconnected", "connecting", "connected"}));
}

}  // namespace
}  // namespace kestrune

namespace kestrune {
namespace {

TEST(Connection, TheSetUpStepStartsTheConnectionTask) {
    testing::FakeService service;
    ScopedEnv runtime_dir("XDG_RUNTIME_DIR", service.dir().c_str());
    ScopedEnv no_secret("KESTRUNE_PAIRING_SECRET", nullptr);
    // With the variable unset this also clears a secret kept by an earlier test in the same
    // process.
    take_pairing_secret_from_environment();
    // Declared empty and filled in later because two needs pull apart: the builder needs the
    // runtime to exist, yet the runtime must be destroyed first, and locals are destroyed in
    // reverse order of declaration.
    std::unique_ptr<shell::headless::HeadlessApp> app;
    Runtime runtime;  // destroyed before the shell that holds the bridge
    app = std::make_unique<shell::headless::HeadlessApp>(config::build_app_context(), make_builder(runtime),
                                                        on_run_event);
    ASSERT_TRUE(app->start());
    runtime.start(1);
    ASSERT_TRUE(service.wait_for_connections(1));
    auto state = app->state<AppState>();
    ASSERT_TRUE(state);
    EXPECT_TRUE(BridgeHarness::wait_until([&] { return state->bridge->state.get().state == "connected"; }));
    EXPECT_TRUE(app->window("main")->shown);
}

}  // namespace
}  // namespace kestrune
