/*
 * Sends event lines from a fake service and checks what the bridge stores, emits to its windows,
 * does to the approval window and the tray, and logs. RelayHarness::push is the usual way in: it
 * sends events followed by a marker and returns once the marker has been relayed, so lists and
 * emitted events can be read straight away. Showing the approval window happens on the main thread
 * and is therefore waited for separately. Sign-in expiry reads a clock that the tests set by hand;
 * it is static and so shared by every RelayHarness in the process, while the marker count and the
 * recorded tray calls belong to one harness.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "fakes/bridge_harness.hpp"
#include "socket/relay.hpp"

namespace kestrune {
namespace {

using testing::BridgeHarness;
using testing::HarnessOptions;
using testing::LogCapture;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// A complete approval event. What the windows receive is the same fields in the same order without
// the event key.
Json approval(const std::string& id) {
    return {{"event", "approval.request"},
            {"invocation_id", id},
            {"capability", "fs.read"},
            {"description", "Read files"},
            {"risk", "read_sensitive"},
            {"params_summary", "~/notes"},
            {"attribution", {{"origin", "agent"}, {"actor_name", "helper"}, {"surface", "cli"}, {"stated_reason", "why"}}},
            {"allow_remember", true}};
}

// Leaves out the browser, address, hub and time fields, so tests see what the reader fills in for
// them. One choice is negative to show that the values are signed.
Json sign_in_request(const std::string& id, std::uint64_t expires_in_ms = 60000) {
    return {{"event", "sign_in.request"}, {"sign_in_id", id}, {"choices", {7, -3}}, {"expires_in_ms", expires_in_ms}};
}

// A harness whose fake service is connected, with the approval window hidden
// and the application in the background.
struct RelayHarness : BridgeHarness {
    // The base is built unconnected so that the tray hook is in place before the connection can
    // call it.
    RelayHarness() : BridgeHarness(options()) {
        state->refresh_tray_status = [this](std::string_view bridge_state, std::optional<std::string> session) {
            std::lock_guard lock(tray_mutex);
            tray_calls.emplace_back(std::string(bridge_state), std::move(session));
        };
        start_connection();
        // Throws because GoogleTest's fatal assertions return from the enclosing function and
        // cannot be used in a constructor.
        if (!wait_connected()) throw std::runtime_error("not connected");
        (void)app->set_activation_policy(shell::ActivationPolicy::Accessory);
    }
    // Static because it is called to build the base, before any member of this object exists.
    static HarnessOptions options() {
        HarnessOptions o;
        o.connect = false;
        // Reads the shared clock at each call, so a test can move time forward while the
        // connection runs. The clock is atomic because test and bridge may touch it at the same
        // moment.
        o.timing.now = [] { return clock.load(); };
        return o;
    }

    // Pushes events, then a marker event, and waits until the marker has been
    // relayed: every event before it has been handled by then.
    void push(std::initializer_list<Json> events) {
        for (const auto& event : events) service.send_json(event);
        // A new number for each push keeps the marker of an earlier push from ending this wait too
        // soon.
        auto marker = "marker-" + std::to_string(++markers);
        // No approval with this id was ever queued, so the marker changes no list. It does add one
        // approval-resolved event per push, which matters to a test that counts that event.
        service.send_json(Json{{"event", "approval.resolved"}, {"invocation_id", marker}});
        if (!wait_until([&] {
                auto resolved = payloads("kestrune://approval-resolved");
                // Lines on one connection are handled in order, so once the marker is the latest
                // resolved event, everything sent before it is done.
                return !resolved.empty() && resolved.back()["invocation_id"] == marker;
            })) {
            throw std::runtime_error("events were not relayed");
        }
    }
    std::size_t count(std::string_view name) { return events(name).size(); }

    // Starts at the clock's epoch and keeps its last value from one test to the next. A test that
    // depends on time must set it before pushing.
    static inline std::atomic<std::chrono::steady_clock::time_point> clock{std::chrono::steady_clock::time_point{}};
    int markers = 0;
    // Guards tray_calls, which the hook appends to while the test body reads or clears it.
    std::mutex tray_mutex;
    std::vector<std::pair<std::string, std::optional<std::string>>> tray_calls;
};

TEST(Relay, ApprovalRequestsAreQueuedAsTheyComeAndResolvedById) {
    RelayHarness h;
    h.push({approval("inv-1"), approval("inv-1"), approval("inv-2")});
    EXPECT_EQ(h.bridge->pending_approvals.get().size(), 3u);  // no test for an equal id
    auto requests = h.events("kestrune://approval-request");
    ASSERT_EQ(requests.size(), 3u);
    // Compared as text and not as parsed JSON, which pins the order of the fields as well as their
    // values.
    EXPECT_EQ(requests[0].payload,
              R"({"invocation_id":"inv-1","capability":"fs.read","description":"Read files","risk":"read_sensitive",)"
              R"("params_summary":"~/notes","attribution":{"origin":"agent","actor_name":"helper","surface":"cli",)"
              R"("stated_reason":"why"},"allow_remember":true})");
    // Raised from the main thread, once for the burst.
    EXPECT_TRUE(BridgeHarness::wait_until([&] {
        auto window = h.app->window("approval");
        return window->shown && window->focused;
    }));
    // The constructor put the application in the background with Accessory, so Regular can only
    // come from raising the window.
    EXPECT_EQ(h.app->activation_policy(), shell::ActivationPolicy::Regular);
    EXPECT_EQ(h.app->emitted_to("approval").size(), h.app->emitted_to("main").size());  // every window

    h.push({{{"event", "approval.resolved"}, {"invocation_id", "inv-1"}}});
    auto left = h.bridge->pending_approvals.get();
    // Resolving removes every entry with the id: of the three queued, both inv-1 entries go at
    // once.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].invocation_id, "inv-2");
}

TEST(Relay, HostActionAndKeyHolderRequestsFollowTheSameRules) {
    struct Kind {
        Json request;
        Json resolved;
        std::string request_event;
        std::string resolved_event;
        // Each kind has its own list with its own entry type, so the row carries a function that
        // returns only the size.
        std::function<std::size_t(Bridge&)> pending;
    };
    std::vector<Kind> kinds = {
        {{{"event", "host_action.request"}, {"request_id", "h1"}, {"action", "free_model_space"}},
         {{"event", "host_action.resolved"}, {"request_id", "h1"}, {"outcome", "done"}},
         "kestrune://host-action-request",
         "kestrune://host-action-resolved",
         [](Bridge& b) { return b.pending_host_actions.get().size(); }},
        {{{"event", "keeper.request"}, {"id", "k1"}, {"title", "Use a key"}, {"body", "helper wants key"}},
         {{"event", "keeper.resolved"}, {"id", "k1"}, {"answer", "allow"}},
         "kestrune://keeper-request",
         "kestrune://keeper-resolved",
         [](Bridge& b) { return b.pending_keeper_requests.get().size(); }},
    };
    for (const auto& kind : kinds) {
        // A fresh harness for each kind, so that counts and window state start from nothing.
        RelayHarness h;
        h.push({kind.request, kind.request});
        EXPECT_EQ(kind.pending(*h.bridge), 2u) << kind.request_event;
        EXPECT_EQ(h.count(kind.request_event), 2u);
        EXPECT_TRUE(BridgeHarness::wait_until([&] { return h.app->window("approval")->shown; })) << kind.request_event;
        h.push({kind.resolved, kind.resolved});  // the second finds nothing and is relayed all the same
        EXPECT_EQ(kind.pending(*h.bridge), 0u) << kind.resolved_event;
        auto resolved = kind.resolved;
        // The relayed payload is the event without its routing key, so that key is taken off
        // before comparing.
        resolved.erase("event");
        EXPECT_EQ(h.payloads(kind.resolved_event), (std::vector<Json>{resolved, resolved}));
    }
}

TEST(Relay, ASignInIsStoredOnceAndOneThatExpiresAtOnceLeavesNoTrace) {
    RelayHarness h;
    h.push({sign_in_request("s1"), sign_in_request("zero", 0)});
    ASSERT_EQ(h.count("kestrune://sign-in-request"), 1u);
    // Fields absent from the event come out as empty strings and zeros, not left out.
    EXPECT_EQ(h.events("kestrune://sign-in-request")[0].payload,
              R"({"sign_in_id":"s1","choices":[7,-3],"browser":"","ip_address":"","signing_in_to":"",)"
              R"("requested_at_unix_ms":0,"expires_at_unix_ms":0,"expires_in_ms":60000})");

    // A repeat is neither stored, announced nor allowed to bring the window forward.
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return h.app->window("approval")->shown; }));
    (void)h.app->hide_window("approval");
    h.push({sign_in_request("s1")});
    EXPECT_EQ(h.bridge->pending_sign_ins.get().size(), 1u);
    EXPECT_EQ(h.count("kestrune://sign-in-request"), 1u);
    EXPECT_FALSE(h.app->window("approval")->shown);

    // The second id is unknown and carries no outcome. It is still relayed, with the outcome as an
    // empty string.
    h.push({{{"event", "sign_in.resolved"}, {"sign_in_id", "s1"}, {"outcome", "approved"}},
            {{"event", "sign_in.resolved"}, {"sign_in_id", "nobody"}}});
    EXPECT_TRUE(h.bridge->pending_sign_ins.get().empty());
    EXPECT_EQ(h.payloads("kestrune://sign-in-resolved"),
              (std::vector<Json>{{{"sign_in_id", "s1"}, {"outcome", "approved"}},
                                 {{"sign_in_id", "nobody"}, {"outcome", ""}}}));
}

TEST(Relay, SignInsExpireOnTheMonotonicClockFromWhenTheyWereStored) {
    RelayHarness h;
    auto start = std::chrono::steady_clock::time_point{} + 1h;
    // Must be set before the push, because an entry's lifetime counts from the clock reading when
    // it is stored.
    RelayHarness::clock = start;
    h.push({sign_in_request("s1", 60000)});
    RelayHarness::clock = start + 5s;
    h.push({sign_in_request("s2", 1000)});

    // s1 was stored at 0 s with 60 s to live, so 45 s remain. s2 was stored at 5 s with 1 s to
    // live and ran out at 6 s.
    RelayHarness::clock = start + 15s;
    // Does two jobs: it removes expired entries from the bridge and returns copies of the others
    // with expires_in_ms lowered to the time left.
    auto listed = prune_expired_sign_ins(*h.bridge);
    ASSERT_EQ(listed.size(), 1u);  // s2 ran out after a second
    EXPECT_EQ(listed[0].sign_in_id, "s1");
    EXPECT_EQ(listed[0].expires_in_ms, 45000u);
    EXPECT_EQ(h.bridge->pending_sign_ins.get().at(0).request.expires_in_ms, 60000u);  // the stored entry is untouched

    // Exactly 60 s after storing, the remaining time is zero, and that already counts as expired.
    RelayHarness::clock = start + 60s;
    EXPECT_TRUE(prune_expired_sign_ins(*h.bridge).empty());
    EXPECT_TRUE(h.bridge->pending_sign_ins.get().empty());
    EXPECT_EQ(h.count("kestrune://sign-in-resolved"), 0u);  // expiry is silent
}

TEST(Relay, SessionStateRefreshesTheTrayEvenWhenTheBridgeStateStays) {
    RelayHarness h;
    {
        std::lock_guard lock(h.tray_mutex);
        // Drops the calls recorded while connecting, so that only those caused by session events
        // are compared.
        h.tray_calls.clear();
    }
    h.push({{{"event", "session.state"}, {"state", "offline"}}, {{"event", "session.state"}, {"state", "revoked"}}});
    EXPECT_EQ(h.payloads("kestrune://session-state"),
              (std::vector<Json>{{{"state", "offline"}}, {{"state", "revoked"}}}));
    std::lock_guard lock(h.tray_mutex);
    // The bridge state is connected in both calls; only the session part differs, so the refresh
    // cannot depend on the bridge state changing.
    EXPECT_EQ(h.tray_calls, (std::vector<std::pair<std::string, std::optional<std::string>>>{
                                {"connected", "offline"}, {"connected", "revoked"}}));
}

TEST(Relay, StateEventsAndFinishedInvocationsArePassedOn) {
    RelayHarness h;
    // The event carries no fields at all, yet the payload has the full set of 13, filled with
    // defaults that are not all false or zero: pause_on_battery is true.
    h.push({{{"event", "serve.state"}},
            {{"event", "invocation.finished"},
             {"invocation_id", "i"},
             {"capability", "fs.read"},
             {"outcome", "allowed"},
             {"prompted_user", true}}});
    auto serve = h.payloads("kestrune://serve-state");
    ASSERT_EQ(serve.size(), 1u);
    EXPECT_EQ(serve[0].size(), 13u);
    EXPECT_EQ(serve[0]["pause_on_battery"], true);
    EXPECT_EQ(h.payloads("kestrune://invocation-finished"),
              (std::vector<Json>{{{"invocation_id", "i"}, {"capability", "fs.read"}, {"outcome", "allowed"},
                                  {"prompted_user", true}}}));
    EXPECT_TRUE(h.bridge->pending_approvals.get().empty());
}

TEST(Relay, LabEventsGoToTheMainWindowOnly) {
    LogCapture logs("warn");
    RelayHarness h;
    Json progress{{"event", "train.progress"}, {"job", "j1"}, {"step", 3}};
    h.push({progress, {{"event", "studio."}}});
    auto lab = h.app->emitted_to("main");
    std::vector<Json> payloads;
    for (const auto& e : lab) {
        if (e.event == "kestrune://lab") payloads.push_back(Json::parse(e.payload));
    }
    // A lab payload is the whole line with its event key still in it, unlike the other events,
    // which lose that key on the way.
    EXPECT_EQ(payloads, std::vector<Json>{progress});
    for (const auto& e : h.app->emitted_to("approval")) EXPECT_NE(e.event, "kestrune://lab");
    // Only the prefix is not a lab event: it is read as an event and fails.
    EXPECT_EQ(logs.matching("unrecognised event from kestruned").size(), 1u);
}

TEST(Relay, DroppedLinesAreLoggedCutShortAndTheConnectionStays) {
    LogCapture logs("warn");
    RelayHarness h;
    std::string long_garbage(10000, 'g');
    // One line for each way to fail: not JSON, JSON that is not an object (twice), an event that
    // is not a string, an id that is not a string, and a long object with neither key.
    for (const auto& line : {std::string("not json"), std::string("[1,2]"), std::string("42"),
                             std::string(R"({"event":7})"), std::string(R"({"id":7,"ok":true})"),
                             "{\"neither\":\"" + long_garbage + "\"}"}) {
        h.service.send(line);
    }
    // Sends the marker alone, which makes sure that all six lines have been handled before the log
    // is read.
    h.push({});
    auto warned = logs.matching(", ignoring");
    ASSERT_EQ(warned.size(), 6u);
    EXPECT_NE(warned[0].find("malformed line from kestruned"), std::string::npos);
    EXPECT_NE(warned[1].find("neither \"event\" nor \"id\""), std::string::npos);
    EXPECT_NE(warned[3].find("unrecognised event from kestruned"), std::string::npos);
    EXPECT_NE(warned[4].find("malformed response from kestruned"), std::string::npos);
    // The line is over 10000 bytes long, so staying under 1000 shows that the log quotes only a
    // part of it.
    EXPECT_LT(warned[5].size(), 1000u);
    EXPECT_EQ(h.bridge->state.get().state, "connected");
    EXPECT_EQ(h.service.connections(), 1);
}

TEST(Relay, EachListKeepsAtMostAThousandEntriesDroppingTheOldest) {
    LogCapture logs("warn");
    RelayHarness h;
    // The bound is inclusive, so 1001 approvals go out, inv-0 to inv-1000. That is one more than
    // the list holds, and exactly one entry, inv-0, has to give way.
    for (int i = 0; i <= static_cast<int>(kMaxPendingRequests); ++i) {
        h.service.send_json(approval("inv-" + std::to_string(i)));
    }
    h.push({});
    auto pending = h.bridge->pending_approvals.get();
    ASSERT_EQ(pending.size(), kMaxPendingRequests);
    EXPECT_EQ(pending.front().invocation_id, "inv-1");
    EXPECT_EQ(pending.back().invocation_id, "inv-1000");
    auto warned = logs.matching("more than 1000 pending approval requests, dropping the oldest");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].find("inv-0"), std::string::npos);
}

TEST(Relay, AFloodOfRequestsIsSummedUpInTheLogNotWarnedPerDrop) {
    LogCapture logs("warn");
    RelayHarness h;
    constexpr std::size_t kOver = 3000;
    std::string burst;
    // Built as one string and sent in one go, so the requests arrive as fast as the reader can
    // take them. Ids run from f-0 to f-3999; the newest 1000 stay, so the front of the list is
    // f-3000.
    for (std::size_t i = 0; i < kMaxPendingRequests + kOver; ++i) burst += approval("f-" + std::to_string(i)).dump() + "\n";
    // Taken before sending, so the measured time covers the whole flood and the limit on log lines
    // is never set too low.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(h.service.send_raw(burst));
    h.push({});
    EXPECT_EQ(h.bridge->pending_approvals.get().size(), kMaxPendingRequests);
    EXPECT_EQ(h.bridge->pending_approvals.get().front().invocation_id, "f-3000");
    EXPECT_TRUE(BridgeHarness::wait_until([&] { return h.app->window("approval")->shown; }));

    auto dropped_in_log = [&] {
        std::size_t sum = 0;
        for (const auto& line : logs.matching("more than 1000 pending approval requests, dropping the oldest")) {
            auto at = line.find("dropped=");
            // Skips the eight characters of dropped= and reads the number after it; std::stoul
            // stops at the first character that is not a digit. The sum over all reports must
            // reach 3000.
            if (at != std::string::npos) sum += std::stoul(line.substr(at + 8));
        }
        return sum;
    };
    // Every drop is in the log once the last report is out, however long the flood took.
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return dropped_in_log() == kOver; })) << dropped_in_log();
    auto warned = logs.matching("dropping the oldest");
    // One line at once, then at most one an interval: a slow run may have
    // more lines, never one a drop.
    const auto intervals = (std::chrono::steady_clock::now() - started) / kDropReportInterval;
    // Dividing two durations gives whole intervals, rounded down: after two and a half intervals
    // the limit is 1 + 2 = 3 lines.
    EXPECT_LE(warned.size(), 1u + static_cast<std::size_t>(intervals)) << "after " << intervals << " intervals";
    // The first report goes out with the first drop, so it names the oldest entry.
    EXPECT_NE(warned.front().find("id=f-0"), std::string::npos) << warned.front();
}

TEST(Relay, PendingListsSurviveALostConnection) {
    RelayHarness h;
    h.push({approval("inv-1"), sign_in_request("s1")});
    h.service.close_connection();
    // The second connection is awaited before the state, which could otherwise still read
    // connected from the first one.
    ASSERT_TRUE(h.service.wait_for_connections(2));
    ASSERT_TRUE(h.wait_connected());
    EXPECT_EQ(h.bridge->pending_approvals.get().size(), 1u);
    EXPECT_EQ(h.bridge->pending_sign_ins.get().size(), 1u);  // no secret: nothing reconciles it
}

}  // namespace
}  // namespace kestrune
