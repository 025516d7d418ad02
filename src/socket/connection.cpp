#include "socket/connection.hpp"

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <random>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>

#include "socket/channels.hpp"
#include "socket/line_router.hpp"
#include "socket/pairing.hpp"
#include "socket/socket_path.hpp"
#include "support/log.hpp"
#include "support/runtime.hpp"

namespace kestrune {
namespace {

using Socket = asio::local::stream_protocol::socket;
using namespace std::chrono_literals;

constexpr std::size_t kReadChunk = 64 * 1024;
// Lines already queued are written together, up to this many bytes at once.
constexpr std::size_t kWriteBatch = 256 * 1024;
constexpr auto kInvalidPathWait = 10s;

std::uint32_t system_jitter(std::uint32_t cap_ms) {
    // One generator per thread: several bridges (tests, benchmarks) may draw at once.
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<std::uint32_t>(0, cap_ms)(generator);
}

asio::awaitable<void> timer_wait(std::chrono::milliseconds delay) {
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(use_nothrow);
}

void refuse(Bridge& bridge, std::string_view why) {
    set_bridge_state(bridge, "disconnected", fmt::format("refusing the control socket: {}", why));
}

// Writes the queued lines, each followed by a line feed, until the channel is
// closed or a write fails. Closing the channel on the way out makes later
// calls on this connection fail at once.
asio::awaitable<void> run_writer(std::shared_ptr<Socket> socket, std::shared_ptr<LineChannel> lines) {
    std::string batch;
    for (;;) {
        auto [error, line] = co_await lines->async_receive(use_nothrow);
        if (error) break;
        batch.clear();
        batch.append(line).push_back('\n');
        bool more = true;
        while (more && batch.size() < kWriteBatch) {
            more = lines->try_receive([&](asio::error_code e, std::string next) {
                if (!e) batch.append(next).push_back('\n');
            });
        }
        auto [write_error, written] = co_await asio::async_write(*socket, asio::buffer(batch), use_nothrow);
        if (write_error) break;
    }
    lines->close();
}

enum class LineOutcome { Continue, End };

// Hands each whole line in the buffer to the router. Ends the connection on a
// line that is too long or not UTF-8.
LineOutcome route_lines(Bridge& bridge, LineBuffer& buffer, bool at_end, std::size_t max_line) {
    std::string_view line;
    for (;;) {
        auto status = buffer.next(line);
        if (status == LineBuffer::Status::NeedMore && at_end) status = buffer.finish(line);
        switch (status) {
            case LineBuffer::Status::Line:
                // Whatever a line holds, it costs that line at most.
                try {
                    route_line(bridge, line);
                } catch (const std::exception& e) {
                    log::warn(log::kSocket, fmt::format("line from kestruned could not be handled: {}, ignoring",
                                                        log::truncated(e.what(), 512)));
                }
                continue;
            case LineBuffer::Status::NeedMore:
                return LineOutcome::Continue;
            case LineBuffer::Status::TooLong:
                log::warn(log::kSocket,
                          fmt::format("line from kestruned is longer than {} bytes, closing the connection", max_line));
                return LineOutcome::End;
            case LineBuffer::Status::NotUtf8:
                log::debug(log::kSocket, "control socket read error",
                           {{"error", "stream did not contain valid UTF-8"}});
                return LineOutcome::End;
        }
    }
}

// Ends one connection however its reader leaves: returning, throwing, or its
// frame destroyed with the runtime. The bridge then holds nothing of it.
class ConnectionEnd {
public:
    ConnectionEnd(Bridge& bridge, std::shared_ptr<Socket> socket, std::shared_ptr<LineChannel> lines)
        : bridge_(bridge), socket_(std::move(socket)), lines_(std::move(lines)) {}
    ~ConnectionEnd() {
        bridge_.writer_slot.set(nullptr);
        lines_->close();
        asio::error_code ignored;
        socket_->close(ignored);  // also ends a write in progress
    }
    ConnectionEnd(const ConnectionEnd&) = delete;
    ConnectionEnd& operator=(const ConnectionEnd&) = delete;

private:
    Bridge& bridge_;
    std::shared_ptr<Socket> socket_;
    std::shared_ptr<LineChannel> lines_;
};

// Serves one connection and returns when it ends.
asio::awaitable<void> run_reader(std::shared_ptr<Socket> socket, std::shared_ptr<Bridge> bridge,
                                 std::filesystem::path dir, std::size_t max_line) {
    auto lines = std::make_shared<LineChannel>(socket->get_executor());
    // In place before the pairing task starts, so its first request is queued.
    bridge->writer_slot.set(lines);
    ConnectionEnd end(*bridge, socket, lines);
    asio::co_spawn(bridge->runtime.executor(), identify_front_end(dir, bridge), asio::detached);
    asio::co_spawn(socket->get_executor(), run_writer(socket, lines), asio::detached);

    LineBuffer buffer(max_line);
    for (;;) {
        auto space = buffer.prepare(kReadChunk);
        auto [error, n] = co_await socket->async_read_some(asio::buffer(space.data(), space.size()), use_nothrow);
        buffer.commit(n);
        bool at_end = error == asio::error::eof;
        if (route_lines(*bridge, buffer, at_end, max_line) == LineOutcome::End) break;
        if (error) {
            if (!at_end) log::debug(log::kSocket, "control socket read error", {{"error", error.message()}});
            break;
        }
    }
}

// Fails every call still waiting for a reply.
void drain_pending_replies(Bridge& bridge) {
    auto waiting = bridge.pending_replies.exchange({});
    for (auto& [id, slot] : waiting) slot->close();
}

// Connects and checks who is listening. On failure the bridge state says why.
asio::awaitable<std::shared_ptr<Socket>> connect(Bridge& bridge, const SocketLocation& location,
                                                 const ConnectionOptions& options) {
    if (location.in_fallback_dir) {
        auto safe = check_private_dir(location.path.parent_path(), options.expected_uid);
        if (!safe) {
            refuse(bridge, safe.error());
            co_return nullptr;
        }
    }
    auto socket = std::make_shared<Socket>(co_await asio::this_coro::executor);
    auto [error] = co_await socket->async_connect(asio::local::stream_protocol::endpoint(location.path.native()),
                                                  use_nothrow);
    if (error) {
        set_bridge_state(bridge, "disconnected", fmt::format("cannot reach kestruned: {}", error.message()));
        co_return nullptr;
    }
    auto uid = peer_uid(socket->native_handle());
    if (!uid) {
        refuse(bridge, uid.error());
        co_return nullptr;
    }
    if (*uid != options.expected_uid) {
        // Nothing, not even the pairing secret, goes to another user's process.
        refuse(bridge, fmt::format("its peer runs as uid {}, not as this user (uid {})", *uid, options.expected_uid));
        co_return nullptr;
    }
    co_return socket;
}

// Why the path cannot name a socket, if it cannot.
std::optional<std::string> unusable_path(const std::filesystem::path& path) {
    auto fault = socket_path_fault(path);
    if (!fault) return std::nullopt;
    if (*fault == SocketPathFault::NulByte) return "filesystem paths cannot contain interior nuls";
    return fmt::format("path is {} bytes long, a socket name holds at most {}", path.native().size(),
                       max_socket_path_bytes());
}

}  // namespace

std::uint32_t backoff_cap_ms(std::uint32_t attempt) {
    std::uint32_t n = std::min<std::uint32_t>(attempt, 8);
    std::uint64_t base = 500ULL << n;
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(base, 10'000)));
}

Expected<uid_t, std::string> peer_uid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
        return unexpected(fmt::format("cannot tell who runs its peer: {}", std::strerror(errno)));
    }
    return credentials.uid;
}

asio::awaitable<void> run_connection(std::shared_ptr<Bridge> bridge, std::filesystem::path dir,
                                     ConnectionOptions options) {
    if (!options.jitter) options.jitter = system_jitter;
    if (!options.wait) options.wait = timer_wait;
    std::uint32_t attempt = 0;
    for (;;) {
        set_bridge_state(*bridge, "connecting");
        auto location = socket_location(dir);
        if (auto why = unusable_path(location.path)) {
            set_bridge_state(*bridge, "disconnected", fmt::format("invalid socket path: {}", *why));
            co_await options.wait(kInvalidPathWait);
            continue;
        }
        if (auto socket = co_await connect(*bridge, location, options)) {
            attempt = 0;
            set_bridge_state(*bridge, "connected");
            std::optional<std::string> failure;
            try {
                co_await run_reader(socket, bridge, dir, options.max_line_bytes);
            } catch (const std::exception& e) {
                // The task must outlive any one connection, or the program
                // would never reconnect.
                failure = e.what();
                log::error(log::kSocket, "the connection to kestruned failed", {{"error", *failure}});
            }
            drain_pending_replies(*bridge);
            set_bridge_state(*bridge, "disconnected",
                             failure ? fmt::format("connection to kestruned failed: {}", *failure)
                                     : std::string("connection to kestruned closed"));
        }
        std::chrono::milliseconds delay(options.jitter(backoff_cap_ms(attempt)));
        if (attempt != std::numeric_limits<std::uint32_t>::max()) ++attempt;
        co_await options.wait(delay);
    }
}

void spawn_connection(std::shared_ptr<Bridge> bridge, std::filesystem::path dir, ConnectionOptions options) {
    auto strand = asio::make_strand(bridge->runtime.executor());
    asio::co_spawn(strand, run_connection(std::move(bridge), std::move(dir), std::move(options)), asio::detached);
}

}  // namespace kestrune
