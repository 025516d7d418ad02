#pragma once
// The four kinds of service request that wait for a human answer, and their
// interface form: compact JSON text with the members in declaration order, the
// same text in the request's interface event and in the pending-list results.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/json_text.hpp"

namespace kestrune::protocol {

struct AttributionWire {
    std::string origin;  // "user", "agent", "system"
    std::string actor_name;
    std::string surface;
    std::string stated_reason;
};

// Known by `invocation_id`.
struct ApprovalRequest {
    static constexpr std::string_view kTag = "approval.request";
    static constexpr std::string_view kInterfaceEvent = "kestrune://approval-request";
    std::string invocation_id;
    std::string capability;
    std::string description;
    std::string risk;  // "read_benign", "read_sensitive", "mutate", "irreversible", "execute"
    std::string params_summary;
    AttributionWire attribution;
    bool allow_remember = false;
    std::optional<std::uint32_t> prompt_timeout_seconds;  // left out of the interface form when none
};

// Known by `request_id`.
struct HostActionRequest {
    static constexpr std::string_view kTag = "host_action.request";
    static constexpr std::string_view kInterfaceEvent = "kestrune://host-action-request";
    std::string request_id;
    std::string action;  // "free_model_space", "update_agent"
    std::string note;
    std::int64_t requested_at_unix_ms = 0;
    std::uint64_t prompt_timeout_seconds = 0;
};

// Known by `id`.
struct KeeperRequest {
    static constexpr std::string_view kTag = "keeper.request";
    static constexpr std::string_view kInterfaceEvent = "kestrune://keeper-request";
    std::string id;
    std::string title;
    std::string body;
    std::string reassurance;
    std::string show_label;
    std::string preview;
    std::string stop_label;
    std::string program_name;
    std::string machine_label;
    std::string machine_persona;
    std::string key;
    std::string op;
    std::uint64_t bytes = 0;
    std::uint64_t timeout_seconds = 0;
};

// Known by `sign_in_id`.
struct SignInRequestPayload {
    std::string sign_in_id;
    std::vector<std::int32_t> choices;
    std::string browser;
    std::string ip_address;
    std::string signing_in_to;
    std::int64_t requested_at_unix_ms = 0;
    std::int64_t expires_at_unix_ms = 0;
    std::uint64_t expires_in_ms = 0;
};

// Append the interface form to `out`.
void write_approval_request_json(std::string& out, const ApprovalRequest& request);
void write_host_action_request_json(std::string& out, const HostActionRequest& request);
void write_keeper_request_json(std::string& out, const KeeperRequest& request);
void write_sign_in_request_json(std::string& out, const SignInRequestPayload& request);

// One element of the "sign_ins" list of a pending-sign-ins reply, read by the
// rules of a sign-in request event. The value is consumed.
Expected<SignInRequestPayload, std::string> read_sign_in_request_payload(Json value);

}  // namespace kestrune::protocol
