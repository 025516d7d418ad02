#include "console_lanes/lane_connection.hpp"

#include <sys/un.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>

#include "protocol/json_text.hpp"
#include "protocol/response.hpp"
#include "socket/channels.hpp"
#include "socket/connection.hpp"
#include "socket/socket_path.hpp"
#include "support/log.hpp"
#include "support/utf8.hpp"

namespace kestrune {

using Clock = std::chrono::steady_clock;
using Strand = asio::strand<asio::any_io_executor>;

// Everything but the counter is used only on the strand, so requests that
// arrive from any thread meet here one after another.
class LaneConnection {
public:
    explicit LaneConnection(Strand strand) : strand(strand), socket(strand) {}

    struct Waiter {
        explicit Waiter(Strand& strand, Clock::time_point deadline) : timer(strand, deadline) {}
        asio::steady_timer timer;
        bool granted = false;
    };

    Strand strand;
    asio::local::stream_protocol::socket socket;
    std::atomic<std::uint64_t> next_request{0};

    bool locked = false;
    std::deque<std::shared_ptr<Waiter>> waiters;  // first come, first served

    std::string buffer;          // received bytes; the unread ones start at `begin`
    std::size_t begin = 0;
    std::size_t scanned = 0;     // unread bytes known to hold no line feed
    bool skipping_line = false;  // the rest of an over-long line is still to come
};

namespace {

using Connection = std::shared_ptr<LaneConnection>;
constexpr std::size_t kLaneReadChunk = 64 * 1024;

CommandError lane_disconnected() {
    return CommandError::make(kBridgeDisconnected, "not connected to the kestrune background service");
}
CommandError timed_out() {
    return CommandError::make(kBridgeTimeout, "the background service did not respond in time");
}
CommandError line_too_long() {
    return CommandError::make(kBridgeLineTooLong, "the background service sent a line too long to read");
}
CommandError flooded() {
    return CommandError::make(kBridgeLaneFlooded, "the background service sent too much without answering");
}

// ----------------------------------------------------------------- the lock

// Takes the connection's lock, waiting at most until `deadline`.
asio::awaitable<bool> acquire(LaneConnection& c, Clock::time_point deadline) {
    if (!c.locked) {
        c.locked = true;
        co_return true;
    }
    auto waiter = std::make_shared<LaneConnection::Waiter>(c.strand, deadline);
    c.waiters.push_back(waiter);
    co_await waiter->timer.async_wait(use_nothrow);
    if (waiter->granted) co_return true;
    std::erase(c.waiters, waiter);
    co_return false;
}

// Hands the lock straight to the next waiter, if any.
void release(LaneConnection& c) {
    if (c.waiters.empty()) {
        c.locked = false;
        return;
    }
    auto next = c.waiters.front();
    c.waiters.pop_front();
    next->granted = true;
    next->timer.cancel();
}

// ----------------------------------------------------------------- the deadline

// Cancels the socket's operations when the deadline passes, but only while
// its request still holds the connection.
struct Deadline {
    bool passed = false;
    bool finished = false;
};

void arm(asio::steady_timer& timer, const Connection& c, const std::shared_ptr<Deadline>& deadline) {
    timer.async_wait([c, deadline](asio::error_code error) {
        if (error || deadline->finished) return;
        deadline->passed = true;
        asio::error_code ignored;
        c->socket.cancel(ignored);
    });
}

// ----------------------------------------------------------------- reading

void consume(LaneConnection& c, std::size_t n) {
    c.begin += n;
    c.scanned = 0;
    if (c.begin == c.buffer.size()) {
        c.buffer.clear();
        c.begin = 0;
    }
}

// The next line from the buffer without its line feed, an error, or nothing
// when more bytes are needed.
std::optional<Expected<std::string, CommandError>> take_line(LaneConnection& c) {
    for (;;) {
        std::string_view unread(c.buffer.data() + c.begin, c.buffer.size() - c.begin);
        auto lf = unread.find('\n', c.scanned);
        if (c.skipping_line) {
            // The tail of a line that an earlier request gave up on.
            if (lf == std::string_view::npos) {
                consume(c, unread.size());
                return std::nullopt;
            }
            consume(c, lf + 1);
            c.skipping_line = false;
            continue;
        }
        if (lf != std::string_view::npos) {
            if (lf + 1 > kMaxLaneLineBytes) {
                consume(c, lf + 1);
                return unexpected(line_too_long());
            }
            std::string line(unread.substr(0, lf));
            consume(c, lf + 1);
            return line;
        }
        // With its line feed still to come, the line is already too long.
        if (unread.size() >= kMaxLaneLineBytes) {
            consume(c, unread.size());
            c.skipping_line = true;
            return unexpected(line_too_long());
        }
        c.scanned = unread.size();
        return std::nullopt;
    }
}

asio::awaitable<Expected<std::string, CommandError>> read_line(Connection c, std::shared_ptr<Deadline> deadline) {
    for (;;) {
        if (deadline->passed) co_return unexpected(timed_out());
        if (auto line = take_line(*c)) co_return std::move(*line);

        if (c->begin > 0) {
            c->buffer.erase(0, c->begin);
            c->begin = 0;
        }
        std::size_t held = c->buffer.size();
        c->buffer.resize(held + kLaneReadChunk);
        auto [error, n] = co_await c->socket.async_read_some(asio::buffer(c->buffer.data() + held, kLaneReadChunk),
                                                             use_nothrow);
        c->buffer.resize(held + n);
        if (n > 0) continue;
        if (deadline->passed) co_return unexpected(timed_out());
        if (error == asio::error::eof && !c->skipping_line && held > 0) {
            // Bytes before the end of the stream make a last line.
            std::string last(c->buffer, c->begin);
            consume(*c, c->buffer.size() - c->begin);
            co_return last;
        }
        co_return unexpected(lane_disconnected());
    }
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kBlank = " \t\n\r\f\v";
    auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

// ----------------------------------------------------------------- one request

// Writes the line and reads until its reply, holding the lock throughout.
asio::awaitable<CallResult> converse(Connection c, const std::string& id, const std::string& line,
                                     std::shared_ptr<Deadline> deadline) {
    auto [write_error, written] = co_await asio::async_write(c->socket, asio::buffer(line), use_nothrow);
    if (write_error) {
        // Half a line on the wire would run into the next request's line.
        if (written > 0 && written < line.size()) {
            asio::error_code ignored;
            c->socket.close(ignored);
        }
        co_return unexpected(deadline->passed ? timed_out() : lane_disconnected());
    }
    for (std::size_t count = 0;; ++count) {
        if (count == kMaxLaneLines) co_return unexpected(flooded());
        auto next = read_line(c, deadline);  // built apart: GCC 12 and temporaries in co_await
        auto read = co_await std::move(next);
        if (!read) co_return unexpected(std::move(read).error());
        if (auto reply = lane_reply_in(*read, id)) {
            co_return to_result(std::move(*reply), "the background service reported failure with no detail");
        }
    }
}

// Runs on the connection's strand. Wrapped in optional: a spawned task's
// value must be default-constructible.
asio::awaitable<std::optional<CallResult>> exchange(Connection c, std::string id, std::string line,
                                                    Clock::time_point when) {
    auto locking = acquire(*c, when);
    bool locked = co_await std::move(locking);
    if (!locked) co_return CallResult(unexpected(timed_out()));
    if (Clock::now() >= when) {
        release(*c);
        co_return CallResult(unexpected(timed_out()));
    }
    auto deadline = std::make_shared<Deadline>();
    asio::steady_timer timer(c->strand, when);
    arm(timer, c, deadline);
    // Let go of the lane however the request ends, a throw included, so the
    // next request is not locked out.
    struct Unlock {
        LaneConnection& c;
        Deadline& deadline;
        asio::steady_timer& timer;
        ~Unlock() {
            deadline.finished = true;
            timer.cancel();
            release(c);
        }
    } unlock{*c, *deadline, timer};
    auto talking = converse(c, id, line, deadline);
    co_return co_await std::move(talking);
}

// Why the path cannot name a socket, if it cannot.
std::optional<std::string> unusable_lane_path(const std::filesystem::path& path) {
    auto fault = socket_path_fault(path);
    if (!fault) return std::nullopt;
    return *fault == SocketPathFault::NulByte ? "the path holds a nul byte" : "the path is too long for a socket name";
}

}  // namespace

std::optional<protocol::ResponseEnvelope> lane_reply_in(std::string_view line, std::string_view id) {
    std::string repaired;
    if (!valid_utf8(line)) {
        repaired = lossy_utf8(line);
        line = repaired;
    }
    auto value = protocol::parse_json_text(trim(line));
    if (!value || !value->is_object() || value->contains("event")) return std::nullopt;
    auto found = value->find("id");
    if (found == value->end() || !found->is_string() || found->get_ref<const std::string&>() != id) {
        return std::nullopt;
    }
    auto reply = protocol::read_response_envelope(std::move(*value));
    if (!reply) return std::nullopt;
    return std::move(*reply);
}

asio::awaitable<Expected<std::shared_ptr<LaneConnection>, CommandError>> open_lane_connection(
    std::filesystem::path dir, uid_t expected_uid) {
    auto location = socket_location(dir);
    std::optional<std::string> refusal = unusable_lane_path(location.path);
    if (!refusal && location.in_fallback_dir) {
        auto safe = check_private_dir(location.path.parent_path(), expected_uid);
        if (!safe) refusal = safe.error();
    }
    if (refusal) {
        log::warn(log::kConsoles, "refusing the control socket for a console", {{"reason", *refusal}});
        co_return unexpected(lane_disconnected());
    }

    auto executor = co_await asio::this_coro::executor;
    auto connection = std::make_shared<LaneConnection>(asio::make_strand(executor));
    asio::local::stream_protocol::endpoint endpoint(location.path.native());
    auto [error] = co_await connection->socket.async_connect(endpoint, use_nothrow);
    if (error) {
        log::debug(log::kConsoles, "cannot reach kestruned for a console", {{"error", error.message()}});
        co_return unexpected(lane_disconnected());
    }
    auto uid = peer_uid(connection->socket.native_handle());
    if (!uid || *uid != expected_uid) {
        // Console input (keystrokes) goes to no other user's process.
        std::string why = uid ? fmt::format("its peer runs as uid {}, not as this user (uid {})", *uid, expected_uid)
                              : uid.error();
        log::warn(log::kConsoles, "refusing the control socket for a console", {{"reason", why}});
        co_return unexpected(lane_disconnected());
    }
    co_return connection;
}

asio::awaitable<CallResult> lane_request(std::shared_ptr<LaneConnection> connection, protocol::Request request,
                                         std::chrono::steady_clock::duration timeout) {
    std::uint64_t n = connection->next_request.fetch_add(1) + 1;
    std::string id = fmt::format("lane-{}", n);
    std::string line = protocol::serialize_request(id, request);
    line.push_back('\n');
    auto when = Clock::now() + timeout;
    auto strand = connection->strand;
    auto spawned = asio::co_spawn(strand, exchange(std::move(connection), std::move(id), std::move(line), when),
                                  asio::use_awaitable);
    auto result = co_await std::move(spawned);
    co_return std::move(*result);
}

}  // namespace kestrune
