/*
 * Runs the mesh helper's status, install and uninstall commands against a fake machine, with small
 * fake tools in place of the helper and of the programs that ask for administrator rights. A test
 * puts fakes into the machine's directories, drives one command coroutine to its end with
 * run_to_end, and checks the JSON or the error it gives. It then often compares the argument lists
 * that the fakes recorded, which shows both what was run and what was left alone. Changes to
 * m.setup have to come before the command is called.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <asio/thread_pool.hpp>

#include "daemon_ctl/mesh_helper.hpp"
#include "fakes.hpp"

namespace kestrune::daemon_ctl {
namespace {

using namespace fakes;


class MeshHelper : public ::testing::Test {
protected:
    Machine m;
    asio::thread_pool pool{2};

    Json status() { return run_to_end(mesh_helper_status(m.setup, pool)).value(); }

    // The copy shipped beside our executable, answering `version` as told.
    FakeTool bundled(Answer version) {
        // Ties the given answer to the `version` call. The default Answer placed after it serves
        // calls with another first argument.
        version.first_arg = "version";
        return FakeTool(m.app(), "kestrune-meshd", {version, {}});
    }
    // The installed copy and its service definition.
    FakeTool installed(Answer version) {
        write_file(m.setup.mesh.service_definition, "[Unit]\n");
        version.first_arg = "version";
        // Directory and name both come from the setup, so the fake lands exactly where the
        // commands look for the installed helper.
        return FakeTool(m.setup.mesh.installed_helper.parent_path(), m.setup.mesh.installed_helper.filename(),
                        {version, {}});
    }
};

TEST_F(MeshHelper, StatusWithNothingFound) {
    // Comparing the dumped text checks the order of the keys as well as their values, and shows
    // that an unknown version is written as null instead of being left out.
    EXPECT_EQ(status().dump(),
              R"({"installed":false,"running":false,"installedVersion":null,"bundledVersion":null,)"
              R"("bundled":{"path":null,"source":"missing"},"outdated":false,"socketPath":")" +
                  m.setup.mesh.socket.string() + R"("})");
}

TEST_F(MeshHelper, StatusComparesTheTrimmedVersions) {
    // The shipped copy prints blanks around its version and the installed one does not. Without
    // trimming, " 1.2.3\n" and "1.2.3" would differ and the helper would be reported as outdated.
    FakeTool shipped = bundled({.out = " 1.2.3\n"});
    {
        FakeTool in_place = installed({.out = "1.2.3"});
        Json s = status();
        EXPECT_EQ(s["installed"], true);
        EXPECT_EQ(s["bundledVersion"], "1.2.3");
        EXPECT_EQ(s["installedVersion"], "1.2.3");
        EXPECT_EQ(s["outdated"], false);
        EXPECT_EQ(s["bundled"], (Json{{"path", shipped.path().string()}, {"source", "sidecar"}}));
    }
    {
        // The installed 1.2.4 is higher than the shipped 1.2.3 and still counts as outdated: the
        // test is whether the versions differ, not which is lower.
        FakeTool in_place = installed({.out = "1.2.4\n"});
        Json s = status();
        EXPECT_EQ(s["installedVersion"], "1.2.4");
        EXPECT_EQ(s["outdated"], true);
    }
}

TEST_F(MeshHelper, AnInstalledHelperWhoseVersionFailsIsOutdated) {
    FakeTool shipped = bundled({.out = "1.2.3"});
    struct Case {
        const char* why;
        Answer version;
    };
    // The first case prints the matching 1.2.3 but exits with 1, so the output of a failed run
    // must not be believed. In the last case exec turns the shell itself into the sleep, so
    // killing the child at the time limit leaves no second process holding the output pipes open.
    const Case cases[] = {
        {"exits with 1", {.out = "1.2.3", .exit_code = 1}},
        {"prints nothing", {.out = " \n"}},
        {"never answers", {.before = "exec /bin/sleep 30"}},
    };
    // Long enough for the shipped copy to answer on a busy machine.
    m.setup.version_time_limit = std::chrono::seconds(2);
    for (const auto& c : cases) {
        FakeTool in_place = installed(c.version);
        Json s = status();
        EXPECT_EQ(s["installedVersion"], nullptr) << c.why;
        EXPECT_EQ(s["outdated"], true) << c.why;
    }
}

// With no bundled version there is nothing to compare 0.0.1 with, so outdated stays false. The
// opposite gap, a shipped version but no readable installed one, counts as outdated.
TEST_F(MeshHelper, WithoutAShippedCopyNothingIsOutdated) {
    FakeTool in_place = installed({.out = "0.0.1"});
    Json s = status();
    EXPECT_EQ(s["installedVersion"], "0.0.1");
    EXPECT_EQ(s["bundledVersion"], nullptr);
    EXPECT_EQ(s["outdated"], false);
}

TEST_F(MeshHelper, StatusReadsFilesAsTheyAre) {
    fs::create_directories(m.setup.mesh.service_definition);  // a directory is not a definition
    write_file(m.setup.mesh.socket, "");                      // a stale file still counts as running
    // The two flags are judged apart: running can be true while installed is false.
    Json s = status();
    EXPECT_EQ(s["installed"], false);
    EXPECT_EQ(s["running"], true);
}

TEST_F(MeshHelper, ACopyOutsideTheApplicationDirectoryIsNeitherReportedNorRun) {
    // The tool-chain directory serves the service program only.
    FakeTool elsewhere(m.home() / ".cargo" / "bin", "kestrune-meshd", {{.out = "9.9.9"}});
    FakeTool pkexec(m.bin(), "pkexec");
    EXPECT_EQ(status()["bundled"]["source"], "missing");
    auto result = run_to_end(mesh_helper_install("main", m.setup, pool));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "binary_not_found");
    EXPECT_TRUE(pkexec.calls().empty());
    // An empty call list shows that neither command even asked this copy for its version.
    EXPECT_TRUE(elsewhere.calls().empty());
}

TEST_F(MeshHelper, InstallRunsTheShippedCopyAsAdministrator) {
    FakeTool shipped = bundled({.out = "1.0"});
    FakeTool pkexec(m.bin(), "pkexec", {{.out = "helper installed\n"}});
    auto result = run_to_end(mesh_helper_install("main", m.setup, pool));
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(*result, Json("helper installed"));
    // Install resolves the path before use, and the resolved path appears twice in the call: as
    // the program to run and as the value of --source.
    const std::string p = fs::canonical(shipped.path()).string();
    // The caller's user id has to be passed along, because a program started through pkexec runs
    // as root and would get 0 from getuid.
    EXPECT_EQ(pkexec.calls(),
              (std::vector<Args>{{p, "install", "--uid", std::to_string(::getuid()), "--source", p}}));
}

// Three stages build on one machine: no copy gives an error, a shipped copy alone is used, and
// once both exist the installed one is taken. The fake pkexec records across the stages, so the
// last check sees two calls and none from the failed first stage.
TEST_F(MeshHelper, UninstallPrefersTheInstalledHelper) {
    FakeTool pkexec(m.bin(), "pkexec");

    auto neither = run_to_end(mesh_helper_uninstall("main", m.setup, pool));
    ASSERT_FALSE(neither.has_value());
    EXPECT_EQ(neither.error().code, "binary_not_found");

    FakeTool shipped = bundled({});
    ASSERT_TRUE(run_to_end(mesh_helper_uninstall("main", m.setup, pool)).has_value());

    FakeTool in_place = installed({});
    ASSERT_TRUE(run_to_end(mesh_helper_uninstall("main", m.setup, pool)).has_value());

    EXPECT_EQ(pkexec.calls(), (std::vector<Args>{{fs::canonical(shipped.path()).string(), "uninstall"},
                                                 {fs::canonical(in_place.path()).string(), "uninstall"}}));
}

TEST_F(MeshHelper, OnlyTheMainWindowMayInstallOrUninstall) {
    FakeTool shipped = bundled({});
    FakeTool pkexec(m.bin(), "pkexec");
    // "Main" is refused too, so the window name is compared with its case.
    for (const char* caller : {"approval", "Main", "machine-x"}) {
        for (auto* command : {&mesh_helper_install, &mesh_helper_uninstall}) {
            auto result = run_to_end((*command)(caller, m.setup, pool));
            ASSERT_FALSE(result.has_value());
            // The last piece needs the longer delimiter x because its text contains a closing
            // parenthesis followed by a quote, which would end a plain raw string early.
            EXPECT_EQ(ctl_error_to_json(result.error()).dump(),
                      std::string(R"({"code":"tool_failed","message":"mesh helper failed: the ')") + caller +
                          R"x(' window may not perform this operation; it is only accepted from the 'main' window )x"
                          R"x((window_not_authorized)"})x");
        }
    }
    // Both tools were in place and neither ran, so the refusal comes before the prompt and before
    // the version query.
    EXPECT_TRUE(pkexec.calls().empty());
    EXPECT_TRUE(shipped.calls().empty());
}

TEST_F(MeshHelper, ACancelledPromptIsReportedWithItsExitCode) {
    FakeTool shipped = bundled({});
    // AppleScript reports error -128 when the user cancels a dialog. The command turns that text
    // into its own wording but keeps the exit code 1 in the message.
    FakeTool osascript(m.bin(), "osascript", {{.err = "execution error: User canceled. (-128)", .exit_code = 1}});
    // The commands take the platform from the setup and not from the host, so this selects
    // osascript even when the test runs on Linux.
    m.setup.platform = Platform::MacOS;
    auto result = run_to_end(mesh_helper_install("main", m.setup, pool));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "mesh helper failed (exit 1): the administrator prompt was cancelled");
}

}  // namespace
}  // namespace kestrune::daemon_ctl
