/*
 * Checks how the bridge finds its pairing secret, identifies with it on each connection, and then
 * brings its stored sign-ins in line with the service's pending list. The file reader and the
 * environment step are also tested directly, without a connection. The harness tests that depend
 * on a file, a secret or a scripted answer put it in place first and call start_connection
 * afterwards. Requests recorded by the fake service show what was sent and in which order:
 * front_end.identify first, and sign_in.pending only once that has succeeded. Captured log lines
 * show what was reported, and that the secret itself stays out of the log.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "fakes/bridge_harness.hpp"
#include "socket/call.hpp"
#include "socket/pairing.hpp"
#include "socket/relay.hpp"

namespace kestrune {
namespace {

using testing::BridgeHarness;
using testing::FakeService;
using testing::HarnessOptions;
using testing::LogCapture;
using testing::ScopedEnv;
using namespace std::chrono_literals;

// The temporary stream closes at the end of its statement, so the content is on disk before the
// mode changes. chmod sets the exact mode whatever the umask, and coming last it allows read-only
// files such as 0400. A failed assertion returns from this helper only; the calling test goes on.
void write_file(const std::filesystem::path& path, std::string_view content, mode_t mode) {
    std::ofstream(path, std::ios::binary) << content;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// The two absolute times are fixed at 1 and 2 ms after the epoch, long past. Entries built here
// are stored all the same, because their lifetime comes from expires_in_ms alone.
nlohmann::json sign_in(const std::string& id, std::uint64_t expires_in_ms = 60000) {
    return {{"sign_in_id", id},        {"choices", {12, 34}},          {"browser", "Firefox"},
            {"ip_address", "192.0.2.1"}, {"signing_in_to", "hub"},       {"requested_at_unix_ms", 1},
            {"expires_at_unix_ms", 2},   {"expires_in_ms", expires_in_ms}};
}

// Keeps the stored order, which the tests compare exactly.
std::vector<std::string> pending_ids(Bridge& bridge) {
    std::vector<std::string> ids;
    for (const auto& entry : bridge.pending_sign_ins.get()) ids.push_back(entry.request.sign_in_id);
    return ids;
}

TEST(PairingFile, IsReadOnlyWhenItIsSafeToTrust) {
    FakeService service(false);
    auto path = service.dir() / "kestrune.pairing";
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
        std::optional<std::string> secret;
        // True when the reader must return an error: wrong mode or too large. Blank or non-UTF-8
        // content is not an error but a successful read with no secret in it.
        bool refused;
    };
    std::vector<Case> cases = {
        {"trimmed, line feed dropped", "  s3cret \n", 0600, "s3cret", false},
        {"read-only for the owner", "s3cret", 0400, "s3cret", false},
        {"blank", " \n\t", 0600, std::nullopt, false},
        {"not UTF-8", "s3\xFF", 0600, std::nullopt, false},
        {"readable by the group", "s3cret", 0640, std::nullopt, true},
        {"readable by others", "s3cret", 0604, std::nullopt, true},
        {"writable by others", "s3cret", 0602, std::nullopt, true},
        {"too large", std::string(kMaxPairingFileBytes + 1, 'x'), 0600, std::nullopt, true},
        {"at the limit", std::string(kMaxPairingFileBytes, 'x'), 0600, std::string(kMaxPairingFileBytes, 'x'), false},
    };
    for (const auto& c : cases) {
        // The previous row may have left a file that its owner cannot write, such as the 0400 one,
        // and opening that for output would fail.
        std::filesystem::remove(path);
        write_file(path, c.content, c.mode);
        auto read = read_pairing_file(path, ::getuid());
        // The outer result tells refused from read; the optional inside it tells a secret from
        // none.
        EXPECT_EQ(!read, c.refused) << c.name;
        if (read) {
            EXPECT_EQ(*read, c.secret) << c.name;
        }
    }

    std::filesystem::remove(path);
    // A missing file is the ordinary case of having no secret yet, so it succeeds with an empty
    // optional.
    auto missing = read_pairing_file(path, ::getuid());
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);

    write_file(path, "s3cret", 0600);
    EXPECT_FALSE(read_pairing_file(path, ::getuid() + 1));  // someone else's file

    std::filesystem::remove(path);
    auto target = service.dir() / "target";
    // The target has an acceptable mode and owner, so the symbolic link is the only reason left
    // for a refusal.
    write_file(target, "s3cret", 0600);
    std::filesystem::create_symlink(target, path);
    EXPECT_FALSE(read_pairing_file(path, ::getuid()));

    // A FIFO must neither hang the reader nor be trusted.
    std::filesystem::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // No process opens the other end, so a plain blocking open for reading would wait here
    // forever.
    EXPECT_FALSE(read_pairing_file(path, ::getuid()));
}

TEST(Pairing, IdentifiesWithTheSecretFromTheVariableElseTheFileThenReadsPendingSignIns) {
    struct Case {
        std::optional<std::string> variable;
        std::string expected;
    };
    // The padding around from-env must be trimmed before it is sent, just as the line feed of the
    // file is.
    std::vector<Case> cases = {
        {"  from-env  ", "from-env"},
        {"   ", "from-file"},  // blank: the file beside the socket is used
        {std::nullopt, "from-file"},
    };
    for (const auto& c : cases) {
        LogCapture logs("debug");
        HarnessOptions options;
        options.pairing_secret = c.variable;
        options.connect = false;
        BridgeHarness h(std::move(options));
        write_file(h.service.dir() / "kestrune.pairing", "from-file\n", 0600);
        h.start_connection();

        auto identify = h.service.wait_for_request("front_end.identify");
        ASSERT_TRUE(identify) << c.expected;
        EXPECT_EQ((*identify)["secret"], c.expected);
        // This request follows a successful identify, so once it is seen the whole opening
        // exchange has been sent and can be counted.
        ASSERT_TRUE(h.service.wait_for_request("sign_in.pending"));
        EXPECT_EQ(h.service.lines().size(), 2u);  // identify, then the pending sign-ins, nothing else
        EXPECT_EQ(logs.matching("identified as the trusted front-end; approval prompts will be delivered here").size(),
                  1u);
        // Capturing from debug up makes this cover the detailed messages as well as the warnings.
        for (const auto& line : logs.lines()) EXPECT_EQ(line.find(c.expected), std::string::npos) << line;
    }
}

TEST(Pairing, TheSecretVariableLeavesTheEnvironmentBeforeAnyChildIsStarted) {
    ScopedEnv no_runtime_dir("XDG_RUNTIME_DIR", nullptr);  // no pairing file is found
    ScopedEnv variable("KESTRUNE_PAIRING_SECRET", " s3cret ");
    take_pairing_secret_from_environment();
    EXPECT_EQ(std::getenv("KESTRUNE_PAIRING_SECRET"), nullptr);
    // The child inherits the environment as it is now. printenv prints nothing for an unset
    // variable, and the echo after the semicolon runs regardless, so the word end proves that the
    // shell really ran.
    FILE* child = ::popen("printenv KESTRUNE_PAIRING_SECRET; echo end", "r");
    ASSERT_NE(child, nullptr);
    char seen[64] = {};
    std::size_t n = std::fread(seen, 1, sizeof seen - 1, child);
    ::pclose(child);
    EXPECT_EQ(std::string(seen, n), "end\n") << "a child process inherits nothing of it";
    // The value is still available inside the process, trimmed from " s3cret " when it was taken.
    // The directory does not exist, so it cannot have come from a file.
    EXPECT_EQ(find_pairing_secret("/nonexistent"), "s3cret");
    take_pairing_secret_from_environment();  // nothing set now: nothing kept
    EXPECT_EQ(find_pairing_secret("/nonexistent"), std::nullopt);
}

TEST(Pairing, WithoutASecretSendsNothingAndSaysSoAtDebug) {
    LogCapture logs("debug");
    BridgeHarness h;
    ASSERT_TRUE(h.wait_connected());
    // A call of our own proves the pairing task had its chance before it.
    h.service.answer("status", "up");
    ASSERT_TRUE(h.run(bridge_call(h.bridge, protocol::req::Status{})));
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return !logs.matching("no front-end pairing secret").empty(); }));
    // The total is checked rather than one method, which rules out both front_end.identify and
    // sign_in.pending.
    EXPECT_EQ(h.service.requests().size(), 1u);  // only the status call
    EXPECT_EQ(logs.matching("no front-end pairing secret available yet (device not enrolled?); skipping "
                            "front_end.identify \u2014 approval prompts will not arrive until it succeeds")
                  .size(),
              1u);
}

TEST(Pairing, IgnoresAPairingFileOthersCanRead) {
    LogCapture logs("warn");
    HarnessOptions options;
    options.connect = false;
    BridgeHarness h(std::move(options));
    // Mode 0644 lets the group and others read the file, so its content must be neither used nor
    // logged.
    write_file(h.service.dir() / "kestrune.pairing", "leaky", 0644);
    h.start_connection();
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return !logs.matching("ignoring the pairing file").empty(); }));
    EXPECT_TRUE(h.service.requests("front_end.identify").empty());
    for (const auto& line : logs.lines()) EXPECT_EQ(line.find("leaky"), std::string::npos) << line;
}

TEST(Pairing, ARejectedSecretStopsBeforeThePendingSignInsAndIsTriedAgainNextConnection) {
    LogCapture logs("warn");
    HarnessOptions options;
    options.pairing_secret = "wrong";
    options.connect = false;
    BridgeHarness h(std::move(options));
    h.service.fail("front_end.identify", "pairing_rejected", "the pairing secret does not match");
    h.start_connection();
    ASSERT_TRUE(h.service.wait_for_request("front_end.identify"));
    // The service sees the request before the bridge has handled the failure. Waiting for the log
    // line makes the check below, that no sign_in.pending followed, meaningful.
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return !logs.matching("front_end.identify failed").empty(); }));
    auto warned = logs.matching(
        "front_end.identify failed; approval prompts will NOT be delivered until this succeeds: the pairing secret "
        "does not match");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].find("code=pairing_rejected"), std::string::npos);
    EXPECT_EQ(warned[0].find("wrong"), std::string::npos);
    EXPECT_TRUE(h.service.requests("sign_in.pending").empty());

    h.service.close_connection();
    // The count includes the request of the first connection, so 2 means one more after
    // reconnecting.
    EXPECT_TRUE(h.service.wait_for_request("front_end.identify", 2));
}

TEST(Pairing, ReconcilesPendingSignInsOnEveryConnection) {
    HarnessOptions options;
    options.pairing_secret = "right";
    options.connect = false;
    BridgeHarness h(std::move(options));
    // Three entries come back but only two events are expected, because the one with no lifetime
    // is neither stored nor announced.
    h.service.answer("sign_in.pending", {{"sign_ins", {sign_in("a"), sign_in("b"), sign_in("zero", 0)}}});
    h.start_connection();
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return h.events("kestrune://sign-in-request").size() == 2; }));
    EXPECT_EQ(pending_ids(*h.bridge), (std::vector<std::string>{"a", "b"}));  // expires_in_ms 0 is not stored
    EXPECT_TRUE(BridgeHarness::wait_until([&] { return h.app->window("approval")->shown; }));

    // The service restarts: "a" is gone, "b" still waits, "c" is new.
    h.app->clear_emitted();
    // Replaced before the connection is closed, so that the reconnect already reads the new list.
    h.service.answer("sign_in.pending", {{"sign_ins", {sign_in("b"), sign_in("c")}}});
    h.service.close_connection();
    ASSERT_TRUE(BridgeHarness::wait_until([&] { return h.events("kestrune://sign-in-request").size() == 1; }));
    // The stored a, b meets the new b, c: a is removed and reported as gone, b stays without an
    // event, and c is added and announced.
    EXPECT_EQ(pending_ids(*h.bridge), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(h.payloads("kestrune://sign-in-resolved"),
              (std::vector<nlohmann::json>{{{"sign_in_id", "a"}, {"outcome", "gone"}}}));
    EXPECT_EQ(h.payloads("kestrune://sign-in-request").at(0)["sign_in_id"], "c");  // "b" is not announced again
}

TEST(Pairing, AnUnreadableListCountsAsEmpty) {
    struct Case {
        const char* name;
        nlohmann::json result;
    };
    // The list is taken whole or not at all: in the third row the entry keep is valid, yet its bad
    // neighbour makes the result count as empty.
    std::vector<Case> cases = {
        {"no sign_ins", nlohmann::json::object()},
        {"not a list", {{"sign_ins", "x"}}},
        {"one bad element", {{"sign_ins", {sign_in("keep"), {{"sign_in_id", "no-choices"}}}}}},
        {"not an object", nlohmann::json::array()},
    };
    for (const auto& c : cases) {
        HarnessOptions options;
        options.pairing_secret = "right";
        options.connect = false;
        BridgeHarness h(std::move(options));
        // Seeds one entry directly in the bridge. Its removal is the visible sign that the answer
        // was handled; with nothing stored, an empty list would look the same as no answer yet.
        add_pending_sign_in(*h.bridge, protocol::read_sign_in_request_payload(sign_in("old")).value());
        h.app->clear_emitted();
        h.service.answer("sign_in.pending", c.result);
        h.start_connection();
        ASSERT_TRUE(BridgeHarness::wait_until([&] { return !h.events("kestrune://sign-in-resolved").empty(); }))
            << c.name;
        EXPECT_EQ(h.payloads("kestrune://sign-in-resolved").at(0)["sign_in_id"], "old") << c.name;
        EXPECT_TRUE(pending_ids(*h.bridge).empty()) << c.name;
        EXPECT_TRUE(h.events("kestrune://sign-in-request").empty()) << c.name;
    }
}

}  // namespace
}  // namespace kestrune
