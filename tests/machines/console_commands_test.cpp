/*
 * Drives the four console commands against a fake service and checks three things: what the caller
 * gets back, which requests reached the service, and how many consoles stay registered. The
 * fixture numbers the consoles it opens, so a test has to open one before it can use "c1". Each
 * console has two connections, one for polls and one shared by open, input and close, and request
 * ids count separately on each. That is why the expected ids depend on the order of the calls in a
 * test.
 */
#include <gtest/gtest.h>

#include "console_fixture.hpp"
#include "console_lanes/console_commands.hpp"

namespace kestrune::testing {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// One error stands for a closed console, an id that was never given out and a console of another
// window, so a caller cannot tell these apart.
const CommandError kUnknownConsole =
    CommandError::make("console_unknown", "That machine window has closed. Open the machine again.");

class ConsoleCommandTest : public ConsoleTest {
protected:
    ConsoleCommandTest() {
        // Console ids "c1", "c2", ... in the order the consoles open.
        h.service.respond("machines.console.open", [this](const Json& request) {
            return FakeService::ok_reply(request["id"], Json{{"console", "c" + std::to_string(++opened)}, {"cursor", 0}});
        });
    }

    // The service id and size are fixed here and reappear in the expected open request. The same
    // goes for the values in the input and poll helpers.
    CallResult open(const std::string& window) { return run(machine_console_open(consoles, window, "svc-1", 80, 24)); }
    CallResult input(const std::string& window, const std::string& console, std::optional<std::uint16_t> cols = {},
                     std::optional<std::uint16_t> rows = {}) {
        return run(machine_console_input(consoles, window, console, "aGk=", cols, rows));
    }
    CallResult poll(const std::string& window, const std::string& console) {
        return run(machine_console_poll(consoles, window, console, 5, 2000));
    }
    CallResult close(const std::string& window, const std::string& console) {
        return run(machine_console_close(consoles, window, console));
    }

    // Counts only the opens answered by the handler above; a test that installs its own answer for
    // the open leaves it unchanged.
    std::atomic<int> opened{0};
};

TEST_F(ConsoleCommandTest, OpenRegistersTheConsoleOnTwoLanesOfItsOwn) {
    expect_result(open("machine-svc-1"), (Json{{"console", "c1"}, {"cursor", 0}}));
    EXPECT_EQ(h.service.connections(), 2);
    EXPECT_EQ(*h.service.wait_for_request("machines.console.open"),
              (Json{{"id", "lane-1"}, {"op", "machines.console.open"}, {"service_id", "svc-1"}, {"cols", 80},
                    {"rows", 24}}));

    // Poll and input go out one after the other, yet their ids differ: each connection keeps its
    // own count, and the open has already used lane-1 on the one that carries input.
    ASSERT_TRUE(poll("machine-svc-1", "c1"));
    ASSERT_TRUE(input("machine-svc-1", "c1"));
    // The poll is the first request on its connection; the input follows the open on the other.
    EXPECT_EQ(*h.service.wait_for_request("machines.console.poll"),
              (Json{{"id", "lane-1"}, {"op", "machines.console.poll"}, {"console", "c1"}, {"since", 5},
                    {"wait_ms", 2000}}));
    // No size was passed, so the request must have no cols or rows keys at all, not null ones.
    EXPECT_EQ(*h.service.wait_for_request("machines.console.input"),
              (Json{{"id", "lane-2"}, {"op", "machines.console.input"}, {"console", "c1"}, {"b64", "aGk="}}));
    EXPECT_EQ(registered(), 1u);
}

TEST_F(ConsoleCommandTest, AHeldPollNeverDelaysInput) {
    h.service.stall("machines.console.poll");
    ASSERT_TRUE(open("machine-a"));
    // The poll is started without waiting for its end, and the test goes on only once the service
    // has received it. Otherwise the input could succeed merely by being sent first.
    auto held = start(machine_console_poll(consoles, "machine-a", "c1", 0, 2000));
    ASSERT_TRUE(h.service.wait_for_request("machines.console.poll"));
    auto typed = input("machine-a", "c1");
    ASSERT_TRUE(typed) << typed.error();
    // A zero wait only samples the state: the poll is still unanswered after the input has
    // completed, so the two did not share a queue.
    EXPECT_EQ(held.wait_for(0s), std::future_status::timeout);
}

// Presence decides, not value: 120 columns without rows sends neither key, while 0 by 0 counts as
// a full size and is sent.
TEST_F(ConsoleCommandTest, InputSendsTheSizeOnlyWhole) {
    struct Case {
        std::optional<std::uint16_t> cols, rows;
        bool sends_size;
    };
    ASSERT_TRUE(open("machine-a"));
    std::vector<Case> cases{{120, 40, true}, {120, std::nullopt, false}, {std::nullopt, 40, false},
                            {std::nullopt, std::nullopt, false}, {0, 0, true}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(input("machine-a", "c1", cases[i].cols, cases[i].rows));
        // Earlier inputs stay recorded, so round i asks for input number i + 1; the first round
        // waits for request 1.
        auto sent = *h.service.wait_for_request("machines.console.input", i + 1);
        EXPECT_EQ(sent.contains("cols"), cases[i].sends_size) << i;
        EXPECT_EQ(sent.contains("rows"), cases[i].sends_size) << i;
        if (cases[i].sends_size) {
            EXPECT_EQ(std::make_pair(sent["cols"], sent["rows"]),
                      std::make_pair(Json(*cases[i].cols), Json(*cases[i].rows)));
        }
    }
}

TEST_F(ConsoleCommandTest, OnlyMachineWindowsMayUseConsoles) {
    // The names include near misses, with a capital letter or cut short, so the prefix has to
    // match exactly.
    for (std::string window : {"main", "approval", "Machine-a", "machin", ""}) {
        auto refused = CommandError::with_message("window_not_authorized",
                                                  "the '" + window + "' window has no machine console");
        EXPECT_EQ(error_of(open(window)), refused) << window;
        EXPECT_EQ(error_of(input(window, "c1")), refused) << window;
        EXPECT_EQ(error_of(poll(window, "c1")), refused) << window;
        EXPECT_EQ(error_of(close(window, "c1")), refused) << window;
    }
    // No connection at all shows that the window is checked before the service is contacted, for
    // open as well.
    EXPECT_EQ(h.service.connections(), 0);
    // The bare prefix passes the check and meets the registry instead.
    EXPECT_EQ(error_of(poll("machine-", "c1")), kUnknownConsole);
    EXPECT_TRUE(open("machine-"));
}

// Ownership goes by the whole window name. The pairs try a real console from another window, an
// unknown id in the right window, a name with one more character, and the bare prefix.
TEST_F(ConsoleCommandTest, AnotherWindowsConsoleIsUnknown) {
    ASSERT_TRUE(open("machine-a"));
    for (const auto& [window, console] : {std::pair{"machine-b", "c1"}, std::pair{"machine-a", "c9"},
                                          std::pair{"machine-a.", "c1"}, std::pair{"machine-", "c1"}}) {
        EXPECT_EQ(error_of(input(window, console)), kUnknownConsole) << window << " " << console;
        EXPECT_EQ(error_of(poll(window, console)), kUnknownConsole) << window << " " << console;
        EXPECT_EQ(error_of(close(window, console)), kUnknownConsole) << window << " " << console;
    }
    // The refused closes must not have removed the real owner's console.
    EXPECT_EQ(registered(), 1u);
    EXPECT_EQ(h.service.requests().size(), 1u);  // only the open
}

TEST_F(ConsoleCommandTest, AnOpenReplyWithoutAConsoleRegistersNothing) {
    // The console is in turn a number, absent, replaced by a bare string, and missing because the
    // result is null. Only an object with a string id may register.
    for (Json result : {Json{{"console", 7}}, Json{{"cursor", 0}}, Json("c1"), Json()}) {
        h.service.answer("machines.console.open", result);
        EXPECT_EQ(error_of(open("machine-a")),
                  CommandError::make("bridge_bad_answer", "the background service opened no console"))
            << result;
    }
    // An error from the service reaches the caller with its own code and message, not as a bad
    // answer.
    h.service.fail("machines.console.open", "machine_not_found", "No such machine.");
    EXPECT_EQ(error_of(open("machine-a")), CommandError::make("machine_not_found", "No such machine."));
    EXPECT_EQ(registered(), 0u);
    EXPECT_TRUE(h.service.requests("machines.console.close").empty());
}

TEST_F(ConsoleCommandTest, OpeningWithoutTheServiceFails) {
    // Listening stops before the open, so neither of the console's connections can be made.
    h.service.stop_listening();
    EXPECT_EQ(error_of(open("machine-a")),
              CommandError::make("bridge_disconnected", "not connected to the kestrune background service"));
    EXPECT_EQ(registered(), 0u);
}

// Closing removes the entry whatever the service replies, so the second close of "c1" finds
// nothing and fails locally with a different error.
TEST_F(ConsoleCommandTest, CloseUnregistersEvenWhenTheServiceFails) {
    ASSERT_TRUE(open("machine-a"));
    ASSERT_TRUE(open("machine-a"));
    ASSERT_EQ(registered(), 2u);
    h.service.fail("machines.console.close", "console_gone", "Gone already.");
    EXPECT_EQ(error_of(close("machine-a", "c1")), CommandError::make("console_gone", "Gone already."));
    EXPECT_EQ(error_of(close("machine-a", "c1")), kUnknownConsole);
    EXPECT_EQ(registered(), 1u);
    // The id is lane-2 because "c1" used lane-1 for its own open; opening "c2" does not advance
    // that count, as it has connections of its own.
    EXPECT_EQ(*h.service.wait_for_request("machines.console.close"),
              (Json{{"id", "lane-2"}, {"op", "machines.console.close"}, {"console", "c1"}}));
    // The other console of the window is untouched.
    EXPECT_TRUE(poll("machine-a", "c2"));
}

// Unlike a close, a failed poll or input leaves the entry in place, so the window can still name
// the console afterwards.
TEST_F(ConsoleCommandTest, AFailedInputOrPollKeepsTheConsole) {
    ASSERT_TRUE(open("machine-a"));
    h.service.fail("machines.console.poll", "console_ended", "The console ended.");
    h.service.fail("machines.console.input", "console_ended", "The console ended.");
    EXPECT_EQ(error_of(poll("machine-a", "c1")).code, "console_ended");
    EXPECT_EQ(error_of(input("machine-a", "c1")).code, "console_ended");
    EXPECT_EQ(registered(), 1u);
}

}  // namespace
}  // namespace kestrune::testing
