#pragma once
// The connection task: keeps the program connected to the service's control
// socket for its whole life, announces the bridge state, and per connection
// runs one writer (drains the line channel) and one reader (routes every
// incoming line). It reconnects after a randomised, growing wait.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

#include <asio/awaitable.hpp>

#include "socket/line_buffer.hpp"
#include "state/bridge.hpp"
#include "support/expected.hpp"

namespace kestrune {

struct ConnectionOptions {
    // The peer at the other end of the socket must run as this user.
    uid_t expected_uid = ::getuid();
    // A longer incoming line ends the connection.
    std::size_t max_line_bytes = kMaxLineBytes;
    // The back-off delay in milliseconds, uniform from 0 to `cap_ms`
    // inclusive. Empty: a generator seeded from the system.
    std::function<std::uint32_t(std::uint32_t cap_ms)> jitter;
    // Waits out a delay. Empty: a timer on the connection's executor.
    std::function<asio::awaitable<void>(std::chrono::milliseconds)> wait;
};

// The upper end of the back-off range after `attempt` failed or ended
// connections: 500 ms doubling per attempt, at most 10 s.
std::uint32_t backoff_cap_ms(std::uint32_t attempt);

// The uid of the process at the other end of a connected Unix socket.
Expected<uid_t, std::string> peer_uid(int fd);

// Never returns. Runs on one strand: the reader and the writer of each
// connection share it, so the socket is never used from two threads at once.
asio::awaitable<void> run_connection(std::shared_ptr<Bridge> bridge, std::filesystem::path dir,
                                     ConnectionOptions options = {});

// Starts run_connection on a new strand of the bridge's runtime.
void spawn_connection(std::shared_ptr<Bridge> bridge, std::filesystem::path dir, ConnectionOptions options = {});

}  // namespace kestrune
