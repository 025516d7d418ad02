/*
 * Checks how a program is run with administrator rights, from the command text given to osascript
 * or pkexec to the message shown when the prompt fails. The script is compared as text first; then
 * its AppleScript layer is undone and the rest goes to a real shell, so both layers of quoting are
 * judged by the arguments that arrive. The runs use fake prompt tools that record their calls and
 * never start the program. They are found through PATH, which a Machine sets while it lives, so
 * one must exist before run_as_administrator is called.
 */
#include <gtest/gtest.h>

#include "daemon_ctl/process.hpp"
#include "daemon_ctl/tools.hpp"
#include "fakes.hpp"

namespace kestrune::daemon_ctl {
namespace {

using namespace fakes;


// For it's, shell quoting gives 'it'\''s', and AppleScript escaping then doubles the backslash to
// 'it'\\''s'. In the other order the backslash added by the shell quoting would stand unescaped
// inside the AppleScript string.
TEST(AdministratorScript, QuotesForTheShellThenEscapesForAppleScript) {
    EXPECT_EQ(administrator_script("/a b/it's", {"x\"y", "back\\slash"}),
              R"(do shell script "'/a b/it'\\''s' 'x\"y' 'back\\slash'" with administrator privileges)");
}

// Undoes the AppleScript string literal: \\ is a backslash, \" a double quote.
std::string applescript_literal(std::string_view script) {
    const std::string_view head = "do shell script \"", tail = "\" with administrator privileges";
    EXPECT_EQ(script.substr(0, head.size()), head);
    EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
    std::string_view body = script.substr(head.size(), script.size() - head.size() - tail.size());
    std::string out;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\\' && i + 1 < body.size()) ++i;
        out.push_back(body[i]);
    }
    return out;
}

TEST(AdministratorScript, EveryElementReachesTheProgramUnchanged) {
    Machine m;
    // A program whose path holds a space, ', " and \, given arguments that do too.
    const fs::path dir = m.root.path() / "we ird'\"\\dir";
    FakeTool program(dir, "it's \"the\" \\helper");
    // Each argument breaks a different shortcut: a final backslash could swallow the closing
    // quote, '\'' is the quoting sequence itself, and $(id) would be run as a command if it were
    // not inside single quotes.
    const std::vector<std::string> args = {"install", "a b", "it's", "say \"hi\"", "back\\slash\\", "'\\''", "$(id)"};

    std::string line = applescript_literal(administrator_script(program.path().string(), args));
    // The shell is named by its full path because the Machine's PATH holds only the fakes'
    // directory.
    auto run = run_process("/bin/sh", {"-c", line});
    ASSERT_TRUE(run.has_value());
    ASSERT_EQ(run->exit_code, 0) << run->err;
    ASSERT_EQ(program.calls().size(), 1u);
    EXPECT_EQ(program.calls()[0], args);
}

TEST(AdministratorCommand, HasOneFormPerPlatform) {
    auto mac = administrator_command(Platform::MacOS, "/p", {"uninstall"});
    EXPECT_EQ(mac.tool, "osascript");
    EXPECT_EQ(mac.args, (std::vector<std::string>{"-e", administrator_script("/p", {"uninstall"})}));

    // pkexec takes the program and its arguments as separate elements, so "/p q" keeps its space
    // without quotes. Only the macOS form packs everything into one string.
    auto linux = administrator_command(Platform::Linux, "/p q", {"install", "--uid", "5"});
    EXPECT_EQ(linux.tool, "pkexec");
    EXPECT_EQ(linux.args, (std::vector<std::string>{"/p q", "install", "--uid", "5"}));
}

TEST(PromptFailureMessage, MapsEachKnownAnswer) {
    const std::string cancelled = "the administrator prompt was cancelled";
    const std::string no_agent =
        "This desktop has no password prompt running, so kestrune cannot ask for your password. In a terminal, run: "
        "sudo /usr/bin/kestrune-meshd install --uid $(id -u) --source /usr/bin/kestrune-meshd";
    const std::string refused =
        "This account cannot make administrator changes on this computer. Ask someone who can to sign in and "
        "connect it.";
    struct Case {
        std::string err;
        std::optional<int> exit_code;
        std::string out;
        std::string want;
    };
    // The rows fix the order of the rules. "(-128)" means cancelled whatever surrounds it, and so
    // does exit 126, unless the text says "Not authorized", which has to be looked at first. If no
    // rule fits, the error text is used, then the output, and with both empty the message is
    // empty.
    const Case cases[] = {
        {"0:12: execution error: User canceled. (-128)", 1, "", cancelled},
        {"something (-128) else", 1, "", cancelled},
        {"Error executing command as another user: Request dismissed", 126, "", cancelled},
        {"an unrelated complaint", 126, "", cancelled},
        {"", 126, "", cancelled},
        {"Error executing command as another user: Not authorized", 126, "", refused},
        {"Error executing command as another user: Not authorized", 127, "", refused},
        {"Error executing command as another user: No authentication agent found.", 127, "", no_agent},
        {"the helper broke", 1, "ignored", "the helper broke"},
        {"", 1, "what it printed", "what it printed"},
        {"", std::nullopt, "", ""},
        {"user canceled", 1, "", "user canceled"},  // the tests are case-sensitive
    };
    for (const auto& c : cases) EXPECT_EQ(prompt_failure_message(c.err, c.exit_code, c.out), c.want) << c.err;
}

class RunAsAdministrator : public ::testing::Test {
protected:
    Machine m;
    fs::path helper() const { return m.app() / "kestrune-meshd"; }
    void SetUp() override {
        // Only the owner gets rights here. A program that other users can write to is refused,
        // which would make the successful runs below fail.
        write_file(helper(), "#!/bin/sh\n", fs::perms::owner_all);
    }
};

TEST_F(RunAsAdministrator, RunsTheResolvedProgramThroughPkexec) {
    FakeTool pkexec(m.bin(), "pkexec", {{.out = "  installed\n"}});
    auto result = run_as_administrator(Platform::Linux, helper(), {"uninstall"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, "installed");
    ASSERT_EQ(pkexec.calls().size(), 1u);
    // The prompt tool is given the canonical path, with symbolic links resolved, not the path the
    // caller passed in.
    EXPECT_EQ(pkexec.calls()[0], (std::vector<std::string>{fs::canonical(helper()).string(), "uninstall"}));
}

TEST_F(RunAsAdministrator, RunsTheScriptThroughOsascript) {
    FakeTool osascript(m.bin(), "osascript");
    // The fake's default answer prints nothing and exits with 0, so a silent run also counts as
    // success.
    ASSERT_TRUE(run_as_administrator(Platform::MacOS, helper(), {"uninstall"}).has_value());
    ASSERT_EQ(osascript.calls().size(), 1u);
    EXPECT_EQ(osascript.calls()[0],
              (std::vector<std::string>{"-e", administrator_script(fs::canonical(helper()).string(), {"uninstall"})}));
}

TEST_F(RunAsAdministrator, ReportsEachWayItCanFail) {
    struct Case {
        const char* why;
        Platform platform;
        std::optional<Answer> prompt;  // none: the prompt tool is not on PATH
        bool others_may_write;
        std::string code;
        std::string message;
    };
    const Case cases[] = {
        {"dismissed", Platform::Linux,
         Answer{.err = "Error executing command as another user: Request dismissed\n", .exit_code = 126}, false,
         "tool_failed", "mesh helper failed (exit 126): the administrator prompt was cancelled"},
        {"no prompt tool", Platform::MacOS, std::nullopt, false, "spawn_failed",
         "could not run osascript: No such file or directory"},
        {"others may change the program", Platform::Linux, Answer{}, true, "spawn_failed",
         "could not run " + helper().string() +
             ": it is not run with administrator rights because its file can be changed by other users"},
    };
    for (const auto& c : cases) {
        Machine fresh;  // its PATH holds only the prompt tool of this case
        std::optional<FakeTool> prompt;
        if (c.prompt) prompt.emplace(fresh.bin(), c.platform == Platform::MacOS ? "osascript" : "pkexec",
                                     std::vector<Answer>{*c.prompt});
        // The helper file is shared by all rows, so the write permission is set or cleared each
        // time and does not carry over to the next row.
        fs::permissions(helper(), fs::perms::others_write,
                        c.others_may_write ? fs::perm_options::add : fs::perm_options::remove);

        auto result = run_as_administrator(c.platform, helper(), {"uninstall"});
        ASSERT_FALSE(result.has_value()) << c.why;
        auto error = to_ctl_error(result.error());
        EXPECT_EQ(error.code, c.code) << c.why;
        EXPECT_EQ(error.message, c.message) << c.why;
        if (c.others_may_write) {
            // The refusal must come before the prompt: the tool is on PATH in this row, yet it has
            // not been called, so nobody was asked for a password.
            EXPECT_TRUE(prompt->calls().empty()) << c.why;
        }
    }
}

}  // namespace
}  // namespace kestrune::daemon_ctl
