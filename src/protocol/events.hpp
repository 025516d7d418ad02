#pragma once
// Service events: a line whose "event" member names the kind, the fields
// beside it. `read_event` reads one into `Event`; `event_payload_json` and
// `interface_event_name` give what the pages receive for it.
//
// Model-lab events ("studio.", "train.", "publish." and more) are not read
// here: `is_lab_event_name` tells them apart and they are passed on as they came.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/json_text.hpp"
#include "protocol/pending.hpp"
#include "protocol/state_events.hpp"
#include "support/json_syntax.hpp"

namespace kestrune::protocol {

struct ApprovalResolved {
    static constexpr std::string_view kTag = "approval.resolved";
    static constexpr std::string_view kInterfaceEvent = "kestrune://approval-resolved";
    std::string invocation_id;
};
struct HostActionResolved {
    static constexpr std::string_view kTag = "host_action.resolved";
    static constexpr std::string_view kInterfaceEvent = "kestrune://host-action-resolved";
    std::string request_id;
    std::string outcome;
};
struct KeeperResolved {
    static constexpr std::string_view kTag = "keeper.resolved";
    static constexpr std::string_view kInterfaceEvent = "kestrune://keeper-resolved";
    std::string id;
    std::string answer;
};
struct SignInRequest {
    static constexpr std::string_view kTag = "sign_in.request";
    static constexpr std::string_view kInterfaceEvent = "kestrune://sign-in-request";
    SignInRequestPayload payload;  // its members stand beside "event"
};
struct SignInResolved {
    static constexpr std::string_view kTag = "sign_in.resolved";
    static constexpr std::string_view kInterfaceEvent = "kestrune://sign-in-resolved";
    std::string sign_in_id;
    std::string outcome;
};
struct SessionState {
    static constexpr std::string_view kTag = "session.state";
    static constexpr std::string_view kInterfaceEvent = "kestrune://session-state";
    std::string state;  // "connected", "connecting", "offline", "revoked", "not_enrolled", "reenroll_required"
};
struct InvocationFinished {
    static constexpr std::string_view kTag = "invocation.finished";
    static constexpr std::string_view kInterfaceEvent = "kestrune://invocation-finished";
    std::string invocation_id;
    std::string capability;
    std::string outcome;
    bool prompted_user = false;
};

// Each alternative names its tag and the interface event it is relayed as;
// the tables below are read off the structs, by the alternative's index.
using Event = std::variant<ApprovalRequest, ApprovalResolved, HostActionRequest, HostActionResolved, KeeperRequest,
                           KeeperResolved, SignInRequest, SignInResolved, SessionState, NetState, ServeState,
                           MeshState, PoolState, ModelState, InvocationFinished>;

namespace detail {
template <class V>
struct EventNames;
template <class... E>
struct EventNames<std::variant<E...>> {
    static constexpr std::array<std::string_view, sizeof...(E)> tags{E::kTag...};
    static constexpr std::array<std::string_view, sizeof...(E)> interface_events{E::kInterfaceEvent...};
};
}  // namespace detail

inline constexpr auto EVENT_TAGS = detail::EventNames<Event>::tags;
inline constexpr auto INTERFACE_EVENTS = detail::EventNames<Event>::interface_events;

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

// Reads an event line from its object's members as written (split_json_text),
// `tag` being the decoded "event" text, without building a tree. None when the
// line is left to read_event: an unknown tag, any fault, a member it does not
// read from text. Whatever it reads, read_event reads the same.
std::optional<Event> read_event_members(std::string_view tag, std::span<const JsonPart> members);

// The JSON text the pages receive: the interface form for the four pending
// requests, otherwise every field under its name, members sorted, an optional
// without a value as null. Written straight from the record.
std::string event_payload_json(const Event& event);

}  // namespace kestrune::protocol
