#include "socket/call.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <random>

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include "socket/channels.hpp"

namespace kestrune {
namespace {

CommandError disconnected() {
    return CommandError::make(kBridgeDisconnected, "not connected to the kestrune background service");
}

void forget(Bridge& bridge, const std::string& id, const std::shared_ptr<ReplySlot>& slot) {
    bridge.pending_replies.with([&](auto& waiting) {
        auto it = waiting.find(id);
        if (it != waiting.end() && it->second == slot) waiting.erase(it);
    });
}

// Takes the call's entry out of the waiting map when the call ends, also when
// its frame is destroyed with the runtime: the bridge keeps no slot whose
// executor is gone.
class Waiting {
public:
    Waiting(Bridge& bridge, std::string id, std::shared_ptr<ReplySlot> slot)
        : bridge_(bridge), id_(std::move(id)), slot_(std::move(slot)) {
        bridge_.pending_replies.with([&](auto& waiting) { waiting.insert_or_assign(id_, slot_); });
    }
    ~Waiting() { forget(bridge_, id_, slot_); }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    Bridge& bridge_;
    std::string id_;
    std::shared_ptr<ReplySlot> slot_;
};

CallResult to_result(protocol::ResponseEnvelope reply) {
    if (reply.ok) return reply.result ? std::move(*reply.result) : nlohmann::json();
    if (reply.error) return unexpected(CommandError{std::move(reply.error->code), std::move(reply.error->message)});
    return unexpected(CommandError::make("unknown", "the daemon reported failure with no error detail"));
}

}  // namespace

std::string new_request_id() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            // getrandom is missing only on kernels older than 3.17; the
            // library's device source still reads the kernel's generator.
            std::random_device device;
            for (; filled < bytes.size(); ++filled) bytes[filled] = static_cast<std::uint8_t>(device());
        }
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
        id.push_back(kHex[bytes[i] >> 4]);
        id.push_back(kHex[bytes[i] & 0x0F]);
    }
    return id;
}

asio::awaitable<CallResult> bridge_call(std::shared_ptr<Bridge> bridge, protocol::Request request) {
    std::string id = new_request_id();
    std::string line = protocol::serialize_request(id, request);
    auto lines = bridge->writer_slot.get();
    if (!lines) co_return unexpected(disconnected());

    auto executor = co_await asio::this_coro::executor;
    auto slot = std::make_shared<ReplySlot>(executor);
    Waiting waiting(*bridge, id, slot);
    if (!lines->try_send(asio::error_code(), std::move(line))) co_return unexpected(disconnected());

    // The deadline is delivered through the slot itself: a reply already in
    // the slot keeps it full, so the reply wins a tie.
    asio::steady_timer deadline(executor, bridge->timing.call_timeout);
    deadline.async_wait([weak = std::weak_ptr<ReplySlot>(slot)](asio::error_code error) {
        if (error) return;
        if (auto waiting = weak.lock()) waiting->try_send(asio::error::timed_out, protocol::ResponseEnvelope{});
    });
    auto [error, reply] = co_await slot->async_receive(use_nothrow);
    deadline.cancel();

    if (error == asio::error::timed_out) {
        co_return unexpected(CommandError::make(kBridgeTimeout, "the background service did not respond in time"));
    }
    if (error) co_return unexpected(disconnected());
    co_return to_result(std::move(reply));
}

}  // namespace kestrune
