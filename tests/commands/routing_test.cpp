// Routing by name: unknown names, synchronous against task commands, a service
// that is not there, and the service-control and mesh-helper commands.
#include <algorithm>

#include "command_fixture.hpp"

namespace kestrune::commands::testing {
namespace {

using daemon_ctl::fakes::Answer;
using daemon_ctl::fakes::FakeTool;

// The wait comes before each test body, so an error seen later comes from routing or from the
// service's answer and not from a bridge that had yet to connect.
class Routing : public CommandTest {
protected:
    void SetUp() override { ASSERT_TRUE(h.wait_connected()); }
};

TEST_F(Routing, AnUnknownNameIsRefusedWithTheNameAsSent) {
    // Most entries are a real-looking name with one thing changed: a capital, a space at either
    // end, camel case, a hyphen or a trailing newline. The lengths matter too: "abcdef" has 6
    // bytes and the long one 29, just outside the 7 to 28 that routed names keep to. So a lookup
    // that trimmed, folded case or cut off the input would fail here.
    for (const std::string name : {"List_grants", "list_grants ", " list_grants", "listGrants", "list-grants", "abcdef",
                                   "a_name_of_twenty_nine_bytes_x", "", "Machines_list", "open_machine_window\n"}) {
        auto answer = call(name, Json::object());
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_EQ(answer.value(), not_found(name));
    }
    EXPECT_TRUE(h.service.requests().empty());
}

TEST_F(Routing, EveryRoutedNameIsSnakeCaseOfSevenToTwentyEightBytes) {
    auto names = command_names();
    // Sorting is checked first because adjacent_find sees only neighbours. In a sorted list equal
    // names stand side by side, so the next check then finds every duplicate.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    for (auto name : names) {
        EXPECT_GE(name.size(), 7u) << name;
        EXPECT_LE(name.size(), 28u) << name;
        // Digits are excluded as well as capitals and hyphens, so a new command name with a number
        // in it fails here.
        EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }))
            << name;
    }
}

// A reply handle whose answer the test can read.
struct Recorded {
    // The outer optional stays empty until the reply is used, which is how the tests tell "not
    // answered yet" from an answer of false. It is shared because the callback and the test must
    // see the same object.
    std::shared_ptr<std::optional<std::pair<bool, std::string>>> answer =
        std::make_shared<std::optional<std::pair<bool, std::string>>>();
    shell::Reply reply() {
        // The callback holds its own copy of the pointer, so a task may answer after this Recorded
        // is gone. A second answer would overwrite the first.
        return shell::Reply([answer = answer](bool ok, std::string json) { *answer = std::pair(ok, std::move(json)); });
    }
};

TEST_F(Routing, SynchronousCommandsAnswerBeforeTheDispatcherReturnsAndTasksLater) {
    // The test goes to dispatch_command directly, since it has to look at the reply handle between
    // the dispatcher's return and the end of the task.
    auto services = std::make_shared<const CommandServices>(CommandServices{h.runtime, machine.setup});

    Recorded sync;
    shell::Invocation state_call{"get_bridge_state", Json::object(), "approval", sync.reply()};
    ASSERT_TRUE(dispatch_command(*h.app, state_call, services));
    // Nothing waits between the dispatch and this check, so it passes only if the answer was given
    // inside the call.
    ASSERT_TRUE(sync.answer->has_value());
    EXPECT_EQ(**sync.answer, std::pair(true, std::string(R"({"state":"connected"})")));

    // The stall has to be set before the dispatch. Otherwise the service could reply at once and
    // the check that the task is still unanswered would be a race.
    h.service.stall("grants.list");
    Recorded task;
    shell::Invocation grants_call{"list_grants", Json::object(), "main", task.reply()};
    ASSERT_TRUE(dispatch_command(*h.app, grants_call, services));
    auto request = h.service.wait_for_request("grants.list");
    ASSERT_TRUE(request);
    EXPECT_FALSE(task.answer->has_value());  // the task waits for the service
    // The held reply is written by hand and must carry the id of the request it answers. The
    // command unwraps it: {"grants":["g"]} from the service becomes ["g"] for the page.
    h.service.send(std::string_view(h.service.ok_reply(request->at("id"), {{"grants", {"g"}}})));
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return task.answer->has_value(); }));
    EXPECT_EQ(**task.answer, std::pair(true, std::string(R"(["g"])")));

    // An unknown name leaves the call to the shell, unanswered.
    Recorded unknown;
    shell::Invocation unknown_call{"list_grant", Json::object(), "main", unknown.reply()};
    EXPECT_FALSE(dispatch_command(*h.app, unknown_call, services));
    EXPECT_FALSE(unknown.answer->has_value());
    // The caller still needs the invocation when the dispatcher returns false, so its command name
    // must not have been moved out. The name is one letter short of list_grants, which also rules
    // out matching by prefix.
    EXPECT_EQ(unknown_call.command, "list_grant");
}

class WithoutService : public CommandTest {
protected:
    // Static because it runs while the base class is still to be constructed, when no member of
    // the fixture may be used.
    static HarnessOptions no_service() {
        HarnessOptions options;
        options.listen = false;
        options.timing.call_timeout = std::chrono::minutes(5);  // "at once" must not mean "after the time-out"
        return options;
    }
    WithoutService() : CommandTest(no_service()) {}
};

TEST_F(WithoutService, CommandsFailAtOnceAsDisconnected) {
    const Json disconnected = error_json("bridge_disconnected", "not connected to the kestrune background service");
    struct Case {
        const char* command;
        Json args;
        const char* label;
    };
    // The two respond commands are here to show that a lost connection is passed on as an error
    // and is not turned into an "accepted: false" receipt.
    for (const auto& c : {Case{"list_grants", Json::object(), "main"},
                          Case{"respond_approval", {{"invocationId", "i"}, {"decision", "deny"}}, "approval"},
                          Case{"respond_keeper", {{"id", "k"}, {"answer", "decline"}}, "approval"},
                          // Checked commands fail on their status call, not as outdated.
                          Case{"enroll_device", {{"hubRootDomain", "h"}, {"pairingCode", "c"}, {"displayName", ""}},
                               "main"},
                          Case{"verify_audit", Json::object(), "main"}}) {
        auto answer = call(c.command, c.args, c.label);
        EXPECT_FALSE(answer.ok) << c.command;
        EXPECT_EQ(answer.value(), disconnected) << c.command;
    }
    // Synchronous commands need no service.
    EXPECT_TRUE(call("list_pending_approvals", Json::object()).ok);
}

// The service-control and mesh-helper commands: routed to their bodies with the
// control setup, answering with the body's result or its own error record.
TEST_F(Routing, ServiceControlAndMeshHelperCommandsReachTheirBodies) {
    // This fake knows only "install"; for another first argument the script exits with 99, which a
    // caller sees as a failed tool. The spaces and newline around "installed" check that the
    // output is trimmed.
    FakeTool dazaduroz(machine.app(), "dazaduroz", {{.first_arg = "install", .out = "  installed \n"}});
    FakeTool systemctl(machine.bin(), "systemctl",
                       {{.first_arg = "--user", .out = "restarted"}});
    struct Case {
        const char* command;
        const char* label;
        bool ok;
        Json expected;  // the result, or the error's code
    };
    const std::vector<Case> cases = {
        {"daemon_install", "approval", true, Json("installed")},
        {"daemon_start", "main", true, Json("restarted")},
        {"daemon_stop", "main", true, Json("restarted")},
        {"daemon_uninstall", "main", false, Json("tool_failed")},
        {"mesh_helper_install", "approval", false, Json("tool_failed")},
        {"mesh_helper_uninstall", "main", false, Json("binary_not_found")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto answer = call(c.command, Json::object(), c.label);
        EXPECT_EQ(answer.ok, c.ok) << answer.json;
        if (c.ok) {
            EXPECT_EQ(answer.value(), c.expected);
        } else {
            auto error = answer.value();
            EXPECT_EQ(error.at("code"), c.expected);
            // The record holds exactly code and message, so an extra field leaking to the page
            // would fail here.
            EXPECT_EQ(error.size(), 2u);
            EXPECT_TRUE(error.at("message").is_string());
        }
    }
    // The window check of the mesh helper is its own: a tool failure naming the refusal.
    auto refused = call("mesh_helper_install", Json::object(), "approval").value();
    // The code is tool_failed for a refusal and for a failed run alike, so the text in brackets is
    // all that tells them apart.
    EXPECT_NE(refused.at("message").get<std::string>().find("(window_not_authorized)"), std::string::npos);

    auto status = call("daemon_status", Json::object(), "machine-x");
    ASSERT_TRUE(status.ok);
    EXPECT_EQ(status.value().at("socketPath"), machine.setup.control_socket.string());
    // The fake stands in the directory of setup.executable, and a program found there is reported
    // as "sidecar".
    EXPECT_EQ(status.value().at("binary").at("source"), "sidecar");
    auto helper = call("mesh_helper_status", Json::object(), "approval");
    ASSERT_TRUE(helper.ok);
    EXPECT_EQ(helper.value().at("installed"), false);
    EXPECT_EQ(helper.value().at("socketPath"), machine.setup.mesh.socket.string());
    EXPECT_TRUE(h.service.requests().empty());  // none of them speaks to the service
}

}  // namespace
}  // namespace kestrune::commands::testing
