/*
 * Runs kill-switch changes through the real bridge against a fake service, started either by
 * awaiting apply_kill_switch or by clicking the tray item. The tests compare what the service was
 * asked, what the tray's check mark shows and which change events went out. The service's answer
 * decides the mark and the event, while a failed change sends no event. Most tests first wait for
 * the connection and then script the service's reply, since the change is sent as soon as it is
 * applied or clicked. The last test withholds replies to show that changes are queued.
 */
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "fakes/bridge_harness.hpp"
#include "tray/kill_switch.hpp"
#include "tray/tray.hpp"

namespace kestrune {
namespace {

using nlohmann::json;
using testing::BridgeHarness;
using testing::FakeService;
using testing::LogCapture;

constexpr std::string_view kOp = "killswitch.set";

// A future needs a default-constructible value.
asio::awaitable<std::optional<KillSwitchResult>> optional_result(asio::awaitable<KillSwitchResult> change) {
    // The result, error or not, is wrapped in a filled optional, so callers may dereference the
    // outer layer and then check the inner one.
    co_return co_await std::move(change);
}

// The real bridge against the fake service, with the tray built as set-up builds it.
struct KillSwitchTest : ::testing::Test {
    explicit KillSwitchTest(testing::HarnessOptions options = {}) : h(std::move(options)) {}

    void SetUp() override {
        auto tray = build_tray(*h.app);
        ASSERT_TRUE(tray);
        // The click handler needs these handles to read the mark; one test clears them again to
        // make that reading fail.
        h.state->tray.set(*tray);
    }
    bool mark() {
        h.app->sync();  // mark changes are posted to the main thread
        // A mark that cannot be read counts as unchecked.
        return h.app->menu_item_checked(kTrayKillSwitchItem).value_or(false);
    }
    // One change adds one payload here, although both windows receive the event.
    std::vector<json> changes() { return h.payloads(kKillSwitchChangedEvent); }
    // Waits for the outcome, so the service's reply must be arranged before the call.
    KillSwitchResult apply(bool engaged) { return *h.run(optional_result(apply_kill_switch(h.state, engaged))); }

    BridgeHarness h;
};

struct DisconnectedKillSwitchTest : KillSwitchTest {
    DisconnectedKillSwitchTest() : KillSwitchTest({.connect = false}) {}
};

TEST_F(KillSwitchTest, MarkAndEventFollowTheServiceAnswer) {
    ASSERT_TRUE(h.wait_connected());
    struct Case {
        bool requested;
        json result;  // the reply's "result"
        bool resulting;
    };
    // Only a boolean "engaged" inside an object overrides the request. With "yes" a request for
    // true stays true, with null a request for false stays false, and the array holding false does
    // not turn a request for true into false.
    const std::vector<Case> cases = {
        {true, {{"engaged", true}}, true},
        {true, {{"engaged", false}}, false},  // the service has the last word
        {false, {{"engaged", true}}, true},
        {false, json::object(), false},  // no "engaged": the request is confirmed
        {true, {{"engaged", "yes"}}, true},
        {false, {{"engaged", nullptr}}, false},
        {true, json::array({false}), true},
        {false, nullptr, false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& c = cases[i];
        // The mark is then set to the opposite of the expected value, so a change that never
        // touches it fails the case.
        h.service.answer(std::string(kOp), c.result);
        (void)h.app->set_menu_item_checked(kTrayKillSwitchItem, !c.resulting);
        // Events pile up across cases; without this the second case would find two per window
        // instead of one.
        h.app->clear_emitted();

        auto result = apply(c.requested);
        ASSERT_TRUE(result) << "case " << i;
        EXPECT_EQ(*result, c.resulting) << "case " << i;
        EXPECT_EQ(mark(), c.resulting) << "case " << i;
        // Requests are not cleared between cases, so the newest is checked. It must carry the
        // requested value even where the answer differs.
        EXPECT_EQ(h.service.requests(kOp).back().at("engaged"), c.requested) << "case " << i;
        // To every window, as {"engaged": …}.
        for (std::string window : {"main", "approval"}) {
            auto events = h.app->emitted_to(window);
            ASSERT_EQ(events.size(), 1u) << window << " case " << i;
            EXPECT_EQ(events[0].event, kKillSwitchChangedEvent);
            EXPECT_EQ(events[0].payload, json({{"engaged", c.resulting}}).dump());
        }
    }
}

TEST_F(KillSwitchTest, ServiceErrorComesBackUnchangedAndTouchesNothing) {
    ASSERT_TRUE(h.wait_connected());
    h.service.fail(std::string(kOp), "kill_switch_locked", "the kill switch is held by policy");
    auto result = apply(true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), CommandError::make("kill_switch_locked", "the kill switch is held by policy"));
    EXPECT_FALSE(mark());
    EXPECT_TRUE(changes().empty());
}

TEST_F(DisconnectedKillSwitchTest, FailsAtOnceWithoutAConnection) {
    (void)h.app->set_menu_item_checked(kTrayKillSwitchItem, true);
    // Asks for the opposite of the mark set above, so a mark moved in spite of the failure would
    // show.
    auto result = apply(false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "bridge_disconnected");
    EXPECT_TRUE(mark());
    EXPECT_TRUE(changes().empty());
}

TEST_F(DisconnectedKillSwitchTest, TrayClickRevertsTheMarkWithAWarning) {
    LogCapture log("warn");
    h.app->click_menu(kTrayKillSwitchItem);  // the menu flips the mark before the handler runs
    const std::string warning = "WARN kestrune_ui::tray: tray kill-switch toggle failed, reverting";
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return !log.matching(warning).empty(); }));
    auto line = log.matching(warning).front();
    EXPECT_NE(line.find("error=not connected to the kestrune background service (bridge_disconnected)"),
              std::string::npos)
        << line;
    // Polled, because the mark may still be checked when the warning appears in the log.
    EXPECT_TRUE(BridgeHarness::wait_until([&] { return !mark(); }));
    EXPECT_TRUE(changes().empty());
}

TEST_F(KillSwitchTest, TrayClickShowsTheOppositeAnswer) {
    ASSERT_TRUE(h.wait_connected());
    h.service.answer(std::string(kOp), {{"engaged", false}});
    h.app->click_menu(kTrayKillSwitchItem);
    auto request = h.service.wait_for_request(kOp);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->at("engaged"), true);  // what the click asked for
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return !changes().empty(); }));
    EXPECT_EQ(changes(), std::vector<json>{json({{"engaged", false}})});
    // Read once, straight after the event, so the mark's update must already be posted when the
    // event goes out.
    EXPECT_FALSE(mark());
}

TEST_F(KillSwitchTest, UnreadableMarkChangesNothing) {
    ASSERT_TRUE(h.wait_connected());
    LogCapture log("warn");
    h.state->tray.set(std::nullopt);  // the handles are gone: the mark cannot be read
    h.app->click_menu(kTrayKillSwitchItem);
    // Checked without waiting: the warning has to be logged before click_menu returns.
    EXPECT_EQ(log.matching("WARN kestrune_ui::tray: cannot read the kill-switch check mark, nothing changed").size(),
              1u);
    // A change made after the click is the first the service sees: the click sent none.
    ASSERT_TRUE(apply(true));
    EXPECT_EQ(h.service.requests(kOp).size(), 1u);
}

TEST_F(KillSwitchTest, ChangesTakeTurnsSoTheMarkShowsTheLastAnswer) {
    ASSERT_TRUE(h.wait_connected());
    h.service.stall(std::string(kOp));
    // Each click asks for the mark as just flipped, not for the last answer: unchecked to checked
    // gives true, then back gives false.
    h.app->click_menu(kTrayKillSwitchItem);  // asks for true
    h.app->click_menu(kTrayKillSwitchItem);  // asks for false
    // Spawned rather than applied, since waiting here would block before the loop below can send
    // any reply.
    auto command = asio::co_spawn(h.runtime.executor(), optional_result(apply_kill_switch(h.state, true)),
                                  asio::use_future);

    // One change at a time, in the order they were made; each answered before the next is sent.
    const std::vector<std::pair<bool, bool>> asked_answered = {{true, true}, {false, false}, {true, false}};
    for (std::size_t i = 0; i < asked_answered.size(); ++i) {
        auto request = h.service.wait_for_request(kOp, i + 1);
        ASSERT_TRUE(request) << "change " << i;
        // An exact count: a second request seen before the first is answered would mean the
        // changes overlap.
        EXPECT_EQ(h.service.requests(kOp).size(), i + 1) << "change " << i;
        EXPECT_EQ(request->at("engaged"), asked_answered[i].first) << "change " << i;
        // The reply carries the request's own id, which ties it to the change that is waiting.
        auto reply = FakeService::ok_reply(request->at("id").get<std::string>(), {{"engaged", asked_answered[i].second}});
        ASSERT_TRUE(h.service.send(std::string_view(reply)));
        ASSERT_TRUE(BridgeHarness::wait_until([&] { return changes().size() == i + 1; })) << "change " << i;
        EXPECT_EQ(mark(), asked_answered[i].second) << "change " << i;
    }
    ASSERT_EQ(command.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The spawned change came third: it asked for true and was answered false, so it returns
    // false.
    EXPECT_EQ(command.get()->value(), false);
    EXPECT_EQ(changes(), (std::vector<json>{json({{"engaged", true}}), json({{"engaged", false}}),
                                            json({{"engaged", false}})}));
}

}  // namespace
}  // namespace kestrune
