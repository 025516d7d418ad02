#pragma once
// Service events: a line whose "event" member names the kind, the fields
// beside it. `read_event` reads one into `Event`; `event_payload_json` and
// `interface_event_name` give what the pages receive for it.
//
// Model-lab events ("studio.", "train.", "publish." and more) are not read
// here: `is_lab_event_name` tells them apart and they are passed on as they came.
#include <array>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/json_text.hpp"
#include "protocol/pending.hpp"
#include "protocol/state_events.hpp"

namespace kestrune::protocol {

struct ApprovalResolved {
    std::string invocation_id;
};
struct HostActionResolved {
    std::string request_id;
    std::string outcome;
};
struct KeeperResolved {
    std::string id;
    std::string answer;
};
struct SignInRequest {
    SignInRequestPayload payload;  // its members stand beside "event"
};
struct SignInResolved {
    std::string sign_in_id;
    std::string outcome;
};
struct SessionState {
    std::string state;  // "connected", "connecting", "offline", "revoked", "not_enrolled", "reenroll_required"
};
struct InvocationFinished {
    std::string invocation_id;
    std::string capability;
    std::string outcome;
    bool prompted_user = false;
};

// In tag-table order: the index of an alternative is its index in EVENT_TAGS.
using Event = std::variant<ApprovalRequest, ApprovalResolved, HostActionRequest, HostActionResolved, KeeperRequest,
                           KeeperResolved, SignInRequest, SignInResolved, SessionState, NetState, ServeState,
                           MeshState, PoolState, ModelState, InvocationFinished>;

inline constexpr std::array<std::string_view, 15> EVENT_TAGS = {
    "approval.request", "approval.resolved", "host_action.request", "host_action.resolved", "keeper.request",
    "keeper.resolved",  "sign_in.request",   "sign_in.resolved",    "session.state",        "net.state",
    "serve.state",      "mesh.state",        "pool.state",          "model.state",          "invocation.finished"};
static_assert(EVENT_TAGS.size() == std::variant_size_v<Event>);

// The interface event each kind is relayed as, by the same index.
inline constexpr std::array<std::string_view, 15> INTERFACE_EVENTS = {
    "kestrune://approval-request",  "kestrune://approval-resolved",    "kestrune://host-action-request",
    "kestrune://host-action-resolved", "kestrune://keeper-request",    "kestrune://keeper-resolved",
    "kestrune://sign-in-request",   "kestrune://sign-in-resolved",     "kestrune://session-state",
    "kestrune://net-state",         "kestrune://serve-state",          "kestrune://mesh-state",
    "kestrune://pool-state",        "kestrune://model-state",          "kestrune://invocation-finished"};

inline constexpr std::string_view kLabInterfaceEvent = "kestrune://lab";

inline std::string_view event_tag(const Event& event) { return EVENT_TAGS[event.index()]; }
inline std::string_view interface_event_name(const Event& event) { return INTERFACE_EVENTS[event.index()]; }

// True for "studio.", "train." or "publish." followed by at least one byte.
bool is_lab_event_name(std::string_view name);

// Reads a parsed event line (an object with "event", or the positional array
// form). Failure texts: "missing field `{}`", "unknown variant `{}`, expected
// one of ...", "invalid type: {}, expected {}", "invalid value: {}, expected
// {}", "invalid length {}, expected {}". The value is consumed.
Expected<Event, std::string> read_event(Json value);

// The JSON text the pages receive: the interface form for the four pending
// requests, otherwise every field under its name, members sorted, an optional
// without a value as null.
std::string event_payload_json(const Event& event);

}  // namespace kestrune::protocol
