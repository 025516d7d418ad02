/*
 * Drives the start, stop, install, uninstall and status commands of the background service, with
 * fake launchctl, systemctl and service programs that record their calls. Start first tries a
 * single restart call and, if that fails and something lies at the definition path, loads the
 * service from there. Tests check the returned text or error first and then the recorded calls,
 * which fix the order of the steps and show where a command stopped. The status tests also open a
 * real Unix socket, since reachability depends on a live listener.
 */
#include <future>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <asio/thread_pool.hpp>

#include "daemon_ctl/service_control.hpp"
#include "fakes.hpp"

namespace kestrune::daemon_ctl {
namespace {

using namespace fakes;


const std::string kUid = std::to_string(::getuid());
// launchd names a service by its domain and label: for user id 501 this is
// gui/501/sh.tavlo.kestrune, while bootstrap takes the domain gui/501 alone. kUid must stay above
// this line, as constants in one source file are initialised from top to bottom.
const std::string kTarget = "gui/" + kUid + "/sh.tavlo.kestrune";
const std::string kUnit = "sh.tavlo.kestrune.service";

class ServiceControl : public ::testing::Test {
protected:
    // Two threads matter for the test that runs two commands at once: a single thread could queue
    // the jobs by itself and hide a missing lock.
    asio::thread_pool pool{2};

    static fs::path plist(const Machine& m) { return m.home() / "Library/LaunchAgents/sh.tavlo.kestrune.plist"; }
    static fs::path unit(const Machine& m) { return m.home() / ".config/systemd/user/sh.tavlo.kestrune.service"; }
};

TEST_F(ServiceControl, StartRestartsALoadedServiceWithOneCall) {
    struct Case {
        Platform platform;
        const char* tool;
        Args call;
    };
    // Both calls also start a service that is loaded but stopped, and kickstart needs -k to end a
    // running instance first. One call therefore covers both states.
    for (const auto& c : {Case{Platform::MacOS, "launchctl", {"kickstart", "-k", kTarget}},
                          Case{Platform::Linux, "systemctl", {"--user", "restart", kUnit}}}) {
        Machine m(c.platform);
        // No definition file is written here, so the restart has to succeed without one. The blank
        // lines around the output are trimmed from the result.
        FakeTool tool(m.bin(), c.tool, {{.out = "\n restarted \n"}});
        auto result = run_to_end(daemon_start(m.setup, pool));
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(*result, Json("restarted"));
        EXPECT_EQ(tool.calls(), std::vector<Args>{c.call});
    }
}

TEST_F(ServiceControl, StartLoadsTheServiceFromItsDefinitionWhenTheQuickStartFails) {
    {
        Machine m(Platform::MacOS);
        write_file(plist(m), "<plist/>");
        // The quick start fails with 113, so the result must come from bootstrap. That call gets
        // the domain and the path of the definition, not the service target.
        FakeTool launchctl(m.bin(), "launchctl",
                           {{.first_arg = "kickstart", .err = "Could not find service", .exit_code = 113},
                            {.first_arg = "bootstrap", .out = "loaded"}});
        auto result = run_to_end(daemon_start(m.setup, pool));
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(*result, Json("loaded"));
        EXPECT_EQ(launchctl.calls(), (std::vector<Args>{{"kickstart", "-k", kTarget},
                                                        {"bootstrap", "gui/" + kUid, plist(m).string()}}));
    }
    {
        // The fallback's failure is the one reported, not the quick start's.
        Machine m(Platform::Linux);
        write_file(unit(m), "[Service]\n");
        // Each systemctl call begins with --user, so first_arg cannot tell them apart and the
        // script looks at its second argument instead. restart exits with 5 and start with 1,
        // while daemon-reload matches neither test and succeeds.
        FakeTool systemctl(m.bin(), "systemctl",
                           {{.first_arg = "--user", .before = "[ \"$2\" = restart ] && { echo 'not loaded' >&2; exit 5; }"
                                                              "; [ \"$2\" = start ] && { echo 'start failed' >&2; exit 1; }"}});
        auto result = run_to_end(daemon_start(m.setup, pool));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, "tool_failed");
        EXPECT_EQ(result.error().message, "systemctl failed (exit 1): start failed");
        // daemon-reload has to come before start, because systemd does not otherwise notice a
        // definition file that has just been written or changed.
        EXPECT_EQ(systemctl.calls(), (std::vector<Args>{{"--user", "restart", kUnit},
                                                        {"--user", "daemon-reload"},
                                                        {"--user", "start", kUnit}}));
    }
}

// When the fallback cannot be tried, the first failure is the useful one and must reach the
// caller. The first two blocks expect a single launchctl call, which shows that no bootstrap was
// attempted.
TEST_F(ServiceControl, StartReportsTheQuickStartFailureWhenThereIsNoDefinitionToLoad) {
    const Answer kickstart_fails{.first_arg = "kickstart", .err = "no such service\n", .exit_code = 113};
    const std::string want = "launchctl failed (exit 113): no such service";
    {
        Machine m(Platform::MacOS);  // nothing at the definition path
        FakeTool launchctl(m.bin(), "launchctl", {kickstart_fails});
        auto result = run_to_end(daemon_start(m.setup, pool));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, want);
        EXPECT_EQ(launchctl.calls().size(), 1u);
    }
    {
        Machine m(Platform::MacOS);  // no HOME: there is no definition path at all
        // A definition does lie on disk here, so the unset HOME is what keeps the command from
        // finding it.
        write_file(plist(m), "<plist/>");
        m.env.unset("HOME");
        FakeTool launchctl(m.bin(), "launchctl", {kickstart_fails});
        auto result = run_to_end(daemon_start(m.setup, pool));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, want);
        EXPECT_EQ(launchctl.calls().size(), 1u);
    }
    {
        Machine m(Platform::MacOS);  // a directory at the definition path is still tried
        // Start is satisfied when something exists at the path and leaves the judgement to
        // launchctl. Status is stricter and reports a directory there as not installed.
        fs::create_directories(plist(m));
        FakeTool launchctl(m.bin(), "launchctl", {kickstart_fails, {.first_arg = "bootstrap", .out = "ok"}});
        EXPECT_TRUE(run_to_end(daemon_start(m.setup, pool)).has_value());
        EXPECT_EQ(launchctl.calls().size(), 2u);
    }
}

TEST_F(ServiceControl, StopUnloadsTheService) {
    for (auto [platform, tool, call] : {std::tuple{Platform::MacOS, "launchctl", Args{"bootout", kTarget}},
                                        std::tuple{Platform::Linux, "systemctl", Args{"--user", "stop", kUnit}}}) {
        Machine m(platform);
        FakeTool fake(m.bin(), tool);
        // A tool that prints nothing gives an empty JSON string, not null.
        EXPECT_EQ(run_to_end(daemon_stop(m.setup, pool)).value(), Json(""));
        EXPECT_EQ(fake.calls(), std::vector<Args>{call});
    }
}

TEST_F(ServiceControl, ServiceManagerFailuresCarryExitCodeOrNone) {
    struct Case {
        Answer answer;
        std::string want;
    };
    // For the service manager only standard error goes into the message, so the text on standard
    // output is dropped in the first case. In the second, the blank error text is trimmed to
    // nothing and the signal leaves no exit code to show.
    const Case cases[] = {
        {{.out = "only on standard output", .exit_code = 3}, "launchctl failed (exit 3): "},
        {{.err = " \n", .killed = true}, "launchctl failed: "},
    };
    for (const auto& c : cases) {
        Machine m(Platform::MacOS);
        FakeTool launchctl(m.bin(), "launchctl", {c.answer});
        auto result = run_to_end(daemon_stop(m.setup, pool));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, "tool_failed");
        EXPECT_EQ(result.error().message, c.want);
    }

    // A tool that cannot be started has its own code, spawn_failed, to keep it apart from one that
    // ran and failed with tool_failed.
    Machine m(Platform::MacOS);  // PATH holds no launchctl
    auto missing = run_to_end(daemon_stop(m.setup, pool));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(ctl_error_to_json(missing.error()).dump(),
              R"({"code":"spawn_failed","message":"could not run launchctl: No such file or directory"})");
}

TEST_F(ServiceControl, InstallAndUninstallRunTheServiceProgramBesideUs) {
    Machine m;
    // The fake lies in the application directory, where the lookup begins. Its results are trimmed
    // like those of the service manager, so the leading tab disappears.
    FakeTool service(m.app(), "dazaduroz",
                     {{.first_arg = "install", .out = "\tinstalled agent\n"},
                      {.first_arg = "uninstall", .out = "printed on output only\n", .exit_code = 3}});

    EXPECT_EQ(run_to_end(daemon_install(m.setup, pool)).value(), Json("installed agent"));

    // Without a standard error the output becomes the message.
    auto uninstall = run_to_end(daemon_uninstall(m.setup, pool));
    ASSERT_FALSE(uninstall.has_value());
    // Here standard output fills in for the missing error text, unlike with launchctl, whose
    // message stays empty in the same situation.
    EXPECT_EQ(uninstall.error().message, "dazaduroz failed (exit 3): printed on output only");
    EXPECT_EQ(service.calls(), (std::vector<Args>{{"install"}, {"uninstall"}}));
}

TEST_F(ServiceControl, InstallFailsBeforeRunningAnythingWhenTheProgramIsMissing) {
    Machine m;
    auto result = run_to_end(daemon_install(m.setup, pool));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().code, "binary_not_found");
    // Searching backwards from position 0 can match at the very start or not at all, so this
    // checks a prefix. The advice that follows "build, " is left open.
    EXPECT_EQ(result.error().message.rfind(
                  "could not find the kestruned binary. In a release build it ships inside the app bundle; for a dev "
                  "build, ",
                  0),
              0u);

    write_file(m.app() / "dazaduroz", "#!/bin/sh\n");  // present but not executable
    // The lookup accepts a file that lacks execute permission, so the failure appears when the
    // program is started: the code is spawn_failed and no longer binary_not_found.
    auto refused = run_to_end(daemon_install(m.setup, pool));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "spawn_failed");
    EXPECT_EQ(refused.error().message, "could not run " + (m.app() / "dazaduroz").string() + ": Permission denied");
}

TEST_F(ServiceControl, TwoCommandsAtOnceRunOneAfterTheOther) {
    Machine m;
    // The fake notes an overlap when another run holds the marker directory.
    FakeTool systemctl(m.bin(), "systemctl",
                       {{.before = "/bin/mkdir \"$FAKE_DIR/busy\" 2>/dev/null || echo overlap >> \"$FAKE_DIR/overlaps\"; "
                                   "/bin/sleep 0.3; /bin/rmdir \"$FAKE_DIR/busy\""}});
    asio::io_context io;
    auto first = asio::co_spawn(io, spawn_result(daemon_stop(m.setup, pool)), asio::use_future);
    auto second = asio::co_spawn(io, spawn_result(daemon_start(m.setup, pool)), asio::use_future);
    // Both coroutines make progress only inside run(), which returns when they have finished.
    // Calling get() before it would wait forever.
    io.run();
    EXPECT_TRUE(first.get()->has_value());
    EXPECT_TRUE(second.get()->has_value());
    EXPECT_EQ(systemctl.calls().size(), 2u);
    EXPECT_FALSE(fs::exists(m.bin() / "overlaps"));
}

class DaemonStatus : public ServiceControl {
protected:
    Machine m{Platform::MacOS};
    Json status() { return run_to_end(daemon_status(m.setup, pool)).value(); }
};

TEST_F(DaemonStatus, ReportsTheDefinitionFileAsItIs) {
    const std::string path = plist(m).string();
    // The definition path is reported even though no file is there yet, so it tells where the
    // definition belongs and not that it exists.
    EXPECT_EQ(status().dump(), R"({"reachable":false,"installed":false,"binary":{"path":null,"source":"missing"},)"
                               R"("socketPath":")" + m.setup.control_socket.string() +
                                   R"(","serviceDefinitionPath":")" + path + R"("})");

    fs::create_directories(plist(m));
    EXPECT_EQ(status()["installed"], false);
    // The directory has to go before a file can be written under the same name.
    fs::remove(plist(m));

    write_file(plist(m), "<plist/>");
    EXPECT_EQ(status()["installed"], true);

    // The definition file from the step above is still on disk, but without HOME its path cannot
    // be built, so the path becomes null and installed turns false.
    m.env.unset("HOME");
    Json without_home = status();
    EXPECT_EQ(without_home["installed"], false);
    EXPECT_EQ(without_home["serviceDefinitionPath"], nullptr);

    Machine linux(Platform::Linux);
    EXPECT_EQ(run_to_end(daemon_status(linux.setup, pool)).value()["serviceDefinitionPath"], unit(linux).string());
}

TEST_F(DaemonStatus, ListsTheServiceProgramFound) {
    FakeTool service(m.app(), "dazaduroz");
    EXPECT_EQ(status()["binary"], (Json{{"path", service.path().string()}, {"source", "sidecar"}}));
}

// Opens a real listening socket at the path and hands over its descriptor, which the caller has to
// close.
int listen_at(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed above, and copying at most one byte less than the field holds keeps a
    // terminating zero.
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    // bind creates the socket file but not the directories above it.
    fs::create_directories(path.parent_path());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    // Nothing here accepts connections. The kernel completes them into the backlog, which is
    // enough for a client to connect.
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
}

TEST_F(DaemonStatus, IsReachableOnlyWhileSomethingListens) {
    int listener = listen_at(m.setup.control_socket);
    EXPECT_EQ(status()["reachable"], true);
    ::close(listener);  // the socket file stays behind
    // The file is still there while reachable turns false, so the answer depends on a listener and
    // not on the file. The mesh helper's running flag works the other way and accepts a stale
    // file.
    ASSERT_TRUE(fs::exists(m.setup.control_socket));
    EXPECT_EQ(status()["reachable"], false);

    // A Unix socket address holds about a hundred bytes of path, 108 on Linux and 104 on macOS, so
    // 200 characters cannot fit. Status must then answer false instead of failing as a whole.
    m.setup.control_socket = m.root.path() / std::string(200, 'x');  // too long for a socket address
    EXPECT_EQ(status()["reachable"], false);
}

}  // namespace
}  // namespace kestrune::daemon_ctl
