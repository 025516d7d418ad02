#pragma once
// One dedicated connection to the service's control socket, used by one
// machine console: requests go out one at a time, each waits for the reply
// that carries its own id, and everything else on the line is passed over.
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include <asio/awaitable.hpp>

#include "protocol/request.hpp"
#include "protocol/response.hpp"
#include "socket/call.hpp"
#include "state/command_error.hpp"
#include "support/expected.hpp"

namespace kestrune {

// A reply line may carry this many bytes, its line feed included.
inline constexpr std::size_t kMaxLaneLineBytes = 4 * 1024 * 1024;
// Lines read for one request before its answer must have come.
inline constexpr std::size_t kMaxLaneLines = 10'000;
// Every console command waits this long, the wait for the connection included.
inline constexpr std::chrono::seconds kLaneTimeout{10};

inline constexpr std::string_view kBridgeLineTooLong = "bridge_line_too_long";
inline constexpr std::string_view kBridgeLaneFlooded = "bridge_lane_flooded";

// Holds the socket, its read buffer, its request counter ("lane-1", "lane-2",
// ... per connection) and a lock that one request holds from writing its line
// until its reply. Dropping the last reference closes the socket.
class LaneConnection;

// Connects to the control socket of `dir` (the per-user runtime directory
// when set). The socket's directory must be private when it is `dir` itself,
// and the peer must run as `expected_uid`, as for the bridge. Any failure is
// bridge_disconnected; the reason only goes to the log. Sends nothing.
asio::awaitable<Expected<std::shared_ptr<LaneConnection>, CommandError>> open_lane_connection(
    std::filesystem::path dir, uid_t expected_uid = ::getuid());

// Sends `request` and waits for its reply: the result (null when the reply has
// none) or the reply's error. Fails with
//   bridge_timeout        `timeout` passed, counted before the connection's lock is taken
//   bridge_disconnected   writing failed, or the stream ended or broke
//   bridge_line_too_long  a line longer than kMaxLaneLineBytes
//   bridge_lane_flooded   kMaxLaneLines lines read without the reply
//   unknown               a failed reply without an error record
// A request that ends early leaves the rest of its conversation on the
// connection, and later requests pass over it by id.
// The reply with this id in one line from a lane, or nothing when the line is
// to be passed over: not JSON, an event, another id, or not a readable reply.
// A line that is not UTF-8 is read with its bad bytes replaced.
std::optional<protocol::ResponseEnvelope> lane_reply_in(std::string_view line, std::string_view id);

asio::awaitable<CallResult> lane_request(std::shared_ptr<LaneConnection> connection, protocol::Request request,
                                         std::chrono::steady_clock::duration timeout);

}  // namespace kestrune
