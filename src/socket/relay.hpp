#pragma once
// The event relay: keeps the bridge's four lists of requests that wait for a
// human answer, passes each service event on to the pages as its interface
// event, brings up the approval window for a new request and forwards the
// session state to the tray. Every list keeps at most kMaxPendingRequests
// entries; beyond that the oldest is dropped, with a WARN at once and then at
// most one a second that counts the drops since.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "protocol/events.hpp"
#include "state/bridge.hpp"

namespace kestrune {

inline constexpr std::size_t kMaxPendingRequests = 1000;
// Drops past the bound are logged at once, then summed up at most this often.
inline constexpr std::chrono::seconds kDropReportInterval{1};

// Acts on one decoded event. Called by the reader, one event at a time, in
// line order.
void dispatch_event(Bridge& bridge, protocol::Event event);

// Stores a sign-in and announces it, unless its `expires_in_ms` is 0 or its
// id is already pending (then nothing at all happens).
void add_pending_sign_in(Bridge& bridge, protocol::SignInRequestPayload request);

// Removes every sign-in with this id and emits kestrune://sign-in-resolved,
// whether or not one was pending.
void resolve_pending_sign_in(Bridge& bridge, const std::string& sign_in_id, const std::string& outcome);

// Drops the sign-ins whose allowance has run out since the bridge stored them
// (monotonic clock) and returns copies of the others with the time they have
// left in `expires_in_ms`. Emits nothing.
std::vector<protocol::SignInRequestPayload> prune_expired_sign_ins(Bridge& bridge);

}  // namespace kestrune
