/*
 * Covers recording how the program was started and replacing the running process with a new run of
 * it. A successful `restart` does not return, so that case runs in a forked child whose output
 * comes back through a pipe. On failure `restart` returns an error, and for a program that cannot
 * be run it must do so before calling the release callback.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "shell/updater/process.hpp"

namespace kestrune::shell::updater {
namespace {

TEST(RestartProcess, RecordsTheProgramFileAndArgumentsAtStartUp) {
    const char* argv[] = {"kestrune", "kestrune://open/settings"};
    auto command = relaunch_command(2, argv);
    ASSERT_TRUE(command) << command.error();
    // argv[0] is a bare name here, so the file to run has to come from the system and not from the
    // arguments.
    EXPECT_EQ(command->executable, std::filesystem::read_symlink("/proc/self/exe").string());
    EXPECT_EQ(command->argv, (std::vector<std::string>{"kestrune", "kestrune://open/settings"}));
}

// The child releases its "socket" (writes a line), then becomes this test
// program again, asked only to list this test: its output proves the re-run.
TEST(RestartProcess, ReleasesThenRerunsTheProgramWithItsArguments) {
    int out[2];
    // Both ends close when the program is replaced. The copy that dup2 puts on standard output
    // does not carry the flag, so it is the one the new run writes to.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // Listing tests does not run them, so the new run cannot fork again.
    const char* argv[] = {"updater_tests", "--gtest_list_tests", "--gtest_filter=RestartProcess.Releases*"};
    auto command = relaunch_command(3, argv);
    ASSERT_TRUE(command);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        // A direct write, as text left in a stdio buffer would be lost when the process image is
        // replaced.
        auto failed = restart(*command, [] { ::write(STDOUT_FILENO, "released\n", 9); });
        ::_exit(failed ? 0 : 3);  // reached only when the program could not run
    }
    ::close(out[1]);

    std::string output;
    char buf[4096];
    // Ends at end of file, which comes only because the parent closed its own write end above;
    // otherwise the poll would time out.
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 30000), 1) << "the re-run program did not answer in time";
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        output.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child exits with 3 if `restart` came back with an error, so 0 means that the listing ran
    // to its end.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(output.rfind("released\n", 0), 0u) << output;
    EXPECT_NE(output.find("ReleasesThenRerunsTheProgramWithItsArguments"), std::string::npos) << output;
}

TEST(RestartProcess, KeepsRunningWhenTheProgramCannotBeRun) {
    bool released = false;
    auto result = restart({.executable = "/nonexistent/kestrune", .argv = {"kestrune"}}, [&] { released = true; });
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("cannot restart"), std::string::npos);
    EXPECT_FALSE(released) << "the single-instance socket stays with the running program";
}

}  // namespace
}  // namespace kestrune::shell::updater
