/*
 * Checks the trimming of text, the running of child processes with captured output, and the moving
 * of a blocking job to a thread pool and back. The process tests make a temporary directory the
 * whole PATH and fill it with fake tools, so run_process finds by name just what a test has put
 * there. A program that started gives a result even when it fails, is killed or runs out of time;
 * one that could not start gives the system's reason as an error.
 */
#include <thread>

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>

#include "daemon_ctl/blocking.hpp"
#include "daemon_ctl/process.hpp"
#include "fakes.hpp"

namespace kestrune::daemon_ctl {
namespace {

using namespace fakes;


TEST(TrimmedText, RemovesSurroundingWhiteSpaceOnly) {
    EXPECT_EQ(trimmed_text(" \t1.2.3\r\n"), "1.2.3");
    EXPECT_EQ(trimmed_text("a b\n c"), "a b\n c");
    EXPECT_EQ(trimmed_text(" \n "), "");
}

class RunProcess : public ::testing::Test {
protected:
    TempDir dir;
    fakes::ScopedEnv env;
    // No system directory is left on PATH, so the fake scripts must use shell built-ins or full
    // paths such as /bin/sleep.
    void SetUp() override { env.set("PATH", dir.path().string()); }
};

TEST_F(RunProcess, TellsAnExitCodeFromASignal) {
    FakeTool exits(dir.path(), "exits", {{.out = "out\n", .err = "err\n", .exit_code = 7}});
    FakeTool killed(dir.path(), "killed", {{.out = "partial", .killed = true}});

    auto a = run_process("exits", {"x"});
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->exit_code, 7);
    EXPECT_EQ(a->out, "out\n");
    EXPECT_EQ(a->err, "err\n");

    auto b = run_process(killed.path().string(), {});
    ASSERT_TRUE(b.has_value());
    // A child ended by a signal is still a completed run: the exit code is empty and the output
    // written before the signal is kept.
    EXPECT_FALSE(b->exit_code.has_value());
    EXPECT_EQ(b->out, "partial");
}

TEST_F(RunProcess, PassesArgumentsWithoutAShell) {
    FakeTool echo(dir.path(), "echo-args");
    // A shell would run $(id), strip the quotes, split at the semicolon and lose the empty last
    // argument. Each element must arrive unchanged.
    const std::vector<std::string> args = {"a b", "$(id)", "'quoted'", "semi;colon", ""};
    ASSERT_TRUE(run_process("echo-args", args).has_value());
    ASSERT_EQ(echo.calls().size(), 1u);
    EXPECT_EQ(echo.calls()[0], args);
}

TEST_F(RunProcess, DrainsBothStreamsWhenBothOverflowAPipe) {
    // Far more than a pipe holds on each stream, written alternately: reading
    // only one stream at a time would stall the child.
    const std::string line = "a line with some padding ..........";  // 36 bytes with its line feed
    FakeTool chatty(dir.path(), "chatty",
                    {{.before = "i=0; while [ $i -lt 4000 ]; do echo '" + line + "'; echo '" + line +
                                "' >&2; i=$((i+1)); done"}});
    auto run = run_process("chatty", {});
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->exit_code, 0);
    // 4000 lines of 36 bytes make 144,000 bytes on each stream, more than the 64 KiB that a Linux
    // pipe holds by default.
    EXPECT_EQ(run->out.size(), 4000 * (line.size() + 1));
    EXPECT_EQ(run->err.size(), 4000 * (line.size() + 1));
}

TEST_F(RunProcess, KillsAChildThatOutlivesItsTimeLimit) {
    FakeTool stuck(dir.path(), "stuck", {{.before = "exec /bin/sleep 30"}});
    auto started = std::chrono::steady_clock::now();
    // The 200 ms limit is far below the 30 seconds of sleep. The bound of 10 seconds further down
    // leaves room for a slow machine and still proves that the sleep was not waited for.
    auto run = run_process("stuck", {}, std::chrono::milliseconds(200));
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE(run->timed_out);
    EXPECT_FALSE(run->exit_code.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(RunProcess, ReportsWhyAProgramCouldNotStart) {
    auto missing = run_process("no-such-tool", {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "No such file or directory");

    // The file exists but is written without execute permission, so the start fails with a
    // different reason than for a missing file.
    write_file(dir.path() / "not-executable", "#!/bin/sh\n");
    auto refused = run_process((dir.path() / "not-executable").string(), {});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Permission denied");
}

TEST(OnBlockingPool, RunsTheJobOffTheCallersThreadAndComesBack) {
    asio::thread_pool pool(1);
    const auto caller = std::this_thread::get_id();
    // The captures live in the lambda object and not in the coroutine frame, so body must outlive
    // the awaitable it returns. Calling a temporary lambda here would leave dangling references.
    auto body = [&]() -> asio::awaitable<std::pair<std::thread::id, std::thread::id>> {
        auto task = on_blocking_pool(pool, [] { return std::this_thread::get_id(); });
        auto job_thread = co_await std::move(task);
        co_return std::pair{job_thread, std::this_thread::get_id()};
    };
    auto [job_thread, resumed_on] = run_to_end(body());
    EXPECT_NE(job_thread, caller);
    // run_to_end drives the coroutine on the calling thread, and the coroutine must continue there
    // after the job instead of staying on the pool's thread.
    EXPECT_EQ(resumed_on, caller);
}

}  // namespace
}  // namespace kestrune::daemon_ctl
