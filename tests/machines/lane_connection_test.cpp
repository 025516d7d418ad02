/*
 * Exercises one lane, a connection that carries requests in turn and finds each reply by its id
 * among whatever else the service sends. The fixture scripts the service's raw lines, so tests can
 * put noise, late replies and oversized lines in front of an answer. Ids run lane-1, lane-2 and so
 * on for each connection, and many handlers use the id to tell which step of the test they are in;
 * an extra request on a lane would shift those steps. The last tests cover the end of the stream
 * and the checks made while connecting.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "console_fixture.hpp"
#include "console_lanes/lane_connection.hpp"

namespace kestrune::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// It has no arguments, so on the wire it is just an id and an op.
const protocol::Request kList = protocol::req::MachinesList{};

class LaneTest : public ConsoleTest {
protected:
    // A failed open is recorded as a test failure and gives null, so a test that goes on must not
    // use the lane. The user id is the one the socket's peer is expected to have.
    std::shared_ptr<LaneConnection> open(uid_t uid = ::getuid()) {
        auto opened = h.run(optional_of(open_lane_connection(h.service.dir(), uid)));
        EXPECT_TRUE(*opened) << opened->error();
        return *opened ? **opened : nullptr;
    }
    CallResult request(const std::shared_ptr<LaneConnection>& lane, std::chrono::milliseconds timeout = kHangGuard) {
        return run(lane_request(lane, kList, timeout));
    }
    // Answers machines.list with `lines` joined, the last without its line
    // feed (the fake service adds it).
    void answer_with(std::function<std::vector<std::string>(const std::string& id)> lines) {
        // The handler keeps its own copy of the callback, since it runs after this call has
        // returned. An empty list means that no reply is sent, which leaves the request waiting.
        h.service.respond("machines.list", [lines](const Json& request) -> std::optional<std::string> {
            auto all = lines(request["id"].get<std::string>());
            if (all.empty()) return std::nullopt;
            std::string joined;
            // The separator depends on the text so far being empty, so an empty line may stand in
            // the middle of the list but would be lost at its front.
            for (auto& line : all) joined += (joined.empty() ? "" : "\n") + line;
            return joined;
        });
    }

    // A request that the service holds, once it has reached the service.
    std::future<std::optional<CallResult>> held_request(const std::shared_ptr<LaneConnection>& lane) {
        // Stalling comes before the start, or the service could answer at once. Waiting for
        // arrival then guarantees that the request owns the connection when the caller goes on.
        h.service.stall("machines.list");
        auto held = start(lane_request(lane, kList, kHangGuard));
        EXPECT_TRUE(h.service.wait_for_request("machines.list"));
        return held;
    }
    // The wait is bounded so that a lost reply fails the test instead of hanging it. The future is
    // consumed, so call this once for each request.
    static CallResult outcome(std::future<std::optional<CallResult>>& pending) {
        if (pending.wait_for(kHangGuard) != std::future_status::ready) throw std::runtime_error("the request never ended");
        return *pending.get();
    }

    using Lines = std::function<std::vector<std::string>(const std::string& id)>;
    // The first request meets `at_limit` and is answered, the second meets
    // `over_limit` and fails with `refusal`; the third finds the connection
    // still usable, the rest of the second's conversation passed over.
    void expect_limit(Lines at_limit, Lines over_limit, const Json& accepted, const CommandError& refusal) {
        // The ids select the step, which works only because all three requests go over one new
        // lane in order.
        answer_with([=](const std::string& id) {
            if (id == "lane-1") return at_limit(id);
            if (id == "lane-2") return over_limit(id);
            return std::vector<std::string>{FakeService::ok_reply(id, "after")};
        });
        auto lane = open();
        auto first = request(lane);
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(*first, accepted);
        EXPECT_EQ(error_of(request(lane)), refusal);
        auto after = request(lane);
        ASSERT_TRUE(after) << after.error();
        EXPECT_EQ(*after, "after");
    }
};

// A reply whose line, its line feed included, is exactly `bytes` long.
std::string reply_of_length(const std::string& id, std::size_t bytes) {
    // One byte is set aside for the line feed. With id "lane-1" the head is 35 bytes and the tail
    // 2, so a length of 100 gives 62 filler bytes, a 99-byte line and its line feed. A length too
    // small for head, tail and line feed would wrap the unsigned subtraction.
    std::string head = R"({"id":")" + id + R"(","ok":true,"result":")";
    std::string tail = R"("})";
    return head + std::string(bytes - 1 - head.size() - tail.size(), 'x') + tail;
}

TEST_F(LaneTest, RequestsCountFromOnePerConnection) {
    auto first = open();
    auto second = open();
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(request(first));
    EXPECT_TRUE(request(first));
    EXPECT_TRUE(request(second));
    std::vector<std::string> ids;
    for (auto& sent : h.service.requests("machines.list")) ids.push_back(sent["id"]);
    // The second connection starts again at lane-1, so an id is unique only within its own
    // connection.
    EXPECT_EQ(ids, (std::vector<std::string>{"lane-1", "lane-2", "lane-1"}));
    EXPECT_EQ(h.service.requests().front(), (Json{{"id", "lane-1"}, {"op", "machines.list"}}));
}

TEST_F(LaneTest, PassesOverEverythingButItsOwnReply) {
    answer_with([](const std::string& id) {
        // Every line but the last has to be skipped without ending the request, even those that
        // carry its id but cannot be read as a reply. The zero byte is built as a string of length
        // one because a plain literal would end there. The last line is accepted despite its
        // leading spaces and trailing carriage return.
        return std::vector<std::string>{
            "not json at all",
            "\xff\xfe{broken utf-8",
            "",
            R"({"event":"approval.request","id":")" + id + R"("})",  // an event, even with this id
            R"({"event":null})",
            FakeService::ok_reply("lane-0", "stale"),
            R"({"id":1,"ok":true,"result":"number id"})",
            R"({"ok":true,"result":"no id"})",
            R"(["id","ok"])",
            R"({"id":")" + id + R"(","ok":"yes"})",  // its id, but no readable reply
            R"({"id":")" + id + R"(","ok":true,"result":1e400})",  // a number out of range
            R"({"id":")" + id + R"(","ok":true})" + std::string(1, '\0') + "garbage",
            "  " + FakeService::ok_reply(id, Json{{"machines", Json::array({"m1"})}}) + "\r",
        };
    });
    auto lane = open();
    expect_result(request(lane), (Json{{"machines", Json::array({"m1"})}}));
}

// The ok flag alone picks the outcome: an error beside ok true is ignored, a missing result
// becomes null, and ok false without an error gets a stock one.
TEST_F(LaneTest, ReplyFormsGiveTheResultOrTheError) {
    struct Case {
        std::string reply_tail;  // after {"id":"lane-N",
        CallResult expected;
    };
    std::vector<Case> cases{
        {R"("ok":true,"result":{"a":1}})", Json{{"a", 1}}},
        {R"("ok":true})", Json()},
        {R"("ok":true,"result":7,"error":{"code":"x","message":"y"}})", Json(7)},
        {R"("ok":false,"error":{"code":"machine_gone","message":"The machine is gone."}})",
         unexpected(CommandError::make("machine_gone", "The machine is gone."))},
        {R"("ok":false})",
         unexpected(CommandError::make("unknown", "the background service reported failure with no detail"))},
    };
    auto lane = open();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The index is captured by value, so each handler stays tied to its own case. All cases
        // share one lane, so the reply is built from the id received rather than a fixed one.
        answer_with([&, i](const std::string& id) {
            return std::vector<std::string>{R"({"id":")" + id + "\"," + cases[i].reply_tail};
        });
        auto result = request(lane);
        // Both sides must agree on success before either is read, since the value or error of the
        // wrong state may not be accessed.
        ASSERT_EQ(bool(result), bool(cases[i].expected)) << cases[i].reply_tail;
        if (result) EXPECT_EQ(*result, *cases[i].expected) << cases[i].reply_tail;
        else EXPECT_EQ(result.error(), cases[i].expected.error()) << cases[i].reply_tail;
    }
}

TEST_F(LaneTest, ReadsALineOfExactlyTheLimitAndRefusesOneByteMore) {
    // The limit counts the line feed, as the helper's length does. The expected value is cut from
    // the same generated line, so it follows the constant if that changes.
    expect_limit([](const std::string& id) { return std::vector<std::string>{reply_of_length(id, kMaxLaneLineBytes)}; },
                 [](const std::string& id) {
                     return std::vector<std::string>{reply_of_length(id, kMaxLaneLineBytes + 1)};
                 },
                 Json::parse(reply_of_length("lane-1", kMaxLaneLineBytes))["result"],
                 CommandError::make("bridge_line_too_long", "the background service sent a line too long to read"));
}

TEST_F(LaneTest, TheAnswerMayBeTheTenThousandthLineButNotTheNext) {
    auto after_garbage = [](std::size_t skipped) {
        return [skipped](const std::string& id) {
            std::vector<std::string> lines(skipped, R"({"id":"lane-999","ok":true})");
            lines.push_back(FakeService::ok_reply(id, "answer"));
            return lines;
        };
    };
    // With kMaxLaneLines - 1 lines skipped, the answer is the last line that may be read; one more
    // pushes it past the limit. In the second case the answer to lane-2 is still in the stream
    // when the request fails, and the third request has to skip it because its id is lane-3.
    expect_limit(after_garbage(kMaxLaneLines - 1), after_garbage(kMaxLaneLines), "answer",
                 CommandError::make("bridge_lane_flooded", "the background service sent too much without answering"));
}

TEST_F(LaneTest, ALateAnswerIsPassedOverByTheNextRequest) {
    answer_with([](const std::string& id) {
        if (id == "lane-1") return std::vector<std::string>{};  // held until the next request
        return std::vector<std::string>{FakeService::ok_reply("lane-1", "late"), FakeService::ok_reply(id, "own")};
    });
    auto lane = open();
    // The short timeout ends the first request but not the lane. Its answer arrives only during
    // the second request, just before that one's own, and must not be taken for it.
    EXPECT_EQ(error_of(request(lane, 200ms)),
              CommandError::make("bridge_timeout", "the background service did not respond in time"));
    expect_result(request(lane), "own");
}

TEST_F(LaneTest, TheDeadlineCountsTheWaitForTheConnection) {
    auto lane = open();
    auto held = held_request(lane);
    // The second request waits behind the held one, and its 200 ms run during that wait rather
    // than from the moment it is sent.
    auto queued = request(lane, 200ms);
    EXPECT_EQ(error_of(queued).code, "bridge_timeout");
    // It never reached the wire: the first request still owns the connection.
    EXPECT_EQ(h.service.requests("machines.list").size(), 1u);

    // The held request still gets its reply, so giving up in the queue did not disturb the one in
    // front.
    ASSERT_TRUE(h.service.send(std::string_view(FakeService::ok_reply("lane-1", "first"))));
    expect_result(outcome(held), "first");
}

TEST_F(LaneTest, TheEndOfTheStreamEndsTheRequest) {
    auto lane = open();
    auto pending = held_request(lane);
    // A reply without its line feed, then the end: still read as the last line.
    ASSERT_TRUE(h.service.send_raw(FakeService::ok_reply("lane-1", "last")));
    // Without a line feed, only the end of the stream completes this line, so the reply has to be
    // sent before the close.
    h.service.close_connection();
    expect_result(outcome(pending), "last");

    auto disconnected = CommandError::make("bridge_disconnected", "not connected to the kestrune background service");
    EXPECT_EQ(error_of(request(lane)), disconnected);
    EXPECT_EQ(error_of(request(lane)), disconnected);  // a broken lane stays broken
}

// The caller gets the same error for every refusal, so the log text is what shows which check
// failed.
TEST_F(LaneTest, RefusesASocketItCannotTrust) {
    LogCapture logs("kestrune_ui::console_lanes=warn");
    auto disconnected = CommandError::make("bridge_disconnected", "not connected to the kestrune background service");

    auto open_error = [&](uid_t uid) {
        auto opened = *h.run(optional_of(open_lane_connection(h.service.dir(), uid)));
        EXPECT_FALSE(opened);
        return opened ? CommandError{} : opened.error();
    };

    {
        // In the runtime directory the socket's directory is not checked; its peer still is.
        ScopedEnv runtime_dir("XDG_RUNTIME_DIR", h.service.dir().c_str());
        // The socket belongs to the user running the test, so expecting the next user id makes the
        // peer check fail without needing a second account.
        EXPECT_EQ(open_error(::getuid() + 1), disconnected);
        EXPECT_EQ(logs.matching("not as this user").size(), 1u);
    }

    ASSERT_EQ(::chmod(h.service.dir().c_str(), 0777), 0);
    auto shared_dir = open_error(::getuid());
    // The mode is restored right after the attempt, before anything is compared, so that the last
    // attempt below fails for want of a listener and not because of the directory.
    ASSERT_EQ(::chmod(h.service.dir().c_str(), 0700), 0);
    EXPECT_EQ(shared_dir, disconnected);
    EXPECT_EQ(logs.matching("writable by other users").size(), 1u);

    h.service.stop_listening();
    EXPECT_EQ(open_error(::getuid()), disconnected);
    // Only the first attempt reached the service.
    EXPECT_TRUE(h.service.wait_for_connections(1));
    // The wait lets the service notice the connection before the exact count is taken; the later
    // attempts must not have raised it.
    EXPECT_EQ(h.service.connections(), 1);
}

}  // namespace
}  // namespace kestrune::testing
