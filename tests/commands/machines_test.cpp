// The console and machine-window commands as pages call them: argument
// decoding, the window rules, and the answers.
#include "command_fixture.hpp"
#include "console_lanes/console_lanes.hpp"
#include "console_lanes/machine_window.hpp"

namespace kestrune::commands::testing {
namespace {

// Registers with the shell the console registry and the machine windows that the commands work
// through, and scripts the reply for opening a console.
class MachineCommands : public CommandTest {
protected:
    MachineCommands() {
        h.app->manage(consoles);
        h.app->manage(std::make_shared<MachineWindows>());
        h.service.answer("machines.console.open", Json{{"console", "c1"}, {"cursor", 0}});
    }
    // Lanes hold sockets of the runtime, which goes before the shell.
    ~MachineCommands() override {
        h.runtime.stop();
        // The shell was given the registry as well, so letting go of this fixture's pointer would
        // not be enough to drop the lanes. Emptying the set releases them here, after the runtime
        // has stopped and before the base class destroys it.
        consoles->consoles.set({});
    }

    // Argument errors are plain strings, unlike the objects with code and message used for window
    // refusals. An empty reason leaves the text ending in ": ", which the case table uses as a
    // marker.
    static Json invalid(const std::string& key, const std::string& command, const std::string& reason) {
        return Json("invalid args `" + key + "` for command `" + command + "`: " + reason);
    }

    // Built from the base class's harness, which exists by then, and ready before the constructor
    // body hands it to the shell.
    std::shared_ptr<ConsoleLanes> consoles = std::make_shared<ConsoleLanes>(h.service.dir(), h.runtime.executor());
};

// Opens a console and then polls, types and closes from the same window, since the later calls
// depend on the console that window opened.
TEST_F(MachineCommands, ConsoleCallsReachTheirLanes) {
    auto opened = call("machine_console_open", {{"serviceId", "m1"}, {"cols", 80}, {"rows", 24}}, "machine-m1");
    ASSERT_TRUE(opened.ok) << opened.json;
    EXPECT_EQ(opened.value(), (Json{{"console", "c1"}, {"cursor", 0}}));

    auto polled = call("machine_console_poll", {{"console", "c1"}, {"since", 3}, {"waitMs", 2000}}, "machine-m1");
    ASSERT_TRUE(polled.ok) << polled.json;
    // Gives a width but null for the height. The expected input line below carries neither, so
    // half a size is not sent.
    auto typed = call("machine_console_input", {{"console", "c1"}, {"b64", "aGk="}, {"cols", 100}, {"rows", nullptr}},
                      "machine-m1");
    ASSERT_TRUE(typed.ok) << typed.json;
    auto closed = call("machine_console_close", {{"console", "c1"}}, "machine-m1");
    ASSERT_TRUE(closed.ok) << closed.json;

    // at(0) throws if the operation never arrived, which fails the test instead of reading past
    // the end.
    auto lane_line = [&](const std::string& op) { return h.service.requests(op).at(0); };
    // The lane ids run on across operations: poll is lane-1, input lane-2 and close lane-3, so
    // reordering the calls above changes the expected ids.
    EXPECT_EQ(lane_line("machines.console.poll"),
              (Json{{"id", "lane-1"}, {"op", "machines.console.poll"}, {"console", "c1"}, {"since", 3},
                    {"wait_ms", 2000}}));
    EXPECT_EQ(lane_line("machines.console.input"),
              (Json{{"id", "lane-2"}, {"op", "machines.console.input"}, {"console", "c1"}, {"b64", "aGk="}}));
    EXPECT_EQ(lane_line("machines.console.close"),
              (Json{{"id", "lane-3"}, {"op", "machines.console.close"}, {"console", "c1"}}));
}

TEST_F(MachineCommands, ArgumentsAreReadBeforeTheWindowIsChecked) {
    struct Case {
        std::string command;
        Json args;
        std::string window;
        Json rejection;
    };
    const std::string no_console = "the 'main' window has no machine console";
    // Paired cases show the order of the checks: from "main", an open without cols is refused for
    // the missing key, and only the complete call is refused for the window. The input case has
    // the right kind of window but no console opened in this test, so it gets console_unknown.
    std::vector<Case> cases{
        {"machine_console_open", {{"serviceId", "m1"}, {"rows", 24}}, "main",
         invalid("cols", "machine_console_open", "command machine_console_open missing required key cols")},
        {"machine_console_poll", {{"console", "c1"}, {"since", 0}, {"waitMs", -1}}, "machine-m1",
         invalid("waitMs", "machine_console_poll", "")},
        {"machine_console_open", {{"serviceId", "m1"}, {"cols", 80}, {"rows", 24}}, "main",
         error_json("window_not_authorized", no_console)},
        {"machine_console_close", {{"console", "c1"}}, "approval",
         error_json("window_not_authorized", "the 'approval' window has no machine console")},
        {"machine_console_input", {{"console", "c1"}, {"b64", ""}}, "machine-m1",
         error_json("console_unknown", "That machine window has closed. Open the machine again.")},
        {"open_machine_window", {{"serviceId", "m1"}, {"name", "x"}}, "approval",
         invalid("desktop", "open_machine_window", "command open_machine_window missing required key desktop")},
        {"open_machine_window", {{"serviceId", "m1"}, {"name", "x"}, {"desktop", true}}, "machine-m1",
         not_authorized("machine-m1", "main")},
    };
    for (const auto& c : cases) {
        auto answer = call(c.command, c.args, c.window);
        EXPECT_FALSE(answer.ok) << c.command << " " << c.args;
        auto rejection = answer.value();
        // A mistyped value's reason is the reader's own wording; only its start is fixed.
        if (c.rejection.is_string() && c.rejection.get<std::string>().ends_with(": ")) {
            EXPECT_TRUE(rejection.get<std::string>().starts_with(c.rejection.get<std::string>())) << rejection;
        } else {
            EXPECT_EQ(rejection, c.rejection) << c.command << " " << c.args;
        }
    }
    // No refused call may leave a trace: neither a console request at the service nor a window in
    // the shell.
    EXPECT_TRUE(h.service.requests("machines.console.open").empty());
    EXPECT_FALSE(h.app->window("machine-m1"));
}

TEST_F(MachineCommands, TheMainWindowOpensAMachineWindow) {
    auto opened = call("open_machine_window", {{"serviceId", "svc.one/\xCE\xB1"}, {"name", ""}, {"desktop", true}});
    ASSERT_TRUE(opened.ok) << opened.json;
    EXPECT_EQ(opened.value(), Json());
    // The label replaces the dot, the slash and the Greek letter with one underscore each,
    // although that letter takes two bytes.
    auto window = h.app->window("machine-svc_one__");
    ASSERT_TRUE(window);
    // The page address keeps the real id, percent-encoded byte by byte: the slash becomes %2F and
    // the letter %CE%B1, while the dot stays.
    EXPECT_EQ(window->layout.page, "desktop.html?service=svc.one%2F%CE%B1&name=&desktop=1");
    // An empty name falls back to a general title, though the address still passes it on as empty.
    EXPECT_EQ(window->layout.title, "Machine");
}

TEST_F(MachineCommands, WithoutTheRegistryTheConsoleCommandsRefuse) {
    // Replaces the registry set by the constructor with a null pointer. The fixture keeps its own
    // pointer, so its destructor still works.
    h.app->manage(std::shared_ptr<ConsoleLanes>());
    auto answer = call("machine_console_close", {{"console", "c1"}}, "machine-m1");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value(),
              Json("command machine_console_close needs the console registry, which has not been registered"));
}

}  // namespace
}  // namespace kestrune::commands::testing
