#include "socket/call.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include "socket/channels.hpp"
#include "support/request_id.hpp"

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

}  // namespace

CallResult to_result(protocol::ResponseEnvelope reply, std::string_view no_detail) {
    if (reply.ok) return reply.result ? std::move(*reply.result) : nlohmann::json();
    if (reply.error) return unexpected(CommandError{std::move(reply.error->code), std::move(reply.error->message)});
    return unexpected(CommandError::make("unknown", std::string(no_detail)));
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
    co_return to_result(std::move(reply), "the daemon reported failure with no error detail");
}

}  // namespace kestrune
