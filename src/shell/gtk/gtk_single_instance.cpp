/*
 * Lets one process per lock file run as the instance and passes later launches to it over a Unix
 * socket. claim_single_instance tries the lock: the winner gets an InstanceServer that is already
 * listening, while a loser sends its encoded message through hand_over and waits for one byte
 * back. The server reads connections on the GLib main loop, gathers each frame until end of file,
 * decodes it and calls the handler. Nothing is accepted until serve is called; earlier launches
 * wait in the socket's backlog. Lock, socket file and connections belong to State, which gives
 * them up in release.
 */
#include "shell/gtk/gtk_single_instance.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fmt/format.h>
#include <glib-unix.h>
#include <glib.h>

#include "support/log.hpp"

namespace kestrune::shell::gtk {
namespace {

// Opens each frame; decoding rejects other input before it reads a count.
constexpr std::string_view kMagic = "KSI1";
// A hand-over that has not finished by then is dropped, so a stuck peer cannot
// hold a slot; and at most this many are read at once. A real launch writes
// its frame as soon as it connects, so when all are taken the one waiting
// longest makes room: idle connections cannot starve a launch.
constexpr unsigned kHandOverSeconds = 5;
constexpr std::size_t kMaxConnections = 8;
// How long a second launch keeps trying while the first is still starting.
constexpr auto kConnectPatience = std::chrono::seconds(3);

// Most significant byte first: 258 is written as 00 00 01 02.
void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// Consumes four bytes from the front of the view; with fewer left it changes neither argument. The
// unsigned cast matters: a byte 0xFF in a signed char would otherwise set all the higher bits.
bool get_u32(std::string_view& in, std::uint32_t& v) {
    if (in.size() < 4) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(in[i]);
    in.remove_prefix(4);
    return true;
}

std::string errno_text() { return std::strerror(errno); }

Result<sockaddr_un> socket_address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminator has to fit too, so a path exactly as long as sun_path is refused.
    if (path.size() >= sizeof(addr.sun_path)) return unexpected(fmt::format("socket path too long: {}", path));
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE that could end the process.
        auto n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The second launch: give the running instance our message and wait (bounded)
// for its acknowledgement.
Result<void> hand_over(const std::string& sock_path, const InstanceMessage& message) {
    auto addr = socket_address(sock_path);
    if (!addr) return unexpected(addr.error());
    auto frame = encode_instance_message(message);
    // The shorter frame keeps the directory and the first argument, or an empty text when there
    // are no arguments.
    if (!frame) {
        // Too much to hand over: the running instance still learns of the launch.
        frame = encode_instance_message({message.cwd, {message.args.empty() ? std::string() : message.args.front()}});
        if (!frame) return unexpected(frame.error());
    }

    auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
    int fd = -1;
    // Each attempt uses a fresh socket, 50 ms apart, until the three seconds are over. Every
    // connect error is retried, not just a missing socket file.
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return unexpected(fmt::format("cannot create a socket: {}", errno_text()));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) == 0) break;
        // Taken before close, which may change errno.
        auto error = errno_text();
        ::close(fd);
        fd = -1;
        // The running instance may hold the lock but not listen yet.
        if (std::chrono::steady_clock::now() >= deadline) {
            return unexpected(fmt::format("the running instance does not answer: {}", error));
        }
        ::poll(nullptr, 0, 50);
    }
    // Bounds each blocking send and the wait for the acknowledgement separately, not the exchange
    // as a whole.
    timeval timeout{kHandOverSeconds, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    // Closing the write side is what marks the end of the frame: the server decodes only at end of
    // file. The read side stays open for the acknowledgement.
    bool sent = write_all(fd, *frame) && ::shutdown(fd, SHUT_WR) == 0;
    char ack = 0;
    // recv returns 0 when the server closes without answering, as it does for a malformed frame,
    // so that counts as not acknowledged.
    bool acknowledged = sent && ::recv(fd, &ack, 1, 0) == 1;
    ::close(fd);
    if (!sent) return unexpected(fmt::format("could not hand over to the running instance: {}", errno_text()));
    if (!acknowledged) return unexpected("the running instance did not acknowledge the launch");
    return {};
}

}  // namespace

// Layout: magic, text count, then each text behind its length, the working directory first. For
// directory "/a" and one argument "x" that is 4 + 4 + (4 + 2) + (4 + 1) = 19 bytes, with a count
// of 2.
Result<std::string> encode_instance_message(const InstanceMessage& message) {
    if (message.args.size() + 1 > kMaxInstanceTexts) return unexpected("too many arguments to hand over");
    std::string out(kMagic);
    put_u32(out, static_cast<std::uint32_t>(message.args.size() + 1));
    auto add = [&](const std::string& text) {
        put_u32(out, static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX)));
        out += text;
    };
    add(message.cwd);
    for (const auto& arg : message.args) {
        // Tested before appending, with 4 for the length prefix, so an oversized argument is never
        // copied.
        if (out.size() + 4 + arg.size() > kMaxInstanceMessageBytes) return unexpected("arguments too long to hand over");
        add(arg);
    }
    // Still needed for a message without arguments, where the loop never measures the directory.
    if (out.size() > kMaxInstanceMessageBytes) return unexpected("arguments too long to hand over");
    return out;
}

// Reverses the encoding by eating the view from the front. The input must be exactly one frame: a
// short text or leftover bytes fail the whole message.
Result<InstanceMessage> decode_instance_message(std::string_view bytes) {
    if (bytes.size() > kMaxInstanceMessageBytes) return unexpected("hand-over message too long");
    if (bytes.substr(0, kMagic.size()) != kMagic) return unexpected("not a hand-over message");
    bytes.remove_prefix(kMagic.size());
    std::uint32_t count = 0;
    // At least one text is required because the first becomes the working directory; the upper
    // limit also bounds the reserve below.
    if (!get_u32(bytes, count) || count == 0 || count > kMaxInstanceTexts) {
        return unexpected("hand-over message has a bad text count");
    }
    std::vector<std::string> texts;
    texts.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t len = 0;
        // The length is compared with what remains after its own prefix, so a false length cannot
        // reach past the input.
        if (!get_u32(bytes, len) || len > bytes.size()) return unexpected("hand-over message is cut short");
        texts.emplace_back(bytes.substr(0, len));
        bytes.remove_prefix(len);
    }
    if (!bytes.empty()) return unexpected("hand-over message has trailing bytes");
    InstanceMessage message;
    message.cwd = std::move(texts.front());
    message.args.assign(std::make_move_iterator(texts.begin() + 1), std::make_move_iterator(texts.end()));
    return message;
}

// ---------------------------------------------------------------- server

struct InstanceServer::State {
    // One launch being read. The buffer keeps partial frames between callbacks; a source id of 0
    // means no source.
    struct Connection {
        std::string buffer;
        guint watch = 0;
        guint timer = 0;
        std::uint64_t accepted = 0;  // order of arrival
    };
    // Callback data, allocated separately for each GLib source and freed by its destroy notify. It
    // names the connection by descriptor, so a callback looks it up again instead of holding a
    // pointer into the map.
    struct Source {
        State* state;
        int fd;
    };

    int lock_fd = -1;
    int listen_fd = -1;
    std::string sock_path;
    guint listen_watch = 0;
    Handler handler;
    // Keyed by descriptor. The kernel reuses these numbers, so drop erases the entry and closes
    // the descriptor together.
    std::map<int, Connection> connections;
    std::uint64_t accepted = 0;

    ~State() { release(); }

    // Can run repeatedly, since each handle is reset once given up; the destructor relies on that
    // after an explicit release.
    void release() {
        while (!connections.empty()) drop(connections.begin()->first, 0);
        if (listen_watch) g_source_remove(listen_watch);
        listen_watch = 0;
        if (listen_fd >= 0) {
            ::close(listen_fd);
            ::unlink(sock_path.c_str());
        }
        listen_fd = -1;
        // The lock goes last: if it were free before the unlink, a new instance could bind its
        // socket and then lose the file to this one.
        if (lock_fd >= 0) ::close(lock_fd);
        lock_fd = -1;
    }

    // `by` is the source that is ending by returning G_SOURCE_REMOVE itself.
    void drop(int fd, guint by) {
        auto it = connections.find(fd);
        if (it == connections.end()) return;
        if (it->second.watch && it->second.watch != by) g_source_remove(it->second.watch);
        if (it->second.timer && it->second.timer != by) g_source_remove(it->second.timer);
        connections.erase(it);
        ::close(fd);
    }

    static gboolean on_listen(gint, GIOCondition, gpointer data) {
        static_cast<State*>(data)->accept_all();
        return G_SOURCE_CONTINUE;
    }

    void accept_all() {
        // Empties the backlog in one go; the listening socket is non-blocking, so accept4 fails
        // once nothing is waiting.
        for (;;) {
            int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) return;
            ucred peer{};
            socklen_t len = sizeof(peer);
            // The kernel reports the user id of the connecting process; a peer running as another
            // user is closed unread.
            bool same_user = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::geteuid();
            if (!same_user) {
                ::close(fd);
                continue;
            }
            // With eight connections open, a ninth evicts the one with the lowest arrival number.
            // Descriptor order would not do, because numbers are reused.
            if (connections.size() >= kMaxConnections) {
                auto oldest = std::min_element(connections.begin(), connections.end(), [](auto& a, auto& b) {
                    return a.second.accepted < b.second.accepted;
                });
                log::warn(log::kShell, "dropped a second launch that kept its connection idle");
                drop(oldest->first, 0);
            }
            auto& conn = connections[fd];
            conn.accepted = ++accepted;
            conn.watch = g_unix_fd_add_full(G_PRIORITY_DEFAULT, fd, G_IO_IN, &State::on_readable,
                                            new Source{this, fd}, [](gpointer p) { delete static_cast<Source*>(p); });
            // Runs from acceptance and is not restarted by arriving data, so a slow trickle of
            // bytes does not extend it.
            conn.timer = g_timeout_add_seconds_full(G_PRIORITY_DEFAULT, kHandOverSeconds, &State::on_timeout,
                                                    new Source{this, fd},
                                                    [](gpointer p) { delete static_cast<Source*>(p); });
        }
    }

    static gboolean on_timeout(gpointer data) {
        auto* source = static_cast<Source*>(data);
        auto& conns = source->state->connections;
        auto it = conns.find(source->fd);
        if (it != conns.end()) {
            log::warn(log::kShell, "dropped a second launch that did not finish its hand-over");
            // Passing the timer's own id makes drop remove just the watch; the timer ends by its
            // return value.
            source->state->drop(source->fd, it->second.timer);
        }
        return G_SOURCE_REMOVE;
    }

    static gboolean on_readable(gint fd, GIOCondition, gpointer data) {
        auto* state = static_cast<Source*>(data)->state;
        auto it = state->connections.find(fd);
        if (it == state->connections.end()) return G_SOURCE_REMOVE;
        auto& conn = it->second;
        char chunk[16384];
        for (;;) {
            auto n = ::read(fd, chunk, sizeof(chunk));
            if (n > 0) {
                conn.buffer.append(chunk, static_cast<std::size_t>(n));
                // Checked after every chunk, so the buffer passes the limit by at most one chunk
                // of 16384 bytes.
                if (conn.buffer.size() > kMaxInstanceMessageBytes) {
                    log::warn(log::kShell, "dropped a second launch whose hand-over was too long");
                    state->drop(fd, conn.watch);
                    return G_SOURCE_REMOVE;
                }
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            // The frame is not complete yet; the bytes so far stay in the buffer for the next
            // callback.
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
            break;  // end of the message, or a broken connection
        }
        auto message = decode_instance_message(conn.buffer);
        // Sent before the handler runs, so the waiting launch learns that its frame was decoded,
        // not that it was acted on.
        if (message) write_all(fd, "\x01");
        // Ends the life of conn and closes the descriptor; the message holds its own copies, so
        // the handler can still take it.
        state->drop(fd, conn.watch);
        if (!message) {
            log::warn(log::kShell, "ignored a malformed hand-over from a second launch", {{"error", message.error()}});
        } else if (state->handler) {
            state->handler(std::move(*message));
        }
        return G_SOURCE_REMOVE;
    }
};

InstanceServer::InstanceServer(std::unique_ptr<State> state) : state_(std::move(state)) {}
InstanceServer::~InstanceServer() = default;

// A later call replaces the handler but adds no second watch. After release there is no listening
// socket, so nothing starts.
void InstanceServer::serve(Handler handler) {
    state_->handler = std::move(handler);
    if (state_->listen_fd >= 0 && !state_->listen_watch) {
        state_->listen_watch = g_unix_fd_add(state_->listen_fd, G_IO_IN, &State::on_listen, state_.get());
    }
}

void InstanceServer::release() { state_->release(); }

// Three results: a server when this process is the instance, an outcome without one when another
// holds the lock, or an error when neither could be settled. A failed hand-over is reported inside
// the outcome.
Result<ClaimOutcome> claim_single_instance(const std::string& dir, std::string_view name,
                                           const InstanceMessage& message) {
    std::string lock_path = fmt::format("{}/{}.lock", dir, name);
    std::string sock_path = fmt::format("{}/{}.sock", dir, name);
    auto addr = socket_address(sock_path);
    if (!addr) return unexpected(addr.error());

    // The lock belongs to this open file, so it ends with the descriptor or the process, and the
    // file itself can stay behind. O_CLOEXEC keeps programs started from here from holding it on.
    int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) return unexpected(fmt::format("cannot open {}: {}", lock_path, errno_text()));
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        auto error = errno;
        ::close(lock_fd);
        // EWOULDBLOCK means another holder; any other failure says nothing about a running
        // instance.
        if (error != EWOULDBLOCK) return unexpected(fmt::format("cannot lock {}: {}", lock_path, std::strerror(error)));
        auto handed = hand_over(sock_path, message);
        ClaimOutcome outcome;
        if (!handed) outcome.hand_over_error = handed.error();
        return outcome;
    }

    // We hold the lock, so any socket file left behind belongs to a process
    // that is gone.
    auto state = std::make_unique<InstanceServer::State>();
    // From here State owns the lock, so the error returns below free it through the destructor.
    state->lock_fd = lock_fd;
    state->sock_path = sock_path;
    ::unlink(sock_path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return unexpected(fmt::format("cannot create a socket: {}", errno_text()));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(*addr)) != 0 || ::listen(fd, 16) != 0) {
        auto error = errno_text();
        ::close(fd);
        return unexpected(fmt::format("cannot listen on {}: {}", sock_path, error));
    }
    // Set only once listening works, because release unlinks the socket file whenever this
    // descriptor is valid.
    state->listen_fd = fd;
    return ClaimOutcome{std::make_unique<InstanceServer>(std::move(state))};
}

}  // namespace kestrune::shell::gtk
