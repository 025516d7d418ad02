// Commands with logic of their own: the outdated-service check, the answer
// receipts, the audit check, the pending lists and the approval window.
#include "command_fixture.hpp"
#include "fakes/log_capture.hpp"
#include "deeplink/navigate.hpp"
#include "protocol/pending.hpp"
#include "tray/kill_switch.hpp"

namespace kestrune::commands::testing {
namespace {

// The leading full stop closes the sentence the test builds in front of it, so the two parts are
// joined without a separator.
const std::string kOutdatedTail =
    ". Restart the service to pick up the installed update, then try again \u2014 nothing has been changed.";

class TrustCommands : public CommandTest {
protected:
    void SetUp() override { ASSERT_TRUE(h.wait_connected()); }
};

TEST_F(TrustCommands, AnOlderServiceFailsAsOutdatedBeforeOrInsteadOfTheOperation) {
    const Json enroll_args = {{"hubRootDomain", "hub.example"}, {"pairingCode", "C-1"}, {"displayName", "desk"}};
    struct Case {
        const char* name;
        Json status;
        bool enroll_sent;        // the service was asked the operation itself
        // There are two forms. A version that is a string is quoted in the message; a missing or
        // numeric one gives "predates this app".
        std::string which;       // how the message names the service
    };
    // The first four rows stop at the status call because "enroll" is not a plain string in an ops
    // list. The last row lists it, so the operation is sent, and the service's own refusal then
    // leads to the same daemon_outdated error.
    const std::vector<Case> cases = {
        {"no ops", {{"version", "0.5.10"}}, false, "is version 0.5.10, this app is 0.5.15"},
        {"ops not a list", {{"ops", "enroll"}, {"version", "0.5.10"}}, false, "is version 0.5.10, this app is 0.5.15"},
        {"op only inside an object", {{"ops", {{{"enroll", true}}, "status"}}}, false,
         "predates this app (version 0.5.15)"},
        {"numeric version", {{"ops", {"status"}}, {"version", 5}}, false, "predates this app (version 0.5.15)"},
        {"listed but refused as unknown", {{"ops", {"enroll"}}, {"version", "0.5.14"}}, true,
         "is version 0.5.14, this app is 0.5.15"},
    };
    // Set once for all rows, though only the row that gets past the status check ever meets this
    // refusal.
    h.service.fail("enroll", "malformed_request", "unknown op: enroll");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        h.service.answer("status", c.status);
        // The service keeps its record of requests from row to row, so the test compares counts
        // from before and after the call instead of expecting a total.
        const auto before = h.service.requests("enroll").size();
        auto answer = call("enroll_device", enroll_args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value(),
                  error_json("daemon_outdated",
                             "the kestrune background service " + c.which + ", and that build can't enroll a device" +
                                 kOutdatedTail));
        EXPECT_EQ(h.service.requests("enroll").size() - before, c.enroll_sent ? 1u : 0u);
    }
}

TEST_F(TrustCommands, ThePairingCodeReachesTheServiceButNoLogLine) {
    // The capture has to exist before the first call, and at trace level, so that the most
    // detailed log lines are searched for the code too.
    kestrune::testing::LogCapture logs("trace");
    const Json args = {{"hubRootDomain", "hub.example"}, {"pairingCode", "PC-5531-zq"}, {"displayName", "desk"}};
    h.service.answer("status", {{"ops", {"status", "enroll"}}, {"version", "0.5.15"}});
    h.service.answer("enroll", {{"display_name", "desk"}, {"hub_root_domain", "hub.example"}});
    ASSERT_TRUE(call("enroll_device", args).ok);
    // The service repeats the code in its own error text here. That covers a second way into the
    // log: through the failure, not through the request.
    h.service.fail("enroll", "pairing_code_rejected", "code PC-5531-zq was used");
    EXPECT_EQ(call("enroll_device", args).value().at("code"), "pairing_code_rejected");

    auto sent = h.service.requests("enroll");
    // Both attempts must have reached the service. Without this the empty log search could pass
    // simply because nothing was sent.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].at("pairing_code"), "PC-5531-zq");
    EXPECT_TRUE(logs.matching("PC-5531-zq").empty());
}

TEST_F(TrustCommands, OnlyAnUnknownOpRefusalCountsAsOutdated) {
    // All three operations are listed, so the status check passes each time and the refusal alone
    // decides the outcome.
    h.service.answer("status", {{"ops", {"diagnostics", "deenroll", "session.reconnect"}}, {"version", "0.5.15"}});
    // The code fits but the capital U does not, so the refusal is passed on unchanged: the text is
    // compared with case.
    h.service.fail("diagnostics", "malformed_request", "Unknown op diagnostics");
    EXPECT_EQ(call("get_diagnostics", Json::object()).value(),
              error_json("malformed_request", "Unknown op diagnostics"));
    h.service.fail("deenroll", "malformed_request", "unknown operation");  // "unknown op" plus more letters
    EXPECT_EQ(call("deenroll_device", {{"force", false}}).value().at("code"), "daemon_outdated");
    // Now the text fits and the code does not. Both the code malformed_request and the text
    // "unknown op" are needed before a refusal is reported as daemon_outdated.
    h.service.fail("session.reconnect", "deenroll_server_unreachable", "unknown op");
    EXPECT_EQ(call("reconnect_session", Json::object()).value().at("code"), "deenroll_server_unreachable");
    // A failed status call is the command's failure, unchanged.
    h.service.fail("status", "front_end_unidentified", "who are you");
    EXPECT_EQ(call("get_diagnostics", Json::object()).value(), error_json("front_end_unidentified", "who are you"));
}

TEST_F(TrustCommands, AnAnswerToAForgottenRequestIsAReceiptNotAnError) {
    struct Case {
        const char* command;
        Json args;
        const char* op;
        const char* gone_code;
        Json receipt;
    };
    // Arguments arrive in camel case and receipts go back in snake case, with the id copied from
    // the argument: invocationId "inv-9" returns as invocation_id "inv-9". The sign-in receipt
    // differs from the others in that it reports an outcome of "gone" instead of accepted false.
    const std::vector<Case> cases = {
        {"respond_approval", {{"invocationId", "inv-9"}, {"decision", "deny"}}, "approval.respond",
         "unknown_invocation", {{"invocation_id", "inv-9"}, {"accepted", false}}},
        {"respond_host_action",
         {{"requestId", "r-9"}, {"response", "accept"}, {"action", "update_agent"}, {"note", "ok"}},
         "host_action.respond", "unknown_host_action", {{"request_id", "r-9"}, {"accepted", false}}},
        {"respond_keeper", {{"id", "k-9"}, {"answer", "stop_asking"}}, "keeper.respond", "keeper_refused",
         {{"id", "k-9"}, {"accepted", false}}},
        {"respond_sign_in", {{"signInId", "s-9"}, {"approve", true}}, "sign_in.respond", "unknown_sign_in",
         {{"sign_in_id", "s-9"}, {"outcome", "gone"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        h.service.fail(c.op, c.gone_code, "long gone");
        auto answer = call(c.command, c.args, "approval");
        // The call must succeed even though the service refused. The page learns from the receipt,
        // not from an error, that the request was gone.
        ASSERT_TRUE(answer.ok) << answer.json;
        EXPECT_EQ(answer.value(), c.receipt);

        // Any other code is the command's failure, passed on.
        h.service.fail(c.op, "answer_rejected", "not now");
        auto failed = call(c.command, c.args, "approval");
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.value(), error_json("answer_rejected", "not now"));
    }
}

TEST_F(TrustCommands, ABrokenAuditChainIsAFinding) {
    // The one code audit_chain_broken is turned into a successful result, with the service's
    // message as its detail. The count is null because no number of verified records is known.
    h.service.fail("audit.verify", "audit_chain_broken", "record 7 was altered");
    auto broken = call("verify_audit", Json::object(), "approval");
    ASSERT_TRUE(broken.ok);
    EXPECT_EQ(broken.value(),
              (Json{{"chain_intact", false}, {"verified_count", nullptr}, {"detail", "record 7 was altered"}}));

    // Failing to read the audit says nothing about whether the chain is intact, so this code must
    // stay an error and not become a finding.
    h.service.fail("audit.verify", "audit_unreadable", "disk error");
    EXPECT_EQ(call("verify_audit", Json::object()).value(), error_json("audit_unreadable", "disk error"));

    // A reply that is not an error means the chain is intact, whatever its body holds. The count
    // is taken only from an integer: a missing field, 2.0, "3" and a null reply each give null
    // without failing the command.
    for (const Json& reply : {Json::object(), Json{{"verified", 2.0}}, Json{{"verified", "3"}}, Json(nullptr)}) {
        h.service.answer("audit.verify", reply);
        EXPECT_EQ(call("verify_audit", Json::object()).value(),
                  (Json{{"chain_intact", true}, {"verified_count", nullptr}, {"detail", nullptr}}))
            << reply.dump();
    }
}

TEST_F(TrustCommands, TheKillSwitchFollowsTheServicesAnswer) {
    h.service.answer("killswitch.set", Json{{"ok", true}});  // no boolean: the request is confirmed
    EXPECT_EQ(call("set_kill_switch", {{"engaged", true}}, "approval").value(), (Json{{"engaged", true}}));
    // The refusal is placed after a change that went through, so the event list at the end can
    // show that a failed request sends nothing to the windows.
    h.service.fail("killswitch.set", "not_enrolled", "enrol first");
    EXPECT_EQ(call("set_kill_switch", {{"engaged", false}}).value(), error_json("not_enrolled", "enrol first"));
    // Every window heard the one change that went through, and only that one.
    EXPECT_EQ(h.payloads(kKillSwitchChangedEvent), std::vector<Json>{(Json{{"engaged", true}})});
}

TEST_F(TrustCommands, AnAcceptedHostActionSendsTheMainWindowWhereItAsks) {
    struct Case {
        const char* response;
        const char* action;
        bool service_knows;
        // Empty means that no navigation is sent and the main window stays hidden.
        std::optional<Json> navigation;
    };
    // Navigation needs three things together: the answer is accept, the service still knows the
    // request, and the action has a page to go to. Each of the last three rows lacks one of them;
    // restart_machine has no page.
    const std::vector<Case> cases = {
        {"accept", "update_agent", true, Json{{"target", "settings"}, {"section", "updates"}}},
        {"accept", "free_model_space", true, Json{{"target", "donation"}}},
        {"accept", "restart_machine", true, std::nullopt},
        {"decline", "update_agent", true, std::nullopt},
        {"accept", "update_agent", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.response) + " " + c.action);
        if (c.service_knows) h.service.answer("host_action.respond", nullptr);
        else h.service.fail("host_action.respond", "unknown_host_action", "gone");
        // Each row starts with the main window hidden and no events recorded. Otherwise the window
        // shown by one row would make the next row's check pass or fail for the wrong reason.
        ASSERT_TRUE(h.app->hide_window("main"));
        h.app->clear_emitted();

        auto answer = call("respond_host_action", {{"requestId", "r"}, {"response", c.response}, {"action", c.action}},
                           "approval");
        // The accepted field says that the service took the answer, not that the user agreed: the
        // decline row expects true.
        EXPECT_EQ(answer.value(), (Json{{"request_id", "r"}, {"accepted", c.service_knows}}));
        auto sent = h.payloads(kNavigateEvent);
        EXPECT_EQ(h.app->window("main")->shown, c.navigation.has_value());
        if (c.navigation) {
            EXPECT_EQ(sent, std::vector<Json>{*c.navigation});
            // Kept for a page that was not listening yet, until it is taken.
            EXPECT_EQ(call("take_pending_navigate", Json::object()).value(), *c.navigation);
        } else {
            EXPECT_TRUE(sent.empty());
        }
        // Taking the navigation empties it. In the rows that navigate this is the second call, so
        // a page that asks twice is not sent there twice.
        EXPECT_EQ(call("take_pending_navigate", Json::object()).json, "null");
    }
}

// Only the id varies, so a request stored in the bridge and another built later from the same id
// are written out as the same JSON.
protocol::HostActionRequest host_action(std::string id) {
    protocol::HostActionRequest request;
    request.request_id = std::move(id);
    request.action = "free_model_space";
    request.note = "tidy up";
    return request;
}

// The life time is counted from the arrival time stored beside the request, not from a fixed point
// in time. It means nothing until add_sign_in pairs it with the clock.
protocol::SignInRequestPayload sign_in(std::string id, std::uint64_t expires_in_ms) {
    protocol::SignInRequestPayload request;
    request.sign_in_id = std::move(id);
    request.choices = {12, 47};
    request.browser = "Firefox";
    request.expires_in_ms = expires_in_ms;
    return request;
}

// A bridge clock the test moves by hand.
struct ManualClock {
    // The time point is shared, so moving it here is seen by the function the harness was given,
    // which holds a copy of the pointer.
    std::shared_ptr<std::chrono::steady_clock::time_point> now =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    void advance(std::chrono::milliseconds by) { *now += by; }
};

// Bases are built before members and in the order they are listed. As a plain member of
// PendingRequests the clock would not exist yet when CommandTest's constructor needs it.
struct WithClock {
    ManualClock clock;
};

// The clock comes first so the harness can be built with it.
class PendingRequests : protected WithClock, public CommandTest {
protected:
    static HarnessOptions with_clock(const ManualClock& clock) {
        HarnessOptions options;
        // The time is read on each call. Capturing the value instead of the pointer would freeze
        // the bridge's clock at its start.
        options.timing.now = [now = clock.now] { return *now; };
        return options;
    }
    PendingRequests() : CommandTest(with_clock(clock)) {}

    void SetUp() override { ASSERT_TRUE(h.wait_connected()); }

    void add_sign_in(protocol::SignInRequestPayload request) {
        // Puts the sign-in straight into the bridge's list, without the service, with the manual
        // clock's present time as its arrival. Remaining time is therefore exact and does not
        // depend on how fast the test runs.
        h.bridge->pending_sign_ins.with(
            [&](auto& list) { list.push_back(PendingSignIn{std::move(request), *clock.now}); });
    }
};

TEST_F(PendingRequests, ListsAreTheRecordsInterfaceFormsInArrivalOrder) {
    for (const char* command : {"list_pending_approvals", "list_pending_host_actions", "list_pending_keeper_requests",
                                "list_pending_sign_ins"}) {
        auto answer = call(command, Json::object(), "machine-x");
        ASSERT_TRUE(answer.ok) << command;
        // An empty list has to be an array and not null, so that a page can go through it without
        // a special case.
        EXPECT_EQ(answer.json, "[]") << command;
    }

    // The whole answer is compared as text with what the protocol writers produce, so field order
    // and spacing count as well. The comma between the records and the brackets are added by hand,
    // and h1 must come before h2.
    h.bridge->pending_host_actions.set({host_action("h1"), host_action("h2")});
    std::string expected = "[";
    protocol::write_host_action_request_json(expected, host_action("h1"));
    expected += ',';
    protocol::write_host_action_request_json(expected, host_action("h2"));
    expected += ']';
    EXPECT_EQ(call("list_pending_host_actions", Json::object()).json, expected);

    protocol::ApprovalRequest approval;
    approval.invocation_id = "inv-1";
    approval.capability = "fs.read";
    h.bridge->pending_approvals.set({approval});
    std::string one = "[";
    protocol::write_approval_request_json(one, approval);
    EXPECT_EQ(call("list_pending_approvals", Json::object(), "approval").json, one + "]");

    protocol::KeeperRequest keeper;
    keeper.id = "k1";
    keeper.bytes = 32;
    h.bridge->pending_keeper_requests.set({keeper});
    std::string keepers = "[";
    protocol::write_keeper_request_json(keepers, keeper);
    EXPECT_EQ(call("list_pending_keeper_requests", Json::object()).json, keepers + "]");
}

TEST_F(PendingRequests, SignInsReportTheTimeTheyHaveLeftAndExpireOnTheBridgesClock) {
    add_sign_in(sign_in("s1", 5000));
    add_sign_in(sign_in("s2", 60000));
    // After 2000 ms the first sign-in has 5000 - 2000 = 3000 left and the second 60000 - 2000 =
    // 58000. What is listed is the remaining time, not the one that was sent.
    clock.advance(std::chrono::milliseconds(2000));
    auto first = call("list_pending_sign_ins", Json::object()).value();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].at("sign_in_id"), "s1");
    EXPECT_EQ(first[0].at("expires_in_ms"), 3000);
    EXPECT_EQ(first[1].at("expires_in_ms"), 58000);

    // Now exactly 5000 ms have passed and s1 has 0 left. That already counts as expired, while s2
    // still has 55000.
    clock.advance(std::chrono::milliseconds(3000));
    auto second = call("list_pending_sign_ins", Json::object()).value();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].at("sign_in_id"), "s2");
    EXPECT_EQ(h.bridge->pending_sign_ins.get().size(), 1u);  // gone from the bridge too
}

TEST_F(PendingRequests, TheApprovalWindowClosesOnlyWhenNothingWaits) {
    ASSERT_TRUE(h.app->show_window("approval"));
    // The window is shown first so that this refusal can be seen to leave it open.
    EXPECT_EQ(call("close_approval_window", Json::object(), "main").value(), not_authorized("main", "approval"));
    EXPECT_TRUE(h.app->window("approval")->shown);

    h.bridge->pending_host_actions.set({host_action("h1")});
    auto waiting = call("close_approval_window", Json::object(), "approval");
    // A waiting request is not an error: the call succeeds and answers false, and the window
    // stays.
    EXPECT_EQ(waiting.json, "false");
    EXPECT_TRUE(h.app->window("approval")->shown);

    // Only an expired sign-in left: pruned, then the window goes.
    h.bridge->pending_host_actions.set({});
    add_sign_in(sign_in("s1", 1000));
    // The clock moves by exactly the sign-in's life time, so this also tests the limit itself: 0
    // ms left no longer holds the window open.
    clock.advance(std::chrono::milliseconds(1000));
    // With the main window still visible, closing the approval window would not leave the app
    // without windows, and the policy check below depends on that.
    ASSERT_TRUE(h.app->hide_window("main"));
    auto closed = call("close_approval_window", Json::object(), "approval");
    EXPECT_EQ(closed.json, "true");
    EXPECT_FALSE(h.app->window("approval")->shown);
    EXPECT_TRUE(h.bridge->pending_sign_ins.get().empty());
    EXPECT_EQ(h.app->activation_policy(), shell::ActivationPolicy::Accessory);  // nothing visible any more
}

// Unlike closing, which is refused to any caller but the approval window in the test above,
// focusing is asked for here by another window and must succeed.
TEST_F(PendingRequests, FocusingTheApprovalWindowShowsItFromAnyWindow) {
    auto answer = call("focus_approval_window", Json::object(), "machine-x");
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");
    auto approval = h.app->window("approval");
    ASSERT_TRUE(approval);
    EXPECT_TRUE(approval->shown && approval->focused);
    // The counterpart of the closing test: a visible window makes the app Regular, and it falls
    // back to Accessory when the last one goes.
    EXPECT_EQ(h.app->activation_policy(), shell::ActivationPolicy::Regular);
}

TEST_F(PendingRequests, TheBridgeStateCarriesADetailOnlyWhenThereIsOne) {
    EXPECT_EQ(call("get_bridge_state", Json::object(), "approval").json, R"({"state":"connected"})");
    // The state is set by hand and the connection itself is left alone. Without a detail the key
    // is left out altogether, not sent as null, which the exact text comparison shows.
    h.bridge->state.set(BridgeState{"disconnected", "cannot reach kestruned"});
    EXPECT_EQ(call("get_bridge_state", Json::object()).json,
              R"({"state":"disconnected","detail":"cannot reach kestruned"})");
}

}  // namespace
}  // namespace kestrune::commands::testing
