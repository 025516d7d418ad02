#pragma once
// One running instance per user: the first launch holds a lock file and
// listens on a Unix socket beside it; a later launch finds the lock taken,
// hands its working directory and arguments over the socket and ends.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace kestrune::shell::gtk {

struct InstanceMessage {
    std::string cwd;
    std::vector<std::string> args;
};

// Framing of one hand-over: "KSI1", a 32-bit big-endian count of texts, then
// each text as a 32-bit big-endian length and its bytes; the working directory
// comes first, then the arguments. Texts are bytes, not necessarily UTF-8.
inline constexpr std::size_t kMaxInstanceMessageBytes = 1 << 20;
inline constexpr std::size_t kMaxInstanceTexts = 4096;

Result<std::string> encode_instance_message(const InstanceMessage& message);
Result<InstanceMessage> decode_instance_message(std::string_view bytes);

// The first instance's hold on the lock and its listening socket. Received
// hand-overs are reported on the thread that runs the default GLib main
// context, once `serve` has been called.
class InstanceServer {
public:
    using Handler = std::function<void(InstanceMessage)>;
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

    void serve(Handler handler);
    // Stops listening and lets the lock go, so a new instance can take over.
    void release();

    struct State;
    explicit InstanceServer(std::unique_ptr<State> state);

private:
    std::unique_ptr<State> state_;
};

// Either this process is the first instance (a server to keep), or another
// instance holds the lock and the message went to it, or it could not be
// handed over. An error means the lock could not even be tried; the caller
// decides whether to run alone.
struct ClaimOutcome {
    std::unique_ptr<InstanceServer> server;  // null when another instance runs
    std::optional<std::string> hand_over_error;
};

Result<ClaimOutcome> claim_single_instance(const std::string& dir, std::string_view name,
                                           const InstanceMessage& message);

}  // namespace kestrune::shell::gtk
