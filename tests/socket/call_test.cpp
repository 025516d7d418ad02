/*
 * Runs bridge_call() against a FakeService and checks how each call ends: with a result, the
 * service's error, a time-out or a lost connection. A request goes out as one JSON line with an
 * id, the call waits in pending_replies, and the reply with the same id ends it. Many tests finish
 * by checking that pending_replies is empty, since an entry left behind would outlive its call.
 * The service is told how to treat an operation before the call is made, and call() blocks until
 * the call ends, so tests that act in between use spawn() and a future.
 */
#include <gtest/gtest.h>

#include "fakes/bridge_harness.hpp"
#include "socket/call.hpp"
#include "socket/channels.hpp"

namespace kestrune {
namespace {

using testing::BridgeHarness;
using testing::FakeService;
using testing::HarnessOptions;
using testing::LogCapture;
using namespace std::chrono_literals;

CallResult call(BridgeHarness& h, protocol::Request request) {
    return h.run(bridge_call(h.bridge, std::move(request)));
}

// A success becomes an error with the code "(none)", so a comparison with an expected error fails
// with a readable message and error() is not read from a result that has none.
CommandError error_of(const CallResult& result) {
    return result ? CommandError{"(none)", "the call succeeded"} : result.error();
}

const CommandError kDisconnected{"bridge_disconnected", "not connected to the kestrune background service"};
const CommandError kTimeout{"bridge_timeout", "the background service did not respond in time"};

// Calls give up after 200 ms instead of 10 s.
HarnessOptions short_timeout() {
    HarnessOptions options;
    options.timing.call_timeout = 200ms;
    return options;
}

TEST(BridgeCall, WritesOneLineWithIdOpAndParameters) {
    BridgeHarness h;
    ASSERT_TRUE(h.wait_connected());
    // Set before the call, because call() does not return until the reply is in.
    h.service.answer("killswitch.set", {{"engaged", true}});
    auto result = call(h, protocol::req::KillswitchSet{.engaged = true});
    ASSERT_TRUE(result) << error_of(result);
    EXPECT_EQ(*result, (nlohmann::json{{"engaged", true}}));
    auto sent = h.service.requests("killswitch.set");
    ASSERT_EQ(sent.size(), 1u);
    // Exactly id, op and the one parameter: an extra member in the request would fail here.
    EXPECT_EQ(sent[0].size(), 3u);
    EXPECT_EQ(sent[0]["engaged"], true);
    EXPECT_TRUE(sent[0]["id"].is_string());
    EXPECT_TRUE(h.bridge->pending_replies.get().empty());
}

TEST(BridgeCall, TurnsEachReplyShapeIntoItsResult) {
    struct Case {
        const char* name;
        nlohmann::json reply;  // without "id"
        CallResult expected;
    };
    std::vector<Case> cases = {
        {"ok with result", {{"ok", true}, {"result", {1, 2}}}, nlohmann::json{1, 2}},
        {"ok without result", {{"ok", true}}, nlohmann::json()},
        {"ok with null result", {{"ok", true}, {"result", nullptr}}, nlohmann::json()},
        {"ok beside an error", {{"ok", true}, {"result", 5}, {"error", {{"code", "c"}, {"message", "m"}}}},
         nlohmann::json(5)},
        {"failure with error",
         {{"ok", false}, {"error", {{"code", "grant_missing"}, {"message", "no such grant"}}}},
         unexpected(CommandError{"grant_missing", "no such grant"})},
        {"failure with null error", {{"ok", false}, {"error", nullptr}},
         unexpected(CommandError{"unknown", "the daemon reported failure with no error detail"})},
        {"failure without error", {{"ok", false}, {"result", 1}},
         unexpected(CommandError{"unknown", "the daemon reported failure with no error detail"})},
    };
    BridgeHarness h;
    ASSERT_TRUE(h.wait_connected());
    for (const auto& c : cases) {
        h.service.respond("status", [reply = c.reply](const nlohmann::json& request) {
            // The id differs from call to call, so it is copied from the request into a fresh copy
            // of the reply.
            auto line = reply;
            line["id"] = request["id"];
            return std::optional<std::string>(line.dump());
        });
        auto result = call(h, protocol::req::Status{});
        // Fatal, because the lines below read the value or the error of both sides and need them
        // to agree on which one is there.
        ASSERT_EQ(result.has_value(), c.expected.has_value()) << c.name;
        if (result) EXPECT_EQ(*result, *c.expected) << c.name;
        else EXPECT_EQ(result.error(), c.expected.error()) << c.name;
    }
}

TEST(BridgeCall, MatchesRepliesByIdWhenTheyArriveOutOfOrder) {
    BridgeHarness h;
    ASSERT_TRUE(h.wait_connected());
    // Stalled operations are received but not answered, which keeps both calls waiting until the
    // test replies by hand in its own order.
    h.service.stall("grants.list");
    h.service.stall("status");
    auto first = h.spawn(bridge_call(h.bridge, protocol::req::GrantsList{}));
    auto second = h.spawn(bridge_call(h.bridge, protocol::req::Status{}));
    auto grants = h.service.wait_for_request("grants.list");
    auto status = h.service.wait_for_request("status");
    ASSERT_TRUE(grants && status);
    EXPECT_NE((*grants)["id"], (*status)["id"]);
    // Answer the second call first, with a reply for nobody in between.
    h.service.send(FakeService::ok_reply((*status)["id"], "status-result"));
    h.service.send(FakeService::ok_reply("not-a-waiting-id", "stray"));
    h.service.send(FakeService::ok_reply((*grants)["id"], "grants-result"));
    // Waiting with a limit comes before get(), which would otherwise block the whole run if a
    // reply were lost.
    ASSERT_EQ(first.wait_for(testing::kHangGuard), std::future_status::ready);
    ASSERT_EQ(second.wait_for(testing::kHangGuard), std::future_status::ready);
    auto grants_result = first.get();
    auto status_result = second.get();
    ASSERT_TRUE(grants_result && status_result);
    EXPECT_EQ(*grants_result, "grants-result");
    EXPECT_EQ(*status_result, "status-result");
}

TEST(BridgeCall, TimesOutAndDropsTheLateReplySilently) {
    // Captured from debug level up, so that even a quiet "ignoring" line about the late reply
    // would be seen.
    LogCapture logs("debug");
    BridgeHarness h(short_timeout());
    ASSERT_TRUE(h.wait_connected());
    h.service.stall("status");
    auto started = std::chrono::steady_clock::now();
    auto result = call(h, protocol::req::Status{});
    // The clock starts before the call is made, so the measured time can't fall short of the
    // deadline unless the call gave up early.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 200ms);
    EXPECT_EQ(error_of(result), kTimeout);
    EXPECT_TRUE(h.bridge->pending_replies.get().empty());

    // The reply that comes after the deadline finds nobody and leaves no trace.
    auto late = h.service.requests("status").at(0)["id"];
    h.service.send(FakeService::ok_reply(late, "late"));
    // An event after it, once relayed, proves the late line was read.
    h.service.send_json({{"event", "approval.resolved"}, {"invocation_id", "after-the-late-reply"}});
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return !h.payloads("kestrune://approval-resolved").empty(); }));
    EXPECT_TRUE(logs.matching("ignoring").empty());
    EXPECT_EQ(h.bridge->state.get().state, "connected");
}

TEST(BridgeCall, AFaultyReplyNamingTheCallEndsItAtOnceWithTheServicesCode) {
    using namespace std::string_literals;
    LogCapture logs("warn");
    // A deadline far beyond the wait below: only the reply can end the call.
    HarnessOptions options;
    options.timing.call_timeout = 24h;
    BridgeHarness h(options);
    ASSERT_TRUE(h.wait_connected());
    struct Case {
        std::string after_id;  // the rest of the line after {"id":"…"
        CommandError expected;
    };
    const CommandError unreadable{"bridge_bad_answer", "the background service sent a reply that could not be read"};
    // The first error lacks its message, so its code is kept and only the text is replaced. In the
    // second, 1e400 is beyond the range of a double (about 1.8e308). The third has a raw NUL
    // inside a string, which JSON forbids; the s suffix keeps the characters after that NUL, where
    // a plain literal would end.
    const std::vector<Case> cases = {
        {R"(,"ok":false,"error":{"code":"vault_unreachable"}})",
         {"vault_unreachable", "the background service sent a reply that could not be read"}},
        {R"(,"ok":true,"result":1e400})", unreadable},
        {",\"ok\":true,\"result\":\"a\0b\"}"s, unreadable},
    };
    for (const auto& c : cases) {
        h.service.respond("status", [after = c.after_id](const nlohmann::json& request) {
            // Joined as text because these lines are not all valid JSON and so could not come from
            // dump(). The id stands before the faulty part.
            return std::optional<std::string>("{\"id\":" + request["id"].dump() + after);
        });
        // Spawned and not run with call(), which would block for the 24 hours if the reply failed
        // to end it.
        auto pending = h.spawn(bridge_call(h.bridge, protocol::req::Status{}));
        ASSERT_EQ(pending.wait_for(30s), std::future_status::ready) << c.after_id;
        EXPECT_EQ(error_of(pending.get()), c.expected) << c.after_id;
    }
    EXPECT_TRUE(h.bridge->pending_replies.get().empty());
    EXPECT_EQ(logs.matching("ending its call").size(), cases.size());
    // The connection stays up for the next call.
    h.service.answer("grants.list", "next");
    auto next = call(h, protocol::req::GrantsList{});
    ASSERT_TRUE(next) << error_of(next);
    EXPECT_EQ(*next, "next");
}

TEST(BridgeCall, AFaultyReplyForNobodyIsDroppedWithAWarning) {
    LogCapture logs("warn");
    BridgeHarness h;
    ASSERT_TRUE(h.wait_connected());
    // The same fault as a missing message above, but with an id that no call waits for: there is
    // nothing to end, so the line is only logged and the connection goes on.
    h.service.send(R"({"id":"not-a-waiting-id","ok":false,"error":{"code":"c"}})");
    h.service.answer("grants.list", "next");
    auto next = call(h, protocol::req::GrantsList{});  // proves the faulty line was read
    ASSERT_TRUE(next) << error_of(next);
    EXPECT_EQ(logs.matching("missing field `message`, ignoring").size(), 1u);
}

TEST(BridgeCall, EveryWaitingCallFailsAtOnceWhenTheServiceCloses) {
    HarnessOptions options;
    options.timing.call_timeout = std::chrono::minutes(5);  // "at once" must not mean "after the time-out"
    BridgeHarness h(std::move(options));
    ASSERT_TRUE(h.wait_connected());
    h.service.stall("status");
    std::vector<std::future<CallResult>> waiting;
    for (int i = 0; i < 3; ++i) waiting.push_back(h.spawn(bridge_call(h.bridge, protocol::req::Status{})));
    // All three requests must have arrived before the close. A call made after it would fail for
    // want of a connection, which is another path than ending a call already waiting.
    ASSERT_TRUE(h.service.wait_for_request("status", 3));
    h.service.close_connection();
    for (auto& call : waiting) {
        ASSERT_EQ(call.wait_for(testing::kHangGuard), std::future_status::ready);
        EXPECT_EQ(error_of(call.get()), kDisconnected);
    }
    EXPECT_TRUE(h.bridge->pending_replies.get().empty());
}

TEST(BridgeCall, FailsAtOnceWithoutAConnectionAndSendsNothing) {
    HarnessOptions options;
    options.connect = false;
    BridgeHarness h(std::move(options));
    EXPECT_EQ(error_of(call(h, protocol::req::Status{})), kDisconnected);
    EXPECT_TRUE(h.bridge->pending_replies.get().empty());
    // The call does not try to connect by itself: no connection means an immediate error.
    EXPECT_EQ(h.service.connections(), 0);
}

TEST(BridgeCall, ReadsRepliesEndedByCrLfAmongBlankLines) {
    LogCapture logs("warn");
    BridgeHarness h;
    ASSERT_TRUE(h.wait_connected());
    h.service.respond("status", [](const nlohmann::json& request) {
        // Three blank lines come first, made of a carriage return, spaces, and a tab with a
        // carriage return. The final "\r" joins the line feed sent after the reply, and must not
        // end up in the JSON or cause a warning.
        return std::optional<std::string>("\r\n   \n\t\r\n" + FakeService::ok_reply(request["id"], "crlf") + "\r");
    });
    auto result = call(h, protocol::req::Status{});
    ASSERT_TRUE(result) << error_of(result);
    EXPECT_EQ(*result, "crlf");
    EXPECT_TRUE(logs.lines().empty());
}

TEST(BridgeCall, ALastReplyWithoutLineFeedIsDeliveredBeforeTheClose) {
    BridgeHarness h;
    ASSERT_TRUE(h.wait_connected());
    h.service.stall("status");
    auto pending = h.spawn(bridge_call(h.bridge, protocol::req::Status{}));
    auto request = h.service.wait_for_request("status");
    ASSERT_TRUE(request);
    // send_raw() adds no line feed, so the reply is still an unfinished line when the connection
    // closes. It has to be handed over before the close fails the waiting calls, or this one would
    // end as disconnected.
    h.service.send_raw(FakeService::ok_reply((*request)["id"], "last words"));
    h.service.close_connection();
    ASSERT_EQ(pending.wait_for(testing::kHangGuard), std::future_status::ready);
    auto result = pending.get();
    ASSERT_TRUE(result) << error_of(result);
    EXPECT_EQ(*result, "last words");
}

TEST(BridgeCall, FailsAtOnceWhenTheWriterHasEnded) {
    HarnessOptions options;
    options.connect = false;
    BridgeHarness h(std::move(options));
    // A connection whose writer is gone: its channel is closed but still in the slot.
    auto closed = std::make_shared<LineChannel>(h.runtime.executor());
    closed->close();
    // Unlike a bridge that never connected, the slot is filled here, so a check for an empty slot
    // is not enough. The refused write itself must end the call and remove its entry; otherwise
    // the call would wait for its deadline and report a time-out.
    h.bridge->writer_slot.set(closed);
    EXPECT_EQ(error_of(call(h, protocol::req::Status{})), kDisconnected);
    EXPECT_TRUE(h.bridge->pending_replies.get().empty());
}

}  // namespace
}  // namespace kestrune
