#include "socket/line_router.hpp"

#include <fmt/format.h>

#include "protocol/line.hpp"
#include "socket/channels.hpp"
#include "socket/relay.hpp"
#include "support/overloaded.hpp"
#include "support/log.hpp"
#include "state/window_labels.hpp"

namespace kestrune {
namespace {

// Hands the reply over while the map is locked, so a call never sees its entry
// half-removed. A reply nobody waits for (any more) is dropped silently.
// `before` learns first whether a call waits, so that what it logs is written
// before the call can go on.
template <class Before>
void deliver_reply(Bridge& bridge, protocol::ResponseEnvelope reply, Before&& before) {
    bridge.pending_replies.with([&](auto& waiting) {
        auto it = waiting.find(reply.id);
        before(it != waiting.end());
        if (it == waiting.end()) return;
        auto slot = std::move(it->second);
        waiting.erase(it);
        slot->try_send(asio::error_code(), std::move(reply));
    });
}

}  // namespace

void route_line(Bridge& bridge, std::string_view line) {
    auto incoming = protocol::classify_line(line);
    std::visit(Overloaded{
                   [](protocol::Blank&) {},
                   [&](protocol::Reply& reply) { deliver_reply(bridge, std::move(reply.envelope), [](bool) {}); },
                   [&](protocol::Event& event) { dispatch_event(bridge, std::move(event)); },
                   [&](protocol::LabEvent& lab) {
                       (void)bridge.app.emit_to(kMainWindow, protocol::kLabInterfaceEvent, std::move(lab.payload));
                   },
                   [&](protocol::UnreadableReply& bad) {
                       deliver_reply(bridge, std::move(bad.failure), [&](bool waits) {
                           log::warn(log::kSocket,
                                     fmt::format("{}, {}", bad.reason, waits ? "ending its call" : "ignoring"));
                       });
                   },
                   [](protocol::Malformed& bad) { log::warn(log::kSocket, fmt::format("{}, ignoring", bad.reason)); },
               },
               incoming);
}

}  // namespace kestrune
