// The hand-over between a second launch and the running instance: the framing
// as data, then the real lock and socket in a temporary directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <vector>

#include <glib.h>

#include "shell/gtk/gtk_single_instance.hpp"

namespace kestrune::shell::gtk {
namespace {

// The arguments include an empty text and one with a non-UTF-8 byte and a NUL, so texts must be
// delimited by their lengths and not by a terminator.
TEST(InstanceFraming, RoundTripsAnyBytes) {
    InstanceMessage message{"/home/u/dir with space", {"kestrune", "kestrune://navigate?to=x", "", std::string("\xff\0z", 3)}};
    auto frame = encode_instance_message(message);
    ASSERT_TRUE(frame);
    auto decoded = decode_instance_message(*frame);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->cwd, message.cwd);
    EXPECT_EQ(decoded->args, message.args);
}

// A frame starts with the magic "KSI1" and a four-byte count, high byte first, and each text
// follows its own four-byte length. A count or length of FF FF FF FF must be refused against the
// bytes really present, and a frame must end exactly where its last text does.
TEST(InstanceFraming, RejectsDamagedFrames) {
    auto frame = *encode_instance_message({"/", {"a", "bc"}});
    std::vector<std::string> damaged = {
        "",
        "KSI2" + frame.substr(4),                       // wrong magic
        frame.substr(0, frame.size() - 1),              // cut short
        frame + "x",                                    // trailing bytes
        std::string("KSI1\0\0\0\0", 8),                 // no texts at all
        std::string("KSI1\xff\xff\xff\xff", 8),         // absurd count
        std::string("KSI1\0\0\0\1\xff\xff\xff\xff", 12) // length past the end
    };
    for (const auto& bytes : damaged) EXPECT_FALSE(decode_instance_message(bytes)) << testing::PrintToString(bytes);
}

// Both limits cover the whole message. The text in `big` fills the byte limit alone, leaving no
// room for the header and the directory; `many` has kMaxInstanceTexts arguments, and the directory
// counts as one text more. The decoder applies the byte limit as well, whatever the sender did.
TEST(InstanceFraming, BoundsTheMessageSize) {
    InstanceMessage big{"/", {std::string(kMaxInstanceMessageBytes, 'a')}};
    EXPECT_FALSE(encode_instance_message(big));
    InstanceMessage many{"/", std::vector<std::string>(kMaxInstanceTexts, "a")};
    EXPECT_FALSE(encode_instance_message(many));
    EXPECT_FALSE(decode_instance_message(std::string(kMaxInstanceMessageBytes + 1, 'K')));
}

// Gives each test its own temporary directory, so the lock and socket files of one test cannot
// meet those of another.
class SingleInstance : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/kestrune-si-XXXXXX";
        ASSERT_TRUE(::mkdtemp(templ));
        dir_ = templ;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Runs the default main context until `done` or a bound passes.
    template <class Done>
    bool pump_until(Done done) {
        // The steady clock is unaffected by changes to the system time. Each iteration is
        // non-blocking, so the bound is checked even when no event arrives.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
        // Asks once more, so work that finished in the last iteration still counts; `done` must
        // therefore be fit to call repeatedly.
        return done();
    }

    std::string dir_;
};

TEST_F(SingleInstance, SecondLaunchHandsItsArgumentsToTheFirst) {
    auto first = claim_single_instance(dir_, "app", {"/", {"prog"}});
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(first->server);
    std::optional<InstanceMessage> received;
    first->server->serve([&](InstanceMessage m) { received = std::move(m); });

    // The second claim waits for the first instance to answer, so it runs on another thread while
    // this one keeps the main context turning. Calling it here directly would leave nobody to
    // serve the connection.
    auto second = std::async(std::launch::async, [&] {
        return claim_single_instance(dir_, "app", {"/work", {"prog", "kestrune://x"}});
    });
    ASSERT_TRUE(pump_until([&] { return received.has_value(); }));
    auto outcome = second.get();
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_FALSE(outcome->server);  // handed over, so the caller ends
    EXPECT_EQ(received->cwd, "/work");
    EXPECT_EQ(received->args, (std::vector<std::string>{"prog", "kestrune://x"}));
}

TEST_F(SingleInstance, ReleasedLockAndLeftoverSocketLetANewInstanceStart) {
    auto first = claim_single_instance(dir_, "app", {"/", {"prog"}});
    ASSERT_TRUE(first && first->server);
    // `first` stays alive to the end of the test, so the next claim depends on release() giving up
    // the lock, not on the destructor.
    first->server->release();
    // A stale socket file from a process that died must not block the next one.
    auto again = claim_single_instance(dir_, "app", {"/", {"prog"}});
    ASSERT_TRUE(again) << again.error();
    EXPECT_TRUE(again->server);
}

TEST_F(SingleInstance, LockHeldByAnInstanceThatNeverListensIsReportedNotRunAlongside) {
    // Another holder of the lock (flock is per open file) with no socket: an
    // instance hung during start-up.
    int lock = ::open((dir_ + "/app.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The lock must really be held before the claim, or the claim would simply become the first
    // instance and the test would prove nothing.
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    auto outcome = claim_single_instance(dir_, "app", {"/", {"prog"}});
    ::close(lock);
    // An unanswered hand-over is a successful result with no server and `hand_over_error` set. The
    // caller can thus tell it from becoming the instance (server set) and from a completed
    // hand-over (neither set).
    ASSERT_TRUE(outcome) << outcome.error();
    EXPECT_FALSE(outcome->server);
    ASSERT_TRUE(outcome->hand_over_error);
    EXPECT_NE(outcome->hand_over_error->find("does not answer"), std::string::npos) << *outcome->hand_over_error;
}

TEST_F(SingleInstance, IdleConnectionsCannotStarveARealLaunch) {
    auto first = claim_single_instance(dir_, "app", {"/", {"prog"}});
    ASSERT_TRUE(first && first->server);
    std::optional<InstanceMessage> received;
    first->server->serve([&](InstanceMessage m) { received = std::move(m); });

    // The descriptors stay open until the real launch has finished, because closing one would end
    // the idle connection it stands for.
    std::vector<int> idle;
    for (int i = 0; i < 20; ++i) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        auto path = dir_ + "/app.sock";
        // The address was zeroed and the copy stops one byte short of the array, so the path stays
        // NUL-terminated.
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
        idle.push_back(fd);
        g_main_context_iteration(nullptr, FALSE);  // accepted; it never writes
    }

    auto second = std::async(std::launch::async, [&] {
        return claim_single_instance(dir_, "app", {"/", {"prog", "kestrune://x"}});
    });
    ASSERT_TRUE(pump_until([&] { return received.has_value(); }));
    auto outcome = second.get();
    for (int fd : idle) ::close(fd);
    ASSERT_TRUE(outcome) << outcome.error();
    // The streamed part is evaluated only if the check fails, and then the optional does hold a
    // value.
    EXPECT_FALSE(outcome->hand_over_error) << *outcome->hand_over_error;
    EXPECT_EQ(received->args, (std::vector<std::string>{"prog", "kestrune://x"}));
}

// Sends bytes that are no frame, then makes a proper launch against the same server. The callback
// must not run for the first and must run exactly once for the second.
TEST_F(SingleInstance, MalformedHandOverIsIgnoredAndServingGoesOn) {
    auto first = claim_single_instance(dir_, "app", {"/", {"prog"}});
    ASSERT_TRUE(first && first->server);
    int calls = 0;
    std::optional<InstanceMessage> received;
    first->server->serve([&](InstanceMessage m) {
        ++calls;
        received = std::move(m);
    });

    // This client blocks in read until the server closes the connection, so it needs a thread of
    // its own while the test pumps the main context.
    auto garbage = std::async(std::launch::async, [&] {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        auto path = dir_ + "/app.sock";
        std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
        bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
        if (connected) {
            (void)!::write(fd, "not a frame", 11);
            ::shutdown(fd, SHUT_WR);
        }
        char ack = 0;
        // A result of 0 means the server closed without sending anything, 1 would be an
        // acknowledgement, and -1 stands for a failed connect or read.
        auto got = connected ? ::read(fd, &ack, 1) : -1;
        ::close(fd);
        return std::make_pair(connected, got);
    });
    // A zero wait only polls the future. Blocking on get() here would stop the main context that
    // has to close the connection.
    ASSERT_TRUE(pump_until([&] { return garbage.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    auto [connected, ack_bytes] = garbage.get();
    EXPECT_TRUE(connected);
    EXPECT_EQ(ack_bytes, 0);  // closed without an acknowledgement
    EXPECT_EQ(calls, 0);

    // Going through the same `first` server shows that the refused connection did not end its
    // listening.
    auto second = std::async(std::launch::async, [&] { return claim_single_instance(dir_, "app", {"/", {"prog", "x"}}); });
    ASSERT_TRUE(pump_until([&] { return received.has_value(); }));
    EXPECT_TRUE(second.get());
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kestrune::shell::gtk
